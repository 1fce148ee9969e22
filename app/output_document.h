#pragma once
// What the paper-chart output engine asks of the main document: the output
// settings as the document keeps them, its colours and view, its edit chart,
// and user drawing functions run on the chart's script or on the document's
// user-drawing script host.

#include "output/engine/application_output.h"

namespace app {

class TorvaneDoc;

class TorvaneOutputDocument : public output::OutputDocument {
 public:
  explicit TorvaneOutputDocument(TorvaneDoc& document) : m_document(document) {}

  int Setting(std::string_view name, int startValue) override;
  platform::gdi::COLORREF SpatialColour() override;
  platform::gdi::COLORREF EditColour() override;
  bool IsRasterRendering() override;
  // The first chart view's client rectangle, none without a view.
  std::optional<platform::gdi::RECT> ChartViewRect() override;
  int ProjectPoint(const output::PointD& in, output::PointD* out) override;
  int UnprojectPoint(const output::PointD& in, output::PointD* out) override;
  double ViewScale() override;
  double ViewResolution() override;
  _chart_* ActiveChart() override;
  // The document's stack of chart transforms.
  void PushChartProjection(_chart_* chart) override;
  void PopChartProjection() override;
  void WriteMessage(const char* text) override;
  // The colour of the queried-object set a row belongs to, -1 for none.
  int QueriedMark(std::int32_t row) override;
  void ForgetQueriedMark(std::int32_t row) override;
  bool DrawStreetNames() override;
  // The highest-numbered set in use with queried presentation.
  std::optional<std::vector<ChElementRef>> QueriedPresentationSet() override;
  _chart_* EditChart() override;
  // While an edit is under way the overlay is the editor's edit chart.
  _chart_* OverlayChart() override { return EditChart(); }
  bool HasUserDrawHost(_chart_* chart) override;
  std::optional<output::UserDrawValue> RunUserDraw(_chart_* chart, platform::gdi::HDC dc, const std::string& function,
                                                   std::int64_t featureNumber, std::int64_t highlight) override;
  // Only while someone watches: unattended runs have no cursor.
  void SetWaitCursor(bool on) override;

 private:
  TorvaneDoc& m_document;
  int m_waitCursors = 0;  // cursors shown and not yet taken away
};

}  // namespace app
