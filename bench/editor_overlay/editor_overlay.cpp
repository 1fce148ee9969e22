// Imports the sample region (an OpenStreetMap extract) with LoadOSM, shows
// it in an editor view fitted to 1600 x 1200 pixels and draws the editor's
// topology overlay (nodes, edges and vertex marks) into an image, then draws
// the same squares, segments and marks straight with QPainter from points
// converted beforehand, and prints the time ratio (goal: at most 2).
//
//   editor_overlay [FILE.osm | FILE.osm.bz2]   (default: the sample region)

#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "appcore/shell/library_startup.h"
#include "bench/common/scratch_folder.h"
#include "chart/model/detail/element_rows.h"
#include "convert/conversion_job.h"
#include "editor/widgets/drask_editor_view.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "platform/gdi/device_context.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1600, kHeight = 1200, kRounds = 5;

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The file to read, unpacked when it is compressed; empty on failure.
std::string plainFile(std::string path, std::string* unpacked) {
  // The size test also guards compare(), which would throw if size() - 4 wrapped around on a
  // shorter path. For a plain file *unpacked stays as it was, and main tells from it whether there
  // is a file to delete.
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".bz2") == 0) {
    // Static, so that the folder object outlives this call: the path returned lies in it. It is
    // made only when a compressed file is given.
    static const bench::ScratchFolder scratch("editor_overlay");
    *unpacked = scratch.file("unpacked.osm");
    if (std::system(("bzip2 -dc '" + path + "' > '" + *unpacked + "'").c_str()) != 0) return {};
    path = *unpacked;
  }
  return path;
}

// The overlay's shapes as view points: node squares, then every edge's points.
struct Shapes {
  std::vector<QPoint> nodes;
  std::vector<std::vector<QPoint>> edges;
};

// Converts the chart's live nodes and its live, connected edges to view points. The result holds
// for the document's zoom at the time of the call, so it must follow ZoomToChart.
Shapes viewShapes(DraskEditorDoc& document, _chart_* chart) {
  Shapes shapes;
  const ChElementTables* t = chart->topology.tables;
  // The chart's transform must be in place for every ChartToView below and is popped at the end;
  // an early return between the two would leave it pushed.
  document.PushChartTransform(chart);
  // Runs from the last record down to 1; record 0 is never read.
  for (std::int32_t i = t->nodes.count - 1; i >= 1; --i) {
    const ChNodeRecord& n = t->nodes.records[i];
    if (!(n.flags & kChNodeLive)) continue;
    _xy_ v{};
    const _xy_ p{n.x, n.y};
    document.ChartToView(&p, &v, 1);
    shapes.nodes.emplace_back(v.x, v.y);
  }
  for (std::int32_t i = t->edges.count - 1; i >= 1; --i) {
    const ChEdgeRecord& e = t->edges.records[i];
    if (!(e.flags & kChElemLive) || !(e.flags & kChEdgeConnected)) continue;
    // ChartToView gets vertexCount as its count, so the buffer is sized to it first.
    std::vector<_xy_> view(static_cast<std::size_t>(e.vertexCount));
    document.ChartToView(e.vertices, view.data(), e.vertexCount);
    // The reference is good only until the next emplace_back on edges, which may move the
    // elements.
    std::vector<QPoint>& points = shapes.edges.emplace_back();
    for (const _xy_& v : view) points.emplace_back(v.x, v.y);
  }
  document.PopChartTransform();
  return shapes;
}

// Draws each square 2 * half wide around its node: half = 3 gives a rectangle from x - 3 to x + 3.
// Then come the edges, segment by segment.
void drawStraight(QImage& image, const Shapes& shapes, int half) {
  QPainter painter(&image);
  painter.setPen(QPen(QColor(255, 128, 0), 1));
  painter.setBrush(Qt::NoBrush);
  for (const QPoint& n : shapes.nodes) painter.drawRect(n.x() - half, n.y() - half, 2 * half, 2 * half);
  for (const auto& edge : shapes.edges) {
    // Comparing i + 1 avoids size() - 1, which would wrap around for an edge without points.
    for (std::size_t i = 0; i + 1 < edge.size(); ++i) {
      const QPoint& b = edge[i + 1];
      // Only edges with more than two points get marks, one at the end of each segment: three
      // points give marks at the second and third, none at the first.
      if (edge.size() > 2) {
        // The fifth point repeats the first, since drawPolyline doesn't close the shape itself.
        const QPoint diamond[5] = {{b.x() - 2, b.y()}, {b.x(), b.y() - 2}, {b.x() + 2, b.y()}, {b.x(), b.y() + 2}, {b.x() - 2, b.y()}};
        painter.drawPolyline(diamond, 5);
      }
      painter.drawLine(edge[i], b);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Has to come before QApplication, whose constructor picks the platform plugin. It replaces a
  // value set outside, so the run needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  appcore::LibraryStartup startup(appcore::RealStartupServices());
  // An empty result means success; otherwise it is the reason, printed below.
  const std::string failure = startup.start("", [](const std::string& text, unsigned) { std::fprintf(stderr, "%s\n", text.c_str()); });
  if (!failure.empty()) {
    std::fprintf(stderr, "cannot start the libraries: %s\n", failure.c_str());
    return 1;
  }
  const std::string given = argc > 1 ? argv[1] : "data/sample/liechtenstein-2013-08-03.osm.bz2";
  std::string unpacked;
  const std::string osm = plainFile(given, &unpacked);
  _chart_* chart = nullptr;
  ConversionJob silent;
  // The empty test comes first, so LoadOSM isn't called when unpacking failed. Success takes both
  // a result of 1 and a chart.
  if (osm.empty() || LoadOSM(silent, osm.c_str(), &chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0) != 1 ||
      !chart) {
    std::fprintf(stderr, "cannot import %s\n", given.c_str());
    return 1;
  }
  // Only the copy unpacked here is deleted, never the file the user named.
  if (!unpacked.empty()) std::remove(unpacked.c_str());

  DraskEditorDoc document;
  if (!document.CreateDefaultView() || document.AddChart(chart, nullptr) != 1) {
    std::fprintf(stderr, "cannot show the chart\n");
    return 1;
  }
  document.SetActiveChart(chart);
  // Declared after the document it shows, so it is destroyed before it.
  DraskEditorView view;
  // Lets show() go through its usual steps without putting a window on a screen.
  view.setAttribute(Qt::WA_DontShowOnScreen);
  view.resize(kWidth, kHeight);
  view.SetDocument(&document);
  view.show();
  // Comes after the resize and SetDocument, so that the chart is fitted to the 1600 x 1200 view.
  document.ZoomToChart(chart);
  document.SetShowMode(DraskEditorDoc::kShowNodes | DraskEditorDoc::kShowEdgesBase | DraskEditorDoc::kShowEdges |
                       DraskEditorDoc::kShowVertices);

  QImage ours(kWidth, kHeight, QImage::Format_RGB32);
  auto start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    // Both timed loops include the fill and the making of a painter, so the ratio compares like
    // with like.
    ours.fill(Qt::white);
    QPainter painter(&ours);
    platform::gdi::HDC dc = platform::gdi::createPainterDC(painter);
    document.DrawTopologyOverlay(dc, chart);
    // The device context is released while its painter still exists; the painter then ends with
    // the round, before the next fill.
    platform::gdi::DeleteDC(dc);
  }
  const double overlay = seconds(start) / kRounds;

  // Converted outside both timed loops, under the same zoom the overlay was drawn with.
  const Shapes shapes = viewShapes(document, chart);
  QImage straight(kWidth, kHeight, QImage::Format_RGB32);
  start = Clock::now();
  for (int round = 0; round < kRounds; ++round) {
    straight.fill(Qt::white);
    // Takes the overlay's own node size, so that both sides draw equal squares.
    drawStraight(straight, shapes, document.Overlay().nodeHalfSize);
  }
  const double painter = seconds(start) / kRounds;
  std::size_t segments = 0;
  // An edge of five points counts four segments; the test keeps an empty one from wrapping around.
  for (const auto& edge : shapes.edges) segments += edge.size() > 1 ? edge.size() - 1 : 0;
  std::printf("%s: %zu nodes, %zu edges, %zu segments\n  overlay  %.3f s\n  QPainter %.3f s\n  ratio    %.2f (goal <= 2)\n",
              given.c_str(), shapes.nodes.size(), shapes.edges.size(), segments, overlay, painter, overlay / painter);
  // The view lets go of the document before the document's contexts are shut down.
  view.SetDocument(nullptr);
  document.ShutdownContexts();
  return 0;
}
