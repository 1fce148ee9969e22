// The README's country job against the peers doing the same work on the same
// file: a layout of side x side copies of an OpenStreetMap extract in a
// square (each copy 0.3 degrees east and 0.8 degrees north of its
// neighbours, the bounds widened over all), made into an atlas by
// `country_job --grid SIDExSIDE` (each copy a region: the cut, the regional
// jobs and the overview map through GNU parallel on all cores, the town
// search, QNM_QC on every map), against `mkgmap-splitter` cutting the file
// into tiles and `mkgmap --route --index --max-jobs` compiling them on as
// many cores. Whole processes: wall and CPU time (with every descendant) and
// the most memory their processes held at once (sampled every 100 ms). The
// peers' Java heap grows with the input (peer_commands.h), and a peer that
// runs ten times as long as the country job is stopped and counts as failed.
//
// The same runs on a smaller square first: the peers' output must grow with
// the input (at least half as fast as the copies), or their work was not the
// same (a clipped map) and the comparison is void. The machine's load
// average is printed before and after each run: on a shared machine the
// figures move with it.
//
//   country_vs_mkgmap [--side 16] [--smaller 4] [--jobs N] [--keep DIR] [FILE.osm | FILE.osm.bz2]
// (default: the sample region, run from the repository root; N the cores).
// --keep keeps each size's atlas folder and country job output in DIR.
// Goal: the country job's wall time at most half of the peers' at 16 x 16.

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/child_program.h"
#include "bench/common/osm_copies.h"
#include "bench/common/program_folders.h"
#include "bench/common/scratch_folder.h"
#include "bench/country_vs_mkgmap/peer_commands.h"

namespace {

namespace fs = std::filesystem;

using bench::programFolder;

const bench::ScratchFolder kScratch("country_vs_mkgmap");
std::string scratch(const std::string& name) { return kScratch.file(name); }

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

std::uintmax_t folderBytes(const std::string& folder, const std::string& ending = {}) {
  std::uintmax_t bytes = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ignored)) continue;
    if (!ending.empty() && (name.size() < ending.size() || name.compare(name.size() - ending.size(), ending.size(), ending) != 0))
      continue;
    bytes += entry.file_size(ignored);
  }
  return bytes;
}

// The file to read, unpacked when it is compressed; empty on failure.
std::string plainFile(const std::string& path) {
  if (path.size() < 4 || path.compare(path.size() - 4, 4, ".bz2") != 0) return path;
  const std::string unpacked = scratch("source.osm");
  if (std::system(("bzip2 -dc '" + path + "' > '" + unpacked + "'").c_str()) != 0) return {};
  return unpacked;
}

// One side's run: the child runs, the output it made, the load around it.
struct SideRun {
  std::vector<bench::ChildRun> steps;
  std::uintmax_t outputBytes = 0;
  int maps = 0;
  std::string loadBefore, loadAfter;
  bool ok = true;
  double timeout = 0;  // a step ran longer and was stopped

  double wall() const {
    double total = 0;
    for (const auto& step : steps) total += step.seconds;
    return total;
  }
  double cpu() const {
    double total = 0;
    for (const auto& step : steps) total += step.cpuSeconds;
    return total;
  }
  long peakKb() const {
    long peak = 0;
    for (const auto& step : steps) peak = std::max(peak, step.treePeakKb);
    return peak;
  }
};

// What the country job said of its phases ("cut into ...", "jobs done in ...").
void printPhases(const std::string& output) {
  std::ifstream in(output);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("cut into ", 0) == 0 || line.rfind("jobs done in ", 0) == 0 || line.rfind("town search: ", 0) == 0)
      std::printf("    country job: %s\n", line.c_str());
}

SideRun runCountryJob(const std::string& osm, int side, int jobs, const std::string& keep) {
  const std::string atlas = scratch("atlas" + std::to_string(side));
  const std::string output = scratch("country_job" + std::to_string(side) + ".txt");
  std::error_code ignored;
  fs::remove_all(atlas, ignored);
  SideRun run;
  run.loadBefore = loadAverage();
  const std::string grid = std::to_string(side) + "x" + std::to_string(side);
  run.steps.push_back(bench::runChild(
      {programFolder() + "/country_job", "--grid", grid, "--jobs", std::to_string(jobs), osm, atlas},
      {.folder = {}, .output = output, .errorsToOutput = true, .sampleTree = true}));
  run.loadAfter = loadAverage();
  run.ok = run.steps.back().status == 0;
  run.outputBytes = folderBytes(atlas, ".qnm");
  for (const auto& entry : fs::directory_iterator(atlas, ignored))
    run.maps += entry.path().extension() == ".qnm" ? 1 : 0;
  printPhases(output);
  if (!keep.empty()) {
    fs::create_directories(keep, ignored);
    fs::remove_all(keep + "/atlas" + std::to_string(side), ignored);
    fs::rename(atlas, keep + "/atlas" + std::to_string(side), ignored);
    fs::copy_file(output, keep + "/country_job" + std::to_string(side) + ".txt", fs::copy_options::overwrite_existing,
                  ignored);
  }
  fs::remove_all(atlas, ignored);
  return run;
}

// mkgmap-splitter into tiles, then mkgmap on the tiles it lists; each
// stopped after the time given.
SideRun runPeers(const std::string& osm, int jobs, double timeoutSeconds) {
  const std::string tiles = scratch("tiles"), maps = scratch("mkgmap");
  std::error_code ignored;
  fs::remove_all(tiles, ignored);
  fs::remove_all(maps, ignored);
  fs::create_directories(tiles);
  fs::create_directories(maps);
  SideRun run;
  run.loadBefore = loadAverage();
  const std::uintmax_t heap = country_peers::heapMb(fs::file_size(osm, ignored), country_peers::machineBytes());
  const country_peers::Commands peers = country_peers::commands(osm, tiles, maps, jobs, heap);
  std::printf("    peers: Java heap %ju MB, each stopped after %.0f s\n", heap, timeoutSeconds);
  run.steps.push_back(bench::runChild(peers.splitter, {.folder = {}, .output = "/dev/null", .errorsToOutput = true,
                                                       .sampleTree = true, .timeoutSeconds = timeoutSeconds}));
  if (run.steps[0].status == 0)
    run.steps.push_back(bench::runChild(peers.mkgmap, {.folder = tiles, .output = "/dev/null", .errorsToOutput = true,
                                                       .sampleTree = true, .timeoutSeconds = timeoutSeconds}));
  run.loadAfter = loadAverage();
  run.ok = true;
  for (const bench::ChildRun& step : run.steps) {
    run.ok = run.ok && step.status == 0;
    if (step.timedOut) run.timeout = timeoutSeconds;
  }
  run.ok = run.ok && run.steps.size() == 2;
  run.outputBytes = folderBytes(maps, ".img");
  for (const auto& entry : fs::directory_iterator(maps, ignored))
    run.maps += entry.path().extension() == ".img" ? 1 : 0;
  fs::remove_all(tiles, ignored);
  fs::remove_all(maps, ignored);
  return run;
}

double ratioOf(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

void printRun(const char* who, const SideRun& run) {
  std::string failed = run.ok ? "" : "  FAILED";
  if (!run.ok && run.timeout > 0) failed += " (stopped after " + std::to_string(static_cast<long>(run.timeout)) + " s)";
  std::printf("  %-12s wall %8.1f s  CPU %8.1f s  peak %6.0f MiB  %4d maps %9.1f MB%s  (load %s -> %s)\n", who,
              run.wall(), run.cpu(), run.peakKb() / 1024.0, run.maps, static_cast<double>(run.outputBytes) / 1e6,
              failed.c_str(), run.loadBefore.c_str(), run.loadAfter.c_str());
}

struct SizeResult {
  int side = 0;
  SideRun ours, theirs;
};

SizeResult runSize(const std::string& osm, int side, int jobs, const std::string& keep) {
  SizeResult result;
  result.side = side;
  const std::string layout = scratch("layout" + std::to_string(side) + ".osm");
  // In a process of its own: the copies' blocks stay out of this one.
  std::fflush(nullptr);
  const pid_t writer = fork();
  if (writer == 0) _exit(bench::writeCopies(osm, side * side, layout, side) ? 0 : 1);
  int status = 0;
  if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cannot write %s\n", layout.c_str());
    result.ours.ok = result.theirs.ok = false;
    return result;
  }
  std::printf("== %d x %d copies: %.0f MB of OpenStreetMap XML, %d jobs at once\n", side, side,
              static_cast<double>(fs::file_size(layout)) / 1e6, jobs);
  result.ours = runCountryJob(layout, side, jobs, keep);
  printRun("country job", result.ours);
  result.theirs = runPeers(layout, jobs, country_peers::timeoutSeconds(result.ours.wall()));
  printRun("peers", result.theirs);
  std::printf("    splitter %.1f s, mkgmap %.1f s\n", result.theirs.steps[0].seconds,
              result.theirs.steps.size() > 1 ? result.theirs.steps[1].seconds : 0.0);
  std::printf("  ratio        wall %6.2f  CPU %6.2f  peak %6.2f\n", ratioOf(result.ours.wall(), result.theirs.wall()),
              ratioOf(result.ours.cpu(), result.theirs.cpu()),
              ratioOf(static_cast<double>(result.ours.peakKb()), static_cast<double>(result.theirs.peakKb())));
  std::error_code ignored;
  fs::remove(layout, ignored);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  int side = 16, smaller = 4;
  int jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  std::string given = "data/sample/liechtenstein-2013-08-03.osm.bz2", keep;
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if ((argument == "--side" || argument == "--smaller" || argument == "--jobs") && k + 1 < argc) {
      const int value = std::atoi(argv[++k]);
      (argument == "--side" ? side : argument == "--smaller" ? smaller : jobs) = value;
    } else if (argument == "--keep" && k + 1 < argc) {
      keep = argv[++k];
    } else if (argument.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: country_vs_mkgmap [--side 16] [--smaller 4] [--jobs N] [--keep DIR] "
                           "[FILE.osm | FILE.osm.bz2]\n");
      return 2;
    } else {
      given = argument;
    }
  }
  if (side < 1 || smaller < 1 || smaller >= side || jobs < 1) {
    std::fprintf(stderr, "--side and --smaller want sizes with smaller < side, --jobs a count\n");
    return 2;
  }
  const std::string osm = plainFile(given);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  std::printf("machine: %u cores, load %s\n", std::thread::hardware_concurrency(), loadAverage().c_str());
  const SizeResult small = runSize(osm, smaller, jobs, keep);
  const SizeResult large = runSize(osm, side, jobs, keep);
  // Each copy is a whole map: the peers' output grows with the copies, or
  // they clipped the map and did less than the country job.
  const double copies = static_cast<double>(side * side) / (smaller * smaller);
  const double grown = static_cast<double>(large.theirs.outputBytes) / std::max<double>(1, small.theirs.outputBytes);
  std::printf("\npeers' output grew %.1f times for %.0f times the copies%s\n", grown, copies,
              grown < 0.5 * copies ? ": they clipped the map, the comparison is void" : "");
  std::printf("country job at %d x %d: %.2f of the peers' wall time (goal <= 0.5)\n", side, side,
              ratioOf(large.ours.wall(), large.theirs.wall()));
  std::error_code ignored;
  fs::remove_all(kScratch.path(), ignored);
  return small.ours.ok && large.ours.ok && small.theirs.ok && large.theirs.ok ? 0 : 1;
}
