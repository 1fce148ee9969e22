#include "chart/model/nodes_by_position.h"

#include <algorithm>

#include "chart/model/detail/element_rows.h"

namespace chart::model {

namespace {
constexpr std::size_t kFirstBuckets = 1024;
}

namespace detail {
thread_local std::uint64_t t_nodePositionReads = 0;
}

std::uint64_t nodePositionReads() { return detail::t_nodePositionReads; }

NodesByPosition::NodesByPosition(const ChTopology* topology, std::vector<ChExtent> region)
    : m_topology(topology), m_region(std::move(region)), m_limited(true) {
  if (m_region.empty()) return;
  ChExtent extent = m_region.front();
  for (const ChExtent& box : m_region)
    extent = {std::min(extent.xmin, box.xmin), std::min(extent.ymin, box.ymin), std::max(extent.xmax, box.xmax),
              std::max(extent.ymax, box.ymax)};
  m_regionExtent = extent;
  m_cellsPerUnitX = kRegionCells / (static_cast<double>(extent.xmax) - extent.xmin + 1);
  m_cellsPerUnitY = kRegionCells / (static_cast<double>(extent.ymax) - extent.ymin + 1);
  m_regionCells.assign(kRegionCells * kRegionCells, false);
  // A point of a box falls in a cell between those of the box's corners: the
  // cell of a coordinate never falls as the coordinate grows.
  for (const ChExtent& box : m_region) {
    if (box.xmin > box.xmax || box.ymin > box.ymax) continue;
    for (int row = cellRow(box.ymin); row <= cellRow(box.ymax); ++row)
      for (int column = cellColumn(box.xmin); column <= cellColumn(box.xmax); ++column)
        m_regionCells[static_cast<std::size_t>(row * kRegionCells + column)] = true;
  }
}

int NodesByPosition::cellColumn(std::int32_t x) const {
  const double cell = (static_cast<double>(x) - m_regionExtent.xmin) * m_cellsPerUnitX;
  return std::clamp(static_cast<int>(cell), 0, kRegionCells - 1);
}

int NodesByPosition::cellRow(std::int32_t y) const {
  const double cell = (static_cast<double>(y) - m_regionExtent.ymin) * m_cellsPerUnitY;
  return std::clamp(static_cast<int>(cell), 0, kRegionCells - 1);
}

std::size_t NodesByPosition::bucketOf(_xy_ point) const {
  const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(point.x)} << 32) | static_cast<std::uint32_t>(point.y);
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> m_shift);
}

void NodesByPosition::rehash(std::size_t buckets) {
  int bits = 0;
  while ((std::size_t{1} << bits) < buckets) ++bits;
  m_shift = 64 - bits;
  m_heads.assign(std::size_t{1} << bits, 0);
  const std::int32_t filedUpTo = m_filedUpTo;
  m_filed = 0;
  for (std::int32_t node = 1; node < filedUpTo; ++node)
    if (m_bucketOf[static_cast<std::size_t>(node)] >= 0) {
      m_bucketOf[static_cast<std::size_t>(node)] = -1;
      file(node);
    }
}

void NodesByPosition::file(std::int32_t node) {
  const auto at = static_cast<std::size_t>(node);
  if (at >= m_next.size()) {
    m_next.resize(at + 1, 0);
    m_bucketOf.resize(at + 1, -1);
  }
  const ChNodeRecord& record = m_topology->tables->nodes.records[node];
  const std::size_t bucket = bucketOf(_xy_{record.x, record.y});
  m_next[at] = m_heads[bucket];
  m_heads[bucket] = node;
  m_bucketOf[at] = static_cast<std::int64_t>(bucket);
  ++m_filed;
  ++detail::t_nodePositionReads;
}

void NodesByPosition::unfile(std::int32_t node) {
  const auto at = static_cast<std::size_t>(node);
  if (at >= m_bucketOf.size() || m_bucketOf[at] < 0) return;
  std::int32_t* link = &m_heads[static_cast<std::size_t>(m_bucketOf[at])];
  while (*link != 0 && *link != node) link = &m_next[static_cast<std::size_t>(*link)];
  if (*link == node) *link = m_next[at];
  m_bucketOf[at] = -1;
  --m_filed;
}

bool NodesByPosition::inRegion(_xy_ point) const {
  if (!m_limited) return true;
  const ChExtent& extent = m_regionExtent;
  if (point.x < extent.xmin || point.x > extent.xmax || point.y < extent.ymin || point.y > extent.ymax) return false;
  if (!m_regionCells[static_cast<std::size_t>(cellRow(point.y) * kRegionCells + cellColumn(point.x))]) return false;
  return std::any_of(m_region.begin(), m_region.end(), [point](const ChExtent& box) {
           return point.x >= box.xmin && point.x <= box.xmax && point.y >= box.ymin && point.y <= box.ymax;
         });
}

void NodesByPosition::fileAppended() {
  const std::int32_t count = m_topology->tables->nodes.count;
  if (m_heads.empty())
    rehash(std::max<std::size_t>(kFirstBuckets, m_limited ? 0 : 2 * static_cast<std::size_t>(std::max(count, 1))));
  // Grown once for all the nodes to file rather than a node at a time: the
  // first look-up files the whole chart.
  if (static_cast<std::size_t>(count) > m_next.size()) {
    m_next.resize(static_cast<std::size_t>(count), 0);
    m_bucketOf.resize(static_cast<std::size_t>(count), -1);
  }
  const ChNodeRecord* records = m_topology->tables->nodes.records;
  for (; m_filedUpTo < count; ++m_filedUpTo) {
    if (m_limited && !inRegion(_xy_{records[m_filedUpTo].x, records[m_filedUpTo].y})) continue;
    if (2 * (m_filed + 1) > m_heads.size()) rehash(2 * m_heads.size());
    file(m_filedUpTo);
  }
}

void NodesByPosition::refile(std::int32_t node) {
  if (!m_topology || !m_topology->tables || node <= 0 || node >= m_filedUpTo) return;  // filed when next asked
  unfile(node);
  const ChNodeRecord& record = m_topology->tables->nodes.records[node];
  if (inRegion(_xy_{record.x, record.y})) file(node);
}

NodesByPosition::Found NodesByPosition::find(_xy_ point) {
  Found found;
  if (!m_topology || !m_topology->tables) return found;
  if (!inRegion(point)) return scan(point);
  fileAppended();
  const ChNodeGroup& nodes = m_topology->tables->nodes;
  for (std::int32_t node = m_heads[bucketOf(point)]; node != 0; node = m_next[static_cast<std::size_t>(node)]) {
    ++detail::t_nodePositionReads;
    if (node >= nodes.count) continue;
    const ChNodeRecord& record = nodes.records[node];
    if (!(record.flags & kChNodeLive) || record.x != point.x || record.y != point.y) continue;
    if (nodes.crossRefs && nodes.crossRefs[node].elementUserCount > 0 &&
        (found.firstUsed == 0 || node < found.firstUsed))
      found.firstUsed = node;
    found.lastLive = std::max(found.lastLive, node);
  }
  return found;
}

NodesByPosition::Found NodesByPosition::scan(_xy_ point) const {
  Found found;
  const ChNodeGroup& nodes = m_topology->tables->nodes;
  detail::t_nodePositionReads += static_cast<std::uint64_t>(std::max(nodes.count - 1, 0));
  for (std::int32_t node = 1; node < nodes.count; ++node) {
    const ChNodeRecord& record = nodes.records[node];
    if (!(record.flags & kChNodeLive) || record.x != point.x || record.y != point.y) continue;
    if (nodes.crossRefs && nodes.crossRefs[node].elementUserCount > 0 && found.firstUsed == 0) found.firstUsed = node;
    found.lastLive = node;
  }
  return found;
}

std::int32_t NodesByPosition::usedAt(_xy_ point) { return find(point).firstUsed; }

std::int32_t NodesByPosition::anyAt(_xy_ point) {
  const Found found = find(point);
  return found.firstUsed != 0 ? found.firstUsed : found.lastLive;
}

}  // namespace chart::model
