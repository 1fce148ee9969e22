// Opens an S-57 cell with the chart loader (its update files .001 … beside
// it applied) and, in the same run, has ogrinfo read every layer of the same
// cell with updates applied (`ogrinfo -ro -al -so -oo UPDATES=APPLY`).
// Prints both times, best of the runs, and the ratio (ours / ogrinfo's).
// Then the same for a cell of about 20 MB made of copies of the given one
// side by side, its update files copied alike (bench/common/s57_copies.h),
// unless copies is 0; copies 1 or more sets how many.
//
//   s57_load_vs_ogrinfo CELL.000 S57_CATALOGUE.shm [runs] [copies]
// Goal: a ratio of 1.0 or less on both.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>

#include "bench/common/child_program.h"
#include "bench/common/s57_copies.h"
#include "bench/common/s57_catalogue.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "formats/opener/chart_opener.h"
#include "formats/opener/update_loading.h"
#include "formats/registry/load_library.h"
#include "support/tool/tool_library.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One load of the cell: its time in seconds and its feature count; a
// negative time when it failed.
double loadOnce(const std::string& cell, std::int32_t* features) {
  const auto start = Clock::now();
  _chart_* chart = Load_OpenChartFile(cell.c_str());
  if (!chart || !chart->featureTable || Load_ApplyUpdateFiles(chart, nullptr) != 0) return -1;
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  *features = ch_FeatureCount(chart->featureTable);
  Load_CloseChart(chart);
  return elapsed;
}

constexpr std::uintmax_t kGeneratedBytes = 20000000;

// Ours and ogrinfo on the cell, run by turns so that a machine shared with
// other work loads both alike, best of the runs each; false when either failed.
bool measure(const std::string& cell, int runs) {
  double ours = std::numeric_limits<double>::max();
  double theirs = std::numeric_limits<double>::max();
  std::int32_t features = 0;
  for (int i = 0; i < runs; ++i) {
    const double elapsed = loadOnce(cell, &features);
    if (elapsed < 0) {
      std::cerr << "the cell could not be opened\n";
      return false;
    }
    ours = std::min(ours, elapsed);
    const bench::ChildRun run = bench::runChild({"ogrinfo", "-ro", "-al", "-so", "-oo", "UPDATES=APPLY", cell});
    if (run.status != 0) {
      std::cerr << "ogrinfo failed\n";
      return false;
    }
    theirs = std::min(theirs, run.seconds);
  }
  std::printf("%s: %d features\n  ours     %.3f s\n  ogrinfo  %.3f s\n  ratio    %.2f (goal 1.0 or less)\n",
              cell.c_str(), static_cast<int>(features), ours, theirs, ours / theirs);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: s57_load_vs_ogrinfo CELL.000 S57_CATALOGUE.shm [runs] [copies]\n";
    return 2;
  }
  const std::string cell = fs::absolute(argv[1]).string();
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  const fs::path folder = fs::temp_directory_path() / ("s57_load_vs_ogrinfo_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) {
    std::cerr << "the libraries did not start\n";
    return 1;
  }
  const std::string dictionary = bench::compileCatalogue(argv[2], folder);
  if (dictionary.empty() || !ch_LoadDictionary(dictionary.c_str())) {
    std::cerr << "the catalogue could not be compiled or loaded\n";
    return 1;
  }

  const bool measured = measure(cell, runs);
  bool copiedMeasured = true;
  const std::uintmax_t cellBytes = fs::file_size(cell);
  const long copiesWanted = argc > 4 ? std::atol(argv[4]) : -1;
  const auto copies = static_cast<std::uint32_t>(
      copiesWanted >= 0 ? copiesWanted : std::max<std::uintmax_t>(1, (kGeneratedBytes + cellBytes / 2) / cellBytes));
  if (copies > 0) {
    const std::string copied = bench::writeS57Copies(cell, copies, folder / "copies");
    if (copied.empty()) {
      std::cerr << "the copied cell could not be written\n";
      copiedMeasured = false;
    } else {
      std::printf("%u copies of the cell side by side, %.1f MB:\n", copies, static_cast<double>(fs::file_size(copied)) / 1e6);
      copiedMeasured = measure(copied, runs);
    }
  }
  fs::remove_all(folder);
  return measured && copiedMeasured ? 0 : 1;
}
