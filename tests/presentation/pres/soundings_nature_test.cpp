// Soundings, depth contours and areas and the natural objects, through the
// dispatcher: (class, geometry, attributes, flags) → words, order and group.

#include <gtest/gtest.h>

#include "presentation/draw/view_settings.h"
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

// Checks the drawing words, order and group produced for soundings, depth areas and contours, and
// natural objects such as land and coastline. Most cases build a feature on the fixture's chart
// and send it through the dispatcher with checkRows or present, then compare a text form of the
// words. The depth area procedures are also called directly, and those tests prepare the context
// themselves. All cases of a test share one context, so words and flags left by one case matter to
// the next.
class SoundingsAndNature : public pres_test::ProcedureFixture {
 protected:
  // Depth fills are chosen from this zone table. The context only points at the shared default
  // rows; how many of them are in use is the separate zoneCount, which DepthAreaFillsByZone
  // varies.
  SoundingsAndNature() { context.depthSettings.zones = DRAW_DEFAULT_ZONES.data(); }
};

TEST_F(SoundingsAndNature, ClassTableRows) {
  // The second column is the geometry: 1 point, 2 line, 3 area. A nullptr stands where a row
  // states no order or group. Soundings come out in whole hundredths, halves rounded away from
  // zero: 0.125 gives 13, -2.345 gives -235, and a missing depth gives 0. A depth area whose
  // DRVAL1 of 5 exceeds its DRVAL2 of 3 gives null. The shallow pattern adds a second fill at
  // depths -1 and 0 but not at 7.
  checkRows({
      {129, 1, {real(A::VALSOU, 0.125)}, 0, "val(13)", "2/6/2", "Soundings"},
      {129, 1, {}, 0, "val(0)", "2/6/2", "Soundings"},
      {129, 1, {real(A::VALSOU, -2.345)}, 0, "val(-235)", "2/6/2", "Soundings"},
      {43, 1, {}, 0, "empty", "2/0/0", "Soundings"},
      {43, 2, {real(A::VALDCO, 5)}, 0, "line(27, 0, 1)", "1/3/2", "Soundings"},
      {42, 1, {}, 0, "empty", "2/0/0", "Soundings"},
      {42, 2, {}, 0, "line(27, 0, 1)", "1/3/0", "Soundings"},
      {42, 3, {}, 0, "fill(0), fill(3, 0x210026), line(3, 0, 2)", "0/1/0", "Soundings"},
      {42, 3, {real(A::DRVAL1, -1)}, PRES_FLAG_SHALLOW_PATTERN, "fill(32), fill(27, 0x20027)", "0/1/0", nullptr},
      {42, 3, {real(A::DRVAL1, 0)}, PRES_FLAG_SHALLOW_PATTERN, "fill(30), fill(27, 0x20027)", nullptr, nullptr},
      {42, 3, {real(A::DRVAL1, 7)}, PRES_FLAG_SHALLOW_PATTERN, "fill(29)", nullptr, nullptr},
      {42, 3, {real(A::DRVAL1, 25)}, 0, "fill(28)", nullptr, nullptr},
      {42, 3, {real(A::DRVAL1, 5)}, 0, "fill(29)", nullptr, nullptr},
      {42, 3, {real(A::DRVAL2, 3)}, 0, "fill(32)", nullptr, nullptr},
      {42, 3, {real(A::DRVAL1, 5), real(A::DRVAL2, 3)}, 0, "null", nullptr, nullptr},
      {71, 1, {}, 0, "sym(21, 368), sym(23, 176)", "2/4/0", "Natural objects"},
      {71, 2, {}, 0, "line(23, 0, 1)", "1/4/0", "Natural objects"},
      {71, 3, {}, 0, "fill(21)", "0/1/0", "Natural objects"},
      {72, 1, {real(A::ELEVAT, 15)}, 0, "text(\"15\" 1 -1), sym(2, 184)", "2/3/2", "Natural objects"},
      // The catalogue formats reals with six decimals; only all-zero ones go.
      {72, 1, {real(A::ELEVAT, 15.5)}, 0, "text(\"15.500000\" 1 -1), sym(2, 184)", "2/3/2", nullptr},
      {72, 1, {}, 0, "sym(2, 184)", "2/3/2", nullptr},
      {72, 2, {}, 0, "line(22, 0, 1)", "1/3/2", nullptr},
      {72, 3, {}, 0, "null", nullptr, nullptr},
      {73, 1, {textValue(A::OBJNAM, "Hill")}, 0, "text(\"Hill\" 0 -1), sym(2, 184)", "2/4/1", nullptr},
      {73, 2, {}, 0, "empty", nullptr, "Natural objects"},
      {73, 3, {list(A::CATLND, {2}), textValue(A::OBJNAM, "Marsh")}, 0, "fill(10, 0x200024), text(\"Marsh\" 0 0)",
       "0/3/1", nullptr},
      {78, 1, {real(A::VALLMA, 12.5)}, 0, "text(\"12.5\" 1 0), sym(8, 113 north)", "2/4/2", nullptr},
      {78, 2, {}, 0, "sym(8, 113 north), line(9, -1, 1)", "1/4/2", nullptr},
      {78, 3, {}, 0, "sym(9, 114 north), pat(3; 43 32)", "0/4/2", nullptr},
      {78, 3, {}, PRES_FLAG_PLAIN_BOUNDARIES, "sym(9, 114 north), line(3, -1, 1)", "0/4/2", nullptr},
      {81, 1, {real(A::VALMAG, -1.5)}, 0, "text(\"-1.50\" 1 0), sym(8, 115 north)", "2/4/2", nullptr},
      {81, 2, {real(A::VALMAG, 2)}, 0, "line(9, 0, 2), text(\"varn  2.00\" 1 -1), sym(8, 115 north)", "1/4/2",
       nullptr},
      {81, 3, {}, 0, "sym(8, 115 north)", "0/4/2", nullptr},
      {118, 1, {}, 0, "sym(3, 86)", "2/4/1", nullptr},
      {118, 2, {}, 0, "pat(3; 145 32), sym(3, 86)", "1/4/1", nullptr},
      {118, 3, {}, 0, "fill(3, 0x220028), pat(3; 43 32)", "0/4/1", nullptr},
      {118, 3, {}, PRES_FLAG_PLAIN_BOUNDARIES, "fill(3, 0x220028), pat(3; 145 32)", "0/4/1", nullptr},
      {130, 1, {}, 0, "sym(3, 87)", "2/4/2", nullptr},
      {130, 2, {}, 0, "null", nullptr, nullptr},
      {156, 1, {}, 0, "sym(3, 81)", "2/3/2", nullptr},
      {156, 2, {}, 0, "sym(3, 81), line(3, -1, 1)", "1/4/2", nullptr},
      {156, 3, {}, 0, "sym(3, 81), line(3, -1, 1)", "0/4/2", nullptr},
      {158, 1, {}, 0, "sym(3, 85)", "2/3/2", nullptr},
      {158, 2, {}, 0, "null", nullptr, nullptr},
      {158, 3, {}, 0, "sym(3, 85), line(4, -1, 1)", "0/3/2", nullptr},
      {30, 2, {enumerated(A::CATCOA, 7), enumerated(A::CONRAD, 1)}, 0, "line(9, 0, 3), line(23, -1, 1)", "1/6/0",
       "Natural objects"},
      {30, 2, {}, 0, "line(23, 0, 1)", "1/6/0", nullptr},
      {30, 1, {}, 0, "null", nullptr, nullptr},
      {107, 1, {}, 0, "sym(22, 335)", "2/3/2", nullptr},
      {107, 2, {}, 0, "line(3, 0, 3)", "1/3/2", nullptr},
      {107, 3, {}, 0, "fill(3)", "0/3/2", nullptr},
  });
}

// The flag is an output here: presenting land or coastline as a line leaves it set in the context,
// where the test reads it back.
TEST_F(SoundingsAndNature, LandAndCoastlineMarkTheSpecialContour) {
  for (int code : {71, 30}) {
    present(feature(code, line()));
    EXPECT_NE(context.flags & PRES_FLAG_SPECIAL_CONTOUR, 0u) << code;
  }
  // Runs after the two classes that set the flag, so it also shows that the flag does not carry
  // over from one feature to the next.
  present(feature(107, line()));
  EXPECT_EQ(context.flags & PRES_FLAG_SPECIAL_CONTOUR, 0u);
}

TEST_F(SoundingsAndNature, HiddenCategoriesLeaveNeverHiddenRowsAlone) {
  // Sets all eight low bits, so whatever category among them a row has is hidden; the land area is
  // still filled, while the elevation point gives null.
  context.hiddenCategories = 0xFF;
  EXPECT_EQ(present(feature(71, square())), "fill(21)");
  EXPECT_EQ(present(feature(72, point(), {real(A::ELEVAT, 3)})), "null");
  // The land area presented before had a group, so the empty name shows that a hidden feature does
  // not keep the previous one's.
  EXPECT_EQ(group(), "");
}

TEST_F(SoundingsAndNature, SoundingsOnPointSetsAndOtherEdges) {
  // Two positions with a depth each form one 3D edge. It is presented as a single soundings word,
  // not as one value per point, while a plain line of the same class gives null.
  const _xy_ points[] = {{10, 10}, {20, 20}};
  const std::int32_t depths[] = {150, 230};
  std::int32_t set = 0;
  ASSERT_EQ(ch_CreateEdge3D(&chart->topology, &set, 2, points, depths), 0);
  EXPECT_EQ(present(feature(129, chMakeRef(set, kChKind3DEdge))), "soundings");
  EXPECT_EQ(order(), "2/6/2");
  EXPECT_EQ(present(feature(129, line())), "null");
}

TEST_F(SoundingsAndNature, DepthAreaFillsByZone) {
  // With all four rows in use the first depth decides the fill: 4.99 to 6 is filled like 0 to 1,
  // although it reaches past 5. Depth 3 gives fill 31 with one row and 32 with none, the fill that
  // negative depths get. A range that runs backwards, 4 to 3, gives null.
  const struct {
    double drval1, drval2;
    int zones;  // rows of the default table in use
    const char* words;
  } cases[] = {
      {-1, 0, 4, "fill(32)"}, {0, 1, 4, "fill(30)"}, {4.99, 6, 4, "fill(30)"}, {20, 30, 4, "fill(28)"},
      {30, 40, 4, "fill(28)"}, {3, 4, 0, "fill(32)"}, {3, 4, 1, "fill(31)"},  {4, 3, 4, "null"},
  };
  // The fill procedure is called without the dispatcher here, so the order and group are set by
  // hand first.
  Pres_SetOrder(&context, 16, "Soundings");
  for (const auto& c : cases) {
    // Starts each case with no words, so that describe shows this call's fill alone.
    context.wordCount = 0;
    context.depthSettings.zoneCount = static_cast<std::uint16_t>(c.zones);
    const PresWord* words = Pres_DepthAreaFill(&c.drval1, &c.drval2, &context);
    EXPECT_EQ(words ? describe() : "null", c.words) << c.drval1 << " zones " << c.zones;
  }
  // A missing first depth gives null even when the second one is present.
  EXPECT_EQ(Pres_DepthAreaFill(nullptr, &cases[0].drval2, &context), nullptr);
}

TEST_F(SoundingsAndNature, DredgedAreasAddTheirHatchOutlineAndRestrictions) {
  // Each call needs a fresh item, or the second description would include the first one's words.
  // With no depth given the fill is 32, and with DRVAL1 at 12 it is 28; the hatch and outline stay
  // the same. The final symbol comes from the restriction and is absent without it.
  startItem();
  Pres_DepthAreaSurface(feature(46, square(), {list(A::RESTRN, {7})}), &context);
  EXPECT_EQ(describe(), "fill(32), fill(3, 0x21), line(4, -1, 1), sym(20, 350)");
  startItem();
  Pres_DepthAreaSurface(feature(46, square(), {real(A::DRVAL1, 12)}), &context);
  EXPECT_EQ(describe(), "fill(28), fill(3, 0x21), line(4, -1, 1)");
}

// The fraction goes whole or not at all: 12.00 becomes 12, but 12.50 keeps its last zero. A bare
// point is dropped, so 10. becomes 10 with the zero before the point kept, and a number without a
// point is unchanged.
TEST(TrimmedNumbers, OnlyAFractionOfZerosIsCut) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"12.00", "12"}, {"12.50", "12.50"}, {"15.0", "15"}, {"7", "7"}, {"10.", "10"}, {"0.05", "0.05"}};
  for (const auto& c : cases) {
    // The literal is copied so that the call works on a writable buffer; 16 characters hold the
    // longest case, five characters and the terminator, with room to spare.
    char text[16];
    std::snprintf(text, sizeof text, "%s", c.in);
    EXPECT_STREQ(Pres_TrimmedNumberText(text), c.out) << c.in;
  }
}

}  // namespace
