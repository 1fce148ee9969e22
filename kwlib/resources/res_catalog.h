#pragma once
// The resource catalogue "Resources.rsr": a zip archive beside the programs
// whose "ResCatalog.xml" lists the resources by topic and whose
// "ResLanguages.xml" holds the letter tables of name searching. Loading
// fills the process-wide letter tables ("kwlib/text/letter_tables.h") and
// the two speed colour tables; POI dictionaries are read on first request,
// kept by file name and written back as binary caches (".bxml" beside the
// catalogue) when the catalogue is freed.
//
// The quality checker uses the same object in its reduced form: only
// "ResCatalog.xml" is read, dictionaries are asked for by topic, and
// resources are looked up by name.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "kwlib/array/c_array.h"
#include "kwlib/container/zip_reader.h"
#include "kwlib/resources/poi_dictionary.h"
#include "kwlib/stream/fault.h"
#include "kwlib/xml/xml_doc.h"

namespace kwlib::resources {

// Items of seven doubles: the speed; the colour's byte 0, byte 2 and byte 1
// (0-255); the slopes of these three towards the next item's (0 in the last).
inline constexpr std::uint16_t kSpeedItemSize = 7 * 8;
inline constexpr std::int32_t kSpeedTableUsable = 1;
inline constexpr std::int32_t kSpeedTableUnusable = -1;
inline constexpr std::uint32_t kDefaultClosedColor = 0x404080;

struct SpeedColorTable {
  cArray items;
  double routeCoeffLum = 1.0;
  double routeCoeffSat = 1.0;
  double roadCoeffLum = 1.0;
  double roadCoeffSat = 1.0;
  std::uint32_t closedColor = kDefaultClosedColor;
  std::int32_t state = kSpeedTableUsable;
};

// One item of a speed colour table, unpacked.
struct SpeedColorItem {
  double speed = 0;
  double components[3] = {};  // colour bytes 0, 2, 1
  double slopes[3] = {};
};
bool SpeedColorTable_GetItem(const SpeedColorTable* table, std::uint32_t index, SpeedColorItem* out);

inline constexpr const char16_t* kCatalogSource = u"Ressources Catalog";
inline constexpr const char16_t* kLanguagesSource = u"ResLanguages";
inline constexpr const char* kCatalogMember = "ResCatalog.xml";
inline constexpr const char* kLanguagesMember = "ResLanguages.xml";

class ResCatalog : public FaultRecord {
 public:
  ResCatalog();
  ~ResCatalog();
  ResCatalog(const ResCatalog&) = delete;
  ResCatalog& operator=(const ResCatalog&) = delete;

  std::string archivePath;
  std::string folderPath;
  kwlib::detail::ZipArchiveReader reader{*this};
  bool loaded = false;
  bool checkerForm = false;
  cXmlDoc document;
  SpeedColorTable absolute;
  SpeedColorTable relative;
  std::map<std::u16string, std::unique_ptr<PoiDictionary>> dictionaries;
  std::map<std::u16string, std::unique_ptr<PoiDictionary>> others;
};

// Empty; the checker's form reads no language or speed tables.
void ResCatalog_Init(ResCatalog* catalog, bool checkerForm = false);
// Closes the archive, writes every loaded dictionary's binary cache, frees all.
void ResCatalog_Free(ResCatalog* catalog);
// Opens the archive and reads its members; false (unloaded) on any failure.
bool ResCatalog_Load(ResCatalog* catalog, const char* archivePath, const char* folderPath);
// The dictionary of topic "GeneralPOI" (the full form).
bool ResCatalog_GetPoiDictionary(ResCatalog* catalog, PoiDictionary** out);
// The dictionary of a topic (the checker's form); an empty topic fails.
bool ResCatalog_SelectDictionary(ResCatalog* catalog, const char16_t* topic, PoiDictionary** out);
// The text value of the attribute of that name on "search_big_towns", or null.
const char16_t* ResCatalog_FindResource(const ResCatalog* catalog, const char16_t* name);
// The next child entry of the named element: its name and value text.
// Position -1 starts; false when no entry is left.
bool ResCatalog_NextEntry(const ResCatalog* catalog, std::int32_t* position, const char16_t* element,
                          const char16_t** outName, const char16_t** outValue);
// Reads a speed colour table from its element of "ResCatalog.xml".
void ResCatalog_LoadSpeedColors(const ResCatalog* catalog, SpeedColorTable* table, const char16_t* element);

}  // namespace kwlib::resources
