#pragma once
// The peers' command lines. mkgmap-splitter and mkgmap run on the Java VM
// through Debian's wrappers: the splitter's gives the VM a heap of 2000 MB
// unless JAVA_OPTS names one (a 16 x 16 layout then stopped being read after
// a few GB and the run hung); mkgmap's passes no options, but the VM itself
// reads JAVA_TOOL_OPTIONS. Both get a heap scaled to the input, through env,
// so that the command line shows it.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace country_peers {

inline constexpr std::uintmax_t kWrapperHeapMb = 2000;

// The wrapper's own heap (enough for a small input) and twice the input (the
// 3.8 GB of a 16 x 16 layout were split by hand in 8 GB), no more than half
// the machine's memory (unknown: 0, no cap).
inline std::uintmax_t heapMb(std::uintmax_t inputBytes, std::uintmax_t machineBytes) {
  const std::uintmax_t mb = 1024 * 1024;
  std::uintmax_t heap = kWrapperHeapMb + (2 * inputBytes + mb - 1) / mb;
  if (machineBytes > 0) heap = std::min(heap, machineBytes / 2 / mb);
  return heap;
}

inline std::uintmax_t machineBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  return pages > 0 && pageSize > 0 ? static_cast<std::uintmax_t>(pages) * static_cast<std::uintmax_t>(pageSize) : 0;
}

struct Commands {
  std::vector<std::string> splitter, mkgmap;  // mkgmap runs in the tiles' folder
};

inline Commands commands(const std::string& osm, const std::string& tiles, const std::string& maps, int jobs,
                         std::uintmax_t heapMb) {
  const std::string heap = "-Xmx" + std::to_string(heapMb) + "m", threads = std::to_string(jobs);
  return {{"env", "JAVA_OPTS=" + heap, "mkgmap-splitter", "--output-dir=" + tiles, "--max-threads=" + threads, osm},
          {"env", "JAVA_TOOL_OPTIONS=" + heap, "mkgmap", "--route", "--index", "--max-jobs=" + threads,
           "--output-dir=" + maps, "-c", tiles + "/template.args"}};
}

// How long a peer may run before it counts as failed rather than hanging:
// ten times the country job on the same input, at least half an hour.
inline double timeoutSeconds(double countryJobSeconds) { return std::max(1800.0, 10 * countryJobSeconds); }

}  // namespace country_peers
