// Picking paper-chart objects in the main window's view by what is drawn: a
// text over an area comes first, lines are taken within their tolerance,
// external objects only by their node, "EditPCOnly" keeps to paper-chart
// objects, and the lasso takes a touching text only without "StrictLasso";
// pictures, paragraphs and bearing lines are taken where the output engine
// draws them; the rules of visual tables while a link master is sought.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "app/frame_ids.h"
#include "app/torvane_view.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "convert/work_chart.h"
#include "editor/editor_settings.h"
#include "output/core/pc_codes.h"
#include "platform/ui/file_dialog.h"
#include "tests/app/window_session_fixture.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"

namespace app {
namespace {

namespace ui = platform::ui;

// The form in which a point pick reports an object: the row shifted up by eight bits, with 64 in
// the low byte. Row 5 becomes 5 * 256 + 64 = 1344. The cast comes first so that the shift works on
// an unsigned value. The rectangle search at the end of the lasso test reports rows with a zero
// low byte, so this helper doesn't fit there.
std::uint32_t entry(std::int32_t row) { return static_cast<std::uint32_t>(row) << 8 | 64; }

// Each test starts from the same chart: a square area with a text at its centre, and a line and an
// external object clear of both. Tests measure offsets in view pixels and turn them back into
// chart points, so the results don't depend on the zoom.
class PaperPicking : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    StartSession([](const ui::MessageBoxRequest&) { return ui::kIdOk; });
    chart = newPaperChart("pick.pc.dcf");
    ASSERT_NE(chart, nullptr);
    export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
    // These two corner nodes span the chart, so its extent stays 20000 by 20000 whatever is built
    // between them. The lasso test's full rectangle relies on that.
    build.node(0, 0);
    build.node(20000, 20000);
    const std::int32_t a = build.node(4000, 4000), b = build.node(12000, 4000);
    const std::int32_t c = build.node(12000, 12000), d = build.node(4000, 12000);
    area = build.areaFeature(
        output::kClassAreaObject,
        build.area({build.line({build.edge(a, b), build.edge(b, c), build.edge(c, d), build.edge(d, a)})}));
    text = build.pointFeature(output::kClassTextObject, build.node(8000, 8000));
    build.setText(text, output::kAttrFontName, "DejaVu Sans");
    build.setText(text, output::kAttrLabelText, "HARBOUR");
    line = build.lineFeature(output::kClassLineObject,
                             build.line({build.edge(build.node(14000, 16000), build.node(19000, 16000))}));
    external = build.pointFeature(output::kClassExternalObject, build.node(16000, 6000));
    // The border is fitted once the nodes exist and before the zoom, since the zoom needs the
    // extent to place the chart in the view.
    ch_FitBorder(&chart->topology);
    ASSERT_EQ(document().AddChart(chart, nullptr), 1);
    document().SetActiveChart(chart);
    ASSERT_TRUE(document().ZoomToChart(nullptr));
    QApplication::processEvents();
  }
  // The editor settings are shared by the whole process and outlive a test, so they are put back
  // here even when an assertion ends the test early. Tests that don't set them count on these
  // values.
  void TearDown() override {
    editor::Settings().editPcOnly = false;
    editor::Settings().linkMasterSearch = false;
    editor::Settings().strictLasso = true;
    WindowSessionTest::TearDown();
  }
  _xy_ pixel(std::int32_t x, std::int32_t y) {
    const QPoint view = ViewPointOf(chart, x, y);
    return {view.x(), view.y()};
  }
  // The chart point under a view pixel.
  _xy_ chartAt(_xy_ view) {
    // Goes from view to geographic to chart coordinates. EXPECT is used because ASSERT can't be
    // used in a function that returns a value.
    GeodGeoPoint geo{};
    _xy_ point{};
    EXPECT_EQ(document().ViewToGeo(view, geo), 1);
    EXPECT_NE(document().GeoToChart(geo, point, chart), 0);
    return point;
  }
  // The order of the hits is kept as the search gave it, because tests read the first entry as the
  // object that takes precedence.
  std::vector<std::uint32_t> pick(_xy_ point) {
    std::vector<std::uint32_t> found;
    const int count = document().FindObjectsAtPoint(chart, point, found);
    EXPECT_EQ(count, static_cast<int>(found.size()));
    return found;
  }
  // How far from the view point, in whole pixels either way, a click on a
  // grid of 3-pixel steps still takes the object of the row.
  int farthestHit(std::int32_t row, _xy_ node, int reachX, int reachY) {
    int farthest = 0;
    // Both loops start at the negative reach, so a reach must be a multiple of 3 for the grid to
    // meet the node itself and the far edge. A reach of 120 by 60 makes 81 by 41 picks. The
    // distance is the larger of the two offsets, and 0 means either no hit or a hit at the node
    // only.
    for (int dy = -reachY; dy <= reachY; dy += 3)
      for (int dx = -reachX; dx <= reachX; dx += 3) {
        const std::vector<std::uint32_t> hits = pick(chartAt({node.x + dx, node.y + dy}));
        if (std::find(hits.begin(), hits.end(), entry(row)) != hits.end())
          farthest = std::max(farthest, std::max(std::abs(dx), std::abs(dy)));
      }
    return farthest;
  }

  _chart_* chart = nullptr;
  std::int32_t area = -1, text = -1, line = -1, external = -1;
};

TEST_F(PaperPicking, TheTextDrawnOverAnAreaComesFirst) {
  const std::vector<std::uint32_t> found = pick({8000, 8000});
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], entry(text));
  EXPECT_EQ(found[1], entry(area));
  // On the drawn letters away from the text's node: found by what is drawn.
  const _xy_ anchor = pixel(8000, 8000);
  // 15 pixels is well outside the pick square round the node, so only the drawn letters can give
  // this hit.
  const std::vector<std::uint32_t> onLetters = pick(chartAt({anchor.x + 15, anchor.y}));
  ASSERT_FALSE(onLetters.empty());
  EXPECT_EQ(onLetters[0], entry(text));
  // Beside the text, inside the area: the area alone.
  EXPECT_EQ(pick({5000, 11000}), std::vector<std::uint32_t>{entry(area)});
}

TEST_F(PaperPicking, LinesAreTakenWithinTheirToleranceAndExternalObjectsOnlyByTheirNode) {
  // A point well between the line's end nodes at 14000 and 19000, so that a vertical offset
  // measures the distance to the line and no node is near enough to be picked instead.
  const _xy_ onLine = pixel(16000, 16000);
  const auto found = [&](int dy) {
    const std::vector<std::uint32_t> hits = pick(chartAt({onLine.x, onLine.y + dy}));
    return std::find(hits.begin(), hits.end(), entry(line)) != hits.end();
  };
  EXPECT_TRUE(found(0));
  EXPECT_TRUE(found(8)) << "5 pixels of the pick square and 4 of the line";
  // The two tolerances add up to 9 pixels: 8 is within them and 12 is beyond.
  EXPECT_FALSE(found(12));
  // Nothing of an external object's drawing is tested: it is found where the
  // chart's own search finds its node, and not at all among paper-chart
  // objects alone.
  EXPECT_EQ(pick({16000, 6000}), std::vector<std::uint32_t>{entry(external)});
  editor::Settings().editPcOnly = true;
  EXPECT_TRUE(pick({16000, 6000}).empty());
}

TEST_F(PaperPicking, AParagraphIsTakenOnItsDrawnWordsAwayFromItsNode) {
  export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
  const std::int32_t paragraph = build.pointFeature(output::kClassParagraph, build.node(14000, 10000));
  build.setText(paragraph, output::kAttrFontName, "DejaVu Sans");
  build.setText(paragraph, output::kAttrLabelText, "NORTH PIER LIGHT");
  build.setDouble(paragraph, output::kAttrFontSize, 12);
  // Paragraphs take their colours from the chart's graphic library.
  ASSERT_EQ(document().AttachGraphicLibrary(chart, (kwtest::binaryDir() / "bin" / "GraphLibCity.shm").string()), 1);
  // The upper bound checked below equals the horizontal reach, so it fails if even the outermost
  // column of the grid still takes the paragraph.
  const int farthest = farthestHit(paragraph, pixel(14000, 10000), 120, 60);
  EXPECT_GE(farthest, 30) << "clicks on the drawn words away from the node take the paragraph";
  EXPECT_LT(farthest, 120) << "but not beyond them";
}

TEST_F(PaperPicking, VisualTableRulesAreFoundOnlyWhileALinkMasterIsSought) {
  export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
  const std::int32_t rule = build.pointFeature(1659, build.node(2000, 18000));
  // Stays on for both picks, so that the link master search is the only thing that differs between
  // them.
  editor::Settings().editPcOnly = true;
  const auto found = [&] {
    const std::vector<std::uint32_t> hits = pick({2000, 18000});
    return std::find(hits.begin(), hits.end(), entry(rule)) != hits.end();
  };
  EXPECT_FALSE(found()) << "nothing draws a rule";
  editor::Settings().linkMasterSearch = true;
  EXPECT_TRUE(found());
  editor::Settings().linkMasterSearch = false;
}

TEST_F(PaperPicking, EditPcOnlyKeepsToPaperChartObjectsOfTheActiveChart) {
  editor::Settings().editPcOnly = true;
  const std::vector<std::uint32_t> found = pick({8000, 8000});
  // The count is exact here, while the same click without the setting may bring further hits after
  // these two.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], entry(text));
  EXPECT_EQ(found[1], entry(area));
}

TEST_F(PaperPicking, APictureIsTakenWhereItIsDrawnNotOnlyAtItsNode) {
  // The picture is 40 by 30 pixels. The object below names it without a folder, so the file has to
  // exist under that name before the first pick draws it.
  QImage logo(40, 30, QImage::Format_RGB32);
  logo.fill(QColor(255, 0, 0));
  ASSERT_TRUE(logo.save(QString::fromStdString(m_folder.file("logo.png")), "PNG"));
  export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
  const std::int32_t picture = build.pointFeature(output::kClassImage, build.node(16000, 11000));
  build.setText(picture, output::kAttrDrawingStyle, "logo.png");
  const _xy_ node = pixel(16000, 11000);
  // Where a click takes the picture, on a grid round its node.
  const int farthest = farthestHit(picture, node, 60, 60);
  EXPECT_GE(farthest, 15) << "clicks on the drawn picture away from its node take it";
  EXPECT_LT(farthest, 60) << "but not beyond it";

  // The lasso: a rectangle round the whole picture takes it when strict, one on its node alone only when not.
  const _xy_ inner1 = chartAt({node.x - 2, node.y - 2}), inner2 = chartAt({node.x + 2, node.y + 2});
  // The scan above found no hit 60 pixels out, so a margin of 70 encloses the whole picture. The
  // inner rectangle is only 4 pixels across and lies within the picture.
  const _xy_ outer1 = chartAt({node.x - 70, node.y - 70}), outer2 = chartAt({node.x + 70, node.y + 70});
  const auto lassoed = [&](_xy_ a, _xy_ b, bool strict) {
    editor::Settings().strictLasso = strict;
    const std::vector<std::int32_t> rows = document().SelectObjectsInRect({a.x, a.y, b.x, b.y});
    // The first element is the count of rows, skipped so that a count equal to the picture's row
    // can't pass for a hit.
    return std::find(rows.begin() + 1, rows.end(), picture) != rows.end();
  };
  EXPECT_TRUE(lassoed(outer1, outer2, true));
  EXPECT_FALSE(lassoed(inner1, inner2, true));
  EXPECT_TRUE(lassoed(inner1, inner2, false));
}

TEST_F(PaperPicking, ABearingLineIsTakenAlongItsDrawnLineAwayFromItsNode) {
  export_kit::ChartBuilder build(chart, ch_ChartDictionary(chart->featureTable, 0));
  const std::int32_t bearing = build.pointFeature(output::kClassBearingLine, build.node(6000, 16000));
  build.setDouble(bearing, output::kAttrRadiusOfBearingLineOrSector, 1000);
  const _xy_ node = pixel(6000, 16000);
  int farthest = 0;
  // Only the vertical through the node is scanned, both ways, so it doesn't matter to which side
  // the line runs.
  for (int dy = -90; dy <= 90; dy += 3) {
    const std::vector<std::uint32_t> hits = pick(chartAt({node.x, node.y + dy}));
    if (std::find(hits.begin(), hits.end(), entry(bearing)) != hits.end()) farthest = std::max(farthest, std::abs(dy));
  }
  EXPECT_GE(farthest, 15) << "clicks along the drawn line take it";
  // A point off to the side must miss, which shows that the hits follow the line and not a wide
  // zone round the node.
  const std::vector<std::uint32_t> beside = pick(chartAt({node.x + 30, node.y - 20}));
  EXPECT_EQ(std::find(beside.begin(), beside.end(), entry(bearing)), beside.end());
}

TEST_F(PaperPicking, TheLassoTakesATouchingTextOnlyWithoutStrictLasso) {
  // The left half of the text under a rectangle that reaches into the area.
  const _xy_ anchor = pixel(8000, 8000);
  const _xy_ corner1 = chartAt({anchor.x - 200, anchor.y - 200});
  // The right edge runs through the text's node at x 8000, while the area goes on to 12000. Both
  // objects are therefore touched but not enclosed, which is the case where the two modes differ.
  const _xy_ corner2 = chartAt({anchor.x, anchor.y + 200});
  const CtxChartRect half{corner1.x, corner1.y, corner2.x, corner2.y};
  // Checks the leading count and strips it: {2, 7, 9} has a front of 2 for three elements and
  // gives {7, 9}.
  const auto rowsOf = [](const std::vector<std::int32_t>& list) {
    EXPECT_FALSE(list.empty());
    EXPECT_EQ(list.front(), static_cast<std::int32_t>(list.size()) - 1) << "the count comes first";
    return std::vector<std::int32_t>(list.begin() + 1, list.end());
  };
  editor::Settings().strictLasso = false;
  std::vector<std::int32_t> loose = rowsOf(document().SelectObjectsInRect(half));
  EXPECT_NE(std::find(loose.begin(), loose.end(), text), loose.end());
  EXPECT_NE(std::find(loose.begin(), loose.end(), area), loose.end()) << "the area reaches into the rectangle";
  editor::Settings().strictLasso = true;
  std::vector<std::int32_t> strict = rowsOf(document().SelectObjectsInRect(half));
  EXPECT_EQ(std::find(strict.begin(), strict.end(), text), strict.end());
  EXPECT_EQ(std::find(strict.begin(), strict.end(), area), strict.end());
  const CtxChartRect all{0, 0, 20000, 20000};
  strict = rowsOf(document().SelectObjectsInRect(all));
  EXPECT_NE(std::find(strict.begin(), strict.end(), text), strict.end());
  EXPECT_NE(std::find(strict.begin(), strict.end(), area), strict.end());
  // Its node lies inside the rectangle, yet the external object is not selected.
  EXPECT_EQ(std::find(strict.begin(), strict.end(), external), strict.end());

  // The editor's lasso asks through the rectangle search, strict or not by its mode.
  std::vector<std::uint32_t> lasso;
  // The strict setting is still on from above, so finding the text here shows that the mode
  // argument decides and not the setting.
  document().FindObjectsInRect(chart, half, 0, lasso);
  EXPECT_NE(std::find(lasso.begin(), lasso.end(), static_cast<std::uint32_t>(text) << 8), lasso.end());
  lasso.clear();
  document().FindObjectsInRect(chart, half, 1, lasso);
  EXPECT_EQ(std::find(lasso.begin(), lasso.end(), static_cast<std::uint32_t>(text) << 8), lasso.end());
}

TEST_F(PaperPicking, TheActiveChartsGraphicLibraryIsChosenAndRefreshedFromTheToolsMenu) {
  const std::string library = (kwtest::binaryDir() / "bin" / "GraphLibCity.shm").string();
  std::vector<std::string> folders;
  // The presenter holds references to this test's locals, so it is removed below before the
  // assertions that could leave the test.
  ui::setFileDialogPresenter([&](const ui::FileDialogRequest& request) {
    folders.push_back(request.folder);
    EXPECT_EQ(request.filter, "Dictionary Scheme (*.shm)|*.shm|All Files  (*.*)|*.*||");
    return ui::FileDialogAnswer{ui::kFileDialogOk, {library}, 1};
  });
  window().UpdateCommandUi();
  ASSERT_TRUE(menuItem(ids::kCmdSetGraphicLibrary)->isEnabled());
  menuItem(ids::kCmdSetGraphicLibrary)->trigger();
  EXPECT_EQ(document().AttachedGraphicLibrary(chart), library);
  // The second choice is made only to see which folder the dialog is offered.
  menuItem(ids::kCmdSetGraphicLibrary)->trigger();
  ui::setFileDialogPresenter({});
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1], (kwtest::binaryDir() / "bin").string()) << "the chosen folder is remembered";
  window().UpdateCommandUi();
  ASSERT_TRUE(menuItem(ids::kCmdRefreshGraphicLibrary)->isEnabled());
  menuItem(ids::kCmdRefreshGraphicLibrary)->trigger();
  EXPECT_EQ(document().AttachedGraphicLibrary(chart), library);
  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(asked.empty()) << asked.front();
  document().SetActiveChart(nullptr);
  window().UpdateCommandUi();
  EXPECT_FALSE(menuItem(ids::kCmdSetGraphicLibrary)->isEnabled());
  EXPECT_FALSE(menuItem(ids::kCmdRefreshGraphicLibrary)->isEnabled());
}

TEST_F(PaperPicking, ChartPointsAreProjectedToTheViewOneByOne) {
  const _xy_ points[2] = {{8000, 8000}, {16000, 16000}};
  _xy_ view[2] = {};
  ASSERT_EQ(document().ProjectPoints(points, view, 2), 2);
  for (int k = 0; k < 2; ++k) {
    const _xy_ one = pixel(points[k].x, points[k].y);
    // One pixel of difference is allowed for rounding between the two ways of projecting.
    EXPECT_NEAR(view[k].x, one.x, 1) << k;
    EXPECT_NEAR(view[k].y, one.y, 1) << k;
  }
}

TEST_F(PaperPicking, AHighlightedTextIsDrawnWithItsLettersInTheHighlightColour) {
  document().SetInvertingHighlights(0);
  document().SetHighlightColour(0x0000FF);  // red
  // The document's colour holds red in its low byte, while QRgb holds it in bits 16 to 23, so the
  // same red is written differently here.
  const QRgb red = 0xFF0000;
  const _xy_ anchor = pixel(8000, 8000);
  const auto redAwayFromTheNode = [&] {
    document().UpdateViews(1);
    QApplication::processEvents();
    const QImage image = m_session->MapView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = anchor.y - 20; y <= anchor.y + 20; ++y)
      for (int x = anchor.x - 60; x <= anchor.x + 60; ++x)
        if (std::abs(x - anchor.x) > 8 && image.valid(x, y) && (image.pixel(x, y) & 0xFFFFFF) == red) ++count;
    return std::make_pair(count, image);
  };
  // With no red before the selection, what is counted afterwards comes from the highlight. Columns
  // within 8 pixels of the node are left out because of its mark.
  EXPECT_EQ(redAwayFromTheNode().first, 0);
  document().AddSelection(kChObjectFeature, text, 0, &chart->topology, chart);
  const auto [count, image] = redAwayFromTheNode();
  image.save(QString::fromStdString((kwtest::binaryDir() / "paper_text_highlight.png").string()));
  EXPECT_GT(count, 20) << "the letters, not only the node's mark";
}

}  // namespace
}  // namespace app
