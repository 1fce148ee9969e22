#include "output/engine/application_output.h"

#include <algorithm>
#include <cstring>

#include "output/engine/pc_drawer.h"

namespace output {

namespace gdi = platform::gdi;

namespace {

// The application's start values of the settings.
constexpr int kStartShowMode = 31;
constexpr int kStartSymbolMargin = 20;
constexpr int kStartTextMargin = 30;
constexpr std::size_t kUserTextSize = 1024;
constexpr char kUserFunctionArity[] = "*3";

}  // namespace

int ApplicationOutput::IsDrawFullString() { return m_document->Setting("DrawFullString", 0); }
int ApplicationOutput::IsRasterRendering() { return m_document->IsRasterRendering() ? 1 : 0; }
int ApplicationOutput::IsDrawOutline() { return m_document->Setting("DrawOutline", 0); }
int ApplicationOutput::UseMasks() { return m_document->Setting("UseMasquer", 0); }
int ApplicationOutput::IsWysiwyg() { return m_document->Setting("WYSIWYG", 0); }
int ApplicationOutput::ShowMaskBorders() {
  return m_document->Setting("MasquerBorder", 0) && !IsRasterRendering() ? 1 : 0;
}
int ApplicationOutput::GetShowMode() { return m_document->Setting("PCShowMode", kStartShowMode); }
gdi::COLORREF ApplicationOutput::GetSpatialColor() { return m_document->SpatialColour(); }
gdi::COLORREF ApplicationOutput::GetEditColor() { return m_document->EditColour(); }
int ApplicationOutput::ChartToView(const PointD& in, PointD* out) { return m_document->ProjectPoint(in, out); }
int ApplicationOutput::ViewToChart(const PointD& in, PointD* out) { return m_document->UnprojectPoint(in, out); }

void ApplicationOutput::GetVisibleRect(gdi::RECT* rect) {
  *rect = m_document->ChartViewRect().value_or(kDefaultVisibleRect);
}

double ApplicationOutput::GetViewScale() { return m_document->ViewScale(); }
double ApplicationOutput::GetViewResolution() { return m_document->ViewResolution(); }
_chart_* ApplicationOutput::GetActiveChart() { return m_document->ActiveChart(); }

int ApplicationOutput::BeginViewTransform() {
  m_document->PushChartProjection(chart());
  return 0;
}

void ApplicationOutput::EndViewTransform() { m_document->PopChartProjection(); }
void ApplicationOutput::WriteMessage(const char* text) { m_document->WriteMessage(text); }
int ApplicationOutput::GetSymbolMaskMarginX() { return m_document->Setting("MasquerSymbX", kStartSymbolMargin); }
int ApplicationOutput::GetSymbolMaskMarginY() { return m_document->Setting("MasquerSymbY", kStartSymbolMargin); }
int ApplicationOutput::GetTextMaskMarginX() { return m_document->Setting("MasquerTextX", kStartTextMargin); }
int ApplicationOutput::GetTextMaskMarginY() { return m_document->Setting("MasquerTextY", kStartTextMargin); }
int ApplicationOutput::IsWarnOnDraw() { return m_document->Setting("WarnOnDraw", 0); }

int ApplicationOutput::GetHighlight(std::int32_t row) {
  return chart() && chart() == m_document->ActiveChart() ? m_document->QueriedMark(row) : -1;
}

int ApplicationOutput::CallUserDraw(gdi::HDC dc, _chart_* chart, std::int32_t row, int highlight, PCDrawer*,
                                    const char* procedure, char* text) {
  if (!m_document->HasUserDrawHost(chart)) return 1;
  // Any name length: the function name is built as a string.
  const std::string function = std::string(procedure ? procedure : "") + kUserFunctionArity;
  const std::optional<UserDrawValue> value = m_document->RunUserDraw(chart, dc, function, row + 1, highlight);
  if (!value) return 0;
  if (value->isText && text) {
    // Results that do not fit the buffer are cut, always terminated.
    const std::size_t length = std::min(value->text.size(), kUserTextSize - 1);
    std::memcpy(text, value->text.data(), length);
    text[length] = '\0';
    return 1;
  }
  const std::int64_t number = value->isText ? std::strtoll(value->text.c_str(), nullptr, 10) : value->number;
  return number != 0 ? 1 : 0;
}

}  // namespace output
