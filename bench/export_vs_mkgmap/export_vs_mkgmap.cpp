// The README's main job against mkgmap on the same OpenStreetMap file: runs
// `Halvern -script:main_job.d` (load, finalisation, description, POI
// categories, road thinning, export with the additional router) as the
// README does, then `mkgmap --route --index`, and QNM_QC against `unzip -t`
// on the package the job made. Prints wall and CPU time and peak memory of
// each, their ratios, each step's and each export phase's time (the job's
// "step" and "TP" log lines) and the package size.
//
// With --scale the file is also written as 4, 16 and 64 copies side by side
// (ids renumbered, each copy 0.3 degrees east of the one before, the bounds
// widened over every copy; with --square in rows of about the square root of
// the count, each row 0.3 degrees north of the one before, which keeps the
// map's shape as it grows) and each size is run against mkgmap on the same
// file; the growth exponents between sizes (1 is linear) of the whole job,
// of each step and of each export phase follow, the phases' also from
// their processor seconds (sampled from /proc as each phase's line appears
// in the job's log), which a loaded machine swings far less. mkgmap's
// output must grow with the copies: one that does not has clipped the map
// (to bounds that missed the copies), and the comparison would then be void. A step of
// 50-200 ms swings by a third from run to run: --runs N runs our side N
// times at each size, in rounds over the sizes, and reports the medians
// (of the phases' processor seconds the least). Each run's line gives the
// machine's load average as the run ended.
//
//   export_vs_mkgmap [--scale [--sizes 1,4,16,64] [--runs N] [--square]] [--keep DIR] [--against DIR]
//                    [--main-roads-router] [--functions] [--no-mkgmap] [FILE.osm | FILE.osm.bz2]
// (default: the sample region; run from the repository root). --keep keeps
// each size's package as DIR/x<N>.qnm and its QNM_QC report as
// DIR/x<N>.qc.txt; --against compares each size's package member for member
// with DIR/x<N>.qnm (tools/compare_packages) and its report line for line
// with DIR/x<N>.qc.txt, so a change meant to keep the output can be checked
// at every size: keep the packages of a build before the change, compare
// those of the build after.
// Past 64 copies the main job's router nears the router's limit (550,000
// edges: 128 copies of the sample hold 525,000): --main-roads-router runs a
// copy of the job whose router holds the main roads alone (the others stay
// in the layers and the address search, no additional router), so that the
// export's growth can be measured at 256 copies and beyond. --functions runs
// our side under `perf record` (199 samples a second with their call chains)
// and prints, beside the phases, the processor seconds spent in each of the
// functions that cut the layers into cells (everything they call included)
// and their growth; the whole run's times then include perf's. --no-mkgmap
// leaves mkgmap out.
// Goal: at 64 copies wall and CPU at most half of mkgmap's, peak memory at
// most a fifth, every exponent from 16 to 64 copies at most 1.1; QNM_QC at
// most 1.5 times unzip -t. From 64 to 256 copies in a square, with the main
// roads' router: every phase and cutting function at most 1.1.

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
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/child_program.h"
#include "bench/common/converter_stages.h"
#include "bench/common/osm_copies.h"
#include "bench/common/program_folders.h"
#include "bench/common/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::seconds;

using bench::programFolder;

const bench::ScratchFolder kScratch("export_vs_mkgmap");
std::string scratch(const std::string& name) { return kScratch.file(name); }

// Set by --runs: how often each size runs on our side.
int g_runs = 1;
// Set by --square: how the copies lie.
bench::CopyLayout g_layout = bench::CopyLayout::kStrip;
// Set by --main-roads-router, --functions and --no-mkgmap.
bool g_mainRoadsRouter = false;
bool g_functions = false;
bool g_mkgmap = true;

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

// Runs the program with its standard output (and, unless kept, its error
// output) sent to /dev/null, in the folder given (empty: this one); the
// watcher, when given, is called with the child's id every few milliseconds
// while it runs.
ChildCost runProgram(const std::vector<std::string>& arguments, const std::string& folder = {},
                     const std::function<void(pid_t)>& watcher = {}) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ChildCost cost;
  int status = 0;
  rusage usage{};
  pid_t ended = -1;
  while (child > 0) {
    ended = wait4(child, &status, watcher ? WNOHANG : 0, &usage);
    if (ended != 0) break;
    watcher(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended != child) return cost;
  cost.wall = seconds(start);
  cost.cpu = bench::cpuSeconds(usage);
  cost.peakKb = usage.ru_maxrss;
  cost.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (cost.exitCode == 127) cost.wall = -1;
  return cost;
}

// The bytes of every file in the folder.
std::uintmax_t folderBytes(const std::string& folder) {
  std::uintmax_t bytes = 0;
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
    if (entry.is_regular_file(ignored)) bytes += entry.file_size(ignored);
  return bytes;
}

// mkgmap's run and the bytes it wrote.
struct MkgmapRun {
  ChildCost cost;
  std::uintmax_t outputBytes = 0;
};

MkgmapRun runMkgmap(const std::string& osm) {
  const std::string outDir = scratch("mkgmap");
  std::error_code ignored;
  fs::remove_all(outDir, ignored);
  fs::create_directories(outDir);
  MkgmapRun run;
  run.cost = runProgram({"mkgmap", "--route", "--index", "--output-dir=" + outDir, osm});
  run.outputBytes = folderBytes(outDir);
  fs::remove_all(outDir, ignored);
  return run;
}

// What a shell command writes to its standard output.
std::string commandOutput(const std::string& command) {
  std::string said;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) said += buffer;
    ::pclose(pipe);
  }
  return said;
}

// ---- Our side: the main job ---------------------------------------------------------

// One run of the main job: its cost and the seconds of each step and phase
// (wall and processor).
struct JobRun {
  ChildCost cost;
  std::map<std::string, double> steps, phases, phaseCpus, functions;
};

// The number after the prefix on a line that starts with it, up to the
// last ": " (a phase's name may hold one); false when the line is not one.
bool timedLine(const std::string& line, const char* prefix, std::string* name, double* value) {
  const std::size_t prefixSize = std::strlen(prefix);
  const std::size_t colon = line.rfind(": ");
  if (line.compare(0, prefixSize, prefix) != 0 || colon == std::string::npos || colon < prefixSize) return false;
  *name = line.substr(prefixSize, colon - prefixSize);
  *value = std::strtod(line.c_str() + colon + 2, nullptr);
  return true;
}

// "step <name>: <s> s" and "TP <phase>: <ms> ms" lines of the job's log.
void readJobLog(const std::string& log, JobRun* run) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    std::string name;
    double value = 0;
    if (timedLine(line, "step ", &name, &value)) run->steps[name] += value;
    if (timedLine(line, "TP ", &name, &value)) run->phases[name] += value / 1000.0;
  }
}

// The processor seconds of each export phase. The wall time of a phase
// that the log gives stretches with the time the job waits for a processor
// on a loaded machine; its processor time does not. The job's processor
// time (all its threads, from /proc) is sampled every few milliseconds while
// it runs, and when a phase's "TP <phase>: <ms> ms" line appears in the log
// the phase's share is the job's processor time then less that of <ms>
// before. The program and its log stay as they are.
class PhaseCpuWatcher {
 public:
  explicit PhaseCpuWatcher(std::string log) : m_log(std::move(log)), m_start(Clock::now()) {
    m_samples.emplace_back(0.0, 0.0);  // the job starts with none
  }

  void operator()(pid_t child) {
    // Under perf the job is perf's child.
    const pid_t job = g_functions ? bench::firstChild(child) : child;
    const double cpu = job > 0 ? bench::processCpuSeconds(job) : -1;
    if (cpu >= 0) take(cpu);
  }

  // After the job ended, with its processor seconds from the wait: the
  // lines it wrote after the last sample.
  void finish(double cpu) { take(cpu); }

  const std::map<std::string, double>& phases() const { return m_phases; }

 private:
  void take(double cpu) {
    const double now = seconds(m_start);
    m_samples.emplace_back(now, cpu);
    for (const std::string& line : newLines()) {
      std::string name;
      double ms = 0;
      if (timedLine(line, "TP ", &name, &ms)) m_phases[name] += cpu - cpuAt(now - ms / 1000.0);
    }
  }

  // The complete lines the log gained since the last call.
  std::vector<std::string> newLines() {
    std::vector<std::string> lines;
    std::ifstream in(m_log, std::ios::binary);
    if (!in || !in.seekg(m_read)) return lines;
    std::string added((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    m_read += static_cast<std::streamoff>(added.size());
    m_partial += added;
    for (std::size_t end; (end = m_partial.find('\n')) != std::string::npos; m_partial.erase(0, end + 1))
      lines.push_back(m_partial.substr(0, end));
    return lines;
  }

  // The job's processor seconds at a moment, between the samples around it.
  double cpuAt(double moment) const {
    const auto after = std::lower_bound(m_samples.begin(), m_samples.end(), moment,
                                        [](const auto& sample, double t) { return sample.first < t; });
    if (after == m_samples.begin()) return after->second;
    if (after == m_samples.end()) return m_samples.back().second;
    const auto before = std::prev(after);
    const double span = after->first - before->first;
    return span > 0 ? before->second + (after->second - before->second) * (moment - before->first) / span
                    : after->second;
  }

  std::string m_log;
  Clock::time_point m_start;
  std::streamoff m_read = 0;
  std::string m_partial;
  std::vector<std::pair<double, double>> m_samples;  // (seconds since the start, processor seconds)
  std::map<std::string, double> m_phases;
};

// The package the main job makes of the file: "x.osm" gives "x.qnm".
std::string packageOf(const std::string& osm) { return osm.substr(0, osm.size() - 4) + ".qnm"; }

// The job run: the README's main job, or its copy whose router holds the
// main roads alone (written into the scratch folder); empty when the copy
// cannot be made.
std::string jobScript() {
  if (!g_mainRoadsRouter) return "main_job.d";
  static const std::string copy = [] {
    std::ifstream in(programFolder() + "/main_job.d", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every road class but trunk (19), primary (20), motorway (16),
    // secondary (10) and tertiary (11) is left out of the router, and no
    // additional router is made of them.
    const std::string lastExcluded = "ArAdd(excluded, 15);";
    const std::string flags = "20499 + 128 + 256";
    const std::size_t at = text.find(lastExcluded), flagsAt = text.find(flags);
    if (at == std::string::npos || flagsAt == std::string::npos) return std::string();
    text.replace(flagsAt, flags.size(), "20499 + 256");
    text.insert(at + lastExcluded.size(),
                " ArAdd(excluded, 3); ArAdd(excluded, 4); ArAdd(excluded, 5); ArAdd(excluded, 12); "
                "ArAdd(excluded, 14);");
    const std::string path = scratch("main_roads_router_job.d");
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }();
  return copy;
}

// The processor seconds perf's samples give each function (with all it
// calls): its share of the samples' call chains times the samples over the
// sampling rate. Empty when perf cannot read the file. Inlined frames are not
// resolved: their search took perf's report minutes at 128 copies and more,
// and the functions named here are called, not inlined.
constexpr int kSamplesPerSecond = 199;
const char* const kCuttingFunctions[] = {
    "SplitCellChart", "ReopenChartFile", "ch_Cut", "ch_IntersectAreaList", "ch_IntersectAreas",
    "chart::geometry::detail::EdgeSet::add", "ch_AddUniqueEdgeRef", "MakeZoneAreas", "RepairAreas",
    "ReassembleArea", "ExtractZone", "SaveCellChart"};

std::map<std::string, double> functionSeconds(const std::string& profile) {
  std::map<std::string, double> seconds;
  // The samples of every command ("100.00%  13567  Halvern"), their sum the
  // run's samples.
  std::istringstream commands(
      commandOutput("perf report -i '" + profile + "' --stdio -q -n --no-children --sort comm -g none --no-inline 2>/dev/null"));
  double samples = 0;
  for (std::string line; std::getline(commands, line);) {
    std::istringstream fields(line);
    std::string share;
    double count = 0;
    if (fields >> share >> count) samples += count;
  }
  std::istringstream report(
      commandOutput("perf report -i '" + profile + "' --stdio -q --children --sort symbol -g none --no-inline 2>/dev/null"));
  for (std::string line; std::getline(report, line);) {
    // "  12.34%     0.01%  [.] name   ..." (no name holds two blanks)
    const std::size_t marker = line.find("] ");
    if (marker == std::string::npos) continue;
    const std::string rest = line.substr(marker + 2);
    const std::string name = rest.substr(0, rest.find("  "));
    for (const char* wanted : kCuttingFunctions)
      if (name == wanted) seconds[name] = std::strtod(line.c_str(), nullptr) / 100 * samples / kSamplesPerSecond;
  }
  return seconds;
}

JobRun runMainJob(const std::string& osm) {
  const std::string log = osm.substr(0, osm.size() - 4) + ".job.txt";
  const std::string profile = osm.substr(0, osm.size() - 4) + ".perf.data";
  std::error_code ignored;
  fs::remove(log, ignored);  // the program appends to its log
  JobRun run;
  std::vector<std::string> arguments;
  if (g_functions)
    arguments = {"perf", "record", "-q", "-F", std::to_string(kSamplesPerSecond), "--call-graph", "dwarf,8192",
                 "-o", profile, "--"};
  for (const std::string& argument :
       {programFolder() + "/Halvern", "-script:" + jobScript(), "-srcpath:" + osm, "-log:" + log})
    arguments.push_back(argument);
  PhaseCpuWatcher phaseCpus(log);
  run.cost = runProgram(arguments, {}, std::ref(phaseCpus));
  phaseCpus.finish(run.cost.cpu);
  readJobLog(log, &run);
  run.phaseCpus = phaseCpus.phases();
  if (g_functions) run.functions = functionSeconds(profile);
  fs::remove(log, ignored);
  fs::remove(profile, ignored);
  return run;
}

// What the export leaves beside the package besides it (router charts).
void removeJobLeftovers(const std::string& osm) {
  const fs::path folder = fs::path(osm).parent_path();
  const std::string stem = fs::path(osm).stem().string();
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(stem + "--", 0) == 0 || name == stem + ".qnm.wrk") fs::remove_all(entry.path(), ignored);
  }
}

// ---- The checker against unzip -t ---------------------------------------------------

struct CheckRun {
  ChildCost checker, unzip;
};

// QNM_QC in the package's folder (so that its report names the package
// alone), then unzip -t. The report stays as x<N>.qc.txt beside the package.
CheckRun checkPackage(const std::string& package) {
  const fs::path path(package);
  const std::string folder = path.parent_path().string();
  CheckRun run;
  run.checker = runProgram({programFolder() + "/QNM_QC", "MapFile=" + path.filename().string()}, folder);
  run.unzip = runProgram({"unzip", "-tq", package});
  const fs::path stem = path.parent_path() / path.stem();
  std::error_code ignored;
  fs::rename(stem.string() + ".log", stem.string() + ".qc.txt", ignored);
  for (const char* list : {".ctlg", ".lpoi", ".ltown"}) fs::remove(stem.string() + list, ignored);
  return run;
}

// ---- Keeping and comparing ----------------------------------------------------------

// Where the packages are kept and what they are compared with (empty: not).
struct PackageFolders {
  std::string keep;
  std::string against;
};

std::string sized(const std::string& folder, int copies, const char* suffix) {
  return folder + "/x" + std::to_string(copies) + suffix;
}

// The report's lines, read from UTF-16 as QNM_QC writes it (ASCII text).
std::vector<std::string> reportLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string text;
  for (std::size_t k = 0; k + 1 < bytes.size(); k += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[k]) | static_cast<unsigned char>(bytes[k + 1]) << 8;
    if (unit != 0xFEFF) text += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  return lines;
}

// Compares the package with the one kept before, as tools/compare_packages
// says it, and the checker's report line for line.
void compareWithKept(const std::string& package, const std::string& report, const std::string& against,
                     int copies) {
  const std::string before = sized(against, copies, ".qnm");
  const std::string said = commandOutput("python3 tools/compare_packages '" + before + "' '" + package + "' 2>&1");
  std::printf("  %d x package against %s: %s", copies, before.c_str(), said.empty() ? "no answer\n" : said.c_str());
  const std::vector<std::string> old = reportLines(sized(against, copies, ".qc.txt"));
  const std::vector<std::string> now = reportLines(report);
  std::size_t first = 0;
  while (first < old.size() && first < now.size() && old[first] == now[first]) ++first;
  if (old.size() == now.size() && first == old.size())
    std::printf("  %d x QNM_QC report: the same %zu lines\n", copies, now.size());
  else
    std::printf("  %d x QNM_QC report DIFFERS from line %zu (%zu lines before, %zu now)\n", copies, first + 1,
                old.size(), now.size());
}

// The package and report of a size's first run: compared, kept, or removed.
void settlePackage(const std::string& osm, int copies, const PackageFolders& folders) {
  const std::string package = packageOf(osm);
  const std::string report = osm.substr(0, osm.size() - 4) + ".qc.txt";
  if (!folders.against.empty()) compareWithKept(package, report, folders.against, copies);
  std::error_code ignored;
  if (!folders.keep.empty()) {
    fs::create_directories(folders.keep, ignored);
    fs::copy_file(package, sized(folders.keep, copies, ".qnm"), fs::copy_options::overwrite_existing, ignored);
    fs::copy_file(report, sized(folders.keep, copies, ".qc.txt"), fs::copy_options::overwrite_existing, ignored);
    if (ignored) std::fprintf(stderr, "cannot keep the %d x package in %s\n", copies, folders.keep.c_str());
  }
  fs::remove(package, ignored);
  fs::remove(report, ignored);
}

// The machine's load average over the last minute, as /proc gives it.
std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string oneMinute;
  return in >> oneMinute ? oneMinute : "?";
}

// ---- Runs and their medians ---------------------------------------------------------

// The middle value (the mean of the two middle ones for an even count).
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t half = values.size() / 2;
  return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// What the runs at one size took, gathered run by run.
struct SizeRuns {
  std::vector<double> walls, cpus, peaks;
  std::map<std::string, std::vector<double>> stepRuns, phaseRuns, phaseCpuRuns, functionRuns;
  int exitCode = 0;
  CheckRun check;

  void add(const JobRun& run) {
    if (exitCode == 0) exitCode = run.cost.exitCode;
    walls.push_back(run.cost.wall);
    cpus.push_back(run.cost.cpu);
    peaks.push_back(static_cast<double>(run.cost.peakKb));
    for (const auto& [step, time] : run.steps) stepRuns[step].push_back(time);
    for (const auto& [phase, time] : run.phases) phaseRuns[phase].push_back(time);
    for (const auto& [phase, time] : run.phaseCpus) phaseCpuRuns[phase].push_back(time);
    for (const auto& [function, time] : run.functions) functionRuns[function].push_back(time);
  }

  JobRun medians() const {
    JobRun run;
    run.cost.exitCode = exitCode;
    run.cost.wall = median(walls);
    run.cost.cpu = median(cpus);
    run.cost.peakKb = static_cast<long>(median(peaks));
    for (const auto& [step, times] : stepRuns) run.steps[step] = median(times);
    for (const auto& [phase, times] : phaseRuns) run.phases[phase] = median(times);
    // A busy machine only ever adds processor time (waits for memory and
    // caches others emptied): the least of the runs is the phase's own.
    for (const auto& [phase, times] : phaseCpuRuns) run.phaseCpus[phase] = *std::min_element(times.begin(), times.end());
    for (const auto& [function, times] : functionRuns) run.functions[function] = median(times);
    return run;
  }
};

// g_runs rounds over the sizes, each round in the opposite order of the one
// before: a machine that is slower for a while then slows every size alike
// instead of all runs of one size, which would bend the growth exponents.
// Only each size's first run is checked, kept and compared.
std::vector<SizeRuns> runOurSide(const std::vector<int>& sizes, const std::vector<std::string>& copies,
                                 const PackageFolders& folders) {
  std::vector<SizeRuns> gathered(sizes.size());
  for (int round = 0; round < g_runs; ++round) {
    for (std::size_t step = 0; step < sizes.size(); ++step) {
      const std::size_t k = round % 2 == 0 ? step : sizes.size() - 1 - step;
      std::printf("== %d x, run %d of %d\n", sizes[k], round + 1, g_runs);
      const JobRun run = runMainJob(copies[k]);
      gathered[k].add(run);
      removeJobLeftovers(copies[k]);
      std::printf("  main job %.2f s, CPU %.2f s, peak %.0f MiB (exit %d), load %s\n", run.cost.wall, run.cost.cpu,
                  run.cost.peakKb / 1024.0, run.cost.exitCode, loadAverage().c_str());
      if (round != 0) {
        std::error_code ignored;
        fs::remove(packageOf(copies[k]), ignored);
        continue;
      }
      gathered[k].check = checkPackage(packageOf(copies[k]));
      settlePackage(copies[k], sizes[k], folders);
    }
  }
  return gathered;
}

double growth(double from, double to, double ratio) {
  return from > 0 && to > 0 && ratio > 1 ? std::log(to / from) / std::log(ratio) : 0;
}

double ratioOf(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

void printTable(const std::vector<int>& sizes, const std::vector<JobRun>& ours, const std::vector<MkgmapRun>& theirs) {
  std::printf("\n copies   main job wall  CPU   peak MiB | mkgmap wall  CPU    peak MiB  output MB | ratio wall  CPU   peak\n");
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const ChildCost& our = ours[k].cost;
    const ChildCost& their = theirs[k].cost;
    std::printf(" %4d x  %8.2f %8.2f %8.0f      | %8.2f %8.2f %8.0f %9.2f   | %6.2f %6.2f %6.2f%s\n", sizes[k],
                our.wall, our.cpu, our.peakKb / 1024.0, their.wall, their.cpu, their.peakKb / 1024.0,
                static_cast<double>(theirs[k].outputBytes) / 1e6, ratioOf(our.wall, their.wall),
                ratioOf(our.cpu, their.cpu), ratioOf(static_cast<double>(our.peakKb), static_cast<double>(their.peakKb)),
                our.exitCode == 0 ? "" : "   (the main job failed)");
  }
  // Clipped output grows by far less than the copies: half their count is
  // already a sign (each copy is a full map of its own).
  for (std::size_t k = 1; k < sizes.size(); ++k) {
    const double grown = static_cast<double>(theirs[k].outputBytes) / std::max<double>(1, theirs[0].outputBytes);
    if (theirs[0].outputBytes > 0 && grown < 0.5 * sizes[k] / sizes[0])
      std::printf(" mkgmap's output at %d x is only %.1f times its output at %d x: it clipped the map, the "
                  "comparison is void\n",
                  sizes[k], grown, sizes[0]);
  }
}

void printChecks(const std::vector<int>& sizes, const std::vector<SizeRuns>& runs) {
  std::printf("\n copies   QNM_QC wall  CPU   peak MiB | unzip -t wall | ratio wall (goal <= 1.5)\n");
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    const CheckRun& check = runs[k].check;
    std::printf(" %4d x  %8.2f %8.2f %8.0f      | %8.2f      | %6.2f%s\n", sizes[k], check.checker.wall,
                check.checker.cpu, check.checker.peakKb / 1024.0, check.unzip.wall,
                ratioOf(check.checker.wall, check.unzip.wall),
                check.checker.exitCode < 0 || check.unzip.exitCode != 0 ? "   (a program failed)" : "");
  }
}

// Times below this many seconds are too short to measure: they get no
// exponent, and names that stay below it at the largest size are left out.
// (The job's steps are logged to a tenth of a second.)
constexpr double kShortestMeasured = 0.2;
constexpr double kShortestShown = 0.05;

// Over more than two sizes, the growth from the smallest to the largest as
// well: the step exponents of short times swing with the machine's load,
// and over the whole range a tenth of a second is long enough to tell.
void printWholeRangeGrowth(const std::vector<int>& sizes, const std::vector<std::map<std::string, double>>& times,
                           const std::string& name) {
  if (sizes.size() < 3) return;
  const auto first = times.front().find(name);
  const auto last = times.back().find(name);
  if (first == times.front().end() || last == times.back().end()) return;
  if (first->second < kShortestShown || last->second < kShortestMeasured) return;
  std::printf("   %d->%d x: %4.2f", sizes.front(), sizes.back(),
              growth(first->second, last->second, static_cast<double>(sizes.back()) / sizes.front()));
}

// The growth of each named time from one size to the next.
void printGrowth(const char* title, const std::vector<int>& sizes, const std::vector<std::map<std::string, double>>& times) {
  std::printf("\n %s: seconds at each size and growth exponents (goal <= 1.1)\n", title);
  int shortOnes = 0;
  for (const auto& [name, atLargest] : times.back()) {
    if (atLargest < kShortestShown) {
      ++shortOnes;
      continue;
    }
    std::printf("   %-28s", name.c_str());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const auto found = times[k].find(name);
      const double time = found == times[k].end() ? 0 : found->second;
      if (k == 0) {
        std::printf(" %8.2f", time);
        continue;
      }
      const auto before = times[k - 1].find(name);
      const double from = before == times[k - 1].end() ? 0 : before->second;
      if (from < kShortestMeasured || time < kShortestMeasured)
        std::printf("  -> %8.2f      ", time);
      else
        std::printf("  -> %8.2f (%4.2f)", time, growth(from, time, static_cast<double>(sizes[k]) / sizes[k - 1]));
    }
    printWholeRangeGrowth(sizes, times, name);
    std::printf("\n");
  }
  if (shortOnes != 0) std::printf("   (%d more under %.2f s at %d x)\n", shortOnes, kShortestShown, sizes.back());
}

// Each size in a child process of its own, against mkgmap.
int runSizes(const std::string& given, const std::vector<int>& sizes, const PackageFolders& folders) {
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  if (osm.empty()) {
    std::fprintf(stderr, "cannot read %s\n", given.c_str());
    return 1;
  }
  std::vector<std::string> copies;
  for (const int size : sizes) {
    copies.push_back(scratch("x" + std::to_string(size) + ".osm"));
    // In a process of its own: the copies' large blocks stay out of this one.
    std::fflush(nullptr);
    const pid_t writer = fork();
    if (writer == 0) _exit(bench::writeCopies(osm, size, copies.back(), bench::copiesPerRow(size, g_layout)) ? 0 : 1);
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "cannot write %s\n", copies.back().c_str());
      return 1;
    }
  }
  const std::vector<SizeRuns> gathered = runOurSide(sizes, copies, folders);
  std::vector<JobRun> ours;
  for (const SizeRuns& size : gathered) ours.push_back(size.medians());
  if (g_runs > 1) {
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      const SizeRuns& size = gathered[k];
      std::printf("  our %d runs at %d x: wall %.2f-%.2f s, CPU %.2f-%.2f s (medians below)\n", g_runs, sizes[k],
                  *std::min_element(size.walls.begin(), size.walls.end()),
                  *std::max_element(size.walls.begin(), size.walls.end()),
                  *std::min_element(size.cpus.begin(), size.cpus.end()),
                  *std::max_element(size.cpus.begin(), size.cpus.end()));
    }
  }
  // mkgmap once per size after our rounds, which thus run back to back.
  std::vector<MkgmapRun> theirs;
  for (const std::string& copy : copies) {
    theirs.push_back(g_mkgmap ? runMkgmap(copy) : MkgmapRun{});
    std::error_code ignored;
    fs::remove(copy, ignored);
  }
  printTable(sizes, ours, theirs);
  printChecks(sizes, gathered);
  if (sizes.size() > 1) {
    std::vector<std::map<std::string, double>> whole, steps, phases, phaseCpus, functions;
    for (std::size_t k = 0; k < sizes.size(); ++k) {
      whole.push_back({{"main job wall", ours[k].cost.wall},
                       {"main job CPU", ours[k].cost.cpu},
                       {"mkgmap wall", theirs[k].cost.wall},
                       {"mkgmap CPU", theirs[k].cost.cpu}});
      steps.push_back(ours[k].steps);
      phases.push_back(ours[k].phases);
      phaseCpus.push_back(ours[k].phaseCpus);
      functions.push_back(ours[k].functions);
    }
    printGrowth("the whole runs", sizes, whole);
    printGrowth("the main job's steps", sizes, steps);
    printGrowth("the export's phases", sizes, phases);
    printGrowth("the export's phases (processor seconds)", sizes, phaseCpus);
    if (g_functions) printGrowth("the cutting functions (processor seconds, perf)", sizes, functions);
  }
  if (!unpacked.empty()) fs::remove(unpacked);
  int failed = 0;
  for (const JobRun& run : ours) failed |= run.cost.exitCode != 0;
  return failed;
}

// "1,4,16" as sizes; empty when a size is not a positive number.
std::vector<int> parseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::istringstream split(text);
  for (std::string item; std::getline(split, item, ',');) {
    const int size = std::atoi(item.c_str());
    if (size < 1) return {};
    sizes.push_back(size);
  }
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  bool scaled = false;
  std::vector<int> sizes;
  PackageFolders folders;
  // By default the sample region, run from the repository root.
  std::string given = "data/sample/liechtenstein-2013-08-03.osm.bz2";
  for (int k = 1; k < argc; ++k) {
    const std::string argument = argv[k];
    if (argument == "--scale") {
      scaled = true;
    } else if (argument == "--sizes" && k + 1 < argc) {
      sizes = parseSizes(argv[++k]);
      if (sizes.empty()) {
        std::fprintf(stderr, "--sizes wants positive copy counts separated by commas\n");
        return 2;
      }
    } else if (argument == "--square") {
      g_layout = bench::CopyLayout::kSquare;
    } else if (argument == "--main-roads-router") {
      g_mainRoadsRouter = true;
    } else if (argument == "--functions") {
      g_functions = true;
    } else if (argument == "--no-mkgmap") {
      g_mkgmap = false;
    } else if (argument == "--runs" && k + 1 < argc) {
      g_runs = std::max(1, std::atoi(argv[++k]));
    } else if ((argument == "--keep" || argument == "--against") && k + 1 < argc) {
      (argument == "--keep" ? folders.keep : folders.against) = argv[++k];
    } else if (argument.rfind("--", 0) == 0) {
      std::fprintf(stderr,
                   "usage: export_vs_mkgmap [--scale [--sizes 1,4,16,64] [--runs N] [--square]] [--keep DIR] "
                   "[--against DIR] [--main-roads-router] [--functions] [--no-mkgmap] [FILE.osm | FILE.osm.bz2]\n");
      return 2;
    } else {
      given = argument;
    }
  }
  if (sizes.empty()) sizes = scaled ? std::vector<int>{1, 4, 16, 64} : std::vector<int>{1};
  if (g_mainRoadsRouter && jobScript().empty()) {
    std::fprintf(stderr, "main_job.d of the program folder no longer has the lines the main roads' copy changes\n");
    return 1;
  }
  const int code = runSizes(given, sizes, folders);
  std::error_code ignored;
  fs::remove_all(kScratch.path(), ignored);
  return code;
}
