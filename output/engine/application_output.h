#pragma once
// The output engine as the workbench uses it: setting questions answered
// from the application settings and the document, transforms and the
// visible rectangle from the document's view, log lines to the document's
// script host, highlights from its queried-object sets and user drawing
// procedures run as script functions. The engine reaches the document only
// through OutputDocument, which the shell's document implements.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/engine/pc_output.h"

namespace output {

// A user drawing function's value.
struct UserDrawValue {
  bool isText = false;
  std::string text;
  std::int64_t number = 0;
};

class OutputDocument {
 public:
  virtual ~OutputDocument() = default;
  // An application setting of the "Settings" section, read at each call.
  virtual int Setting(std::string_view name, int startValue) = 0;
  virtual platform::gdi::COLORREF SpatialColour() = 0;
  virtual platform::gdi::COLORREF EditColour() = 0;
  virtual bool IsRasterRendering() = 0;
  // The client rectangle of the chart view; nothing without one.
  virtual std::optional<platform::gdi::RECT> ChartViewRect() = 0;
  virtual int ProjectPoint(const PointD& in, PointD* out) = 0;
  virtual int UnprojectPoint(const PointD& in, PointD* out) = 0;
  virtual double ViewScale() = 0;
  virtual double ViewResolution() = 0;
  virtual _chart_* ActiveChart() = 0;
  virtual void PushChartProjection(_chart_* chart) = 0;
  virtual void PopChartProjection() = 0;
  virtual void WriteMessage(const char* text) = 0;
  // The highlight colour of a row's queried set, negative for none.
  virtual int QueriedMark(std::int32_t row) = 0;
  // The document forgets the queried mark of a row being deleted.
  virtual void ForgetQueriedMark(std::int32_t row) = 0;
  // The document's "DrawStrNam" flag: line features also show their name.
  virtual bool DrawStreetNames() = 0;
  // The list of the highest-numbered queried-object set in use with its
  // "queried presentation" flag; nothing when there is none.
  virtual std::optional<std::vector<ChElementRef>> QueriedPresentationSet() = 0;
  // The chart editor's temporary edit chart and its edit overlay chart (null when none).
  virtual _chart_* EditChart() = 0;
  virtual _chart_* OverlayChart() = 0;
  // Whether user drawing functions can run for the chart: its own script
  // host, or the document's user-drawing script ("UserDraw" not empty).
  virtual bool HasUserDrawHost(_chart_* chart) = 0;
  // Runs the function with the arguments (chart, feature number, highlight)
  // on the chart's host (prepared and reset around the call, the device
  // context its drawing target); nothing when the call fails.
  virtual std::optional<UserDrawValue> RunUserDraw(_chart_* chart, platform::gdi::HDC dc, const std::string& function,
                                                   std::int64_t featureNumber, std::int64_t highlight) = 0;
  // Shows the wait cursor (on) or takes it away again; documents without a
  // window have none.
  virtual void SetWaitCursor(bool on) { (void)on; }
};

// The visible rectangle without a chart view (batch modes).
inline constexpr platform::gdi::RECT kDefaultVisibleRect{0, 0, 640, 480};

class ApplicationOutput : public PCOutput {
 public:
  ApplicationOutput(OutputDocument* document, _chart_* chart) : PCOutput(chart), m_document(document) {}

  int IsDrawFullString() override;
  int IsRasterRendering() override;
  int IsDrawOutline() override;
  int UseMasks() override;
  int IsWysiwyg() override;
  int ShowMaskBorders() override;
  int GetShowMode() override;
  platform::gdi::COLORREF GetSpatialColor() override;
  platform::gdi::COLORREF GetEditColor() override;
  int ChartToView(const PointD& in, PointD* out) override;
  int ViewToChart(const PointD& in, PointD* out) override;
  void GetVisibleRect(platform::gdi::RECT* rect) override;
  double GetViewScale() override;
  double GetViewResolution() override;
  _chart_* GetActiveChart() override;
  int BeginViewTransform() override;
  void EndViewTransform() override;
  void WriteMessage(const char* text) override;
  int GetSymbolMaskMarginX() override;
  int GetSymbolMaskMarginY() override;
  int GetTextMaskMarginX() override;
  int GetTextMaskMarginY() override;
  int IsWarnOnDraw() override;
  int GetHighlight(std::int32_t row) override;
  int CallUserDraw(platform::gdi::HDC dc, _chart_* chart, std::int32_t row, int highlight, PCDrawer* drawer,
                   const char* procedure, char* text) override;
  // The drawer operation of the feature's class, else of its geometry.
  int DrawFeature(DrawContext* context, _chart_* chart, ChFeature* feature, int highlight, PCDrawer* drawer) override;
  // Every live feature whose class has a presentation attribute list, or
  // the features of the queried presentation set on the active chart.
  int CollectFeatures(std::vector<std::int32_t>* rows) override;
  void PrepareDrawList(DrawContext* context, int code) override;

  OutputDocument* document() const { return m_document; }

 private:
  OutputDocument* m_document;
};

}  // namespace output
