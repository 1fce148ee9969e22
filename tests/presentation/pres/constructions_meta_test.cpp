// Constructions, linear and hydraulic structures, tides and route lines,
// natural and meta objects, through the dispatcher.

#include <gtest/gtest.h>

#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/s57_codes.h"
#include "tests/presentation/pres/procedure_fixture.h"

namespace {

namespace A = S57Attr;
using pres_test::Attr;
using pres_test::enumerated;
using pres_test::list;
using pres_test::real;
using pres_test::textValue;

// Goes in the fourth, flags column of the area rows whose boundary is expected in its plain form.
// With it, class 160 expects line(3, -1, 1) after its marks, while a row of that class with flags
// 0 expects a longer character pattern.
constexpr std::uint32_t kPlainFlag = PRES_FLAG_PLAIN_BOUNDARIES;

// Most tests here are tables: a row gives class code, primitive, attributes and context flags,
// then the expected drawing words, display order and group. The fixture's checkRows runs them, and
// the words are compared as text, so their sequence counts as much as their content. Two tests
// leave the table form because they need a second object at the same node or a look at the
// returned word list itself; the last one calls the seabed text rule directly.
class ClassRows : public pres_test::ProcedureFixture {
 protected:
  void check(const std::vector<pres_test::ProcedureRow>& rows) { checkRows(rows); }
  // Puts the text in OBJNAM, so a row that uses it also checks where the label lands among the
  // symbols and lines. For class 13 the label comes before the symbol at a point but after the
  // fill and line of an area.
  Attr name(const char* text) { return textValue(A::OBJNAM, text); }
};

// Many of these classes change with CONVIS. Class 12 as an area expects line(22, 0, 1) and order
// 0/3/2 without it, but line(2, 0, 1) and 0/3/1 with CONVIS 1. In a pair of words only one may
// change: class 125 with CATSIL 1 keeps sym(22, 400) and turns sym(10, 399) into sym(2, 399).
TEST_F(ClassRows, Constructions) {
  // A null order or group gives no expected value for that column; the words are given in every
  // row. The group can depend on the primitive as well as the class: 61 is in Constructions as a
  // point and in Hydraulic Structures as a line or area, and 29 moves to Unknown objects as an
  // area. A change to one primitive's branch therefore needs the rows of the others checked too.
  check({
      {13, 1, {name("Town")}, 0, "text(\"Town\" 1 0), sym(22, 230)", "2/3/1", "Constructions"},
      {13, 3, {name("Town")}, 0, "fill(10), line(22, 0, 1), text(\"Town\" 0 0)", "0/3/1", nullptr},
      {12, 1, {list(A::FUNCTN, {33}), name("Tower")}, 0, "text(\"Tower\" 1 0), sym(2, 381)", "2/6/1", nullptr},
      {12, 1, {list(A::FUNCTN, {20}), enumerated(A::CONVIS, 1)}, 0, "sym(2, 193)", nullptr, nullptr},
      {12, 1, {list(A::FUNCTN, {26})}, 0, "sym(22, 197)", nullptr, nullptr},
      {12, 1, {list(A::FUNCTN, {33})}, 0, "sym(2, 381)", nullptr, nullptr},
      {12, 1, {}, 0, "sym(22, 330), sym(10, 229)", nullptr, nullptr},
      {12, 3, {enumerated(A::CONVIS, 1), name("Hall")}, 0, "fill(10), line(2, 0, 1)", "0/3/1", nullptr},
      {12, 3, {}, 0, "fill(10), line(22, 0, 1)", "0/3/2", nullptr},
      {35, 1, {}, 0, "sym(22, 181)", "2/4/2", nullptr},
      {35, 3, {enumerated(A::CONVIS, 1)}, 0, "fill(10), line(2, 0, 1)", "0/4/1", nullptr},
      {33, 1, {}, 0, "sym(2, 184)", "2/4/2", nullptr},
      {44, 1, {enumerated(A::CATDIS, 1), textValue(A::INFORM, "km 3")}, 0, "text(\"km 3\" 1 0), sym(8, 429)", "2/7/2",
       nullptr},
      {44, 1, {}, 0, "sym(8, 96), sym(8, 429)", nullptr, nullptr},
      {59, 1, {enumerated(A::CONVIS, 1)}, 0, "sym(2, 358)", "2/4/1", nullptr},
      {59, 2, {}, 0, "line(22, 0, 2)", "1/4/2", nullptr},
      {61, 1, {enumerated(A::CATGAT, 4)}, 0, "sym(19, 178)", "2/8/2", "Constructions"},
      {61, 2, {enumerated(A::CATGAT, 3)}, 0, "sym(19, 359), line(23, 0, 2)", "1/8/0", "Hydraulic Structures"},
      {61, 3, {}, 0, "fill(10), line(23, 0, 2)", "0/8/0", "Hydraulic Structures"},
      {64, 1, {list(A::CATHAF, {1, 5})}, 0, "sym(8, 137)", "2/4/2", nullptr},
      {64, 3, {}, 0, "sym(8, 9)", "0/4/2", nullptr},
      {74, 1, {list(A::CATLMK, {17}), list(A::FUNCTN, {33}), enumerated(A::CONVIS, 1), name("Lt")}, 0,
       "sym(2, 199), text(\"Lt\" 1 -1)", "2/6/1", nullptr},
      {74, 1, {list(A::CATLMK, {20}), list(A::FUNCTN, {20})}, 0, "sym(22, 193)", "2/4/2", nullptr},
      {74, 1, {list(A::CATLMK, {3, 1})}, 0, "sym(22, 125)", nullptr, nullptr},
      {74, 1, {list(A::CATLMK, {8}), enumerated(A::CONVIS, 2)}, 0, "sym(2, 381)", nullptr, nullptr},
      {74, 1, {list(A::CATLMK, {15}), list(A::FUNCTN, {21}), enumerated(A::CONVIS, 1)}, 0, "sym(2, 193)", nullptr,
       nullptr},
      {74, 1, {}, 0, "sym(22, 381)", nullptr, nullptr},
      {74, 2, {enumerated(A::CONVIS, 1)}, 0, "line(2, 0, 1)", "1/4/1", nullptr},
      {90, 1, {}, 0, "sym(2, 174)", "2/5/0", nullptr},
      {98, 3, {}, 0, "fill(10), line(23, 0, 2)", "0/8/0", nullptr},
      {111, 1, {}, 0, "sym(2, 135)", "2/7/2", nullptr},
      {125, 1, {enumerated(A::CATSIL, 1)}, 0, "sym(22, 400), sym(10, 399)", "2/4/2", nullptr},
      {125, 1, {enumerated(A::CATSIL, 1), enumerated(A::CONVIS, 1)}, 0, "sym(22, 400), sym(2, 399)", "2/4/1", nullptr},
      {125, 1, {enumerated(A::CATSIL, 4)}, 0, "sym(22, 64)", nullptr, nullptr},
      {125, 1, {}, 0, "sym(22, 411)", nullptr, nullptr},
      {29, 1, {}, 0, "sym(22, 247), sym(11, 332), sym(9, 331)", "2/7/2", nullptr},
      {29, 3, {}, 0, "line(8, -2, 1)", "0/1/2", "Unknown objects"},
      {28, 3, {}, 0, "sym(2, 184)", "2/7/2", "Constructions"},
      {28, 2, {}, 0, "line(8, -2, 1)", "1/1/2", nullptr},
      {87, 1, {name("Alpha")}, 0, "text(\"Prod Alpha\" 1 1), sym(2, 95)", "2/5/0", nullptr},
      {87, 3, {}, 0, "fill(10), line(23, 0, 4)", "0/6/0", nullptr},
  });
}

// The counterpart of the Tower row above: same class and FUNCTN value, but an object of class 75
// shares the node. The label offset turns from 1 to -1 while the symbol stays sym(2, 381), so the
// neighbour affects the text alone.
TEST_F(ClassRows, BuildingsNamedByALightTakeTheOtherSide) {
  // Both features must refer to this one node, since sharing it is what links them; two separate
  // points would give the ordinary offset of 1.
  const ChElementRef node = point();
  feature(75, node);
  EXPECT_EQ(present(feature(12, node, {list(A::FUNCTN, {33}), name("Head")})), "text(\"Head\" -1 0), sym(2, 381)");
}

// Clearance texts are the main concern here: which attribute supplies the figure, what prefix it
// gets and which text row it takes when a name or a second clearance is present.
TEST_F(ClassRows, LinearConstructions) {
  // Figures are padded to four characters with one decimal, so 5.5 gives two blanks after "clr cl"
  // and 30 gives "30.0". The first text sits at row 0 and the next at row 1, which is why the
  // clearance of Old Bridge moves down below its name. For class 21, VERCSA wins over VERCLR: with
  // 20 and 25 given, only "sf clr 20.0" is expected. The bridge as a point keeps the leading 0 in
  // its order, unlike the other point rows of these tables.
  check({
      {11, 2, {list(A::CATBRG, {3}), real(A::VERCCL, 5.5), real(A::VERCOP, 30)}, 0,
       "line(3, 0, 5), text(\"clr cl  5.5\" 1 0), text(\"clr op 30.0\" 1 1), sym(8, 329)", "1/8/0", "Constructions"},
      {11, 2, {list(A::CATBRG, {1}), name("Old Bridge"), real(A::VERCLR, 12)}, 0,
       "line(3, 0, 5), text(\"Old Bridge\" 1 0), text(\"clr 12.0\" 1 1)", nullptr, nullptr},
      {11, 3, {name("Span")}, 0, "line(3, 0, 4), text(\"Span\" 1 0)", "0/8/0", nullptr},
      {11, 1, {}, 0, "sym(22, 335)", "0/8/0", nullptr},
      {21, 2, {real(A::VERCSA, 20), real(A::VERCLR, 25), enumerated(A::CONRAD, 1)}, 0,
       "pat(3; 147 32), sym(8, 388), text(\"sf clr 20.0\" 1 0)", "1/8/0", nullptr},
      {21, 2, {real(A::VERCLR, 25)}, 0, "pat(3; 147 32), text(\"clr 25.0\" 1 0)", nullptr, nullptr},
      {22, 2, {enumerated(A::CATCBL, 6)}, 0, "line(8, -1, 1)", "1/3/2", nullptr},
      {22, 2, {}, 0, "pat(8; 111 111 111 111 36 111 111 111 111)", nullptr, nullptr},
      {34, 2, {enumerated(A::CATCON, 2)}, 0, "line(3, 0, 3)", "1/8/0", nullptr},
      {34, 3, {real(A::VERCLR, 4)}, 0, "line(3, 0, 3), text(\"clr  4.0\" 1 0)", "0/8/0", nullptr},
      {52, 2, {}, 0, "line(22, 0, 1)", "1/3/2", nullptr},
      {93, 2, {real(A::VERCLR, 7)}, 0, "line(3, 0, 3), text(\"clr  7.0\" 1 -1)", "1/8/0", nullptr},
      {94, 2, {list(A::PRODCT, {3})}, 0, "pat(3; 110 32)", "1/6/2", nullptr},
      {94, 2, {}, 0, "pat(8; 74 32)", nullptr, nullptr},
      {106, 2, {}, 0, "line(22, 0, 2)", "1/3/2", nullptr},
  });
}

// Class 84 is the widest case in this table: its CATMOR value decides symbol, order and, for a
// line, the stroke.
TEST_F(ClassRows, HydraulicAndMooringStructures) {
  // CATMOR 7 with BOYSHP 3 expects a single symbol at 2/8/0, CATMOR 3 a different one at 2/6/2,
  // and CATMOR 1 a pair at 2/6/0. For class 10 the name "4" is expected as "No 4", so the prefix
  // is added by the procedure and is not part of the attribute.
  check({
      {65, 1, {}, 0, "sym(10, 175), sym(23, 431)", "2/5/0", "Hydraulic Structures"},
      {82, 3, {}, kPlainFlag, "fill(3, 0x210025), line(3, -1, 1)", "0/3/1", nullptr},
      {23, 3, {enumerated(A::CONDTN, 1)}, 0, "fill(31), line(2, -1, 1)", "0/2/2", nullptr},
      {26, 2, {enumerated(A::WATLEV, 4)}, 0, "pat(22; 146 32)", "1/5/1", nullptr},
      {38, 2, {enumerated(A::CATDAM, 3)}, 0, "line(23, 0, 2)", "1/6/0", nullptr},
      {38, 3, {}, 0, "fill(10), line(22, 0, 1)", "0/6/0", nullptr},
      {49, 2, {enumerated(A::CONRAD, 1)}, 0, "line(2, 0, 2)", "1/4/1", nullptr},
      {89, 2, {}, 0, "line(2, -1, 1)", "1/4/0", nullptr},
      {84, 1, {enumerated(A::CATMOR, 7), enumerated(A::BOYSHP, 3)}, 0, "sym(2, 119)", "2/8/0",
       "Mooring structures"},
      {84, 1, {enumerated(A::CATMOR, 3)}, 0, "sym(2, 174)", "2/6/2", nullptr},
      {84, 1, {enumerated(A::CATMOR, 1)}, 0, "sym(21, 330), sym(2, 229)", "2/6/0", nullptr},
      {84, 2, {enumerated(A::CATMOR, 6)}, 0, "line(9, -1, 1)", "1/6/0", nullptr},
      {10, 1, {name("4")}, 0, "text(\"No 4\" 1 0), sym(8, 170)", "2/7/2", nullptr},
      {10, 2, {}, 0, "line(3, 0, 3), sym(8, 170)", "1/5/2", nullptr},
      {95, 3, {}, 0, "fill(10), line(23, 0, 2)", "0/4/0", nullptr},
  });
}

// Covers the second way a procedure can answer: a list in context.ownWords instead of words
// appended to the item. Such a list carries its own end, a zero word, because wordCount does not
// describe it.
TEST_F(ClassRows, OwnListsOfCausewaysAndFloatingDocks) {
  context.hiddenCategories = 0xFF;
  startItem();
  // With the hidden categories set above, the area still yields its words, and they are read
  // through the returned pointer.
  const PresWord* words = Pres_PresentFeature(feature(26, square(), {enumerated(A::WATLEV, 4)}), &context);
  // Stops the test here if another list came back, since the indexed reads below rely on the
  // layout of ownWords.
  ASSERT_EQ(words, context.ownWords);
  EXPECT_EQ(pres_test::describeWord(&holder.tables, words[0]), "fill(32)");
  EXPECT_EQ(pres_test::describeWord(&holder.tables, words[1]), "line(23, -1, 1)");
  // The zero after two words is the end mark a reader of the list depends on; without it, reading
  // would run on into whatever the buffer holds.
  EXPECT_EQ(words[2], 0u);
  // Nothing may be added to the ordinary list as well, or the object would have words in both
  // places.
  EXPECT_EQ(context.wordCount, 0);
  // Runs without a new startItem, so the second answer is written over the first in the same
  // buffer.
  words = Pres_PresentFeature(feature(57, line()), &context);
  ASSERT_EQ(words, context.ownWords);
  EXPECT_EQ(pres_test::describeWord(&holder.tables, words[0]), "line(23, 0, 2)");
  // Index 1 held the line word of the previous list. Finding zero there shows that the shorter
  // list writes its own end mark and leaves no remnant of the longer one.
  EXPECT_EQ(words[1], 0u);
}

// Directions matter here: ORIENT turns symbols relative to north, or is written out as a bearing.
TEST_F(ClassRows, TidesAndRouteLines) {
  // Without ORIENT, class 36 drops both the rotated arrow and the speed text and expects sym(22,
  // 335), even though CURVEL is given. Bearings are written with three digits, 45 as "045 deg" and
  // 12 as "012 deg"; class 85 shows its bearing only under PRES_FLAG_NAVIGATION_BEARINGS, while
  // class 40 shows it with flags 0. "empty" and "null" are separate results and must not be
  // swapped.
  check({
      {36, 1, {real(A::ORIENT, 90), real(A::CURVEL, 2.5)}, 0, "text(\" 2.5 kn\" 1 0), sym(3, 79 rot 90 north)",
       "2/5/2", "Tidal data"},
      {36, 1, {real(A::CURVEL, 2.5)}, 0, "sym(22, 335)", nullptr, nullptr},
      {160, 3, {enumerated(A::CAT_TS, 1), real(A::ORIENT, 10)}, 0, "sym(3, 77 rot 10 north)", "0/4/2",
       "Metaobjects"},
      {160, 3, {enumerated(A::CAT_TS, 3)}, 0, "pat(3; 43 32 173 32 43 32 43 32), sym(3, 79)", nullptr, nullptr},
      {160, 3, {}, kPlainFlag, "sym(3, 433), sym(3, 432), line(3, -1, 1), sym(3, 79)", nullptr, nullptr},
      {160, 2, {}, 0, "empty", nullptr, nullptr},
      {140, 1, {}, 0, "sym(3, 409)", "2/4/2", nullptr},
      {139, 3, {}, kPlainFlag, "sym(3, 83), line(3, -1, 1)", "0/4/2", nullptr},
      {137, 2, {}, 0, "line(8, -2, 1)", nullptr, "Unknown objects"},
      {40, 2, {enumerated(A::CATTRK, 1), enumerated(A::TRAFIC, 4), real(A::ORIENT, 45)}, 0,
       "text(\"045 deg\" 1 -1), pat(8; 106 106 57 106 58 106 54 106 106)", "1/6/0", "Recommended routes"},
      {40, 2, {}, 0, "pat(8; 32 106 32 106 32 40 32 53 32 41 32 106 32 54 32 106 32 106)", nullptr, nullptr},
      {53, 2, {enumerated(A::CATFRY, 1)}, 0, "pat(8; 32 52 32 59 32 52 32 52 32 52)", "1/4/2", nullptr},
      {53, 3, {enumerated(A::CATFRY, 2)}, kPlainFlag, "sym(2, 141), pat(2; 145 32)", "0/3/2", nullptr},
      {85, 2, {real(A::ORIENT, 12)}, 0, "line(3, -1, 1)", "1/4/1", "Navigational aids"},
      {85, 2, {real(A::ORIENT, 12)}, PRES_FLAG_NAVIGATION_BEARINGS, "line(3, -1, 1), text(\"012 deg\" 1 0)", nullptr,
       nullptr},
      {99, 2, {}, 0, "pat(19; 145 32)", "1/6/1", nullptr},
      {305, 1, {}, 0, "sym(8, 9)", "2/4/2", "Metaobjects"},
      {305, 3, {}, 0, "empty", nullptr, nullptr},
  });
}

// Several classes here give no drawing at all for some attribute values, and the rows tell two
// forms of that apart: class 127 without CATSLO is "empty", class 155 without CATVEG is "null".
TEST_F(ClassRows, NaturalAndMetaObjects) {
  // Class 308 shows the effect: with CATZOC 9 this bit removes the fill and leaves pat(3; 145 32),
  // while the same object with flags 0 has both.
  constexpr std::uint32_t kPatternOnly = 0x8000000;
  // A value of zero differs from a missing attribute: BURDEP 0 turns class 151 from a solid line
  // into a pattern and gives the area a fill. For class 121 as an area, WATLEV comes first: NATSUR
  // is written as text at 3, while at 4 a fill is expected instead. In class 306 the one ORIENT
  // value of 30 must reach all three symbols, but not the boundary pattern.
  check({
      {45, 3, {name("Dock")}, 0, "fill(31), line(2, 0, 1), text(\"Dock\" 0 0)", "0/3/14", "Hydraulic Structures"},
      {46, 1, {}, 0, "empty", nullptr, "Soundings"},
      {46, 3, {list(A::RESTRN, {7})}, 0, "fill(32), fill(3, 0x21), line(4, -1, 1), sym(20, 350), sym(20, 350)",
       "0/1/0", nullptr},
      {47, 3, {}, 0, "fill(21), line(23, 0, 1)", "0/5/0", nullptr},
      {66, 3, {}, 0, "fill(0), fill(2, 0x10029), line(3, -1, 1)", "0/3/0", "Natural objects"},
      {114, 2, {}, 0, "line(2, 0, 1)", "1/2/2", nullptr},
      {116, 3, {}, 0, "fill(21), line(22, 0, 1)", "0/4/2", "Constructions"},
      {116, 2, {}, 0, "line(22, 0, 2)", "1/4/2", nullptr},
      {117, 3, {enumerated(A::CONVIS, 1)}, 0, "fill(10), line(2, 0, 1)", "0/5/1", nullptr},
      {119, 3, {name("Bay")}, 0, "text(\"Bay\" 0 0)", "0/5/1", "Navigational aids"},
      {121, 1, {list(A::NATQUA, {1}), list(A::NATSUR, {4})}, 0, "text(\"fS.\" 0 0)", "2/4/2", "Natural objects"},
      {121, 3, {enumerated(A::WATLEV, 2), list(A::NATSUR, {4})}, 0, "null", nullptr, nullptr},
      {121, 3, {enumerated(A::WATLEV, 4), list(A::NATSUR, {9})}, 0, "line(3, -1, 1), fill(22, 0x1002a)", "0/4/2",
       nullptr},
      {121, 3, {enumerated(A::WATLEV, 3), list(A::NATSUR, {4, 9})}, 0, "line(3, -1, 1), text(\"S.R.\" 0 0)", nullptr,
       nullptr},
      {122, 2, {enumerated(A::CONDTN, 2)}, 0, "line(23, -1, 1)", "1/8/0", nullptr},
      {122, 3, {enumerated(A::WATLEV, 4)}, 0, "pat(23; 145 32)", "0/8/0", nullptr},
      {122, 1, {}, 0, "sym(21, 330), sym(2, 229)", "2/8/0", nullptr},
      {126, 2, {enumerated(A::CATSLO, 2)}, 0, "line(3, 0, 1)", "1/4/2", nullptr},
      {126, 2, {enumerated(A::CATSLO, 6), enumerated(A::CONVIS, 1)}, 0, "line(2, 0, 1)", "1/4/1", nullptr},
      {127, 3, {}, 0, "empty", nullptr, nullptr},
      {127, 3, {enumerated(A::CATSLO, 6)}, 0, "fill(3), line(2, 0, 1)", "0/3/2", nullptr},
      {128, 3, {}, 0, "fill(10), sym(8, 137), line(22, 0, 1)", "0/4/2", nullptr},
      {151, 2, {real(A::BURDEP, 3)}, 0, "line(3, -1, 1)", "1/4/2", nullptr},
      {151, 2, {real(A::BURDEP, 0)}, 0, "pat(2; 145 32)", "1/4/1", nullptr},
      {151, 3, {real(A::BURDEP, 0)}, 0, "fill(31), line(2, -1, 1)", "0/2/1", nullptr},
      {154, 3, {}, 0, "fill(0), fill(3, 0x23), line(3, 0, 2)", "0/0/0", "Soundings"},
      {155, 3, {list(A::CATVEG, {7})}, 0, "fill(22, 0x25), line(22, -1, 1)", "0/3/2", nullptr},
      {155, 3, {list(A::CATVEG, {14})}, 0, "fill(22, 0x210028), line(22, -1, 1)", nullptr, nullptr},
      {155, 3, {}, 0, "null", nullptr, nullptr},
      {157, 2, {enumerated(A::CONVIS, 1)}, 0, "line(11, 0, 2)", "1/3/2", nullptr},
      {301, 3, {}, 0, "line(3, -1, 1)", "0/4/1", "Metaobjects"},
      {302, 3, {enumerated(A::CATCOV, 1)}, 0x1000000, "fill(200), line(3, 35, 0)", "0/1/0", "Coverage quality"},
      {302, 3, {enumerated(A::CATCOV, 2)}, 0, "fill(0), fill(3, 0x23)", nullptr, nullptr},
      {302, 3, {}, kPatternOnly, "null", nullptr, nullptr},
      {306, 3, {real(A::ORIENT, 30), enumerated(A::MARSYS, 1)}, 0,
       "sym(8, 129 rot 30 north), sym(5, 348 rot 30 north), sym(6, 356 rot 30 north), pat(3; 43 32)", "0/4/1",
       nullptr},
      {306, 3, {}, 0, "pat(3; 106 32 106 32 126 32 106 32 106 32 166 32 106 32 106 32)", nullptr, nullptr},
      {308, 3, {enumerated(A::CATZOC, 4)}, 0, "fill(3, 0x220024), pat(3; 145 32)", "0/7/2", "Coverage quality"},
      {308, 3, {enumerated(A::CATZOC, 9)}, kPatternOnly, "pat(3; 145 32)", nullptr, nullptr},
      {308, 3, {enumerated(A::CATZOC, 9)}, 0, "fill(3, 0x23), pat(3; 145 32)", nullptr, nullptr},
      {308, 3, {}, 0x1000000, "null", nullptr, nullptr},
  });
}

// Calls the text rule without the dispatcher, so a failure here points to the wording and not to
// the placing of the label.
TEST_F(ClassRows, SeabedTexts) {
  // Qualities come first, run together without a separator, then the surfaces, each closed by a
  // dot: NATQUA 1 and 3 with NATSUR 4 give "fcS.". A quality alone stays undotted, as in "bk".
  // Surface 79 is expected to read the same as 9, "R.".
  const struct {
    std::vector<int> natqua, natsur;
    const char* text;
  } cases[] = {
      {{1}, {4}, "fS."}, {{}, {4, 9}, "S.R."}, {{1, 3}, {4}, "fcS."}, {{2}, {4, 6}, "mS.G."},
      {{}, {79}, "R."},  {{11}, {10}, ""},     {{4}, {}, "bk"},
  };
  for (const auto& c : cases) {
    std::vector<Attr> attrs;
    // An empty list in the table stands for an absent attribute, so the feature is built without
    // it instead of with a list of no values.
    if (!c.natqua.empty()) attrs.push_back(list(A::NATQUA, c.natqua));
    if (!c.natsur.empty()) attrs.push_back(list(A::NATSUR, c.natsur));
    EXPECT_EQ(Pres_SeabedText(feature(121, point(), attrs), &context), c.text) << c.text;
  }
}

}  // namespace
