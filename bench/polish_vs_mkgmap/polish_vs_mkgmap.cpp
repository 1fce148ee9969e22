// Writes a Polish map file of about the given size (POIs, routable roads of a
// street grid with routing nodes, polygons with holes, three levels and
// [Restrict] sections), loads it with LoadPolishMap and the default scheme,
// and compiles it with mkgmap (`mkgmap --output-dir DIR FILE`). Prints both
// wall times, the ratio and both peak resident memories.
//
//   polish_vs_mkgmap [SIZE_MB | FILE.mp] [keep]   (keep: the generated file stays)
// Goal: our load at most mkgmap's time.

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/converter_stages.h"
#include "bench/common/scratch_folder.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "formats/registry/load_library.h"
#include "import/polish/polish_load.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/tool_library.h"

namespace {

using bench::Clock;
using bench::peakKb;
using bench::seconds;

// A street grid of cells 0.001° apart south-east of 52°N 21°E: every grid
// edge is a routable road with routing nodes at both ends; every 8th cell a
// POI and every 16th a polygon with a hole; every 200th crossing a turn
// restriction.
void writeFile(const std::string& path, double megabytes) {
  std::ofstream out(path, std::ios::binary);
  out << "[IMG ID]\nID=1\nName=Benchmark grid\nCodepage=1252\nRouting=Y\nLevels=3\nLevel0=24\nLevel1=22\nLevel2=20\n"
         "[END-IMG ID]\n\n";
  const auto bytesWanted = static_cast<std::int64_t>(megabytes * 1e6);
  // About 450 bytes per cell: two roads, a share of the POIs and polygons.
  const int side = std::max(2, static_cast<int>(std::sqrt(static_cast<double>(bytesWanted) / 450.0)));
  const auto node = [side](int row, int column) { return row * (side + 1) + column + 1; };
  const auto lat = [](int row) { return 52.0 - row * 0.001; };
  const auto lon = [](int column) { return 21.0 + column * 0.001; };
  char buffer[512];
  std::int64_t road = 0;
  // The road number of each cell's two roads (east, south), for TraffRoads=.
  std::vector<std::int64_t> roadOf(static_cast<std::size_t>(side + 1) * (side + 1) * 2, 0);
  const auto cellRoad = [&](int row, int column, int direction) -> std::int64_t& {
    return roadOf[(static_cast<std::size_t>(row) * (side + 1) + column) * 2 + direction];
  };
  for (int row = 0; row <= side; ++row) {
    for (int column = 0; column <= side; ++column) {
      for (int direction = 0; direction < 2; ++direction) {
        const int toRow = row + direction, toColumn = column + 1 - direction;
        if (toRow > side || toColumn > side) continue;
        const bool main = (direction == 0 ? row : column) % 10 == 0;
        cellRoad(row, column, direction) = road + 1;
        std::snprintf(buffer, sizeof buffer,
                      "[POLYLINE]\nType=0x%X\nLabel=%s %d\nRoadID=%lld\nRouteParam=%d,%d,0,0,0,0,0,0,0,0,0,0\n"
                      "Data0=(%.6f,%.6f),(%.6f,%.6f),(%.6f,%.6f)\nNod1=0,%d,0\nNod2=2,%d,0\n%s[END]\n\n",
                      main ? 0x4 : 0x6, direction == 0 ? "Street" : "Avenue", direction == 0 ? row : column,
                      static_cast<long long>(++road), main ? 4 : 2, main ? 3 : 1, lat(row), lon(column),
                      (lat(row) + lat(toRow)) / 2 + 0.0001, (lon(column) + lon(toColumn)) / 2, lat(toRow),
                      lon(toColumn), node(row, column), node(toRow, toColumn), main ? "EndLevel=1\n" : "");
        out << buffer;
      }
      if (row < side && column < side && (row * side + column) % 8 == 0) {
        std::snprintf(buffer, sizeof buffer,
                      "[POI]\nType=0x2A00\nLabel=Restaurant %d-%d\nHouseNumber=%d\nStreetDesc=Street %d\n"
                      "Data0=(%.6f,%.6f)\n[END]\n\n",
                      row, column, column + 1, row, lat(row) - 0.0003, lon(column) + 0.0003);
        out << buffer;
      }
      if (row < side && column < side && (row * side + column) % 16 == 5) {
        const double n = lat(row) - 0.0002, s = lat(row + 1) + 0.0002, w = lon(column) + 0.0002,
                     e = lon(column + 1) - 0.0002;
        std::snprintf(buffer, sizeof buffer,
                      "[POLYGON]\nType=0x17\nLabel=Park %d-%d\nData0=(%.6f,%.6f),(%.6f,%.6f),(%.6f,%.6f),(%.6f,%.6f)\n"
                      "Data0=(%.6f,%.6f),(%.6f,%.6f),(%.6f,%.6f)\nEndLevel=2\n[END]\n\n",
                      row, column, n, w, n, e, s, e, s, w, (n + s) / 2 + 0.0001, w + 0.0001, (n + s) / 2 - 0.0001,
                      w + 0.0001, (n + s) / 2, w + 0.0002);
        out << buffer;
      }
      if (row > 0 && column > 0 && row < side && column < side && (row * side + column) % 200 == 0) {
        std::snprintf(buffer, sizeof buffer, "[Restrict]\nNod=%d\nTraffPoints=%d,%d,%d\nTraffRoads=%lld,%lld\n[END-Restrict]\n\n",
                      node(row, column), node(row, column - 1), node(row, column), node(row + 1, column),
                      static_cast<long long>(cellRoad(row, column - 1, 0)), static_cast<long long>(cellRoad(row, column, 1)));
        out << buffer;
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (Tool_InitLibrary() != 1 || Load_Init() != 1) return 1;
  std::string path = argc > 1 ? argv[1] : "100";
  const bool generated = path.size() < 3 || path.compare(path.size() - 3, 3, ".mp") != 0;
  const bool keepGenerated = argc > 2 && std::string(argv[2]) == "keep";
  const bench::ScratchFolder scratch("polish_vs_mkgmap");
  if (generated) {
    const double megabytes = std::atof(path.c_str());
    // A file kept for later runs lies beside the scratch folder, which goes.
    path = keepGenerated ? scratch.path() + ".mp" : scratch.file("generated.mp");
    const auto start = Clock::now();
    writeFile(path, megabytes > 0 ? megabytes : 100);
    std::printf("wrote %s: %.1f MB in %.2f s\n", path.c_str(),
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, seconds(start));
  }
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* scheme = Dict_CompileFile(ConvAppFilePath("PolishConverter.shm").c_str(), message);
  if (!scheme) {
    std::fprintf(stderr, "cannot compile PolishConverter.shm: %s\n", message);
    return 1;
  }
  ConversionJob job;
  job.print = bench::printNothing;
  job.progressStart = bench::recordStage;
  auto start = Clock::now();
  bench::converterStages().begin("first pass and charts");
  _chart_* charts[kPolishChartSlots] = {};
  const int count = LoadPolishMap(job, path.c_str(), charts, &scheme->root, 0, 0);
  const double ours = seconds(start);
  bench::converterStages().close();
  const long ourPeak = peakKb(RUSAGE_SELF);
  for (int i = 0; i < count; ++i) Load_CloseChart(charts[i]);
  Dict_FreeTree(scheme);

  const std::string outDir = scratch.file("out");
  std::filesystem::create_directories(outDir);
  start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    const std::string option = "--output-dir=" + outDir;
    execlp("mkgmap", "mkgmap", option.c_str(), path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const double theirs = seconds(start);
  std::printf("%s\n  LoadPolishMap %.2f s, peak %ld KiB, %d chart(s)\n  mkgmap        %.2f s, peak %ld KiB (exit %d)\n"
              "  ratio         %.2f (goal <= 1)\n",
              path.c_str(), ours, ourPeak, count, theirs, peakKb(RUSAGE_CHILDREN), WEXITSTATUS(status), ours / theirs);
  for (const auto& [caption, time] : bench::converterStages().stages) std::printf("    %-28s %.2f s\n", caption.c_str(), time);
  return 0;
}
