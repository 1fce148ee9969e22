// Feature identifiers, clones and geometry of edit copies.

#include <algorithm>
#include <atomic>
#include <ctime>
#include <vector>

#include "chart/model/attr_list_bytes.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/options.h"

namespace {

// The counter's last value before it starts again at 1. It stays within 24 bits because an
// identifier has room for just 8 plus 16 bits of it.
constexpr std::uint32_t kIdCounterLimit = 0xFFFFFE;

// Engine-wide; the counter is safe for charts edited on several threads at
// once (the export writes its cells so), the hook is set by tests only.
std::atomic<std::uint32_t> g_featureIdCounter{0};
ChIdHook g_idHook = nullptr;

// The kind bits a geometry reference gets on an edit: node 1, edge 2 (with
// 0x20 when its record is 3D), line 4, area 8; other bits kept.
ChElementRef normalisedGeometryRef(const ChTopology& topology, ChElementRef ref) {
  const std::uint32_t nibble = ref & 0x0F;
  // A low nibble that is not exactly one of the four kinds leaves the reference unchanged.
  if (nibble != kChKindNode && nibble != kChKindEdge && nibble != kChKindLine && nibble != kChKindArea) return ref;
  std::uint32_t bits = (ref & 0xF0) | nibble;
  if (nibble == kChKindEdge) {
    // The 3D bit is not taken from the caller but cleared and set again from the edge record. A
    // low byte of 0x22 on a 2D edge becomes 0x02. Without tables or with an index out of range the
    // bit stays off.
    bits &= ~kChRef3D;
    const std::int32_t index = chRefIndex(ref);
    const ChElementTables* t = topology.tables;
    if (t && index > 0 && index < t->edges.count && (t->edges.records[index].flags & kChEdge3D)) bits |= kChRef3D;
  }
  return (ref & 0xFFFFFF00u) | bits;
}

// Compares kind and index only, so two references that differ just in bits such as the 3D bit name
// the same element.
bool sameElement(ChElementRef a, ChElementRef b) { return (a & 0x0F) == (b & 0x0F) && chRefIndex(a) == chRefIndex(b); }

}  // namespace

namespace chart::model {

// Returns the previous value, so a caller can restore it. The next identifier uses the value after
// the one set: 41 leads to 42.
std::uint32_t setFeatureIdCounter(std::uint32_t value) {
  return g_featureIdCounter.exchange(value);
}

}  // namespace chart::model

ChIdHook ch_SetIdHook(ChIdHook hook) {
  const ChIdHook previous = g_idHook;
  g_idHook = hook;
  return previous;
}

// Builds the identifier from the data set's agency, the time of day in UTC and the counter. The
// counter is what separates identifiers made within the same second.
ChFeatureId* ch_NewFeatureId(_chart_* chart, ChFeatureId* id, std::uint16_t classCode, DictHandle* dictionary) {
  // The hook replaces everything below, including the null test, so it may be handed a null id.
  if (g_idHook) return g_idHook(chart, id, classCode, dictionary);
  if (!id) return nullptr;
  const ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  id->agency = table && table->datasetParams ? table->datasetParams->agen : 0;
  std::uint32_t counter = g_featureIdCounter.load(std::memory_order_relaxed), following = 0;
  // When another thread was faster, the failed exchange loads the current value into counter and
  // the successor is worked out anew, so no two threads take the same step. Relaxed order is
  // enough because no other data depends on the counter.
  do {
    following = counter >= kIdCounterLimit ? 1 : counter + 1;
  } while (!g_featureIdCounter.compare_exchange_weak(counter, following, std::memory_order_relaxed));
  const std::time_t now = chart::model::idClockNow();
  std::tm utc{};
  gmtime_r(&now, &utc);
  const auto timeOfDay = static_cast<std::uint32_t>(utc.tm_hour * 10000 + utc.tm_min * 100 + utc.tm_sec);
  // The counter's upper 8 bits are at most 255 and fit into the three decimal places made free. At
  // 14:05:09 with counter 0x012345, number is 140509001 and subdivision is 0x2345.
  id->number = timeOfDay * 1000 + ((following >> 16) & 0xFF);
  id->subdivision = static_cast<std::uint16_t>(following & 0xFFFF);
  return id;
}

// Copies the class, dictionary and attributes and gives the clone a new identifier. Geometry and
// links are left to ch_CloneFeatureWithGeometry. The result is the new row, or -1.
std::int32_t ch_CloneFeature(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (ch_IsRowFree(table, row)) return -1;
  const auto classCode = static_cast<std::uint16_t>(ch_GetFeatureCode(ch_FeatureAt(table, row)));
  DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(ch_FeatureAt(table, row)));
  // Creating may move the records: the source is read again by its row.
  ChFeature* clone = ch_CreateFeature(classCode, table, dictionary);
  if (!clone) return -1;
  const std::int32_t cloneRow = ch_FeatureRow(table, clone);
  ch_NewFeatureId(chart, &table->ids[cloneRow], classCode, dictionary);
  if (const ChAttrList* list = ch_GetFeatureAttrList(ch_FeatureAt(table, row))) {
    const std::uint32_t size = chart::model::detail::attrListSize(list);
    // The clone needs its own block on the table's heap, so that the two features do not share one
    // attribute list.
    auto* copy = static_cast<ChAttrList*>(Tool_HeapMemDup(table->heap, list, size));
    if (!copy) {
      // The clone is already in the table at this point and has to be taken out again, or a
      // feature without its attributes would remain.
      ch_DeleteFeature(chart, cloneRow);
      return -1;
    }
    clone->block->list = copy;
  }
  return cloneRow;
}

std::int32_t ch_CloneFeatureWithGeometry(_chart_* chart, std::int32_t row, const ChElementRef* ref) {
  const std::int32_t cloneRow = ch_CloneFeature(chart, row);
  if (cloneRow < 0) return -1;
  ChFeatureTable* table = chart->featureTable;
  // A null reference skips this step and gives a clone without geometry.
  if (ref && ch_SetFeatureGeometry(ch_FeatureAt(table, cloneRow), 1, ref, chart) != 0) {
    ch_DeleteFeature(chart, cloneRow);
    return -1;
  }
  const std::uint32_t* links = table->linkLists[row];
  // The links are copied before the loop because ch_AddFeatureLink changes and reallocates link
  // lists. A null list gives an empty vector.
  const std::vector<std::uint32_t> sourceLinks(links, links + (links ? table->records[row].linkCount : 0));
  for (const std::uint32_t entry : sourceLinks) {
    // The whole role byte is passed on, and each target also receives the mirror entry that leads
    // to the clone.
    ch_AddFeatureLink(cloneRow, static_cast<std::int32_t>(entry >> 8), static_cast<std::uint8_t>(entry & 0xFF), table);
  }
  // Unless the option is set, the clone ends up with the source's identifier, and the one made by
  // ch_CloneFeature is overwritten.
  if (!Tool_GetOption(kChOptionCloneKeepsNewId)) table->ids[cloneRow] = table->ids[row];
  return cloneRow;
}

int ch_DeleteFeatureRow(std::int32_t row, _chart_* chart) { return ch_DeleteFeature(chart, row); }

// Sorts the caller's array in place and returns how many distinct values stand at its front: 7, 3,
// 7 becomes 3, 7 with result 2. What follows them is unspecified.
std::int32_t ch_FeatureRowsUnique(std::int32_t count, std::uint32_t* values) {
  if (count <= 0 || !values) return 0;
  std::sort(values, values + count);
  return static_cast<std::int32_t>(std::unique(values, values + count) - values);
}

int ch_EditSetGeometry(ChFeatureEdit* edit, int mode, const ChElementRef* ref) {
  if (!edit || !ref) return 1;
  const bool hadGeometry = ch_GetFeatureGeomKind(&edit->record) != 0;
  // Attaching the element that is already attached is refused before anything is detached.
  if (hadGeometry && mode > 0 && sameElement(edit->record.geomRef, *ref)) return -1;
  if (hadGeometry) {
    if (const int status = ch_EditClearGeometry(edit, nullptr); status != 0) return status;
  }
  // A mode below 1 only detaches: 0 when there was a geometry to remove, -1 when there was none.
  if (mode < 1) return hadGeometry ? 0 : -1;
  const ChElementRef normalised = normalisedGeometryRef(edit->chart->topology, *ref);
  const int status = ch_EditPutGeomRef(edit, &normalised);
  const DictHandle* auxiliary = ch_AuxDictionary(edit->dictionary);
  // The group depends on the geometry kind, so it is worked out only after the new reference has
  // been put in.
  ch_SetFeatureTG(&edit->record, static_cast<std::uint8_t>(ch_DefaultFeatureGroup(&edit->record, auxiliary, edit->table)));
  return status;
}

DictHandle* ch_AuxDictionary(DictHandle* dictionary) {
  if (!dictionary) return nullptr;
  const std::int32_t version = Dict_GetVersion(dictionary);
  // The partner is the listed dictionary with the negated version, so 12 looks for -12; version 13
  // alone looks for -3.
  const std::int32_t wanted = version == 13 ? -3 : -version;
  for (int i = 0; DictHandle* listed = ch_DictionaryAt(i); ++i) {
    if (Dict_GetVersion(listed) == wanted) return listed;
  }
  // Without a partner the dictionary serves as its own auxiliary, so the result is null only for a
  // null argument.
  return dictionary;
}
