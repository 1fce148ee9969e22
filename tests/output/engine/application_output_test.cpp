#include "output/engine/application_output.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/output/engine/engine_fixture.h"

namespace {

namespace gdi = platform::gdi;
using output::ApplicationOutput;
using output::PointD;
using output::UserDrawValue;

// A document whose answers the test sets.
class FakeDocument : public output::OutputDocument {
 public:
  int Setting(std::string_view name, int startValue) override {
    const auto found = settings.find(std::string(name));
    return found == settings.end() ? startValue : found->second;
  }
  gdi::COLORREF SpatialColour() override { return 0x0080FF; }
  gdi::COLORREF EditColour() override { return 0x0000FF; }
  bool IsRasterRendering() override { return raster; }
  std::optional<gdi::RECT> ChartViewRect() override { return view; }
  int ProjectPoint(const PointD& in, PointD* out) override {
    *out = PointD{in.x * 2, in.y * 2};
    return 1;
  }
  int UnprojectPoint(const PointD& in, PointD* out) override {
    *out = PointD{in.x / 2, in.y / 2};
    return 1;
  }
  double ViewScale() override { return 25000; }
  double ViewResolution() override { return 3.78; }
  _chart_* ActiveChart() override { return active; }
  void PushChartProjection(_chart_* chart) override { pushes.push_back(chart); }
  void PopChartProjection() override { ++pops; }
  void WriteMessage(const char* text) override { messages.emplace_back(text); }
  int QueriedMark(std::int32_t row) override { return row == 3 ? 0x00FF00 : -1; }
  bool HasUserDrawHost(_chart_*) override { return host; }
  std::optional<UserDrawValue> RunUserDraw(_chart_*, gdi::HDC, const std::string& function, std::int64_t number,
                                           std::int64_t highlight) override {
    calls.push_back(function + " " + std::to_string(number) + " " + std::to_string(highlight));
    return answer;
  }

  std::map<std::string, int> settings;
  bool raster = false;
  std::optional<gdi::RECT> view;
  _chart_* active = nullptr;
  std::vector<_chart_*> pushes;
  int pops = 0;
  std::vector<std::string> messages;
  bool host = true;
  std::optional<UserDrawValue> answer;
  std::vector<std::string> calls;
};

TEST(ApplicationOutputSettings, StartValuesAreReadAtEachCall) {
  FakeDocument document;
  ApplicationOutput engine(&document, nullptr);
  EXPECT_EQ(engine.GetShowMode(), 31);
  EXPECT_EQ(engine.GetSymbolMaskMarginX(), 20);
  EXPECT_EQ(engine.GetSymbolMaskMarginY(), 20);
  EXPECT_EQ(engine.GetTextMaskMarginX(), 30);
  EXPECT_EQ(engine.GetTextMaskMarginY(), 30);
  EXPECT_EQ(engine.UseMasks(), 0);
  EXPECT_EQ(engine.IsWysiwyg(), 0);
  EXPECT_EQ(engine.IsWarnOnDraw(), 0);
  EXPECT_EQ(engine.IsDrawOutline(), 0);
  EXPECT_EQ(engine.IsDrawFullString(), 0);
  EXPECT_EQ(engine.GetSpatialColor(), 0x0080FFu);
  EXPECT_EQ(engine.GetEditColor(), 0x0000FFu);
  document.settings["PCShowMode"] = 5;
  document.settings["MasquerBorder"] = 1;
  EXPECT_EQ(engine.GetShowMode(), 5);
  EXPECT_EQ(engine.ShowMaskBorders(), 1);
  document.raster = true;
  EXPECT_EQ(engine.ShowMaskBorders(), 0) << "mask outlines never go into raster renderings";
  gdi::RECT rect;
  engine.GetVisibleRect(&rect);
  EXPECT_EQ(rect, (gdi::RECT{0, 0, 640, 480})) << "no chart view";
  document.view = gdi::RECT{0, 0, 300, 200};
  engine.GetVisibleRect(&rect);
  EXPECT_EQ(rect, (gdi::RECT{0, 0, 300, 200}));
}

TEST(ApplicationOutputSettings, TransformsAndHighlightsComeFromTheDocument) {
  FakeDocument document;
  _chart_* chart = reinterpret_cast<_chart_*>(0x10);
  ApplicationOutput engine(&document, chart);
  PointD out;
  ASSERT_EQ(engine.ChartToView(PointD{3, 4}, &out), 1);
  EXPECT_EQ(out, (PointD{6, 8}));
  ASSERT_EQ(engine.ViewToChart(PointD{6, 8}, &out), 1);
  EXPECT_EQ(out, (PointD{3, 4}));
  engine.BeginViewTransform();
  engine.EndViewTransform();
  EXPECT_EQ(document.pushes, (std::vector<_chart_*>{chart}));
  EXPECT_EQ(document.pops, 1);
  EXPECT_EQ(engine.GetHighlight(3), -1) << "not the active chart";
  document.active = chart;
  EXPECT_EQ(engine.GetHighlight(3), 0x00FF00);
  EXPECT_EQ(engine.GetHighlight(4), -1);
  engine.WriteMessage("*** line #1: no color");
  EXPECT_EQ(document.messages, (std::vector<std::string>{"*** line #1: no color"}));
}

TEST(ApplicationOutputSettings, UserProceduresRunAsScriptFunctions) {
  FakeDocument document;
  ApplicationOutput engine(&document, nullptr);
  char text[1024] = "untouched";
  document.host = false;
  EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 6, -1, nullptr, "proc", text), 1);
  EXPECT_TRUE(document.calls.empty()) << "no host: draw as usual without a call";
  document.host = true;
  EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 6, -1, nullptr, "proc", text), 0) << "a failed call";
  EXPECT_EQ(document.calls, (std::vector<std::string>{"proc*3 7 -1"}));
  const struct {
    UserDrawValue value;
    bool buffer;
    int answer;
    std::string text;
  } cases[] = {
      {{true, "#w5", 0}, true, 1, "#w5"},
      {{true, "0", 0}, false, 0, "untouched"},
      {{false, "", 0}, true, 0, "untouched"},
      {{false, "", 2}, true, 1, "untouched"},
  };
  for (const auto& c : cases) {
    std::snprintf(text, sizeof text, "untouched");
    document.answer = c.value;
    EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 0, 5, nullptr, "proc", c.buffer ? text : nullptr), c.answer);
    EXPECT_EQ(std::string(text), c.text);
  }
  // Long names and long results.
  std::string longName;
  longName.append(300, 'p');
  document.answer = UserDrawValue{true, std::string().append(2000, 'x'), 0};
  EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 0, 5, nullptr, longName.c_str(), text), 1);
  EXPECT_EQ(std::string(text).size(), 1023u);
  EXPECT_EQ(document.calls.back().substr(0, 302), longName + "*3");
}

}  // namespace
