// Draws a generated paper chart (about 20000 symbols, 20000 soundings, 5000
// strings, 20000 dashed styled lines and 2000 hatched regions) into a
// 4000 × 4000 image through the output engine's drawing pass, then draws the
// same positions, polylines, polygons and texts straight with QPainter (one
// call per primitive, same fonts), and prints the time ratio (goal: at most 3).

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "formats/registry/load_library.h"
#include "output/core/pc_codes.h"
#include "output/engine/pc_output.h"
#include "platform/gdi/device_context.h"
#include "presentation/draw/draw_library.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/tool/tool_library.h"

namespace {

// Serves both as the image's side in pixels and as the range of the chart coordinates, since the
// plane is drawn one to one.
constexpr int kSide = 4000;
constexpr int kSymbols = 20000, kSoundings = 20000, kStrings = 5000, kLines = 20000, kRegions = 2000;

// Positions in chart plane units, which are also image pixels. Both drawings read the same scene,
// so they get the same amount of work at the same places. A line has five points; a region has its
// four corners without repeating the first.
struct Scene {
  std::vector<_xy_> symbols, soundings, strings;
  std::vector<std::vector<_xy_>> lines, regions;
};

// The engine of the benchmark: the chart's own plane is the device.
class BenchEngine : public output::PCOutputI {
 public:
  using PCOutputI::PCOutputI;
  // The same 10000 that buildChart gives to ConvCreateWorkChart; the two have to change together.
  double GetViewScale() override { return 10000; }
  // A point is 25.4 / 72 = 0.353 mm, and 4.25 × 0.353 gives the 1.5. An 8 point font thus comes
  // out 12 pixels high, the size drawStraight sets.
  double GetViewResolution() override { return 4.25; }  // about 1.5 device units per point
};

// The fixed seed gives the same scene on every run of the program, so times of different runs can
// be compared. The order of the loops matters too: all of them draw from one generator, and moving
// one changes the positions of those after it.
Scene makeScene() {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> coordinate(20, kSide - 20), step(-60, 60);
  Scene scene;
  // The braces evaluate x before y, which keeps the sequence of random numbers defined; as
  // function arguments the order would be open.
  const auto point = [&] { return _xy_{coordinate(random), coordinate(random)}; };
  for (int i = 0; i < kSymbols; ++i) scene.symbols.push_back(point());
  for (int i = 0; i < kSoundings; ++i) scene.soundings.push_back(point());
  for (int i = 0; i < kStrings; ++i) scene.strings.push_back(point());
  for (int i = 0; i < kLines; ++i) {
    std::vector<_xy_> line{point()};
    // Every point starts from the one before it and moves at most 60 units each way. After four
    // steps a line may lie up to 240 units from its start, so coordinates from -220 to 4220 can
    // occur and some lines leave the image.
    for (int k = 0; k < 4; ++k) line.push_back(_xy_{line.back().x + step(random), line.back().y + step(random)});
    scene.lines.push_back(line);
  }
  for (int i = 0; i < kRegions; ++i) {
    const _xy_ c = point();
    // A square of 60 units with c as its corner of lowest x and y. With c.x at its limit of 3980
    // the right side lies at 4040, past the image edge.
    scene.regions.push_back({c, {c.x + 60, c.y}, {c.x + 60, c.y + 60}, {c.x, c.y + 60}});
  }
  return scene;
}

// ch_EditSetAttr takes the value by address: characters here, a double in setReal. The caller has
// to pick the helper that fits the attribute.
void setText(ChFeature* f, std::int16_t code, const std::string& text, DictHandle* d, ChFeatureTable* t) {
  ch_EditSetAttr(f, code, text.c_str(), d, t, kChSetReplace);
}
void setReal(ChFeature* f, std::int16_t code, double value, DictHandle* d, ChFeatureTable* t) {
  ch_EditSetAttr(f, code, &value, d, t, kChSetReplace);
}

// Creates a feature of the class and ties it to one geometry element, which must already be in the
// chart's topology. The result is null when the feature could not be created.
ChFeature* feature(_chart_* chart, DictHandle* dict, int objectClass, ChElementRef geometry) {
  ChFeature* f = ch_CreateFeature(static_cast<std::uint16_t>(objectClass), chart->featureTable, dict);
  if (f) ch_SetFeatureGeometry(f, 1, &geometry, chart);
  return f;
}

// Builds a line of a single edge: first the end nodes, then the edge between them, then the line
// that refers to it, as each step needs the number the one before it returned. An open line needs
// at least two points, a closed one at least one.
std::int32_t lineOf(ChTopology* topology, const std::vector<_xy_>& points, bool closed) {
  std::int32_t first = 0, last = 0, edge = 0, line = 0;
  ch_CreateNode(topology, &first, points.front());
  if (closed) {
    // A ring starts and ends at the same node.
    last = first;
  } else {
    ch_CreateNode(topology, &last, points.back());
  }
  // The edge gets only the points that are not nodes. An open line of five points leaves three; a
  // ring of four corners also leaves three, as only the first is a node and the edge runs back to
  // it from the last corner.
  const std::vector<_xy_> inner(points.begin() + 1, closed ? points.end() : points.end() - 1);
  ch_CreateEdge(topology, &edge, first, last, static_cast<std::int32_t>(inner.size()), inner.data(), nullptr);
  const ChElementRef ref = chMakeRef(edge, 0);
  ch_CreateLine(topology, &line, 1, &ref);
  return line;
}

// Turns the scene into chart elements, each in the same order: geometry, feature, then attributes.
// Returns null after printing the reason when the work chart can't be made; otherwise the caller
// closes the chart.
_chart_* buildChart(const Scene& scene, DictHandle* dict) {
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47, 9.5, 47, 10000, kConvWorkChartResolution, paper_chart::kDictionaryId, 80000,
                                       25000, 3000, 3000, "paper_chart_draw", error);
  if (!chart) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  // Clears just the loading mark in each of the two flag words; the other bits stay as they were.
  chart->featureTable->flags &= ~kConvLoadingTableMark;
  chart->topology.flags &= ~kConvLoadingTopologyMark;
  ChTopology* topology = &chart->topology;
  ChFeatureTable* table = chart->featureTable;
  std::int32_t node = 0;
  for (const _xy_& p : scene.symbols) {
    // The variable node is overwritten with each new node's number, so the feature has to take its
    // reference before the next turn.
    ch_CreateNode(topology, &node, p);
    setText(feature(chart, dict, output::kClassSymbol, chMakeRef(node, kChKindNode)), output::kAttrDrawingStyle,
            "#fArial:8 s65 rC00000", dict, table);
  }
  for (std::size_t i = 0; i < scene.soundings.size(); ++i) {
    ch_CreateNode(topology, &node, scene.soundings[i]);
    ChFeature* f = feature(chart, dict, output::kClassSounding, chMakeRef(node, kChKindNode));
    // Depths run from 3.4 to 33.3 in steps of 0.1 and start again after 300 soundings. The cast
    // comes before the division, or the tenths would be lost.
    setReal(f, output::kAttrDepth, 3.4 + static_cast<double>(i % 300) / 10, dict, table);
    setText(f, output::kAttrColour, "#000080", dict, table);
    setText(f, output::kAttrFontName, "Arial", dict, table);
  }
  for (const _xy_& p : scene.strings) {
    ch_CreateNode(topology, &node, p);
    ChFeature* f = feature(chart, dict, output::kClassTextObject, chMakeRef(node, kChKindNode));
    setText(f, output::kAttrLabelText, "Harbour", dict, table);
    setText(f, output::kAttrFontName, "Arial", dict, table);
    setReal(f, output::kAttrFontSize, 8, dict, table);
    setText(f, output::kAttrColour, "#000000", dict, table);
  }
  for (const auto& points : scene.lines) {
    const std::int32_t line = lineOf(topology, points, false);
    setText(feature(chart, dict, output::kClassLineObject, chMakeRef(line, kChKindLine)), output::kAttrDrawingStyle,
            "#w20 p300:150 r0000C0", dict, table);
  }
  for (const auto& points : scene.regions) {
    // An area is built from a closed line, hence the ring first and then the area that refers to
    // it.
    const std::int32_t ring = lineOf(topology, points, true);
    std::int32_t area = 0;
    const ChElementRef ref = chMakeRef(ring, 0);
    ch_CreateArea(topology, &area, 1, &ref);
    setText(feature(chart, dict, output::kClassAreaObject, chMakeRef(area, kChKindArea)), output::kAttrDrawingStyle,
            "##rD0D0D0#fArial:4 s43 dx400 dy400 r000080", dict, table);
  }
  return chart;
}

// Times only the preparation of the draw list and the drawing itself. The white fill, the device
// context and the engine's construction come before the clock starts.
double drawWithEngine(_chart_* chart, QImage& image) {
  image.fill(Qt::white);
  platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  DrawDevice device;
  device.dc = dc;
  device.clipBox = DrawClipBox{0, 0, double(kSide), double(kSide)};
  // With a copy of the chart's own projection as the view, plane coordinates need no re-projection
  // and land on the pixels of the same numbers.
  GeodProjection view = *chart->projection;
  DrawContext context;
  context.device = &device;
  context.viewProjection = &view;
  BenchEngine engine(chart);
  const auto start = std::chrono::steady_clock::now();
  // The draw list has to be ready before DrawChart, and its cost belongs to the engine's time.
  engine.PrepareDrawList(&context, 2000);
  engine.DrawChart(&context);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  platform::gdi::DeleteDC(dc);
  return seconds;
}

// The yardstick: the scene's points go to QPainter with fixed texts, pens and brushes, with no
// chart, styles or attributes to look up. Its time includes opening and ending the painter.
double drawStraight(const Scene& scene, QImage& image) {
  image.fill(Qt::white);
  const auto start = std::chrono::steady_clock::now();
  QPainter painter(&image);
  QFont font("Liberation Sans");
  font.setPixelSize(12);
  painter.setFont(font);
  painter.setPen(QColor(0xC0, 0, 0));
  for (const _xy_& p : scene.symbols) painter.drawText(p.x, p.y, QStringLiteral("A"));
  painter.setPen(QColor(0, 0, 0x80));
  for (const _xy_& p : scene.soundings) painter.drawText(p.x, p.y, QStringLiteral("12"));
  painter.setPen(Qt::black);
  for (const _xy_& p : scene.strings) painter.drawText(p.x, p.y, QStringLiteral("Harbour"));
  QPen dashed(QColor(0, 0, 0xC0));
  // Qt counts dashes in pen widths, and this pen is 1 wide: 3 pixels drawn, 1.5 left out, the same
  // two to one as the 300:150 in the chart's line style.
  dashed.setDashPattern({3, 1.5});
  painter.setPen(dashed);
  for (const auto& line : scene.lines) {
    QPolygon polygon;
    for (const _xy_& p : line) polygon << QPoint(p.x, p.y);
    painter.drawPolyline(polygon);
  }
  // Without a pen the polygons are filled but get no outline.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0xD0, 0xD0, 0xD0));
  for (const auto& region : scene.regions) {
    QPolygon polygon;
    for (const _xy_& p : region) polygon << QPoint(p.x, p.y);
    painter.drawPolygon(polygon);
  }
  // Ends the painting before the clock is read, so that no pending work falls outside the time.
  painter.end();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QGuiApplication, which picks its platform when it is constructed. A value
  // already set in the environment is kept.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication application(argc, argv);
  if (Tool_InitLibrary() != 1 || Load_Init() != 1 || Draw_Init() != 1) {
    std::fprintf(stderr, "the libraries did not start\n");
    return 1;
  }
  DictHandle* dict = ch_LoadDictionary(ConvAppFilePath("paperchart").c_str());
  if (!dict) {
    std::fprintf(stderr, "paperchart.dic is not in the program folder\n");
    return 1;
  }
  const Scene scene = makeScene();
  _chart_* chart = buildChart(scene, dict);
  if (!chart) return 1;
  // Any graphic library will do: the features name their styles inline.
  const std::string libraryPath = argc > 1 ? argv[1] : ConvAppFilePath("GraphLibCity.shm");
  char message[DICT_ERROR_TEXT_SIZE] = "";
  GraphDict_t* graphics = GraphDict_Open(libraryPath.c_str(), GRAPHDICT_POINT_SCALE, message);
  if (!graphics) {
    std::fprintf(stderr, "usage: paper_chart_draw [GRAPHIC_LIBRARY.shm] (%s: %s)\n", libraryPath.c_str(), message);
    return 2;
  }
  // The engine draws with this library, so it is attached before drawWithEngine and detached again
  // below before GraphDict_Close.
  SetChartOutputObject(chart, graphics);
  QImage image(kSide, kSide, QImage::Format_ARGB32);
  const double engine = drawWithEngine(chart, image);
  // Saved before drawStraight, which fills the same image with white and draws over it.
  image.save("paper_chart_draw_engine.png");
  const double straight = drawStraight(scene, image);
  image.save("paper_chart_draw_straight.png");
  std::printf("engine %.3f s, straight %.3f s, ratio %.2f (goal at most 3)\n", engine, straight, engine / straight);
  // Taken down from the user to the used: the chart lets go of the graphic library, the library is
  // closed, then the chart, and last the program libraries in reverse order of their start.
  SetChartOutputObject(chart, nullptr);
  GraphDict_Close(graphics);
  Load_CloseChart(chart);
  Draw_Exit();
  Load_Exit();
  Tool_ReleaseLibrary();
  return 0;
}
