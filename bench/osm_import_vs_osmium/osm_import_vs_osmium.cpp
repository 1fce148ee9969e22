// Loads an OpenStreetMap file with LoadOSM (default options) and reads it
// with osmium (`osmium cat FILE -f opl -o /dev/null --overwrite`), for the
// given file and for a larger one made of n copies of it side by side (the
// copy writer of export_vs_mkgmap: ids moved by 10^10 per copy, each copy
// 0.3 degrees east). Prints both wall times, the ratio, both peak resident
// memories, our CPU seconds and our time per pass (wall and CPU).
//
//   osm_import_vs_osmium FILE.osm [n [threads]]   (n: 16 by default; 1 reads the
//   file only; threads: the import's, 0 = its default)
//   osm_import_vs_osmium --tags   (one node of 100 000, then of 1 000 000 tags)
// Goal: our import at most 2 × osmium's time at 1 and at 16 copies; with
// --tags, the load's time growing at most as n^1.1 from 100 000 to 1 000 000
// tags on one element.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/common/converter_stages.h"
#include "bench/common/osm_copies.h"
#include "bench/common/scratch_folder.h"
#include "convert/conv_callbacks.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "platform/win/heap.h"
#include "support/tool/tool_library.h"

namespace {

using bench::Clock;
using bench::peakKb;
using bench::seconds;

// The copies are written by a child process, so that the peak memory this
// process reports is the import's, not the writer's.
bool writeInChild(const std::string& source, int copies, const std::string& target) {
  const pid_t child = fork();
  if (child == 0) _exit(bench::writeCopies(source, copies, target) ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

unsigned importThreads = 0;
const bench::ScratchFolder kScratch("osm_import_vs_osmium");

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return bench::cpuSeconds(usage);
}

// The process's CPU seconds at the start of each stage the converter shows.
std::vector<double>& stageCpu() {
  static std::vector<double> cpu;
  return cpu;
}
int recordStageAndCpu(const char* caption, std::int32_t range) {
  stageCpu().push_back(processCpuSeconds());
  return bench::recordStage(caption, range);
}

// Our load's wall time.
double compare(const std::string& path) {
  bench::converterStages() = {};
  stageCpu().clear();
  auto start = Clock::now();
  const double startCpu = processCpuSeconds();
  _chart_* chart = nullptr;
  ConversionJob job;
  job.print = bench::printNothing;
  job.progressStart = recordStageAndCpu;
  OsmLoadTuning tuning;
  tuning.threads = importThreads;
  LoadOSM(job, path.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0, &tuning);
  bench::converterStages().close();
  const double ours = seconds(start);
  const double ourCpu = processCpuSeconds() - startCpu;
  stageCpu().push_back(processCpuSeconds());
  const long ourPeak = peakKb(RUSAGE_SELF);
  if (chart) Load_CloseChart(chart);

  start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execlp("osmium", "osmium", "cat", path.c_str(), "-f", "opl", "-o", "/dev/null", "--overwrite", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double theirs = seconds(start);
  std::printf("%s\n  LoadOSM %.2f s, %.2f CPU-s, peak %ld KiB\n  osmium  %.2f s, peak %ld KiB (exit %d)\n  ratio   %.2f (goal <= 2)\n",
              path.c_str(), ours, ourCpu, ourPeak, theirs, usage.ru_maxrss, WEXITSTATUS(status), ours / theirs);
  const auto& stages = bench::converterStages().stages;
  for (std::size_t k = 0; k < stages.size(); ++k)
    std::printf("    %-26s %.2f s, %.2f CPU-s\n", stages[k].first.c_str(), stages[k].second,
                stageCpu()[k + 1] - stageCpu()[k]);
  return ours;
}

// A file of one node with the given number of tags (a café with names,
// notes and unknown keys, as a hostile file piles them up) and a second
// node; false when it cannot be written.
bool writeManyTags(const std::string& path, int tags) {
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  std::fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<osm version=\"0.6\">\n"
                    "<node id=\"1\" lat=\"47.1\" lon=\"9.5\">\n<tag k=\"amenity\" v=\"cafe\"/>\n");
  static const char* const kKeys[] = {"name", "name:de", "note", "opening_hours", "addr:street", "key"};
  for (int k = 0; k < tags; ++k) std::fprintf(out, "<tag k=\"%s%d\" v=\"value %d\"/>\n", kKeys[k % 6], k / 6, k);
  std::fprintf(out, "</node>\n<node id=\"2\" lat=\"47.2\" lon=\"9.6\"/>\n</osm>\n");
  return std::fclose(out) == 0;
}

// The load of one element with 100 000 and with 1 000 000 tags, and the
// growth of its time between them.
int compareManyTags() {
  const std::string path = kScratch.file("tags.osm");
  double times[2] = {0, 0};
  const int counts[2] = {100000, 1000000};
  for (int k = 0; k < 2; ++k) {
    if (!writeManyTags(path, counts[k])) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("one node with %d tags: ", counts[k]);
    times[k] = compare(path);
  }
  std::remove(path.c_str());
  std::printf("\ngrowth of the load from %d to %d tags: n^%.2f (goal <= 1.1)\n", counts[0], counts[1],
              std::log(times[1] / times[0]) / std::log(10.0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the programs run (app/main.cpp).
  platform::win::shareOneMallocArena();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.osm [copies [threads]] | --tags\n", argv[0]);
    return 2;
  }
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) return 1;
  if (std::string(argv[1]) == "--tags") return compareManyTags();
  const int copies = argc > 2 ? std::atoi(argv[2]) : 16;
  importThreads = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : 0;
  compare(argv[1]);
  const std::string copied = kScratch.file("copies.osm");
  if (copies > 1 && writeInChild(argv[1], copies, copied)) compare(copied);
  std::remove(copied.c_str());
  return 0;
}
