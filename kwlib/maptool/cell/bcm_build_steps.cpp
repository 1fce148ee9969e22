#include "kwlib/maptool/cell/bcm_build_steps.h"

#include <algorithm>

#include "platform/bytes/byte_io.h"

namespace kwlib::maptool::bcm {
namespace {

constexpr std::uint32_t kBuildMaxLine = 0xFFFFF;
constexpr std::uint32_t kBuildWideLine = 1u << 19;
constexpr std::uint32_t kBuildU24Limit = 1u << 24;

void buildPutU24(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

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
  std::uint32_t value = (line << 5) | (backwards ? 8u : 0u) | (firstRun ? 1u : 2u);
  if (line >= kBuildWideLine) value |= 0x10;
  *record = value & 0xFFFFFFu;
  return true;
}

bool boxRecords(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1, std::vector<std::uint8_t>& out,
                std::uint8_t* objectFlags) {
  if (x0 >= kBuildU24Limit || y0 >= kBuildU24Limit || x1 >= kBuildU24Limit || y1 >= kBuildU24Limit) return false;
  if (x1 < 0xFFFF && y1 < 0xFFFF) {
    for (std::uint32_t v : {x0, y0, x1, y1}) {
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    out.push_back(0);
    *objectFlags |= kShortBoxFlags;
    return true;
  }
  for (std::uint32_t v : {x0, y0, x1, y1}) buildPutU24(out, v);
  *objectFlags |= kBoxFlag;
  return true;
}

StoredType signedValueType(std::int32_t value) {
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
  return low == 19 || low == 20 ? 16 : value;
}

void ScaleRange::addObject(const std::uint32_t* scale132, const std::uint32_t* scale133) {
  smallest = scale132 ? std::min(smallest, *scale132) : 0;
  largest = scale133 ? std::max(largest, *scale133) : 0xFFFFFFFFu;
  if (!scale133) largest = 0xFFFFFFFFu;
}

std::uint32_t bandOf(std::int64_t y, std::int64_t cellY0, std::int64_t cellY1, std::uint32_t bands) {
  if (bands == 0 || cellY1 <= cellY0) return 0;
  const double band = double(bands) * (double(y - cellY0) / double(cellY1 - cellY0));
  if (!(band > 0)) return 0;
  return std::min<std::uint32_t>(bands - 1, static_cast<std::uint32_t>(std::min(band, double(bands))));
}

std::vector<std::int32_t> gridRows(std::span<const BandRange> sorted, std::uint32_t bands) {
  const std::size_t width = std::size_t(bands) + 1;
  std::vector<std::int32_t> rows(width * bands, -1);
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const BandRange& range = sorted[i];
    if (range.first >= bands || range.last >= bands) continue;
    std::int32_t* row = rows.data() + width * range.first;
    if (row[0] == -1) row[0] = static_cast<std::int32_t>(i);
    std::int32_t& count = row[range.last + 1];
    count = count == -1 ? 1 : count + 1;
  }
  for (std::uint32_t r = 0; r < bands; ++r) {
    std::int32_t* row = rows.data() + width * r;
    if (row[0] == -1) continue;
    // Every value of a used row is a count: the grid walk starts a row's run
    // past its value at the first band asked for, whichever band that is.
    std::int32_t running = 0;
    for (std::uint32_t k = 1; k <= bands; ++k) {
      if (row[k] != -1) running += row[k];
      row[k] = running;
    }
  }
  return rows;
}

void boxCentre(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t* x, std::int32_t* y) {
  *x = (x0 >> 1) + (x1 >> 1);
  *y = (y0 >> 1) + (y1 >> 1);
}

}  // namespace kwlib::maptool::bcm
