// Lights with their flares, directions and sectors, and the buoys,
// beacons and radio aids, through the dispatcher.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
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

using NavigationAids = pres_test::ProcedureFixture;

// LITCHR 2, written as "Fl" in the descriptions.
Attr flashing() { return enumerated(A::LITCHR, 2); }
Attr period(double seconds) { return real(A::SIGPER, seconds); }

TEST_F(NavigationAids, LightFlaresDescriptionsAndMarks) {
  // The colours choose the flare: {1} gives 16, {3} gives 14, {1, 3} gives 5 and {4, 1} gives 6,
  // while three colours or none give 8. Equal sector limits (45 and 45) count as no sector. CATLIT
  // 8, 9 and 11 replace flare and description with one symbol. A directional light with ORIENT 90
  // gets a line, its bearing as text and the turned flare 32; without ORIENT it gets sym(8, 296)
  // and the plain flare 31.
  const struct {
    std::vector<Attr> attrs;
    const char* words;
  } cases[] = {
      {{list(A::COLOUR, {1}), flashing(), period(4)}, "text(\"Fl.W4s\" 2 0), sym(16, 31)"},
      {{list(A::COLOUR, {1, 3}), flashing(), period(4)}, "text(\"Fl.WR4s\" 2 0), sym(5, 31)"},
      {{list(A::COLOUR, {4, 1})}, "text(\".GW\" 2 0), sym(6, 31)"},
      {{list(A::COLOUR, {3})}, "text(\".R\" 2 0), sym(14, 31)"},
      {{list(A::COLOUR, {11})}, "text(\".Y\" 2 0), sym(16, 31)"},
      {{list(A::COLOUR, {1, 4, 3})}, "text(\".WGR\" 2 0), sym(8, 31)"},
      {{}, "text(\".\" 2 0), sym(8, 31)"},
      {{list(A::COLOUR, {1}), real(A::SECTR1, 45), real(A::SECTR2, 45)}, "text(\".W\" 2 0), sym(16, 31)"},
      {{list(A::CATLIT, {8})}, "sym(8, 364)"},
      {{list(A::CATLIT, {11}), list(A::COLOUR, {1})}, "sym(8, 364)"},
      {{list(A::CATLIT, {9}), list(A::COLOUR, {1})}, "sym(8, 117)"},
      {{list(A::CATLIT, {1}), list(A::COLOUR, {1}), real(A::ORIENT, 90)},
       "vec(line(2, -1, 1) 0 -30), text(\"90.0 deg\" 2 1), text(\"Dir.W\" 2 0), sym(16, 32 rot 90 north)"},
      {{list(A::CATLIT, {1}), list(A::COLOUR, {3})}, "sym(8, 296), text(\"Dir.R\" 2 0), sym(14, 31)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(present(feature(75, point(), c.attrs)), c.words) << c.words;
    EXPECT_EQ(order(), "2/6/1");
    EXPECT_EQ(group(), "Navigational aids");
  }
  context.flags |= PRES_FLAG_LIGHTS_UNMASKED;
  // Hides the category of the lights. With the unmasked flag the light is drawn all the same,
  // though its order drops from 2/6/1 to 2/6/0; once the flag is cleared below, nothing is left.
  context.hiddenCategories = 1;
  EXPECT_EQ(present(feature(75, point(), {list(A::COLOUR, {3})})), "text(\".R\" 2 0), sym(14, 31)");
  EXPECT_EQ(order(), "2/6/0");
  context.flags &= ~PRES_FLAG_LIGHTS_UNMASKED;
  EXPECT_EQ(present(feature(75, point(), {list(A::COLOUR, {3})})), "null");
}

TEST_F(NavigationAids, SectorLightsDrawLegsAndAnArc) {
  // 350 to 10: the width is taken without wrap-around (340), so a sector.
  const std::string legs = "vec(line(2, 106, 5) 30 5), vec(line(2, 106, 5) 30 -5)";
  // The legs are 30 long. Bearing 350 becomes an angle of 80 degrees, so its end is 30 sin 80 =
  // 29.5 and 30 cos 80 = 5.2, rounded to 30 and 5. Bearing 10 becomes 100 degrees and gives 30 and
  // -5.
  EXPECT_EQ(present(feature(75, point(), {list(A::COLOUR, {1}), real(A::SECTR1, 350), real(A::SECTR2, 10)})),
            legs + ", arc(line(16, 0, 0) 20)");
  // The arc width comes from the build's bits 2-11; faint lights are dashed.
  context.flags |= 3u << 2;
  EXPECT_EQ(present(feature(75, point(), {list(A::COLOUR, {1}), real(A::SECTR1, 350), real(A::SECTR2, 10)})),
            legs + ", arc(line(16, 0, 3) 20)");
  // LITVIS 7 sets the whole line style of the arc: neither the colour 3 nor the width 3 still in
  // the flags shows in line(2, -1, 1).
  EXPECT_EQ(present(feature(75, point(),
                            {list(A::COLOUR, {3}), list(A::LITVIS, {7}), real(A::SECTR1, 350), real(A::SECTR2, 10)})),
            legs + ", arc(line(2, -1, 1) 20)");
  // Another flag, outside the width bits, that changes the legs alone. The flags add up during the
  // test, so the arc keeps its width of 3.
  context.flags |= 0x80000;
  EXPECT_EQ(present(feature(75, point(), {list(A::COLOUR, {1}), real(A::SECTR1, 350), real(A::SECTR2, 10)})),
            "vec(line(2, -2, 1) 30 5), vec(line(2, -2, 1) 30 -5), arc(line(16, 0, 3) 20)");
}

TEST_F(NavigationAids, AWiderOverlappingSectorAtTheNodeWidensTheArc) {
  const ChElementRef node = point();
  // Runs 50 degrees across north and contains the 20 degrees of the light under test, so the arc
  // moves out from radius 20 to 25.
  feature(75, node, {list(A::COLOUR, {3}), real(A::SECTR1, 340), real(A::SECTR2, 30)});
  const ChFeature* narrow = feature(75, node, {list(A::COLOUR, {1}), real(A::SECTR1, 350), real(A::SECTR2, 10)});
  // Only the arc is searched for, which leaves the legs out of this test.
  EXPECT_NE(present(narrow).find("arc(line(16, 0, 0) 25)"), std::string::npos);
  // Apart, or narrower, it stays 20.
  const ChElementRef other = point(200, 200);
  // Wider than the light under test but apart from it. The next light overlaps it but covers only
  // 10 degrees, so neither meets both conditions.
  feature(75, other, {list(A::COLOUR, {3}), real(A::SECTR1, 100), real(A::SECTR2, 200)});
  feature(75, other, {list(A::COLOUR, {3}), real(A::SECTR1, 355), real(A::SECTR2, 5)});
  const ChFeature* alone = feature(75, other, {list(A::COLOUR, {1}), real(A::SECTR1, 350), real(A::SECTR2, 10)});
  EXPECT_NE(present(alone).find("arc(line(16, 0, 0) 20)"), std::string::npos);
}

TEST_F(NavigationAids, ALightOffTheNodeTableGetsNothing) {
  ChFeature* light = feature(75, point(), {list(A::COLOUR, {1})});
  // An index past the end of the node table, with the kind still that of a node: the procedure has
  // to compare it with the count before it reads a record.
  light->geomRef = chMakeRef(chart->topology.tables->nodes.count + 3, kChKindNode);
  EXPECT_EQ(present(light), "null");
  // A light-support building off the node table takes the text without light.
  ChFeature* building = feature(12, point(), {list(A::FUNCTN, {33}), textValue(A::OBJNAM, "Head")});
  building->geomRef = light->geomRef;
  // No light can be looked up without a valid node, yet the name and the symbol are still drawn.
  // The building, unlike the light, does not depend on its node.
  EXPECT_EQ(present(building), "text(\"Head\" 1 0), sym(2, 381)");
}

// The light has sector limits of 10 and 100, which would bring legs and an arc on an empty node.
// The buoy, made first on the same node, turns that into the plain flare.
TEST_F(NavigationAids, ALightOnABuoyDrawsTheFlareNotTheSector) {
  const ChElementRef node = point();
  feature(17, node, {enumerated(A::BOYSHP, 1)});
  EXPECT_EQ(present(feature(75, node, {list(A::COLOUR, {4}), real(A::SECTR1, 10), real(A::SECTR2, 100)})),
            "text(\".G\" 2 0), sym(15, 31)");
}

TEST(LightAngles, SectorHelpers) {
  // 15 to 40 shares five degrees with 10 to 20 and is wider, 25 against 10. Both conditions are
  // needed, as the next two checks show.
  EXPECT_EQ(Pres_SectorsOverlap(10, 20, 15, 40), 1);
  EXPECT_EQ(Pres_SectorsOverlap(10, 20, 15, 18), 0);  // not wider
  EXPECT_EQ(Pres_SectorsOverlap(10, 20, 30, 90), 0);  // apart
  // Here the width does go round north: 340 to 30 is 50 degrees against 20. In the next check 0 to
  // 5 lies inside but is narrower.
  EXPECT_EQ(Pres_SectorsOverlap(350, 10, 340, 30), 1);
  EXPECT_EQ(Pres_SectorsOverlap(350, 10, 0, 5), 0);
  // A bearing out of range becomes 0 and is not wrapped, so 361 does not turn into 1. 360 itself
  // is in range and kept.
  EXPECT_EQ(Pres_ClampBearing(361), 0);
  EXPECT_EQ(Pres_ClampBearing(-1), 0);
  EXPECT_EQ(Pres_ClampBearing(360), 360);
  EXPECT_DOUBLE_EQ(Pres_BearingToRadians(0), std::numbers::pi / 2);
  // The angle is the bearing plus 90, taken back into the circle: 300 + 90 = 390, which is 30
  // degrees.
  EXPECT_DOUBLE_EQ(Pres_BearingToRadians(300), 30 * std::numbers::pi / 180);
  // The plain difference, not the 20 degrees across north. This is why a sector from 350 to 10 is
  // treated as 340 wide.
  EXPECT_EQ(Pres_AngleDiff(10, 350), 340);
}

TEST_F(NavigationAids, SectorLegLengths) {
  const double range = 25000;
  // Without the flag set below, the length is a fixed 30 whatever the range.
  EXPECT_EQ(Pres_SectorRadius(&range, &context), 30);
  context.flags |= 0x8000;
  // With the flag set, a missing range still gives the fixed length.
  EXPECT_EQ(Pres_SectorRadius(nullptr, &context), 30);
  GeodProjection view{};
  // The context keeps a pointer to this local, so it must stay in scope for the call below.
  context.viewProjection = &view;
  EXPECT_EQ(Pres_SectorRadius(&range, &context), 30);  // more than 21000 sea miles
}

// Runs the main words of each aid through the dispatcher. "null" means that no words came back,
// "empty" a list without words; buoy classes 17 and 18 give the latter for a geometry they do not
// draw, class 15 the former.
TEST_F(NavigationAids, BuoysBeaconsAndOtherAids) {
  const auto name = [](const char* text) { return textValue(A::OBJNAM, text); };
  // The class sets the name's prefix: "by", "bn" or "LtV". Shape alone does not fix its offset:
  // BCNSHP 5 puts "bn P" at -1 -2 for class 7 but at -1 -1 for class 9. Class 104 rounds ORIENT
  // 47.5 to 48, and adds symbols 433 and 432 when TRAFIC is missing. Its order starts with 2 as a
  // point and with 1 as a line.
  const struct {
    int code;
    int geometry;
    std::vector<Attr> attrs;
    const char* words;
    const char* order;  // null: not checked
  } cases[] = {
      {17, 1, {enumerated(A::BOYSHP, 1), name("12")}, "text(\"by 12\" -1 -1), sym(2, 206)", "2/8/0"},
      {14, 1, {enumerated(A::BOYSHP, 7), name("Big")}, "text(\"by Big\" -2 -1), sym(2, 235)", "2/8/0"},
      {16, 1, {}, "sym(8, 432), sym(2, 318)", "2/8/0"},
      {17, 1, {enumerated(A::BOYSHP, 8)}, "sym(2, 210)", nullptr},
      {17, 2, {}, "empty", nullptr},
      {18, 1, {enumerated(A::BOYSHP, 1)}, "sym(8, 432), sym(2, 318)", nullptr},
      {18, 1, {enumerated(A::BOYSHP, 6)}, "sym(2, 321)", nullptr},
      {18, 3, {}, "empty", nullptr},
      {19, 1, {list(A::CATSPM, {9}), enumerated(A::BOYSHP, 1)}, "sym(2, 235)", "2/8/0"},
      {19, 1, {list(A::CATSPM, {15})}, "sym(2, 114)", nullptr},
      {19, 1, {list(A::CATSPM, {27}), enumerated(A::BOYSHP, 4)}, "sym(2, 212)", nullptr},
      {19, 1, {enumerated(A::BOYSHP, 2)}, "sym(2, 207)", nullptr},
      {15, 1, {name("Oil")}, "text(\"by Oil\" -1 -1), sym(2, 97)", "2/8/0"},
      {15, 2, {}, "null", nullptr},
      {76, 1, {}, "sym(2, 113)", nullptr},
      {77, 1, {name("Relief")}, "text(\"LtV Relief\" -1 -1), sym(2, 112)", nullptr},
      {77, 3, {}, "null", nullptr},
      {5, 1, {enumerated(A::BCNSHP, 3), name("A")}, "text(\"bn A\" -1 -2), sym(2, 5)", "2/8/0"},
      {6, 1, {enumerated(A::BCNSHP, 1)}, "sym(2, 309)", nullptr},
      {8, 1, {enumerated(A::BCNSHP, 6)}, "sym(8, 432), sym(2, 362)", nullptr},
      {8, 2, {}, "null", nullptr},
      {7, 1, {enumerated(A::BCNSHP, 6), enumerated(A::CONVIS, 1), name("C")}, "text(\"bn C\" -1 -1), sym(2, 125)",
       nullptr},
      {7, 1, {enumerated(A::BCNSHP, 6), name("C")}, "text(\"bn C\" -1 -2), sym(22, 125)", nullptr},
      {7, 1, {enumerated(A::BCNSHP, 2), enumerated(A::CATLAM, 2)}, "sym(2, 124)", nullptr},
      {7, 1, {enumerated(A::BCNSHP, 2)}, "sym(8, 432), sym(2, 362)", nullptr},
      {7, 1, {enumerated(A::BCNSHP, 5), name("P")}, "text(\"bn P\" -1 -2), sym(2, 127)", nullptr},
      {9, 1, {enumerated(A::BCNSHP, 5), name("P")}, "text(\"bn P\" -1 -1), sym(2, 127)", nullptr},
      {9, 1, {enumerated(A::BCNSHP, 6), name("C")}, "text(\"bn C\" -1 -1), sym(22, 125)", nullptr},
      {9, 1, {list(A::CATSPM, {18}), enumerated(A::BCNSHP, 1)}, "sym(2, 128)", nullptr},
      {9, 1, {list(A::CATSPM, {44}), name("M")}, "text(\"bn M\" -1 -2), sym(2, 127)", nullptr},
      {9, 3, {}, "empty", nullptr},
      {39, 1, {enumerated(A::TOPSHP, 24), name("D")}, "text(\"bn D\" -1 -1), sym(8, 345)", "2/7/1"},
      {39, 1, {enumerated(A::TOPSHP, 25)}, "sym(8, 347)", nullptr},
      {39, 1, {}, "sym(8, 343)", nullptr},
      {58, 1, {}, "sym(8, 130)", "2/6/1"},
      {101, 1, {}, "sym(8, 388)", "2/6/1"},
      {102, 1, {enumerated(A::CATRAS, 2), textValue(A::COMCHA, "16")}, "text(\"ch 16\" 0 0), sym(8, 248)", "2/5/2"},
      {102, 1, {enumerated(A::CATRAS, 2)}, "sym(8, 248)", nullptr},
      {102, 1, {}, "sym(22, 381)", nullptr},
      {103, 1, {}, "sym(8, 396)", "2/6/1"},
      {105, 1, {}, "sym(8, 248)", "2/4/2"},
      {113, 1, {}, "sym(8, 394)", "2/6/1"},
      {123, 1, {}, "sym(22, 247), sym(11, 339), sym(9, 401)", "2/7/1"},
      {124, 1, {}, "sym(22, 247), sym(11, 339), sym(9, 401)", "2/7/1"},
      {124, 2, {}, "null", nullptr},
      {104, 1, {enumerated(A::TRAFIC, 4), real(A::ORIENT, 47.5)}, "sym(8, 139 rot 48 north)", "2/6/0"},
      {104, 1, {enumerated(A::TRAFIC, 1)}, "sym(8, 140 north)", nullptr},
      {104, 1, {}, "sym(8, 433), sym(8, 432), sym(8, 139)", nullptr},
      {104, 2, {textValue(A::COMCHA, "14"), name("5")},
       "line(8, -1, 1), sym(8, 433), sym(8, 432), text(\"ch 14\" 1 1), text(\"No 5\" 1 -1), sym(8, 139)", "1/6/0"},
  };
  for (const auto& c : cases) {
    // Many rows share a class, so the label adds the geometry and the words to tell a failing row.
    const std::string label = std::to_string(c.code) + "/" + std::to_string(c.geometry) + " " + c.words;
    EXPECT_EQ(present(feature(c.code, geometryOf(c.geometry), c.attrs)), c.words) << label;
    if (c.order) {
      // Has to follow present() directly, since it reads the order left by the latest feature.
      EXPECT_EQ(order(), c.order) << label;
    }
  }
  // Presented again just to set the group, which the table does not cover.
  present(feature(104, point()));
  EXPECT_EQ(group(), "Recommended routes");
}

TEST_F(NavigationAids, BuoysAndBeaconsAreNeverHidden) {
  // Sets all eight low category bits. Class 58, checked last, is the control: it does disappear,
  // so the mask is in force while the buoy and the beacon stay.
  context.hiddenCategories = 0xFF;
  EXPECT_EQ(present(feature(17, point(), {enumerated(A::BOYSHP, 2)})), "sym(2, 207)");
  EXPECT_EQ(present(feature(7, point(), {enumerated(A::BCNSHP, 1)})), "sym(2, 309)");
  EXPECT_EQ(present(feature(58, point())), "null");
}

// The result is 0 when the text was written, 1 when there is no name and 2 when the name is too
// long.
TEST(NameTexts, PrefixedNamesThatFit) {
  // The limit is stricter than the space: 501 bytes and the three of "by " would fit into 512, but
  // 500 is the most accepted there. A bigger buffer does not help without end either, as 1000
  // bytes fail even in 2048.
  const struct {
    std::size_t nameBytes;  // with the terminator; 0: empty name
    std::size_t buffer;
    int result;
  } cases[] = {{998, 1024, 0}, {999, 1024, 2}, {500, 512, 0}, {501, 512, 2}, {0, 1024, 1}, {1000, 2048, 2}};
  for (const auto& c : cases) {
    // The count includes the terminator, so 998 means 997 letters. The test for 0 keeps the
    // unsigned subtraction from wrapping to a huge length.
    const std::string name(c.nameBytes ? c.nameBytes - 1 : 0, 'x');
    // Filled with z, so a zero in the first byte can only come from the call: on failure the
    // caller gets an empty string, not leftovers.
    std::vector<char> output(c.buffer, 'z');
    EXPECT_EQ(Pres_NameText(output.data(), u"by ", name.c_str(), output.size()), c.result)
        << c.nameBytes << " in " << c.buffer;
    if (c.result == 0) {
      EXPECT_EQ(std::string(output.data()), std::string("by ").append(name));
    } else {
      EXPECT_EQ(output[0], 0);
    }
  }
  char output[16];
  // A null name is treated like an empty one.
  EXPECT_EQ(Pres_NameText(output, u"by ", nullptr, sizeof output), 1);
}

}  // namespace
