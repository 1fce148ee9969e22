/*
 * Packs and unpacks the node and way records, in which one 32-bit word holds a coordinate beside a
 * mark bit, or a 24-bit value beside eight flag bits. The setters test the range before they
 * write, so a refused call leaves the record as it was; the readers strip the neighbouring bits.
 */
#include "import/osm/osm_records.h"

namespace {

std::int32_t signed31(std::uint32_t word) {
  const std::uint32_t bits = word & kOsmCoordinateMask;
  // The shift left puts bit 30 in the sign place and the shift back copies it down: 0x7FFFFFFF
  // becomes 0xFFFFFFFE, which is -2, and then -1.
  return static_cast<std::int32_t>(bits << 1) >> 1;
}

bool fits31(std::int32_t v) { return v >= kOsmMinCoordinate && v <= kOsmMaxCoordinate; }

}  // namespace

std::int32_t OsmNodeX(const OsmNodeRecord& record) { return signed31(record.x); }
std::int32_t OsmNodeY(const OsmNodeRecord& record) { return signed31(record.y); }

bool SetNodePosition(OsmNodeRecord& record, std::int32_t x, std::int32_t y) {
  if (!fits31(x) || !fits31(y)) return false;
  record.x = (record.x & kOsmUseMark) | (static_cast<std::uint32_t>(x) & kOsmCoordinateMask);
  record.y = (record.y & kOsmUseMark) | (static_cast<std::uint32_t>(y) & kOsmCoordinateMask);
  return true;
}

int OsmNodeUse(const OsmNodeRecord& record) {
  return ((record.x & kOsmUseMark) ? 1 : 0) + ((record.y & kOsmUseMark) ? 2 : 0);
}

std::uint32_t BumpNodeUse(OsmNodeRecord& record) {
  if (OsmNodeUse(record) == 0) {
    record.x |= kOsmUseMark;
  } else {
    record.x |= kOsmUseMark;
    record.y |= kOsmUseMark;
  }
  return record.y;
}

int SameNeighbours(const OsmNodeRecord& record, std::uint32_t previous, std::uint32_t next) {
  return (record.link == previous && record.next == next) || (record.link == next && record.next == previous) ? 1 : 0;
}

bool SetWayObject(OsmWayRecord& record, std::uint32_t value) {
  if (value > kOsmMax24) return false;
  // The mask 0xFE drops the old bit 0, so storing 0 clears it. Value 5 over 0x02 gives 0x503:
  // 0x500, the kept 0x02 and bit 0.
  record.object = (value << 8) | (record.object & 0xFE) | (value != 0 ? kOsmWayHasObject : 0);
  return true;
}

std::uint32_t OsmWayObjectValue(const OsmWayRecord& record) { return record.object >> 8; }

bool SetWayContour(OsmWayRecord& record, std::uint32_t contour) {
  if (contour > kOsmMax24) return false;
  record.use = (contour << 8) | (record.use & 0xFF);
  return true;
}

std::uint32_t OsmWayContour(const OsmWayRecord& record) { return record.use >> 8; }

int CompareById(const OsmNodeRecord& a, const OsmNodeRecord& b) { return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0); }

int CompareNodePositions(const OsmNodeRecord& a, const OsmNodeRecord& b) {
  // Comparing the raw words would let the mark bits decide the order.
  const std::int32_t ax = OsmNodeX(a), bx = OsmNodeX(b);
  if (ax != bx) return ax < bx ? -1 : 1;
  const std::int32_t ay = OsmNodeY(a), by = OsmNodeY(b);
  return ay < by ? -1 : (ay > by ? 1 : 0);
}
