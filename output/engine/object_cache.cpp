// The cache of loaded feature objects and the chart's release of them.

#include "output/engine/object_cache.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/pc_output.h"
#include "platform/bytes/byte_io.h"
#include "support/dictionary/dict_handle.h"

namespace output {

namespace {

// The entry owns the object, while the table is only a key. Erasing the entry destroys the object
// and ends the life of pointers handed out for it.
struct CachedObject {
  ChFeatureTable* table;
  std::int32_t row;
  std::unique_ptr<kwxExtObjectBase> object;
};

// entries and byFeature describe the same objects from two sides and must change together. The
// member functions do not take the lock themselves; the caller must hold it, and taking it twice
// in one thread is not allowed. Counters are raised before use, so the first number given is 1.
struct ObjectCacheState {
  std::mutex lock;
  std::uint32_t lastNumber = 0;
  std::uint32_t lastTableNumber = 0;
  std::map<std::uint32_t, CachedObject> entries;
  std::map<std::pair<const ChFeatureTable*, std::int32_t>, std::uint32_t> byFeature;
  std::map<const ChFeatureTable*, std::uint32_t> tableNumbers;

  // A table keeps its number until ReleaseFeatureObjects forgets it. If the same address is seen
  // again later, it gets a new number, and text written under the old one no longer matches.
  std::uint32_t tableNumber(const ChFeatureTable* table) {
    auto [it, added] = tableNumbers.try_emplace(table, 0);
    if (added) it->second = ++lastTableNumber;
    return it->second;
  }
  // The number is taken by value because callers pass it from the byFeature node that is erased
  // here. That erase comes first, as it reads the table and row from the entry.
  void erase(std::uint32_t number) {
    const auto it = entries.find(number);
    if (it == entries.end()) return;
    byFeature.erase({it->second.table, it->second.row});
    entries.erase(it);
  }
};

// One state for the whole process, created on first use; the language makes that creation
// thread-safe.
ObjectCacheState& objectCache() {
  static ObjectCacheState state;
  return state;
}

const DictHandle* featureDictionary(const ChFeatureTable* table, const ChFeature* feature) {
  return ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
}

// Chooses the form writeObjectAttr stores. Without a dictionary or an item for the attribute, the
// number form is used.
bool objectAttrIsText(const DictHandle* dictionary) {
  if (!dictionary) return false;
  const std::int16_t item = Dict_AttrItemByCode(kAttrExternalDrawingObject, dictionary);
  return item >= 0 && Dict_GetAttrType(item, dictionary) == kChAttrText;
}

// The three hexadecimal numbers of the text form; false when damaged.
bool parseObjectText(const AttrValue& value, std::uint32_t numbers[3]) {
  char text[64] = {};
  AttrTextToAnsi(value, text, sizeof text);
  const char* at = text;
  for (int k = 0; k < 3; ++k) {
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(at, &end, 16);
    // Fails when no digits are found. The range test matters where unsigned long has 64 bits. On
    // failure the array may be partly filled.
    if (end == at || parsed > 0xFFFFFFFFul) return false;
    numbers[k] = static_cast<std::uint32_t>(parsed);
    at = end;
  }
  return true;
}

// Changes to attribute 1681 leave the table's change counter as it was.
void removeObjectAttr(ChFeatureTable* table, ChFeature* feature) {
  if (!FindFeatureAttr(feature, kAttrExternalDrawingObject)) return;
  const std::uint32_t counter = table->changeCounter;
  ch_EditDeleteAttr(feature, kAttrExternalDrawingObject, featureDictionary(table, feature), table);
  table->changeCounter = counter;
}

// Number 31, row 2 and table 1 are stored as the text "1f 2 1", or in the other form as the four
// bytes 1f 00 00 00, which carry neither row nor table.
void writeObjectAttr(ChFeatureTable* table, ChFeature* feature, std::uint32_t number, std::int32_t row,
                     std::uint32_t tableNumber) {
  const DictHandle* dictionary = featureDictionary(table, feature);
  const std::uint32_t counter = table->changeCounter;
  if (objectAttrIsText(dictionary)) {
    char text[64];
    std::snprintf(text, sizeof text, "%x %x %x", number, static_cast<std::uint32_t>(row), tableNumber);
    ch_EditSetAttr(feature, kAttrExternalDrawingObject, text, dictionary, table, kChSetReplace);
  } else {
    std::uint8_t bytes[4];
    platform::bytes::storeU32le(bytes, number);
    ch_EditSetAttr(feature, kAttrExternalDrawingObject, bytes, dictionary, table, kChSetReplace);
  }
  table->changeCounter = counter;
}

}  // namespace

// The attribute is only a claim, checked against the cache before an object is returned. A claim
// that does not hold is removed, so this lookup can edit the feature. The cache keeps ownership of
// the result.
kwxExtObjectBase* CachedFeatureObject(ChFeatureTable* table, ChFeature* feature) {
  if (!table || !feature) return nullptr;
  const AttrValue value = FindFeatureAttr(feature, kAttrExternalDrawingObject);
  if (!value) return nullptr;
  ObjectCacheState& cache = objectCache();
  std::lock_guard guard(cache.lock);
  const std::int32_t row = ch_FeatureRow(table, feature);
  std::uint32_t numbers[3] = {0, static_cast<std::uint32_t>(row), cache.tableNumber(table)};
  bool named = false;
  if (value.type == kChAttrText) {
    named = parseObjectText(value, numbers) && numbers[1] == static_cast<std::uint32_t>(row) &&
            numbers[2] == cache.tableNumber(table);
  } else if (const auto number = AttrNumber(value); number && *number >= 1 && *number <= 0xFFFFFFFF) {
    numbers[0] = static_cast<std::uint32_t>(*number);
    named = true;
  }
  if (named) {
    const auto it = cache.entries.find(numbers[0]);
    // The number form has not been compared with a table or row until here, and the text form may
    // name an entry that has since been erased.
    if (it != cache.entries.end() && it->second.table == table && it->second.row == row)
      return it->second.object.get();
  }
  removeObjectAttr(table, feature);
  return nullptr;
}

// Takes ownership in every case: if the table or feature is null, the object is destroyed on
// return. An object cached earlier for the same row is destroyed too, so pointers to it become
// invalid.
kwxExtObjectBase* CacheFeatureObject(ChFeatureTable* table, ChFeature* feature,
                                     std::unique_ptr<kwxExtObjectBase> object) {
  if (!table || !feature || !object) return nullptr;
  ObjectCacheState& cache = objectCache();
  std::lock_guard guard(cache.lock);
  const std::int32_t row = ch_FeatureRow(table, feature);
  // Has to happen before byFeature is overwritten below, or the old entry would remain with
  // nothing leading to it.
  if (const auto old = cache.byFeature.find({table, row}); old != cache.byFeature.end()) cache.erase(old->second);
  const std::uint32_t number = ++cache.lastNumber;
  kwxExtObjectBase* kept = object.get();
  cache.entries.emplace(number, CachedObject{table, row, std::move(object)});
  cache.byFeature[{table, row}] = number;
  writeObjectAttr(table, feature, number, row, cache.tableNumber(table));
  return kept;
}

// With attributeOnly the object stays cached but CachedFeatureObject no longer finds it, since the
// attribute is gone. It lives until it is replaced, or released by a call without that flag.
void ReleaseFeatureObject(ChFeatureTable* table, ChFeature* feature, bool attributeOnly) {
  if (!table || !feature) return;
  removeObjectAttr(table, feature);
  if (attributeOnly) return;
  ObjectCacheState& cache = objectCache();
  std::lock_guard guard(cache.lock);
  const auto it = cache.byFeature.find({table, ch_FeatureRow(table, feature)});
  if (it != cache.byFeature.end()) cache.erase(it->second);
}

std::size_t CachedObjectCount(const ChFeatureTable* table) {
  ObjectCacheState& cache = objectCache();
  std::lock_guard guard(cache.lock);
  std::size_t count = 0;
  for (const auto& [number, entry] : cache.entries) count += entry.table == table ? 1 : 0;
  return count;
}

// Attributes are removed only from the two classes tested in the loop, but cached objects are
// dropped for every row of the table. Without deleteObjects they stay and are still counted by
// CachedObjectCount.
void ReleaseFeatureObjects(_chart_* chart, bool deleteObjects) {
  if (!chart || !chart->featureTable) return;
  ChFeatureTable* table = chart->featureTable;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const int objectClass = ch_GetFeatureCode(record);
    if (objectClass == kClassImage || objectClass == kClassExternalObject) removeObjectAttr(table, record);
  }
  if (!deleteObjects) return;
  ObjectCacheState& cache = objectCache();
  std::lock_guard guard(cache.lock);
  for (auto it = cache.entries.begin(); it != cache.entries.end();) {
    if (it->second.table != table) {
      ++it;
      continue;
    }
    cache.byFeature.erase({table, it->second.row});
    // Erasing returns the next entry, so the loop advances by itself only for entries of other
    // tables.
    it = cache.entries.erase(it);
  }
  cache.tableNumbers.erase(table);
}

}  // namespace output
