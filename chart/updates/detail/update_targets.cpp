/*
 * Finds the elements, features and dictionary that an update record refers to, and carries out the
 * small edits that go with them: versions, names and coordinate lists. Searches ask the RunIndex
 * when one is serving the topology or table and otherwise go through the stored rows, where the
 * lowest live element with the name wins. Element index 0 means not found, so the scans start at
 * 1. The identifier bytes read and written here are those the change recorders use, kind first,
 * then number, then version.
 */
#include "chart/updates/detail/update_targets.h"

#include <bitset>
#include <cstring>
#include <unordered_map>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_run_index.h"
#include "chart/updates/update_application.h"
#include "support/dictionary/dict_handle.h"

namespace chart::updates::detail {

namespace {

constexpr std::size_t kVersionByte = 5;
constexpr std::uint16_t kWideIndex = 0xFFFF;

// The version bytes are left out of the comparison, so an element is found by its name whatever
// its version.
bool nameMatches(const ChIdAttrRecord& record, const ChRecordName& name) {
  std::uint32_t number = 0;
  for (int i = 0; i < 4; ++i) number |= static_cast<std::uint32_t>(record.id[1 + i]) << (8 * i);
  return number == name.number && record.id[0] == name.kind;
}

}  // namespace

std::int32_t findNamedNode(const ChTopology* topology, const ChRecordName& name) {
  // A name of kind 0 and number 0 bypasses the index and is searched in the table, where it
  // matches the first live node whose name bytes are all 0.
  if (RunIndex* index = RunIndex::serving(topology); index && (name.kind || name.number)) return index->node(name);
  const ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !t->nodes.idAttrs) return 0;
  // The name first: it rules out nearly every element without touching the
  // element records.
  for (std::int32_t i = 1; i < t->nodes.count; ++i) {
    if (nameMatches(t->nodes.idAttrs[i], name) && (t->nodes.records[i].flags & kChNodeLive)) return i;
  }
  return 0;
}

// Plain and 3D edges share one table, so threeD decides which of them may answer. A row with the
// right name that is not live or is of the other sort does not end the search.
std::int32_t findNamedEdge(const ChTopology* topology, const ChRecordName& name, bool threeD) {
  if (RunIndex* index = RunIndex::serving(topology); index && (name.kind || name.number)) {
    return index->edge(name, threeD);
  }
  const ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !t->edges.idAttrs) return 0;
  for (std::int32_t i = 1; i < t->edges.count; ++i) {
    if (!nameMatches(t->edges.idAttrs[i], name)) continue;
    const std::uint16_t flags = t->edges.records[i].flags;
    if ((flags & kChElemLive) && ((flags & kChEdge3D) != 0) == threeD) return i;
  }
  return 0;
}

namespace {

// The pointers' positions by name, and a sieve of their numbers' low 12
// bits that turns away nearly every element before the map is asked.
struct WantedNames {
  // Number 5000 sets bit 904. An element numbered 904 passes the sieve as well and is then turned
  // away by the map, so a false pass costs time but never gives a wrong match.
  static constexpr std::uint32_t kSieveBits = 4096;
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> positions;
  std::bitset<kSieveBits> sieve;

  // Several pointers may carry the same name, so each name keeps a list of positions and one
  // matching element answers them together.
  void add(const ChRecordName& name, std::size_t position) {
    positions[elementNameKey(name.kind, name.number)].push_back(position);
    sieve.set(name.number % kSieveBits);
  }
  const std::vector<std::size_t>* find(const ChIdAttrRecord& record) const {
    // Two bytes of the number are enough, because 4096 divides 65536 and the higher bytes cannot
    // change the remainder.
    const std::uint32_t low = record.id[1] | static_cast<std::uint32_t>(record.id[2]) << 8;
    if (!sieve.test(low % kSieveBits)) return nullptr;
    const auto found = positions.find(elementNameKey(record));
    return found == positions.end() ? nullptr : &found->second;
  }
};

}  // namespace

// The result has one entry per pointer, in the same order. Without an index, nodes and edges are
// each walked once for the whole list instead of once per pointer.
std::vector<NamedElements> findNamedElements(const ChTopology* topology, const ChUpdatePointer* pointers,
                                             std::size_t count) {
  std::vector<NamedElements> found(count);
  const ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !pointers || count == 0) return found;
  if (RunIndex::serving(topology)) {
    for (std::size_t i = 0; i < count; ++i) {
      found[i] = {findNamedNode(topology, pointers[i].name), findNamedEdge(topology, pointers[i].name, false),
                  findNamedEdge(topology, pointers[i].name, true)};
    }
    return found;
  }
  WantedNames wanted;
  for (std::size_t i = 0; i < count; ++i) wanted.add(pointers[i].name, i);
  // Walking up, the first element of a name that is taken is the lowest.
  for (std::int32_t i = 1; t->nodes.idAttrs && i < t->nodes.count; ++i) {
    const std::vector<std::size_t>* positions = wanted.find(t->nodes.idAttrs[i]);
    if (!positions || !(t->nodes.records[i].flags & kChNodeLive)) continue;
    for (const std::size_t at : *positions) {
      if (found[at].node == 0) found[at].node = i;
    }
  }
  for (std::int32_t i = 1; t->edges.idAttrs && i < t->edges.count; ++i) {
    const std::vector<std::size_t>* positions = wanted.find(t->edges.idAttrs[i]);
    const std::uint16_t flags = t->edges.records[i].flags;
    if (!positions || !(flags & kChElemLive)) continue;
    for (const std::size_t at : *positions) {
      // One name may match a node, a plain edge and a 3D edge at the same time. Each goes into its
      // own slot, and the choice is left to the caller.
      std::int32_t& slot = (flags & kChEdge3D) ? found[at].pointSet : found[at].edge;
      if (slot == 0) slot = i;
    }
  }
  return found;
}

ChFeature* findFeatureByUserValue(ChFeatureTable* table, std::uint32_t key) {
  if (RunIndex* index = RunIndex::serving(table)) return index->byUserValue(key);
  return ch_FindFeatureByUserValue(table, key);
}

ChFeature* findFeatureById(ChFeatureTable* table, const ChFeatureId& id) {
  // The all-zero identifier is kept away from the index and goes to the table search.
  if (RunIndex* index = RunIndex::serving(table); index && !(id == ChFeatureId{})) return index->byId(id);
  return ch_FindFeatureById(table, &id);
}

void noteUserValue(ChFeatureTable* table, std::int32_t row) {
  if (RunIndex* index = RunIndex::serving(table)) index->noteFeature(row);
}

// An element without an identifier record reads as version 0, whereas raiseElementVersion answers
// 1 for it.
std::uint16_t storedVersion(const ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  const ChIdAttrRecord* record = chart::model::idAttrRecord(topology, kind, index);
  return record ? static_cast<std::uint16_t>(record->id[kVersionByte] | record->id[kVersionByte + 1] << 8) : 0;
}

// Only the version bytes change and the name stays. Without an identifier record the version is
// dropped silently.
void storeVersion(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint16_t version) {
  if (ChIdAttrRecord* record = chart::model::idAttrRecord(topology, kind, index)) {
    record->id[kVersionByte] = static_cast<std::uint8_t>(version);
    record->id[kVersionByte + 1] = static_cast<std::uint8_t>(version >> 8);
  }
}

// Builds a whole identifier, with zeros in any bytes not set here. Kind 120, number 300, version 2
// starts as 0x78, 0x2C, 0x01, 0, 0, 0x02, 0.
void storeName(ChTopology* topology, std::uint32_t kind, std::int32_t index, const ChRecordName& name,
               std::uint16_t version) {
  std::uint8_t id[kChElementIdSize] = {};
  id[0] = name.kind;
  for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(name.number >> (8 * i));
  id[kVersionByte] = static_cast<std::uint8_t>(version);
  id[kVersionByte + 1] = static_cast<std::uint8_t>(version >> 8);
  ch_SetElementId(topology, kind, index, id);
}

// Checks are on by default. They go off only for a chart with a format header record in which
// either byte of the word is nonzero.
bool versionChecksOn(const _chart_* chart) {
  if (!chart || !chart->featureTable || !chart->formatHeader) return true;
  if ((chart->featureTable->flags & kChFormatTypeMask) != kChFormatHeaderRecord) return true;
  const std::uint8_t* word = chart->formatHeader + kChFormatHeaderNoVersionChecksAt;
  return (word[0] | word[1]) == 0;
}

DictHandle* recordDictionary(_chart_* chart, const ChUpdateRecord& record, bool* substituted) {
  if (substituted) *substituted = false;
  const ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  // A chart whose single dictionary is version 13 uses it for every identifier ending in 3.
  // Identifier 23 gets it with substituted set, 13 gets it without, and 24 is looked up by number.
  if (table && table->dictionaryCount == 1 && Dict_GetVersion(table->dictionaries[0]) == 13 &&
      record.dictionaryId % 10 == 3) {
    if (substituted) *substituted = record.dictionaryId != 13;
    return table->dictionaries[0];
  }
  return ch_DictionaryById(record.dictionaryId);
}

// Gives the references behind a feature's geometry in stored order, repeats included; a feature
// without geometry, or one whose line or area index is out of range, gives none. References from a
// line are copied as they are, while an area's direct edges are rebuilt.
std::vector<ChElementRef> geometryElements(const ChTopology* topology, const ChFeature& record) {
  std::vector<ChElementRef> elements;
  if (!(record.flags & kChFeatureGeomKindMask) || !topology->tables) return elements;
  const ChElementTables* t = topology->tables;
  const ChElementRef ref = record.geomRef;
  const std::int32_t index = chRefIndex(ref);
  auto addLine = [&](std::int32_t line) {
    if (line <= 0 || line >= t->lines.count) return;
    const ChLineRecord& l = t->lines.records[line];
    elements.insert(elements.end(), l.refs, l.refs + l.refCount);
  };
  switch (ref & 0x0F) {
    case kChKindNode:
    case kChKindEdge: elements.push_back(ref); break;
    case kChKindLine: addLine(index); break;
    case kChKindArea:
      if (index > 0 && index < t->areas.count) {
        const ChAreaRecord& area = t->areas.records[index];
        for (std::int32_t i = 0; i < area.refCount; ++i) {
          // Ring references carry check bits: only bit 2 (an edge) tells the kind.
          const ChElementRef ring = area.refs[i];
          if (ring & kChKindEdge) elements.push_back(chMakeRef(chRefIndex(ring), kChKindEdge | (ring & kChRefReversed)));
          else addLine(chRefIndex(ring));
        }
      }
      break;
    default: break;
  }
  return elements;
}

// The record must be a row of this table, since its row selects the link list. An entry counts
// when it shares at least one bit with the role, and a missing list counts as 0.
std::uint32_t updateLinkCount(ChFeatureTable* table, const ChFeature& record) {
  const std::uint8_t role = chart::model::updateLinkRole(table, &record);
  const std::int32_t row = ch_FeatureRow(table, &record);
  const std::uint32_t* list = table->linkLists[row];
  std::uint32_t count = 0;
  for (std::uint32_t i = 0; list && i < record.linkCount; ++i) {
    if (list[i] & role) ++count;
  }
  return count;
}

bool carriesDeletionMark(const ChFeature* record) {
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), kChDeletionMarkCode, &type);
  // The value must be exactly 4 bytes long before it is read; a missing attribute or another
  // length means no mark.
  if (!data || chart::model::attrDataLength(type, data) != 4) return false;
  const std::uint32_t value = static_cast<std::uint32_t>(data[0]) | static_cast<std::uint32_t>(data[1]) << 8 |
                              static_cast<std::uint32_t>(data[2]) << 16 | static_cast<std::uint32_t>(data[3]) << 24;
  return value == kChDeletionMark;
}

// Returns 0, or 3 when the instruction is refused. Each refusal comes before the first change, so
// the lists are then as they were. When depths are given, they are expected to run parallel to the
// points, as an insert uses the same position in both.
int applyCoordinates(const ChUpdateRecord& record, std::vector<_xy_>& points, std::vector<std::int32_t>* depths) {
  // A first index of 0xFFFF means the start of the list, so an insert with it goes to the front.
  const std::size_t first = record.coordFirst == kWideIndex ? 0 : record.coordFirst;
  const std::size_t count = record.coordCount;
  // A record without a coordinate array gives points at 0, 0, and one without depths gives depth
  // 0.
  auto newPoint = [&](std::size_t i) { return record.coords && i < count ? record.coords[i] : _xy_{0, 0}; };
  auto newDepth = [&](std::size_t i) { return record.depths && i < count ? record.depths[i] : 0; };
  switch (record.coordInstruction) {
    case 0: return 0;
    case 1:
      // An insert past the end would leave a gap: refused.
      if (first > points.size()) return 3;
      for (std::size_t i = 0; i < count; ++i) {
        // Moving the position on by i keeps the new points in their own order: X and Y inserted at
        // 2 into A, B, C give A, B, X, Y, C.
        points.insert(points.begin() + static_cast<std::ptrdiff_t>(first + i), newPoint(i));
        if (depths) depths->insert(depths->begin() + static_cast<std::ptrdiff_t>(first + i), newDepth(i));
      }
      return 0;
    case 2:
      // The whole range must exist: with 5 points, first 3 and count 2 is accepted, but count 3 is
      // refused rather than shortened.
      if (first + count > points.size()) return 3;
      points.erase(points.begin() + static_cast<std::ptrdiff_t>(first), points.begin() + static_cast<std::ptrdiff_t>(first + count));
      // A depth list too short for the range is left alone, while the points are still removed.
      if (depths && first + count <= depths->size()) {
        depths->erase(depths->begin() + static_cast<std::ptrdiff_t>(first), depths->begin() + static_cast<std::ptrdiff_t>(first + count));
      }
      return 0;
    case 3:
      if (first > points.size()) return 3;
      // A change may run past the end and lengthen the list: with 4 points, first 3 and count 3
      // replaces the last point and adds two. Starting exactly at the end appends, and starting
      // beyond it is refused above.
      if (points.size() < first + count) points.resize(first + count);
      if (depths && depths->size() < first + count) depths->resize(first + count);
      for (std::size_t i = 0; i < count; ++i) {
        points[first + i] = newPoint(i);
        if (depths) (*depths)[first + i] = newDepth(i);
      }
      return 0;
    default: return 3;
  }
}

}  // namespace chart::updates::detail
