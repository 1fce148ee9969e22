/*
 * Orders the export's records and divides weighted points into cells. The comparers return
 * negative, zero or positive and test their keys in turn, the first difference deciding. The
 * splitter works in place on the caller's code array, where a point's code names the cell it
 * currently lies in.
 */
#include "export/record_orders.h"

#include <cstring>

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

// An even word gets the largest rank, so it sorts after odd ones, which rank by the bits above the
// low byte.
std::uint32_t layerRank(std::uint32_t word) { return (word & 1) ? word >> 8 : 0xFFFFFFFFu; }

}  // namespace

// Category compares as a number, the rest as little-endian bytes: level 256 (00 01) comes before
// level 1 (01 00).
int CompareObjectRecordsBytes(const ExportObjectRecord& a, const ExportObjectRecord& b) {
  if (const int c = signedOrder(a.category, b.category)) return c;
  std::uint8_t ba[16], bb[16];
  recordBytes(a, ba);
  recordBytes(b, bb);
  return std::memcmp(ba, bb, sizeof ba);
}

int CompareObjectRecordsFields(const ExportObjectRecord& a, const ExportObjectRecord& b) {
  if (const int c = signedOrder(a.category, b.category)) return c;
  // Read as signed, level 0xFFFF is -1 and sorts before 0.
  if (const int c = signedOrder(static_cast<std::int16_t>(a.level), static_cast<std::int16_t>(b.level))) return c;
  if (const int c = signedOrder(static_cast<std::int16_t>(a.objectClass), static_cast<std::int16_t>(b.objectClass)))
    return c;
  if (const int c = signedOrder(a.priority, b.priority)) return c;
  if (const int c = signedOrder(a.scamin, b.scamin)) return c;
  return signedOrder(a.scamax, b.scamax);
}

int CompareLayerRecords(const LayerRecordKey& a, const LayerRecordKey& b) {
  if (const int c = signedOrder(layerRank(a.referenceWord), layerRank(b.referenceWord))) return c;
  // The swapped arguments put larger values of these two bits first.
  if (const int c = signedOrder(b.referenceWord & 6u, a.referenceWord & 6u)) return c;
  return signedOrder(a.weight, b.weight);
}

// Only points whose code equals the starting code are touched. A cell splits again while its
// weight exceeds the limit; coincident points stop at the depth bound.
void SplitPointsTernary(std::uint32_t count, const SplitPoint* points, std::uint32_t* codes, const double* weights,
                        std::int32_t xmin, std::int32_t ymin, std::int32_t xmax, std::int32_t ymax, double limit,
                        std::uint32_t code) {
  while (code < kDeepestCode) {
    // 64-bit arithmetic keeps the box's width and sums from overflowing.
    const bool alongX = std::int64_t{xmax} - xmin > std::int64_t{ymax} - ymin;
    const std::int32_t middle = static_cast<std::int32_t>(
        alongX ? (std::int64_t{xmin} + xmax) / 2 : (std::int64_t{ymin} + ymax) / 2);
    // Cell 0 yields 1 and 2, cell 1 yields 4 and 5, so no two cells share a code.
    const std::uint32_t first = 3 * code + 1, second = 3 * code + 2;
    double firstWeight = 0, secondWeight = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
      if (codes[i] != code) continue;
      const std::int32_t v = alongX ? points[i].x : points[i].y;
      if (v < middle) {
        codes[i] = first;
        firstWeight += weights[i];
      } else {
        codes[i] = second;
        secondWeight += weights[i];
      }
    }
    if (firstWeight > limit) {
      if (alongX) SplitPointsTernary(count, points, codes, weights, xmin, ymin, middle, ymax, limit, first);
      else SplitPointsTernary(count, points, codes, weights, xmin, ymin, xmax, middle, limit, first);
    }
    // The second half continues in this loop instead of recursing.
    if (secondWeight <= limit) return;
    if (alongX) xmin = middle;
    else ymin = middle;
    code = second;
  }
}
