#pragma once
// The compact records of the OpenStreetMap reader's node and way tables,
// both sorted by OpenStreetMap id.
//
// OsmNodeRecord                 OsmWayRecord
//   id    u64 OSM id              id      u64 OSM id
//   x     bits 0-30 chart x,      use     low byte: geometry kinds the way
//         bit 31 use mark A               must provide (1, 4, 8 from its own
//   y     bits 0-30 chart y,              tags; 0x10, 0x40, 0x80 from
//         bit 31 use mark B               relations); bits 8-31 its contour
//   link  u32 previous neighbour, object  bit 0 has an object class, bit 1
//         later the chart node            broken; bits 8-31 the class of its
//   next  u32 next neighbour,             first object, later the row of its
//         later twin index + 1            first line or area object
//         (a neighbour as its table index + 1)
//
// The setters check the field widths: a value that does not fit is
// refused (false), never cut.

#include <algorithm>
#include <cstdint>

struct OsmNodeRecord {
  std::uint64_t id = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t link = 0;
  std::uint32_t next = 0;
};

struct OsmWayRecord {
  std::uint64_t id = 0;
  std::uint32_t use = 0;
  std::uint32_t object = 0;
};

inline constexpr std::uint32_t kOsmCoordinateMask = 0x7FFFFFFF;
inline constexpr std::uint32_t kOsmUseMark = 0x80000000;
inline constexpr std::int64_t kOsmMaxCoordinate = 0x3FFFFFFF;   // signed 31 bits
inline constexpr std::int64_t kOsmMinCoordinate = -0x40000000;
inline constexpr std::uint32_t kOsmMax24 = 0xFFFFFF;

inline constexpr std::uint32_t kOsmWayHasObject = 0x01;
inline constexpr std::uint32_t kOsmWayBroken = 0x02;

// The 31-bit signed coordinates.
std::int32_t OsmNodeX(const OsmNodeRecord& record);
std::int32_t OsmNodeY(const OsmNodeRecord& record);
// Both coordinates replaced, both marks kept; false (nothing changed) when
// one does not fit 31 bits.
bool SetNodePosition(OsmNodeRecord& record, std::int32_t x, std::int32_t y);
// Use state A + 2·B: 0 → 1, 1 → 3, 2 → 3, 3 stays; returns the new y word.
std::uint32_t BumpNodeUse(OsmNodeRecord& record);
int OsmNodeUse(const OsmNodeRecord& record);
// 1 when the record's (link, next) pair is (previous, next) in either order.
int SameNeighbours(const OsmNodeRecord& record, std::uint32_t previous, std::uint32_t next);

// The 24-bit value in bits 8-31 and bit 0 set when it is not 0; bits 1-7 kept.
bool SetWayObject(OsmWayRecord& record, std::uint32_t value);
std::uint32_t OsmWayObjectValue(const OsmWayRecord& record);
// The contour in bits 8-31 of the use word; the kind bits kept.
bool SetWayContour(OsmWayRecord& record, std::uint32_t contour);
std::uint32_t OsmWayContour(const OsmWayRecord& record);

// Orders by id, unsigned 64-bit.
template <typename Record>
bool OsmIdLess(const Record& a, const Record& b) {
  return a.id < b.id;
}
// Sorts a table by id. A table whose ids already rise strictly (the usual
// file order) has only that order, so it is left as it is.
template <typename Table>
void SortById(Table& table) {
  const auto notRising = [](const auto& a, const auto& b) { return !(a.id < b.id); };
  if (std::adjacent_find(table.begin(), table.end(), notRising) == table.end()) return;
  std::sort(table.begin(), table.end(), OsmIdLess<typename Table::value_type>);
}
int CompareById(const OsmNodeRecord& a, const OsmNodeRecord& b);
// Orders node positions by x, then y, marks left out.
int CompareNodePositions(const OsmNodeRecord& a, const OsmNodeRecord& b);
