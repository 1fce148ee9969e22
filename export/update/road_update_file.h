#pragma once
// The road-attribute update file: changes of one-ways, speeds, No Passage
// turns, markers, road types, restrictions and speed limits, each naming an
// edge of a router chart (or of the sub-router) by its index.
//
// Stored form (little-endian):
//   u32 format F; u16 chart version (F > 2)
//   u32 n, n speed records       (speed in bits 0-7, edge 8-29, direction bits 30, 31)
//   u32 v (No Passage values); u32 d (F > 1 and v != 0: the first d pairs
//       are deletions); v u32 values, two per pair (edge 0-23, bit 24 passed
//       against it, bit 25 an edge of the other router chart)
//   u32 n, n one-way records     (edge x 256 + code 0..3)
//   -- the file may end here --
//   u32 date                     (year x 10000 + month x 100 + day)
//   -- or here --
//   u32 n, n marker values; u32 n, n road-type values (edge x 256 + value)
//   u32 n, n "no transit" flags; u32 n, n "paid road" flags (edge x 256 + flag)
//   u32 n, n sub-router one-way records
//   u32 n, n sub-router No Passages of 9 bytes: i32 from, i32 to (negative
//       against the edge), byte flags (1 addition, 0x18 / 0x06 the from / to
//       edge on the router; 2 addition within the sub-router; else deletion)
//   byte skip marker; nonzero: u32 k and k bytes skipped
//   u32 n, n "bad road" flags (flag in bit value 2 of the low byte)
//   u32 n, n speed limits of 8 bytes: u24 edge, byte forward, byte backward, 3 bytes
//   u32 n, n restrictions: u24 edge, byte bits (1 no car, 2 no motorcycle,
//       4 no truck, 8 no bike, 0x10 no pedestrian; a set bit adds, a clear one removes)

#include <cstdint>
#include <string>
#include <vector>

namespace export_update {

inline constexpr std::uint32_t kPairEdgeMask = 0xFFFFFF;
inline constexpr std::uint32_t kPairAgainst = 1u << 24;
inline constexpr std::uint32_t kPairOtherChart = 1u << 25;
inline constexpr std::uint32_t kSpeedAlong = 1u << 31;
inline constexpr std::uint32_t kSpeedAgainst = 1u << 30;

struct NoPassagePair {
  std::uint32_t from = 0, to = 0;
};

struct SpeedLimitEntry {
  std::uint32_t edge = 0;
  std::uint8_t forward = 0, backward = 0;
};

struct RestrictionEntry {
  std::uint32_t edge = 0;
  std::uint8_t bits = 0;
};

struct RoadUpdateFile {
  std::uint32_t format = 0;
  std::uint16_t chartVersion = 0;
  std::vector<std::uint32_t> speeds;
  std::vector<NoPassagePair> deletions, additions;
  std::vector<std::uint32_t> oneWays;
  std::uint32_t date = 0;
  std::vector<std::uint32_t> markers, roadTypes, noTransit, paidRoad;
  std::vector<std::uint32_t> subOneWays;
  std::vector<NoPassagePair> subDeletions, subAdditions;
  std::vector<std::uint32_t> badRoad;
  std::vector<SpeedLimitEntry> speedLimits;
  std::vector<RestrictionEntry> restrictions;
};

enum class UpdateReadResult { kRead, kShort, kNoMemory };

// Reads the bytes of an update file; lines it reports as it reads ("Update
// format: %d", "Chart version: %d", "Update date: %02d.%02d.%04d") go to
// printed. A file that ends after the one-ways or after the date is read
// with the later sections empty; any other short read is kShort.
UpdateReadResult ReadRoadUpdate(const std::vector<std::uint8_t>& bytes, RoadUpdateFile* update,
                                std::vector<std::string>* printed);

}  // namespace export_update
