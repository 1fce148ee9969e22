#include "workspace/ctx_sheet_doc.h"

#include <algorithm>
#include <string>

#include "appcore/app_paths.h"
#include "chart/model/feature_types.h"
#include "formats/opener/chart_opener.h"
#include "formats/opener/update_loading.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr std::uint32_t kDataSetKindS57 = 3;
constexpr std::uint32_t kDataSetKindOwn = 10;
constexpr std::uint32_t kDataSetKindHeader = 11;
constexpr int kChartHandlerPriority = 100;
constexpr double kDefaultScale = 100000.0;
constexpr double kDefaultUnitsPerMm = 4.0;  // screen pixels per millimetre of the default view

}  // namespace

CtxSheetDoc::CtxSheetDoc() = default;

// The presentations the document opened are libraries shared by name with
// every other user in the process (the drawing procedures keep their tables),
// so the document lets them live on rather than freeing them under another user.
CtxSheetDoc::~CtxSheetDoc() { ShutdownContexts(); }

int CtxSheetDoc::InitContexts(ZizEdovive* context) {
  if (!context) return 0;
  m_foreground = context;
  const std::string name = context->name + " Transparent";
  m_background = Draw_OpenView(name.c_str(), nullptr, &context->projection, nullptr, 0, nullptr);
  return m_background ? 1 : 0;
}

void CtxSheetDoc::ShutdownContexts() {
  if (m_foreground) Draw_CloseView(m_foreground);
  if (m_background) Draw_CloseView(m_background);
  m_foreground = m_background = nullptr;
  m_activeChart = nullptr;
  m_highlights.clear();
}

int CtxSheetDoc::CreateDefaultView(double scale, const char* datum, const char* name) {
  GeodProjection projection{};
  if (scale == 0) scale = kDefaultScale;
  if (Geod_InitMercator(0, 0, 0, scale, kDefaultUnitsPerMm, datum ? datum : "W84", 0, 0, &projection) != 0) return 0;
  ZizEdovive* view = Draw_OpenView(name ? name : "DefaultZizEdovive", nullptr, &projection, nullptr, scale, nullptr);
  return view ? InitContexts(view) : 0;
}

_chart_* CtxSheetDoc::OpenChartFile(const char* path, void* messageList, int applyUpdates) {
  if (!path) return nullptr;
  const std::string name(path);
  _chart_* chart = Load_OpenChartFileEx(path, messageList);
  if (!chart) return nullptr;
  if (appcore::EndsWithNoCase(name, ".tif") || appcore::EndsWithNoCase(name, ".tiff") || appcore::EndsWithNoCase(name, "._bp"))
    return chart;
  if (chart->lastError != 0) {
    Load_CloseChart(chart);
    return nullptr;
  }
  const std::uint32_t kind = chart->featureTable ? chart->featureTable->flags & kChFormatTypeMask : 0;
  if (applyUpdates && (kind == kDataSetKindS57 || kind == kDataSetKindOwn || kind == kDataSetKindHeader))
    ApplyUpdates(chart, nullptr);
  return chart;
}

int CtxSheetDoc::ApplyUpdates(_chart_* chart, const char* folder) {
  if (Load_ApplyUpdateFiles(chart, folder) == 0) return 1;
  platform::ui::messageBox("Error applying update", {}, platform::ui::kOk);
  return 0;
}

void CtxSheetDoc::KeepPresentation(PresentationLibrary* presentation) {
  if (presentation) m_presentations.push_back(presentation);
}

int CtxSheetDoc::AddChart(_chart_* chart, const char*) {
  if (!m_foreground || !chart) return 0;
  if (Draw_AddChartHandler(chart, kChartHandlerPriority, chart, Pres_ChartOutputEngine, "ChartOutputEngine") != 0)
    return 0;
  PresentationLibrary* presentation = Draw_OpenChartPresentation(chart);
  KeepPresentation(presentation);
  Draw_AddChartToView(m_foreground, chart, Geod_GetScale(*chart->projection), 0, LowestChartPriority() - 1,
                      presentation);
  Load_CloseChart(chart);
  return 1;
}

bool CtxSheetDoc::InContext(ZizEdovive* context, const _chart_* chart) const {
  return context && chart && Draw_FindViewChartEntry(context, chart) != nullptr;
}

int CtxSheetDoc::RemoveChart(_chart_* chart) {
  if (!chart) chart = m_activeChart;
  ZizEdovive* context = InContext(m_foreground, chart) ? m_foreground : InContext(m_background, chart) ? m_background
                                                                                                      : nullptr;
  if (!context) return 0;
  if (chart == m_activeChart) {
    _chart_* next = GetNextChart(chart);
    if (!next) next = GetNextChart(nullptr);
    m_activeChart = next == chart ? nullptr : next;
  }
  Draw_RemoveChartFromView(context, chart);
  std::erase_if(m_highlights, [chart](const ElementMark& mark) { return mark.chart == chart; });
  return 1;
}

int CtxSheetDoc::FindHighlight(const ElementMark& mark) const {
  const auto found = std::find(m_highlights.begin(), m_highlights.end(), mark);
  return found == m_highlights.end() ? -1 : static_cast<int>(found - m_highlights.begin());
}

void CtxSheetDoc::AddHighlight(const ElementMark& mark) { m_highlights.push_back(mark); }

void CtxSheetDoc::RemoveHighlight(int index) {
  if (index >= 0 && index < static_cast<int>(m_highlights.size())) m_highlights.erase(m_highlights.begin() + index);
}

void CtxSheetDoc::ClearHighlights(bool repaint) {
  m_highlights.clear();
  if (repaint) UpdateAllViews(nullptr, kHintHighlightsChanged, nullptr);
}

_chart_* CtxSheetDoc::SetActiveChart(_chart_* chart) {
  _chart_* previous = m_activeChart;
  if (!chart) {
    m_activeChart = nullptr;
  } else if (HasChart(chart) || AddChart(chart, nullptr)) {
    m_activeChart = chart;
  }
  return previous;
}

_chart_* CtxSheetDoc::GetNextChart(_chart_* chart) {
  std::vector<_chart_*> charts;
  for (ZizEdovive* context : {m_foreground, m_background})
    if (context)
      for (const auto& entry : context->charts) charts.push_back(entry->chart);
  if (!chart) return charts.empty() ? nullptr : charts.front();
  const auto at = std::find(charts.begin(), charts.end(), chart);
  return at == charts.end() || at + 1 == charts.end() ? nullptr : *(at + 1);
}

bool CtxSheetDoc::HasChart(_chart_* chart) { return InContext(m_foreground, chart) || InContext(m_background, chart); }

std::int32_t CtxSheetDoc::GetChartPriority(_chart_* chart) {
  if (!chart) chart = m_activeChart;
  for (ZizEdovive* context : {m_foreground, m_background})
    if (ViewChartEntry* entry = context && chart ? Draw_FindViewChartEntry(context, chart) : nullptr)
      return entry->priority;
  return 0;
}

std::int32_t CtxSheetDoc::SetChartPriority(_chart_* chart, std::int32_t priority) {
  if (!chart) chart = m_activeChart;
  const std::int32_t old = GetChartPriority(chart);
  return m_foreground && chart && Draw_SetChartPriority(m_foreground, chart, priority) == 0 ? old : 0;
}

std::int32_t CtxSheetDoc::LowestChartPriority() {
  std::int32_t lowest = kTopChartPriority;
  for (_chart_* chart = GetNextChart(nullptr); chart; chart = GetNextChart(chart))
    lowest = std::min(lowest, GetChartPriority(chart));
  return lowest;
}

void CtxSheetDoc::SetDisplayGroup(const char* name, int on) {
  for (ZizEdovive* context : {m_foreground, m_background}) {
    if (!context || !context->displayGroups) continue;
    if (Load_GroupSet(context->displayGroups, name, on) != 0) Load_GroupAdd(context->displayGroups, name, on);
  }
}

void CtxSheetDoc::AddObserver(DocumentObserver* observer) { m_observers.push_back(observer); }

void CtxSheetDoc::RemoveObserver(DocumentObserver* observer) {
  m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void CtxSheetDoc::UpdateAllViews(void* sender, std::int64_t hint, void* object) {
  for (DocumentObserver* observer : std::vector<DocumentObserver*>(m_observers)) observer->OnUpdate(sender, hint, object);
}
