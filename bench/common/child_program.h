#pragma once
// A program run as a child of a benchmark, its standard output (and on
// request its standard error) sent to /dev/null or a file: wall time, CPU
// time of it and its descendants, its own peak resident memory (from
// wait4), on request the most its whole tree of processes held at once, and
// its exit status. A child given a time limit is killed with its process
// group when it runs longer, and counts as failed.

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bench {

struct ChildRun {
  double seconds = 0;
  double cpuSeconds = 0;  // user and system, with every descendant it waited for
  long peakKb = 0;        // the largest single process
  long treePeakKb = 0;    // the most the process and its descendants held at once (when sampled)
  int status = -1;
  bool timedOut = false;
};

struct ChildOptions {
  std::string folder;                // where it runs (empty: here)
  std::string output = "/dev/null";  // its standard output
  bool errorsToOutput = false;       // its standard error there too
  bool sampleTree = false;           // sample the tree's resident memory every 100 ms
  double timeoutSeconds = 0;         // killed after so long (0: no limit)
};

// The fields of /proc/<pid>/stat after the command's closing parenthesis
// (state, parent, ...: field n of proc(5) is element n - 3); empty when the
// process is gone.
inline std::vector<std::string> statFields(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::vector<std::string> fields;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return fields;
  const std::string rest = line.substr(line.rfind(')') + 2);
  for (std::size_t at = 0; at < rest.size();) {
    const std::size_t end = rest.find(' ', at);
    fields.push_back(rest.substr(at, end - at));
    at = end == std::string::npos ? rest.size() : end + 1;
  }
  return fields;
}

// The user and system seconds of the process (all its threads) and of the
// children it has waited for, so far; -1 when it cannot be read.
inline double processCpuSeconds(pid_t pid) {
  const std::vector<std::string> fields = statFields(pid);
  if (fields.size() < 15) return -1;
  double ticks = 0;
  for (std::size_t k = 11; k <= 14; ++k) ticks += std::atof(fields[k].c_str());  // utime stime cutime cstime
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The first child of the process (0: none yet), e.g. the program a
// profiler started.
inline pid_t firstChild(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  long child = 0;
  return children >> child ? static_cast<pid_t>(child) : 0;
}

// The resident kilobytes of the process and all its descendants now.
inline long treeResidentKb(pid_t root) {
  std::map<pid_t, std::pair<pid_t, long>> processes;  // pid: parent, resident kB
  const long pageKb = sysconf(_SC_PAGESIZE) / 1024;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* entry = readdir(proc)) {
      const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
      if (pid <= 0) continue;
      // The parent and the resident pages (fields 4 and 24).
      const std::vector<std::string> fields = statFields(pid);
      if (fields.size() > 21) processes[pid] = {static_cast<pid_t>(std::atol(fields[1].c_str())),
                                                std::atol(fields[21].c_str()) * pageKb};
    }
    closedir(proc);
  }
  long total = 0;
  for (const auto& [pid, process] : processes) {
    for (pid_t up = pid; up > 1;) {
      if (up == root) {
        total += process.second;
        break;
      }
      const auto parent = processes.find(up);
      up = parent == processes.end() ? 0 : parent->second.first;
    }
  }
  return total;
}

inline ChildRun runChild(const std::vector<std::string>& arguments, const ChildOptions& options = {}) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const bool limited = options.timeoutSeconds > 0;
  const pid_t child = fork();
  if (child == 0) {
    // A group of its own: a limit ends whatever it started too.
    if (limited) setpgid(0, 0);
    if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) _exit(126);
    if (!std::freopen(options.output.c_str(), "w", stdout)) _exit(126);
    if (options.errorsToOutput && dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (limited && child > 0) setpgid(child, child);  // whichever runs first
  ChildRun result;
  int status = 0;
  rusage usage{};
  pid_t ended = -1;  // stays so when the fork or the wait fails: no exit status, no success
  while (child > 0) {
    ended = wait4(child, &status, options.sampleTree || limited ? WNOHANG : 0, &usage);
    if (ended != 0) break;
    if (options.sampleTree) result.treePeakKb = std::max(result.treePeakKb, treeResidentKb(child));
    if (limited && !result.timedOut &&
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > options.timeoutSeconds) {
      result.timedOut = true;
      kill(-child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.peakKb = usage.ru_maxrss;
  result.treePeakKb = std::max(result.treePeakKb, result.peakKb);
  result.status = ended == child && WIFEXITED(status) && !result.timedOut ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace bench
