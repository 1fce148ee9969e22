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
// the whole run and of each "TP" phase (1 is linear). A phase of 50-200 ms
// swings by a third from run to run, so one run's exponent says little:
// --runs N runs our side N times at each size, in rounds over the sizes, and
// reports the medians.
//
//   export_vs_mkgmap [--scale [--runs N]] [--serial] [--keep DIR] [--against DIR] [FILE.osm | FILE.osm.bz2]
// (default: the sample region; run from the repository root). --keep keeps
// each size's package as DIR/x<N>.qnm; --against compares each size's package
// member for member with DIR/x<N>.qnm (tools/compare_packages), so a change
// meant to keep the export's output can be checked at every size: keep the
// packages of a build before the change, compare those of the build after.
// --serial runs the import, the export and the package writer on one thread
// each: the "TP" phases then follow one another, so their growth exponents
// measure each phase alone (with threads a phase's time includes the work
// that runs beside it).
// Goal: import plus export at most mkgmap's time; with --scale at 16 copies
// wall and CPU at most half of mkgmap's, peak memory at most a fifth, every
// exponent at most 1.1.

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
#include "platform/win/heap.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/tool_library.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::peakKb;
using bench::seconds;

// The run's scratch folder, named once by the first process (the sizes run
// in children). File names inside it are the same in every run, since the
// input's and the package's names go into the package.
const std::string& scratchFolder() {
  static const std::string folder = "/tmp/export_vs_mkgmap_" + std::to_string(getpid());
  return folder;
}

std::string scratch(const std::string& name) {
  fs::create_directories(scratchFolder());
  return scratchFolder() + "/" + name;
}

constexpr std::uint32_t kBatchFlags = 0x5013;

// Set by --serial: every step on one thread.
bool g_serial = false;
// Set by --runs: how often each size runs on our side.
int g_runs = 1;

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
    *unpacked = scratch("map.osm");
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
  cost.cpu = bench::cpuSeconds(usage);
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

// Where the packages are kept and what they are compared with (empty: not).
struct PackageFolders {
  std::string keep;
  std::string against;
};

std::string sizedPackage(const std::string& folder, int copies) {
  return folder.empty() ? std::string() : folder + "/x" + std::to_string(copies) + ".qnm";
}

// Where a run's package stays: the keep folder, else a scratch name while a
// comparison needs it, else nowhere.
std::string keptPackage(const PackageFolders& folders, int copies) {
  if (!folders.keep.empty()) return sizedPackage(folders.keep, copies);
  return folders.against.empty() ? std::string() : sizedPackage(scratch("kept"), copies);
}

// The package after a run: kept under its size's name, else removed.
void keepOrRemove(const std::string& package, const std::string& keptAs) {
  std::error_code ignored;
  if (!keptAs.empty()) {
    fs::create_directories(fs::path(keptAs).parent_path(), ignored);
    fs::rename(package, keptAs, ignored);
    if (!ignored) return;
    std::fprintf(stderr, "cannot keep the package as %s\n", keptAs.c_str());
  }
  fs::remove(package, ignored);
}

// One import and export of the file, then mkgmap on it unless told not to;
// the package is kept under keptAs when named. Returns the exit code.
int runOnce(const std::string& given, bool withMkgmap, const std::string& keptAs = {}) {
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  ConversionJob job;
  job.print = keepTimingLine;
  if (g_serial) {
    job.osmThreads = 1;
    job.exportThreads = 1;
    job.stagedPackageThreads = 0;
  }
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
  // The package's name goes into its contents (the map's unique identifier),
  // so every run writes it under the same name, in a folder of its own.
  const std::string packageFolder = scratch("package");
  fs::create_directories(packageFolder);
  const std::string package = packageFolder + "/map.qnm";
  start = Clock::now();
  const int result =
      SaveQNM(job, chart, library, package.c_str(), &rules->root, "EN", 1252, 262144, nullptr, 32, kBatchFlags);
  const double exported = seconds(start);
  const long ourPeak = peakKb(RUSAGE_SELF);
  if (chart) Load_CloseChart(chart);
  Dict_FreeTree(rules);
  GraphDict_Close(library);
  std::error_code ignored;
  const auto packageBytes = fs::file_size(package, ignored);
  const ZipReplaceTally tally{job.zipReplaceCalls, job.zipReplaceBytes};

  const std::string outDir = scratch("mkgmap");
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
  keepOrRemove(package, keptAs);
  fs::remove(package + ".wrk", ignored);
  // The router charts the export leaves beside the package.
  fs::remove_all(packageFolder, ignored);
  if (!unpacked.empty()) fs::remove(unpacked, ignored);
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

// The comparison of a size's package with the one kept before, as
// tools/compare_packages says it.
void comparePackages(const std::string& before, const std::string& after, int copies) {
  const std::string command = "python3 tools/compare_packages '" + before + "' '" + after + "' 2>&1";
  std::string said;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
    ::pclose(pipe);
  }
  std::printf("  %d x package against %s: %s", copies, before.c_str(), said.empty() ? "no answer\n" : said.c_str());
}

// bench::writeCopies in a child process of its own. Run here, it would teach
// this process's malloc the copies' block sizes (it raises its mapping
// threshold to the largest block freed), and the runs forked from it would
// keep their large transient blocks among their pages as no start of the
// program does, adding them to the peak they report.
bool writeCopiesApart(const std::string& osm, int n, const std::string& path) {
  std::fflush(nullptr);
  const pid_t writer = fork();
  if (writer < 0) return false;
  if (writer == 0) _exit(bench::writeCopies(osm, n, path) ? 0 : 1);
  int status = 0;
  return waitpid(writer, &status, 0) == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// Our side's runs at one size, each in a child process: costs and phase
// times are the runs' medians, the exit code the first failure's.
struct OurRuns {
  ChildCost cost;
  std::map<std::string, double> phases;
};

// One run of our side in a child process; its "TP" lines come back through a file.
ChildCost runChild(const std::string& copies, const std::string& keptAs, std::map<std::string, double>* phases) {
  const std::string timings = copies + ".tp";
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const int code = runOnce(copies, false, keptAs);
    {
      // Closed before _exit, which would drop what the stream still buffers.
      std::ofstream out(timings);
      for (const std::string& line : timingLines()) out << line << "\n";
    }
    std::fflush(stdout);
    _exit(code);
  }
  const ChildCost cost = waitForChild(child, start);
  std::vector<std::string> lines;
  std::ifstream in(timings);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  *phases = phaseTimes(lines);
  std::error_code ignored;
  fs::remove(timings, ignored);
  return cost;
}

// What the runs at one size took, gathered run by run.
struct SizeRuns {
  std::vector<double> walls, cpus, peaks;
  std::map<std::string, std::vector<double>> phaseRuns;
  int exitCode = 0;

  void add(const ChildCost& cost, const std::map<std::string, double>& phases) {
    if (exitCode == 0) exitCode = cost.exitCode;
    walls.push_back(cost.wall);
    cpus.push_back(cost.cpu);
    peaks.push_back(static_cast<double>(cost.peakKb));
    for (const auto& [phase, time] : phases) phaseRuns[phase].push_back(time);
  }

  OurRuns medians() const {
    OurRuns runs;
    runs.cost.exitCode = exitCode;
    runs.cost.wall = median(walls);
    runs.cost.cpu = median(cpus);
    runs.cost.peakKb = static_cast<long>(median(peaks));
    for (const auto& [phase, times] : phaseRuns) runs.phases[phase] = median(times);
    return runs;
  }
};

// g_runs rounds over the sizes, each round in the opposite order of the one
// before: a machine that is slower for a while then slows every size alike
// instead of all runs of one size, which would bend the growth exponents.
// Only each size's first run keeps (and so compares) its package.
std::vector<OurRuns> runOurSide(const std::vector<int>& sizes, const std::vector<std::string>& copies,
                                const PackageFolders& folders) {
  std::vector<SizeRuns> gathered(sizes.size());
  for (int round = 0; round < g_runs; ++round) {
    for (std::size_t step = 0; step < sizes.size(); ++step) {
      const std::size_t k = round % 2 == 0 ? step : sizes.size() - 1 - step;
      std::printf("== %d x, run %d of %d\n", sizes[k], round + 1, g_runs);
      std::map<std::string, double> phases;
      const ChildCost cost = runChild(copies[k], round == 0 ? keptPackage(folders, sizes[k]) : std::string(), &phases);
      gathered[k].add(cost, phases);
    }
  }
  std::vector<OurRuns> runs;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const SizeRuns& size = gathered[k];
    runs.push_back(size.medians());
    if (g_runs > 1) {
      std::printf("  our %d runs at %d x: wall %.2f-%.2f s, CPU %.2f-%.2f s (medians below)\n", g_runs, sizes[k],
                  *std::min_element(size.walls.begin(), size.walls.end()),
                  *std::max_element(size.walls.begin(), size.walls.end()),
                  *std::min_element(size.cpus.begin(), size.cpus.end()),
                  *std::max_element(size.cpus.begin(), size.cpus.end()));
    }
  }
  return runs;
}

// 1, 4 and 16 copies, each in a child process, against mkgmap.
int runScaled(const std::string& given, const PackageFolders& folders) {
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  const std::vector<int> sizes = {1, 4, 16};
  std::vector<std::string> copies;
  for (const int size : sizes) {
    copies.push_back(scratch("x" + std::to_string(size) + ".osm"));
    if (!writeCopiesApart(osm, size, copies.back())) {
      std::fprintf(stderr, "cannot write %s\n", copies.back().c_str());
      return 1;
    }
  }
  const std::vector<OurRuns> runs = runOurSide(sizes, copies, folders);
  ChildCost ours[3], theirs[3];
  std::map<std::string, double> phases[3];
  std::error_code ignored;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    ours[k] = runs[k].cost;
    phases[k] = runs[k].phases;
    if (!folders.against.empty()) {
      const std::string kept = keptPackage(folders, sizes[k]);
      comparePackages(sizedPackage(folders.against, sizes[k]), kept, sizes[k]);
      if (folders.keep.empty()) fs::remove(kept, ignored);
    }
  }
  // mkgmap once per size after our rounds, which thus run back to back.
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const std::string outDir = scratch("mkgmap");
    fs::create_directories(outDir);
    theirs[k] = mkgmapCost(copies[k], outDir);
    fs::remove_all(outDir, ignored);
    fs::remove(copies[k], ignored);
  }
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
  if (!unpacked.empty()) fs::remove(unpacked);
  return ours[2].exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // As the programs run (app/main.cpp).
  platform::win::shareOneMallocArena();
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) return 1;
  // The cell dictionary the writers build their charts in.
  if (ch_LoadDictionary(ConvAppFilePath("paperchart").c_str()) == nullptr) {
    std::fprintf(stderr, "cannot load the cell dictionary paperchart.dic\n");
    return 1;
  }
  bool scaled = false;
  PackageFolders folders;
  // By default the sample region, run from the repository root.
  std::string given = "data/sample/liechtenstein-2013-08-03.osm.bz2";
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (argument == "--scale") {
      scaled = true;
    } else if (argument == "--runs" && k + 1 < argc) {
      g_runs = std::max(1, std::atoi(argv[++k]));
    } else if (argument == "--serial") {
      g_serial = true;
    } else if ((argument == "--keep" || argument == "--against") && k + 1 < argc) {
      (argument == "--keep" ? folders.keep : folders.against) = argv[++k];
    } else if (argument.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: export_vs_mkgmap [--scale [--runs N]] [--serial] [--keep DIR] [--against DIR] [FILE.osm | FILE.osm.bz2]\n");
      return 2;
    } else {
      given = argument;
    }
  }
  scratchFolder();
  if (scaled) {
    const int code = runScaled(given, folders);
    fs::remove_all(scratchFolder());
    return code;
  }
  const std::string kept = keptPackage(folders, 1);
  const int code = runOnce(given, true, kept);
  if (!folders.against.empty()) {
    comparePackages(sizedPackage(folders.against, 1), kept, 1);
  }
  fs::remove_all(scratchFolder());
  return code;
}
