/*
 * Opens a resource archive and serves what its catalogue document describes: speed colour tables,
 * named resource texts and POI dictionaries; it also fills the letter tables from the languages
 * member. ResCatalog_Load reads the catalogue first, since the colour tables come out of it, and
 * sets the loaded flag last; dictionary and resource lookups refuse to work without that flag. A
 * dictionary is parsed at its first request, may then take over the document of a cache file, and
 * stays in a map keyed by file name. ResCatalog_Free writes the caches back and ends the life of
 * the dictionary pointers handed out.
 */
#include "kwlib/resources/res_catalog.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "kwlib/files/member_name.h"
#include "kwlib/text/letter_tables.h"
#include "kwlib/text/text.h"
#include "kwlib/text/text_ops.h"
#include "kwlib/xml/xml_nodes.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"

namespace kwlib::resources {
namespace {

namespace xn = kwlib::xml::detail;

// ResCatalog_Load passes the length of this list as a literal 2, which has to change along with
// it.
constexpr const char16_t* kCatalogColours[] = {u"DayColorBkg", u"NightColorBkg"};
constexpr const char16_t* kSpeedAbsolute = u"speed_color_table_absolute";
constexpr const char16_t* kSpeedRelative = u"speed_color_table_relative";
constexpr const char16_t* kGeneralPoi = u"GeneralPOI";
constexpr const char16_t* kCacheExtension = u".bxml";

// A member read whole as UTF-16LE text (a byte-order mark is skipped by the
// parser); false when the member cannot be read.
bool readCatalogMemberText(ResCatalog* catalog, const char* name, std::u16string* text, std::uint32_t* size) {
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  std::uint32_t count = 0;
  const bool read = catalog->reader.readMember(name, &bytes, false, &count);
  if (read) {
    const auto* p = static_cast<const std::uint8_t*>(bytes.items);
    // An odd last byte is dropped: 7 bytes give 3 characters.
    text->assign(bytes.count / 2, u'\0');
    for (std::size_t i = 0; i < text->size(); ++i) (*text)[i] = platform::bytes::loadU16le(p + 2 * i);
    // The size is in bytes, not characters; it later decides whether a dictionary's cache matches
    // the member.
    if (size) *size = bytes.count;
  }
  cArray_Free(&bytes);
  return read;
}

bool parseCatalogMember(ResCatalog* catalog, const char* member, const char16_t* source, cXmlDoc* document) {
  std::u16string text;
  // Cleared before the member is read, so a failed read leaves an empty document and not the
  // previous one.
  cXmlDoc_Clear(document);
  return readCatalogMemberText(catalog, member, &text, nullptr) && cXmlDoc_Parse(document, text.c_str(), source, nullptr);
}

// The "Symb" text of the first element of that name, or null.
const char16_t* languageSymbol(const cXmlDoc* document, const char16_t* element) {
  cXmlValue value;
  const std::int32_t first = cXmlDoc_FindElement(kLanguagesSource, element, document, nullptr, nullptr);
  return first >= 0 && cXmlDoc_GetAttribute(&value, first, document, u"Symb", 4) ? value.text : nullptr;
}

bool loadCatalogLanguages(ResCatalog* catalog) {
  cXmlDoc languages;
  cXmlDoc_Init(&languages);
  bool ok = parseCatalogMember(catalog, kLanguagesMember, kLanguagesSource, &languages) && cXmlDoc_BuildIndex(&languages);
  const char16_t* base = ok ? languageSymbol(&languages, u"base_letters") : nullptr;
  const char16_t* skip = ok ? languageSymbol(&languages, u"skip_letters") : nullptr;
  // Both symbols are required before anything is added, so a member lacking one of them leaves the
  // letter tables as they were.
  ok = ok && base && skip;
  if (ok) {
    LetterTables_AddBase(base);
    LetterTables_AddSkip(skip);
    // Every "eq_letters" element is one group, in document order.
    for (std::uint32_t i = 0; i < xn::nodeCount(&languages); ++i) {
      xn::Node node;
      xn::readNode(&languages, i, &node);
      // A node stands for one attribute, with the element's name as name 1 and its own as name 2.
      // Picking the "Symb" node takes each group once, however many attributes the element has.
      if (std::u16string_view(xn::nodeName(&languages, node, 1)) != u"eq_letters" ||
          std::u16string_view(xn::nodeName(&languages, node, 2)) != u"Symb")
        continue;
      if (const char16_t* group = xn::nodeText(&languages, node)) LetterTables_AddEqGroup(group);
    }
    // Sorting waits until the last group has been added.
    LetterTables_SortEq();
  }
  cXmlDoc_Clear(&languages);
  return ok;
}

// Builds the table anew around a fresh item array, which also puts the coefficients, the closed
// colour and the state back to their initial values.
void resetSpeedColorTable(SpeedColorTable* table) {
  cArray_Free(&table->items);
  cArray_Init(&table->items, kSpeedItemSize, 32);
  *table = SpeedColorTable{table->items};
}

std::uint32_t speedColourOf(const char16_t* text) {
  if (!text) return 0;
  const char16_t* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  // The second character is looked at only after a '0', so an empty text is not read past its end.
  // Text without the prefix is taken as decimal.
  if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) return wstr_ParseHex(p);
  return static_cast<std::uint32_t>(wstr_ToInt(p));
}

double speedRealOf(const char16_t* text) { return kwlib::detail::decimalNumber(text, static_cast<const char16_t**>(nullptr)); }

// Appends a point of seven doubles: the speed, three colour components and three slopes. The
// components are the low byte, then bits 16 to 23, then bits 8 to 15, so 0x112233 is stored as 51,
// 17, 34. The new item's slopes stay 0 until another point follows it.
bool appendSpeedColorItem(SpeedColorTable* table, double speed, std::uint32_t colour) {
  const double item[7] = {speed, double(colour & 0xFF), double((colour >> 16) & 0xFF), double((colour >> 8) & 0xFF),
                          0, 0, 0};
  std::uint8_t bytes[kSpeedItemSize];
  for (int i = 0; i < 7; ++i) platform::bytes::storeF64le(bytes + 8 * i, item[i]);
  if (!cArray_InsertN(&table->items, table->items.count, 1, bytes)) return false;
  // The previous item's slopes towards this one.
  if (table->items.count >= 2) {
    // A slope is the change of a component per unit of speed: from 50 at speed 0 to 150 at speed
    // 20 it is 5. The speeds must differ, which ResCatalog_LoadSpeedColors ensures by skipping a
    // repeat of the last one.
    SpeedColorItem previous;
    SpeedColorTable_GetItem(table, table->items.count - 2, &previous);
    auto* p = static_cast<std::uint8_t*>(table->items.items) + std::size_t(table->items.count - 2) * kSpeedItemSize;
    for (int k = 0; k < 3; ++k)
      platform::bytes::storeF64le(p + 8 * (4 + k), (item[1 + k] - previous.components[k]) / (speed - previous.speed));
  }
  return true;
}

bool isPlainCacheName(const char16_t* name) {
  if (!name || !MemberName_IsSafeW(name)) return false;
  // A name with a separator gets no cache, so a cache file lies directly in the catalogue's
  // folder. The dictionary itself is still loaded.
  for (const char16_t* p = name; *p; ++p)
    if (*p == u'/' || *p == u'\\') return false;
  return true;
}

// The dictionary's cache beside the catalogue: its file name with ".bxml"
// in place of its extension; empty for a name that is not a plain file name.
std::u16string dictionaryCachePath(const ResCatalog* catalog, const char16_t* fileName) {
  if (!isPlainCacheName(fileName)) return {};
  std::u16string name(fileName);
  // Only the last extension goes: "a.b.xml" in folder "data" gives "data/a.b.bxml". A name without
  // a dot just gains the extension.
  const std::size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.erase(dot);
  std::u16string folder = platform::win::utf8ToUtf16(catalog->folderPath);
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder.push_back(u'/');
  return folder + name + kCacheExtension;
}

void saveDictionaryCache(PoiDictionary* dictionary) {
  if (dictionary->cachePath.empty()) return;
  // The member's size travels in the reserved field, where the next loading compares it with the
  // member it has just read. The result of saving is not examined.
  dictionary->document.reserved = dictionary->memberSize;
  cXmlDoc_SaveCache(&dictionary->document, dictionary->cachePath.c_str());
}

// Finds the "dictionary" element by its Topic and loads the file it names. The map is keyed by
// that file name, so two topics naming the same file share one object. The catalogue owns the
// result; on failure out is null.
bool loadCatalogDictionary(ResCatalog* catalog, const char16_t* topic, PoiDictionary** out) {
  if (out) *out = nullptr;
  if (!catalog->loaded || !topic || !*topic) return false;
  cXmlValue key{4, 0, 0, topic};
  const std::int32_t entry = cXmlDoc_FindElement(kCatalogSource, u"dictionary", &catalog->document, u"Topic", &key);
  cXmlValue fileName;
  if (entry < 0 || !cXmlDoc_GetAttribute(&fileName, entry, &catalog->document, u"FileName", 4) || !fileName.text)
    return false;
  const std::u16string name(fileName.text);
  auto cached = catalog->dictionaries.find(name);
  if (cached != catalog->dictionaries.end()) {
    if (out) *out = cached->second.get();
    return true;
  }
  std::u16string text;
  std::uint32_t size = 0;
  auto dictionary = std::make_unique<PoiDictionary>();
  // On failure nothing enters the map, so a later request tries again.
  if (!readCatalogMemberText(catalog, platform::win::utf16ToUtf8(name).c_str(), &text, &size) ||
      !PoiDictionary_Parse(dictionary.get(), text.c_str()))
    return false;
  dictionary->memberSize = static_cast<std::int32_t>(size);
  dictionary->cachePath = dictionaryCachePath(catalog, name.c_str());
  // A cache of the same member, whose tree passes the dictionary's check,
  // replaces the parsed document with the flags it kept; selections (bit 31)
  // do not outlive a session.
  PoiDictionary fromCache;
  if (!dictionary->cachePath.empty() && cXmlDoc_LoadCache(&fromCache.document, dictionary->cachePath.c_str()) &&
      fromCache.document.reserved == dictionary->memberSize) {
    const std::int32_t root = PoiDictionary_Root(&fromCache);
    // Done before PoiDictionary_Prepare, because bit 31 lies within kPoiInheritedFlags and a
    // selected category would pass it on to the objects below. The root needs its own call, as
    // PoiDictionary_ApplyFlags changes only what is below it.
    PoiDictionary_SetFlags(&fromCache, root, kPoiSelected, 0);
    PoiDictionary_ApplyFlags(&fromCache, root, kPoiSelected, 0);
    if (root >= 0 && fromCache.document.converted && PoiDictionary_Prepare(&fromCache)) {
      // The parsed document goes into fromCache and is released with it. allFlags has to follow
      // the document it was computed from, while memberSize and cachePath stay.
      std::swap(dictionary->document, fromCache.document);
      dictionary->allFlags = fromCache.allFlags;
    }
  }
  // Taken before the move, which empties the unique_ptr. The object stays at its heap address, so
  // the pointer holds while the map grows.
  PoiDictionary* result = dictionary.get();
  catalog->dictionaries.emplace(name, std::move(dictionary));
  if (out) *out = result;
  return true;
}

}  // namespace

// The speed lies at byte 0, the components at 8, 16 and 24, the slopes at 32, 40 and 48. When the
// index or the item size does not fit, out is left untouched.
bool SpeedColorTable_GetItem(const SpeedColorTable* table, std::uint32_t index, SpeedColorItem* out) {
  if (!table->items.items || index >= table->items.count || table->items.itemSize != kSpeedItemSize) return false;
  const auto* p = static_cast<const std::uint8_t*>(table->items.items) + std::size_t(index) * kSpeedItemSize;
  out->speed = platform::bytes::loadF64le(p);
  for (int k = 0; k < 3; ++k) {
    out->components[k] = platform::bytes::loadF64le(p + 8 * (1 + k));
    out->slopes[k] = platform::bytes::loadF64le(p + 8 * (4 + k));
  }
  return true;
}

ResCatalog::ResCatalog() {
  cXmlDoc_Init(&document);
  cArray_Init(&absolute.items, kSpeedItemSize, 32);
  cArray_Init(&relative.items, kSpeedItemSize, 32);
}

ResCatalog::~ResCatalog() { ResCatalog_Free(this); }

// Sets the form that ResCatalog_Load consults, so it comes before loading. ResCatalog_Free does
// not change it.
void ResCatalog_Init(ResCatalog* catalog, bool checkerForm) {
  ResCatalog_Free(catalog);
  catalog->checkerForm = checkerForm;
}

void ResCatalog_Free(ResCatalog* catalog) {
  catalog->reader.close();
  // Caches are written while the dictionaries still exist. A second call finds the maps empty and
  // writes nothing.
  for (auto* map : {&catalog->dictionaries, &catalog->others})
    for (auto& [name, dictionary] : *map) saveDictionaryCache(dictionary.get());
  catalog->dictionaries.clear();
  catalog->others.clear();
  cXmlDoc_Clear(&catalog->document);
  resetSpeedColorTable(&catalog->absolute);
  resetSpeedColorTable(&catalog->relative);
  catalog->loaded = false;
}

// The loaded flag is true only after the last step, so a failure on the way leaves the lookups
// refusing. Dictionaries already in the maps are kept; moving to another archive therefore goes
// through ResCatalog_Init or ResCatalog_Free first.
bool ResCatalog_Load(ResCatalog* catalog, const char* archivePath, const char* folderPath) {
  catalog->loaded = false;
  catalog->archivePath = archivePath ? archivePath : "";
  catalog->folderPath = folderPath ? folderPath : "";
  catalog->reader.close();
  if (!archivePath || !catalog->reader.open(archivePath)) return false;
  cXmlDoc* document = &catalog->document;
  if (!parseCatalogMember(catalog, kCatalogMember, kCatalogSource, document) ||
      !cXmlDoc_ConvertValues(document, kXmlConvertHex, 2, kCatalogColours) || !cXmlDoc_BuildIndex(document))
    return false;
  if (!catalog->checkerForm) {
    // This runs before the loaded flag is set and works because ResCatalog_NextEntry does not test
    // it. An unusable table is marked in its state and does not fail the loading, whereas missing
    // language data does.
    ResCatalog_LoadSpeedColors(catalog, &catalog->absolute, kSpeedAbsolute);
    ResCatalog_LoadSpeedColors(catalog, &catalog->relative, kSpeedRelative);
    if (!loadCatalogLanguages(catalog)) return false;
  }
  catalog->loaded = true;
  return true;
}

bool ResCatalog_GetPoiDictionary(ResCatalog* catalog, PoiDictionary** out) {
  return loadCatalogDictionary(catalog, kGeneralPoi, out);
}

bool ResCatalog_SelectDictionary(ResCatalog* catalog, const char16_t* topic, PoiDictionary** out) {
  return loadCatalogDictionary(catalog, topic, out);
}

const char16_t* ResCatalog_FindResource(const ResCatalog* catalog, const char16_t* name) {
  if (!catalog->loaded || !name) return nullptr;
  const std::int32_t node = xn::findFirst(&catalog->document, kCatalogSource, u"search_big_towns", name, nullptr,
                                          &xn::compareOwnFold);
  cXmlValue value;
  // Only a value still held as text is returned; one converted to another type gives null. The
  // text is not the caller's to free.
  return node >= 0 && cXmlDoc_GetNodeValue(&catalog->document, node, &value) && value.kind == 4 ? value.text : nullptr;
}

// A negative position starts at the element's first child, any other moves on to the next sibling.
// At the end the position stays on the last entry, so calling again returns false again.
bool ResCatalog_NextEntry(const ResCatalog* catalog, std::int32_t* position, const char16_t* element,
                          const char16_t** outName, const char16_t** outValue) {
  const cXmlDoc* document = &catalog->document;
  xn::Node node;
  std::int32_t entry = -1;
  if (*position < 0) {
    const std::int32_t first = cXmlDoc_FindElement(kCatalogSource, element, document, nullptr, nullptr);
    if (first < 0 || !xn::readNode(document, static_cast<std::uint32_t>(first), &node)) return false;
    // The end mark becomes -1 here so that it is not taken for a node index.
    entry = node.child == xn::kNoNode ? -1 : node.child;
  } else if (xn::readNode(document, static_cast<std::uint32_t>(*position), &node)) {
    entry = node.next == xn::kNoNode ? -1 : node.next;
  }
  if (entry < 0 || !xn::readNode(document, static_cast<std::uint32_t>(entry), &node)) return false;
  *position = entry;
  if (outName) *outName = xn::nodeName(document, node, 1);
  cXmlValue value;
  if (outValue) *outValue = cXmlDoc_GetNodeValue(document, entry, &value) && value.kind == 4 ? value.text : nullptr;
  return true;
}

// Entries whose name begins with a digit are points of the speed scale with the colour as their
// value; a few fixed names set the coefficients and the closed colour, and others are ignored.
void ResCatalog_LoadSpeedColors(const ResCatalog* catalog, SpeedColorTable* table, const char16_t* element) {
  resetSpeedColorTable(table);
  std::int32_t position = -1;
  const char16_t* name = nullptr;
  const char16_t* value = nullptr;
  bool grew = true;
  // The walk stops after as many entries as there are nodes.
  for (std::uint32_t steps = 0; grew && steps <= xn::nodeCount(&catalog->document) &&
                                ResCatalog_NextEntry(catalog, &position, element, &name, &value);
       ++steps) {
    const std::u16string_view key(name);
    if (!key.empty() && key[0] >= u'0' && key[0] <= u'9') {
      const double speed = wstr_ToInt(name);
      SpeedColorItem last;
      // Of neighbouring entries with equal speed the first one counts: 0, 20, 20, 40 gives three
      // points. Only the last stored point is compared.
      if (table->items.count && SpeedColorTable_GetItem(table, table->items.count - 1, &last) && last.speed == speed)
        continue;
      grew = appendSpeedColorItem(table, speed, speedColourOf(value));
    } else if (key == u"RouteCoeffLum") {
      table->routeCoeffLum = speedRealOf(value);
    } else if (key == u"RouteCoeffSat") {
      table->routeCoeffSat = speedRealOf(value);
    } else if (key == u"RouteRoadCoeffLum") {
      table->roadCoeffLum = speedRealOf(value);
    } else if (key == u"RouteRoadCoeffSat") {
      table->roadCoeffSat = speedRealOf(value);
    } else if (key == u"Closed") {
      table->closedColor = speedColourOf(value);
    }
  }
  SpeedColorItem first;
  // A usable table has at least two points and begins at speed 0. Points at 10 and 20 alone are
  // marked unusable, as is a table whose element is absent or whose growth failed.
  if (!grew || table->items.count < 2 || !SpeedColorTable_GetItem(table, 0, &first) || first.speed != 0)
    table->state = kSpeedTableUnusable;
}

}  // namespace kwlib::resources
