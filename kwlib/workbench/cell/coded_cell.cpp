/*
 * Opens a coded cell by loading its member into one byte array, checking the header and laying
 * tables over those bytes, then decodes records on request. An object record refers to a row of
 * component records: first an optional stored box, then one reference for each edge, then for some
 * areas a list of numbers. Object queries follow that row to the edges, and the edges to their
 * points and heights. Results are handed out as pointers into work buffers of the cell, so a later
 * call of the same kind, or Clear, overwrites or drops them. Nothing can be read before an open
 * has succeeded.
 */
#include "kwlib/workbench/cell/coded_cell.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "kwlib/packed/scramble.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::workbench {
namespace {

namespace coded = cell::bcm;
using platform::bytes::loadLe;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

constexpr std::uint32_t kCodedParamsRead = 512;
constexpr std::uint32_t kCodedWideGridFlag = 0x01;
constexpr std::uint32_t kCodedValueListFlag = 0x02;
// First byte of the record that opens a value list; without it the record after an area's edges is
// not taken for one.
constexpr std::uint8_t kCodedValueListMark = 0xFF;

// Boxes, points and heights all decode edges by this one set of rules, so their results agree with
// each other.
const coded::LineRules& workbenchLineRules() {
  static const coded::LineRules rules{false, cell::AbsoluteForm::kWhole, false};
  return rules;
}

}  // namespace

// The item size of 1 makes the array's count a byte length, which layTables uses as the limit for
// every table.
CDataCellBcm::CDataCellBcm() : m_triangulation(std::make_unique<TriangulationArea>()) {
  cArray_Init(&m_member, 1, 4096);
}

CDataCellBcm::~CDataCellBcm() { cArray_Free(&m_member); }

// The tables point into m_member, so they must be emptied together with it. The fault record is
// left alone, because Open adopts the reader's fault before it calls this.
void CDataCellBcm::Clear() {
  cArray_Free(&m_member);
  m_params = cell::CellParams{};
  std::fill(std::begin(m_extra), std::end(m_extra), 0);
  m_open = false;
  m_memorySize = 0;
  m_objects = m_components = m_edges = m_coordinates = m_edgeData = m_attributes = m_heights = m_characters =
      m_textBytes = m_overview = m_gridObjects = m_grid = coded::TableBytes{};
  m_wideGrid = false;
  m_textRoom = 0;
  // These work buffers lose their contents here, so pointers handed out earlier must not be used
  // after a reopen.
  m_pointWork.clear();
  m_textWork.clear();
  m_heightWork.clear();
  m_values.clear();
  m_boxObject = -1;
  m_scan = ScanKind::kNone;
}

// The old cell is dropped before the arguments are checked, so a refused call also leaves the cell
// closed.
int CDataCellBcm::Open(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader) {
  Clear();
  ClearFault();
  if (!reader || !name) return 0;
  if (!reader->ReadMember(packed, name, offset, size, &m_member, false)) {
    AdoptFault(reader->LastFault(), 0, name);
    Clear();
    return 0;
  }
  if (layTables(name)) return 1;
  // layTables records its faults with an empty name; the fault is taken here and adopted again
  // with the member's name.
  const StreamFault fault = LastFault();
  Clear();
  AdoptFault(fault, 0, name);
  return 0;
}

// Copies the bytes in, since the grid is decoded in place and the caller's bytes are const. Empty
// input skips the copy and is then refused by layTables.
int CDataCellBcm::OpenBytes(std::span<const std::uint8_t> bytes, const char* name) {
  Clear();
  ClearFault();
  if (!name || (!bytes.empty() && !cArray_Assign(&m_member, static_cast<std::uint32_t>(bytes.size()), bytes.data())))
    return 0;
  if (layTables(name)) return 1;
  Clear();
  return 0;
}

// Lays the tables over the member: every table pair must lie inside it; the
// grid rows present are unscrambled with the key of the name up to its first
// '.'.
bool CDataCellBcm::layTables(const char* name) {
  auto* bytes = static_cast<std::uint8_t*>(m_member.items);
  const std::uint32_t length = m_member.count;
  // The length test must come before the magic is read and before the 268-byte copy below, which
  // would otherwise run past a short member.
  if (!bytes || length < kCodedExtraBlockSize || loadU32le(bytes) != coded::kMagic) {
    RecordFault(FaultKind::kBadMagic, 0, "");
    return false;
  }
  if (loadU16le(bytes + coded::kAtVersion) != coded::kVersionWhole) {
    RecordFault(FaultKind::kBadValue, coded::kAtVersion, "");
    return false;
  }
  std::memcpy(m_extra, bytes, kCodedExtraBlockSize);
  cell::readCellParams(bytes + coded::kAtParams, &m_params);
  // Shifting a 32-bit value by a negative amount or by 32 or more is undefined in C++, so such a
  // cell is refused before any coordinate is decoded.
  if (m_params.shift < 0 || m_params.shift > 31) {
    RecordFault(FaultKind::kBadValue, coded::kAtParams + 72, "");
    return false;
  }
  const std::uint32_t pointSize = m_params.shortCoordinates ? coded::kShortPointSize : coded::kPointSize;
  m_wideGrid = (m_params.flags & kCodedWideGridFlag) != 0;
  struct Pair {
    coded::TableBytes* table;
    std::uint32_t at;
    std::uint32_t itemSize;
  };
  // Each pair in the header is an offset followed by an item count. The point size and the grid
  // form must be known before this list is built, as they choose the item size and, for the grid,
  // which pair is read.
  const Pair pairs[] = {
      {&m_objects, coded::kAtObjects, coded::kObjectSize},
      {&m_components, coded::kAtParts, coded::kPartSize},
      {&m_edges, coded::kAtLines, coded::kLineSize},
      {&m_coordinates, coded::kAtPoints, pointSize},
      {&m_edgeData, coded::kAtGeometry, 1},
      {&m_attributes, coded::kAtAttributes, 1},
      {&m_heights, coded::kAtLineExtras, 2},
      {&m_characters, coded::kAtAlphabet, 2},
      {&m_textBytes, coded::kAtTextPool, 1},
      {&m_overview, coded::kAtOverview, coded::kOverviewSize},
      {&m_gridObjects, coded::kAtCompanion, 3},
      {&m_grid, m_wideGrid ? coded::kAtGrid257 : coded::kAtGrid, m_wideGrid ? coded::kGridRow257 : coded::kGridRow41}};
  for (const Pair& pair : pairs) {
    const std::uint32_t offset = loadU32le(bytes + pair.at), count = loadU32le(bytes + pair.at + 4);
    // The sum is taken in 64 bits: offset 4294967295 with one 3-byte item would wrap to 2 in 32
    // bits and pass. A table that ends exactly at the member's end is accepted.
    if (std::uint64_t(offset) + std::uint64_t(count) * pair.itemSize > length) {
      RecordFault(FaultKind::kBadSize, pair.at, "");
      return false;
    }
    *pair.table = {bytes + offset, count, pair.itemSize};
  }
  // The grid rows present are stored scrambled.
  std::string_view namePart = name ? name : "";
  // "ab.cd.x" gives "ab"; a name without a dot is used whole.
  namePart = namePart.substr(0, namePart.find('.'));
  std::uint8_t key[coded::kKeySize];
  coded::makeCellKey(namePart, key);
  // This changes the member's own bytes, so it must run once for each load, after the grid table
  // has been checked and set.
  Xor_Key31(key, bytes + (m_grid.data - bytes), static_cast<std::uint32_t>(m_grid.size()));

  // A running total of table sizes, not the length of m_member: the narrow grid is counted and the
  // wide one is not.
  m_memorySize = m_objects.size() + (m_wideGrid ? 0 : m_grid.size());
  const std::uint32_t firstNine[] = {coded::kAtParts,    coded::kAtLines,      coded::kAtPoints,
                                     coded::kAtGeometry, coded::kAtAttributes, coded::kAtLineExtras,
                                     coded::kAtAlphabet, coded::kAtTextBuffer, coded::kAtTextPool};
  // Matched by position with the list above. The 0 stands against kAtTextBuffer, so that count
  // adds nothing to the total.
  const std::uint32_t sizes[] = {coded::kPartSize, coded::kLineSize, pointSize, 1, 1, 2, 2, 0, 1};
  for (int i = 0; i < 9; ++i) m_memorySize += std::uint64_t(loadU32le(bytes + firstNine[i] + 4)) * sizes[i];
  // A largest text of 100 gives room for 116; zero or a negative value gives none.
  m_textRoom = m_params.largestText > 0 ? static_cast<std::uint32_t>(m_params.largestText) + 16 : 0;
  try {
    // Room is taken at open time so that a count too large for memory is reported as a fault of
    // the cell, not met later while edges are read.
    m_pointWork.reserve(m_params.largestVertexCount);
  } catch (const std::bad_alloc&) {
    RecordFault(FaultKind::kBadSize, coded::kAtParams + 96, "");
    return false;
  }
  m_open = true;
  return true;
}

// Reads only the head of the member and leaves the cell that is open here unchanged. A null block
// turns the call into a test of the magic and the length.
int CDataCellBcm::ReadParameters(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                                 KwDataReader* reader, std::uint8_t* block) {
  if (!reader || !name || !reader->SelectMember(packed, name, offset, size)) return 0;
  std::uint8_t head[kCodedParamsRead];
  std::uint32_t count = 0;
  const bool read = reader->ReadSelected(head, kCodedParamsRead, &count, nullptr);
  // The member is closed whether or not the read succeeded, so this must stay ahead of the return
  // below.
  reader->CloseMember();
  if (!read || count < coded::kAtParams + cell::kCellParamsSize || loadU32le(head) != coded::kMagic) return 0;
  if (block) std::memcpy(block, head + coded::kAtParams, cell::kCellParamsSize);
  return 1;
}

// The block is a copy of the member's first 268 bytes held by the cell; opening or clearing the
// cell overwrites it.
int CDataCellBcm::GetExtraParameters(const void** out) const {
  if (out) *out = m_open ? m_extra : nullptr;
  return m_open ? 1 : 0;
}

// Built afresh from the current parameters and tables on each call, so it must not be kept across
// a reopen.
coded::CellGeometry CDataCellBcm::geometry() const {
  coded::CellGeometry g = coded::geometryOf(m_params);
  g.lines = m_edges;
  g.points = m_coordinates;
  g.geometry = m_edgeData;
  g.lineExtras = m_heights;
  return g;
}

// Both limits apply: the parameters' object count and the object table itself.
bool CDataCellBcm::object(std::uint32_t index, coded::ObjectRecord* out) const {
  return index < static_cast<std::uint32_t>(m_params.objectCount) && coded::readObject(m_objects, index, out);
}

bool CDataCellBcm::IsObject(std::uint32_t index) const {
  coded::ObjectRecord record;
  return object(index, &record) && record.kind != 0;
}

// Number of component records the stored box takes up ahead of the object's edge references, 0
// when the object has no stored box.
std::uint32_t CDataCellBcm::boxItems(const coded::ObjectRecord& record) const {
  if (!(record.flags & coded::kObjectBox)) return 0;
  return record.flags & coded::kObjectShortBox ? 3 : 4;
}

bool CDataCellBcm::component(const coded::ObjectRecord& record, std::uint32_t k, coded::PartReference* out) const {
  // Reference 100 with a short box puts edge reference 2 at 100 + 3 + 2 = 105. The 64-bit sum
  // cannot wrap back into the table.
  const std::uint64_t index = std::uint64_t(record.reference) + boxItems(record) + k;
  const std::uint8_t* p = index < m_components.count ? m_components.item(static_cast<std::uint32_t>(index)) : nullptr;
  if (!p) return false;
  *out = coded::decodePartReference(static_cast<std::uint32_t>(loadLe(p, 3)));
  return true;
}

bool CDataCellBcm::objectBox(std::uint32_t index, const coded::ObjectRecord& record) {
  // The last box is kept, so asking for the info of an object and then selecting its part decodes
  // it once. The 64-bit m_boxObject keeps the "none" value -1 apart from index 4294967295.
  if (m_boxObject == index) return true;
  // Cleared before the work starts, so that a failure cannot leave m_box marked as valid for some
  // object.
  m_boxObject = -1;
  const coded::CellGeometry cell = geometry();
  CellBox box;
  if (record.flags & coded::kObjectBox) {
    if (!coded::readStoredBox(cell, m_components.bytes(), std::size_t(record.reference) * coded::kPartSize,
                              record.flags & coded::kObjectShortBox, &box))
      return false;
  } else {
    // Without a stored box, the box is the union of the boxes of all the object's edges. An object
    // without edges has none, and one bad edge fails the whole box.
    if (record.count == 0) return false;
    for (std::uint32_t k = 0; k < record.count; ++k) {
      coded::PartReference part;
      coded::LineShape shape;
      if (!component(record, k, &part) || part.line >= static_cast<std::uint32_t>(m_params.edgeCount) ||
          coded::decodeLine(cell, workbenchLineRules(), part.line, 0xFFFFFFFFu, &shape, nullptr) !=
              coded::LineStatus::kOk)
        return false;
      cell::widenCellBox(box, shape.box, k == 0);
    }
  }
  m_box = box;
  m_boxObject = index;
  return true;
}

// Returns 1 for a point, 2 for a line, 3 for an area and 0 when the object is refused. A point
// leaves the box argument untouched. The box handed out is m_box, which the next object's box
// overwrites.
int CDataCellBcm::GetObjectInfo(std::uint32_t index, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                                std::uint32_t* flag) {
  coded::ObjectRecord record;
  if (!object(index, &record)) return 0;
  if (record.kind == coded::kKindPoint) {
    std::int32_t x = 0, y = 0;
    const coded::CellGeometry cell = geometry();
    if (!coded::readPoint(cell, record.reference, &x, &y, nullptr)) return 0;
    if (centre) *centre = cell.toMap(x, y);
  } else if (record.kind == coded::kKindLine || record.kind == coded::kKindArea) {
    if (!objectBox(index, record)) return 0;
    // Halving before adding avoids overflow at large coordinates. Two odd ends lose one unit: 5
    // and 7 give 2 + 3 = 5.
    if (centre) *centre = {(m_box.x0 >> 1) + (m_box.x1 >> 1), (m_box.y0 >> 1) + (m_box.y1 >> 1)};
    if (box) *box = &m_box;
  } else {
    return 0;
  }
  if (partCount) *partCount = 1;
  if (flag) *flag = record.flags & coded::kObjectHeights ? 1 : 0;
  return record.kind == coded::kKindPoint ? 1 : record.kind == coded::kKindLine ? 2 : 3;
}

// A line or area has a single part here, so the part number is ignored; points have no part to
// select.
int CDataCellBcm::SelectPart(std::uint32_t index, std::uint32_t, CellBox* box) {
  coded::ObjectRecord record;
  if (!object(index, &record) || (record.kind != coded::kKindLine && record.kind != coded::kKindArea) ||
      !objectBox(index, record))
    return 0;
  if (box) *box = m_box;
  return 1;
}

int CDataCellBcm::NextRun(std::uint32_t index, std::uint32_t, std::uint32_t* counter, std::uint32_t* edge,
                          std::uint32_t* flags, CellBox* box, std::uint32_t* count, const CellPoint** points) {
  coded::ObjectRecord record;
  coded::PartReference part;
  if (!counter || !object(index, &record) || *counter >= record.count || !component(record, *counter, &part)) return 0;
  // The counter moves on before the edge is decoded, so after a failed or throwing edge the
  // caller's next call continues with the one after it.
  ++*counter;
  if (edge) *edge = part.line;
  std::uint32_t runFlags = part.flags;
  // The edge is decoded only when its box, count or points are wanted. The heights bit is
  // therefore added to the flags only in that case.
  if ((box || points || count) && !GetEdge(part.line, box, count, points, &runFlags)) return 0;
  if (flags) *flags = runFlags;
  return 1;
}

// Adds its heights bit to the caller's flags without clearing them, so the caller must set a
// starting value. The points lie in m_pointWork, which a later call asking for points or a box
// reuses.
int CDataCellBcm::GetEdge(std::uint32_t edge, CellBox* box, std::uint32_t* count, const CellPoint** points,
                          std::uint32_t* flags) {
  if (edge >= static_cast<std::uint32_t>(m_params.edgeCount)) return 0;
  coded::LineShape shape;
  coded::LineStatus status = coded::LineStatus::kFailed;
  try {
    // Only reading the points is bound by the cell's largest point count.
    const std::uint32_t largest = points ? m_params.largestVertexCount : 0xFFFFFFFFu;
    status = coded::decodeLine(geometry(), workbenchLineRules(), edge, largest, &shape,
                               points || box ? &m_pointWork : nullptr);
  } catch (const std::bad_alloc&) {
    throw CodedCellError();
  }
  // An edge over the declared point limit raises an error, while other decoding failures merely
  // return 0. Since the limit is lifted when no points are asked for, a box or count can still be
  // read for such an edge.
  if (status == coded::LineStatus::kTooLong) throw CodedCellError();
  if (status != coded::LineStatus::kOk) return 0;
  if (flags && (shape.flags & coded::kLineHeights)) *flags |= kCodedEdgeHeights;
  if (box) *box = shape.box;
  if (count) *count = shape.count;
  if (points) *points = m_pointWork.data();
  return 1;
}

// Texts are decoded through m_textWork, which each call reuses, with the room computed when the
// cell was opened.
int CDataCellBcm::GetAttributes(std::uint32_t index, std::uint16_t* classCode, std::uint32_t* count,
                                std::vector<AttributeItem>* items) {
  coded::ObjectRecord record;
  if (!object(index, &record)) return 0;
  coded::AttributeRules rules;
  rules.textRoom = m_textRoom;
  return coded::decodeAttributes(m_attributes, record.attributes, {m_characters, m_textBytes}, rules, classCode, count,
                                 items, m_textWork)
             ? 1
             : 0;
}

// The edge is decoded without a point buffer, just to find where its heights are. Null covers a
// bad edge number, a failed decode and an edge whose heights cannot be read.
const std::int16_t* CDataCellBcm::GetEdgeHeights(std::uint32_t edge) const {
  coded::LineShape shape;
  const coded::CellGeometry cell = geometry();
  if (edge >= static_cast<std::uint32_t>(m_params.edgeCount) ||
      coded::decodeLine(cell, workbenchLineRules(), edge, 0xFFFFFFFFu, &shape, nullptr) != coded::LineStatus::kOk ||
      !coded::readLineHeights(cell, shape, m_heightWork))
    return nullptr;
  return m_heightWork.data();
}

bool CDataCellBcm::valueList(std::uint32_t index, std::size_t* at, std::uint32_t* count) const {
  coded::ObjectRecord record;
  if (!(m_params.flags & kCodedValueListFlag) || !object(index, &record) || record.kind != coded::kKindArea)
    return false;
  // The list follows the box and the edge references: reference 100, a full box of 4 and 6 edges
  // put its header at record 110.
  const std::uint64_t item = std::uint64_t(record.reference) + boxItems(record) + record.count;
  const auto bytes = m_components.bytes();
  const std::uint64_t offset = item * coded::kPartSize;
  // The bounds test must come first, since the mark is read from that same record.
  if (offset + coded::kPartSize > bytes.size() || bytes[offset] != kCodedValueListMark) return false;
  const auto n = coded::readTriangleHeader(bytes, static_cast<std::size_t>(offset));
  if (!n) return false;
  *at = static_cast<std::size_t>(offset) + coded::kPartSize;
  *count = *n;
  return true;
}

// An absent list and an empty one both give 0; GetValueList tells them apart by its result.
std::uint32_t CDataCellBcm::GetValueListCount(std::uint32_t index) const {
  std::size_t at = 0;
  std::uint32_t count = 0;
  return valueList(index, &at, &count) ? count : 0;
}

int CDataCellBcm::GetValueList(std::uint32_t index, const void** values) const {
  if (values) *values = nullptr;
  std::size_t at = 0;
  std::uint32_t count = 0;
  // The header counts groups of three, so a count of 4 decodes 12 numbers. They stay in m_values
  // until the next call.
  if (!valueList(index, &at, &count) || !coded::decodeTriangleNumbers(m_components.bytes(), at, 3 * count, m_values))
    return 0;
  if (values) *values = m_values.data();
  return 1;
}

}  // namespace kwlib::workbench
