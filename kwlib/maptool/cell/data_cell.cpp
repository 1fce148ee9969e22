/*
 * Loads a plain cell into m_store and answers queries about its objects. Conversion settings have
 * to be in place before loading, because the store's load is handed chooseShift as a callback. An
 * object's element word is resolved by objectRuns into a list of edges with part flags, which
 * NextPart, the height marking and AssignScaleClasses share. Points, and the box from
 * GetObjectInfo, lie in member buffers that later calls overwrite.
 */
#include "kwlib/maptool/cell/data_cell.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/text/text.h"

namespace kwlib::maptool {
namespace {

// An element word holds the kind in its low four bits, the direction in bit 4 and a table number
// from bit 8 up: 0x312 is kind 2, reversed, number 3.
constexpr std::uint32_t kKindBits = 0x0F;
constexpr std::uint32_t kReversed = 0x10;
constexpr std::uint32_t kFirstElement = 256;
constexpr std::uint32_t kEntryIsLine = 2;
constexpr std::uint32_t kVoid = 0xFFFFFFFFu;
constexpr std::int32_t kLargestDetailedScale = 10000000;
constexpr std::int32_t kLargestRegionScale = 100000000;
constexpr std::int64_t kMaxReducedExtent = 0xFFFFFF;
constexpr std::uint32_t kWebCellFlag = 0x4;
constexpr std::uint32_t kGridCellFlag = 0x10;
constexpr std::int32_t kOsmScale = 100000;
constexpr std::int32_t kOsmSize = 1000000;

std::uint32_t kindOf(std::uint32_t element) { return element & kKindBits; }
std::uint32_t numberOf(std::uint32_t element) { return element >> 8; }

}  // namespace

// The first matching test decides the map type. If none matches the call fails, yet the settings
// stay recorded, so a later load that reaches chooseShift fails as well.
bool CDataCell::SetConversionSettings(const char* cellName, const QnmMap& map, bool firstFlag, bool secondFlag,
                                      bool osm, const char* bitsRemove) {
  m_haveSettings = true;
  m_firstFlag = firstFlag;
  m_secondFlag = secondFlag;
  m_osm = osm;
  m_largestScale = map.Field(6);
  if (map.Field(kFieldGeneralMap) == 1) m_mapType = 4;
  else if (map.Field(kFieldRegionMap) == 1) m_mapType = 3;
  else if (map.tables().maps.count > 0) m_mapType = 2;
  else if (static_cast<std::uint32_t>(m_largestScale) <= static_cast<std::uint32_t>(kLargestDetailedScale)) m_mapType = 1;
  else m_mapType = 0;
  // A name beginning with '@' asks for no bits to be removed, whatever bitsRemove says; -1 leaves
  // the choice to chooseShift.
  if (cellName && cellName[0] == '@') m_bitsRemove = 0;
  else if (bitsRemove && *bitsRemove) m_bitsRemove = std::atoi(bitsRemove);
  else m_bitsRemove = -1;
  if (m_mapType != 0) return true;
  m_error = kCellErrorMapType;
  return false;
}

// Sets params.shift, the number of low coordinate bits to drop. Without settings it starts at 1
// and short coordinates are allowed. An explicit bit count wins over the computed one, but the
// extent limit can still raise either.
bool CDataCell::chooseShift(CellParams& params, bool* allowShort) {
  std::int32_t shift = 1;
  *allowShort = !m_haveSettings;
  if (m_haveSettings) {
    if (m_osm && (params.scale != kOsmScale || params.size != kOsmSize)) {
      m_error = kCellErrorScale;
      return false;
    }
    if (m_mapType == 0) {
      m_error = kCellErrorMapType;
      return false;
    }
    if (m_bitsRemove >= 0) {
      shift = m_bitsRemove;
    } else {
      // The limit for this ratio depends on the map type. For type 4 the division is between
      // integers: a largest scale of 10000000 and a cell scale of 3000000 give 3, so the limit is
      // 0.9.
      const double j = params.size ? double(params.scale) / params.size : 0.0;
      double l = 0.3;
      if (m_mapType == 2) l = 30;
      if (m_mapType == 4 && params.scale > 0)
        l = (std::min(m_largestScale, kLargestRegionScale) / params.scale) * 0.3;
      if (m_request && !m_request->net) l /= 2;
      std::int32_t doublings = 0;
      // Counts how often the ratio must double to reach the limit. Scale 100000 with size 1000000
      // gives 0.1; with limit 0.3 it goes to 0.2 and 0.4, so two doublings and normally a shift of
      // 3.
      for (double value = j; value > 0 && value < l && doublings < 31; value *= 2) ++doublings;
      const bool coverage = m_request && m_request->name && str_Compare(m_request->name, "Coverage.qnm", false, nullptr) == 0;
      shift = doublings + ((m_osm && (m_firstFlag || m_secondFlag)) || coverage ? 0 : 1);
    }
  }
  // Taken in 64 bits so that far-apart corners cannot overflow. The shift then grows until both
  // sides fit 24 bits: width 0x3000000 leaves 0x1800000 at shift 1 and 0xC00000 at shift 2, which
  // fits.
  const std::int64_t width = std::int64_t(params.extent[2]) - params.extent[0];
  const std::int64_t height = std::int64_t(params.extent[3]) - params.extent[1];
  while (shift < 30 && ((width >> shift) > kMaxReducedExtent || (height >> shift) > kMaxReducedExtent)) ++shift;
  params.shift = shift;
  return true;
}

// Reads the member into a temporary array for LoadBytes. Only a read fault is adopted here, since
// LoadBytes adopts its own.
bool CDataCell::Load(const CellLoadRequest& request) {
  Clear();
  ClearFault();
  if (!request.reader) return false;
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  std::uint32_t count = 0;
  const bool read = request.reader->ReadMemberToArray(request.packed, request.name, request.offset, request.size,
                                                      &bytes, false, &count);
  const bool ok = read && LoadBytes({static_cast<const std::uint8_t*>(bytes.items), bytes.count}, request);
  if (!read) AdoptFault(request.reader->LastFault(), 0, request.name ? request.name : "");
  cArray_Free(&bytes);
  return ok;
}

bool CDataCell::LoadBytes(std::span<const std::uint8_t> bytes, const CellLoadRequest& request) {
  Clear();
  m_error = 0;
  // chooseShift needs the target and member name of this request. The pointer is reset right after
  // the store's load, as the request belongs to the caller.
  m_request = &request;
  cell::PlainCellRules rules;
  rules.chooseShift = [this](CellParams& params, bool* allowShort) { return chooseShift(params, allowShort); };
  rules.mercatorOnly = false;
  rules.twelveBytePoints = true;
  rules.markShortCoordinates = true;
  StreamFault fault;
  bool ok = m_store.load(bytes, rules, &fault);
  m_request = nullptr;
  if (!ok) AdoptFault(fault, 0, request.name ? request.name : "");
  if (ok && m_store.grid()) {
    const bool web = request.webA && request.webB;
    m_store.params().flags |= web ? kWebCellFlag : kGridCellFlag;
  }
  // With both web flags set, the cell must carry a grid whose first two values are non-zero;
  // otherwise the parsed data is discarded.
  if (ok && request.webA && request.webB && (!m_store.grid() || m_store.grid()[0] == 0 || m_store.grid()[1] == 0)) {
    m_error = kCellErrorNoGrid;
    ok = false;
  }
  if (!ok) {
    m_store.clear();
    return false;
  }
  // Objects (other than part groups of kind 4) with a line that has heights.
  for (std::uint32_t o = 1; o < m_store.objectCount(); ++o) {
    cell::ObjectRecord* object = m_store.object(o);
    if (object->feature == kVoid || object->element < kFirstElement || kindOf(object->element) == 4) continue;
    if (!objectRuns(o, m_runs)) continue;
    for (const Run& run : m_runs)
      if (run.flags & kPartHeights) object->feature |= cell::kFeatureHeightsBit;
  }
  AssignScaleClasses();
  m_memorySize = m_store.memorySize();
  return true;
}

// Performs a full load and then empties the cell, so anything loaded before is lost. The
// parameters are copied out before Clear.
bool CDataCell::ReadParams(const CellLoadRequest& request, CellParams* out) {
  const bool ok = Load(request);
  if (ok && out) *out = m_store.params();
  Clear();
  return ok;
}

bool CDataCell::GetHeader(const std::uint8_t** out) const {
  if (out) *out = nullptr;
  return false;
}

bool CDataCell::GetExtraCounts(std::uint32_t* objects, std::uint32_t* lines) const {
  if (objects) *objects = 0;
  if (lines) *lines = 0;
  return false;
}

bool CDataCell::GetTriangles(std::uint32_t, const std::uint16_t** out) const {
  if (out) *out = nullptr;
  return false;
}

// Conversion settings, the last error and the query scale survive, so the same settings serve
// several loads in a row.
void CDataCell::Clear() {
  m_store.clear();
  m_memorySize = 0;
  m_pointWork.clear();
  m_textWork.clear();
  m_sorted.clear();
  m_queryNext = 1;
}

bool CDataCell::ObjectExists(std::uint32_t object) const {
  const cell::ObjectRecord* record = m_store.object(object);
  return record && record->element >= kFirstElement && record->feature != kVoid;
}

// The void test is needed because a void feature word has all bits set and would otherwise pass
// for one with heights.
bool CDataCell::HasHeights(std::uint32_t object) const {
  const cell::ObjectRecord* record = m_store.object(object);
  return record && record->feature != kVoid && (record->feature & cell::kFeatureHeightsBit);
}

// Lists the edges of an object in walking order. A missing edge fails the whole call, possibly
// with runs partly filled, so callers must check the result.
bool CDataCell::objectRuns(std::uint32_t object, std::vector<Run>& runs) const {
  runs.clear();
  const cell::ObjectRecord* record = m_store.object(object);
  if (!record || record->element < kFirstElement) return false;
  const auto edgeRun = [&](std::uint32_t edge, std::uint32_t flags) {
    const cell::EdgeRecord* e = m_store.edge(edge);
    if (!e) return false;
    runs.push_back({edge, flags | (e->word & cell::kEdgeHeightsBit ? kPartHeights : 0)});
    return true;
  };
  // Only the first edge of a group gets firstFlags, which shows a reader of the runs where a new
  // part begins.
  const auto groupRuns = [&](std::uint32_t group, std::uint32_t firstFlags) {
    const auto words = m_store.lineWords(group);
    for (std::size_t k = 0; k < words.size(); ++k)
      if (!edgeRun(numberOf(words[k]), (k == 0 ? firstFlags : 0) | (words[k] & kReversed ? kPartReversed : 0)))
        return false;
    return true;
  };
  const std::uint32_t number = numberOf(record->element);
  switch (kindOf(record->element)) {
    case 2:
    case 10:
      return edgeRun(number, kPartFirst | (record->element & kReversed ? kPartReversed : 0));
    case 0:
    case 4:
    case 12:
      return groupRuns(number, kPartFirst);
    // An area entry is either a single edge or a group. A three-edge group followed by a single
    // edge gives the flags first, none, none, first plus nested, apart from reversal and heights.
    case 8: {
      const auto entries = m_store.areaWords(number);
      for (std::size_t k = 0; k < entries.size(); ++k) {
        const std::uint32_t first = k == 0 ? kPartFirst : kPartFirst | kPartNested;
        const std::uint32_t reversed = entries[k] & kReversed ? kPartReversed : 0;
        const bool ok = entries[k] & kEntryIsLine ? edgeRun(numberOf(entries[k]), first | reversed)
                                                  : groupRuns(numberOf(entries[k]), first);
        if (!ok) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// The box handed out is m_box and holds until the next call of this method. For a point the box is
// left untouched, so callers must go by the returned class.
int CDataCell::GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                             bool* heights, bool* isExtra) {
  if (isExtra) *isExtra = false;
  if (!ObjectExists(object)) return kClassNone;
  const cell::ObjectRecord* record = m_store.object(object);
  const std::uint32_t kind = kindOf(record->element), number = numberOf(record->element);
  if (heights) *heights = (record->feature & cell::kFeatureHeightsBit) != 0;
  if (kind == 1) {
    CellPoint point;
    if (!m_store.node(number, &point)) return kClassNone;
    if (centre) *centre = point;
    if (partCount) *partCount = 1;
    return kClassPoint;
  }
  std::uint32_t parts = 1;
  bool found = false;
  if (kind == 2 || kind == 10) {
    found = m_store.edgeBox(number, &m_box);
  } else if (kind == 0 || kind == 4 || kind == 12) {
    found = m_store.lineBox(number, &m_box);
  } else if (kind == 8) {
    const auto entries = m_store.areaWords(number);
    parts = static_cast<std::uint32_t>(entries.size());
    found = !entries.empty();
    for (std::size_t k = 0; k < entries.size() && found; ++k) {
      CellBox part;
      found = entries[k] & kEntryIsLine ? m_store.edgeBox(numberOf(entries[k]), &part)
                                        : m_store.lineBox(numberOf(entries[k]), &part);
      cell::widenCellBox(m_box, part, k == 0);
    }
  } else {
    return kClassNone;
  }
  if (!found) return kClassNone;
  if (partCount) *partCount = parts;
  // Each corner is halved before adding, so the sum cannot overflow. Two odd corners lose one
  // unit: 3 and 5 give 1 + 2 = 3 instead of 4.
  if (centre) *centre = {(m_box.x0 >> 1) + (m_box.x1 >> 1), (m_box.y0 >> 1) + (m_box.y1 >> 1)};
  if (box) *box = &m_box;
  return kind == 8 || kind == 10 || kind == 12 ? kClassArea : kClassLine;
}

bool CDataCell::GetPartBox(std::uint32_t object, std::uint32_t part, CellBox* box, std::int32_t* value) {
  if (value) *value = 0;
  const cell::ObjectRecord* record = m_store.object(object);
  if (!record || record->element < kFirstElement || !box) return false;
  const std::uint32_t kind = kindOf(record->element), number = numberOf(record->element);
  if (kind == 0 || kind == 4 || kind == 12) return m_store.lineBox(number, box);
  if (kind == 8) {
    const auto entries = m_store.areaWords(number);
    if (part >= entries.size()) return false;
    return entries[part] & kEntryIsLine ? m_store.edgeBox(numberOf(entries[part]), box)
                                        : m_store.lineBox(numberOf(entries[part]), box);
  }
  if (kind == 2 || kind == 10) return m_store.edgeBox(number, box);
  return false;
}

// The caller keeps the position in *counter, starting at 0. The runs are rebuilt on every call, so
// walks over different objects can be interleaved. False means the end or an unreadable part
// alike.
bool CDataCell::NextPart(std::uint32_t object, std::uint32_t* counter, std::uint32_t* line, std::uint32_t* reported,
                         std::uint32_t* partType, CellBox* box, std::uint32_t* count, const CellPoint** points,
                         std::uint32_t* flags) {
  if (!counter || !objectRuns(object, m_runs) || *counter >= m_runs.size()) return false;
  const Run run = m_runs[(*counter)++];
  if (line) *line = run.edge;
  if (reported) *reported = run.edge;
  if (partType) *partType = run.flags;
  if (!GetLineGeometry(run.edge, box, count, points, nullptr)) return false;
  // Flags are added to what the caller passes, so they accumulate over a walk, while partType
  // describes this part alone.
  if (flags) *flags |= run.flags;
  return true;
}

// Points come in stored direction; callers reverse them when the part flags say so. They lie in
// m_pointWork, which the next call refills.
bool CDataCell::GetLineGeometry(std::uint32_t line, CellBox* box, std::uint32_t* count, const CellPoint** points,
                                std::uint32_t* flags) {
  const cell::EdgeRecord* record = m_store.edge(line);
  if (!record || !m_store.edgePoints(line, m_pointWork)) return false;
  if (box && !m_store.edgeBox(line, box)) return false;
  if (count) *count = record->count;
  if (points) *points = m_pointWork.data();
  if (flags && (record->word & cell::kEdgeHeightsBit)) *flags |= kPartHeights;
  return true;
}

bool CDataCell::GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                              std::vector<AttributeItem>* items, std::uint32_t* offset) {
  const cell::ObjectRecord* record = m_store.object(object);
  if (!record || record->feature == kVoid) return false;
  const std::uint32_t featureOffset = record->feature & ~cell::kFeatureHeightsBit;
  if (offset) *offset = featureOffset;
  return m_store.decodeAttributes(featureOffset, classCode, count, items, m_textWork);
}

bool CDataCell::AssignScaleClasses() {
  if (m_store.params().size == 0) return false;
  std::vector<Run> runs;
  for (std::uint32_t o = 1; o < m_store.objectCount(); ++o) {
    const CellBox* box = nullptr;
    const int geometry = GetObjectInfo(o, nullptr, nullptr, &box, nullptr, nullptr);
    if ((geometry != kClassLine && geometry != kClassArea) || !objectRuns(o, runs)) continue;
    const std::uint32_t scaleClass = cell::sizeClassOf(*box, m_store.params());
    // objectRuns has already found each edge, so the pointer is not null. Classes are OR-ed in: an
    // edge shared by several objects collects their bits, and GetLineScaleClass looks the
    // combination up in kSizeClassTable.
    for (const Run& run : runs) m_store.edge(run.edge)->word |= scaleClass << cell::kLevelShift;
  }
  return true;
}

bool CDataCell::GetLineScaleClass(std::uint32_t line, std::uint32_t* value) const {
  const cell::EdgeRecord* record = m_store.edge(line);
  if (!record) return false;
  if (value) *value = cell::kSizeClassTable[(record->word & cell::kLevelBits) >> cell::kLevelShift];
  return true;
}

// Gives each object one entry; those lacking the attribute keep object -1. With several matching
// items the last one counts. Only text values are ordered, other kinds stay in object order.
bool CDataCell::SortByAttribute(std::uint16_t code) {
  m_sorted.assign(m_store.objectCount(), SortEntry{});
  std::int32_t lastKind = cell::kAttributeNone;
  std::vector<AttributeItem> items;
  for (std::uint32_t o = 0; o < m_store.objectCount(); ++o) {
    if (!GetAttributes(o, nullptr, nullptr, &items, nullptr)) continue;
    for (const AttributeItem& item : items) {
      if (item.code != code) continue;
      m_sorted[o] = {static_cast<std::int32_t>(o), item.kind == cell::kAttributeText ? item.text : nullptr};
      lastKind = item.kind;
    }
  }
  // Entries without the attribute last; texts by the comparison of (b, a).
  std::stable_sort(m_sorted.begin(), m_sorted.end(), [&](const SortEntry& a, const SortEntry& b) {
    if ((a.object < 0) != (b.object < 0)) return b.object < 0;
    if (a.object < 0 || lastKind != cell::kAttributeText || !a.text || !b.text) return false;
    return wstr_CompareSkippingAlternates(b.text, a.text) < 0;
  });
  return true;
}

// Returns -1 at the end of the list and for objects without the attribute. As those are sorted
// last, the first -1 ends the useful entries.
std::int32_t CDataCell::NextSorted(std::uint32_t* position) const {
  if (!position || *position >= m_sorted.size()) return -1;
  return m_sorted[(*position)++].object;
}

void CDataCell::SetQueryWindow(const CellBox&) { m_queryNext = 1; }

// The window is not tested; an object whose attributes cannot be read is returned.
bool CDataCell::passesScale(std::uint32_t object) {
  std::vector<AttributeItem> items;
  return !GetAttributes(object, nullptr, nullptr, &items, nullptr) ||
         cell::passesScaleFilter(items, static_cast<std::uint32_t>(m_queryScale));
}

// The position moves on before the test, so the next call continues behind the object returned.
// After -1 the walk stays at its end until SetQueryWindow or Clear resets it.
std::int32_t CDataCell::NextSelected() {
  while (m_queryNext < m_store.objectCount()) {
    const std::uint32_t object = m_queryNext++;
    if (passesScale(object)) return static_cast<std::int32_t>(object);
  }
  return -1;
}

}  // namespace kwlib::maptool
