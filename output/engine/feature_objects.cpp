/*
 * Keeps the loaded objects of image and external-object features in one cache shared by all tables
 * and ties each to its feature through an attribute. Storing an object gives it a number and
 * writes that number to the feature; finding reads it back and accepts it only if table and row
 * still match. A link that fails the check is removed, so the caller has to load and store the
 * object again. Releasing a table strips the links and can free the objects as well. These
 * attribute edits leave the table's change counter as it was.
 */
#include "output/engine/feature_objects.h"

#include <cstdio>
#include <map>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "platform/gdi/picture.h"
#include "support/dictionary/dict_handle.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

constexpr int kTextAttributeType = 8;

// Owns the object and records the feature it was stored for, so that a copied or outdated link can
// be recognised.
struct CachedObject {
  const ChFeatureTable* table;
  std::int32_t row;
  std::unique_ptr<kwxExtObjectBase> object;
};

// Objects and table numbers; used on the drawing thread only.
struct ObjectCache {
  // Object numbers start at 1, which leaves 0 free to mean that no usable number was read.
  std::map<std::uint32_t, CachedObject> objects;
  std::map<const ChFeatureTable*, std::uint32_t> tableNumbers;
  std::uint32_t nextObject = 1;
  std::uint32_t nextTable = 1;
};

ObjectCache& objectCache() {
  static ObjectCache cache;
  return cache;
}

// A table gets its number on first request and keeps it until ReleaseTableObjects frees its
// objects. A table later found at the same address then gets a new number, and text links with the
// old one no longer match.
std::uint32_t tableNumber(const ChFeatureTable* table) {
  ObjectCache& cache = objectCache();
  const auto found = cache.tableNumbers.find(table);
  if (found != cache.tableNumbers.end()) return found->second;
  return cache.tableNumbers[table] = cache.nextTable++;
}

DictHandle* dictionaryOfFeature(ChFeatureTable* table, const ChFeature* feature) {
  return ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
}

// The dictionary's type for the attribute decides whether a link is written as text or as a
// number.
bool attributeIsText(ChFeatureTable* table, const ChFeature* feature) {
  const DictHandle* dictionary = dictionaryOfFeature(table, feature);
  return Dict_GetAttrType(Dict_AttrItemByCode(kAttrObject, dictionary), dictionary) == kTextAttributeType;
}

// Writes or removes 1681 without counting a change of the chart.
void setObjectAttribute(ChFeatureTable* table, ChFeature* feature, const void* value) {
  const std::uint32_t counter = table->changeCounter;
  DictHandle* dictionary = dictionaryOfFeature(table, feature);
  // A null value means that the attribute is to be deleted.
  if (value) {
    ch_EditSetAttr(feature, kAttrObject, value, dictionary, table, kChSetReplace);
  } else {
    ch_EditDeleteAttr(feature, kAttrObject, dictionary, table);
  }
  table->changeCounter = counter;
}

}  // namespace

kwxPicture::kwxPicture() = default;
kwxPicture::~kwxPicture() { Release(); }

int kwxPicture::Load(std::string_view fileName) {
  auto picture = std::make_unique<gdi::CPicture>();
  if (!picture->Load(fileName)) return 0;
  m_picture = std::move(picture);
  return 1;
}

void kwxPicture::Release() { m_picture.reset(); }

void kwxPicture::Draw(gdi::HDC dc, int x, int y, double scale) {
  if (!m_picture) return;
  const gdi::SIZE size = m_picture->GetSize(dc);
  m_picture->Render(dc, x, y, static_cast<int>(size.cx * scale), static_cast<int>(size.cy * scale));
}

gdi::SIZE kwxPicture::GetSize(gdi::HDC dc) { return m_picture ? m_picture->GetSize(dc) : gdi::SIZE{0, 0}; }

// Returns a pointer the cache still owns, or null when there is no link or the link is stale.
kwxExtObjectBase* FindFeatureObject(ChFeatureTable* table, ChFeature* feature) {
  if (!table || !feature) return nullptr;
  const AttrValue stored = FindFeatureAttr(feature, kAttrObject);
  if (!stored) return nullptr;
  const std::int32_t row = ch_FeatureRow(table, feature);
  // Row and table are preset with the current values because a numeric link holds only the object
  // number; the comparison below then passes for them.
  std::uint32_t number = 0, storedRow = static_cast<std::uint32_t>(row), storedTable = tableNumber(table);
  if (stored.type == kTextAttributeType) {
    // Copying by length gives sscanf a terminated string.
    const std::string text(reinterpret_cast<const char*>(stored.data), stored.length);
    // Text links are three hexadecimal numbers: "1f 2a 3" means object 31, row 42, table 3.
    // Anything less than three counts as no object.
    if (std::sscanf(text.c_str(), "%x%x%x", &number, &storedRow, &storedTable) != 3) number = 0;
  } else if (const auto value = AttrNumber(stored)) {
    // Numbers from 2^31 up are stored as negative integers. Going through 64 bits wraps them back,
    // while converting a negative double straight to unsigned would be undefined.
    number = static_cast<std::uint32_t>(static_cast<std::int64_t>(*value));
  }
  ObjectCache& cache = objectCache();
  const auto found = cache.objects.find(number);
  // The cache entry and the link must both name this very feature; a link copied to another row
  // fails here.
  const bool valid = found != cache.objects.end() && found->second.table == table && found->second.row == row &&
                     storedRow == static_cast<std::uint32_t>(row) && storedTable == tableNumber(table);
  if (valid) return found->second.object.get();
  setObjectAttribute(table, feature, nullptr);  // stale: loaded again by the caller
  return nullptr;
}

// Takes ownership in every case: with a missing table or feature the object is destroyed on
// return. The returned pointer stays valid until the table's objects are freed.
kwxExtObjectBase* StoreFeatureObject(ChFeatureTable* table, ChFeature* feature,
                                     std::unique_ptr<kwxExtObjectBase> object) {
  if (!table || !feature || !object) return nullptr;
  ObjectCache& cache = objectCache();
  const std::int32_t row = ch_FeatureRow(table, feature);
  const std::uint32_t number = cache.nextObject++;
  // Taken before the move, which leaves the parameter empty.
  kwxExtObjectBase* kept = object.get();
  cache.objects[number] = CachedObject{table, row, std::move(object)};
  if (attributeIsText(table, feature)) {
    char text[64];
    // Three numbers of at most eight digits, two blanks and the terminator need 27 characters,
    // well within the buffer.
    std::snprintf(text, sizeof text, "%x %x %x", number, static_cast<unsigned>(row), tableNumber(table));
    setObjectAttribute(table, feature, text);
  } else {
    const auto value = static_cast<std::int32_t>(number);
    setObjectAttribute(table, feature, &value);
  }
  return kept;
}

// With freeObjects false the objects stay in the cache, but FindFeatureObject no longer reaches
// them because the links are gone.
void ReleaseTableObjects(ChFeatureTable* table, bool freeObjects) {
  if (!table) return;
  // The attributes are deleted directly here, so the counter is saved and restored once around the
  // whole loop.
  const std::uint32_t counter = table->changeCounter;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const int objectClass = ch_GetFeatureCode(record);
    if (objectClass != kClassImage && objectClass != kClassExternalObject) continue;
    if (FindFeatureAttr(record, kAttrObject))
      ch_EditDeleteAttr(record, kAttrObject, dictionaryOfFeature(table, record), table);
  }
  table->changeCounter = counter;
  if (!freeObjects) return;
  ObjectCache& cache = objectCache();
  for (auto entry = cache.objects.begin(); entry != cache.objects.end();) {
    // Erasing invalidates the iterator, so the loop continues from the one that erase returns.
    entry = entry->second.table == table ? cache.objects.erase(entry) : std::next(entry);
  }
  cache.tableNumbers.erase(table);
}

std::size_t CachedFeatureObjectCount() { return objectCache().objects.size(); }

}  // namespace output
