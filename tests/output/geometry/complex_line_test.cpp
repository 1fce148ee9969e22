/*
 * Checks how a wide or dashed line is broken down: clipped to a window, cut into dashes, and each
 * dash turned into thin strokes or filled outlines. A subclass overrides the drawing calls and
 * keeps the vertices they receive, so exact coordinates can be compared. The phase links clipping
 * to dashing: it is the distance already travelled along the pattern where a piece begins. In
 * these tests a width of 1 leads to thin strokes, and greater widths lead to bands.
 */
#include "output/geometry/complex_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using output::BandCap;
using output::ClipPiece;
using output::PointD;

// Records what the line would draw.
class RecordingLine : public output::ComplexLineOut {
 public:
  using ComplexLineOut::ComplexLineOut;
  // One filled outline. The vertices are closed, so the first is repeated at the end. A cap's
  // breakIndex is the index of the vertex at which the cap starts.
  struct Band {
    std::vector<PointD> vertices;
    std::vector<BandCap> caps;
  };
  std::vector<Band> bands;
  std::vector<std::vector<PointD>> thins;
  int begins = 0, ends = 0;

 protected:
  void DrawBand(platform::gdi::HDC, const std::vector<PointD>& vertices, const std::vector<BandCap>& caps) override {
    bands.push_back({vertices, caps});
  }
  void DrawThin(platform::gdi::HDC, const PointD* points, int count) override {
    thins.emplace_back(points, points + count);
  }
  // Begin and End are only counted, to show that they bracket a whole set of dashes and not each
  // single one.
  void Begin(platform::gdi::HDC) override { ++begins; }
  void End(platform::gdi::HDC) override { ++ends; }
};

void expectNear(PointD actual, PointD expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

TEST(ClipSegment, FlagsTellWhatWasMoved) {
  // The flags add up: 1 for visible, 2 for a start left in place, 4 for an end left in place, and
  // 8 on top when both ends are inside. Leaving on the right keeps the start, hence 1 + 2 = 3.
  struct Case {
    const char* name;
    PointD start, end;
    int flags;
    PointD clippedStart, clippedEnd;
  };
  const PointD lo{0, 0}, hi{10, 10};
  const Case cases[] = {
      {"both inside", {1, 1}, {9, 9}, 15, {1, 1}, {9, 9}},
      {"leaving on the right", {5, 5}, {15, 5}, 3, {5, 5}, {10, 5}},
      {"entering from below", {5, -5}, {5, 5}, 5, {5, 0}, {5, 5}},
      {"crossing from left to above", {-5, 5}, {5, 15}, 1, {0, 10}, {0, 10}},
      {"crossing all the way", {-10, 5}, {20, 5}, 1, {0, 5}, {10, 5}},
      {"beside on one side", {-5, 1}, {-1, 9}, 0, {}, {}},
      {"past a corner", {-5, 8}, {8, 21}, 0, {}, {}},
  };
  for (const Case& c : cases) {
    PointD s, e;
    const int flags = output::ClipSegment(&s, &e, c.start, c.end, lo, hi);
    EXPECT_EQ(flags, c.flags) << c.name;
    // For an invisible segment the clipped points carry no meaning and are not compared.
    if (flags & output::kClipVisible) {
      expectNear(s, c.clippedStart, c.name);
      expectNear(e, c.clippedEnd, c.name);
    }
  }
}

TEST(ClipPolyline, PiecesCarryThePhaseTravelledToTheirEntry) {
  // Leaves the window at (10, 5), returns at (10, 8) and leaves again at (5, 10). Up to its return
  // the line has run 10 to (15, 5), 3 to (15, 8) and 5 back to x 10, which makes a phase of 18.
  const std::vector<PointD> line = {{5, 5}, {15, 5}, {15, 8}, {5, 8}, {5, 30}};
  std::vector<ClipPiece> pieces;
  ASSERT_EQ(output::ClipPolyline(pieces, line.data(), 5, output::kSolidDash, {0, 0}, {10, 10}), 2);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].points, (std::vector<PointD>{{5, 5}, {10, 5}}));
  EXPECT_EQ(pieces[0].phase, 0);
  ASSERT_EQ(pieces[1].points.size(), 3u);
  expectNear(pieces[1].points[0], {10, 8}, "entry");
  expectNear(pieces[1].points[2], {5, 10}, "exit");
  EXPECT_NEAR(pieces[1].phase, 10 + 3 + 5, 1e-12);
  // With a pattern the phase is taken modulo its period.
  output::ClipPolyline(pieces, line.data(), 5, 15, {0, 0}, {10, 10});
  EXPECT_NEAR(pieces[1].phase, 3, 1e-12);
  // The result is a code and not a number of pieces: it is 3 here, where the line lies wholly
  // outside the window.
  EXPECT_EQ(output::ClipPolyline(pieces, line.data(), 5, 15, {50, 50}, {60, 60}), 3);
}

TEST(ComplexLine, DashesStartAtThePhase) {
  const std::vector<PointD> line = {{0, 0}, {40, 0}};
  const double pattern[] = {10, 5};
  RecordingLine recording(0, 1, 2, line.data(), 2, pattern, 0);
  // A phase of 12 is past the dash of 10 and 2 into the gap of 5. The first dash therefore starts
  // at 3, and the last, from 33, is cut off at the line's end.
  recording.DrawDashes(nullptr, 2, line.data(), 2, pattern, 12);
  const std::vector<std::vector<PointD>> expected = {{{3, 0}, {13, 0}}, {{18, 0}, {28, 0}}, {{33, 0}, {40, 0}}};
  EXPECT_EQ(recording.thins, expected) << "the piece starts in the gap with 3 left";
  EXPECT_EQ(recording.begins, 1);
  EXPECT_EQ(recording.ends, 1);
}

TEST(ComplexLine, DashesFollowTheirPolylineAroundCorners) {
  const std::vector<PointD> line = {{0, 0}, {6, 0}, {6, 10}};
  const double pattern[] = {8, 2};
  RecordingLine recording(0, 1, 3, line.data(), 2, pattern, 0);
  // The first dash of 8 spends 6 up to the corner and 2 after it, so it keeps the corner as a
  // vertex. After the gap of 2 the second dash has only 6 of its 8 left.
  recording.Draw(nullptr, {0, 0, 100, 100});
  ASSERT_EQ(recording.thins.size(), 2u);
  EXPECT_EQ(recording.thins[0], (std::vector<PointD>{{0, 0}, {6, 0}, {6, 2}}));
  EXPECT_EQ(recording.thins[1], (std::vector<PointD>{{6, 4}, {6, 10}}));
}

TEST(ComplexLine, ZeroLengthDashesShowOnlyWithCaps) {
  const std::vector<PointD> line = {{0, 0}, {12, 0}};
  // Dots at 0, 5 and 10 fit on a length of 12. Each is a stroke whose two ends coincide, so it
  // shows nothing unless caps give it a shape.
  const double dots[] = {0, 5};
  RecordingLine capped(0, 1, 2, line.data(), 2, dots, output::kComplexRoundCaps);
  capped.Draw(nullptr, {0, 0, 100, 100});
  ASSERT_EQ(capped.thins.size(), 3u);
  EXPECT_EQ(capped.thins[1], (std::vector<PointD>{{5, 0}, {5, 0}}));
  RecordingLine plain(0, 1, 2, line.data(), 2, dots, 0);
  plain.Draw(nullptr, {0, 0, 100, 100});
  EXPECT_TRUE(plain.thins.empty());
}

TEST(ComplexLine, RoundCapsAddHalfCirclesOfTheWidth) {
  const std::vector<PointD> dash = {{10, 10}, {30, 10}};
  RecordingLine recording(0, 6, 2, dash.data(), 0, nullptr, output::kComplexRoundCaps);
  recording.DrawDash(nullptr, dash.data(), 2, nullptr, nullptr);
  ASSERT_EQ(recording.bands.size(), 1u);
  const auto& band = recording.bands[0];
  // Normal of the direction (1, 0) turned by +90 degrees: (0, 1).
  const std::vector<PointD> corners = {{10, 13}, {10, 7}, {30, 7}, {30, 13}, {10, 13}};
  EXPECT_EQ(band.vertices, corners);
  ASSERT_EQ(band.caps.size(), 2u);
  // The cap starts at corner 1 of the outline and turns back towards corner 0, rounding off the
  // edge between them. At the other end corners 3 and 2 play the same parts.
  EXPECT_EQ(band.caps[0].breakIndex, 1);
  expectNear(band.caps[0].start, {10, 7}, "start cap from the second side");
  expectNear(band.caps[0].end, {11, 13}, "to the first side, one unit into the band");
  EXPECT_EQ(band.caps[0].box.right - band.caps[0].box.left, 6);
  EXPECT_EQ(band.caps[0].box.bottom - band.caps[0].box.top, 6);
  EXPECT_EQ(band.caps[1].breakIndex, 3);
  expectNear(band.caps[1].start, {30, 13}, "end cap from the first side");
  expectNear(band.caps[1].end, {29, 7}, "to the second side, one unit back into the band");
  expectNear({band.caps[1].box.left, band.caps[1].box.top}, {27, 7}, "end cap box");
}

TEST(ComplexLine, HalfBandsRunOnTheCentreLine) {
  const std::vector<PointD> dash = {{0, 0}, {20, 0}};
  // The second half lies on the side of the negative normal, here y from 0 to -3, and the first
  // half on the other side. Setting both flags gives the full width of 6.
  RecordingLine second(0, 6, 2, dash.data(), 0, nullptr, output::kComplexSecondHalf);
  second.DrawDash(nullptr, dash.data(), 2, nullptr, nullptr);
  ASSERT_EQ(second.bands.size(), 1u);
  EXPECT_EQ(second.bands[0].vertices, (std::vector<PointD>{{0, 0}, {0, -3}, {20, -3}, {20, 0}, {0, 0}}));
  RecordingLine first(0, 6, 2, dash.data(), 0, nullptr, output::kComplexFirstHalf);
  first.DrawDash(nullptr, dash.data(), 2, nullptr, nullptr);
  EXPECT_EQ(first.bands[0].vertices, (std::vector<PointD>{{0, 3}, {0, 0}, {20, 0}, {20, 3}, {0, 3}}));
  RecordingLine both(0, 6, 2, dash.data(), 0, nullptr, output::kComplexFirstHalf | output::kComplexSecondHalf);
  both.DrawDash(nullptr, dash.data(), 2, nullptr, nullptr);
  EXPECT_EQ(both.bands[0].vertices, (std::vector<PointD>{{0, 3}, {0, -3}, {20, -3}, {20, 3}, {0, 3}}));
}

TEST(ComplexLine, PointedCapsEndInATip) {
  const std::vector<PointD> dash = {{0, 0}, {20, 0}};
  RecordingLine recording(0, 4, 2, dash.data(), 0, nullptr, output::kComplexPointedCaps);
  recording.DrawDash(nullptr, dash.data(), 2, nullptr, nullptr);
  ASSERT_EQ(recording.bands.size(), 1u);
  const auto& v = recording.bands[0].vertices;
  // Each tip adds two vertices to the five of a plain closed band: 5 + 2 * 2 = 9.
  ASSERT_EQ(v.size(), 9u);
  // The tip reaches out by the width times the square root of 3 over 4, about 1.73 for a width of
  // 4. It ends in a short edge from 1 to -1 rather than in a single point.
  const double tip = 4 * std::sqrt(3.0) / 4;
  expectNear(v[1], {-tip, 1}, "start tip, first side");
  expectNear(v[2], {-tip, -1}, "start tip, second side");
  expectNear(v[5], {20 + tip, -1}, "end tip, second side");
  expectNear(v[6], {20 + tip, 1}, "end tip, first side");
}

TEST(ComplexLine, ShortEndSegmentsFoldIntoTheirNeighbour) {
  // The first segment (2 long) is shorter than half the width (3): the corner
  // disappears and the dash is one straight band from 2 before (0, 2).
  const std::vector<PointD> dash = {{0, 0}, {0, 2}, {10, 2}};
  RecordingLine recording(0, 6, 3, dash.data(), 0, nullptr, 0);
  recording.DrawDash(nullptr, dash.data(), 3, nullptr, nullptr);
  ASSERT_EQ(recording.bands.size(), 1u);
  EXPECT_EQ(recording.bands[0].vertices, (std::vector<PointD>{{-2, 5}, {-2, -1}, {10, -1}, {10, 5}, {-2, 5}}));
  // Both end segments short: only the shorter goes (the last when equal).
  const std::vector<PointD> both = {{0, 0}, {0, 2}, {10, 2}, {10, 3}};
  // The end segments, 2 and 1 long, are both under 3. Since the middle segment remains, both can
  // fold into it.
  RecordingLine folded(0, 6, 4, both.data(), 0, nullptr, 0);
  folded.DrawDash(nullptr, both.data(), 4, nullptr, nullptr);
  ASSERT_EQ(folded.bands.size(), 1u) << "with four points both go";
  const std::vector<PointD> three = {{0, 0}, {0, 2}, {2, 2}};
  // Three points have just two segments, so one must stay to carry the band.
  RecordingLine equal(0, 6, 3, three.data(), 0, nullptr, 0);
  equal.DrawDash(nullptr, three.data(), 3, nullptr, nullptr);
  ASSERT_EQ(equal.bands.size(), 1u);
  // The last segment went; the first grew upwards by 2: a band from (0, 0) to (0, 4).
  EXPECT_EQ(equal.bands[0].vertices, (std::vector<PointD>{{-3, 0}, {3, 0}, {3, 4}, {-3, 4}, {-3, 0}}));
}

TEST(ComplexLine, JoinsAddTheOuterCorner) {
  const std::vector<PointD> dash = {{0, 0}, {10, 0}, {10, 10}};
  RecordingLine recording(0, 4, 3, dash.data(), 0, nullptr, 0);
  recording.DrawDash(nullptr, dash.data(), 3, nullptr, nullptr);
  // Each segment of a dash becomes its own band. The extra vertices make the two bands overlap
  // along (10, -2) to (12, 0), which fills the outer side of the corner with a bevel instead of a
  // point at (12, -2).
  ASSERT_EQ(recording.bands.size(), 2u);
  // A left turn (positive cross product): the first band gets the next
  // segment's −normal corner at its end, the second the previous one's at its start.
  EXPECT_EQ(recording.bands[0].vertices,
            (std::vector<PointD>{{0, 2}, {0, -2}, {10, -2}, {12, 0}, {10, 2}, {0, 2}}));
  EXPECT_EQ(recording.bands[1].vertices,
            (std::vector<PointD>{{8, 0}, {10, -2}, {12, 0}, {12, 10}, {8, 10}, {8, 0}}));
}

TEST(ComplexLine, ZeroLengthTwoPointDashesNeedTheirHint) {
  const std::vector<PointD> dot = {{5, 5}, {5, 5}};
  // A dot has no direction of its own, and the caps need one. The hint points supply it, here
  // along x; without them nothing is drawn, even with round caps.
  const PointD hintStart{0, 5}, hintEnd{10, 5};
  RecordingLine hinted(0, 6, 2, dot.data(), 0, nullptr, output::kComplexRoundCaps);
  hinted.DrawDash(nullptr, dot.data(), 2, &hintStart, &hintEnd);
  ASSERT_EQ(hinted.bands.size(), 1u);
  EXPECT_EQ(hinted.bands[0].caps.size(), 2u);
  RecordingLine unhinted(0, 6, 2, dot.data(), 0, nullptr, output::kComplexRoundCaps);
  unhinted.DrawDash(nullptr, dot.data(), 2, nullptr, nullptr);
  EXPECT_TRUE(unhinted.bands.empty());
}

}  // namespace
