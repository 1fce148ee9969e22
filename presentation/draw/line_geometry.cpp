/*
 * Measures device polylines in whole units and answers where a given distance along them falls and
 * which way the line runs there. A segment list is built once from the points, and a distance is
 * then resolved by walking the segments until their summed lengths reach it. Chords combine two
 * such lookups, and the middle functions start from half the total length. The list keeps a
 * pointer to the caller's points, not a copy, so the points must outlive it.
 */
#include "presentation/draw/line_geometry.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "presentation/draw/draw_codes.h"

namespace {

constexpr int kArctangentEntries = 1000;
constexpr int kArctangentScale = 50;  // entry i is the angle of slope i / 50
constexpr int kSineEntries = 180;
constexpr std::int64_t kMiddleChordWidth = 8;

double degreesOf(double radians) { return radians * 180.0 / std::numbers::pi; }

// Whole degrees; the small allowance keeps exact angles (45) from falling
// to the degree below through rounding of atan.
const std::array<int, kArctangentEntries>& arctangentTable() {
  // The table is filled on the first call and shared read-only afterwards; initialisation of a
  // local static is thread-safe.
  static const auto table = [] {
    std::array<int, kArctangentEntries> degrees{};
    for (int i = 0; i < kArctangentEntries; ++i)
      degrees[i] = static_cast<int>(std::floor(degreesOf(std::atan(static_cast<double>(i) / kArctangentScale)) + 1e-9));
    return degrees;
  }();
  return table;
}

const std::array<double, kSineEntries>& sineTable() {
  static const auto table = [] {
    std::array<double, kSineEntries> sines{};
    for (int i = 0; i < kSineEntries; ++i) sines[i] = std::sin(i * std::numbers::pi / 180.0);
    return sines;
  }();
  return table;
}

// Axis-parallel lengths are exact, others are cut to whole units: (3, 4) gives 5, (1, 1) gives 1.
std::int32_t segmentLength(std::int64_t dx, std::int64_t dy) {
  if (dx == 0) return static_cast<std::int32_t>(std::llabs(dy));
  if (dy == 0) return static_cast<std::int32_t>(std::llabs(dx));
  return static_cast<std::int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

}  // namespace

// Finds the angle within a quarter turn from the absolute slope, then mirrors it by the signs. For
// (30, 40) the ratio is 40 * 50 / 30 = 66, whose entry is 52 degrees; (-30, 40) then gives 180 -
// 52 = 128. A zero vector yields 90.
int Draw_Angle(std::int32_t dx, std::int32_t dy) {
  if (dx == 0) return dy < 0 ? 270 : 90;
  if (dy == 0) return dx < 0 ? 180 : 0;
  const std::int64_t ratio = std::llabs(static_cast<std::int64_t>(dy)) * kArctangentScale / std::llabs(static_cast<std::int64_t>(dx));
  // Slopes of 20 and steeper lie past the table and count as vertical.
  const int base = ratio >= kArctangentEntries ? 90 : arctangentTable()[static_cast<std::size_t>(ratio)];
  if (dx > 0) return dy > 0 ? base : 360 - base;
  return dy > 0 ? 180 - base : 180 + base;
}

// The table covers half a turn and the other half is its negative: 270 reads entry 90 and returns
// -1. Negative angles are wrapped first, which Draw_Cos relies on for angles above 90.
double Draw_Sin(int degrees) {
  int a = degrees % 360;
  if (a < 0) a += 360;
  const double sine = sineTable()[static_cast<std::size_t>(a % kSineEntries)];
  return a > 180 ? -sine : sine;
}

double Draw_Cos(int degrees) { return Draw_Sin(90 - degrees); }

// Segment i joins points i and i + 1, which lets pointAt use one index for both arrays. Fewer than
// two points leave no segments and a total of 0.
DrawSegmentList::DrawSegmentList(const DrawPoint* points, std::int32_t count) : m_points(points) {
  if (!points || count < 2) return;
  m_segments.reserve(static_cast<std::size_t>(count - 1));
  for (std::int32_t i = 1; i < count; ++i) {
    const std::int64_t dx = static_cast<std::int64_t>(points[i].x) - points[i - 1].x;
    const std::int64_t dy = static_cast<std::int64_t>(points[i].y) - points[i - 1].y;
    m_segments.push_back({segmentLength(dx, dy), static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)});
    m_total += m_segments.back().length;
  }
}

// With lengths 10 and 5, distance 12 picks the second segment and goes 2 units into it, while
// distance 10 still belongs to the end of the first. Beyond the total the last segment with a
// length stays chosen and is extrapolated. Without segments the index is not written.
DrawPoint DrawSegmentList::pointAt(std::int64_t distance, std::size_t* segment) const {
  if (m_segments.empty()) return m_points ? m_points[0] : DrawPoint{};
  std::int64_t before = 0;
  std::size_t chosen = m_segments.size();
  std::int64_t chosenBefore = 0;
  // Segments of length 0 carry no distance and would divide by 0.
  for (std::size_t i = 0; i < m_segments.size(); ++i) {
    if (m_segments[i].length == 0) continue;
    chosen = i;
    chosenBefore = before;
    before += m_segments[i].length;
    if (before >= distance) break;
  }
  if (chosen == m_segments.size()) {
    if (segment) *segment = 0;
    return m_points[0];
  }
  if (segment) *segment = chosen;
  const DrawSegment& s = m_segments[chosen];
  const std::int64_t along = distance - chosenBefore;
  return {static_cast<std::int32_t>(m_points[chosen].x + s.dx * along / s.length),
          static_cast<std::int32_t>(m_points[chosen].y + s.dy * along / s.length)};
}

DrawSegmentList::Chord DrawSegmentList::chordAt(std::int64_t distance, std::int64_t width) const {
  std::size_t first = 0;
  std::size_t second = 0;
  const DrawPoint a = pointAt(distance, &first);
  const DrawPoint b = pointAt(distance + width, &second);
  Chord chord;
  chord.middle = {static_cast<std::int32_t>((static_cast<std::int64_t>(a.x) + b.x + 1) / 2),
                  static_cast<std::int32_t>((static_cast<std::int64_t>(a.y) + b.y + 1) / 2)};
  if (m_segments.empty()) return chord;
  const int angleA = Draw_Angle(m_segments[first].dx, m_segments[first].dy);
  if (first == second) {
    // Not reduced, so a line running straight right gives 360 rather than 0.
    chord.angle = 360 - angleA;
    return chord;
  }
  // The mean of the two text directions, taken the short way round: a bend
  // from 9 to 351 degrees turns through 0, not through 180, where the plain
  // mean would stand the character on its head.
  int textA = (360 - angleA) % 360;
  int textB = (360 - Draw_Angle(m_segments[second].dx, m_segments[second].dy)) % 360;
  // Directions 351 and 9 differ by 342, so 9 becomes 369 and the mean 360 is reduced to 0.
  if (textA - textB > 180) textB += 360;
  if (textB - textA > 180) textA += 360;
  chord.angle = (textA + textB) / 2 % 360;
  return chord;
}

int Draw_LineMiddlePoint(const DrawPoint* points, std::int32_t count, DrawPoint* middle) {
  if (!points || count <= 0 || !middle) return DRAW_ERR_BAD_ARGUMENT;
  const DrawSegmentList segments(points, count);
  if (segments.totalLength() <= 0) return DRAW_ERR_PAINT_SETUP;
  *middle = segments.pointAt(segments.totalLength() / 2);
  return DRAW_OK;
}

int Draw_LineMiddlePointAngle(const DrawPoint* points, std::int32_t count, DrawPoint* middle, int* angle) {
  if (!points || count <= 0 || !middle || !angle) return DRAW_ERR_BAD_ARGUMENT;
  const DrawSegmentList segments(points, count);
  if (segments.totalLength() <= 0) return DRAW_ERR_PAINT_SETUP;
  // The chord starts at the half-way distance instead of being centred on it: on a straight
  // horizontal line from x = 0 to 100 it spans 50 to 58 and its middle is 54.
  const DrawSegmentList::Chord chord = segments.chordAt(segments.totalLength() / 2, kMiddleChordWidth);
  *middle = chord.middle;
  *angle = chord.angle;
  return DRAW_OK;
}
