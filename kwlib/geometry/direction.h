#pragma once
// Direction of a vector from a fixed-point angle table, and the box around a
// segment. Azimuths run from +y towards +x.

#include <cstdint>

#include "kwlib/geometry/geometry.h"

struct DirectionRecord {
  std::int32_t octant = -1;  // 0-7; -1 for a zero vector
  std::int32_t step = 0;     // table index 0-2048
  std::int32_t ux = 0;       // sine of the azimuth, 16.16 fixed point
  std::int32_t uy = 0;       // cosine of the azimuth, 16.16 fixed point
  std::int32_t ux2 = 0;      // (ux * ux) >> 16
  std::int32_t uy2 = 0;      // (uy * uy) >> 16
  std::int32_t azimuth = -1; // degrees x 65536; -1 for a zero vector
};

// One entry of the 2049-step table covering 0 to 90 degrees: steps follow the
// tangent below 45 degrees and the cotangent above.
struct DirectionTableEntry {
  float angle;  // radians
  float sine;
  float cosine;
  std::int32_t fixedSine;    // x 65536, truncated
  std::int32_t fixedCosine;  // x 65536, truncated
};
inline constexpr std::uint32_t kDirectionSteps = 2048;
const DirectionTableEntry& Direction_TableEntry(std::uint32_t step);

// Callers scale their differences by 100 first to gain precision.
void Direction_Compute(std::int32_t dx, DirectionRecord* record, std::int32_t dy);
// The four corners of the box of half-width width/2 around the segment from
// start to end, extended by width/2 beyond both ends (factor 65536; other
// factors scale the along-y component).
void Segment_Box(const DirectionRecord* record, std::int32_t factor, const IntPoint* start, const IntPoint* end,
                 std::int32_t width, IntPoint* corners);
