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
// An object's band range from its box (x0, y0, x1, y1): kinds 1, 2, 4, 10
// and 12 take their box; other kinds bands 0 and 0 and x0 0. The 256-band
// form knows kinds 1, 2 and 4 only.
BandRange bandRange(std::uint32_t kind, const std::int32_t (&box)[4], std::int64_t cellY0, std::int64_t cellY1,
                    std::uint32_t bands);
BandRange bandRange256(std::uint32_t kind, const std::int32_t (&box)[4], std::int64_t cellY0, std::int64_t cellY1);
// The objects' order by (first band, last band, x0), ascending and stable:
// the old index of each new position.
std::vector<std::uint32_t> bandOrder(std::span<const BandRange> ranges);

// The grid rows over objects sorted by (first, last, x0): per band a row of
// bands + 1 values, -1 at first; value 0 the index of the row's first
// object, value k the count of the row's objects that end before band k
// (running sums over the counts by last band; -1 entries stay).
std::vector<std::int32_t> gridRows(std::span<const BandRange> sorted, std::uint32_t bands);

// The conversion's thresholds: a box is stored for lines of more points
// than the box threshold (2, or 20 for cells of more than 500 000 lines);
// the second threshold is 4, or 40 for more than 500 000 objects.
std::uint32_t boxThreshold(std::uint32_t lineCount);
std::uint32_t secondThreshold(std::uint32_t objectCount);

// Texts of a cell: the sorted distinct non-zero characters of its wide pool.
// With 1 to 254 of them the pool is coded as one byte per character (its
// alphabet index, 0xFF for each 0) and true is returned; otherwise the
// texts stay 16-bit characters (false, nothing coded).
bool codeTextPool(std::span<const char16_t> wide, std::vector<char16_t>& alphabet, std::vector<std::uint8_t>& pool);

// The overview list's scale from the scale record by map type (-1: no list
// for map type 4): capped at 100 000 000; type 1: 1 500 000 becomes
// 2 000 000 and 750 000 becomes 600 000; type 2: capped at 10 000 000;
// type 3: 3 000 000.
std::int64_t overviewScale(std::uint32_t scaleRecord, int mapType);
// The road classes (attribute 17508) an overview list keeps when it has
// more than 10 000 candidates.
std::vector<std::int32_t> overviewRoadClasses(bool roadsOnly, int mapType, std::uint32_t roadSet);

// ((x0 >> 1) + (x1 >> 1), (y0 >> 1) + (y1 >> 1)).
void boxCentre(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t* x, std::int32_t* y);

}  // namespace kwlib::maptool::bcm
