#pragma once
// The output engine's tests: a working paper-chart chart from the export
// kit, the offscreen application for device contexts, and an engine whose
// view questions are answered by the test (a plain chart-to-device mapping
// that keeps coordinates, a chosen display scale and resolution) and which
// keeps the log lines it is given.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "appcore/chart_attachments.h"
#include "chart/model/feature_table.h"
#include "output/engine/pc_drawer.h"
#include "output/engine/pc_output.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "presentation/graphdict/font_measurer.h"
#include "tests/common/test_paths.h"
#include "tests/export/kit/export_kit.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace output::test {

class ScriptedEngine : public PCOutputI {
 public:
  using PCOutputI::PCOutputI;

  int ChartToDevice(const PointD& in, PointD* out) override {
    if (failMapping) return 0;
    *out = in;
    return 1;
  }
  int ChartToView(const PointD& in, PointD* out) override { return ChartToDevice(in, out); }
  int ViewToChart(const PointD& in, PointD* out) override { return ChartToDevice(in, out); }
  void GetVisibleRect(platform::gdi::RECT* rect) override { *rect = visible; }
  double GetViewScale() override { return viewScale; }
  double GetViewResolution() override { return resolution; }
  int IsWysiwyg() override { return wysiwyg; }
  int IsWarnOnDraw() override { return warn; }
  void WriteMessage(const char* text) override { messages.emplace_back(text); }

  bool failMapping = false;
  platform::gdi::RECT visible{0, 0, 200, 100};
  double viewScale = 10000;
  double resolution = 4;  // device units per millimetre
  int wysiwyg = 1;
  int warn = 1;
  std::vector<std::string> messages;
};

// A drawer standing in for the feature drawing: it logs each call as
// "kind row highlight visibilityTest labelMode", throws for chosen rows, and hands out
// fixed borders (chart coordinates) when borders are asked for, noting the
// border settings it was given.
struct SeenBorderSettings {
  std::uint32_t mode = 0;
  double x = 0, y = 0;
};

class LoggingDrawer : public PCDrawer {
 public:
  LoggingDrawer(PCOutputI* owner, std::vector<std::string>* log) : PCDrawer(owner), m_log(log) {}

  int DrawSymbol(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("symbol", f, c, b);
    return 0;
  }
  void DrawLineParts(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("line", f, c, b);
  }
  void DrawAreaFeature(DrawContext*, _chart_*, ChFeature* f, int c) override { note("area", f, c, nullptr); }
  void DrawString(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("string", f, c, b);
  }
  void DrawSoundingFeature(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("sounding", f, c, b);
  }
  void DrawBline(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("bline", f, c, b);
  }
  void DrawSector(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("sector", f, c, b);
  }
  void DrawParagraph(platform::gdi::HDC, _chart_*, ChFeature* f, int c, StringBorders* b) override {
    note("paragraph", f, c, b);
  }
  void DrawImage(platform::gdi::HDC, _chart_*, ChFeature* f, int c) override { note("image", f, c, nullptr); }
  void DrawExtObject(platform::gdi::HDC, _chart_*, ChFeature* f, int c) override { note("extobj", f, c, nullptr); }

  std::vector<std::int32_t> throwingRows;
  StringBorders borders;  // handed out when borders are asked for
  SeenBorderSettings* seen = nullptr;

 private:
  void note(const char* kind, ChFeature* feature, int colour, StringBorders* out) {
    const std::int32_t row = ch_FeatureRow(owner()->chart()->featureTable, feature);
    if (m_log)
      m_log->push_back(std::string(kind) + " " + std::to_string(row) + " " + std::to_string(colour) + " " +
                       std::to_string(visibilityTest) + " " + std::to_string(labelMode));
    if (out) {
      if (seen) *seen = SeenBorderSettings{borderMode, borderX, borderY};
      out->insert(out->end(), borders.begin(), borders.end());
    }
    for (const std::int32_t r : throwingRows) {
      if (r == row) throw std::runtime_error("drawing fault");
    }
  }
  std::vector<std::string>* m_log;
};

// A scripted engine whose drawers log into its log.
class PassEngine : public ScriptedEngine {
 public:
  using ScriptedEngine::ScriptedEngine;
  PCDrawer* CreateDrawer() override {
    auto* drawer = new LoggingDrawer(this, &log);
    drawer->throwingRows = throwingRows;
    drawer->nameText = drawerName;
    return drawer;
  }
  std::unique_ptr<PCDrawer> CreateBorderDrawer() override {
    auto drawer = std::make_unique<LoggingDrawer>(this, nullptr);
    drawer->borders = borders;
    drawer->seen = &seenBorders;
    return drawer;
  }
  void pushEntry(std::int32_t entry) { m_drawList.push_back(entry); }
  int GetSymbolMaskMarginX() override { return symbolMarginX; }
  int GetSymbolMaskMarginY() override { return symbolMarginY; }
  int GetTextMaskMarginX() override { return textMarginX; }
  int GetTextMaskMarginY() override { return textMarginY; }
  int UseMasks() override { return masks; }
  int ShowMaskBorders() override { return showBorders; }
  int IsRasterRendering() override { return raster; }
  int GetHighlight(std::int32_t row) override { return row == highlightedRow ? 0x123 : -1; }
  int AcceptFeature(platform::gdi::HDC, _chart_*, std::int32_t row, int, PCDrawer*) override {
    return row != refusedRow;
  }

  std::vector<std::string> log;
  std::vector<std::int32_t> throwingRows;
  std::string drawerName = "pass";
  StringBorders borders;
  SeenBorderSettings seenBorders;  // of the last measurement that collected borders
  int symbolMarginX = 20, symbolMarginY = 20, textMarginX = 30, textMarginY = 30;
  int masks = 1;
  int showBorders = 0;
  int raster = 0;
  std::int32_t highlightedRow = -1;
  std::int32_t refusedRow = -1;
};

class EngineTest : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    kwtest::gdi::ensureGuiApplication();
    ExportKit::SetUp();
    m_chart = workChart(export_kit::kPaperChartId, "engine_chart");
    ASSERT_NE(m_chart, nullptr);
  }

  export_kit::ChartBuilder builder() { return export_kit::ChartBuilder(m_chart, paperChart()); }
  // The engine tests' graphic library (tests/data/output/output_graphlib.shm),
  // opened for the caller to close.
  static GraphDict_t* openTestLibrary() {
    char message[DICT_ERROR_TEXT_SIZE] = "";
    const std::string path = (kwtest::testDataDir() / "output" / "output_graphlib.shm").string();
    GraphDict_t* library = GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message);
    EXPECT_NE(library, nullptr) << message;
    return library;
  }
  ChFeature* featureAt(std::int32_t row) { return ch_FeatureAt(m_chart->featureTable, row); }

  _chart_* m_chart = nullptr;
};

// An engine test whose chart carries the engine tests' graphic library.
class LibraryEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    m_library = openTestLibrary();
    ASSERT_NE(m_library, nullptr);
    SetChartOutputObject(m_chart, m_library);
  }
  void TearDown() override {
    SetChartOutputObject(m_chart, nullptr);
    GraphDict_Close(m_library);
    EngineTest::TearDown();
  }

  GraphDict_t* m_library = nullptr;
};

// The same, with texts measured through the device-context layer, as the
// workbench measures them once the drawing library has started.
class MeasuredLibraryEngineTest : public LibraryEngineTest {
 protected:
  void SetUp() override {
    LibraryEngineTest::SetUp();
    m_previousMeasurer = graphdict::setFontMeasurer(&graphdict::gdiFontMeasurer());
  }
  void TearDown() override {
    graphdict::setFontMeasurer(m_previousMeasurer);
    LibraryEngineTest::TearDown();
  }

  graphdict::FontMeasurer* m_previousMeasurer = nullptr;
};

}  // namespace output::test
