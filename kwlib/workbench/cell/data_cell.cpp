/*
 * Keeps one plain map cell in m_store and answers questions about its objects, edges and
 * attributes. An object's element word gives a kind and a number, and runEdge turns it, part by
 * part, into the edges that NextRun, OpenBytes and AssignEdgeLevels walk. Boxes, points and texts
 * pass through the shared buffers m_box, m_pointWork and m_textWork, so a pointer to one of the
 * first two holds only until a later call refills it. Sorting and scanning keep state as well:
 * SortByAttribute fills the list NextSorted reads, and BeginScan puts NextScanObject back at the
 * start.
 */
#include "kwlib/workbench/cell/data_cell.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "platform/bytes/byte_io.h"

namespace kwlib::workbench {
namespace {

using cell::CellParams;
using cell::kEdgeHeightsBit;

constexpr std::uint32_t kElementKindBits = 0x0F;
constexpr std::uint32_t kReversedBit = 0x10;
// An element word below 256 has number 0 in its upper bits, which means the object has no element,
// whatever its kind bits say.
constexpr std::uint32_t kNoElement = 256;
constexpr std::uint32_t kAreaEdgeBit = 2;
constexpr std::int32_t k24BitRange = 1 << 24;

// The workbench's shift: the smallest from 1 on at which both extents fit 24
// bits; the 16-bit form is allowed.
bool workbenchShift(CellParams& params, bool* allowShort) {
  // Widened to 64 bits first, as the difference of two far-apart coordinates can exceed 32 bits.
  const std::int64_t width = std::int64_t(params.extent[2]) - params.extent[0];
  const std::int64_t height = std::int64_t(params.extent[3]) - params.extent[1];
  // A width of 40000000 is still 20000000 at shift 1, above the limit of 16777216, and 10000000 at
  // shift 2, so the shift becomes 2. The search stops at 30 even if nothing fits.
  std::int32_t shift = 1;
  while (shift < 30 && ((width >> shift) >= k24BitRange || (height >> shift) >= k24BitRange)) ++shift;
  params.shift = shift;
  *allowShort = true;
  return true;
}

const cell::PlainCellRules& workbenchRules() {
  static const cell::PlainCellRules rules{workbenchShift, true};
  return rules;
}

// The word 0x514 splits into kind 4, the reversed bit 0x10 and number 5.
std::uint32_t kindOf(std::uint32_t element) { return element & kElementKindBits; }
std::uint32_t numberOf(std::uint32_t element) { return element >> 8; }

}  // namespace

// Empties the cell before anything can fail, so a null reader or a failed read leaves it empty
// rather than with its former contents. A failed read takes over the reader's fault; a failed load
// has its own recorded by OpenBytes.
int CDataCell::Open(bool packed, const char* name, std::uint32_t offset, std::uint32_t size, KwDataReader* reader) {
  Clear();
  ClearFault();
  if (!reader) return 0;
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  const bool read = reader->ReadMember(packed, name, offset, size, &bytes, false);
  const int ok = read ? OpenBytes({static_cast<const std::uint8_t*>(bytes.items), bytes.count}) : 0;
  if (!read) AdoptFault(reader->LastFault(), 0, name ? name : "");
  cArray_Free(&bytes);
  return ok;
}

int CDataCell::OpenBytes(std::span<const std::uint8_t> bytes) {
  Clear();
  StreamFault fault;
  if (!m_store.load(bytes, workbenchRules(), &fault)) {
    // The store is cleared again because a load that fails midway may have filled part of it.
    AdoptFault(fault, 0, "");
    m_store.clear();
    return 0;
  }
  // An object whose first run is an edge with heights is marked.
  for (std::uint32_t o = 1; o < m_store.objectCount(); ++o) {
    cell::ObjectRecord* object = m_store.object(o);
    std::uint32_t edge = 0;
    bool reversed = false;
    // A feature of all ones means no feature, so there is nothing to mark; GetObjectInfo and
    // GetAttributes test for the same value.
    if (object->feature == 0xFFFFFFFFu || object->element < kNoElement) continue;
    if (runEdge(*object, 0, 0, &edge, &reversed) && (m_store.edge(edge)->word & kEdgeHeightsBit))
      object->feature |= cell::kFeatureHeightsBit;
  }
  // Taken once here; GetMemorySize returns this copy until Clear sets it to 0.
  m_memorySize = m_store.memorySize();
  return 1;
}

// Loads the whole cell just to copy its parameters out, then empties it, so whatever the cell held
// before the call is gone. The fault of a failed Open stays readable, since Clear does not touch
// it.
int CDataCell::ReadParameters(bool packed, const char* name, std::uint32_t offset, std::uint32_t size,
                              KwDataReader* reader, std::uint8_t* block) {
  const int ok = Open(packed, name, offset, size, reader);
  if (ok && block) cell::writeCellParams(m_store.params(), block);
  Clear();
  return ok;
}

// Reports none, and nulls the pointer so that the caller is not left with an old one.
int CDataCell::GetExtraParameters(const void** out) const {
  if (out) *out = nullptr;
  return 0;
}

int CDataCell::GetValueList(std::uint32_t, const void** values) const {
  if (values) *values = nullptr;
  return 0;
}

// The scale threshold, the scan range and the recorded fault survive this. The edge levels must
// go, because GetEdgeLevelScale takes a filled list as belonging to the current cell.
void CDataCell::Clear() {
  m_store.clear();
  m_memorySize = 0;
  m_pointWork.clear();
  m_textWork.clear();
  m_sorted.clear();
  m_scanNext = 1;
  m_edgeLevels.clear();
}

// Looks at the element alone, so it can be true for an object without a feature, for which
// GetObjectInfo returns 0.
bool CDataCell::IsObject(std::uint32_t object) const {
  const cell::ObjectRecord* record = m_store.object(object);
  return record && record->element >= kNoElement;
}

// A line's element is an edge; an area's a line, or an edge with bit value 2.
bool CDataCell::elementBox(std::uint32_t word, bool areaElement, CellBox* box) const {
  if (areaElement && !(word & kAreaEdgeBit)) return m_store.lineBox(numberOf(word), box);
  return m_store.edgeBox(numberOf(word), box);
}

// Returns 1 for a point, 2 for a line, 3 for an area and 0 when there is nothing to describe. A
// point leaves box and flag unwritten. For the others *box points at m_box, which the next such
// call overwrites.
int CDataCell::GetObjectInfo(std::uint32_t object, std::uint32_t* partCount, CellPoint* centre, const CellBox** box,
                             std::uint32_t* flag) {
  const cell::ObjectRecord* record = m_store.object(object);
  if (!record || record->element < kNoElement || record->feature == 0xFFFFFFFFu) return 0;
  const std::uint32_t kind = kindOf(record->element), number = numberOf(record->element);
  if (kind == 1) {
    CellPoint point;
    if (!m_store.node(number, &point)) return 0;
    if (centre) *centre = point;
    if (partCount) *partCount = 1;
    return 1;
  }
  std::uint32_t parts = 1;
  bool found = false;
  switch (kind) {
    case 0:
    case 2:
    case 10:
      found = m_store.edgeBox(number, &m_box);
      break;
    case 4:
    case 12:
      found = m_store.lineBox(number, &m_box);
      break;
    // An area's parts are its words; the box, and the centre made from it, are those of the first
    // part only. SelectPart gives the box of a later one.
    case 8: {
      const auto words = m_store.areaWords(number);
      parts = static_cast<std::uint32_t>(words.size());
      found = !words.empty() && elementBox(words[0], true, &m_box);
      break;
    }
    default:
      return 0;
  }
  if (!found) return 0;
  if (partCount) *partCount = parts;
  // Each side is halved before adding so that the sum cannot overflow. This can come out one too
  // low: 3 and 5 give 1 + 2 = 3, not 4.
  if (centre) *centre = {(m_box.x0 >> 1) + (m_box.x1 >> 1), (m_box.y0 >> 1) + (m_box.y1 >> 1)};
  if (box) *box = &m_box;
  // OpenBytes can mark areas too, but the mark is reported for lines only.
  if (flag) *flag = kind == 0 || kind == 2 || kind == 4 ? record->feature & cell::kFeatureHeightsBit : 0;
  return kind == 8 || kind == 10 || kind == 12 ? 3 : 2;
}

// Returns 1 if the part exists. A single edge has only part 0 and leaves box unwritten. Without a
// box from the caller the result goes to m_box, replacing the one GetObjectInfo handed out.
int CDataCell::SelectPart(std::uint32_t object, std::uint32_t part, CellBox* box) {
  const cell::ObjectRecord* record = m_store.object(object);
  if (!record || record->element < kNoElement) return 0;
  const std::uint32_t kind = kindOf(record->element), number = numberOf(record->element);
  switch (kind) {
    case 2:
    case 10:
      return part == 0 && m_store.edge(number) ? 1 : 0;
    case 4:
    case 12:
      return part == 0 && m_store.lineBox(number, box ? box : &m_box) ? 1 : 0;
    case 8: {
      const auto words = m_store.areaWords(number);
      return part < words.size() && elementBox(words[part], true, box ? box : &m_box) ? 1 : 0;
    }
    default:
      return 0;
  }
}

bool CDataCell::runEdge(const cell::ObjectRecord& object, std::uint32_t part, std::uint32_t counter,
                        std::uint32_t* edge, bool* reversed) const {
  const std::uint32_t kind = kindOf(object.element), number = numberOf(object.element);
  // Shared by line objects and by area parts that are lines; the direction of each edge comes from
  // the line's own words.
  const auto lineRun = [&](std::uint32_t line) {
    const auto words = m_store.lineWords(line);
    if (counter >= words.size()) return false;
    *edge = numberOf(words[counter]);
    *reversed = (words[counter] & kReversedBit) != 0;
    return true;
  };
  switch (kind) {
    case 2:
    case 10:
      if (part != 0 || counter != 0) return false;
      *edge = number;
      *reversed = (object.element & kReversedBit) != 0;
      return m_store.edge(number) != nullptr;
    case 4:
    case 12:
      return part == 0 && lineRun(number);
    case 8: {
      const auto words = m_store.areaWords(number);
      if (part >= words.size()) return false;
      if (!(words[part] & kAreaEdgeBit)) return lineRun(numberOf(words[part]));
      if (counter != 0) return false;
      *edge = numberOf(words[part]);
      *reversed = (words[part] & kReversedBit) != 0;
      return m_store.edge(*edge) != nullptr;
    }
    default:
      return false;
  }
}

// The caller sets *counter to 0 for each part and calls until 0 is returned. Points come in the
// edge's stored order even when kRunReversed is set, so the caller has to turn them.
int CDataCell::NextRun(std::uint32_t object, std::uint32_t part, std::uint32_t* counter, std::uint32_t* edge,
                       std::uint32_t* flags, CellBox* box, std::uint32_t* count, const CellPoint** points) {
  const cell::ObjectRecord* record = m_store.object(object);
  if (!record || !counter || record->element < kNoElement) return 0;
  std::uint32_t edgeNumber = 0;
  bool reversed = false;
  // Advanced before anything can fail, so the counter moves on even when the call returns 0.
  const std::uint32_t run = (*counter)++;
  if (!runEdge(*record, part, run, &edgeNumber, &reversed)) return 0;
  std::uint32_t edgeFlags = 0;
  if (!GetEdge(edgeNumber, box, count, points, &edgeFlags)) return 0;
  if (edge) *edge = edgeNumber;
  if (flags) {
    *flags = edgeFlags;
    // The first run of part 2, used reversed, gets 0x1 | 0x2 | 0x8 = 0xB, plus the heights flag if
    // the edge has it.
    if (run == 0) *flags |= kRunFirst | (part != 0 ? kRunLaterPart : 0);
    if (reversed) *flags |= kRunReversed;
  }
  return 1;
}

// The points lie in m_pointWork and hold until the next GetEdge or NextRun, or until Clear.
int CDataCell::GetEdge(std::uint32_t edge, CellBox* box, std::uint32_t* count, const CellPoint** points,
                       std::uint32_t* flags) {
  if (!ReadEdge(edge, box, m_pointWork, flags)) return 0;
  if (count) *count = static_cast<std::uint32_t>(m_pointWork.size());
  if (points) *points = m_pointWork.data();
  return 1;
}

int CDataCell::ReadEdge(std::uint32_t edge, CellBox* box, std::vector<CellPoint>& points, std::uint32_t* flags) const {
  const cell::EdgeRecord* record = m_store.edge(edge);
  if (!record || !m_store.edgePoints(edge, points)) return 0;
  // A box not stored with the edge is that of the points just read, rather
  // than of the points read once more.
  if (box && record->box == cell::kNoBox) *box = cell::boxOfPoints(points);
  else if (box && !m_store.edgeBox(edge, box)) return 0;
  if (flags) *flags = record->word & kEdgeHeightsBit ? kRunHeights : 0;
  return 1;
}

int CDataCell::GetAttributes(std::uint32_t object, std::uint16_t* classCode, std::uint32_t* count,
                             std::vector<AttributeItem>* items) {
  const cell::ObjectRecord* record = m_store.object(object);
  // Tested before the heights bit is masked off, since afterwards the value would no longer be all
  // ones.
  if (!record || record->feature == 0xFFFFFFFFu) return 0;
  // OpenBytes may have set the heights bit in the feature; it is not part of the reference and has
  // to be removed before decoding.
  return m_store.decodeAttributes(record->feature & ~cell::kFeatureHeightsBit, classCode, count, items, m_textWork)
             ? 1
             : 0;
}

void CDataCell::AssignEdgeLevels() {
  // A box GetObjectInfo handed out before stays as it was.
  const CellBox handedOut = m_box;
  // An edge that no line or area uses keeps level 0.
  m_edgeLevels.assign(m_store.edgeCount(), 0);
  for (std::uint32_t o = 1; o < m_store.objectCount(); ++o) {
    std::uint32_t parts = 0;
    const CellBox* box = nullptr;
    const int kind = GetObjectInfo(o, &parts, nullptr, &box, nullptr);
    // Box is set only for lines and areas; for other results it is still null and must not be
    // read.
    if (kind != 2 && kind != 3) continue;
    const auto level = static_cast<std::uint8_t>(cell::sizeClassOf(*box, m_store.params()));
    const cell::ObjectRecord* record = m_store.object(o);
    for (std::uint32_t part = 0; part < parts; ++part) {
      std::uint32_t edge = 0;
      bool reversed = false;
      // Levels are combined as bits: an edge shared by objects of levels 1 and 4 ends with 5.
      for (std::uint32_t run = 0; runEdge(*record, part, run, &edge, &reversed); ++run) m_edgeLevels[edge] |= level;
    }
  }
  m_box = handedOut;
}

int CDataCell::GetEdgeLevelScale(std::uint32_t edge, std::uint32_t* value) const {
  if (!m_store.edge(edge)) return 0;
  // Asked of one reader at a time, as the cell's work buffers are.
  if (m_edgeLevels.empty()) const_cast<CDataCell*>(this)->AssignEdgeLevels();
  // The mask keeps the table index within 0 to 7.
  if (value) *value = cell::kSizeClassTable[m_edgeLevels[edge] & 7];
  return 1;
}

int CDataCell::SortByAttribute(std::uint16_t code, const AttributeVisit& visit) {
  // The objects with the attribute, in object order (those without end the
  // order: NextSorted stops at them).
  m_sorted.clear();
  // The kind found in the last object with the attribute decides whether texts are compared at
  // all; otherwise object order stays.
  std::int32_t lastKind = kAttributeNone;
  bool allTexts = true;
  std::vector<AttributeItem> items;
  for (std::uint32_t o = 0; o < m_store.objectCount(); ++o) {
    if (!GetAttributes(o, nullptr, nullptr, &items)) continue;
    if (visit) visit(o, items);
    SortEntry entry;
    for (const AttributeItem& item : items) {
      // No break on a match: if the code occurs twice in an object, the last value counts.
      if (item.code != code) continue;
      entry = {static_cast<std::int32_t>(o), item.kind,
               item.kind == kAttributeText && item.text ? std::u16string_view(item.text) : std::u16string_view()};
      lastKind = item.kind;
    }
    // Still -1, so the object lacks the attribute; visit has seen it all the same.
    if (entry.object < 0) continue;
    m_sorted.push_back(entry);
    // Tests data() and not the length, so an empty text still counts as a text.
    allTexts = allTexts && entry.text.data() != nullptr;
  }
  if (lastKind != kAttributeText) return 1;  // the values are not compared
  if (allTexts) {
    sortByText(m_sorted);
    return 1;
  }
  // A value that is no text among texts compares equal to every text: the
  // order is the one stable sort of every object gives.
  std::vector<SortEntry> all(m_store.objectCount(), SortEntry{});
  // Each entry goes to the slot of its object number; slots of objects without the attribute keep
  // object -1.
  for (const SortEntry& entry : m_sorted) all[static_cast<std::size_t>(entry.object)] = entry;
  std::stable_sort(all.begin(), all.end(), [&](const SortEntry& a, const SortEntry& b) {
    // Objects without the attribute go behind all others, where their -1 ends the NextSorted walk.
    if ((a.object < 0) != (b.object < 0)) return b.object < 0;
    if (a.object < 0 || !a.text.data() || !b.text.data()) return false;
    return a.text < b.text;
  });
  m_sorted = std::move(all);
  return 1;
}

// Stable by text: each distinct text is compared, not each object, and the
// objects are placed by their text's rank (many objects share a name: the
// pieces of one street, the same street in every copy of a map).
void CDataCell::sortByText(std::vector<SortEntry>& entries) {
  std::unordered_map<std::u16string_view, std::uint32_t> textNumbers;
  std::vector<std::u16string_view> texts;
  std::vector<std::uint32_t> textOf(entries.size());
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const auto [at, added] = textNumbers.try_emplace(entries[k].text, static_cast<std::uint32_t>(texts.size()));
    if (added) texts.push_back(entries[k].text);
    textOf[k] = at->second;
  }
  std::vector<std::uint32_t> byText(texts.size());
  std::iota(byText.begin(), byText.end(), 0u);
  // Compares UTF-16 code units without regard to language, so "Z" comes before "a". The texts are
  // distinct, so an unstable sort is enough here.
  std::sort(byText.begin(), byText.end(), [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
  std::vector<std::uint32_t> count(texts.size(), 0);
  for (const std::uint32_t text : textOf) ++count[text];
  std::vector<std::uint32_t> next(texts.size());  // where the text's next object goes
  std::uint32_t placed = 0;
  // For the texts B, A, B, C the numbers are B 0, A 1, C 2 and the counts 2, 1, 1. A then starts
  // at 0, B at 1 and C at 3.
  for (const std::uint32_t text : byText) {
    next[text] = placed;
    placed += count[text];
  }
  std::vector<SortEntry> sorted(entries.size());
  // Going through the entries in their old order keeps objects with equal texts in that order.
  for (std::size_t k = 0; k < entries.size(); ++k) sorted[next[textOf[k]]++] = entries[k];
  entries = std::move(sorted);
}

// The caller owns the position and starts it at 0, so several walks can share one sort.
std::int32_t CDataCell::NextSorted(std::uint32_t* position) const {
  if (!position || *position >= m_sorted.size()) return -1;
  return m_sorted[(*position)++].object;
}

// Starts again at object 1; the threshold is set separately and is kept from scan to scan.
void CDataCell::BeginScan(const std::int32_t (&range)[4]) {
  std::copy(range, range + 4, m_scanRange);
  m_scanNext = 1;
}

// An object whose attributes cannot be read passes.
bool CDataCell::passesScale(std::uint32_t object) {
  std::vector<AttributeItem> items;
  return !GetAttributes(object, nullptr, nullptr, &items) || cell::passesScaleFilter(items, m_threshold);
}

std::int32_t CDataCell::NextScanObject() {
  while (m_scanNext < m_store.objectCount()) {
    // Moved on before the test, so the next call resumes behind the object returned. The threshold
    // is read at each step, so a change during a scan applies to the objects still to come.
    const std::uint32_t object = m_scanNext++;
    if (passesScale(object)) return static_cast<std::int32_t>(object);
  }
  return -1;
}

}  // namespace kwlib::workbench
