// Opening an S-57 cell with its updates as a user does, whole process against
// whole process: `Halvern CELL.000` (the workbench opens the cell, applies
// the update files .001 … beside it, checks its areas and draws it in its
// window) against GDAL's reader reading every layer of the same cell with
// the updates applied (`ogrinfo -ro -al -so -oo UPDATES=APPLY CELL.000`).
//
// The workbench runs on Qt's offscreen platform (no display needed) with
// settings of its own in a scratch folder, so the user's stay untouched. It
// has done its work when it waits for the user: every thread of it asleep
// and its processor time, read to the nanosecond, unchanged for half a
// second. Its wall time ends at the last change seen (polled every few
// milliseconds); then it is ended and its processor time (user and system,
// all threads) read. ogrinfo's are those of its whole run. The two run by
// turns on the same two processors (the last two the bench may use), so that
// a machine shared with other work loads both alike and neither spreads its
// threads wider than the other; the medians and quartiles of the runs are
// printed, with the ratio of the medians (ours / ogrinfo's), the quartiles
// of the ratios of the runs taken in pairs, and the machine's load average.
//
// Then the same for a cell of about 20 MB made of copies of the given one
// side by side, its update files copied alike (bench/common/s57_copies.h),
// unless copies is 0; copies 1 or more sets how many.
//
//   s57_load_vs_ogrinfo CELL.000 [runs] [copies] [EARLIER_HALVERN]
// (Halvern is taken from this program's folder.) Goal: a wall-time ratio of
// 1.0 or less on both. An earlier build of the workbench, when given, runs by
// turns with the two, and the ratios of this build to it are printed too: a
// change of a few per cent shows there where ogrinfo's own time, moving from
// run to run, would hide it.

#include <dirent.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/s57_copies.h"
#include "bench/common/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// What one run of a program took; a negative wall time when it failed.
struct Cost {
  double wall = -1, cpu = 0;
};

double cpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

std::string programFolder() {
  std::error_code ignored;
  return fs::read_symlink("/proc/self/exe", ignored).parent_path().string();
}

// The last two processors this process may run on (one where it has one):
// both programs are held to them.
cpu_set_t measuredProcessors() {
  cpu_set_t allowed, chosen;
  CPU_ZERO(&chosen);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return chosen;
  int taken = 0;
  for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && taken < 2; --cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      CPU_SET(cpu, &chosen);
      ++taken;
    }
  return chosen;
}

// Starts the program on the measured processors with its output sent to
// /dev/null and the variables set; the child's id, or -1.
pid_t start(const std::vector<std::string>& arguments, const std::vector<std::pair<std::string, std::string>>& env) {
  static const cpu_set_t processors = measuredProcessors();
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (CPU_COUNT(&processors) > 0 && sched_setaffinity(0, sizeof processors, &processors) != 0) _exit(125);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// A program that ends by itself.
Cost runToEnd(const std::vector<std::string>& arguments) {
  const auto begin = Clock::now();
  const pid_t child = start(arguments, {});
  Cost cost;
  int status = 0;
  rusage usage{};
  if (child < 0 || wait4(child, &status, 0, &usage) != child) return cost;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return cost;
  cost.wall = std::chrono::duration<double>(Clock::now() - begin).count();
  cost.cpu = cpuSeconds(usage);
  return cost;
}

// The processor time in nanoseconds of all threads of the process (the
// scheduler's own count: the ticks of /proc/PID/stat miss work shorter than
// their 10 ms), and whether any of them runs or waits to run; false when the
// process is gone.
bool sample(pid_t pid, long long* nanoseconds, bool* running) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (!folder) return false;
  *nanoseconds = 0;
  *running = false;
  while (const dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const std::string task = tasks + "/" + entry->d_name;
    long long ran = 0;
    if (std::ifstream(task + "/schedstat") >> ran) *nanoseconds += ran;
    std::ifstream stat(task + "/stat");
    std::string text;
    try {
      text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
      continue;  // the thread ended between the listing and the read
    }
    const std::size_t close = text.rfind(')');
    if (close != std::string::npos && close + 2 < text.size()) *running = *running || text[close + 2] == 'R';
  }
  closedir(folder);
  return true;
}

// The workbench until it waits for the user (see the top), then ended.
Cost runUntilIdle(const std::vector<std::string>& arguments, const std::string& home) {
  constexpr auto kPoll = std::chrono::milliseconds(4);
  constexpr auto kQuiet = std::chrono::milliseconds(500);
  constexpr auto kLongest = std::chrono::seconds(600);
  const auto begin = Clock::now();
  const pid_t child = start(arguments, {{"QT_QPA_PLATFORM", "offscreen"},
                                        {"XDG_CONFIG_HOME", home + "/config"},
                                        {"XDG_DATA_HOME", home + "/data"},
                                        {"XDG_RUNTIME_DIR", home + "/runtime"}});
  Cost cost;
  if (child < 0) return cost;
  long long lastTime = -1;
  auto lastChange = Clock::now();
  bool idle = false;
  while (!idle && Clock::now() - begin < kLongest) {
    std::this_thread::sleep_for(kPoll);
    long long time = 0;
    bool running = false;
    if (!sample(child, &time, &running)) break;
    const auto now = Clock::now();
    if (time != lastTime || running) {
      lastTime = time;
      lastChange = now;
    }
    idle = now - lastChange >= kQuiet;
  }
  kill(child, SIGTERM);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !idle) return cost;
  cost.wall = std::chrono::duration<double>(lastChange - begin).count();
  cost.cpu = cpuSeconds(usage);
  return cost;
}

// The lower quartile, the median and the upper quartile (between ranks, as
// a median of an even count is).
struct Quartiles {
  double lower = 0, median = 0, upper = 0;
};

Quartiles quartiles(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const auto at = [&values](double fraction) {
    if (values.empty()) return 0.0;
    const double rank = fraction * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(rank);
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (rank - static_cast<double>(below));
  };
  return {at(0.25), at(0.5), at(0.75)};
}

// "median (lower quartile … upper quartile)" in the format given.
std::string spread(const Quartiles& q, const char* format) {
  char text[96];
  const std::string f = std::string(format) + " (" + format + " .. " + format + ")";
  std::snprintf(text, sizeof text, f.c_str(), q.median, q.lower, q.upper);
  return text;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " " + five;
}

// Ours and ogrinfo on the cell by turns, with the earlier workbench when one
// is given; false when any failed.
bool measure(const std::string& cell, int runs, const std::string& home, const std::string& earlier) {
  std::vector<double> ourWalls, ourCpus, theirWalls, theirCpus, wallRatios, cpuRatios;
  std::vector<double> earlierWalls, earlierCpus, earlierWallRatios, earlierCpuRatios;
  const std::string loadBefore = loadAverage();
  for (int i = 0; i < runs; ++i) {
    const Cost ours = runUntilIdle({programFolder() + "/Halvern", cell}, home);
    if (ours.wall < 0) {
      std::cerr << "Halvern did not open " << cell << " and come to rest\n";
      return false;
    }
    if (!earlier.empty()) {
      const Cost before = runUntilIdle({earlier, cell}, home);
      if (before.wall < 0) {
        std::cerr << earlier << " did not open " << cell << " and come to rest\n";
        return false;
      }
      earlierWalls.push_back(before.wall);
      earlierCpus.push_back(before.cpu);
      earlierWallRatios.push_back(ours.wall / before.wall);
      earlierCpuRatios.push_back(ours.cpu / before.cpu);
    }
    const Cost theirs = runToEnd({"ogrinfo", "-ro", "-al", "-so", "-oo", "UPDATES=APPLY", cell});
    if (theirs.wall < 0) {
      std::cerr << "ogrinfo failed on " << cell << "\n";
      return false;
    }
    ourWalls.push_back(ours.wall);
    ourCpus.push_back(ours.cpu);
    theirWalls.push_back(theirs.wall);
    theirCpus.push_back(theirs.cpu);
    wallRatios.push_back(ours.wall / theirs.wall);
    cpuRatios.push_back(ours.cpu / theirs.cpu);
  }
  const Quartiles ourWall = quartiles(ourWalls), ourCpu = quartiles(ourCpus);
  const Quartiles theirWall = quartiles(theirWalls), theirCpu = quartiles(theirCpus);
  std::printf("%s, %d interleaved runs each, medians (quartiles) (load average %s before, %s after):\n"
              "  Halvern  wall %s s  CPU %s s\n"
              "  ogrinfo  wall %s s  CPU %s s\n"
              "  ratio of the medians  wall %5.2f  CPU %5.2f   (goal: wall 1.0 or less)\n"
              "  ratios of the pairs   wall %s  CPU %s\n",
              cell.c_str(), runs, loadBefore.c_str(), loadAverage().c_str(), spread(ourWall, "%.3f").c_str(),
              spread(ourCpu, "%.3f").c_str(), spread(theirWall, "%.3f").c_str(), spread(theirCpu, "%.3f").c_str(),
              ourWall.median / theirWall.median, ourCpu.median / theirCpu.median,
              spread(quartiles(wallRatios), "%.2f").c_str(), spread(quartiles(cpuRatios), "%.2f").c_str());
  if (!earlier.empty())
    std::printf("  earlier  wall %s s  CPU %s s\n"
                "  this build to the earlier, ratios of the pairs   wall %s  CPU %s\n",
                spread(quartiles(earlierWalls), "%.3f").c_str(), spread(quartiles(earlierCpus), "%.3f").c_str(),
                spread(quartiles(earlierWallRatios), "%.3f").c_str(),
                spread(quartiles(earlierCpuRatios), "%.3f").c_str());
  return true;
}

constexpr std::uintmax_t kGeneratedBytes = 20000000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: s57_load_vs_ogrinfo CELL.000 [runs] [copies] [EARLIER_HALVERN]\n";
    return 2;
  }
  const std::string cell = fs::absolute(argv[1]).string();
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const bench::ScratchFolder scratch("s57_load_vs_ogrinfo");
  const fs::path folder = scratch.path();
  const std::string home = (folder / "home").string();
  for (const char* sub : {"config", "data", "runtime"}) fs::create_directories(folder / "home" / sub);
  fs::permissions(folder / "home" / "runtime", fs::perms::owner_all, fs::perm_options::replace);

  const std::string earlier = argc > 4 ? fs::absolute(argv[4]).string() : std::string();
  bool measured = measure(cell, runs, home, earlier);
  const std::uintmax_t cellBytes = fs::file_size(cell);
  const long copiesWanted = argc > 3 ? std::atol(argv[3]) : -1;
  const auto copies = static_cast<std::uint32_t>(
      copiesWanted >= 0 ? copiesWanted : std::max<std::uintmax_t>(1, (kGeneratedBytes + cellBytes / 2) / cellBytes));
  if (measured && copies > 0) {
    const std::string copied = bench::writeS57Copies(cell, copies, folder / "copies");
    if (copied.empty()) {
      std::cerr << "the copied cell could not be written\n";
      measured = false;
    } else {
      std::printf("%u copies of the cell side by side, %.1f MB:\n", copies,
                  static_cast<double>(fs::file_size(copied)) / 1e6);
      measured = measure(copied, runs, home, earlier);
    }
  }
  return measured ? 0 : 1;
}
