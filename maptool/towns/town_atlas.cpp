// Town searches of an atlas: one overview map and its detailed maps, each
// map one region of a single town search, so that a town is found before
// the map that holds it is chosen. "AtlasTowns" takes a folder of ".qnm"
// maps with one overview map; the "CountryTowns..." commands take an atlas
// map (one with child-map lines) and its child maps.

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/resources/res_catalog.h"
#include "maptool/search/search_data.h"
#include "maptool/towns/town_atlas.h"
#include "platform/win/codepage.h"

using kwlib::maptool::wstr_Compare;

namespace mt = kwlib::maptool;

namespace {

// Builds one town search out of many maps by feeding them one at a time into a shared
// TownSearchBuilder, whose output arrays grow as maps are added, and writing the file once at the
// end. Both public functions first settle which map leads the set and then add the maps in turn;
// an error on the way ends the build before anything is written. The country build in the new
// layout goes over its maps twice, first to collect the characters of the names and then to write
// records coded with them. Maps are opened in catalogues of their own, and apart from the atlas a
// map needed in two passes is loaded again.
constexpr std::uint32_t kFieldGlobalTowns = 52;
constexpr std::uint32_t kFieldOverviewMap = 15;
constexpr std::uint32_t kFieldRegionMap = 83;

std::u16string wide(const std::string& text) { return platform::win::utf8ToUtf16(text); }

// Both texts are passed to the format whether it uses them or not; a format with a single %s
// ignores the second, which printf allows. A line longer than 4095 bytes is cut off.
void logLine(TownSearchBuilder* builder, const char* format, const std::string& first,
             const std::string& second = std::string()) {
  char line[4096];
  std::snprintf(line, sizeof line, format, first.c_str(), second.c_str());
  builder->log += wide(line);
}

// An absolute name replaces the folder under the path operator, so a child map listed with a full
// path is opened where it says. An empty folder gives the bare name, relative to the current
// directory.
std::string joinTownPath(const std::string& folder, const std::string& name) {
  return (std::filesystem::path(folder) / name).string();
}

// The file names of the folder that match the mask, in listing order.
std::vector<std::string> listFiles(const std::string& folder, const char* mask, bool filesOnly) {
  KwFileAttrContWin listing;
  listing.ReadFolder(folder.c_str(), mask, nullptr);
  std::vector<std::string> names;
  for (std::uint32_t i = 0; i < listing.Count(); ++i) {
    const std::string name = listing.GetItem(i)->name;
    // Without filesOnly the subfolders are listed too, so the two dot entries must be dropped or
    // an empty folder would look filled to the caller.
    if ((filesOnly && !listing.IsFile(i)) || name == "." || name == "..") continue;
    names.push_back(name);
  }
  return names;
}

// An absent field, a field of another kind and a null text all come back as the empty string, so
// callers need only test for empty.
std::string catalogText(mt::KwMapCatalog* catalog, std::int32_t index, std::uint32_t field) {
  mt::CatalogRecord record;
  if (!catalog->GetMemberInfo(index, &record, field) || record.kind != mt::kRecordText || !record.text) return "";
  return record.text;
}

// An absent field or one that is not a number reads as 0 and cannot be told from a stored 0.
std::int32_t catalogNumber(mt::KwMapCatalog* catalog, std::int32_t index, std::uint32_t field) {
  mt::CatalogRecord record;
  if (!catalog->GetMemberInfo(index, &record, field) || record.kind != mt::kRecordNumber) return 0;
  return record.number;
}

// True when the map's catalogue text itself says "#regionMap:1" (child-map
// lines alone make the value 1 without the map carrying towns).
bool carriesOwnTowns(mt::KwMapCatalog* catalog, std::int32_t index) {
  std::string text;
  if (!KwMapCatalog_ReadMember(catalog, index, "Catalog", &text)) return false;
  for (std::size_t at = 0; (at = text.find("#regionMap:", at)) != std::string::npos; at += 11) {
    // The tag counts only at the start of the text or of a line; a match in the middle of another
    // line is passed over and the search goes on behind it.
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    std::size_t value = at + 11;
    while (value < text.size() && text[value] == ' ') ++value;
    // The first tag at a line start decides, and later ones are not looked at. The value must be 1
    // and not merely begin with it: "#regionMap: 1" gives true, "#regionMap:12" gives false.
    return value < text.size() && text[value] == '1' && (value + 1 == text.size() || !std::isdigit(static_cast<unsigned char>(text[value + 1])));
  }
  return false;
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return wstr_Compare(wide(a).c_str(), wide(b).c_str(), false) == 0;
}

// One map in a catalogue of its own, so its members go with the catalogue.
struct LoadedMap {
  std::unique_ptr<mt::KwMapCatalog> catalog = std::make_unique<mt::KwMapCatalog>();
  // Stays negative when AddMap fails, so loaded() has to be asked before the index is used for a
  // lookup.
  std::int32_t index = -1;
  explicit LoadedMap(const std::string& path) { index = catalog->AddMap(path.c_str()); }
  bool loaded() const { return index >= 0; }
};

bool addMapTowns(TownSearchBuilder* builder, LoadedMap* map, bool newLayout, const TownSources& sources,
                 std::uint32_t* towns, std::uint32_t* codePage) {
  return TownSearchBuilder_AddMap(map->catalog.get(), builder, map->index, newLayout, sources, towns, codePage);
}

// The web format is a variant of the kw format: webFormat without kwFormat still gives ".qnm".
const char* formatExtension(bool kwFormat, bool webFormat) {
  return !kwFormat ? ".qnm" : webFormat ? ".kwweb" : ".kwnet";
}

}  // namespace

// Goes over the folder twice, because the references of the other maps can only be checked once
// the overview map is known. The second pass adds the maps in listing order, so the overview map
// is not necessarily the first region.
bool BuildAtlasTownSearch(const char* folderPath, TownSearchBuilder* builder, const char* programFolder) {
  const std::string folder = folderPath ? folderPath : "";
  const std::vector<std::string> maps = listFiles(folder, "*.qnm", true);
  if (maps.empty()) {
    logLine(builder, "Folder '%s' does not contain qnm files.\n", folder);
    return false;
  }
  std::string overviewName, globalTowns;
  for (const std::string& name : maps) {
    LoadedMap map(joinTownPath(folder, name));
    if (!map.loaded()) return false;
    // This text both marks the overview map and names the output file, so it is copied out before
    // the map's catalogue goes away. A second map that has it ends the build, as the output name
    // would be ambiguous.
    const std::string towns = catalogText(map.catalog.get(), map.index, kFieldGlobalTowns);
    if (towns.empty()) continue;
    if (!overviewName.empty()) {
      logLine(builder, "Map '%s' is second overview map detected in '%s' folder.\n", name, folder);
      return false;
    }
    overviewName = name;
    globalTowns = towns;
  }
  if (overviewName.empty()) {
    logLine(builder, "Folder '%s' does not contain overview maps.\n", folder);
    return false;
  }
  std::uint32_t codePage = 0;
  for (const std::string& name : maps) {
    logLine(builder, "Map '%s' is processing.\n", name);
    LoadedMap map(joinTownPath(folder, name));
    if (!map.loaded()) return false;
    if (name != overviewName) {
      const std::string reference = catalogText(map.catalog.get(), map.index, kFieldOverviewMap);
      if (reference.empty()) {
        logLine(builder, "Map '%s' does not contain the reference to overview map.\n", name);
        return false;
      }
      if (!sameIgnoringCase(reference, overviewName)) {
        logLine(builder, "Map '%s' has wrong reference to overview map.\n", name);
        return false;
      }
    }
    std::uint32_t towns = 0;
    // The default TownSources take the towns from the street search and the town lists. The old
    // layout stores wide names, so no alphabet has to be gathered in an earlier pass.
    if (!addMapTowns(builder, &map, false, TownSources{}, &towns, &codePage)) {
      logLine(builder, "Failure of '%s' map processing.\n", name);
      return false;
    }
    // The towns with addresses are the street search's regions.
    char line[128];
    // After the call builder->towns still holds the towns of this map alone, so the second number
    // is per map and not a running total.
    std::snprintf(line, sizeof line, "\tCreated %u localities. %u with addresses\n", towns,
                  static_cast<unsigned>(std::count_if(builder->towns.begin(), builder->towns.end(),
                                                      [](const TownEntry& t) { return t.fromStreets; })));
    builder->log += wide(line);
  }
  return TownSearchBuilder_Write(programFolder, builder, true, false, joinTownPath(folder, globalTowns).c_str(),
                                 codePage);
}

// Picks the atlas, reads its list of child maps, gathers the alphabet when the layout needs one,
// and then adds the atlas's own towns followed by those of the children. A map that loads but
// cannot be processed ends the build, while a child that cannot be loaded only leaves a gap.
bool BuildCountryTownSearch(const char* atlasPath, TownSearchBuilder* builder, bool kwFormat, bool webFormat,
                            const char* folderPath, const char* programFolder) {
  const std::string folder = folderPath ? folderPath : "";
  const std::string resources = joinTownPath(programFolder ? programFolder : "", "Resources.rsr");
  {
    // The catalogue is loaded only to prove that the resources can be read before the long work
    // starts; it is freed at once, also after a failed load.
    kwlib::resources::ResCatalog catalog;
    kwlib::resources::ResCatalog_Init(&catalog);
    const bool loaded = kwlib::resources::ResCatalog_Load(&catalog, resources.c_str(), programFolder);
    kwlib::resources::ResCatalog_Free(&catalog);
    if (!loaded) {
      logLine(builder, "\tError! Cannot initialize '%s' pResFolder='%s'\n", resources, programFolder ? programFolder : "");
      return false;
    }
  }
  const char* extension = formatExtension(kwFormat, webFormat);
  const std::vector<std::string> maps = listFiles(folder, (std::string("*") + extension).c_str(), true);
  // Subfolders count here, so a folder without maps of the format still passes. That matters when
  // atlasPath is given, since the children may then lie beside the atlas.
  const std::vector<std::string> entries = listFiles(folder, "*.*", false);
  if (maps.empty() && entries.empty()) {
    logLine(builder, "Error! Folder '%s' contains neither qnm files nor folders.\n", folder);
    return false;
  }
  // The atlas: the given map, or the first listed map that is one.
  auto isAtlas = [](LoadedMap* map) {
    return map->catalog->GetChildMapCount(map->index) > 0 ||
           catalogNumber(map->catalog.get(), map->index, kFieldRegionMap) != 0;
  };
  // Stays open until the last AddMap, because the child names and the atlas's own towns are both
  // read from it.
  std::unique_ptr<LoadedMap> atlas;
  std::string atlasFile;
  if (atlasPath) {
    atlas = std::make_unique<LoadedMap>(atlasPath);
    if (!atlas->loaded()) return false;
    if (!isAtlas(atlas.get())) {
      logLine(builder, "\tMap '%s' is not an atlas.\n", atlasPath);
      return false;
    }
    atlasFile = atlasPath;
  } else {
    for (const std::string& name : maps) {
      auto candidate = std::make_unique<LoadedMap>(joinTownPath(folder, name));
      // Without a given atlas, a map that fails to load ends the search, even if a later one might
      // be the atlas. Maps listed after the atlas are not opened here.
      if (!candidate->loaded()) {
        logLine(builder, "Error! Map '%s' is not included in atlas.\n", name);
        return false;
      }
      if (isAtlas(candidate.get())) {
        atlas = std::move(candidate);
        atlasFile = joinTownPath(folder, name);
        break;
      }
    }
    if (!atlas) {
      logLine(builder, "Error! Folder '%s' does not contain atlas maps.\n", folder);
      return false;
    }
  }
  logLine(builder, "\tMap '%s' is processing as atlas.\n", atlasFile);
  builder->allChildMapsLoaded = true;
  // The source town searches are read in the same layout as the one being written, hence kwFormat
  // in both places.
  const TownSources fromTowns{true, kwFormat};
  const bool ownTowns = carriesOwnTowns(atlas->catalog.get(), atlas->index);
  // New-layout names are stored as alphabet indices, so the names of the atlas and of its children
  // must be in the alphabet before the first AddMap. A false result can also mean that the
  // alphabet is no longer usable.
  if (ownTowns && kwFormat &&
      !TownSearchBuilder_PrepareMap(atlas->catalog.get(), builder, fromTowns, atlas->index)) {
    logLine(builder, "Error! Failure of '%s' map processing.\n", atlasFile);
    return false;
  }
  std::vector<std::string> children;
  // Child names keep their folder part but take the extension of the wanted format: "north.qnm"
  // becomes "north.kwnet" with kwFormat alone. Null names are dropped.
  for (std::int32_t n = 0; n < atlas->catalog->GetChildMapCount(atlas->index); ++n)
    if (const char16_t* child = atlas->catalog->GetChildMapName(atlas->index, n))
      children.push_back(std::filesystem::path(platform::win::utf16ToUtf8(child)).replace_extension(extension).string());
  const std::string atlasFolder = std::filesystem::path(atlasFile).parent_path().string();
  // A child from the folder when it lists maps, else (or failing that) from
  // the atlas's folder.
  auto loadChild = [&](const std::string& name) {
    std::unique_ptr<LoadedMap> map;
    if (!maps.empty()) map = std::make_unique<LoadedMap>(joinTownPath(folder, name));
    if (!map || !map->loaded()) map = std::make_unique<LoadedMap>(joinTownPath(atlasFolder, name));
    if (!map->loaded()) {
      // Nothing sets the flag back to true after this, so one missing child in either pass marks
      // the whole search as incomplete.
      builder->allChildMapsLoaded = false;
      logLine(builder, "\tWarning! Child map '%s' is not loaded.\n", name);
      map.reset();
    }
    return map;
  };
  // First pass over the children; only the new layout gathers anything in it. No records may be
  // written before it ends.
  for (const std::string& name : children) {
    std::unique_ptr<LoadedMap> map = loadChild(name);
    if (!map) continue;
    logLine(builder, "\tMap '%s' is processing.\n", name);
    if (kwFormat && !TownSearchBuilder_PrepareMap(map->catalog.get(), builder, fromTowns, map->index)) {
      logLine(builder, "Error! Failure of '%s' map preprocessing.\n", name);
      return false;
    }
  }
  std::uint32_t towns = 0, codePage = 0;
  // The atlas goes in ahead of its children, and only when its own catalogue text says that it
  // carries towns.
  if (ownTowns && !addMapTowns(builder, atlas.get(), kwFormat, fromTowns, &towns, &codePage)) {
    logLine(builder, "Error! Failure of '%s' map processing.\n", atlasFile);
    return false;
  }
  for (const std::string& name : children) {
    std::unique_ptr<LoadedMap> map = loadChild(name);
    if (!map) continue;
    logLine(builder, "\tMap '%s' is processing.\n", name);
    if (!addMapTowns(builder, map.get(), kwFormat, fromTowns, &towns, &codePage)) {
      logLine(builder, "Error! Failure of '%s' map processing.\n", name);
      return false;
    }
  }
  // Closes the atlas before writing; its path lives on in atlasFile, from which the output name is
  // made, such as "europe.qnm" giving "europe.sdt".
  atlas.reset();
  return TownSearchBuilder_Write(programFolder, builder, true, kwFormat,
                                 std::filesystem::path(atlasFile).replace_extension(".sdt").string().c_str(), codePage);
}
