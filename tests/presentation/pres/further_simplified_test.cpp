// The further classes (bank lines, cartographic objects and their tables,
// auxiliary classes), the simplified point symbols and the last 3D edge.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "presentation/pres/carto_tables.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/s57_codes.h"
#include "tests/presentation/pres/auxiliary_dictionary.h"
#include "tests/presentation/pres/procedure_fixture.h"

namespace {

namespace A = S57Attr;
using pres_test::Attr;
using pres_test::enumerated;
using pres_test::list;
using pres_test::real;
using pres_test::recordOf;
using pres_test::textValue;

// Attribute numbers used to build the features below. 155 carries the table name that classes 500
// to 502 look up; the other four feed the text classes 504 and 1506.
constexpr std::int16_t kSymbolCode = 155;
constexpr std::int16_t kTextString = 157;
constexpr std::int16_t kCharacters = 74;
constexpr std::int16_t kHorizontal = 104;
constexpr std::int16_t kSpacing = 73;
// Bit of the context's flags that switches Pres_DispatchSimplified to the simplified symbols.
// Without it the same call gives the main words, as WithoutTheFlagTheMainWordsStand checks.
constexpr std::uint32_t kSimplified = 0x200000;

// Features typed by the S-57 catalogue with the auxiliary classes added.
class FurtherClasses : public pres_test::ProcedureFixture {
 protected:
  // Swaps the fixture's feature table for a fresh one that holds the auxiliary dictionary. This
  // has to happen before a test makes its first feature, because features live in this table and
  // their classes are looked up through its dictionary.
  FurtherClasses() {
    ch_DestroyFeatureTable(chart->featureTable);
    chart->featureTable = ch_CreateFeatureTable();
    dictionary = pres_test::auxiliaryDictionary();
    // EXPECT is used here because a fatal ASSERT returns from the function, which GoogleTest does
    // not allow in a constructor.
    EXPECT_NE(dictionary, nullptr);
    EXPECT_EQ(ch_AddChartDictionary(chart->featureTable, dictionary), 0);
  }
  Attr code(const char* text) { return textValue(kSymbolCode, text); }
};

// Pins the sizes of the three name tables and samples a few rows of each, so that a dropped,
// doubled or shifted row shows up here before it shows up as a wrong symbol.
TEST(CartoTables, TheTablesAreComplete) {
  EXPECT_EQ(Pres_CartoSymbolNameCount(), 431u);
  EXPECT_EQ(Pres_CartoLineNameCount(), 143u);
  EXPECT_EQ(PRES_CARTO_AREA_ROWS, 17u);
  // A set keeps one copy of equal names, so 17 rows with a repeated name would leave fewer than 17
  // entries. The comparison is case-sensitive: names differing only in case count as two.
  std::set<std::string> areas;
  for (std::size_t i = 0; i < PRES_CARTO_AREA_ROWS; ++i) areas.insert(PRES_CARTO_AREAS[i].name);
  EXPECT_EQ(areas.size(), 17u);
  // Each case gives the length of a row and its first and last colour and symbol pair. With a
  // count of 1 both pairs are the same entry, as for IN10 (8, 142). bcndef13 has three, so its
  // last pair (8, 432) is read at index 2 and the middle one is not checked.
  const struct {
    const char* name;
    int count, colour, symbol, lastColour, lastSymbol;
  } symbols[] = {{"achare02", 1, 8, 142, 8, 142}, {"IN10", 1, 8, 142, 8, 142},    {"bcndef13", 3, 3, 304, 8, 432},
                 {"topmar89", 1, 2, 413, 2, 413}, {"wrecks05", 2, 31, 245, 2, 160}, {"IE32-B", 1, 2, 411, 2, 411},
                 {"racnsp01", 1, 8, 388, 8, 388}, {"is3.1-6", 1, 8, 396, 8, 396}};
  for (const auto& s : symbols) {
    const PresCartoSymbolRow* row = Pres_FindCartoSymbols(s.name);
    // Fatal, because the checks after it read through the row.
    ASSERT_NE(row, nullptr) << s.name;
    EXPECT_EQ(row->count, s.count) << s.name;
    EXPECT_EQ(row->symbols[0][0], s.colour) << s.name;
    EXPECT_EQ(row->symbols[0][1], s.symbol) << s.name;
    EXPECT_EQ(row->symbols[row->count - 1][0], s.lastColour) << s.name;
    EXPECT_EQ(row->symbols[row->count - 1][1], s.lastSymbol) << s.name;
  }
  // The style and colour found here are the ones drawn for class 501: ic8-a gives line(2, -2, 1)
  // with style -2 in second place, and II30-C gives line(28, 0, 4) with colour 28 in first place.
  const PresCartoLineRow* line = Pres_FindCartoLine("ic8-a");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->style, -2);
  EXPECT_EQ(Pres_FindCartoLine("II30-C")->colour, 28);
  EXPECT_EQ(Pres_FindCartoArea("id1-c")->colour, 7);
  EXPECT_EQ(Pres_FindCartoArea("II25")->second, 0u);
  // A name that is not in the table gives null, and so does a null name in the symbol lookup
  // below. Callers have to handle both.
  EXPECT_EQ(Pres_FindCartoArea("IX99"), nullptr);
  EXPECT_EQ(Pres_FindCartoSymbols(nullptr), nullptr);
}

// Each row names a class, a geometry (1 point, 2 line, 3 area) and attributes, then the expected
// words, order and group. Unknown names are treated differently per class: area class 500 gives
// null, line class 501 falls back to line(2, -2, 1), and point class 502 falls back to sym(8, 20)
// in the group "Unknown objects".
TEST_F(FurtherClasses, FurtherClassRows) {
  // Rotations are whole degrees: 45.5 becomes 46, and -90 appears as 422, which is -90 + 512, its
  // value in nine bits. Attribute 1503 turns a symbol just as ORIENT does. Depths are drawn in
  // hundredths, so VALSOU 2 gives val(200). CONVIS 1 turns the label "Marabut" into "MARABUT", and
  // CONRAD 1 adds sym(8, 132) to the point classes 1002 and 1030.
  checkRows({
      {24, 2, {}, 0, "line(2, 0, 1)", "1/3/2", "Hydraulic Structures"},
      {115, 2, {}, 0, "line(2, 0, 1)", "1/3/2", "Natural objects"},
      {132, 2, {}, 0, "line(4, -1, 1)", "1/3/2", "Special Areas"},
      {500, 3, {code("ic26")}, 0, "fill(2, 0x2c)", "0/9/2", "Cartographic objects"},
      {500, 3, {code("nothing")}, 0, "null", "0/0/0", ""},
      {501, 2, {code("ic8-a")}, 0, "line(2, -2, 1)", "1/9/2", "Cartographic objects"},
      {501, 2, {code("II30-C")}, 0, "line(28, 0, 4)", nullptr, nullptr},
      {501, 2, {code("unknown")}, 0, "line(2, -2, 1)", nullptr, nullptr},
      {501, 2, {}, 0, "line(2, -2, 1)", nullptr, nullptr},
      {502, 1, {code("WRECKS05"), real(A::ORIENT, -90)}, 0, "sym(31, 245 rot 422 north), sym(2, 160 rot 422 north)",
       "2/9/2", "Cartographic objects"},
      {502, 1, {code("boylat13"), real(1503, 45.5)}, 0, "sym(6, 323 rot 46 north), sym(12, 322 rot 46 north)",
       nullptr, nullptr},
      {502, 1, {code("boylat13")}, 0, "sym(6, 323), sym(12, 322)", nullptr, nullptr},
      {502, 1, {code("xyz")}, 0, "sym(8, 20)", "2/5/1", "Unknown objects"},
      {502, 1, {}, 0, "sym(8, 20)", "2/5/1", nullptr},
      {1001, 1, {textValue(A::OBJNAM, "Post")}, 0, "sym(8, 171), text(\"Post\" 0 0)", "2/4/2", "Constructions"},
      {1002, 1, {enumerated(1005, 9)}, 0, "sym(2, 50), text(\"Marabut\" 1 -1)", nullptr, nullptr},
      {1002, 1, {enumerated(1005, 9), enumerated(A::CONVIS, 1)}, 0, "sym(2, 50), text(\"MARABUT\" 1 -1)", nullptr,
       nullptr},
      {1002, 1, {enumerated(1005, 7), enumerated(A::CONVIS, 1), enumerated(A::CONRAD, 1)}, 0,
       "sym(2, 196), sym(8, 132)", nullptr, nullptr},
      {1003, 1, {enumerated(A::CONVIS, 1)}, 0, "sym(2, 125)", "2/4/2", "Navigational aids"},
      {1003, 2, {}, 0, "line(8, -2, 1)", nullptr, "Unknown objects"},
      {1004, 1, {}, 0, "sym(3, 198)", nullptr, "Constructions"},
      {1007, 1, {}, 0, "sym(2, 164), sym(31, 244)", "2/4/2", "Obstructions"},
      {1007, 1, {real(A::VALSOU, 2), list(A::TECSOU, {6})}, 0, "sym(2, 166), sym(31, 243), sym(25, 250), val(200)",
       nullptr, nullptr},
      {1010, 2, {enumerated(A::CONRAD, 1)}, 0, "line(2, 0, 2)", "1/4/1", nullptr},
      {1016, 3, {}, 0, "fill(32)", "0/1/0", "Soundings"},
      {1016, 1, {}, 0, "sym(2, 88)", "2/1/0", nullptr},
      {1019, 1, {real(A::ORIENT, 30)}, 0, "sym(8, 115 rot 30 north)", "2/8/0", nullptr},
      {1020, 1, {enumerated(A::CONVIS, 2)}, 0, "sym(2, 214), text(\"MAST\" 1 0)", "2/4/2", "Constructions"},
      {1020, 1, {enumerated(1003, 1)}, 0, "sym(3, 15)", nullptr, nullptr},
      {1020, 1, {enumerated(1003, 1), enumerated(A::CONVIS, 2)}, 0, "sym(2, 15)", nullptr, nullptr},
      {1020, 1, {}, 0, "sym(2, 50), text(\"Mast\" 1 0)", nullptr, nullptr},
      {1023, 1, {}, 0, "sym(3, 70), sym(3, 70), sym(2, 184)", "2/4/2", "Natural objects"},
      {1023, 1, {enumerated(A::WATLEV, 3), real(A::VALSOU, 1)}, 0,
       "sym(3, 70), sym(31, 165), sym(2, 243), val(100)", nullptr, nullptr},
      {1023, 1, {enumerated(A::CONVIS, 1)}, 0, "sym(3, 70), text(\"PINGO\" 1 0), sym(2, 214)", nullptr, nullptr},
      {1024, 2, {enumerated(1004, 2)}, 0, "sym(2, 22)", "2/8/2", nullptr},
      {1030, 1, {enumerated(A::CONVIS, 1)}, 0, "sym(2, 214), text(\"SILO\" 1 0)", nullptr, nullptr},
      {1030, 1, {enumerated(A::CONRAD, 1)}, 0, "sym(3, 72), sym(8, 132)", nullptr, nullptr},
      {1032, 1, {}, 0, "sym(8, 9)", "2/5/0", "Special Areas"},
      {1032, 3, {}, 0, "sym(9, 361), pat(8; 43 32)", "0/4/1", nullptr},
      {1035, 1, {enumerated(1006, 5)}, 0, "text(\"Radar tr.\" 1 0), sym(3, 50)", nullptr, nullptr},
      {1035, 1, {enumerated(1006, 3), enumerated(A::CONVIS, 1)}, 0, "sym(2, 69)", nullptr, nullptr},
      {1036, 1, {enumerated(1007, 8)}, 0, "sym(3, 54)", nullptr, nullptr},
      {1036, 1, {}, 0, "sym(3, 12)", nullptr, nullptr},
      {1044, 3, {}, 0, "sym(2, 142)", "2/4/2", "Obstructions"},
      {1050, 1, {}, 0, "sym(8, 20)", nullptr, "Unknown objects"},
      {131, 2, {}, 0, "pat(8; 145 145 53 145)", nullptr, "Unknown objects"},
  });
}

TEST_F(FurtherClasses, CartographicTexts) {
  // INFORM holds a hexadecimal control value, with 0x or 0X in front. When present it moves the
  // text, can add a symbol, and has the words capitalised: "west bay" becomes "West Bay". Without
  // it the string is drawn as stored at offset 0 0. A feature with INFORM but no text string gives
  // null.
  const struct {
    std::vector<Attr> attrs;
    const char* words;
  } cases[] = {
      {{textValue(kTextString, "west bay"), textValue(A::INFORM, "0x900a08")},
       "sym(2, 174), text(\"West Bay\" -1 1)"},
      {{textValue(kTextString, "west bay"), textValue(A::INFORM, "0X050000")}, "text(\"West Bay\" -1 0)"},
      {{textValue(kTextString, "west bay")}, "text(\"west bay\" 0 0)"},
      {{textValue(kTextString, "x"), textValue(kCharacters, "T6212345678901234")}, "text(\"x\" 0 0)"},
      {{textValue(A::INFORM, "0x900a08")}, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(present(feature(504, point(), c.attrs)), c.words) << c.words;
  // Read after the loop, so it belongs to the last case, which draws nothing; 0/0/0 is also what
  // the unknown name of class 500 leaves.
  EXPECT_EQ(order(), "0/0/0");

  // Style, justification, spacing and colour of the plain form; no text group filter.
  context.flags = 0;
  // Pres_PresentFeature is called directly from here on, because the returned words are needed to
  // reach the label records. The item therefore has to be started by hand before each call.
  startItem();
  const PresWord* words = Pres_PresentFeature(
      feature(1506, point(), {textValue(kTextString, "a"), textValue(kCharacters, "T6212345678901234"),
                              enumerated(kHorizontal, 1), enumerated(kSpacing, 3), list(A::COLOUR, {3})}),
      &context);
  ASSERT_NE(words, nullptr);
  const auto record = recordOf<LabelTextRecord>(&holder.tables, words[0]);
  // The record holds a presentation colour, not the S-57 value: COLOUR 3 becomes 5.
  EXPECT_EQ(record.colour, 5u);
  // Only the low three bits of the layout are compared; the rest of the field is left open.
  EXPECT_EQ(record.layout & 7, 3);
  // The item keeps no geometry kind although the feature is a point.
  EXPECT_EQ((holder.item.flags & PRES_ITEM_GEOMETRY_KIND_MASK), 0u);
  // COLOUR 14 maps to 0, attribute 1501 can supply the colour when COLOUR is absent, and with
  // neither of them the text takes colour 2.
  const struct {
    std::vector<Attr> attrs;
    std::uint32_t colour;
  } colours[] = {{{list(A::COLOUR, {14})}, 0}, {{enumerated(1501, 1)}, 11}, {{}, 2}};
  for (const auto& c : colours) {
    // The cases are const, so each is copied before the text string is added; without that string
    // no words would come back.
    std::vector<Attr> attrs = c.attrs;
    attrs.push_back(textValue(kTextString, "b"));
    startItem();
    words = Pres_PresentFeature(feature(504, point(), attrs), &context);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(recordOf<LabelTextRecord>(&holder.tables, words[0]).colour, c.colour);
  }
}

// Calls the text and symbol helpers without the dispatcher, so the control bytes are passed in
// directly instead of being parsed from INFORM.
TEST_F(FurtherClasses, CodedTextControlBytes) {
  const std::uint8_t plain[3] = {0x01, 0, 0};
  // No dispatcher runs here to set the order and group, so they are set before the first word is
  // added.
  Pres_SetOrder(&context, 9600, "Texts");
  ASSERT_NE(Pres_CartoText(&context, "NORTH-east", plain), nullptr);
  const auto record = recordOf<LabelTextRecord>(&holder.tables, context.words[0]);
  EXPECT_EQ(record.colour, 8u);
  // Integer division cuts toward zero, so 12 / -8 is -1, not -1.5 or -2.
  EXPECT_EQ(record.dx, 12 / -8);
  // A capital starts each part, also after the hyphen, and the other letters are lowered: "NORTH"
  // becomes "North".
  EXPECT_STREQ(Draw_GetTextString(&holder.tables, record.stringWord), "North-East");
  // The helper returns the start of the context's word list, not the word it added. The symbol
  // goes in after the text, which is why it is read at index 1.
  EXPECT_EQ(Pres_CartoSymbol(&context, 2, 5, 33023), context.words);
  EXPECT_EQ(pres_test::describeWord(&holder.tables, context.words[1]), "sym(2, 5)");
}

using Simplified = pres_test::ProcedureFixture;

TEST_F(Simplified, SimplifiedPointSymbols) {
  context.flags |= kSimplified;
  // Starts a new item for each feature, so words of the previous case cannot leak into the result.
  // A null return is told apart from a list without words, which describe() reports as "empty".
  const auto simplified = [&](const ChFeature* record) {
    startItem();
    return Pres_DispatchSimplified(record, &context) ? describe() : std::string("null");
  };
  // The first colour of the list decides: {3, 4, 3} gives 5 and {4} gives 6, while {5} falls back
  // to the three-part symbol. Buoy names get "by", beacons "bn" and class 77 "LtV". The
  // 120-character name is left out and its symbol still drawn. For class 74, CONVIS 1 gives colour
  // 2, and the cases without it give 22.
  const struct {
    int code;
    std::vector<Attr> attrs;
    const char* words;
  } cases[] = {
      {17, {list(A::COLOUR, {3, 4, 3}), enumerated(A::BOYSHP, 1)}, "sym(5, 323), sym(12, 322)"},
      {17, {list(A::COLOUR, {5}), enumerated(A::BOYSHP, 1)}, "sym(3, 244), sym(12, 72), sym(8, 432)"},
      {17, {list(A::COLOUR, {4}), enumerated(A::CATLAM, 1), textValue(A::OBJNAM, "7")},
       "sym(6, 325), sym(12, 324), text(\"by 7\" 1 -1)"},
      {7, {list(A::COLOUR, {1}), enumerated(A::BCNSHP, 1), textValue(A::OBJNAM, "B")}, "text(\"bn B\" -1 -1)"},
      {7, {list(A::COLOUR, {4, 3, 4}), enumerated(A::BCNSHP, 7)}, "sym(6, 308), sym(12, 307)"},
      {7, {}, "sym(3, 304), sym(12, 303), sym(8, 432)"},
      {5, {enumerated(13, 3)}, "sym(7, 37), sym(12, 38)"},
      {14, {enumerated(13, 2)}, "sym(7, 313), sym(12, 312)"},
      {14, {enumerated(13, 5)}, "sym(3, 244), sym(12, 72), sym(8, 432)"},
      {9, {enumerated(A::BCNSHP, 6)}, "sym(22, 125)"},
      {9, {list(A::CATSPM, {44})}, "sym(7, 304), sym(12, 303)"},
      {9, {}, "sym(7, 308), sym(12, 307)"},
      {19, {list(A::CATSPM, {19}), enumerated(A::BOYSHP, 2)}, "sym(7, 325), sym(12, 324)"},
      {19, {enumerated(A::BOYSHP, 7)}, "sym(2, 328)"},
      {8, {enumerated(A::BCNSHP, 2)}, "sym(2, 308)"},
      {39, {enumerated(A::TOPSHP, 25)}, "sym(8, 346)"},
      {76, {}, "sym(2, 367)"},
      {77, {textValue(A::OBJNAM, "Relief")}, "sym(2, 365), text(\"LtV Relief\" -1 -1)"},
      {77, {textValue(A::OBJNAM, std::string(120, 'x'))}, "sym(2, 365)"},
      {3, {textValue(A::OBJNAM, "9")}, "sym(8, 143), text(\"9\" 1 0)"},
      {74, {list(A::CATLMK, {20}), list(A::FUNCTN, {27}), enumerated(A::CONVIS, 1)}, "sym(2, 197)"},
      {74, {list(A::CATLMK, {5, 3})}, "sym(22, 65)"},
      // A dish aerial that is not conspicuous falls through to the next test.
      {74, {list(A::CATLMK, {4, 6})}, "sym(22, 66)"},
      {74, {list(A::CATLMK, {4, 6}), enumerated(A::CONVIS, 1)}, "sym(2, 16)"},
      {74, {list(A::CATLMK, {17}), list(A::FUNCTN, {33}), textValue(A::OBJNAM, "Lt")}, "sym(22, 199), text(\"Lt\" 1 -1)"},
      {74, {}, "sym(22, 381)"},
      {144, {enumerated(A::TOPSHP, 1)}, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(simplified(feature(c.code, point(), c.attrs)), c.words) << c.code << " " << c.words;
  // Run only for its effect on the context; group() then reads the group that this call has set.
  simplified(feature(144, point()));
  EXPECT_EQ(group(), "Constructions");
  // Other geometries and classes keep the main words.
  const ChFeature* area = feature(5, square());
  // Both sides are strings of their own, so the comparison does not suffer from each call starting
  // a new item. The flag is still set for both.
  EXPECT_EQ(simplified(area), present(area));
  const ChFeature* light = feature(75, point(), {list(A::COLOUR, {3})});
  EXPECT_EQ(simplified(light), present(light));
}

TEST_F(Simplified, WithoutTheFlagTheMainWordsStand) {
  // Classes that SimplifiedPointSymbols shows with simplified words, so a dispatcher that ignored
  // the flag would differ from the main words here.
  const std::vector<std::pair<int, std::vector<Attr>>> features = {
      {17, {list(A::COLOUR, {3}), enumerated(A::BOYSHP, 1)}}, {7, {enumerated(A::BCNSHP, 3)}}, {144, {}}, {74, {}},
      {77, {textValue(A::OBJNAM, "R")}}};
  for (const auto& [code, attrs] : features) {
    const ChFeature* record = feature(code, point(), attrs);
    // Kept as a string before startItem() clears the way for the second presentation of the same
    // feature.
    const std::string main = present(record);
    startItem();
    const PresWord* words = Pres_DispatchSimplified(record, &context);
    EXPECT_EQ(words ? describe() : "null", main) << code;
  }
  // With dictionary version 4 the simplified dispatcher gives null even though the flag is set.
  // The flag goes on only now, since the loop above needs it off.
  setDictionaryVersion(4);
  startItem();
  context.flags |= kSimplified;
  EXPECT_EQ(Pres_DispatchSimplified(feature(17, point()), &context), nullptr);
}

// Follows the search from an empty topology, through one 3D edge, to a topology whose 3D edge is
// no longer live.
TEST_F(Simplified, LastThreeDimensionalEdge) {
  EXPECT_EQ(Pres_FindLast3DEdge(&chart->topology), 0);
  const _xy_ points[] = {{1, 1}};
  const std::int32_t depth[] = {5};
  std::int32_t first = 0;
  // Fatal, because the record number it stores in first is used as an index further down.
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &first, 1, points, depth), 0);
  // Added after the 3D edge, so the search has to pass over it to find first.
  line();
  EXPECT_EQ(Pres_FindLast3DEdge(&chart->topology), first);
  // The reserved record 0 is never returned, even when marked live and 3D.
  chart->topology.tables->edges.records[first].flags &= static_cast<std::uint16_t>(~kChElemLive);
  // The real 3D edge has just lost its live bit, which leaves record 0 as the one record marked
  // both live and 3D.
  chart->topology.tables->edges.records[0].flags |= kChElemLive | kChEdge3D;
  // 0 stands for no edge found, as in the empty topology at the start.
  EXPECT_EQ(Pres_FindLast3DEdge(&chart->topology), 0);
  // Takes the marks off the reserved record again before the fixture is torn down.
  chart->topology.tables->edges.records[0].flags = 0;
}

}  // namespace
