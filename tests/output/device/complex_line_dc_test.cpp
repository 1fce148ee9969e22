/*
 * Draws lines through a recording device context and checks both the sequence of primitives and
 * the resulting pixels. Thin lines are expected as a set pixel plus a polyline for each dash, wide
 * ones as filled polygons with chords for round caps. The constructor takes the complete
 * description of the line and Draw only needs the device context, so one recording can serve
 * several lines if it is cleared between them. A sheet of mixed samples is compared with a stored
 * picture, and the last test checks clipping at the window.
 */
#include "output/device/complex_line_dc.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

using namespace platform::gdi;
using output::ComplexLineOutDC;
using output::PointD;
using output::RectD;

class ComplexLineOnDevice : public kwtest::gdi::GuiTest {};

constexpr COLORREF kBlue = RGB(0, 0, 200);

// Keeps the drawing order, so comparing the result checks the sequence of calls as well as their
// kinds.
std::vector<std::string> primitiveNames(const kwtest::gdi::RecordingDC& recording) {
  std::vector<std::string> names;
  for (const auto& p : recording.primitives()) names.push_back(p.name);
  return names;
}

TEST_F(ComplexLineOnDevice, ThinLinesAreMarkedPolylines) {
  kwtest::gdi::RecordingDC recording(40, 20);
  const std::vector<PointD> line = {{2, 10}, {30, 10}};
  // Dash lists alternate drawn and skipped lengths. A drawn length of 0 and a gap of 8 repeat
  // every 8 units, and the next dot at 34 would lie past the line's end at 30.
  const double dots[] = {0, 8};
  ComplexLineOutDC capped(kBlue, 1, 2, line.data(), 2, dots, output::kComplexRoundCaps);
  capped.Draw(recording.dc(), nullptr);
  // Dots at 2, 10, 18 and 26: each a set pixel and a polyline of one point twice.
  EXPECT_EQ(recording.named("SetPixel").size(), 4u);
  EXPECT_EQ(recording.named("Polyline").size(), 4u);
  EXPECT_EQ(recording.image().pixel(10, 10), qRgb(0, 0, 200)) << "a zero-length dash of a capped line shows";
  recording.clear();
  ComplexLineOutDC plain(kBlue, 1, 2, line.data(), 2, dots, 0);
  plain.Draw(recording.dc(), nullptr);
  EXPECT_TRUE(recording.primitives().empty()) << "without caps zero-length dashes draw nothing";
  recording.clear();
  const double solid[] = {output::kSolidDash};
  // A width of 1.5 still takes the thin path, while the width of 6 in the next test gives a band.
  ComplexLineOutDC thin(kBlue, 1.5, 2, line.data(), 1, solid, 0);
  thin.Draw(recording.dc(), nullptr);
  EXPECT_EQ(primitiveNames(recording), (std::vector<std::string>{"SetPixel", "Polyline"}));
  EXPECT_EQ(recording.primitives()[1].pen.lopnColor, kBlue);
}

TEST_F(ComplexLineOnDevice, WideDashesAreBandsWithChordCaps) {
  kwtest::gdi::RecordingDC recording(60, 30);
  const std::size_t objects = liveObjectCount();
  const std::vector<PointD> dash = {{10, 15}, {40, 15}};
  // With no dash list the points are drawn as one single dash, so there is one polygon and a cap
  // at each end.
  ComplexLineOutDC round(kBlue, 6, 2, dash.data(), 0, nullptr, output::kComplexRoundCaps);
  round.Draw(recording.dc(), nullptr);
  EXPECT_EQ(primitiveNames(recording), (std::vector<std::string>{"Polygon", "Chord", "Chord"}));
  const auto chords = recording.named("Chord");
  // The box of the chord reaches half the width of 6 to each side of the start point (10,15): 10 -
  // 3 = 7 and 15 - 3 = 12, up to 13 and 18.
  EXPECT_EQ(chords[0].points[0], (POINT{7, 12}));
  EXPECT_EQ(chords[0].points[1], (POINT{13, 18})) << "a circle of the line's width around the start";
  EXPECT_EQ(chords[0].brush.lbColor, kBlue);
  EXPECT_EQ(liveObjectCount(), objects) << "pen and brush are deleted after drawing";
  const QImage picture = recording.image();
  // The pixel at x = 8 lies before the dash's start at 10, so only the cap can have coloured it.
  // The band itself spans y from 12 to 18, which takes in 13 and leaves out 19.
  EXPECT_EQ(picture.pixel(8, 15), qRgb(0, 0, 200)) << "inside the round start cap";
  EXPECT_EQ(picture.pixel(25, 13), qRgb(0, 0, 200));
  EXPECT_EQ(picture.pixel(25, 19), qRgb(255, 255, 255)) << "outside the band";
}

TEST_F(ComplexLineOnDevice, HalfBandsFillOneSideOfTheCentreLine) {
  kwtest::gdi::RecordingDC recording(60, 30);
  const std::vector<PointD> dash = {{10, 15}, {40, 15}};
  ComplexLineOutDC half(kBlue, 8, 2, dash.data(), 0, nullptr, output::kComplexSecondHalf);
  half.Draw(recording.dc(), nullptr);
  const auto polygons = recording.named("Polygon");
  ASSERT_EQ(polygons.size(), 1u);
  // Half of the width of 8 is 4, so the band runs from the centre line at y = 15 to 15 - 4 = 11.
  // The outline is closed by repeating its first point.
  EXPECT_EQ(polygons[0].points, (std::vector<POINT>{{10, 15}, {10, 11}, {40, 11}, {40, 15}, {10, 15}}));
  const QImage picture = recording.image();
  EXPECT_EQ(picture.pixel(25, 13), qRgb(0, 0, 200));
  EXPECT_EQ(picture.pixel(25, 17), qRgb(255, 255, 255));
}

// Bands with round and pointed caps, half bands, the outline mode and dashed
// lines with sharp turns.
TEST_F(ComplexLineOnDevice, SampleSheetMatchesItsGolden) {
  QImage sheet(240, 200, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  HDC dc = createImageDC(sheet);
  // The count is taken after the device context exists and compared before it is deleted, so that
  // only objects left behind by the drawing can change it.
  const std::size_t objects = liveObjectCount();
  struct Sample {
    std::uint32_t flags;
    double width;
    std::vector<double> dashes;
    std::vector<PointD> points;
    COLORREF colour;
  };
  const std::vector<Sample> samples = {
      {output::kComplexRoundCaps, 10, {}, {{15, 20}, {105, 20}}, RGB(0, 90, 160)},
      {output::kComplexPointedCaps, 10, {}, {{135, 20}, {225, 20}}, RGB(160, 40, 0)},
      {output::kComplexSecondHalf, 12, {}, {{15, 55}, {105, 55}}, RGB(0, 120, 0)},
      {output::kComplexFirstHalf | output::kComplexRoundCaps, 12, {}, {{135, 55}, {225, 55}}, RGB(120, 0, 120)},
      {output::kComplexOutline | output::kComplexRoundCaps, 12, {}, {{15, 90}, {105, 90}}, RGB(0, 0, 0)},
      {output::kComplexOutline | output::kComplexPointedCaps, 12, {20, 8}, {{135, 90}, {225, 90}}, RGB(0, 0, 0)},
      {0, 6, {18, 6}, {{15, 120}, {60, 180}, {75, 120}, {120, 180}}, RGB(0, 60, 120)},
      {output::kComplexRoundCaps, 5, {14, 7}, {{135, 180}, {160, 120}, {185, 180}, {210, 120}, {225, 180}},
       RGB(120, 60, 0)},
  };
  for (const Sample& s : samples) {
    // A sample with an empty dash list means a solid line and is given the single solid dash here.
    const std::vector<double> dashes = s.dashes.empty() ? std::vector<double>{output::kSolidDash} : s.dashes;
    ComplexLineOutDC line(s.colour, s.width, static_cast<int>(s.points.size()), s.points.data(),
                          static_cast<int>(dashes.size()), dashes.data(), s.flags);
    line.Draw(dc, nullptr);
  }
  EXPECT_EQ(liveObjectCount(), objects);
  DeleteDC(dc);
  EXPECT_TRUE(kwtest::gdi::matchesGolden(sheet, "complex_lines", {8, 0.002}));
}

TEST_F(ComplexLineOnDevice, OnlyTheVisiblePartIsWalked) {
  kwtest::gdi::RecordingDC recording(50, 50);
  // Leaves the window on the right and comes back: two pieces, each drawn.
  const std::vector<PointD> line = {{10, 10}, {500, 10}, {500, 30}, {10, 30}};
  const double solid[] = {output::kSolidDash};
  ComplexLineOutDC thin(kBlue, 1, 4, line.data(), 1, solid, 0);
  thin.Draw(recording.dc(), nullptr);
  const auto polylines = recording.named("Polyline");
  // The vertical stretch at x = 500 lies wholly outside the 50 pixel window, so only the outgoing
  // and the returning stretch remain, not one polyline through all four points.
  ASSERT_EQ(polylines.size(), 2u);
  EXPECT_EQ(polylines[0].points.back().x, 51) << "clipped at the window grown by half the width";
  EXPECT_EQ(polylines[1].points.front(), (POINT{51, 30}));
}

}  // namespace
