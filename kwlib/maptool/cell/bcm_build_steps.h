#pragma once
// The building steps of coded cells that do not depend on a cell's tables:
// the count rewrite, part records, stored boxes, the stored type of an
// attribute value, the road-class and scale rules of the attribute coder,
// band ranges and the rows of the spatial grids, the box centre. The
// builders put them into the cell's tables ("kwlib/cell/bcm_records.h").

#include <cstdint>
#include <span>
#include <vector>

namespace kwlib::maptool::bcm {

// Rewrites a count written by putCountCode in the width (1 or 2 bytes)
// chosen then; false when the value needs the other width.
bool rewriteCount(std::uint8_t* place, std::uint32_t width, std::uint32_t value);

// The u24 part record of a line run: (line << 5) | 8 when used backwards |
// 1 for the first run of its part, 2 for a further one; bit 4 for lines from
// 2^19. False for a line index above 0xFFFFF.
bool partRecord(std::uint32_t line, bool backwards, bool firstRun, std::uint32_t* record);

inline constexpr std::uint8_t kBoxFlag = 0x20;
inline constexpr std::uint8_t kShortBoxFlags = 0x60;
// The part records of a stored box of reduced values: x0, y0, x1, y1 as u16
// in three records (nine bytes, the last unused) when x1 and y1 are below
// 0xFFFF, else as u24 in four records; the object flags to add. False when a
// value is 2^24 or more.
bool boxRecords(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::vector<std::uint8_t>& out,
                std::uint8_t* objectFlags);

// The stored type and byte width of a whole-number attribute value: signed
// values 14 (1 byte) for -127..127, 12 (2) for -32767..32767, else 1 (4);
// unsigned values 13 (1) up to 255, 11 (2) up to 0xFFFF, else 10 (4).
struct StoredType {
  std::uint8_t type;
  std::uint8_t width;
};
StoredType signedValueType(std::int32_t value);
StoredType unsignedValueType(std::uint32_t value);

// Road class (code 17508): 12 when the object's code 17537 has the low byte
// 1; otherwise a low byte of 19 or 20 becomes 16.
std::int32_t roadClass(std::int32_t value, bool crossing);

// The cell's scale range from its objects' codes 132 (smallest: the least)
// and 133 (largest: the greatest; an object without it leaves no limit,
// 0xFFFFFFFF; one without 132 makes the smallest 0), compared unsigned.
struct ScaleRange {
  std::uint32_t smallest = 0xFFFFFFFFu;
  std::uint32_t largest = 0;
  void addObject(const std::uint32_t* scale132, const std::uint32_t* scale133);
};

// The band of a y within the cell's y range: bands x (y - y0) / (y1 - y0),
// truncated and clamped to 0 .. bands - 1.
std::uint32_t bandOf(std::int64_t y, std::int64_t cellY0, std::int64_t cellY1, std::uint32_t bands);

struct BandRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::int32_t x0 = 0;
};
// The grid rows over objects sorted by (first, last, x0): per band a row of
// bands + 1 values, -1 at first; value 0 the index of the row's first
// object, value k the count of the row's objects that end before band k
// (running sums over the counts by last band); unused rows stay -1.
std::vector<std::int32_t> gridRows(std::span<const BandRange> sorted, std::uint32_t bands);

// ((x0 >> 1) + (x1 >> 1), (y0 >> 1) + (y1 >> 1)).
void boxCentre(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t* x, std::int32_t* y);

}  // namespace kwlib::maptool::bcm
