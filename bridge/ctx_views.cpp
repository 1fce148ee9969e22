// CtxProc's view built-ins: scale, centre, overview, panning, zoom, the view
// history and redraws of the document's sheet view, conversions between its
// window and geographic positions, and its size and extent. They report
// nothing: without a sheet view (an unattended run) they answer 0 and change
// nothing.

#include <cmath>
#include <limits>

#include "bridge/ctx_proc.h"

namespace {

constexpr double kViewDegToRad = 0.017453292519943295;
constexpr double kViewRadToDeg = 180.0 / 3.141592653589793;

// The document's command numbers.
constexpr int kOverviewCommand = 1604;
constexpr int kStepBackCommand = 1605;
constexpr int kNextViewCommand = 1607;
constexpr int kZoomInCommand = 1609;
constexpr int kZoomOutCommand = 1610;
constexpr int kPanLeftCommand = 1618;
constexpr int kPanUpCommand = 1619;
constexpr int kPanRightCommand = 1620;
constexpr int kPanDownCommand = 1621;

GeodGeoPoint radiansOf(double lat, double lon) { return {lat * kViewDegToRad, lon * kViewDegToRad}; }

bool fitsInt32(double value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

bool CtxProc::SheetViewRect(int* left, int* top, int* right, int* bottom) {
  return m_document && m_document->SheetViewRect(left, top, right, bottom);
}

int CtxProc::SetScale(double scale) {
  int left, top, right, bottom;
  if (!SheetViewRect(&left, &top, &right, &bottom) || !m_document->SetViewScale(scale, nullptr, 0, 0)) return 0;
  return Redraw();
}

int CtxProc::SetCenter(double lat, double lon) {
  int left, top, right, bottom;
  if (!SheetViewRect(&left, &top, &right, &bottom) || !m_document->CentreViewOn(radiansOf(lat, lon))) return 0;
  return Redraw();
}

int CtxProc::SetScaleAndCenter(double scale, double lat, double lon) {
  int left, top, right, bottom;
  if (!SheetViewRect(&left, &top, &right, &bottom)) return 0;
  const GeodGeoPoint position = radiansOf(lat, lon);
  if (!m_document->SetViewScale(scale, &position, (left + right) / 2, (top + bottom) / 2)) return 0;
  return Redraw();
}

int CtxProc::SetScaleAndPosition(double scale, double lat, double lon, std::int32_t x, std::int32_t y) {
  int left, top, right, bottom;
  if (!SheetViewRect(&left, &top, &right, &bottom)) return 0;
  const GeodGeoPoint position = radiansOf(lat, lon);
  if (!m_document->SetViewScale(scale, &position, x, y)) return 0;
  return Redraw();
}

int CtxProc::Overview(double lat1, double lon1, double lat2, double lon2) {
  int left, top, right, bottom;
  if (!SheetViewRect(&left, &top, &right, &bottom) ||
      !m_document->ZoomViewToGeoRect(radiansOf(lat1, lon1), radiansOf(lat2, lon2)))
    return 0;
  return Redraw();
}

int CtxProc::ViewStep(int command) {
  if (m_document) m_document->ViewCommand(command);
  return 1;
}

int CtxProc::ViewHistory(int command) {
  if (!m_document || !m_document->ViewCommand(command)) return 0;
  return Redraw();
}

int CtxProc::MoveView(ViewMove move) {
  switch (move) {
    case ViewMove::ZoomIn: return ViewStep(kZoomInCommand);
    case ViewMove::ZoomOut: return ViewStep(kZoomOutCommand);
    case ViewMove::Left: return ViewStep(kPanLeftCommand);
    case ViewMove::Up: return ViewStep(kPanUpCommand);
    case ViewMove::Right: return ViewStep(kPanRightCommand);
    case ViewMove::Down: return ViewStep(kPanDownCommand);
    case ViewMove::ScaleAll: return ViewHistory(kOverviewCommand);
    case ViewMove::StepBack: return ViewHistory(kStepBackCommand);
    case ViewMove::ScaleBack: return ViewHistory(kNextViewCommand);
  }
  return 0;
}

int CtxProc::Redraw() {
  RedrawViews(1);
  return 1;
}

double CtxProc::GetCurScale() { return m_document ? m_document->DrawScale() : 0; }

std::int32_t CtxProc::GetViewSize(bool width) {
  int left, top, right, bottom;
  if (!SheetViewRect(&left, &top, &right, &bottom)) return 0;
  return width ? right - left : bottom - top;
}

int CtxProc::GetVisibleBorder(double out[4]) {
  int left, top, right, bottom;
  GeodGeoPoint first, second;
  if (!SheetViewRect(&left, &top, &right, &bottom) || !m_document->WindowToGeo(left, top, &first) ||
      !m_document->WindowToGeo(right, bottom, &second))
    return 0;
  out[0] = first.lat;
  out[1] = first.lon;
  out[2] = second.lat;
  out[3] = second.lon;
  return 1;
}

int CtxProc::WindowToGeo(double x, double y, double* lat, double* lon) {
  GeodGeoPoint position;
  if (!m_document || !m_document->WindowToGeo(x, y, &position)) return 0;
  *lat = position.lat * kViewRadToDeg;
  *lon = position.lon * kViewRadToDeg;
  return 1;
}

int CtxProc::GeoToWindow(double lat, double lon, std::int32_t* x, std::int32_t* y) {
  double wx = 0, wy = 0;
  if (!m_document || !m_document->GeoToWindow(radiansOf(lat, lon), &wx, &wy)) return 0;
  wx = std::round(wx);
  wy = std::round(wy);
  if (!fitsInt32(wx) || !fitsInt32(wy)) return 0;
  *x = static_cast<std::int32_t>(wx);
  *y = static_cast<std::int32_t>(wy);
  return 1;
}

int CtxProc::GetBorder(double out[4]) {
  _chart_* dataset = RequireActiveDataset();
  if (!dataset) return 0;
  BorderInDegrees(*dataset->projection, out);
  return 1;
}

// --- The built-ins ---------------------------------------------------------------------------------

int CtxProc::RunSetScale() {
  PushInt(SetScale(PopDouble()));
  return 0;
}

int CtxProc::RunSetCenter() {
  const double lon = PopDouble();
  PushInt(SetCenter(PopDouble(), lon));
  return 0;
}

int CtxProc::RunSetScaleAndCenter() {
  const double lon = PopDouble();
  const double lat = PopDouble();
  PushInt(SetScaleAndCenter(PopDouble(), lat, lon));
  return 0;
}

int CtxProc::RunSetScaleAndPosition() {
  const std::int32_t y = PopInt();
  const std::int32_t x = PopInt();
  const double lon = PopDouble();
  const double lat = PopDouble();
  PushInt(SetScaleAndPosition(PopDouble(), lat, lon, x, y));
  return 0;
}

int CtxProc::RunOverview() {
  const double lon2 = PopDouble();
  const double lat2 = PopDouble();
  const double lon1 = PopDouble();
  PushInt(Overview(PopDouble(), lon1, lat2, lon2));
  return 0;
}

int CtxProc::RunZoomIn() {
  PushInt(MoveView(ViewMove::ZoomIn));
  return 0;
}

int CtxProc::RunZoomOut() {
  PushInt(MoveView(ViewMove::ZoomOut));
  return 0;
}

int CtxProc::RunMoveLeft() {
  PushInt(MoveView(ViewMove::Left));
  return 0;
}

int CtxProc::RunMoveUp() {
  PushInt(MoveView(ViewMove::Up));
  return 0;
}

int CtxProc::RunMoveRight() {
  PushInt(MoveView(ViewMove::Right));
  return 0;
}

int CtxProc::RunMoveDown() {
  PushInt(MoveView(ViewMove::Down));
  return 0;
}

int CtxProc::RunScaleAll() {
  PushInt(MoveView(ViewMove::ScaleAll));
  return 0;
}

int CtxProc::RunStepBack() {
  PushInt(MoveView(ViewMove::StepBack));
  return 0;
}

int CtxProc::RunScaleBack() {
  PushInt(MoveView(ViewMove::ScaleBack));
  return 0;
}

int CtxProc::RunRedraw() {
  PushInt(Redraw());
  return 0;
}

int CtxProc::RunGetCurScale() {
  PushDouble(GetCurScale());
  return 0;
}

int CtxProc::RunGetViewWidth() {
  PushInt(GetViewSize(true));
  return 0;
}

int CtxProc::RunGetViewHeight() {
  PushInt(GetViewSize(false));
  return 0;
}

int CtxProc::RunFourValues(bool visible) {
  kwxVariant* out[4];
  for (int k = 4; k-- > 0;) out[k] = &PopVarRef();
  double values[4];
  const int result = visible ? GetVisibleBorder(values) : GetBorder(values);
  if (result)
    for (int k = 0; k < 4; ++k) out[k]->InitDouble(values[k]);
  PushInt(result);
  return 0;
}

int CtxProc::RunGetVisibleBorder() { return RunFourValues(true); }
int CtxProc::RunGetBorder() { return RunFourValues(false); }

int CtxProc::RunWin2Geo() {
  kwxVariant& lonOut = PopVarRef();
  kwxVariant& latOut = PopVarRef();
  const double y = PopDouble();
  double lat = 0, lon = 0;
  const int result = WindowToGeo(PopDouble(), y, &lat, &lon);
  if (result) {
    latOut.InitDouble(lat);
    lonOut.InitDouble(lon);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGeo2Win() {
  kwxVariant& yOut = PopVarRef();
  kwxVariant& xOut = PopVarRef();
  const double lon = PopDouble();
  std::int32_t x = 0, y = 0;
  const int result = GeoToWindow(PopDouble(), lon, &x, &y);
  if (result) {
    xOut.InitInt(x);
    yOut.InitInt(y);
  }
  PushInt(result);
  return 0;
}
