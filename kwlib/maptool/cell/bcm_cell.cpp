/*
 * Keeps one coded map cell as packed tables and decodes its objects, lines, heights, attributes
 * and triangles on request. Most queries start at object(), which reads the object record; its
 * kind then decides what the reference means. For lines and areas it is an index into the 3-byte
 * part records, which name lines; for inline kinds it is a byte offset into the geometry table.
 * Results are decoded into scratch members shared by all objects, so a returned pointer lasts only
 * until a later query refills that member. The last box and the last inline shape are cached by
 * object index, and Clear has to forget both before the tables hold another cell.
 */
#include "kwlib/maptool/cell/bcm_cell.h"

#include <algorithm>
#include <cstring>

#include "kwlib/maptool/cell/bcm_coding.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::maptool {
namespace {

namespace layout = cell::bcm;
using platform::bytes::loadLe;
using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// Stands in the first value of a group's range when the group has no entries of that sort.
constexpr std::uint32_t kBcmNoFirst = 0xFFFFFFFFu;
constexpr std::uint16_t kBcmHeightsMark = 0x7FFF;

void initBcmTable(cArray& array, std::uint16_t itemSize) { cArray_Init(&array, itemSize, 256); }

// Boxes, point lists and heights are all decoded under this one set of rules, so that they agree
// about the same line.
const cell::bcm::LineRules& bcmLineRules() {
  static const cell::bcm::LineRules rules{true, cell::AbsoluteForm::kLow24, true};
  return rules;
}

}  // namespace

// A record is two u32 values followed by one pair of u32 per range, so range 2 sits at bytes 24
// and 28. False leaves the output untouched and also serves callers as the end of the table.
bool readGroup(const cArray& groups, std::uint32_t index, BcmGroup* out) {
  const std::uint8_t* p = cell::bcm::tableOf(groups).item(index);
  if (!p || groups.itemSize != layout::kGroupSize) return false;
  out->blockOffset = loadU32le(p);
  out->blockLength = loadU32le(p + 4);
  for (std::uint32_t r = 0; r < kRangeCount; ++r) {
    out->ranges[r][0] = loadU32le(p + 8 + 8 * r);
    out->ranges[r][1] = loadU32le(p + 12 + 8 * r);
  }
  return true;
}

// Overwrites an existing record and never grows the table. The field order has to stay the same as
// in readGroup.
bool writeGroup(cArray& groups, std::uint32_t index, const BcmGroup& group) {
  if (groups.itemSize != layout::kGroupSize || index >= groups.count || !groups.items) return false;
  platform::bytes::BytePutter put(static_cast<std::uint8_t*>(groups.items) + std::size_t(index) * layout::kGroupSize);
  put.u32le(group.blockOffset);
  put.u32le(group.blockLength);
  for (const auto& range : group.ranges) {
    put.u32le(range[0]);
    put.u32le(range[1]);
  }
  return true;
}

// Only the line and object ranges decide; a group whose other ranges are filled still counts as
// empty.
bool isEmptyGroup(const BcmGroup& group) {
  return group.ranges[kRangeLines][0] == kBcmNoFirst && group.ranges[kRangeObjects][0] == kBcmNoFirst;
}

// Each table set up here must also be listed in freeTables, or its storage outlives the cell. The
// points table starts with the long entry size until SetPointEntrySize is called.
CDataCellBcm::CDataCellBcm() {
  initBcmTable(m_tables.objects, layout::kObjectSize);
  initBcmTable(m_tables.parts, layout::kPartSize);
  initBcmTable(m_tables.lines, layout::kLineSize);
  initBcmTable(m_tables.points, layout::kPointSize);
  initBcmTable(m_tables.geometry, 1);
  initBcmTable(m_tables.attributes, 1);
  initBcmTable(m_tables.lineExtras, 2);
  initBcmTable(m_tables.alphabet, 2);
  initBcmTable(m_tables.textBuffer, 2);
  initBcmTable(m_tables.textPool, 1);
  initBcmTable(m_tables.grid, layout::kGridRow41);
  initBcmTable(m_tables.overview, layout::kOverviewSize);
  initBcmTable(m_tables.groups, layout::kGroupSize);
  initBcmTable(m_tables.companion, 3);
  initBcmTable(m_tables.grid257, layout::kGridRow257);
  cArray_Init(&m_member, 1, 4096);
}

CDataCellBcm::~CDataCellBcm() {
  freeTables();
  cArray_Free(&m_member);
}

void CDataCellBcm::freeTables() {
  for (cArray* table :
       {&m_tables.objects, &m_tables.parts, &m_tables.lines, &m_tables.points, &m_tables.geometry, &m_tables.attributes,
        &m_tables.lineExtras, &m_tables.alphabet, &m_tables.textBuffer, &m_tables.textPool, &m_tables.grid,
        &m_tables.overview, &m_tables.groups, &m_tables.companion, &m_tables.grid257})
    cArray_Free(table);
}

void CDataCellBcm::Clear() {
  freeTables();
  m_tables.grid.itemSize = layout::kGridRow41;
  cArray_Free(&m_member);
  m_params = CellParams{};
  std::fill(std::begin(m_groupGrid), std::end(m_groupGrid), 0);
  std::fill(std::begin(m_header), std::end(m_header), 0);
  m_hasHeader = false;
  m_version = 0;
  m_hasKey = false;
  m_memorySize = 0;
  m_extraObjects = m_extraLines = 0;
  m_reader = nullptr;
  m_memberOffset = 0;
  m_memberPacked = false;
  std::fill(std::begin(m_loaderValues), std::end(m_loaderValues), 0);
  m_recordTable = nullptr;
  m_recordIndex = 0;
  m_pointWork.clear();
  m_partCounts.clear();
  m_heightWork.clear();
  m_triangles.clear();
  m_textWork.clear();
  // Without this an index of the next cell could match the cached one and return the old cell's
  // box or inline shape.
  m_boxObject = m_inlineObject = -1;
  m_inline = InlineGeometry{};
  // No window yet: the walk is empty.
  m_walkPrepared = true;
  m_walk = WalkKind::kNone;
  m_walkCounter = 0;
}

// Depends on m_params, so it must run after the parameters are set and before point entries are
// addressed.
void CDataCellBcm::SetPointEntrySize() {
  m_tables.points.itemSize = m_params.shortCoordinates ? layout::kShortPointSize : layout::kPointSize;
}

// Only the last extension is cut off: "a.b.dat" is keyed as "a.b", and a name without a dot is
// used whole. A null name counts as empty text.
void CDataCellBcm::MemberKey(const char* name, std::uint8_t (&key)[layout::kKeySize]) {
  std::string_view text = name ? name : "";
  const std::size_t dot = text.rfind('.');
  if (dot != std::string_view::npos) text = text.substr(0, dot);
  layout::makeCellKey(text, key);
}

// Sizes are reserved bytes, not used ones: an item size of 3 with capacity 256 and 10 items gives
// 768. The last slot adds up the three text tables. The return value is the separately kept
// m_memorySize, not the sum of the slots.
std::uint64_t CDataCellBcm::GetTableSizes(std::uint64_t (&sizes)[8]) const {
  const auto reserved = [](const cArray& a) { return std::uint64_t(a.itemSize) * std::max(a.capacity, a.count); };
  const cArray* tables[7] = {&m_tables.objects,  &m_tables.parts,      &m_tables.lines,     &m_tables.points,
                             &m_tables.geometry, &m_tables.attributes, &m_tables.lineExtras};
  for (int i = 0; i < 7; ++i) sizes[i] = reserved(*tables[i]);
  sizes[7] = reserved(m_tables.alphabet) + reserved(m_tables.textBuffer) + reserved(m_tables.textPool);
  return m_memorySize;
}

bool CDataCellBcm::GetHeader(const std::uint8_t** out) const {
  if (out) *out = m_hasHeader ? m_header : nullptr;
  return m_hasHeader;
}

// Both marks are bits inside the block length, so a single marked group is enough. The loop ends
// where readGroup fails, which makes a cell without groups complete.
bool CDataCellBcm::IsIncomplete() const {
  BcmGroup group;
  for (std::uint32_t g = 0; readGroup(m_tables.groups, g, &group); ++g)
    if (group.blockLength & (layout::kGroupNotLoaded | layout::kGroupReserved)) return true;
  return false;
}

// The index is checked against the table's count at each call. The result points into the table's
// own storage and is not a copy.
const void* CDataCellBcm::GetMapRecord() const {
  if (!m_recordTable || m_recordIndex >= m_recordTable->count || !m_recordTable->items) return nullptr;
  return static_cast<const std::uint8_t*>(m_recordTable->items) + std::size_t(m_recordIndex) * m_recordTable->itemSize;
}

// The counts are written even when the result is false; true needs both of them to be non-zero.
bool CDataCellBcm::GetExtraCounts(std::uint32_t* objects, std::uint32_t* lines) const {
  if (objects) *objects = m_extraObjects;
  if (lines) *lines = m_extraLines;
  return m_extraObjects != 0 && m_extraLines != 0;
}

// Put together anew on each call, so that it matches the current parameters and tables.
cell::bcm::CellGeometry CDataCellBcm::geometry() const {
  cell::bcm::CellGeometry g = cell::bcm::geometryOf(m_params);
  g.lines = cell::bcm::tableOf(m_tables.lines);
  g.points = cell::bcm::tableOf(m_tables.points);
  g.geometry = cell::bcm::tableOf(m_tables.geometry);
  g.lineExtras = cell::bcm::tableOf(m_tables.lineExtras);
  return g;
}

cell::bcm::TextTables CDataCellBcm::texts() const {
  return {cell::bcm::tableOf(m_tables.alphabet), cell::bcm::tableOf(m_tables.textPool)};
}

// Void records are refused here, so the queries built on this treat them like an index that does
// not exist.
bool CDataCellBcm::object(std::uint32_t index, cell::bcm::ObjectRecord* out) const {
  return cell::bcm::readObject(cell::bcm::tableOf(m_tables.objects), index, out) && !out->isVoid;
}

// The number of 3-byte part records the stored box takes up ahead of the object's parts: nine
// bytes make 3 and twelve make 4. The short flag counts only together with the box flag.
std::uint32_t CDataCellBcm::boxRecords(const cell::bcm::ObjectRecord& record) const {
  if (!(record.flags & layout::kObjectBox)) return 0;
  return record.flags & layout::kObjectShortBox ? 3 : 4;
}

bool CDataCellBcm::partReference(const cell::bcm::ObjectRecord& record, std::uint32_t k,
                                 cell::bcm::PartReference* out) const {
  // Summed in 64 bits so that a large reference cannot wrap round to a valid index. With reference
  // 100, a short box and k 2 this is record 105.
  const std::uint64_t index = std::uint64_t(record.reference) + boxRecords(record) + k;
  const std::uint8_t* p = index < m_tables.parts.count
                              ? cell::bcm::tableOf(m_tables.parts).item(static_cast<std::uint32_t>(index))
                              : nullptr;
  if (!p || m_tables.parts.itemSize != layout::kPartSize) return false;
  *out = cell::bcm::decodePartReference(static_cast<std::uint32_t>(loadLe(p, 3)));
  return true;
}

bool CDataCellBcm::inlinePoint(const cell::bcm::ObjectRecord& record, CellPoint* out) const {
  const auto bytes = cell::bcm::tableOf(m_tables.geometry).bytes();
  const std::size_t width = m_params.shortCoordinates ? 2 : 3;
  // Comparing the remaining length, after checking the offset itself, avoids an addition that
  // could overflow.
  if (record.reference > bytes.size() || bytes.size() - record.reference < 2 * width) return false;
  const std::uint8_t* p = bytes.data() + record.reference;
  *out = geometry().toMap(static_cast<std::int32_t>(loadLe(p, width)),
                          static_cast<std::int32_t>(loadLe(p + width, width)));
  return true;
}

// Reads in stored order an optional box, for areas a 3-byte triangle start and a 2-byte point
// count, then the shape, and last the optional heights and normals. The finished m_inline points
// into the scratch vectors, so decoding another inline object invalidates shapes handed out
// before.
bool CDataCellBcm::decodeInline(std::uint32_t index, const cell::bcm::ObjectRecord& record) {
  if (m_inlineObject == index) return true;
  // The scratch vectors are about to be overwritten; after a failure the old index must not vouch
  // for them.
  m_inlineObject = -1;
  const auto bytes = cell::bcm::tableOf(m_tables.geometry).bytes();
  std::size_t at = record.reference;
  // Four u16 or four u24 values. This table is addressed by byte, so the short box has no ninth
  // padding byte as it has among the part records.
  if (record.flags & layout::kObjectBox) at += record.flags & layout::kObjectShortBox ? 8 : 12;
  InlineGeometry shape;
  std::uint32_t count = record.count;
  if (record.kind == layout::kKindInlineArea) {
    if (at > bytes.size() || bytes.size() - at < 5) return false;
    shape.triangleStart = static_cast<std::uint32_t>(loadLe(bytes.data() + at, 3));
    // For an inline area record.count is the number of triangles, so the number of points has to
    // come from the data.
    count = loadU16le(bytes.data() + at + 3);
    at += 5;
  }
  const bool shortCoordinates = m_params.shortCoordinates != 0;
  if (!bcm::readInlineShape(bytes, at, count, m_params.largestPartCount, shortCoordinates, m_inlinePoints,
                            m_partCounts))
    return false;
  const cell::bcm::CellGeometry cell = geometry();
  for (CellPoint& p : m_inlinePoints) p = cell.toMap(p.x, p.y);
  m_inlineHeights.clear();
  // Heights need both the object's flag and the mark in the data. If either is absent, the shape
  // is still valid and its heights stay null.
  if ((record.flags & layout::kObjectHeights) && bytes.size() - at >= 2 &&
      loadU16le(bytes.data() + at) == kBcmHeightsMark) {
    at += 2;
    // The extra unit is the corner count behind the heights: 4 points need 4 + 1 units, or 10
    // bytes.
    if ((bytes.size() - at) / 2 < std::size_t(count) + 1) return false;
    for (std::uint32_t i = 0; i < count; ++i)
      m_inlineHeights.push_back(static_cast<std::int16_t>(loadU16le(bytes.data() + at + 2 * i)));
    at += 2 * std::size_t(count);
    const std::uint32_t corners = loadU16le(bytes.data() + at);
    at += 2;
    if ((bytes.size() - at) / 3 < corners) return false;
    // The normals stay in the geometry table, three bytes each, so this pointer holds only while
    // that table's storage does.
    shape.normals = bytes.data() + at;
    shape.normalCount = corners;
  }
  shape.count = static_cast<std::uint32_t>(m_inlinePoints.size());
  shape.points = m_inlinePoints.data();
  shape.partCount = static_cast<std::uint32_t>(m_partCounts.size());
  shape.partCounts = m_partCounts.data();
  shape.heights = m_inlineHeights.empty() ? nullptr : m_inlineHeights.data();
  shape.heightCount = static_cast<std::uint32_t>(m_inlineHeights.size());
  m_inline = shape;
  m_inlineObject = index;
  return true;
}

// Leaves the box in m_box, taken from the stored one if there is one and otherwise worked out from
// the geometry. Point kinds have no box and return false.
bool CDataCellBcm::objectBox(std::uint32_t index, const cell::bcm::ObjectRecord& record) {
  if (m_boxObject == index) return true;
  m_boxObject = -1;
  const cell::bcm::CellGeometry cell = geometry();
  const bool shortBox = record.flags & layout::kObjectShortBox;
  CellBox box;
  if (record.kind == layout::kKindLine || record.kind == layout::kKindArea) {
    if (record.flags & layout::kObjectBox) {
      // Here the reference counts part records and has to be scaled to bytes; for the inline kinds
      // below it is already a byte offset.
      if (!cell::bcm::readStoredBox(cell, cell::bcm::tableOf(m_tables.parts).bytes(),
                                    std::size_t(record.reference) * layout::kPartSize, shortBox, &box))
        return false;
    } else {
      bool any = false;
      // Joins the boxes of all the object's lines. One line that cannot be decoded fails the whole
      // object, since the box would otherwise be too small.
      for (std::uint32_t k = 0; k < record.count; ++k) {
        cell::bcm::PartReference part;
        cell::bcm::LineShape shape;
        if (!partReference(record, k, &part) || cell::bcm::decodeLine(cell, bcmLineRules(), part.line, 0xFFFFFFFFu,
                                                                      &shape, nullptr) != cell::bcm::LineStatus::kOk)
          return false;
        // An empty line has no extent to add. The first line with points starts the box, and later
        // ones widen it.
        if (shape.count == 0) continue;
        cell::widenCellBox(box, shape.box, !any);
        any = true;
      }
      if (!any) return false;
    }
  } else if (record.kind == layout::kKindInlineLine || record.kind == layout::kKindInlineArea) {
    if (record.flags & layout::kObjectBox) {
      if (!cell::bcm::readStoredBox(cell, cell::bcm::tableOf(m_tables.geometry).bytes(), record.reference, shortBox,
                                    &box))
        return false;
    } else {
      if (!decodeInline(index, record) || m_inline.count == 0) return false;
      box = cell::boxOfPoints({m_inline.points, m_inline.count});
    }
  } else {
    return false;
  }
  m_box = box;
  m_boxObject = index;
  return true;
}

// The extra and heights outputs are set before the geometry is read, so they can be filled even
// when kClassNone is returned. For point objects the box output is left untouched. Otherwise it
// points at m_box, which a query for another object overwrites.
int CDataCellBcm::GetObjectInfo(std::uint32_t index, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                                bool* heights, bool* isExtra) {
  cell::bcm::ObjectRecord record;
  if (!object(index, &record)) return kClassNone;
  if (isExtra) *isExtra = index >= static_cast<std::uint32_t>(m_params.objectCount);
  if (heights) *heights = (record.flags & layout::kObjectHeights) != 0;
  if (record.kind == layout::kKindPoint || record.kind == layout::kKindInlinePoint) {
    CellPoint point;
    bool isVoid = false;
    std::int32_t x = 0, y = 0;
    if (record.kind == layout::kKindPoint) {
      const cell::bcm::CellGeometry cell = geometry();
      if (!cell::bcm::readPoint(cell, record.reference, &x, &y, &isVoid) || isVoid) return kClassNone;
      point = cell.toMap(x, y);
    } else if (!inlinePoint(record, &point)) {
      return kClassNone;
    }
    if (centre) *centre = point;
    if (partCount) *partCount = 1;
    return kClassPoint;
  }
  if (!objectBox(index, record)) return kClassNone;
  if (partCount) *partCount = record.kind == layout::kKindLine || record.kind == layout::kKindArea ? record.count : 1;
  // Halved before adding so that the sum cannot overflow; x from 3 to 6 gives 1 + 3 = 4.
  if (centre) *centre = {(m_box.x0 >> 1) + (m_box.x1 >> 1), (m_box.y0 >> 1) + (m_box.y1 >> 1)};
  if (box) *box = &m_box;
  switch (record.kind) {
    case layout::kKindLine: return kClassLine;
    case layout::kKindArea: return kClassArea;
    case layout::kKindInlineLine: return kClassInlineLine;
    // Only inline areas get here, because objectBox has already refused every kind not listed
    // above.
    default: return kClassInlineArea;
  }
}

// Stricter than object(): extra objects, whose indexes start at objectCount, and records of kind 0
// do not count.
bool CDataCellBcm::ObjectExists(std::uint32_t index) const {
  cell::bcm::ObjectRecord record;
  return index < static_cast<std::uint32_t>(m_params.objectCount) && object(index, &record) && record.kind != 0;
}

void CDataCellBcm::MarkObject(std::uint32_t index) {
  cell::bcm::ObjectRecord record;
  if (!object(index, &record)) return;
  // The flags are the first byte of the record; OR leaves the other flags as they are.
  static_cast<std::uint8_t*>(m_tables.objects.items)[std::size_t(index) * layout::kObjectSize] |= layout::kObjectMark;
}

bool CDataCellBcm::IsMarked(std::uint32_t index) const {
  cell::bcm::ObjectRecord record;
  return object(index, &record) && (record.flags & layout::kObjectMark);
}

// Answers false for extra objects, although GetObjectInfo reports the heights flag for them too.
bool CDataCellBcm::HasHeights(std::uint32_t index) const {
  cell::bcm::ObjectRecord record;
  return index < static_cast<std::uint32_t>(m_params.objectCount) && object(index, &record) &&
         (record.flags & layout::kObjectHeights);
}

// The part number is ignored: each part gets the box of the whole object, and the value is always
// 0.
bool CDataCellBcm::GetPartBox(std::uint32_t index, std::uint32_t, CellBox* box, std::int32_t* value) {
  if (value) *value = 0;
  cell::bcm::ObjectRecord record;
  if (!box || !object(index, &record) || !objectBox(index, record)) return false;
  *box = m_box;
  return true;
}

// Walks the parts of a line or area object. The caller starts the counter at 0 and passes it back
// unchanged until the result is false, which means either the end or a failure.
bool CDataCellBcm::NextPart(std::uint32_t index, std::uint32_t* counter, std::uint32_t* line, std::uint32_t* reported,
                            std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                            std::uint32_t* flags) {
  cell::bcm::ObjectRecord record;
  cell::bcm::PartReference part;
  if (!counter || !object(index, &record) || (record.kind != layout::kKindLine && record.kind != layout::kKindArea) ||
      *counter >= record.count || !partReference(record, *counter, &part))
    return false;
  std::uint32_t identifier = part.line;
  const bool extra = index >= static_cast<std::uint32_t>(m_params.objectCount);
  if (extra && !(m_params.flags & layout::kFlagSimplifiedNetwork)) {
    // Extra objects list their parts' identifiers after the part records.
    const std::uint64_t at = (std::uint64_t(record.reference) + boxRecords(record) + record.count + *counter) * 3;
    const auto bytes = cell::bcm::tableOf(m_tables.parts).bytes();
    // With reference 10, no box, 3 parts and counter 1, the identifier is record 14, at byte 42.
    if (at + 3 > bytes.size()) return false;
    identifier = static_cast<std::uint32_t>(loadLe(bytes.data() + at, 3));
    if (identifier >= static_cast<std::uint32_t>(m_params.edgeCount)) return false;
  }
  // Advances before the geometry is decoded, so a line that fails there has already been passed.
  ++*counter;
  if (line) *line = part.line;
  if (reported) *reported = identifier;
  if (partType) *partType = part.flags;
  // Without a geometry output no line is decoded, and flags is not touched either.
  if (!box && !count && !points) return true;
  return GetLineGeometry(part.line, box, count, points, flags);
}

// The counter is a local copy, so parts can be asked for in any order without disturbing a walk by
// NextPart.
bool CDataCellBcm::GetPart(std::uint32_t index, std::uint32_t partNumber, std::uint32_t* line, std::uint32_t* reported,
                           std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                           std::uint32_t* flags) {
  std::uint32_t counter = partNumber;
  return NextPart(index, &counter, line, reported, partType, box, count, points, flags);
}

// The points lie in m_pointWork, which the next call that asks for points overwrites, so a caller
// needing two lines at once has to copy the first.
bool CDataCellBcm::GetLineGeometry(std::uint32_t line, CellBox* box, std::uint32_t* count, const CellPoint** points,
                                   std::uint32_t* flags) {
  cell::bcm::LineShape shape;
  const auto status = cell::bcm::decodeLine(geometry(), bcmLineRules(), line, m_params.largestVertexCount, &shape,
                                            points ? &m_pointWork : nullptr);
  if (status == cell::bcm::LineStatus::kFailed) return false;
  if (status == cell::bcm::LineStatus::kTooLong) {
    // The scratch array holds the largest part of the cell: a longer line
    // is reported empty.
    m_pointWork.clear();
    shape.count = 0;
  }
  // Added by OR and never cleared, so the caller must set flags beforehand and can collect them
  // over several parts.
  if (flags && (shape.flags & layout::kLineHeights)) *flags |= layout::kLineHeights;
  if (box) *box = shape.box;
  if (count) *count = shape.count;
  if (points) *points = m_pointWork.data();
  return true;
}

// The line is decoded without points first, because readLineHeights works from its shape. Null
// means that the line or its heights could not be read; otherwise the values last until the next
// call.
const std::int16_t* CDataCellBcm::GetLineHeights(std::uint32_t line) const {
  cell::bcm::LineShape shape;
  const cell::bcm::CellGeometry cell = geometry();
  if (cell::bcm::decodeLine(cell, bcmLineRules(), line, 0xFFFFFFFFu, &shape, nullptr) != cell::bcm::LineStatus::kOk ||
      !cell::bcm::readLineHeights(cell, shape, m_heightWork))
    return nullptr;
  return m_heightWork.data();
}

bool CDataCellBcm::GetAttributes(std::uint32_t index, std::uint16_t* classCode, std::uint32_t* count,
                                 std::vector<AttributeItem>* items, std::uint32_t* offset) {
  cell::bcm::ObjectRecord record;
  if (!object(index, &record)) return false;
  // Set before decoding, so the offset is known even when the attributes cannot be decoded.
  if (offset) *offset = record.attributes;
  cell::bcm::AttributeRules rules;
  rules.typeFifteen = true;
  return cell::bcm::decodeAttributes(cell::bcm::tableOf(m_tables.attributes), record.attributes, texts(), rules,
                                     classCode, count, items, m_textWork);
}

// An inline area carries the count in its record. An area has it in a header behind its part
// records: with reference 20, a long box and 5 parts that is record 20 + 4 + 5 = 29, at byte 87.
// An unreadable header gives 0.
std::uint32_t CDataCellBcm::GetTriangleCount(std::uint32_t index) const {
  cell::bcm::ObjectRecord record;
  if (!(m_params.flags & layout::kFlagTriangles) || !object(index, &record)) return 0;
  if (record.kind == layout::kKindInlineArea) return record.count;
  if (record.kind != layout::kKindArea) return 0;
  const std::uint64_t at = (std::uint64_t(record.reference) + boxRecords(record) + record.count) * layout::kPartSize;
  const auto n =
      cell::bcm::readTriangleHeader(cell::bcm::tableOf(m_tables.parts).bytes(), static_cast<std::size_t>(at));
  return n.value_or(0);
}

bool CDataCellBcm::GetTriangles(std::uint32_t index, const std::uint16_t** out) const {
  if (out) *out = nullptr;
  cell::bcm::ObjectRecord record;
  if (!(m_params.flags & layout::kFlagTriangles) || !object(index, &record)) return false;
  if (record.kind == layout::kKindArea) {
    const auto bytes = cell::bcm::tableOf(m_tables.parts).bytes();
    const std::uint64_t at = (std::uint64_t(record.reference) + boxRecords(record) + record.count) * layout::kPartSize;
    const auto n = cell::bcm::readTriangleHeader(bytes, static_cast<std::size_t>(at));
    // The 3 skips the header, and each triangle has three corner numbers.
    if (!n || !cell::bcm::decodeTriangleNumbers(bytes, static_cast<std::size_t>(at) + 3, 3 * *n, m_triangles))
      return false;
  } else if (record.kind == layout::kKindInlineArea) {
    // The corner numbers of an inline area are 2-byte units of the point
    // table's storage, three per triangle, from unit 3 x start.
    const auto geometryBytes = cell::bcm::tableOf(m_tables.geometry).bytes();
    std::size_t at = record.reference;
    if (record.flags & layout::kObjectBox) at += record.flags & layout::kObjectShortBox ? 8 : 12;
    if (at > geometryBytes.size() || geometryBytes.size() - at < 3) return false;
    const std::uint64_t first = std::uint64_t(loadLe(geometryBytes.data() + at, 3)) * 3;
    const std::uint64_t units = std::uint64_t(record.count) * 3;
    const auto storage = cell::bcm::tableOf(m_tables.points).bytes();
    // Start 10 with 2 triangles takes units 30 to 35, so the storage must have at least 72 bytes.
    if ((first + units) * 2 > storage.size()) return false;
    m_triangles.resize(static_cast<std::size_t>(units));
    for (std::size_t i = 0; i < units; ++i) m_triangles[i] = loadU16le(storage.data() + (first + i) * 2);
  } else {
    return false;
  }
  if (out) *out = m_triangles.data();
  return true;
}

// Copies the structure but not the arrays it points to. Besides this method, a box query such as
// GetObjectInfo can decode another inline object and so replace them.
bool CDataCellBcm::GetInlineGeometry(std::uint32_t index, InlineGeometry* out) {
  cell::bcm::ObjectRecord record;
  if (!object(index, &record) || (record.kind != layout::kKindInlineLine && record.kind != layout::kKindInlineArea) ||
      !decodeInline(index, record))
    return false;
  if (out) *out = m_inline;
  return true;
}

// Reads the record directly rather than through object(), so void objects report their count too.
// The count is the raw one, which for an inline area is its number of triangles.
std::int32_t CDataCellBcm::GetPartCount(std::uint32_t index) const {
  cell::bcm::ObjectRecord record;
  if (!cell::bcm::readObject(cell::bcm::tableOf(m_tables.objects), index, &record)) return -1;
  return record.count;
}

}  // namespace kwlib::maptool
