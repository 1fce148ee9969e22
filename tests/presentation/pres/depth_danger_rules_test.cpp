// The shared rules of the class procedures: safety contour, sounding
// values, topmarks, restriction marks, restricted areas, isolated dangers,
// rocks, obstructions and wrecks, the depth under an area.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/s57_codes.h"
#include "tests/presentation/pres/procedure_fixture.h"

namespace {

using namespace pres_test;
namespace A = S57Attr;

// The rules are reached in two ways. Some tests call present(), which takes a feature through the
// whole dispatcher; others call ordered() and then one rule directly, reading what it appended
// with describe(). Depth settings and deep areas live in the shared context and stay until
// changed, so a test that sets them has to put them right before its next check.
class DepthDangerRules : public ProcedureFixture {
 protected:
  // The item ready for appends, as a class procedure leaves it.
  void ordered() {
    // Has to come first: a rule appends to the current item, and without a fresh one the words of
    // the previous case would still be in front.
    startItem();
    // Gives the item an order and group that a rule may replace. The isolated rock below ends with
    // 2/9/0 and Obstructions instead of these values.
    Pres_SetOrder(&context, 9600, "Test");
  }
};

// The contour depth in these cases is 10, and equality has a tolerance: 10.0009 and 9.9991 are
// 0.0009 away and count as the safety contour, 10.002 is 0.002 away and does not. An exact
// comparison would lose contours whose depth was slightly altered by conversion.
TEST_F(DepthDangerRules, SafetyContourLinesWithinAThousandth) {
  const struct {
    double valdco;
    std::int16_t emphasis;
    const char* words;
    const char* order;
  } cases[] = {
      {10.0009, 1, "line(26, 0, 2)", "1/8/0"},
      {9.9991, 1, "line(26, 0, 2)", "1/8/0"},
      {10.002, 1, "line(27, 0, 1)", "1/3/2"},
      {10.0, 0, "line(27, 0, 1)", "1/3/2"},
  };
  for (const auto& c : cases) {
    // Set again for each case because the context keeps it; with 0, even a depth of exactly 10 is
    // drawn as an ordinary contour.
    context.depthSettings.safetyEmphasis = c.emphasis;
    const ChFeature* contour = feature(43, line(), {real(A::VALDCO, c.valdco)});
    EXPECT_EQ(present(contour), c.words) << c.valdco;
    EXPECT_EQ(order(), c.order) << c.valdco;
    EXPECT_EQ(group(), "Soundings");
    // Expected for the ordinary contours as well, so this flag does not tell whether the safety
    // line was chosen.
    EXPECT_NE(context.flags & PRES_FLAG_SPECIAL_CONTOUR, 0u);
    // Index 2 of the order text is its middle digit, 8 for the emphasised line. The case 10.002
    // has emphasis on but a 3 there, so the flag must be clear again although the two cases before
    // it set it.
    EXPECT_EQ((context.flags & PRES_FLAG_IGNORE_SCAMIN) != 0, c.emphasis && c.order[2] == '8') << c.valdco;
  }
  // A depth-area edge between its two depths is the safety contour too.
  context.depthSettings.safetyEmphasis = 1;
  // The upper depth is included in the range: 5 to 10 reaches the contour depth of 10 only at its
  // end. The loop left emphasis at 0, hence the new setting before this check.
  EXPECT_EQ(present(feature(42, line(), {real(A::DRVAL1, 5), real(A::DRVAL2, 10)})), "line(26, 0, 2)");
  EXPECT_EQ(order(), "0/8/0");
  // With no DRVAL2 there is no second depth to form a range, so the edge falls back to the
  // ordinary line.
  EXPECT_EQ(present(feature(42, line(), {real(A::DRVAL1, 5)})), "line(27, 0, 1)");
}

// Metres are cut to whole centimetres, not rounded: 9.999999 gives 999 and 0.125 gives 12.
// Rounding the first would show 1000 and make the sounding look deeper than it is.
TEST_F(DepthDangerRules, SoundingValuesInWholeCentimetres) {
  const ChFeature* sounding = feature(129, point(), {list(A::TECSOU, {6}), list(A::QUASOU, {4})});
  // The first number of the marks changes from 25 to 24 between 9.999999 and 10.0. This comparison
  // has no thousandth of tolerance, unlike the one for contours.
  const struct {
    double metres;
    const char* words;
  } cases[] = {
      {9.999999, "sym(25, 250), sym(25, 402), val(999)"},
      {10.0, "sym(24, 250), sym(24, 402), val(1000)"},
      {0.125, "sym(25, 250), sym(25, 402), val(12)"},
  };
  for (const auto& c : cases) {
    ordered();
    EXPECT_EQ(Pres_SoundingValue(sounding, &context, c.metres), 0);
    EXPECT_EQ(describe(), c.words) << c.metres;
  }
  // STATUS 18 marks a sounding only when QUASOU has none of its values.
  ordered();
  // Calls the symbol rule alone, so no value word follows the mark.
  Pres_SoundingSymbols(feature(129, point(), {list(A::STATUS, {18})}), &context, nullptr);
  EXPECT_EQ(describe(), "sym(24, 402)");
}

// The same shape has different symbols depending on the class sharing its node: shape 28 gives 412
// on class 17 but 413 on class 7, and shape 1 gives 226 on class 77 but 254 when it stands alone.
TEST_F(DepthDangerRules, TopmarksByShapeAndWhatTheyStandOn) {
  const struct {
    int carrier;  // class at the same node, 0 none
    int shape;    // 0: no TOPSHP
    const char* words;
  } cases[] = {
      {17, 28, "sym(2, 412)"}, {7, 28, "sym(2, 413)"},  {77, 1, "sym(2, 226)"}, {0, 1, "sym(2, 254)"},
      {14, 18, "sym(2, 224)"}, {5, 26, "sym(2, 262)"}, {5, 40, "sym(2, 408)"}, {16, 12, "sym(2, 240)"},
      {0, 0, "sym(8, 296)"},
  };
  for (const auto& c : cases) {
    // A new node per case keeps the carrier of an earlier case from being found for this topmark.
    const ChElementRef node = point();
    if (c.carrier) feature(c.carrier, node);
    std::vector<Attr> attrs;
    // Shape 0 is never written as a value; the attribute is left out, which leads to the fallback
    // sym(8, 296).
    if (c.shape) attrs.push_back(enumerated(A::TOPSHP, c.shape));
    EXPECT_EQ(present(feature(144, node, attrs)), c.words) << c.carrier << " " << c.shape;
    EXPECT_EQ(order(), "2/6/1");
    EXPECT_EQ(group(), "Navigational aids");
  }
  // A topmark whose node is gone gets nothing.
  const ChElementRef node = point();
  ChFeature* orphan = feature(144, node, {enumerated(A::TOPSHP, 1)});
  // Five past the node count is an index no node has. The feature is first built on a real node
  // and only then redirected, so everything else about it stays valid.
  orphan->geomRef = chMakeRef(chart->topology.tables->nodes.count + 5, kChKindNode);
  EXPECT_EQ(present(orphan), "null");
}

// The lists are tested in groups, and the first group that matches supplies the main mark: 7
// together with 1 gives sym(20, 350), not the sym(9, 292) that 1 gives alone.
TEST_F(DepthDangerRules, RestrictionMarksByGroup) {
  // Further values add a companion with first number 8, placed before the main mark: 9, 12 and 13
  // beside 7 add 295, beside 2 add 437 and beside 5 add 435. On their own the same three give
  // sym(9, 361), so they serve both as additions and as a group.
  const struct {
    std::vector<int> restrn;
    const char* words;
  } cases[] = {
      {{7, 1}, "sym(8, 294), sym(20, 350)"},
      {{7, 9, 12, 13}, "sym(8, 295), sym(20, 350)"},
      {{14}, "sym(20, 350)"},
      {{1, 4}, "sym(8, 436), sym(9, 292)"},
      {{2, 9, 12, 13}, "sym(8, 437), sym(9, 292)"},
      {{1}, "sym(9, 292)"},
      {{5, 9, 12, 13}, "sym(8, 435), sym(9, 151)"},
      {{6}, "sym(9, 151)"},
      {{9, 12, 13}, "sym(9, 361)"},
      {{15}, "sym(9, 361)"},
      {{16}, ""},
  };
  for (const auto& c : cases) {
    ordered();
    Pres_RestrictionSymbols(feature(112, square(), {list(A::RESTRN, c.restrn)}), &context, nullptr);
    EXPECT_EQ(describe(), c.words) << ::testing::PrintToString(c.restrn);
  }
  ordered();
  // Without RESTRN the rule returns a null pointer, which a caller has to expect.
  EXPECT_EQ(Pres_RestrictionSymbols(feature(112, square()), &context, nullptr), nullptr);
}

// Splits the work in two: a case number is worked out from RESTRN and CATREA, then that number
// selects both the marks and the boundary pattern. Here the main mark comes before its companion,
// the reverse of the restriction marks above.
TEST_F(DepthDangerRules, RestrictedAreasByCaseWithTheirBoundaries) {
  // CATREA refines a restriction or, with RESTRN absent, decides alone. RESTRN 7 is case 1, but
  // with CATREA 25 it becomes case 2; CATREA 9 and 18 without any RESTRN give case 11.
  const struct {
    std::vector<int> restrn;  // empty: absent
    std::vector<int> catrea;  // empty: absent
    int area;
    const char* marks;
  } cases[] = {
      {{16}, {}, 0, "sym(20, 338), sym(8, 201)"},
      {{7}, {}, 1, "sym(20, 350)"},
      {{7}, {25}, 2, "sym(20, 350), sym(8, 294)"},
      {{8}, {4}, 3, "sym(20, 350), sym(8, 295)"},
      {{1}, {}, 4, "sym(9, 292)"},
      {{1, 3}, {}, 5, "sym(9, 292), sym(8, 436)"},
      {{2}, {20}, 6, "sym(9, 292), sym(8, 437)"},
      {{2}, {25}, 4, "sym(9, 292)"},  // 25 counts only with entry restrictions
      {{3}, {}, 7, "sym(9, 151)"},
      {{4}, {25}, 8, "sym(9, 151), sym(8, 434)"},
      {{5}, {10}, 9, "sym(9, 151), sym(8, 435)"},
      {{}, {1}, 10, "sym(20, 338)"},
      {{}, {9, 18}, 11, "sym(20, 338), sym(8, 200)"},
      {{}, {22}, 12, "sym(9, 361)"},
  };
  // (plain boundaries, alternative middle) → pattern characters of case 1, 2, 3.
  const struct {
    std::uint32_t flags;
    const char* patterns[3];
  } boundaries[] = {
      {0, {"pat(8; 43 32)", "pat(8; 109 32 168 32 109 32 109 32)", "pat(8; 109 32 171 32 109 32 109 32)"}},
      {PRES_FLAG_ALTERNATIVE_MIDDLE,
       {"pat(8; 43 32)", "pat(8; 109 32 131 32 109 32 109 32)", "pat(8; 109 32 134 32 109 32 109 32)"}},
      {PRES_FLAG_PLAIN_BOUNDARIES, {"pat(8; 145 32)", "pat(8; 145 32)", "pat(8; 145 32)"}},
      {PRES_FLAG_PLAIN_BOUNDARIES | PRES_FLAG_ALTERNATIVE_MIDDLE,
       {"pat(8; 145 32)", "pat(8; 145 32)", "pat(8; 145 32)"}},
  };
  // The pattern each case draws: 1 for 0-3 and 10-12, 2 for 4-6, 3 for 7-9.
  const int patternOfCase[] = {1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 1, 1, 1};
  // Runs the 14 attribute sets under four flag combinations, 56 in all. With plain boundaries the
  // alternative middle has no effect, so the last two rows expect the same patterns.
  for (const auto& boundary : boundaries) {
    for (const auto& c : cases) {
      std::vector<Attr> attrs;
      if (!c.restrn.empty()) attrs.push_back(list(A::RESTRN, c.restrn));
      if (!c.catrea.empty()) attrs.push_back(list(A::CATREA, c.catrea));
      const ChFeature* area = feature(112, square(), attrs);
      EXPECT_EQ(Pres_RestrictedAreaCase(area, &context), c.area);
      ordered();
      // Replaces just these two bits after the item is ready, leaving the other flags as they
      // were.
      context.flags = (context.flags & ~(PRES_FLAG_ALTERNATIVE_MIDDLE | PRES_FLAG_PLAIN_BOUNDARIES)) | boundary.flags;
      Pres_RestrictedArea(area, &context);
      // The table counts patterns from 1 while the array starts at 0, hence the subtraction. Case
      // 5 maps to pattern 2, index 1, so with flags 0 its boundary contains 168 32.
      EXPECT_EQ(describe(), std::string(boundary.patterns[patternOfCase[c.area] - 1]) + ", " + c.marks)
          << "case " << c.area << " flags " << boundary.flags;
    }
  }
}

// No deep areas are set, so the rules follow depth and water level alone. A known depth is written
// in centimetres, 4 m as val(400), and the shallower ones also get sym(30, 243): 12 m still has
// it, 25 m and 30 m do not.
TEST_F(DepthDangerRules, RocksObstructionsAndWrecksAtPoints) {
  const struct {
    int code;
    std::vector<Attr> attrs;
    const char* words;
  } cases[] = {
      {153, {enumerated(A::WATLEV, 3)}, "sym(31, 244), sym(2, 155)"},
      {153, {}, "sym(2, 88)"},
      {86, {}, "sym(31, 244), sym(2, 164)"},
      {86, {real(A::VALSOU, 25)}, "sym(2, 249), val(2500)"},
      {86, {real(A::VALSOU, 4), enumerated(A::WATLEV, 4)}, "sym(31, 244), sym(2, 164)"},
      {153, {real(A::VALSOU, 4)}, "sym(30, 243), sym(2, 249), val(400)"},
      {159, {enumerated(A::CATWRK, 4)}, "sym(3, 157)"},
      {159, {enumerated(A::WATLEV, 3), enumerated(A::CATWRK, 1)}, "sym(2, 161)"},
      {159, {enumerated(A::WATLEV, 3)}, "sym(31, 245), sym(2, 160)"},
      {159, {enumerated(A::WATLEV, 1)}, "sym(3, 157)"},
      {159, {real(A::VALSOU, 12)}, "sym(30, 243), sym(2, 249), val(1200)"},
      {159, {real(A::VALSOU, 30)}, "sym(2, 249), val(3000)"},
  };
  for (const auto& c : cases) {
    const ChFeature* danger = feature(c.code, point(), c.attrs);
    ordered();
    // Class 159 has its own rule; classes 153 and 86 share the other one. With WATLEV 4, an
    // obstruction of 4 m shows its symbol and no value, so a depth alone does not guarantee a
    // number.
    if (c.code == 159)
      Pres_Wreck(danger, &context);
    else
      Pres_Obstruction(danger, &context);
    EXPECT_EQ(describe(), c.words) << c.code << " " << c.words;
  }
}

// The positional quality belongs to the node, not to the rock. A rock without attributes gives
// sym(2, 88), and the mark for QUAPOS 4 is added after it.
TEST_F(DepthDangerRules, LowAccuracyPositionsAddTheirMark) {
  const ChElementRef node = point();
  const std::uint8_t quapos = 4;
  // Written before the rule runs, and asserted, because a failed write would leave an ordinary
  // rock and a misleading mismatch below.
  ASSERT_EQ(ch_SetCompactAttr(&chart->topology, kChKindNode, chRefIndex(node), A::QUAPOS, &quapos), 0);
  ordered();
  Pres_Obstruction(feature(153, node), &context);
  EXPECT_EQ(describe(), "sym(2, 88), sym(2, 426)");
}

TEST_F(DepthDangerRules, IsolatedDangersInDeepWater) {
  const ChElementRef deep = square(0, 0, 200, 200);
  // The context holds the address of a local variable, so it must be cleared before the test
  // returns.
  context.deepAreas = &deep;
  context.deepAreaCount = 1;
  context.depthSettings.isolatedDangers = 1;
  // A rock at 4 m inside the deep area is an isolated danger.
  const ChFeature* rock = feature(153, point(100, 100), {real(A::VALSOU, 4)});
  ordered();
  // The isolated mark replaces the usual value and symbols, and the rule hands back the item's own
  // word list.
  EXPECT_EQ(Pres_Obstruction(rock, &context), context.words);
  EXPECT_EQ(describe(), "sym(17, 11)");
  EXPECT_EQ(order(), "2/9/0");
  EXPECT_EQ(group(), "Obstructions");
  // Outside it, or deeper than the contour, it is not.
  ordered();
  Pres_Obstruction(feature(153, point(300, 300), {real(A::VALSOU, 4)}), &context);
  EXPECT_EQ(describe(), "sym(30, 243), sym(2, 249), val(400)");
  ordered();
  // Being inside the deep area is not enough: at 12 m the rock keeps its ordinary marks, including
  // sym(30, 243).
  Pres_Obstruction(feature(153, point(100, 100), {real(A::VALSOU, 12)}), &context);
  EXPECT_EQ(describe(), "sym(30, 243), sym(2, 249), val(1200)");
  // A danger line that only touches the deep area still counts.
  ordered();
  // The line starts exactly on the area's edge at x = 200 and runs outward, so contact at a single
  // point is sufficient.
  Pres_Obstruction(feature(86, line(200, 50, 300, 50), {real(A::VALSOU, 2)}), &context);
  EXPECT_EQ(describe(), "sym(8, 11), pat(2; 150 32)");
  EXPECT_EQ(order(), "1/9/0");
  // With the switch off nobody is marked.
  context.depthSettings.isolatedDangers = 0;
  ordered();
  Pres_Obstruction(rock, &context);
  EXPECT_EQ(describe(), "sym(30, 243), sym(2, 249), val(400)");
  context.deepAreas = nullptr;
  context.deepAreaCount = 0;
}

// For areas the isolated mark does not replace the drawing. The area's own fills and pattern come
// first and the mark is moved to the end of the list.
TEST_F(DepthDangerRules, AreaDangersTakeTheMarkOffAndDrawTheirOwn) {
  const ChElementRef deep = square(0, 0, 400, 400);
  context.deepAreas = &deep;
  context.deepAreaCount = 1;
  context.depthSettings.isolatedDangers = 1;
  // Puts a depth of at least 20 m beneath the danger, which the rules can use when the danger has
  // no depth of its own. It stays in place for the table below.
  feature(42, deep, {real(A::DRVAL1, 20), real(A::DRVAL2, 30)});
  ordered();
  Pres_Obstruction(feature(86, square(50, 50, 100, 100), {real(A::VALSOU, 3)}), &context);
  EXPECT_EQ(describe(), "fill(31), fill(3, 0x22), pat(2; 150 32), sym(17, 11)");
  EXPECT_EQ(order(), "0/9/0");
  context.depthSettings.isolatedDangers = 0;
  // A sounding changes the boundary: class 86 at 25 m has pat(3; 145 32) and its value, while
  // class 159 at 28 m has a pattern and no value, though at 8 m the value is shown. WATLEV 1 or 2
  // expects fill(10) with a solid line instead of a danger pattern.
  const struct {
    int code;
    std::vector<Attr> attrs;
    const char* words;
  } cases[] = {
      {86, {enumerated(A::WATLEV, 3), enumerated(A::CATOBS, 6)}, "fill(31), fill(3, 0x22), pat(2; 150 32)"},
      {86, {enumerated(A::WATLEV, 4)}, "fill(32), pat(23; 145 32)"},
      {86, {enumerated(A::WATLEV, 2)}, "fill(10), line(23, 0, 0)"},
      {86, {real(A::VALSOU, 25)}, "pat(3; 145 32), val(2500)"},
      {86, {}, "fill(31), pat(2; 150 32)"},
      {159, {}, "fill(31), pat(23; 150 32)"},
      {159, {enumerated(A::WATLEV, 1)}, "fill(10), line(23, 0, 2)"},
      {159, {real(A::VALSOU, 8)}, "pat(2; 150 32), val(800)"},
      {159, {real(A::VALSOU, 28)}, "pat(2; 145 32)"},
  };
  for (const auto& c : cases) {
    ordered();
    const ChFeature* danger = feature(c.code, square(50, 50, 100, 100), c.attrs);
    if (c.code == 159)
      Pres_Wreck(danger, &context);
    else
      Pres_Obstruction(danger, &context);
    EXPECT_EQ(describe(), c.words) << c.code << " " << c.words;
  }
  // Ends the context's hold on the local area reference before that variable goes out of scope.
  context.deepAreas = nullptr;
  context.deepAreaCount = 0;
}

TEST_F(DepthDangerRules, DepthUnderAnAreaStopsAtTheAreaHoldingIt) {
  const ChFeature* danger = feature(86, square(50, 50, 100, 100));
  // With no depth area in the chart the rule answers with a special value, which callers must test
  // for before comparing depths.
  EXPECT_EQ(Pres_DepthUnder(danger, &context), PRES_NO_DEPTH);
  feature(42, square(300, 300, 400, 400), {real(A::DRVAL1, 1)});  // apart: not counted
  EXPECT_EQ(Pres_DepthUnder(danger, &context), PRES_NO_DEPTH);
  feature(42, square(0, 0, 200, 200), {real(A::DRVAL1, 12)});
  // The square from 0 to 200 contains the danger from 50 to 100, so its DRVAL1 is returned. The
  // separate area with a depth of 1 was created earlier and would show up here if position were
  // ignored.
  EXPECT_EQ(Pres_DepthUnder(danger, &context), 12);
  // Only areas are looked under.
  EXPECT_EQ(Pres_DepthUnder(feature(86, point(60, 60)), &context), PRES_NO_DEPTH);
}

}  // namespace
