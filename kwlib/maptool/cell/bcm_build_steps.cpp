/*
 * Holds the arithmetic of building a coded cell that needs none of the cell's tables: packing
 * counts, boxes and part references, choosing stored types and classes, and laying out spatial
 * grids. The functions keep no state between calls, and the packing ones return false for a value
 * that does not fit. For a grid, bandRange feeds bandOrder, the caller puts the ranges into that
 * order, and gridRows then relies on it.
 */
#include "kwlib/maptool/cell/bcm_build_steps.h"

#include <algorithm>

#include "kwlib/cell/bcm_records.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool::bcm {
namespace {

constexpr std::uint32_t kBuildMaxLine = 0xFFFFF;
constexpr std::uint32_t kBuildU24Limit = 1u << 24;

void buildPutU24(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

// The low bit tells the two widths apart: even for one byte, odd for two. So 100 is stored as 200
// in one byte and 300 as 601 in two. On false nothing has been written.
bool rewriteCount(std::uint8_t* place, std::uint32_t width, std::uint32_t value) {
  if (width == 1) {
    if (value >= 128) return false;
    place[0] = static_cast<std::uint8_t>(2 * value);
    return true;
  }
  if (width != 2 || value > 0x7FFF) return false;
  platform::bytes::storeU16le(place, static_cast<std::uint16_t>(2 * value + 1));
  return true;
}

bool partRecord(std::uint32_t line, bool backwards, bool firstRun, std::uint32_t* record) {
  if (line > kBuildMaxLine) return false;
  *record = kwlib::cell::bcm::encodePartReference(line, (backwards ? 8u : 0u) | (firstRun ? 1u : 2u));
  return true;
}

bool boxRecords(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::vector<std::uint8_t>& out,
                std::uint8_t* objectFlags) {
  if (x0 >= kBuildU24Limit || y0 >= kBuildU24Limit || x1 >= kBuildU24Limit || y1 >= kBuildU24Limit) return false;
  // Only x1 and y1 are tested, so x0 and y0 must not exceed them: the short form keeps just the
  // low 16 bits of each value.
  if (x1 < 0xFFFF && y1 < 0xFFFF) {
    for (std::uint32_t v : {x0, y0, x1, y1}) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Pads the eight coordinate bytes to nine, which makes three whole 3-byte records.
    out.push_back(0);
    *objectFlags |= kShortBoxFlags;
    return true;
  }
  for (std::uint32_t v : {x0, y0, x1, y1}) buildPutU24(out, v);
  *objectFlags |= kBoxFlag;
  return true;
}

StoredType signedValueType(std::int32_t value) {
  // -128 fails this test and takes two bytes; in the same way -32768 takes four.
  if (value >= -127 && value <= 127) return {14, 1};
  if (value >= -32767 && value <= 32767) return {12, 2};
  return {1, 4};
}

StoredType unsignedValueType(std::uint32_t value) {
  if (value <= 0xFF) return {13, 1};
  if (value <= 0xFFFF) return {11, 2};
  return {10, 4};
}

std::int32_t roadClass(std::int32_t value, bool crossing) {
  if (crossing) return 12;
  const std::int32_t low = value & 0xFF;
  // Only the low byte is compared, so 275 (0x113) also becomes 16, while a value that does not
  // match keeps its upper bits.
  return low == 19 || low == 20 ? 16 : value;
}

void ScaleRange::addObject(const std::uint32_t* scale132, const std::uint32_t* scale133) {
  // A missing scale is final: once smallest is 0 or largest is 0xFFFFFFFF, later calls to min and
  // max cannot move it again.
  smallest = scale132 ? std::min(smallest, *scale132) : 0;
  largest = scale133 ? std::max(largest, *scale133) : 0xFFFFFFFFu;
}

// With 40 bands over y 0 to 1000, y 250 gives band 10, while y 1000 gives 40 and is clamped to 39.
std::uint32_t bandOf(std::int64_t y, std::int64_t cellY0, std::int64_t cellY1, std::uint32_t bands) {
  if (bands == 0 || cellY1 <= cellY0) return 0;
  const double band = double(bands) * (double(y - cellY0) / double(cellY1 - cellY0));
  if (!(band > 0)) return 0;
  // Capping while still a double keeps the cast within the range of the integer type.
  return std::min<std::uint32_t>(bands - 1, static_cast<std::uint32_t>(std::min(band, double(bands))));
}

BandRange bandRange(std::uint32_t kind, const std::int32_t (&box)[4], std::int64_t cellY0, std::int64_t cellY1,
                    std::uint32_t bands) {
  if (kind != 1 && kind != 2 && kind != 4 && kind != 10 && kind != 12) return {};
  return {bandOf(box[1], cellY0, cellY1, bands), bandOf(box[3], cellY0, cellY1, bands), box[0]};
}

BandRange bandRange256(std::uint32_t kind, const std::int32_t (&box)[4], std::int64_t cellY0, std::int64_t cellY1) {
  if (kind != 1 && kind != 2 && kind != 4) return {};
  return {bandOf(box[1], cellY0, cellY1, 256), bandOf(box[3], cellY0, cellY1, 256), box[0]};
}

std::vector<std::uint32_t> bandOrder(std::span<const BandRange> ranges) {
  std::vector<std::uint32_t> order(ranges.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const BandRange &ra = ranges[a], &rb = ranges[b];
    if (ra.first != rb.first) return ra.first < rb.first;
    if (ra.last != rb.last) return ra.last < rb.last;
    return ra.x0 < rb.x0;
  });
  return order;
}

// With 4 bands and the sorted ranges (1,1), (1,1), (1,3), row 1 becomes 0, -1, 2, -1, 3: first
// object 0, two objects ending before band 2 and three before band 4.
std::vector<std::int32_t> gridRows(std::span<const BandRange> sorted, std::uint32_t bands) {
  const std::size_t width = std::size_t(bands) + 1;
  std::vector<std::int32_t> rows(width * bands, -1);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const BandRange& range = sorted[i];
    // A skipped object still uses up its index, so row[0] stays an index into sorted.
    if (range.first >= bands || range.last >= bands) continue;
    std::int32_t* row = rows.data() + width * range.first;
    if (row[0] == -1) row[0] = static_cast<std::int32_t>(i);
    std::int32_t& count = row[range.last + 1];
    count = count == -1 ? 1 : count + 1;
  }
  for (std::uint32_t r = 0; r < bands; ++r) {
    std::int32_t* row = rows.data() + width * r;
    if (row[0] == -1) continue;
    std::int32_t running = 0;
    for (std::uint32_t k = 1; k <= bands; ++k) {
      if (row[k] == -1) continue;
      running += row[k];
      row[k] = running;
    }
  }
  return rows;
}

std::uint32_t boxThreshold(std::uint32_t lineCount) { return lineCount < 500001 ? 2 : 20; }
std::uint32_t secondThreshold(std::uint32_t objectCount) { return objectCount < 500001 ? 4 : 40; }

bool codeTextPool(std::span<const char16_t> wide, std::vector<char16_t>& alphabet, std::vector<std::uint8_t>& pool) {
  alphabet.clear();
  pool.clear();
  for (char16_t c : wide)
    if (c != 0) alphabet.push_back(c);
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  // 254 characters take the indexes 0 to 253, so none can collide with 0xFF. On false the alphabet
  // stays filled but the pool is empty.
  if (alphabet.empty() || alphabet.size() > 254) return false;
  pool.reserve(wide.size());
  for (char16_t c : wide)
    pool.push_back(c == 0 ? 0xFF
                          : static_cast<std::uint8_t>(std::lower_bound(alphabet.begin(), alphabet.end(), c) -
                                                      alphabet.begin()));
  return true;
}

std::int64_t overviewScale(std::uint32_t scaleRecord, int mapType) {
  std::int64_t scale = std::min<std::int64_t>(scaleRecord, 100000000);
  switch (mapType) {
    case 1:
      if (scale == 1500000) scale = 2000000;
      else if (scale == 750000) scale = 600000;
      return scale;
    case 2: return std::min<std::int64_t>(scale, 10000000);
    case 3: return 3000000;
    case 4: return -1;
    default: return scale;
  }
}

std::vector<std::int32_t> overviewRoadClasses(bool roadsOnly, int mapType, std::uint32_t roadSet) {
  if (roadsOnly && mapType == 2) {
    switch (roadSet) {
      case 1: return {9, 10, 16, 19, 20};
      case 2: return {9, 16, 19};
      case 3: return {16};
      default: return {9, 16, 19, 20};
    }
  }
  if (roadSet == 2) return {9, 16, 19};
  return {1, 9, 10, 16, 19, 20};
}

// Halving before adding keeps the sum within 32 bits at the price of some precision: 3 and 5 give
// 1 + 2 = 3.
void boxCentre(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t* x, std::int32_t* y) {
  *x = (x0 >> 1) + (x1 >> 1);
  *y = (y0 >> 1) + (y1 >> 1);
}

}  // namespace kwlib::maptool::bcm
