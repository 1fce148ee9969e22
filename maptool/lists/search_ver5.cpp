// "ToVer5": the town and street searches of a packaged map rewritten for
// readers of the version-5 generation. Every name index entry loses the
// few-houses and many-houses bits (14 and 15 of its word at byte 4), the
// header gets flag bit 1, and both files go back into the map's archive.
//
// The files are converted as the loose copies beside the map (the member
// name in the map's folder) and put into the archive from there; the archive
// is rewritten only after both copies were written, and each replacement
// leaves it intact when it fails. Member names come from the map's catalogue:
// one that would leave the map's folder is refused, and loose files the
// catalogue names are removed only once the archive holds the new searches.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kwlib/map/loose_copy.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "kwlib/maptool/whole_file.h"
#include "kwlib/resources/res_catalog.h"
#include "maptool/lists/list_import.h"
#include "maptool/search/search_data.h"
#include "platform/bytes/byte_io.h"

namespace mt = kwlib::maptool;

namespace {

constexpr std::uint32_t kTownSearchField = 64;
constexpr std::uint32_t kStreetSearchField = 56;
constexpr std::uint32_t kLooseMemberKinds[] = {40, 42, 44, 46, 48, 56, 58, 60, 62, 64, 66, 70, 72};
constexpr std::uint16_t kHouseBits = 0xC000;
constexpr std::uint32_t kFlagsAt = 68;
// Plain index entries of the layouts this conversion rewrites: record offset,
// the region word with the house bits, ...
constexpr std::uint32_t kPlainEntryBytes = 9;

void addVer5Message(ListImportContext* context, const char* format, const char* mapPath,
                    const std::string& cause = {}) {
  char line[4096];
  std::snprintf(line, sizeof line, format, mapPath, cause.c_str());
  context->message += line;
}

void DeleteLooseMembers(mt::KwMapCatalog* catalog, std::int32_t index) {
  if (index < 0 || index >= catalog->Count()) return;
  for (std::uint32_t kind : kLooseMemberKinds) catalog->DeleteMemberFile(index, kind);
}

// The layouts with plain entries: town searches 6 and 7, street search 5.
// Later layouts keep 6-byte entries in byte planes, which rewriting plain
// items would damage.
bool SearchData_ClearHouseFlags(std::string* bytes) {
  SearchHeader header;
  if (bytes->size() < kSearchHeaderBytes ||
      !SearchHeader_Read(reinterpret_cast<const std::uint8_t*>(bytes->data()), kSearchHeaderBytes, &header))
    return false;
  const bool plain = (header.kind == kSearchKindTown && header.version >= 6 && header.version <= 7) ||
                     (header.kind == kSearchKindStreet && header.version == 5);
  if (!plain) return false;
  const std::uint64_t length = std::uint64_t(header.nameIndex.count) * kPlainEntryBytes;
  if (header.nameIndex.offset > bytes->size() || length > bytes->size() - header.nameIndex.offset) return false;
  auto* data = reinterpret_cast<std::uint8_t*>(bytes->data());
  for (std::uint32_t i = 0; i < header.nameIndex.count; ++i) {
    std::uint8_t* word = data + header.nameIndex.offset + std::size_t(i) * kPlainEntryBytes + 4;
    platform::bytes::storeU16le(word, static_cast<std::uint16_t>(platform::bytes::loadU16le(word) & ~kHouseBits));
  }
  platform::bytes::storeU32le(data + kFlagsAt, platform::bytes::loadU32le(data + kFlagsAt) | kSearchFlagConverted);
  return true;
}

// Reads, checks and converts one search member into its loose copy; the
// copy's path, or "" with the message added.
std::string convertMember(ListImportContext* context, mt::KwMapCatalog* catalog, std::int32_t index,
                          std::uint32_t field, std::uint32_t kind, const char* missing, const char* mapPath) {
  mt::CatalogRecord record;
  std::string bytes;
  SearchHeader header;
  if (!catalog->GetMemberInfo(index, &record, field) || record.kind != mt::kRecordText || !record.text ||
      !KwMapCatalog_ReadMember(catalog, index, record.text, &bytes) || bytes.size() < kSearchHeaderBytes ||
      !SearchHeader_Read(reinterpret_cast<const std::uint8_t*>(bytes.data()), kSearchHeaderBytes, &header) ||
      header.kind != kind) {
    addVer5Message(context, missing, mapPath);
    return "";
  }
  // The loose copy keeps the member's own bytes as its name, so the archive
  // gets the member back under the name it had; the check is the one every
  // loose copy passes.
  const std::string folder = catalog->GetMapFolder(index);
  std::string checked;
  const std::string path = folder + std::string(record.text);
  if (!kwlib::catalog::looseCopyPath(folder.c_str(), record.text, &checked) || !SearchData_ClearHouseFlags(&bytes)) {
    addVer5Message(context, "Search in map '%s' is not processed\r\n", mapPath);
    return "";
  }
  // Written as a safe save: a full disk leaves no file of the name behind.
  int error = 0;
  if (!mt::StdFile_WriteWhole(path, bytes.data(), bytes.size(), &error)) {
    addVer5Message(context, "Search in map '%s' is not processed: %s\r\n", mapPath,
                   "'" + path + "' cannot be written: " + std::strerror(error));
    return "";
  }
  return path;
}

// The first damage that reading every member whole finds; "" when none.
std::string damagedMember(mt::KwMapCatalog& catalog, std::int32_t index) {
  mt::QnmMap* map = catalog.OpenMap(index);
  kwlib::maptool::KwDataReader* reader = map ? map->reader() : nullptr;
  if (!reader || reader->TestMembers()) return "";
  return reader->HasFault() ? kwlib::describeFault(reader->LastFault()) : "a member does not read";
}

}  // namespace

bool ConvertSearchToVer5(ListImportContext* context, const char* programFolder, const char* mapPath) {
  kwlib::resources::ResCatalog resources;
  kwlib::resources::ResCatalog_Init(&resources);
  const std::string archive =
      (std::filesystem::path(programFolder ? programFolder : "") / "Resources.rsr").string();
  const bool haveResources = kwlib::resources::ResCatalog_Load(&resources, archive.c_str(), programFolder);
  kwlib::resources::ResCatalog_Free(&resources);
  if (!haveResources) return false;
  const char* shown = mapPath ? mapPath : "";
  mt::KwMapCatalog catalog;
  const std::int32_t index = mapPath ? catalog.AddMap(mapPath) : -1;
  if (index < 0) {
    addVer5Message(context, "Map '%s' is not loaded: %s\r\n", shown, mt::MapLoadFailure(mapPath));
    return false;
  }
  // Every member goes into the rewritten archive as it is: one damaged
  // member (a cell, a router, a search not converted here) would be carried
  // into it unseen, so all are tested first.
  if (const std::string damage = damagedMember(catalog, index); !damage.empty()) {
    addVer5Message(context, "Map '%s' is damaged: %s\r\n", shown, damage);
    return false;
  }
  std::string towns = convertMember(context, &catalog, index, kTownSearchField, kSearchKindTown,
                                    "Map town search in map '%s' is not initialized\r\n", shown);
  std::string streets = towns.empty() ? std::string()
                                      : convertMember(context, &catalog, index, kStreetSearchField, kSearchKindStreet,
                                                      "Street saerch in map '%s' is not initialized\r\n", shown);
  bool replaced = false;
  if (!towns.empty() && !streets.empty()) {
    catalog.ReleaseMap(index, true);
    const char* first[] = {towns.c_str(), nullptr};
    const char* second[] = {streets.c_str(), nullptr};
    const int townsReplaced = ZipReplaceFile(mapPath, first);
    const int streetsReplaced = ZipReplaceFile(mapPath, second);
    replaced = townsReplaced > 0 && streetsReplaced > 0;
    if (!replaced)
      addVer5Message(context, "Search in map '%s' failed to modify zip: %s\r\n", shown,
                     *kwlib::zipLastError() ? kwlib::zipLastError() : "the archive cannot be rewritten");
  }
  // The copies written here go whatever happened; the other loose files of
  // the map only once its archive holds the new searches.
  for (const std::string& path : {towns, streets})
    if (!path.empty()) std::remove(path.c_str());
  if (replaced) {
    mt::KwMapCatalog again;
    DeleteLooseMembers(&again, again.AddMap(mapPath));
  }
  return replaced;
}
