// Imports an OpenStreetMap file (the sample region by default) with LoadOSM
// and exports it with SaveQNM, the program's graphic library and rules and the
// batch conversion's flags; then compiles the same file with
// `mkgmap --route --index`. Prints both times (import, export and the
// export's "TP" phases), objects per second, peak memory, the package size,
// the archive replacements and the bytes they rewrote, and the ratio of our
// import plus export to mkgmap's compilation. Without mkgmap our figures
// stand alone.
//
//   export_vs_mkgmap [FILE.osm | FILE.osm.bz2]   (default: the sample region)
// Goal: import plus export at most mkgmap's time.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common/converter_stages.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/qnm_export.h"
#include "export/runtime/zip_members.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/tool_library.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::peakKb;
using bench::seconds;

constexpr std::uint32_t kBatchFlags = 0x5013;

std::vector<std::string>& timingLines() {
  static std::vector<std::string> lines;
  return lines;
}
int keepTimingLine(const char* line) {
  if (line && (std::string(line).rfind("TP ", 0) == 0 || line[0] == '*')) timingLines().push_back(line);
  return 1;
}

// The file to read, unpacked when it is compressed; empty on failure.
std::string plainFile(std::string path, std::string* unpacked) {
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bz2") == 0) {
    *unpacked = "/tmp/export_vs_mkgmap_" + std::to_string(getpid()) + ".osm";
    if (std::system(("bzip2 -dc '" + path + "' > '" + *unpacked + "'").c_str()) != 0) return {};
    path = *unpacked;
  }
  return path;
}

// mkgmap's wall time, or a negative value when it did not run.
double runMkgmap(const std::string& osm, const std::string& outDir, int* exitCode) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const std::string option = "--output-dir=" + outDir;
    execlp("mkgmap", "mkgmap", "--route", "--index", option.c_str(), osm.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return *exitCode == 127 ? -1 : seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) return 1;
  // The cell dictionary the writers build their charts in.
  if (ch_LoadDictionary(ConvAppFilePath("paperchart").c_str()) == nullptr) {
    std::fprintf(stderr, "cannot load the cell dictionary paperchart.dic\n");
    return 1;
  }
  // By default the sample region, run from the repository root.
  const std::string given = argc > 1 ? argv[1] : "data/sample/liechtenstein-2013-08-03.osm.bz2";
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  ConversionJob job;
  job.print = keepTimingLine;
  ConversionRun run(job);
  auto start = Clock::now();
  _chart_* chart = nullptr;
  if (LoadOSM(osm.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0) != 1 || chart == nullptr) {
    std::fprintf(stderr, "LoadOSM failed on %s\n", osm.c_str());
    return 1;
  }
  const double import = seconds(start);
  const std::int32_t objects = ch_FeatureCount(chart->featureTable);
  char message[DICT_ERROR_TEXT_SIZE] = {};
  GraphDict_t* library = GraphDict_Open(ConvAppFilePath("GraphLibCity.shm").c_str(), GRAPHDICT_POINT_SCALE, message);
  DictTree* rules = Dict_CompileFile(ConvAppFilePath("POICategories.shm").c_str(), message);
  if (!library || !rules) {
    std::fprintf(stderr, "cannot open the program's library or rules: %s\n", message);
    return 1;
  }
  const std::string package = "/tmp/export_vs_mkgmap_" + std::to_string(getpid()) + ".qnm";
  start = Clock::now();
  const int result = SaveQNM(chart, library, package.c_str(), &rules->root, "EN", 1252, 262144, nullptr, 32, kBatchFlags);
  const double exported = seconds(start);
  const long ourPeak = peakKb(RUSAGE_SELF);
  Dict_FreeTree(rules);
  GraphDict_Close(library);
  std::error_code ignored;
  const auto packageBytes = fs::file_size(package, ignored);
  const ZipReplaceTally tally = ZipReplaceTallySoFar();

  const std::string outDir = "/tmp/export_vs_mkgmap_out_" + std::to_string(getpid());
  fs::create_directories(outDir);
  int mkgmapExit = 0;
  const double theirs = runMkgmap(osm, outDir, &mkgmapExit);

  std::printf("%s\n  LoadOSM   %.2f s, %d objects (%.0f objects/s)\n  SaveQNM   %.2f s (result %d, %.0f objects/s)\n"
              "  peak      %ld KiB\n  package   %llu bytes\n  archive   %llu replacements, %.1f MB rewritten\n",
              given.c_str(), import, objects, objects / std::max(import, 1e-9), exported, result,
              objects / std::max(exported, 1e-9), ourPeak, static_cast<unsigned long long>(packageBytes),
              static_cast<unsigned long long>(tally.calls), static_cast<double>(tally.bytes) / 1e6);
  for (const std::string& line : timingLines()) std::printf("    %s\n", line.c_str());
  if (theirs < 0) {
    std::printf("  mkgmap    not available\n");
  } else {
    std::printf("  mkgmap    %.2f s, peak %ld KiB (exit %d)\n  ratio     %.2f (goal <= 1)\n", theirs,
                peakKb(RUSAGE_CHILDREN), mkgmapExit, (import + exported) / theirs);
  }
  fs::remove_all(outDir, ignored);
  fs::remove(package, ignored);
  fs::remove(package + ".wrk", ignored);
  if (!unpacked.empty()) fs::remove(unpacked, ignored);
  return result == 1 ? 0 : 1;
}
