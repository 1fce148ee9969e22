#include "app/output_document.h"

#include <QApplication>
#include <string>

#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "bridge/ctx_proc.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/views.h"
#include "workspace/sheet_view.h"
#include "support/geodesy/projection_ops.h"

namespace app {

namespace {

// The output switches the document reads when it starts, by setting name.
const std::int32_t* documentOutputSetting(const DocumentSettings& settings, std::string_view name,
                                          std::int32_t* flag) {
  const struct {
    std::string_view name;
    const bool* flag;
    const std::int32_t* value;
  } table[] = {
      {"DrawFullString", &settings.drawFullString, nullptr}, {"DrawOutline", &settings.drawOutline, nullptr},
      {"UseMasquer", &settings.useMasquer, nullptr},         {"WYSIWYG", &settings.wysiwyg, nullptr},
      {"MasquerBorder", &settings.masquerBorder, nullptr},   {"WarnOnDraw", &settings.warnOnDraw, nullptr},
      {"PCShowMode", nullptr, &settings.pcShowMode},         {"MasquerSymbX", nullptr, &settings.masquerSymbX},
      {"MasquerSymbY", nullptr, &settings.masquerSymbY},     {"MasquerTextX", nullptr, &settings.masquerTextX},
      {"MasquerTextY", nullptr, &settings.masquerTextY},
  };
  for (const auto& entry : table) {
    if (entry.name != name) continue;
    if (entry.value) return entry.value;
    *flag = *entry.flag ? 1 : 0;
    return flag;
  }
  return nullptr;
}

}  // namespace

int TorvaneOutputDocument::Setting(std::string_view name, int startValue) {
  std::int32_t flag = 0;
  if (const std::int32_t* value = documentOutputSetting(m_document.Settings(), name, &flag)) return *value;
  return m_document.SettingsInt(name, startValue);
}

platform::gdi::COLORREF TorvaneOutputDocument::SpatialColour() {
  return static_cast<platform::gdi::COLORREF>(m_document.Settings().spatialColor);
}

platform::gdi::COLORREF TorvaneOutputDocument::EditColour() {
  return static_cast<platform::gdi::COLORREF>(m_document.Settings().ediColor);
}

bool TorvaneOutputDocument::IsRasterRendering() { return m_document.IsRasterRendering(); }

// The engine draws into whatever the charts are painted on (the sheet view,
// a raster being rendered, a printed page), so it takes the document's
// transformation itself rather than the sheet view's forwarders, which
// answer nothing while no sheet view is open.
int TorvaneOutputDocument::ProjectPoint(const output::PointD& in, output::PointD* out) {
  GeodXY result;
  if (!m_document.CtxSheetDoc::ProjectPoint(GeodXY{in.x, in.y}, result)) return 0;
  *out = {result.x, result.y};
  return 1;
}

int TorvaneOutputDocument::UnprojectPoint(const output::PointD& in, output::PointD* out) {
  GeodXY result;
  if (!m_document.CtxSheetDoc::UnprojectPoint(GeodXY{in.x, in.y}, result)) return 0;
  *out = {result.x, result.y};
  return 1;
}

std::optional<platform::gdi::RECT> TorvaneOutputDocument::ChartViewRect() {
  if (!m_document.GetSheetView()) return std::nullopt;
  const platform::ui::Rect rect = m_document.GetViewRect();
  return platform::gdi::RECT{rect.left, rect.top, rect.right, rect.bottom};
}

void TorvaneOutputDocument::PushChartProjection(_chart_* chart) { m_document.PushChartTransform(chart); }

void TorvaneOutputDocument::PopChartProjection() { m_document.PopChartTransform(); }

double TorvaneOutputDocument::ViewScale() {
  const ZizEdovive* view = m_document.GetForegroundContext();
  return view ? Geod_GetScale(view->projection) : 0;
}

double TorvaneOutputDocument::ViewResolution() {
  const ZizEdovive* view = m_document.GetForegroundContext();
  return view ? view->projection.unitsPerMm : 0;
}

_chart_* TorvaneOutputDocument::ActiveChart() { return m_document.GetActiveChart(); }

void TorvaneOutputDocument::WriteMessage(const char* text) {
  if (text) m_document.WriteMessageLine(text);
}

bool TorvaneOutputDocument::DrawStreetNames() { return m_document.Settings().drawStrNam; }

int TorvaneOutputDocument::QueriedMark(std::int32_t row) { return m_document.GetQueriedSetOf(row); }

void TorvaneOutputDocument::ForgetQueriedMark(std::int32_t row) { m_document.ResetQueriedSetCache(row); }

std::optional<std::vector<ChElementRef>> TorvaneOutputDocument::QueriedPresentationSet() {
  return m_document.QueriedPresentationReferences();
}

_chart_* TorvaneOutputDocument::EditChart() { return m_document.GetEditChart(); }

bool TorvaneOutputDocument::HasUserDrawHost(_chart_* chart) {
  if (GetChartScript(chart)) return true;
  return !m_document.UserDrawScript().empty() && !m_document.DrawingHost().FunctionNames().empty();
}

std::optional<output::UserDrawValue> TorvaneOutputDocument::RunUserDraw(_chart_* chart, platform::gdi::HDC,
                                                                        const std::string& function,
                                                                        std::int64_t featureNumber,
                                                                        std::int64_t highlight) {
  kwxProc* host = GetChartScript(chart);
  if (!host) host = &m_document.DrawingHost();
  if (auto* context = dynamic_cast<CtxProc*>(host)) context->PrepareRun();
  host->PrepareDrawingRun();
  host->PushInt(static_cast<std::int32_t>(DatasetHandleOf(chart)));
  host->PushInt(static_cast<std::int32_t>(featureNumber));
  host->PushInt(static_cast<std::int32_t>(highlight));
  kwxVariant result;
  const int code = host->CallFunctionByName(result, function);
  host->ResetRunState();
  // -2: the function returned a value.
  if (code != -2) return std::nullopt;
  output::UserDrawValue value;
  value.isText = result.IsString();
  if (value.isText) {
    value.text = result.ToCString();
  } else {
    value.number = result.ToInt();
  }
  return value;
}

void TorvaneOutputDocument::SetWaitCursor(bool on) {
  if (!on) {
    if (m_waitCursors == 0) return;
    --m_waitCursors;
    QApplication::restoreOverrideCursor();
    return;
  }
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) || !platform::ui::isInteractive()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++m_waitCursors;
}

}  // namespace app
