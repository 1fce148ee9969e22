// The street search ("StreetSearchNew") and the town search ("MapTownsNew")
// of a generated map of 100 000 street edges (50 000 streets in 16 000
// towns), 1 000 000 houses and a town list of 50 000 towns, against GNU
// "sort -f" of one line per indexed word and house text in the same run.
// Prints the times and the ratio (ours / sort).
//
// Usage: search_build [sort program [folder]]
// With a folder, the files written (and the old layouts of both searches,
// built after the timing) are kept there for comparing builds byte by byte.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/common/scratch_folder.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/text/letter_tables.h"
#include "maptool/streets/street_builder.h"
#include "maptool/towns/town_builder.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/zip_fixture.h"

namespace fs = std::filesystem;

namespace {

// Writes a generated map archive into a scratch folder, times the street and town search builders
// on it, then times a sort of the matching text lines. The generators share one street numbering,
// so names, edges and house blocks agree. Both builders work on one catalog and map index, between
// the set-up and the release of the letter tables. The text for the sort is gathered on the way:
// street words first, house texts while the address member is made. The builders outlive the
// timing so that keepFiles can write their logs.
constexpr int kStreets = 50000;  // two edges each
constexpr int kStreetTowns = 16000;  // the towns of the streets; a street search holds at most 16382
constexpr int kListTowns = 50000;    // the towns of the map's town list
constexpr int kHousesPerStreet = 20;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The middle word repeats every 997 streets while the last is unique, which mixes shared and
// single index words: street 1000 is "Ulitsa 3 Pr1000".
std::string streetName(int s) { return "Ulitsa " + std::to_string(s % 997) + " Pr" + std::to_string(s); }
// 50,000 streets over 16,000 towns give the first 2,000 towns four streets each and the others
// three.
std::string townName(int s) { return "Gorod" + std::to_string(s % kStreetTowns); }

std::string townList() {
  std::string list = "1|Towns|1251\r\n";
  char line[96];
  for (int t = 0; t < kListTowns; ++t) {
    // The towns fill a grid of 500 by 100 points, so no two coincide: t = 1234 gives "Selo
    // 1234|52.34000|30.02000|1".
    std::snprintf(line, sizeof line, "Selo %d|%.5f|%.5f|%d\r\n", t, 50 + (t % 500) * 0.01, 30 + (t / 500) * 0.01,
                  t % 9);
    list += line;
  }
  return list;
}

// Each byte becomes one UTF-16 unit, which is right for ASCII only; the generated names keep to
// that.
std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

void writeLog(const fs::path& path, const std::u16string& log) {
  std::ofstream(path.string(), std::ios::binary).write(reinterpret_cast<const char*>(log.data()),
                                                       static_cast<std::streamsize>(log.size() * sizeof(char16_t)));
}

// The files of the timed run and both searches in their old layouts.
void keepFiles(kwlib::maptool::KwMapCatalog* maps, std::int32_t index, const fs::path& folder, const fs::path& keep,
               const StreetSearchBuilder& streets, const TownSearchBuilder& towns) {
  fs::create_directories(keep);
  // This form of copy_file throws when a source is absent, so the timed builds must have left all
  // three files in the folder.
  for (const char* name : {"m.ist", "m.tnm", "m.mtown"})
    fs::copy_file(folder / name, keep / name, fs::copy_options::overwrite_existing);
  writeLog(keep / "m.slog", streets.log);
  writeLog(keep / "m.tnm.log", towns.log);
  StreetSearchBuilder oldStreets;
  // New builders are used here, and the flag that is true in the timed run is false, as are its
  // counterparts in the two town calls below.
  BuildStreetSearch(&oldStreets, false, maps, index, (keep / "old.ist").string().c_str(), "", 0);
  writeLog(keep / "old.slog", oldStreets.log);
  TownSearchBuilder oldTowns;
  TownSearchBuilder_Init(&oldTowns);
  std::uint32_t count = 0, codePage = 0;
  TownSearchBuilder_PrepareMap(maps, &oldTowns, TownSources{}, index);
  if (TownSearchBuilder_AddMap(maps, &oldTowns, index, false, TownSources{}, &count, &codePage))
    TownSearchBuilder_Write("", &oldTowns, false, false, (keep / "old.tnm").string().c_str(), codePage);
  writeLog(keep / "old.tnm.log", oldTowns.log);
}

std::uint32_t poolText(kwtest::KitCell* cell, const std::string& text) {
  // The offset is taken before the text is added, so it points at the first unit. Equal texts are
  // not merged, which is why the caller adds "#road" once and reuses its offset.
  const auto at = static_cast<std::uint32_t>(cell->texts.size());
  cell->texts += wide(text);
  cell->texts.push_back(0);
  return at;
}

std::string routingCell() {
  kwtest::KitCell cell;
  const std::uint32_t road = poolText(&cell, "#road");
  for (int s = 0; s < kStreets; ++s) {
    // Streets lie in rows of 250, so street 251 starts at x = 4, y = 5.
    const std::int32_t x = (s % 250) * 4, y = (s / 250) * 5;
    const std::uint32_t name = poolText(&cell, streetName(s) + " (" + townName(s) + ")");
    cell.features.push_back({1652, 0, {{102, 8, name}, {148, 8, road}, {17508, 6, 4}}});
    for (int e = 0; e < 2; ++e) {
      kwtest::KitEdge edge;
      edge.vertices = {{x + 2 * e, y}, {x + 2 * e + 2, y + 1}};
      cell.edges.push_back(edge);
      // Taken after the push, the number starts at 1: street s owns edges 2s + 1 and 2s + 2.
      // addressMember relies on this numbering.
      const auto number = static_cast<std::uint32_t>(cell.edges.size());
      cell.references.push_back({s + 1, number << 8 | 2});
    }
  }
  return cell.bytes();
}

// Every street's first edge (object 2s + 1) carries its houses.
std::string addressMember(std::string* lines) {
  std::string entries, data;
  for (int s = 0; s < kStreets; ++s) {
    const auto offset = static_cast<std::uint32_t>(data.size());
    for (int h = 0; h < kHousesPerStreet; ++h) {
      const float lat = 0.96f + float(s) * 1e-6f, lon = 0.65f + float(h) * 1e-7f;
      data.append(reinterpret_cast<const char*>(&lat), 4).append(reinterpret_cast<const char*>(&lon), 4);
      // Numbers are odd, from 1 to 39, and every seventh house from the first has a letter: "1a",
      // "15a", "29a".
      const std::string number = std::to_string(2 * h + 1) + (h % 7 == 0 ? "a" : "");
      data += number;
      data.push_back('\0');
      *lines += number + "\n";
    }
    // An entry is the edge number, the start of its block counted from the beginning of data, and
    // the block's length. A street's houses take 218 bytes, so street 1 gets 3, 218, 218.
    std::string entry(12, '\0');
    platform::bytes::storeU32le(entry.data(), static_cast<std::uint32_t>(2 * s + 1));
    platform::bytes::storeU32le(entry.data() + 4, offset);
    platform::bytes::storeU32le(entry.data() + 8, static_cast<std::uint32_t>(data.size()) - offset);
    entries += entry;
  }
  std::string head = std::string("\x70\x03", 2) + std::string(4, '\0');
  platform::bytes::storeU32le(head.data() + 2, kStreets);
  return head + entries + data;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string sortProgram = argc > 1 ? argv[1] : "sort";
  const bench::ScratchFolder scratch("search_build");
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  std::string lines;
  for (int s = 0; s < kStreets; ++s) {
    const std::string name = streetName(s);
    for (std::size_t at = 0; at < name.size();) {
      // For the last word find returns npos, which min cuts to the name's length; at then passes
      // the end and the loop stops.
      const std::size_t end = std::min(name.find(' ', at), name.size());
      lines += name.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "1").key("#codepage:", "1251").key("#mainTown:", "Stolitsa").key("#roads:", "m.ist");
  catalog.key("#mapTowns:", "m.tnm").extent(56, 37, 55, 38, 55.5, 37.5, 0).cell("@*&r.qnm", 56, 37, 55, 38);
  const std::string map = (folder / "m.qnm").string();
  // addressMember appends the house texts to lines during this call, so lines.txt can be written
  // only afterwards.
  if (!kwtest::makeZip(map, {{"Catalog", catalog.text()}, {"r.qnm", routingCell()}, {"address", addressMember(&lines)},
                        {"Town.txt", townList()}},
                       true)) {
    std::fprintf(stderr, "cannot write %s\n", map.c_str());
    return 1;
  }
  // The temporary stream is closed at the end of this statement, so the sort finds the file
  // complete.
  std::ofstream((folder / "lines.txt").string(), std::ios::binary) << lines;

  LetterTables_Init();
  kwlib::maptool::KwMapCatalog maps;
  const std::int32_t index = maps.AddMap(map.c_str());
  auto start = std::chrono::steady_clock::now();
  StreetSearchBuilder streets;
  const std::int32_t status = BuildStreetSearch(&streets, true, &maps, index, (folder / "m.ist").string().c_str(), "", 0);
  const double streetSeconds = secondsSince(start);
  start = std::chrono::steady_clock::now();
  TownSearchBuilder towns;
  TownSearchBuilder_Init(&towns);
  std::uint32_t townCount = 0, codePage = 0;
  TownSearchBuilder_PrepareMap(&maps, &towns, TownSources{}, index);
  // AddMap fills in codePage, which Write needs; when AddMap fails, Write is not run.
  const bool townsBuilt = TownSearchBuilder_AddMap(&maps, &towns, index, true, TownSources{}, &townCount, &codePage) &&
                          TownSearchBuilder_Write("", &towns, false, true, (folder / "m.tnm").string().c_str(), codePage);
  const double townSeconds = secondsSince(start);

  start = std::chrono::steady_clock::now();
  const std::string command = sortProgram + " -f " + (folder / "lines.txt").string() + " > " + (folder / "sorted.txt").string();
  // The measured time includes starting the shell and the sort, reading 1,150,000 lines and
  // writing the result.
  const int sorted = std::system(command.c_str());
  const double sortSeconds = secondsSince(start);

  std::printf("street search: status %d, %.3f s (%zu index entries)\n", status, streetSeconds, streets.index.size());
  std::printf("town search: %s, %u towns, %.3f s\n", townsBuilt ? "written" : "FAILED", townCount, townSeconds);
  std::printf("sort -f of %zu lines: %s, %.3f s\n", static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n')),
              sorted == 0 ? "ok" : "FAILED", sortSeconds);
  std::printf("ratio (ours / sort): %.2f\n", (streetSeconds + townSeconds) / sortSeconds);
  // Runs after the last timing, so the extra builds don't count, and before the letter tables are
  // released.
  if (argc > 2) keepFiles(&maps, index, folder, argv[2], streets, towns);
  LetterTables_Free();
  return status == 0 && townsBuilt && sorted == 0 ? 0 : 1;
}
