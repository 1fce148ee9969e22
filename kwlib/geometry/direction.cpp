/*
 * Turns integer vectors into an octant, an azimuth and a 16.16 fixed-point sine and cosine.
 * Direction_Compute reduces the ratio of the smaller to the larger difference to a step in a table
 * of one quadrant, then swaps and negates the entry's values for the other three. The table is
 * built on first use and only read afterwards. Segment_Box works from a record that
 * Direction_Compute has already filled for the same segment.
 */
#include "kwlib/geometry/direction.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

using Table = std::array<DirectionTableEntry, kDirectionSteps + 1>;

DirectionTableEntry makeEntry(double angle, double sine, double cosine) {
  return {static_cast<float>(angle), static_cast<float>(sine), static_cast<float>(cosine),
          static_cast<std::int32_t>(sine * 65536), static_cast<std::int32_t>(cosine * 65536)};
}

Table buildTable() {
  Table table{};
  for (int k = 0; k < 1024; ++k) {
    const double h = std::sqrt(double(k) * k + 1024.0 * 1024.0);
    table[k] = makeEntry(std::atan(k / 1024.0), k / h, 1024 / h);
  }
  // From 45 degrees on the opposite side stays 1024 while the adjacent one shrinks: step 1536 has
  // adjacent 512 and the angle atan(2), about 63.4 degrees.
  for (int k = 1024; k < 2048; ++k) {
    const double adjacent = 2048 - k;
    const double h = std::sqrt(adjacent * adjacent + 1024.0 * 1024.0);
    table[k] = makeEntry(std::atan(1024 / adjacent), 1024 / h, adjacent / h);
  }
  table[2048] = {static_cast<float>(std::numbers::pi / 2), 1.0f, 0.0f, 65536, 0};
  return table;
}

const Table& table() {
  static const Table instance = buildTable();
  return instance;
}

// With the later shift by 18 this leaves ten fraction bits: dx = 1, dy = 2 gives 2^27 >> 18 = step
// 512. A 32-bit difference times kScale stays within 2^59.
constexpr std::int64_t kScale = std::int64_t(1) << 28;

std::int32_t clampStep(std::int64_t step) { return static_cast<std::int32_t>(step < 0 ? 0 : step > 2048 ? 2048 : step); }

}  // namespace

const DirectionTableEntry& Direction_TableEntry(std::uint32_t step) { return table()[step > 2048 ? 2048 : step]; }

void Direction_Compute(std::int32_t dxIn, DirectionRecord* record, std::int32_t dyIn) {
  const std::int64_t dx = dxIn, dy = dyIn;
  // Without a ratio to take, the sine 0 and cosine 1 of step 0 are used, so Segment_Box with
  // factor 65536 still yields an upright square around a single point.
  if (dx == 0 && dy == 0) {
    record->octant = -1;
    record->step = 0;
    record->ux = table()[0].fixedSine;
    record->uy = table()[0].fixedCosine;
    record->ux2 = 0;
    record->uy2 = static_cast<std::int32_t>((std::int64_t(record->uy) * record->uy) >> 16);
    record->azimuth = -1;
    return;
  }
  int octant;
  std::int64_t step;
  // Even octants count up from the start of their quadrant, odd ones down from 2048 at its end.
  // The divisor is the difference of larger or equal size, so it is never zero here.
  if (dy > 0 && dx >= 0 && dx <= dy) octant = 0, step = (dx * (kScale / dy)) >> 18;
  else if (dx > 0 && dy >= 0) octant = 1, step = 2048 - ((dy * (kScale / dx)) >> 18);
  else if (dx > 0 && -dy < dx) octant = 2, step = (dy * (-kScale / dx)) >> 18;
  else if (dx > 0) octant = 3, step = 2048 - ((dx * (-kScale / dy)) >> 18);
  // Straight down (dx = 0, dy < 0) starts the third quadrant, as +y starts the first.
  else if (dy < 0 && -dy >= -dx) octant = 4, step = (dx * (kScale / dy)) >> 18;
  else if (dy < 0) octant = 5, step = 2048 - ((dy * (kScale / dx)) >> 18);
  else if (dy < -dx) octant = 6, step = (dy * (-kScale / dx)) >> 18;
  else octant = 7, step = 2048 - ((dx * (-kScale / dy)) >> 18);

  const DirectionTableEntry& entry = table()[clampStep(step)];
  double angle = entry.angle;
  switch (octant / 2) {
    case 0:
      record->ux = entry.fixedSine, record->uy = entry.fixedCosine;
      break;
    case 1:
      record->ux = entry.fixedCosine, record->uy = -entry.fixedSine, angle += std::numbers::pi / 2;
      break;
    case 2:
      record->ux = -entry.fixedSine, record->uy = -entry.fixedCosine, angle += std::numbers::pi;
      break;
    default:
      record->ux = -entry.fixedCosine, record->uy = entry.fixedSine, angle += 3 * std::numbers::pi / 2;
      break;
  }
  record->octant = octant;
  record->step = clampStep(step);
  record->ux2 = static_cast<std::int32_t>((std::int64_t(record->ux) * record->ux) >> 16);
  record->uy2 = static_cast<std::int32_t>((std::int64_t(record->uy) * record->uy) >> 16);
  // Just left of +y the step can reach 2048 in octant 7, which gives 360 degrees and not 0.
  record->azimuth = static_cast<std::int32_t>(angle * 65536 * 57.2957795129);
}

void Segment_Box(const DirectionRecord* record, std::int32_t factor, const IntPoint* start, const IntPoint* end,
                 std::int32_t width, IntPoint* corners) {
  // The offsets stay in 16.16 until the corner is formed. For (0, 0) to (0, 10), width 4 and
  // factor 65536, u is 0 and v is 2 * 65536: corners (-2, -2), (2, -2), (2, 12), (-2, 12).
  const std::int64_t u = (std::int64_t(record->ux) * width) >> 1;
  const std::int64_t v = (std::int64_t(record->uy) * factor * width) >> 17;
  auto at = [](std::int32_t coordinate, std::int64_t offset) {
    return static_cast<std::int32_t>((std::int64_t(coordinate) * 65536 + offset) >> 16);
  };
  corners[0] = {at(start->x, -u - v), at(start->y, u - v)};
  corners[1] = {at(start->x, -u + v), at(start->y, -u - v)};
  corners[2] = {at(end->x, u + v), at(end->y, v - u)};
  corners[3] = {at(end->x, u - v), at(end->y, u + v)};
}
