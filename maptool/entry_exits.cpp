#include "maptool/entry_exits.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "codes/paperchart_codes.h"
#include "kwlib/geometry/direction.h"
#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/cell/cell_cursor.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/packed_stream.h"
#include "kwlib/maptool/streams.h"
#include "kwlib/route/ndx_turn_data.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Write;

namespace mt = kwlib::maptool;

namespace maptool {
namespace {

constexpr std::uint16_t kEntryExitVersion = 1;
constexpr std::uint16_t kRoadClassCode = paper_chart::kClassLineObject;
constexpr std::uint16_t kRoadTypeAttribute = paper_chart::kAttrRoadType;
constexpr std::uint16_t kNoRoadType = 65535;
constexpr std::uint32_t kCoverageField = 40, kCoveragePosition = 41;
constexpr std::uint32_t kRoutingPosition = 43;
constexpr std::uint32_t kConvertedByField = 115;
constexpr std::uint32_t kEntriesField = 107;
constexpr std::uint32_t kMemberRecordSize = 60;
constexpr std::uint32_t kPackedMemberRecordSize = 72;
// Container header places the packed member table touches.
constexpr std::uint32_t kHeaderMemberTable = 40;
constexpr std::uint32_t kHeaderFlags = 88;
constexpr std::uint32_t kHeaderDataEnd = 92;
constexpr std::uint32_t kHeaderPackedTable = 112;
constexpr std::uint32_t kHeaderMovedEntries = 120;
constexpr std::uint32_t kPackedTableFlags = 0x0C;
constexpr std::uint16_t kPackedTableMethod = 2;

// The differences scaled by 100 for precision, brought back into 32 bits
// (same direction) when the points lie far apart.
void directionOf(std::int64_t dx, std::int64_t dy, DirectionRecord* record) {
  dx *= 100;
  dy *= 100;
  while (std::llabs(dx) > INT32_MAX || std::llabs(dy) > INT32_MAX) {
    dx /= 2;
    dy /= 2;
  }
  Direction_Compute(static_cast<std::int32_t>(dx), record, static_cast<std::int32_t>(dy));
}

std::uint16_t degreesOf(const IntPoint& from, const IntPoint& to) {
  DirectionRecord record;
  directionOf(std::int64_t(to.x) - from.x, std::int64_t(to.y) - from.y, &record);
  if (record.azimuth < 0) return 0xFFFF;
  return static_cast<std::uint16_t>((record.azimuth / 65536) & 0x7FFF);
}

bool samePoint(const IntPoint& a, const IntPoint& b) { return a.x == b.x && a.y == b.y; }

void appendRecord(std::vector<EntryExitRecord>* records, const EntryExitRecord& record) {
  if (!records->empty()) {
    const EntryExitRecord& last = records->back();
    if (std::abs(last.edge) == std::abs(record.edge) && last.pointIndex == record.pointIndex && last.x == record.x &&
        last.y == record.y)
      return;
  }
  records->push_back(record);
}

std::uint16_t roadTypeOf(mt::KwDataCell* cell, std::uint32_t object, std::uint16_t* classCode,
                         std::vector<mt::AttributeItem>* items) {
  std::uint32_t count = 0;
  if (!cell->GetAttributes(object, classCode, &count, items, nullptr)) return kNoRoadType;
  for (const mt::AttributeItem& item : *items)
    if (item.code == kRoadTypeAttribute) return static_cast<std::uint16_t>(item.integer);
  return kNoRoadType;
}

IntPoint toGeo(const mt::MapView& view, const mt::CellPoint& p) {
  mt::IntPoint32 geo;
  mt::MapView_DeviceToGeoPoint(&view, {p.x, p.y}, &geo);
  return {geo.x, geo.y};
}

// The points of the coverage cell's inline lines, in object order.
bool coverageBoundary(mt::QnmMap* map, std::vector<IntPoint>* boundary) {
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  bool ok = map->Field(kCoverageField) != -1 && mt::CellCursor_OpenCell(&cursor, 0, map, map->Field(kCoveragePosition));
  if (ok) {
    mt::KwDataCell* cell = cursor.cell.get();
    const std::int32_t objects = cell->GetParams()->objectCount;
    for (std::int32_t o = 0; o < objects; ++o) {
      const auto object = static_cast<std::uint32_t>(o);
      mt::InlineGeometry geometry;
      if (cell->GetObjectInfo(object, nullptr, nullptr, nullptr, nullptr, nullptr) != mt::kClassInlineLine ||
          !cell->GetInlineGeometry(object, &geometry))
        continue;
      for (std::uint32_t i = 0; i < geometry.count; ++i) boundary->push_back(toGeo(cursor.view, geometry.points[i]));
    }
  }
  mt::CellCursor_Free(&cursor);
  return ok && !boundary->empty();
}

bool roadEnds(mt::QnmMap* map, const std::vector<BoundaryBand>& bands, std::int32_t convertedBy,
              const jRgNdxDataXi& turns, std::vector<EntryExitRecord>* records) {
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  if (!mt::CellCursor_OpenCell(&cursor, 0, map, map->Field(kRoutingPosition))) {
    mt::CellCursor_Free(&cursor);
    return false;
  }
  mt::KwDataCell* cell = cursor.cell.get();
  std::vector<mt::AttributeItem> items;
  const auto hasTurns = [&](std::int32_t signedEdge) { return HasTurns(turns, signedEdge); };
  const std::int32_t objects = cell->GetParams()->objectCount;
  for (std::int32_t o = 0; o < objects; ++o) {
    const auto object = static_cast<std::uint32_t>(o);
    if (!cell->ObjectExists(object)) continue;
    std::uint16_t classCode = 0;
    const std::uint16_t roadType = roadTypeOf(cell, object, &classCode, &items);
    if (classCode != kRoadClassCode || !EntryExit_IsRoadType(roadType)) continue;
    const std::int32_t parts = cell->GetPartCount(object);
    for (std::int32_t k = 0; k < parts; ++k) {
      std::uint32_t line = 0, edge = 0, type = 0, count = 0, flags = 0;
      const mt::CellPoint* points = nullptr;
      mt::CellBox box;
      if (!cell->GetPart(object, static_cast<std::uint32_t>(k), &line, &edge, &type, &box, &count, &points, &flags))
        continue;
      RoadPart part;
      part.edge = static_cast<std::int32_t>(edge);
      part.roadType = roadType;
      for (std::uint32_t i = 0; i < count; ++i) part.points.push_back(toGeo(cursor.view, points[i]));
      AddEntryExit(records, part, bands, convertedBy, hasTurns);
    }
  }
  mt::CellCursor_Free(&cursor);
  return true;
}

bool readHeader(cStdFile* file, std::uint8_t (&header)[mt::kContainerHeaderSize]) {
  return cStdFile_Seek(file, 0) && cStdFile_ReadExact(file, header, mt::kContainerHeaderSize);
}

}  // namespace

std::vector<BoundaryBand> EntryExit_Bands(const std::vector<IntPoint>& boundary, std::int32_t halfWidth,
                                          std::int32_t latitudeFactor) {
  std::vector<BoundaryBand> bands;
  for (std::size_t i = 1; i < boundary.size(); ++i) {
    DirectionRecord record;
    directionOf(std::int64_t(boundary[i].x) - boundary[i - 1].x, std::int64_t(boundary[i].y) - boundary[i - 1].y,
                &record);
    BoundaryBand band;
    Segment_Box(&record, latitudeFactor, &boundary[i - 1], &boundary[i], 2 * halfWidth, band.corners);
    band.corners[4] = band.corners[0];
    bands.push_back(band);
  }
  return bands;
}

bool InBoundaryBand(const std::vector<BoundaryBand>& bands, const IntPoint& point) {
  return std::any_of(bands.begin(), bands.end(), [&](const BoundaryBand& band) {
    return PointInPolygon(&point, band.corners, 5, 0, 1) != 0;
  });
}

bool HasTurns(const jRgNdxDataXi& turns, std::int32_t signedEdge) {
  const std::int64_t index = std::int64_t(turns.edgeCount()) + signedEdge;
  if (index <= 0 || index >= 2 * std::int64_t(turns.edgeCount())) return false;
  return (turns.dirWord(static_cast<std::uint32_t>(index)) & 0xF) != 0;
}

bool EntryExit_IsRoadType(std::uint32_t roadType) {
  return (roadType >= 1 && roadType <= 5) || (roadType >= 8 && roadType <= 13) || (roadType >= 16 && roadType <= 20);
}

void AddEntryExit(std::vector<EntryExitRecord>* records, const RoadPart& part, const std::vector<BoundaryBand>& bands,
                  std::int32_t convertedBy, const std::function<bool(std::int32_t)>& hasTurns) {
  std::size_t first = 0, last = part.points.size();
  if (last < 2) return;
  --last;
  if (convertedBy == 0) {
    // Repeated points at either end say nothing about the road's direction.
    while (first < last && samePoint(part.points[first], part.points[first + 1])) ++first;
    while (last > first && samePoint(part.points[last], part.points[last - 1])) --last;
    if (last == first) return;
  }
  const IntPoint& start = part.points[first];
  const IntPoint& end = part.points[last];
  const bool s = InBoundaryBand(bands, start);
  const bool e = InBoundaryBand(bands, end);
  bool addStart = s, addEnd = e;
  if (convertedBy != 0) {
    addStart = s && !hasTurns(-part.edge);
    addEnd = e && !hasTurns(part.edge);
  }
  const std::uint16_t both = s && e ? kEntryExitBothEnds : 0;
  if (addStart) {
    EntryExitRecord record;
    record.x = start.x;
    record.y = start.y;
    record.edge = part.edge;
    record.position = 0.0f;
    record.roadType = part.roadType;
    record.pointIndex = 0;
    record.direction = static_cast<std::uint16_t>(degreesOf(start, part.points[first + 1]) | both);
    appendRecord(records, record);
  }
  if (addEnd) {
    EntryExitRecord record;
    record.x = end.x;
    record.y = end.y;
    record.edge = -part.edge;
    record.position = 1.0f;
    record.roadType = part.roadType;
    record.pointIndex = static_cast<std::int16_t>(last - first);
    record.direction = static_cast<std::uint16_t>(degreesOf(part.points[last - 1], end) | both);
    appendRecord(records, record);
  }
}

std::vector<std::uint8_t> EntryExit_Bytes(const std::vector<EntryExitRecord>& records) {
  platform::bytes::ByteWriter out;
  out.bytes("PMWK", 4);
  out.u16le(kEntryExitVersion);
  out.u16le(0);
  out.zeros(12);
  out.u32le(kEntryExitHeaderSize);
  out.u32le(static_cast<std::uint32_t>(records.size()));
  for (const EntryExitRecord& r : records) {
    out.i32le(r.x);
    out.i32le(r.y);
    out.i32le(r.edge);
    out.f32le(r.position);
    out.u16le(r.roadType);
    out.u16le(0);
    out.f32le(0.0f);
    out.i16le(r.pointIndex);
    out.u16le(r.direction);
    out.u32le(0);
  }
  const auto& bytes = out.data();
  const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return std::vector<std::uint8_t>(begin, begin + bytes.size());
}

bool MakeEntryExits(const jRgNdxDataXi& turns, mt::QnmMap* map, cStdFile* file, std::uint32_t* member) {
  const std::string path = kwlib::stdFileWritingPath(file);
  int error = 0;
  if (path.empty() || !cStdFile_Flush(file) || !map->OpenContainer(nullptr, nullptr, path.c_str(), &error))
    return false;
  std::vector<IntPoint> boundary;
  if (!coverageBoundary(map, &boundary)) return false;
  const std::int32_t convertedBy = map->Field(kConvertedByField) == -1 ? 0 : map->Field(kConvertedByField);
  double latitude = 0;
  map->GetCentre(&latitude, nullptr, nullptr);
  const double cosine = std::cos(latitude * M_PI / 180.0);
  const auto factor = static_cast<std::int32_t>(cosine > 1e-6 ? 65536.0 / cosine : 65536.0);
  const auto bands = EntryExit_Bands(boundary, convertedBy != 0 ? kBandHalfWidthNarrow : kBandHalfWidth, factor);
  std::vector<EntryExitRecord> records;
  if (!roadEnds(map, bands, convertedBy, turns, &records)) return false;

  // The entry/exit member: named by the catalogue, found in the sorted index.
  kwlib::catalog::MapTables& tables = map->tables();
  const std::int32_t name = map->Field(kEntriesField);
  const char* text = name == -1 ? nullptr : kwlib::catalog::textAt(tables, static_cast<std::uint32_t>(name));
  kwlib::catalog::QnmCell record;
  std::uint32_t number = 0;
  if (!text || !kwlib::catalog::findNamedCell(tables, text, &record, &number)) return false;

  const std::vector<std::uint8_t> bytes = EntryExit_Bytes(records);
  std::uint8_t header[mt::kContainerHeaderSize];
  if (!readHeader(file, header)) return false;
  const std::uint32_t end = cStdFile_GetSize(file);
  if (end == kStdFileFailure || !cStdFile_Seek(file, end) ||
      !cStdFile_WriteAll(file, bytes.data(), static_cast<std::uint32_t>(bytes.size())))
    return false;
  record.memberOffset = end;
  record.memberSize = static_cast<std::uint32_t>(bytes.size());
  if (!kwlib::catalog::writeCell(tables.cells, number, record)) return false;
  *member = number;
  const std::uint32_t tableAt = platform::bytes::loadU32le(header + kHeaderMemberTable);
  return cStdFile_Seek(file, tableAt) &&
         cStdFile_WriteAll(file, tables.cells.items, tables.cells.count * kMemberRecordSize);
}

bool ChangeCellTable(mt::QnmMap* map, cStdFile* file, std::uint32_t member) {
  const cArray& cells = map->tables().cells;
  kwlib::catalog::QnmCell entries;
  std::uint8_t header[mt::kContainerHeaderSize];
  if (cells.itemSize != kMemberRecordSize || !kwlib::catalog::readCell(cells, member, &entries) ||
      !readHeader(file, header))
    return false;
  // 60-byte records widened to 72 bytes and packed as one block.
  cArray wide, packed;
  cArray_Init(&wide, 1, 65536);
  cArray_Init(&packed, 1, 65536);
  bool ok = cArray_Assign(&wide, cells.count * kPackedMemberRecordSize, nullptr) != nullptr || cells.count == 0;
  if (ok && cells.count) {
    auto* out = static_cast<std::uint8_t*>(wide.items);
    std::fill(out, out + wide.count, std::uint8_t{0});
    for (std::uint32_t i = 0; i < cells.count; ++i)
      std::copy_n(static_cast<const std::uint8_t*>(cells.items) + std::size_t(i) * kMemberRecordSize,
                  kMemberRecordSize, out + std::size_t(i) * kPackedMemberRecordSize);
  }
  if (ok) {
    KwStreamMemory in(&wide), out(&packed);
    ok = PackedStream_Write(kPackedTableMethod, &in, &out, std::max<std::uint32_t>(wide.count, 1));
  }
  const std::uint32_t tableAt = platform::bytes::loadU32le(header + kHeaderMemberTable);
  const std::uint64_t room = std::uint64_t(cells.count) * kMemberRecordSize;
  ok = ok && packed.count <= room && room - packed.count >= entries.memberSize;
  std::vector<std::uint8_t> moved(entries.memberSize);
  ok = ok && cStdFile_Seek(file, entries.memberOffset) &&
       (moved.empty() || cStdFile_ReadExact(file, moved.data(), entries.memberSize)) &&
       cStdFile_Seek(file, tableAt) && cStdFile_WriteAll(file, packed.items, packed.count);
  const std::uint32_t movedAt = tableAt + packed.count;
  ok = ok && (moved.empty() || cStdFile_WriteAll(file, moved.data(), entries.memberSize));
  if (ok) {
    platform::bytes::storeU32le(header + kHeaderMovedEntries, movedAt);
    platform::bytes::storeU32le(header + kHeaderMovedEntries + 4, entries.memberSize);
    platform::bytes::storeU32le(header + kHeaderPackedTable, tableAt);
    platform::bytes::storeU32le(header + kHeaderPackedTable + 4, packed.count);
    platform::bytes::storeU32le(header + kHeaderMemberTable, 0xFFFFFFFFu);
    platform::bytes::storeU32le(header + kHeaderFlags, platform::bytes::loadU32le(header + kHeaderFlags) | kPackedTableFlags);
    platform::bytes::storeU32le(header + kHeaderDataEnd, movedAt + entries.memberSize);
    ok = cStdFile_Seek(file, 0) && cStdFile_WriteAll(file, header, mt::kContainerHeaderSize);
  }
  cArray_Free(&wide);
  cArray_Free(&packed);
  return ok;
}

}  // namespace maptool
