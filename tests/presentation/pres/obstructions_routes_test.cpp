// Obstructions and special areas, routes and traffic schemes, through the
// dispatcher: (class, geometry, attributes, flags) → words, order and group.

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

using ObstructionsAndRoutes = pres_test::ProcedureFixture;

// checkRows ORs a row's flags onto the fixture's base flags, so even a row with 0 runs with both
// text flags set and may expect a text(...) word.
constexpr std::uint32_t kPlain = PRES_FLAG_PLAIN_BOUNDARIES;
// For class 27 this flag changes a single character code of the pattern: 132 with it, 169 without
// it, with the same 43 and 32 around it.
constexpr std::uint32_t kAlternative = PRES_FLAG_ALTERNATIVE_MIDDLE;

// Puts the table tests in a suite of their own, apart from the tests with hand-written steps. The
// rows of one table share the chart, the context and the word tables, and each row adds a new
// feature to that chart.
class RowsTest : public pres_test::ProcedureFixture {
 protected:
  void check(const std::vector<pres_test::ProcedureRow>& rows) { checkRows(rows); }
};

// The first row reads: class 86 as an area, with CATOBS 7 and plain boundaries, must give a line
// in colour 3, style -1, width 1, then symbol 163 in colour 3, at layer 0, priority 4, mask 2.
// Without the flag the pattern 43 32 takes the place of the line. Word order counts, because the
// whole list is compared as one string: the plain class 55 area expects its symbol before the
// line, class 86 after it.
TEST_F(RowsTest, ObstructionsAndSpecialAreas) {
  // Rows without attributes pin the defaults: a class 86 point gives symbol 163 for CATOBS 7, 142
  // for 9, and the pair 244 and 164 when CATOBS is absent. In class 97, CONVIS 1 goes with colour
  // 2 for CATPRA 8 and 5, yet CATPRA 6 keeps colour 22. The text "null" expects that the
  // dispatcher returns no item, as for a class 159 line.
  check({
      {86, 3, {enumerated(A::CATOBS, 7)}, kPlain, "line(3, -1, 1), sym(3, 163)", "0/4/2", "Obstructions"},
      {86, 3, {enumerated(A::CATOBS, 7)}, 0, "pat(3; 43 32), sym(3, 163)", "0/4/2", nullptr},
      {86, 3, {enumerated(A::CATOBS, 6)}, 0, "fill(31), pat(2; 150 32), fill(3, 0x22)", nullptr, nullptr},
      {86, 2, {enumerated(A::CATOBS, 8)}, 0, "line(2, -1, 1)", "1/4/0", nullptr},
      {86, 2, {}, 0, "pat(2; 150 32)", "1/4/0", nullptr},
      {86, 1, {enumerated(A::CATOBS, 7)}, 0, "sym(3, 163)", "2/4/2", nullptr},
      {86, 1, {enumerated(A::CATOBS, 9)}, 0, "sym(8, 142)", "2/4/2", nullptr},
      {86, 1, {}, 0, "sym(31, 244), sym(2, 164)", "2/4/2", nullptr},
      {55, 1, {enumerated(A::CATFIF, 1)}, 0, "sym(3, 90)", "2/4/2", "Obstructions"},
      {55, 1, {enumerated(A::CATFIF, 3)}, 0, "sym(3, 238)", nullptr, nullptr},
      {55, 1, {}, 0, "sym(3, 92)", nullptr, nullptr},
      {55, 2, {enumerated(A::CATFIF, 1)}, 0, "pat(3; 60 32)", "1/4/2", nullptr},
      {55, 2, {}, 0, "pat(3; 145 32)", nullptr, nullptr},
      {55, 3, {}, kPlain, "sym(3, 238), line(3, -1, 1)", "0/4/2", nullptr},
      {153, 1, {enumerated(A::WATLEV, 4)}, 0, "sym(2, 88)", "2/4/2", "Obstructions"},
      {153, 1, {enumerated(A::WATLEV, 3)}, 0, "sym(31, 244), sym(2, 155)", nullptr, nullptr},
      {153, 3, {}, 0, "null", nullptr, nullptr},
      {159, 1, {enumerated(A::CATWRK, 3)}, 0, "sym(3, 163)", "2/4/2", nullptr},
      {159, 1, {enumerated(A::CATWRK, 4)}, 0, "sym(3, 157)", nullptr, nullptr},
      {159, 3, {enumerated(A::CATWRK, 3)}, 0, "pat(3; 43 32)", "0/4/0", nullptr},
      {159, 2, {}, 0, "null", nullptr, nullptr},
      {3, 1, {textValue(A::OBJNAM, "12")}, 0, "text(\"No 12\" 1 0), sym(8, 143)", "2/5/1", "Special Areas"},
      {3, 1, {}, 0, "sym(8, 143)", nullptr, nullptr},
      {3, 3, {textValue(A::OBJNAM, "7")}, 0, "text(\"No 7\" 1 0), sym(8, 143), pat(9; 145 32)", "0/5/1", nullptr},
      {4, 1, {}, 0, "sym(8, 142)", "2/6/1", nullptr},
      {4, 3, {list(A::CATACH, {8})}, 0, "pat(9; 145 32), sym(9, 142)", "0/3/1", nullptr},
      {4, 3, {list(A::RESTRN, {1})}, 0, "pat(9; 43 32 56 32 43 32 43 32), sym(9, 145), sym(9, 292)", nullptr,
       nullptr},
      {2, 1, {}, 0, "sym(22, 187)", "2/6/1", nullptr},
      {2, 3, {enumerated(A::CONVIS, 1)}, 0, "fill(21), fill(22, 0x210021), line(2, 0, 1)", "0/2/1", nullptr},
      {2, 3, {}, 0, "fill(22, 0x210021), line(22, 0, 1)", "0/2/2", nullptr},
      {27, 3, {}, kAlternative, "sym(20, 338), pat(8; 43 32 132 32 43 32 43 32)", "0/4/1", nullptr},
      {27, 3, {}, 0, "sym(20, 338), pat(8; 43 32 169 32 43 32 43 32)", nullptr, nullptr},
      {27, 3, {}, kPlain, "sym(20, 338), pat(19; 145 32)", nullptr, nullptr},
      {27, 1, {}, 0, "sym(8, 335)", "2/4/1", nullptr},
      {25, 3, {}, 0, "sym(9, 361), pat(8; 43 32)", "0/4/1", nullptr},
      {25, 3, {}, kPlain, "sym(9, 361), pat(9; 145 32)", nullptr, nullptr},
      {48, 3, {list(A::CATDPG, {5})}, kPlain, "line(8, -1, 1)", "0/4/1", nullptr},
      {48, 3, {}, 0, "sym(9, 361), pat(8; 43 32)", nullptr, nullptr},
      {67, 3, {list(A::RESTRN, {14})}, 0, "sym(9, 361), sym(20, 350), pat(8; 43 32)", "0/3/1", nullptr},
      {83, 3, {}, 0, "sym(20, 338), pat(8; 43 32)", "0/4/1", nullptr},
      {92, 3, {list(A::PRODCT, {3})}, 0, "sym(9, 361), pat(3; 43 32 74 32 43 32 43 32)", "0/3/1", nullptr},
      {92, 3, {}, kPlain, "sym(9, 361), pat(8; 145 32)", nullptr, nullptr},
      {96, 3, {}, kAlternative, "pat(8; 43 32 135 32 43 32 43 32), sym(20, 385), fill(20, 0x27)", "0/4/0", nullptr},
      {96, 3, {}, kPlain, "pat(8; 145 32), sym(20, 385)", nullptr, nullptr},
      {96, 1, {}, 0, "sym(8, 384)", "2/4/0", nullptr},
      {120, 3, {}, kPlain, "sym(20, 338), line(8, -1, 1)", "0/4/1", nullptr},
      {91, 1, {textValue(A::OBJNAM, "Station")}, 0, "text(\"Plt Station\" 1 -1), sym(8, 134)", "2/6/1", nullptr},
      {91, 3, {}, kPlain, "sym(8, 134), pat(20; 145 32)", "0/4/1", nullptr},
      {97, 1, {enumerated(A::CATPRA, 8), enumerated(A::CONVIS, 1)}, 0, "sym(2, 411)", "2/4/1", nullptr},
      {97, 1, {enumerated(A::CATPRA, 8), enumerated(A::CONVIS, 2)}, 0, "sym(22, 411)", "2/3/2", nullptr},
      {97, 1, {}, 0, "sym(22, 335)", nullptr, nullptr},
      {97, 3, {enumerated(A::CATPRA, 5), enumerated(A::CONVIS, 1)}, 0, "sym(2, 395), line(2, -1, 1)", "0/4/2",
       "Special Areas"},
      {97, 3, {enumerated(A::CATPRA, 6), enumerated(A::CONVIS, 1)}, 0, "sym(22, 179), line(22, -1, 1)", nullptr,
       nullptr},
      {97, 3, {}, 0, "line(22, -1, 1)", nullptr, nullptr},
      {97, 2, {}, 0, "null", nullptr, nullptr},
  });
}

// Angles are expected in whole degrees within nine bits of the symbol record: ORIENT 10.5 gives
// rot 11, and -90 gives rot 422, which is 512 - 90. In texts the angle has three digits, so 45
// becomes "045 deg". DRVAL1 12.25 expects "12.2" after two spaces: one decimal, with the exact tie
// going to the even digit.
TEST_F(RowsTest, RoutesAndTrafficSchemes) {
  // Two kinds of nothing are kept apart. A class 88 area without attributes expects "null" and
  // still order 0/4/1, so the order is set before the dispatcher returns null. A class 143 area
  // without a name expects "empty", a single word of kind 0, and keeps its Tidal data group.
  check({
      {1, 3, {}, 0, "pat(3; 145 32)", "0/2/2", "Special Areas"},
      {1, 1, {}, 0, "null", nullptr, nullptr},
      {20, 3, {}, kPlain, "sym(8, 190), pat(8; 145 32)", "0/3/1", nullptr},
      {20, 3, {}, 0, "sym(8, 190), pat(8; 43 32 36 32 43 32 43 32)", nullptr, nullptr},
      {60, 3, {}, 0, "pat(4; 145 32)", "0/2/2", nullptr},
      {37, 3, {}, 0, "line(4, -1, 1)", "0/1/2", nullptr},
      {41, 3, {enumerated(A::TRAFIC, 4)}, 0,
       "pat(8; 43 32 174 32 43 32 43 32), sym(20, 428), sym(8, 432), sym(8, 433), sym(19, 414)", "0/4/0",
       "Recommended routes"},
      {41, 1, {enumerated(A::TRAFIC, 4), real(A::ORIENT, 90)}, kPlain,
       "pat(20; 146 32), sym(20, 428), sym(19, 351 rot 90 north)", nullptr, nullptr},
      {41, 2, {enumerated(A::TRAFIC, 2), real(A::ORIENT, -90)}, kAlternative,
       "pat(8; 43 32 137 32 43 32 43 32), sym(20, 428), sym(19, 414 rot 422 north)", nullptr, nullptr},
      {50, 3, {}, 0, "pat(4; 145 32)", "1/2/2", nullptr},
      {51, 3, {}, 0, "pat(3; 43 32)", "0/4/1", nullptr},
      {51, 3, {enumerated(A::TRAFIC, 4), real(A::ORIENT, 10.5)}, kPlain,
       "sym(3, 352 rot 11 north), line(3, -1, 1)", nullptr, nullptr},
      {51, 3, {enumerated(A::TRAFIC, 1), list(A::RESTRN, {9})}, 0, "sym(3, 353), sym(9, 361), pat(3; 43 32)",
       nullptr, nullptr},
      {56, 3, {}, 0, "sym(3, 107), pat(4; 145 32)", "0/3/1", nullptr},
      {63, 3, {}, 0, "pat(3; 43 32)", "0/2/2", nullptr},
      {68, 3, {}, 0, "sym(9, 425), pat(8; 109 32)", "0/5/0", nullptr},
      {68, 3, {}, kPlain, "sym(9, 425), line(19, -1, 1)", nullptr, nullptr},
      {88, 3, {}, 0, "null", "0/4/1", nullptr},
      {88, 3, {list(A::RESTRN, {14})}, 0, "sym(20, 338), pat(8; 43 32), sym(20, 350)", nullptr, nullptr},
      {100, 3, {}, 0, "line(20, -1, 1)", "0/3/1", nullptr},
      {108, 2, {}, 0, "pat(8; 32 106 32 106 32 124 32 53 32 76 32 106 32 106)", "1/6/0", "Recommended routes"},
      {108, 2, {enumerated(A::TRAFIC, 4), enumerated(A::CATTRK, 1), real(A::ORIENT, 45)}, 0,
       "pat(8; 106 106 77 75 103 106 106), text(\"045 deg\" 1 -1)", nullptr, nullptr},
      {109, 2, {enumerated(A::TRAFIC, 1)}, 0, "pat(3; 32 106 32 106 32 41 32 106 32 106)", "1/6/1", nullptr},
      {109, 3, {}, kPlain, "line(3, -1, 1), sym(3, 102), sym(3, 20)", "0/6/1", nullptr},
      {109, 3, {enumerated(A::TRAFIC, 4), enumerated(A::CATTRK, 1), real(A::ORIENT, 30)}, 0,
       "text(\"030 deg\" 4 0), pat(3; 43 32), sym(3, 390 rot 30 north)", nullptr, nullptr},
      {110, 1, {}, 0, "sym(8, 433), sym(8, 432), sym(19, 105)", "2/4/0", nullptr},
      {110, 3, {real(A::ORIENT, 200)}, 0, "sym(19, 105 rot 200 north)", "2/4/0", nullptr},
      {112, 3, {list(A::RESTRN, {7})}, 0, "pat(8; 43 32), sym(20, 350)", "0/5/1", "Special Areas"},
      {112, 1, {}, 0, "sym(8, 335)", "2/4/1", nullptr},
      {112, 2, {}, 0, "null", nullptr, nullptr},
      {133, 3, {}, kPlain, "sym(20, 338), line(8, -1, 1)", "0/4/1", nullptr},
      {134, 3, {real(A::DRVAL1, 12.25)}, 0, "sym(4, 403), text(\"swept to  12.2\" 0 1), pat(3; 43 32)", "0/4/2",
       nullptr},
      {135, 3, {list(A::RESTRN, {3})}, 0, "sym(9, 151), pat(4; 145 32)", "1/2/2", nullptr},
      {143, 2, {}, 0, "line(4, 0, 1)", "1/3/2", "Tidal data"},
      {143, 3, {}, 0, "empty", nullptr, "Tidal data"},
      {143, 3, {textValue(A::OBJNAM, "Flood")}, 0, "text(\"Flood\" 1 0)", "0/3/2", nullptr},
      {145, 2, {}, 0, "line(20, 0, 6)", "1/4/0", nullptr},
      {146, 2, {}, 0, "pat(19; 147 32)", "1/6/0", nullptr},
      {147, 3, {}, 0, "fill(20, 0x27), sym(20, 338)", "0/6/0", nullptr},
      {148, 3, {real(A::ORIENT, 45), textValue(A::INFORM, "note"), list(A::RESTRN, {14})}, 0,
       "sym(20, 414 rot 45 north), sym(20, 350)", "0/6/0", nullptr},
      {148, 3, {textValue(A::INFORM, "note")}, 0, "fill(20, 0x27), text(\"note\" 0 -2), sym(20, 338)", nullptr,
       nullptr},
      {149, 3, {}, 0, "fill(20, 0x27), sym(20, 420)", "0/6/0", nullptr},
      {150, 3, {}, 0, "fill(20, 0x2a)", "0/4/0", nullptr},
      {152, 3, {enumerated(A::TRAFIC, 4), real(A::ORIENT, 5)}, kPlain, "sym(19, 415 rot 5 north), pat(8; 147 32)",
       "0/4/0", nullptr},
      {152, 3, {enumerated(A::TRAFIC, 4)}, 0, "sym(8, 433), sym(8, 432), sym(19, 415), pat(8; 43 32)", nullptr,
       nullptr},
  });
}

// present clears PRES_FLAG_SPECIAL_CONTOUR before it calls the dispatcher, so the flag found
// afterwards comes from this one presentation. The context's flags are an output as well as an
// input here, and have to be read before the next present call.
TEST_F(ObstructionsAndRoutes, ObstructionLinesMarkTheSpecialContour) {
  // The words are dropped because the table above already expects line(2, -1, 1) for the same
  // class, geometry and attribute.
  present(feature(86, line(), {enumerated(A::CATOBS, 8)}));
  EXPECT_NE(context.flags & PRES_FLAG_SPECIAL_CONTOUR, 0u);
}

// A class 143 line has order 1/3/2 and a class 3 point 2/5/1, so hiddenCategories 3 covers both
// masks, 2 and 1. The outcomes differ: the line returns its word and loses only its group, while
// the point returns no item. A non-null result is therefore no proof that the item has a group.
TEST_F(ObstructionsAndRoutes, ATidewayLineKeepsItsWordWithoutGroup) {
  // startItem doesn't touch this field, so the value holds for both presentations; the next test
  // gets a new fixture.
  context.hiddenCategories = 3;
  EXPECT_EQ(present(feature(143, line())), "line(4, 0, 1)");
  EXPECT_EQ(group(), "");
  EXPECT_EQ(present(feature(3, point())), "null");
}

}  // namespace
