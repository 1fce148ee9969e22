#include "export/job/record_orders.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "platform/bytes/byte_io.h"

namespace {

// 3^19: below it every code still has room for another split.
constexpr std::uint32_t kDeepestCode = 1162261467;

template <class T>
int signedOrder(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The stored bytes of level, class, priority, scamin and scamax.
void recordBytes(const ExportObjectRecord& r, std::uint8_t out[16]) {
  platform::bytes::BytePutter put(out);
  put.u16le(r.level);
  put.u16le(r.objectClass);
  put.u32le(static_cast<std::uint32_t>(r.priority));
  put.u32le(static_cast<std::uint32_t>(r.scamin));
  put.u32le(static_cast<std::uint32_t>(r.scamax));
}

std::uint32_t layerRank(std::uint32_t word) { return (word & 1) ? word >> 8 : 0xFFFFFFFFu; }

}  // namespace

int CompareObjectRecordsBytes(const ExportObjectRecord& a, const ExportObjectRecord& b) {
  if (const int c = signedOrder(a.category, b.category)) return c;
  std::uint8_t ba[16], bb[16];
  recordBytes(a, ba);
  recordBytes(b, bb);
  return std::memcmp(ba, bb, sizeof ba);
}

int CompareObjectRecordsFields(const ExportObjectRecord& a, const ExportObjectRecord& b) {
  if (const int c = signedOrder(a.category, b.category)) return c;
  if (const int c = signedOrder(static_cast<std::int16_t>(a.level), static_cast<std::int16_t>(b.level))) return c;
  if (const int c = signedOrder(static_cast<std::int16_t>(a.objectClass), static_cast<std::int16_t>(b.objectClass)))
    return c;
  if (const int c = signedOrder(a.priority, b.priority)) return c;
  if (const int c = signedOrder(a.scamin, b.scamin)) return c;
  return signedOrder(a.scamax, b.scamax);
}

namespace {

// Every field of a record but its row: the records the orders find equal.
struct ObjectGroupKey {
  std::uint16_t level, objectClass;
  std::int32_t priority, scamin, scamax, category;
  bool operator==(const ObjectGroupKey&) const = default;
};

ObjectGroupKey groupKey(const ExportObjectRecord& r) {
  return {r.level, r.objectClass, r.priority, r.scamin, r.scamax, r.category};
}

struct ObjectGroupHash {
  std::size_t operator()(const ObjectGroupKey& k) const {
    std::uint64_t h = (std::uint64_t{k.level} << 16 | k.objectClass) * 0x9E3779B97F4A7C15ull;
    for (const std::int32_t v : {k.priority, k.scamin, k.scamax, k.category})
      h = (h ^ static_cast<std::uint32_t>(v)) * 0x100000001B3ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

}  // namespace

void OrderObjectRecords(std::vector<ExportObjectRecord>& records,
                        int (*compare)(const ExportObjectRecord&, const ExportObjectRecord&)) {
  // Each group's first record stands for it; the groups are sorted, and the
  // records dealt out to them in the order they come.
  std::unordered_map<ObjectGroupKey, std::uint32_t, ObjectGroupHash> groupOfKey;
  std::vector<std::uint32_t> groupOfRecord(records.size()), firstOfGroup;
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto [at, added] = groupOfKey.try_emplace(groupKey(records[i]), static_cast<std::uint32_t>(sizes.size()));
    if (added) {
      firstOfGroup.push_back(static_cast<std::uint32_t>(i));
      sizes.push_back(0);
    }
    groupOfRecord[i] = at->second;
    ++sizes[at->second];
  }
  std::vector<std::uint32_t> groups(sizes.size());
  std::iota(groups.begin(), groups.end(), 0u);
  std::sort(groups.begin(), groups.end(), [&](std::uint32_t a, std::uint32_t b) {
    return compare(records[firstOfGroup[a]], records[firstOfGroup[b]]) < 0;
  });
  std::vector<std::size_t> next(sizes.size());
  std::size_t offset = 0;
  for (const std::uint32_t group : groups) {
    next[group] = offset;
    offset += sizes[group];
  }
  std::vector<ExportObjectRecord> ordered(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) ordered[next[groupOfRecord[i]]++] = records[i];
  records.swap(ordered);
}

int CompareLayerRecords(const LayerRecordKey& a, const LayerRecordKey& b) {
  if (const int c = signedOrder(layerRank(a.referenceWord), layerRank(b.referenceWord))) return c;
  if (const int c = signedOrder(b.referenceWord & 6u, a.referenceWord & 6u)) return c;
  return signedOrder(a.weight, b.weight);
}

namespace {

// The ternary split over the points of one box at a time: each box's points
// are kept together (in their index order, so weights add up in the same
// order as a pass over all points would), and a split reads only its own
// box's points. A pass over every point for each box made the split grow
// with the number of points times the number of boxes.
class TernarySplit {
 public:
  TernarySplit(const SplitPoint* points, std::uint32_t* codes, const double* weights, double limit,
               std::size_t count)
      : m_points(points), m_codes(codes), m_weights(weights), m_limit(limit) {
    m_second.reserve(count);
  }

  void split(std::uint32_t* begin, std::uint32_t* end, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax,
             std::int32_t ymax, std::uint32_t code) {
    while (code < kDeepestCode) {
      const bool alongX = std::int64_t{xmax} - xmin > std::int64_t{ymax} - ymin;
      const std::int32_t middle = static_cast<std::int32_t>(
          alongX ? (std::int64_t{xmin} + xmax) / 2 : (std::int64_t{ymin} + ymax) / 2);
      const std::uint32_t first = 3 * code + 1, second = 3 * code + 2;
      double firstWeight = 0, secondWeight = 0;
      std::uint32_t* firstEnd = begin;
      m_second.clear();
      for (std::uint32_t* at = begin; at != end; ++at) {
        const std::uint32_t i = *at;
        const std::int32_t v = alongX ? m_points[i].x : m_points[i].y;
        if (v < middle) {
          m_codes[i] = first;
          firstWeight += m_weights[i];
          *firstEnd++ = i;
        } else {
          m_codes[i] = second;
          secondWeight += m_weights[i];
          m_second.push_back(i);
        }
      }
      std::copy(m_second.begin(), m_second.end(), firstEnd);
      if (firstWeight > m_limit) {
        if (alongX) split(begin, firstEnd, xmin, ymin, middle, ymax, first);
        else split(begin, firstEnd, xmin, ymin, xmax, middle, first);
      }
      if (secondWeight <= m_limit) return;
      if (alongX) xmin = middle;
      else ymin = middle;
      begin = firstEnd;
      code = second;
    }
  }

 private:
  const SplitPoint* m_points;
  std::uint32_t* m_codes;
  const double* m_weights;
  double m_limit;
  std::vector<std::uint32_t> m_second;  // a split's second half, before it goes behind the first
};

}  // namespace

void SplitPointsTernary(std::uint32_t count, const SplitPoint* points, std::uint32_t* codes, const double* weights,
                        std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax, double limit,
                        std::uint32_t code) {
  std::vector<std::uint32_t> members;
  for (std::uint32_t i = 0; i < count; ++i)
    if (codes[i] == code) members.push_back(i);
  TernarySplit(points, codes, weights, limit, members.size())
      .split(members.data(), members.data() + members.size(), xmin, ymin, xmax, ymax, code);
}
