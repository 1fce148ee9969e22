/*
 * Answers the output engine's document questions from public fields, so a test can steer drawing
 * without a real application. The test fills in settings, charts and results before the engine
 * runs. The notifying overrides append to lists, or count, for the test to read afterwards. A few
 * answers are fixed, such as the colours, the view scale and the point projection. The chart
 * pointers are only kept and handed back, so the test must keep their charts alive.
 */
#pragma once
// Test helper: a document of the application's output engine whose answers
// the test sets.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/engine/application_output.h"

namespace output::test {

// A document whose answers the test sets.
class FakeDocument : public output::OutputDocument {
 public:
  int Setting(std::string_view name, int startValue) override {
    // The map compares std::string keys only, so the view is copied into a string for the lookup.
    // An unset name gives back the caller's start value.
    const auto found = settings.find(std::string(name));
    return found == settings.end() ? startValue : found->second;
  }
  platform::gdi::COLORREF SpatialColour() override { return 0x0080FF; }
  platform::gdi::COLORREF EditColour() override { return 0x0000FF; }
  bool IsRasterRendering() override { return raster; }
  std::optional<platform::gdi::RECT> ChartViewRect() override { return view; }
  int ProjectPoint(const output::PointD& in, output::PointD* out) override {
    *out = output::PointD{in.x * 2, in.y * 2};
    return 1;
  }
  // Exact inverse of ProjectPoint: (10, 7) projects to (20, 14) and comes back as (10, 7).
  int UnprojectPoint(const output::PointD& in, output::PointD* out) override {
    *out = output::PointD{in.x / 2, in.y / 2};
    return 1;
  }
  double ViewScale() override { return 25000; }
  double ViewResolution() override { return 3.78; }
  _chart_* ActiveChart() override { return active; }
  void PushChartProjection(_chart_* chart) override { pushes.push_back(chart); }
  void PopChartProjection() override { ++pops; }
  void WriteMessage(const char* text) override { messages.emplace_back(text); }
  int QueriedMark(std::int32_t row) override { return row == 3 ? 0x00FF00 : -1; }
  bool DrawStreetNames() override { return streetNames; }
  void ForgetQueriedMark(std::int32_t row) override { forgotten.push_back(row); }
  std::optional<std::vector<ChElementRef>> QueriedPresentationSet() override { return presentationSet; }
  _chart_* EditChart() override { return edit; }
  _chart_* OverlayChart() override { return overlay; }
  bool HasUserDrawHost(_chart_*) override { return host; }
  std::optional<output::UserDrawValue> RunUserDraw(_chart_*, platform::gdi::HDC, const std::string& function, std::int64_t number,
                                           std::int64_t highlight) override {
    // Logged even when answer is empty: function "f" with number 5 and highlight -1 gives "f 5
    // -1".
    calls.push_back(function + " " + std::to_string(number) + " " + std::to_string(highlight));
    return answer;
  }

  void SetWaitCursor(bool on) override { cursor.push_back(on); }

  std::map<std::string, int> settings;
  std::vector<bool> cursor;
  bool streetNames = true;
  std::vector<std::int32_t> forgotten;
  std::optional<std::vector<ChElementRef>> presentationSet;
  _chart_* edit = nullptr;
  _chart_* overlay = nullptr;
  bool raster = false;
  std::optional<platform::gdi::RECT> view;
  _chart_* active = nullptr;
  std::vector<_chart_*> pushes;
  int pops = 0;
  std::vector<std::string> messages;
  bool host = true;
  std::optional<output::UserDrawValue> answer;
  std::vector<std::string> calls;
};

}  // namespace output::test
