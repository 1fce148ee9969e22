// Opens an S-57 cell, builds its presentation and paints it into a
// 1920 × 1080 picture fitted to the cell; in the same run gdal_rasterize
// burns the cell's area and line layers (every layer but point-only and
// geometry-less ones, as ogrinfo lists them) into a picture of the same
// size. Prints the times of opening (the S-57 loader), building and
// painting, GDAL's time and the ratio (ours / GDAL's), best of the runs.
//
//   chart_paint_vs_gdal CELL.000 S57_CATALOGUE.shm [runs]
// Goal: a ratio of 2 or less.

#include <QGuiApplication>
#include <QImage>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/common/scratch_folder.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_library.h"
#include "presentation/draw/draw_paint.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "bench/common/s57_catalogue.h"
#include "support/geodesy/projection_ops.h"
#include "support/tool/tool_library.h"

namespace {

namespace gdi = platform::gdi;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both painters use this size: the image and view here, and the -ts option of gdal_rasterize.
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A time of -1 marks a phase that was not completed, so the total means something only when all
// three are set.
struct PaintTimes {
  double open = -1;   // the S-57 loader
  double build = -1;  // the presentation build
  double paint = -1;
  double total() const { return open + build + paint; }
};

// One open, build and paint of the cell; negative times when it failed.
PaintTimes paintOnce(const std::string& cell, QImage& image) {
  // The clock restarts before each phase, so the three times do not overlap and can be added.
  // Closing the view, library and chart comes after the last reading and is not counted.
  PaintTimes times;
  auto start = Clock::now();
  _chart_* chart = Load_OpenChartFile(cell.c_str());
  if (!chart || !chart->featureTable) return times;
  times.open = seconds(start);
  start = Clock::now();
  ZizEdovive* view = Draw_OpenView("benchmark view", nullptr, nullptr, nullptr, 0, nullptr);
  const auto& box = chart->projection->geoBounds;
  GeodXY middle;
  // Fits the chart's geographic bounds to the picture and receives the middle point, from which
  // the picture's origin is worked out below.
  Draw_FitViewToArea(view, {box[0], box[1], box[2], box[3]}, kWidth, kHeight, 1.02, &middle);
  Draw_SetViewPalette(view, 0);
  view->drawSettings.flags |= PRES_VIEW_ALL_SCALES;
  Draw_AddChartHandler(chart, PRES_CHART_HANDLER_PRIORITY, chart, Pres_ChartOutputEngine, PRES_CHART_HANDLER_NAME);
  PresentationLibrary* library = Draw_OpenChartPresentation(chart);
  Draw_AddChartToView(view, chart, 0, 0, 1, library);
  // The build time covers opening and fitting the view as well as making the presentation and
  // adding the chart.
  times.build = seconds(start);
  start = Clock::now();
  // Clears what the previous run painted, as all runs share one image. The fill counts as painting
  // time.
  image.fill(Qt::white);
  const gdi::HDC dc = gdi::createImageDC(image);
  // The view's coordinates are moved so that the middle falls on the picture's centre. A middle of
  // (5000, 3000) gives left 4040 and top 2460; the viewport origin of (-4040, -2460) then puts
  // that corner on pixel (0, 0).
  const int left = static_cast<int>(std::lround(middle.x)) - kWidth / 2;
  const int top = static_cast<int>(std::lround(middle.y)) - kHeight / 2;
  gdi::SetViewportOrgEx(dc, -left, -top, nullptr);
  const gdi::RECT rect{left, top, left + kWidth, top + kHeight};
  const int painted = Draw_PaintView(view, &rect, dc, 0, DRAW_PAINT_CLIP);
  gdi::DeleteDC(dc);
  times.paint = painted == DRAW_OK ? seconds(start) : -1;
  Draw_CloseView(view);
  // The library is closed by its name, which is read from the library itself, so this must be the
  // last use of the pointer.
  Draw_ClosePresentationLibrary(library->name.c_str());
  Load_CloseChart(chart);
  return times;
}

// Collects what the command prints. The pointer's deleter closes the pipe on return; a command
// that cannot be started gives empty text, and the exit status is not looked at.
std::string runOutput(const std::string& command) {
  std::string output;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return output;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  return output;
}

// The layers gdal_rasterize burns: all but point-only and geometry-less ones.
std::vector<std::string> burnedLayers(const std::string& cell) {
  std::vector<std::string> layers;
  std::istringstream lines(runOutput("ogrinfo -ro -q '" + cell + "' 2>/dev/null"));
  // "3: DEPARE (Polygon)" gives the name DEPARE and the type Polygon. A line without a type also
  // matches; its type is empty, so the layer is kept. Lines of another form are passed over.
  const std::regex entry(R"(^\d+: (\w+)(?: \(([^)]*)\))?$)");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (!std::regex_match(line, match, entry)) continue;
    const std::string type = match[2];
    if (type == "Point" || type == "None" || type == "Multi Point") continue;
    layers.push_back(match[1]);
  }
  return layers;
}

double rasterizeOnce(const std::string& cell, const std::vector<std::string>& layers, const fs::path& output) {
  std::string command = "gdal_rasterize -q -ot Byte -of GTiff -burn 255 -ts " + std::to_string(kWidth) + " " +
                        std::to_string(kHeight);
  for (const std::string& layer : layers) command += " -l " + layer;
  command += " '" + cell + "' '" + output.string() + "' >/dev/null 2>&1";
  // A picture left by an earlier run would satisfy the existence test below even if this run wrote
  // none. The removal is done before the clock starts.
  fs::remove(output);
  // The time covers the whole command: starting the shell and the program, reading the cell,
  // burning and writing the file.
  const auto start = Clock::now();
  const int status = std::system(command.c_str());
  const double elapsed = seconds(start);
  return status == 0 && fs::exists(output) ? elapsed : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: chart_paint_vs_gdal CELL.000 S57_CATALOGUE.shm [runs]\n";
    return 2;
  }
  const std::string cell = fs::absolute(argv[1]).string();
  // Text that is not a number reads as 0 and is raised to one run.
  const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  // Qt picks its platform plugin when the application object is made, so the variable must be set
  // before that. A value already set is respected.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);

  bench::ScratchFolder scratch("chart_paint_vs_gdal");
  const fs::path folder = scratch.path();
  fs::create_directories(folder);
  // The checks stop at the first library that fails. The exit calls near the end run in the
  // reverse order.
  if (Tool_InitLibrary() != 1 || Load_Init() != 1 || Draw_Init() != 1 || Pres_Init() != 1) {
    std::cerr << "the libraries did not start\n";
    return 1;
  }
  const std::string dictionary = bench::compileCatalogue(argv[2], folder);
  if (dictionary.empty() || !ch_LoadDictionary(dictionary.c_str())) {
    std::cerr << "the catalogue could not be compiled or loaded\n";
    return 1;
  }

  QImage image(kWidth, kHeight, QImage::Format_ARGB32);
  PaintTimes ours;
  for (int i = 0; i < runs; ++i) {
    const PaintTimes times = paintOnce(cell, image);
    // The build time needs no test: a paint time that is not negative means the build time was set
    // before it.
    if (times.open < 0 || times.paint < 0) {
      std::cerr << "the cell could not be opened or painted\n";
      return 1;
    }
    // The best run is kept whole, not the best of each phase. With totals of 1.2, 0.9 and 1.0 s,
    // all three printed times come from the 0.9 s run.
    if (i == 0 || times.total() < ours.total()) ours = times;
  }
  // The saved picture is that of the last run, which need not be the fastest.
  image.save((folder / "ours.png").c_str());

  const std::vector<std::string> layers = burnedLayers(cell);
  double gdal = std::numeric_limits<double>::max();
  for (int i = 0; i < runs && !layers.empty(); ++i) {
    const double elapsed = rasterizeOnce(cell, layers, folder / "gdal.tif");
    if (elapsed < 0) {
      std::cerr << "gdal_rasterize failed\n";
      return 1;
    }
    gdal = std::min(gdal, elapsed);
  }
  Pres_Exit();
  Draw_Exit();
  Load_Exit();
  Tool_ReleaseLibrary();

  std::printf("cell %s, %d x %d, best of %d\n", cell.c_str(), kWidth, kHeight, runs);
  std::printf("open %.3f s, build %.3f s, paint %.3f s: %.3f s\n", ours.open, ours.build, ours.paint, ours.total());
  std::printf("gdal_rasterize (%zu layers): %.3f s\n", layers.size(), gdal);
  // With 1.5 s here and 1.0 s for GDAL the ratio is 1.50. The second figure leaves out opening the
  // cell on this side only; GDAL's time still includes it.
  std::printf("ratio: %.2f (goal: 2 or less); build and paint alone: %.2f\n", ours.total() / gdal,
              (ours.build + ours.paint) / gdal);
  std::printf("pictures in %s\n", folder.c_str());
  // Reached only on success, after the folder has been printed as the place of the pictures.
  scratch.keep();
  return 0;
}
