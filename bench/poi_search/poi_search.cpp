// "Poi" over generated lists of 1 000 000 POIs (ten lists), then the
// conversion of the result to the packed layout, against GNU "sort -f" of one
// line per indexed word plus "gzip -6" of the record bytes, in the same run.
// Prints the times and the ratio (ours / reference).
//
// Usage: poi_search [POI count]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/common/scratch_folder.h"
#include "kwlib/maptool/kwlib.h"
#include "maptool/poi/poi_builder.h"
#include "maptool/poi/poi_convert.h"

namespace fs = std::filesystem;

namespace {

// POIs are dealt out in turn, so list 3 takes numbers 3, 13, 23 and so on, and a million POIs give
// 100000 lines in each list.
constexpr int kLists = 10;
constexpr int kDefaultPois = 1000000;

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds a three-word name whose last word holds p itself, so no two POIs share a name. The first
// two words repeat: p = 7920 gives kind 0 and 7920 % 7919 = 1, so "Cafe 1 Nomer7920". p must not
// be negative, since it indexes kinds through p % 8.
std::string poiName(int p) {
  static const char* const kinds[] = {"Cafe", "Apteka", "Magazin", "Bank", "Hotel", "Muzei", "Teatr", "Park"};
  return std::string(kinds[p % 8]) + " " + std::to_string(p % 7919) + " Nomer" + std::to_string(p);
}

}  // namespace

int main(int argc, char** argv) {
  const int pois = argc > 1 ? std::atoi(argv[1]) : kDefaultPois;
  const bench::ScratchFolder scratch("poi_search_bench");
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  std::ofstream words(folder / "words.txt");
  for (int list = 0; list < kLists; ++list) {
    std::ofstream out(folder / ("x.List" + std::to_string(list) + ".txt"), std::ios::binary);
    out << "1|List|1251\r\n";
    char line[128];
    for (int p = list; p < pois; p += kLists) {
      // The two coordinates split p into a remainder and a quotient by 1000, so each POI gets its
      // own grid place: p = 1234567 gives 50 + 567 * 0.002 = 51.134 and 30 + 1234 * 0.002 =
      // 32.468.
      const std::string name = poiName(p);
      std::snprintf(line, sizeof line, "%s|%.6f|%.6f\r\n", name.c_str(), 50 + (p % 1000) * 0.002,
                    30 + (p / 1000) * 0.002);
      out << line;
      // at = 0 stands for the start of the name, later values for a blank. Each line runs from a
      // word to the end of the name, so "Cafe 1 Nomer7920" yields itself, "1 Nomer7920" and
      // "Nomer7920".
      for (std::size_t at = 0; at != std::string::npos; at = name.find(' ', at + 1))
        words << name.substr(at == 0 ? 0 : at + 1) << '\n';
    }
  }
  // Flushes the words to disk before sort reads them; the list files were already closed at the
  // end of their loop pass.
  words.close();

  const std::string searchPath = (folder / "x.poi").string();
  auto start = std::chrono::steady_clock::now();
  PoiSearchBuilder builder;
  const bool built = BuildPoiSearch(&builder, folder.string().c_str(), searchPath.c_str());
  const double buildSeconds = secondsSince(start);
  std::ifstream in(searchPath, std::ios::binary);
  // The built file is read whole between the two timed spans, so this read counts in neither.
  const std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  start = std::chrono::steady_clock::now();
  // A builder of its own leaves builder.records as the build filled it, because the reference
  // below compresses those bytes.
  PoiSearchBuilder converter;
  const bool converted = ConvertPoiSearchBytes(reinterpret_cast<const std::uint8_t*>(source.data()),
                                               static_cast<std::uint32_t>(source.size()), &converter,
                                               (folder / "x13.poi").string().c_str(), nullptr, 0, 0);
  const double convertSeconds = secondsSince(start);

  // The reference: the same words sorted ignoring case, the records zipped.
  {
    // The enclosing block closes the stream, so gzip finds the complete file.
    std::ofstream records(folder / "records.bin", std::ios::binary);
    records.write(reinterpret_cast<const char*>(builder.records.data()), static_cast<std::streamsize>(builder.records.size()));
  }
  const std::string quoted = "'" + folder.string() + "'";
  start = std::chrono::steady_clock::now();
  // LC_ALL=C makes sort compare bytes instead of locale rules. The reference time also includes
  // starting a shell for each command.
  const int sorted = std::system(("LC_ALL=C sort -f " + quoted + "/words.txt > " + quoted + "/sorted.txt").c_str());
  const int zipped = std::system(("gzip -6 -c " + quoted + "/records.bin > " + quoted + "/records.gz").c_str());
  const double referenceSeconds = secondsSince(start);

  std::printf("POIs: %d (%s, %s)\n", pois, built ? "built" : "BUILD FAILED", converted ? "converted" : "CONVERSION FAILED");
  std::printf("Poi build:       %8.3f s\n", buildSeconds);
  std::printf("conversion:      %8.3f s\n", convertSeconds);
  std::printf("sort -f + gzip:  %8.3f s%s\n", referenceSeconds, sorted == 0 && zipped == 0 ? "" : " (reference failed)");
  std::printf("ratio (ours / reference): %.2f\n", (buildSeconds + convertSeconds) / referenceSeconds);
  // A failed reference is only marked in the output; the exit code depends on the build and the
  // conversion alone.
  return built && converted ? 0 : 1;
}
