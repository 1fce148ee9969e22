#include "kwlib/maptool/cell/bcm_point_table.h"

#include <algorithm>

#include "kwlib/array/array_ops.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool::bcm {

void SharedPointList::sort() {
  std::sort(m_points.begin(), m_points.end(),
            [](const Entry& a, const Entry& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  m_points.erase(std::unique(m_points.begin(), m_points.end(),
                             [](const Entry& a, const Entry& b) { return a.x == b.x && a.y == b.y; }),
                 m_points.end());
}

const SharedPointList::Entry* SharedPointList::find(std::uint32_t x, std::uint32_t y) const {
  const auto at = std::lower_bound(m_points.begin(), m_points.end(), Entry{x, y, -1},
                                   [](const Entry& a, const Entry& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  return at != m_points.end() && at->x == x && at->y == y ? &*at : nullptr;
}

SharedPointList::Entry* SharedPointList::find(std::uint32_t x, std::uint32_t y) {
  return const_cast<Entry*>(static_cast<const SharedPointList*>(this)->find(x, y));
}

std::int32_t SharedPointList::lineEndIndex(cArray* pointTable, bool shortCoordinates, std::uint32_t x,
                                           std::uint32_t y) {
  Entry* entry = find(x, y);
  if (!entry) return -1;
  if (entry->index >= 0) return entry->index;
  if (pointTable->count >= kLinePointLimit) return -1;
  const std::int32_t index = appendTablePoint(pointTable, shortCoordinates, x, y);
  if (index >= 0) entry->index = index;
  return index;
}

std::int32_t SharedPointList::pointObjectIndex(cArray* pointTable, bool shortCoordinates, std::uint32_t x,
                                               std::uint32_t y) const {
  if (!find(x, y) || pointTable->count >= kObjectPointLimit) return -1;
  return appendTablePoint(pointTable, shortCoordinates, x, y);
}

std::int32_t appendTablePoint(cArray* pointTable, bool shortCoordinates, std::uint32_t x, std::uint32_t y) {
  const std::uint32_t limit = shortCoordinates ? 0x10000u : kObjectPointLimit;
  const std::uint16_t itemSize = shortCoordinates ? 4 : 6;
  if (x >= limit || y >= limit || pointTable->itemSize != itemSize) return -1;
  std::uint32_t index = 0;
  auto* item = static_cast<std::uint8_t*>(kwlib::detail::arrayAddMany(pointTable, 1, nullptr, &index));
  if (!item) return -1;
  const std::uint32_t width = shortCoordinates ? 2 : 3;
  platform::bytes::storeLe(item, x, width);
  platform::bytes::storeLe(item + width, y, width);
  return static_cast<std::int32_t>(index);
}

}  // namespace kwlib::maptool::bcm
