// Imports an OpenStreetMap file (the sample region by default) with LoadOSM
// and exports it with SaveQNM, the program's graphic library and rules and the
// batch conversion's flags; then compiles the same file with
// `mkgmap --route --index`. Prints both times (import, export and the
// export's "TP" phases), objects per second, peak memory, the package size,
// the archive replacements and the bytes they rewrote, and the ratio of our
// import plus export to mkgmap's compilation. Without mkgmap our figures
// stand alone.
//
// With --scale the file is also written as 4 and 16 copies side by side (ids
// renumbered, each copy 0.3 degrees east of the one before) and each size is
// run in a child process against mkgmap on the same file: wall and CPU time,
// peak memory, their ratios, and the growth exponents from 4 to 16 copies of
// the whole run and of each "TP" phase (1 is linear).
//
//   export_vs_mkgmap [--scale] [--keep DIR] [FILE.osm | FILE.osm.bz2]   (default: the sample region)
// Goal: import plus export at most mkgmap's time; with --scale at 16 copies
// wall and CPU at most half of mkgmap's, peak memory at most a fifth, every
// exponent at most 1.1.
//
// With --keep DIR the packages are kept as DIR/ours_x<N>.qnm (DIR/ours.qnm
// without --scale) and the copies as DIR/copies_x<N>.osm: compare them with
// tools/compare_packages against another build's, or profile one run on a
// kept copy. Temporary files go to TMPDIR, else /tmp.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/converter_stages.h"
#include "bench/common/osm_copies.h"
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

// A file or folder of this run in the temporary folder (TMPDIR, else /tmp).
std::string tempPath(const std::string& name) { return (fs::temp_directory_path() / name).string(); }

// Where --keep puts the packages and copies; empty when nothing is kept.
std::string& keepFolder() {
  static std::string folder;
  return folder;
}

// Keeps file as the kept folder's name, when something is kept.
void keepFile(const std::string& file, const std::string& name) {
  if (keepFolder().empty()) return;
  std::error_code failed;
  fs::copy_file(file, fs::path(keepFolder()) / name, fs::copy_options::overwrite_existing, failed);
  if (failed) std::fprintf(stderr, "cannot keep %s: %s\n", file.c_str(), failed.message().c_str());
}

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
    // Its name goes into the package: the same in every run.
    const std::string folder = tempPath("export_vs_mkgmap_unpacked_" + std::to_string(getpid()));
    fs::create_directories(folder);
    *unpacked = (fs::path(folder) / fs::path(path).stem()).string();
    if (std::system(("bzip2 -dc '" + path + "' > '" + *unpacked + "'").c_str()) != 0) return {};
    path = *unpacked;
  }
  return path;
}

// What a child process took.
struct ChildCost {
  double wall = -1, cpu = 0;
  long peakKb = 0;
  int exitCode = -1;
};

ChildCost waitForChild(pid_t child, Clock::time_point start) {
  ChildCost cost;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  cost.wall = seconds(start);
  cost.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  cost.peakKb = usage.ru_maxrss;
  cost.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return cost;
}

ChildCost mkgmapCost(const std::string& osm, const std::string& outDir) {
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const std::string option = "--output-dir=" + outDir;
    execlp("mkgmap", "mkgmap", "--route", "--index", option.c_str(), osm.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ChildCost cost = waitForChild(child, start);
  if (cost.exitCode == 127) cost.wall = -1;
  return cost;
}

// mkgmap's wall time, or a negative value when it did not run.
double runMkgmap(const std::string& osm, const std::string& outDir, int* exitCode) {
  const ChildCost cost = mkgmapCost(osm, outDir);
  *exitCode = cost.exitCode;
  return cost.wall;
}

// One import and export of the file, then mkgmap on it unless told not to.
// Returns the exit code.
int runOnce(const std::string& given, bool withMkgmap, const std::string& keptName = "ours.qnm") {
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  ConversionJob job;
  job.print = keepTimingLine;
  auto start = Clock::now();
  _chart_* chart = nullptr;
  if (LoadOSM(job, osm.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0) != 1 || chart == nullptr) {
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
  // The package's file name names its members and makes its map identifier:
  // the same name in every run, so that two builds' packages compare equal.
  const std::string packageFolder = tempPath("export_vs_mkgmap_package_" + std::to_string(getpid()));
  fs::create_directories(packageFolder);
  const std::string package = packageFolder + "/" + keptName;
  start = Clock::now();
  const int result =
      SaveQNM(job, chart, library, package.c_str(), &rules->root, "EN", 1252, 262144, nullptr, 32, kBatchFlags);
  const double exported = seconds(start);
  const long ourPeak = peakKb(RUSAGE_SELF);
  Dict_FreeTree(rules);
  GraphDict_Close(library);
  std::error_code ignored;
  const auto packageBytes = fs::file_size(package, ignored);
  keepFile(package, keptName);
  const ZipReplaceTally tally = ZipReplaceTallySoFar();

  const std::string outDir = tempPath("export_vs_mkgmap_out_" + std::to_string(getpid()));
  fs::create_directories(outDir);
  int mkgmapExit = 0;
  const double theirs = withMkgmap ? runMkgmap(osm, outDir, &mkgmapExit) : -1;

  std::printf("%s\n  LoadOSM   %.2f s, %d objects (%.0f objects/s)\n  SaveQNM   %.2f s (result %d, %.0f objects/s)\n"
              "  peak      %ld KiB\n  package   %llu bytes\n  archive   %llu replacements, %.1f MB rewritten\n",
              given.c_str(), import, objects, objects / std::max(import, 1e-9), exported, result,
              objects / std::max(exported, 1e-9), ourPeak, static_cast<unsigned long long>(packageBytes),
              static_cast<unsigned long long>(tally.calls), static_cast<double>(tally.bytes) / 1e6);
  for (const std::string& line : timingLines()) std::printf("    %s\n", line.c_str());
  if (withMkgmap && theirs < 0) {
    std::printf("  mkgmap    not available\n");
  } else if (withMkgmap) {
    std::printf("  mkgmap    %.2f s, peak %ld KiB (exit %d)\n  ratio     %.2f (goal <= 1)\n", theirs,
                peakKb(RUSAGE_CHILDREN), mkgmapExit, (import + exported) / theirs);
  }
  fs::remove_all(outDir, ignored);
  // With the package its work folder and the router charts left beside it.
  fs::remove_all(packageFolder, ignored);
  if (!unpacked.empty()) fs::remove_all(fs::path(unpacked).parent_path(), ignored);
  return result == 1 ? 0 : 1;
}

// "TP <phase>: <n> ms" lines of a run, by phase.
std::map<std::string, double> phaseTimes(const std::vector<std::string>& lines) {
  std::map<std::string, double> phases;
  for (const std::string& line : lines) {
    const std::size_t colon = line.rfind(": ");
    if (line.rfind("TP ", 0) != 0 || colon == std::string::npos) continue;
    phases[line.substr(3, colon - 3)] += std::strtod(line.c_str() + colon + 2, nullptr) / 1000.0;
  }
  return phases;
}

double growth(double at4, double at16) { return at4 > 0 && at16 > 0 ? std::log(at16 / at4) / std::log(4.0) : 0; }

// 1, 4 and 16 copies, each in a child process, against mkgmap.
int runScaled(const std::string& given) {
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  const int sizes[] = {1, 4, 16};
  ChildCost ours[3], theirs[3];
  std::map<std::string, double> phases[3];
  // The copies' names go into the packages: the same in every run.
  const fs::path base = tempPath("export_vs_mkgmap_" + std::to_string(getpid()));
  fs::create_directories(base);
  for (int k = 0; k < 3; ++k) {
    const std::string copies = (base / ("copies_x" + std::to_string(sizes[k]) + ".osm")).string();
    const std::string timings = copies + ".tp";
    if (!bench::writeCopies(osm, sizes[k], copies)) {
      std::fprintf(stderr, "cannot write %s\n", copies.c_str());
      return 1;
    }
    std::printf("== %d x\n", sizes[k]);
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
      const int code = runOnce(copies, false, "ours_x" + std::to_string(sizes[k]) + ".qnm");
      {
        // Closed before _exit, which would leave its buffer unwritten.
        std::ofstream out(timings);
        for (const std::string& line : timingLines()) out << line << "\n";
      }
      std::fflush(stdout);
      _exit(code);
    }
    ours[k] = waitForChild(child, start);
    keepFile(copies, "copies_x" + std::to_string(sizes[k]) + ".osm");
    std::vector<std::string> lines;
    std::ifstream in(timings);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    phases[k] = phaseTimes(lines);
    const std::string outDir = (base / "out").string();
    fs::create_directories(outDir);
    theirs[k] = mkgmapCost(copies, outDir);
    std::error_code ignored;
    fs::remove_all(outDir, ignored);
    fs::remove(copies, ignored);
    fs::remove(timings, ignored);
  }
  fs::remove_all(base);
  std::printf("\n copies   ours wall  CPU     peak MiB | mkgmap wall  CPU     peak MiB | ratio wall  CPU   peak\n");
  for (int k = 0; k < 3; ++k) {
    const bool compared = theirs[k].wall > 0;
    std::printf(" %4d x  %8.2f %8.2f %8.0f   | %8.2f %8.2f %8.0f    | %6.2f %6.2f %6.2f%s\n", sizes[k], ours[k].wall,
                ours[k].cpu, ours[k].peakKb / 1024.0, theirs[k].wall, theirs[k].cpu, theirs[k].peakKb / 1024.0,
                compared ? ours[k].wall / theirs[k].wall : 0, compared ? ours[k].cpu / theirs[k].cpu : 0,
                compared ? static_cast<double>(ours[k].peakKb) / theirs[k].peakKb : 0,
                ours[k].exitCode == 0 ? "" : "   (our run failed)");
  }
  std::printf("\n growth from 4 x to 16 x (goal <= 1.1): ours wall %.2f, CPU %.2f; mkgmap wall %.2f, CPU %.2f\n",
              growth(ours[1].wall, ours[2].wall), growth(ours[1].cpu, ours[2].cpu),
              growth(theirs[1].wall, theirs[2].wall), growth(theirs[1].cpu, theirs[2].cpu));
  for (const auto& [phase, at16] : phases[2]) {
    const auto at4 = phases[1].find(phase);
    if (at4 == phases[1].end() || at16 < 0.05) continue;  // phases too short to measure
    std::printf("   %-32s %7.2f s -> %7.2f s  exponent %.2f\n", phase.c_str(), at4->second, at16,
                growth(at4->second, at16));
  }
  if (!unpacked.empty()) fs::remove_all(fs::path(unpacked).parent_path());
  return ours[2].exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) return 1;
  // The cell dictionary the writers build their charts in.
  if (ch_LoadDictionary(ConvAppFilePath("paperchart").c_str()) == nullptr) {
    std::fprintf(stderr, "cannot load the cell dictionary paperchart.dic\n");
    return 1;
  }
  bool scaled = false;
  // By default the sample region, run from the repository root.
  std::string given = "data/sample/liechtenstein-2013-08-03.osm.bz2";
  for (int k = 1; k < argc; ++k) {
    const std::string option = argv[k];
    if (option == "--scale") {
      scaled = true;
    } else if (option == "--keep" && k + 1 < argc) {
      keepFolder() = argv[++k];
      fs::create_directories(keepFolder());
    } else {
      given = option;
    }
  }
  return scaled ? runScaled(given) : runOnce(given, true);
}
