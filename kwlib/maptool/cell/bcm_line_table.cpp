#include "kwlib/maptool/cell/bcm_line_table.h"

#include <algorithm>
#include <vector>

#include "kwlib/array/array_ops.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/bcm_records.h"
#include "kwlib/maptool/cell/bcm_coding.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool::bcm {
namespace {

namespace records = kwlib::cell::bcm;

constexpr std::uint32_t kLineStartLimit = 1u << 20;
constexpr std::uint32_t kBoxValueLimit = 1u << 24;

bool lineTablePutRecord(cArray* lines, const records::LineRecord& record) {
  auto* item = static_cast<std::uint8_t*>(kwlib::detail::arrayAddMany(lines, 1, nullptr, nullptr));
  if (!item) return false;
  records::putLine(item, record);
  return true;
}

bool lineTableAppendBytes(cArray* array, const std::vector<std::uint8_t>& bytes) {
  if (bytes.empty()) return true;
  const auto items = static_cast<std::uint32_t>(bytes.size() / array->itemSize);
  return kwlib::detail::arrayAddMany(array, items, bytes.data(), nullptr) != nullptr;
}

void lineTablePutLe(std::vector<std::uint8_t>& out, std::uint32_t value, std::uint32_t width) {
  for (std::uint32_t i = 0; i < width; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

bool appendZeroLine(cArray* lines) { return lineTablePutRecord(lines, records::LineRecord{}); }

bool appendLine(const LineTables& t, SharedPointList& ends, std::span<const cell::CellPoint> reduced,
                std::span<const std::int16_t> heights) {
  const std::size_t n = reduced.size();
  if (n < 2 || n > kMaxLinePoints) return appendZeroLine(t.lines);
  const auto endIndex = [&](const cell::CellPoint& p) {
    return p.x < 0 || p.y < 0 ? -1
                              : ends.lineEndIndex(t.points, t.shortCoordinates, static_cast<std::uint32_t>(p.x),
                                                  static_cast<std::uint32_t>(p.y));
  };
  const std::int32_t first = endIndex(reduced.front());
  const std::int32_t last = endIndex(reduced.back());
  if (first < 0 || last < 0) return false;
  records::LineRecord record;
  record.start = static_cast<std::uint32_t>(first);
  record.end = static_cast<std::uint32_t>(last);
  std::vector<std::uint8_t> bytes;
  if (n > 2) {
    record.flags = records::kLineCoded;
    if (n > t.boxThreshold) {
      std::int32_t x0 = reduced[0].x, y0 = reduced[0].y, x1 = x0, y1 = y0;
      for (const cell::CellPoint& p : reduced) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
      }
      if (x0 < 0 || y0 < 0 || std::uint32_t(x1) >= kBoxValueLimit || std::uint32_t(y1) >= kBoxValueLimit) return false;
      const bool shortBox = x1 < 0xFFFF && y1 < 0xFFFF;
      record.flags |= records::kLineBox | (shortBox ? records::kLineShortBox : 0);
      for (std::int32_t v : {x0, y0, x1, y1}) lineTablePutLe(bytes, static_cast<std::uint32_t>(v), shortBox ? 2 : 3);
    }
    lineTablePutLe(bytes, static_cast<std::uint32_t>(last), 3);
    if (!putCountCode(bytes, static_cast<std::uint32_t>(n - 2))) return false;
    putLinePoints(bytes, reduced.front(), reduced.subspan(1, n - 2));
  }
  if (!heights.empty()) {
    if (heights.size() != n || t.extras->count >= kLineStartLimit) return false;
    std::vector<std::uint8_t> extra;
    lineTablePutLe(extra, static_cast<std::uint32_t>(first), 4);
    for (std::int16_t h : heights) lineTablePutLe(extra, static_cast<std::uint16_t>(h), 2);
    record.start = t.extras->count;
    record.flags |= records::kLineHeights;
    if (!lineTableAppendBytes(t.extras, extra)) return false;
  }
  // The geometry is placed once the start is known: a far record carries its high bits.
  if (n > 2 && (!records::placeLineGeometry(t.geometry->count, record, bytes) || !lineTableAppendBytes(t.geometry, bytes)))
    return false;
  return record.start < kLineStartLimit && lineTablePutRecord(t.lines, record);
}

}  // namespace kwlib::maptool::bcm
