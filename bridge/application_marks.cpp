// ApplicationProc's built-ins that point the user at chart elements: the
// views' overview, the document's highlight list, the chart tree, and the
// queried feature sets of the active chart. A document without views keeps
// its highlight list and queried sets all the same; what it cannot show
// answers 0.

#include <string>
#include <string_view>
#include <vector>

#include "appcore/dataset_handles.h"
#include "bridge/application_proc.h"
#include "chart/model/chart_types.h"

namespace {

constexpr std::uint32_t kMarkFeature = 64;
constexpr std::uint32_t kMarkVertex = 258;
constexpr std::int32_t kQueriedSets = 8;

// The element kind a built-in's name speaks of.
std::uint32_t markKindOfName(std::string_view name) {
  if (name.find("Vertex") != std::string_view::npos) return kMarkVertex;
  if (name.find("Node") != std::string_view::npos) return kChKindNode;
  if (name.find("Edge") != std::string_view::npos) return kChKindEdge;
  if (name.find("Line") != std::string_view::npos) return kChKindLine;
  if (name.find("Area") != std::string_view::npos) return kChKindArea;
  return kMarkFeature;
}

bool isQueriedSet(std::int32_t set) { return set >= 0 && set < kQueriedSets; }

}  // namespace

bool ApplicationProc::CheckedMark(std::uint32_t dataset, std::uint32_t kind, std::int32_t number,
                                  std::int32_t vertex, ElementMark* mark) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart) return false;
  if (kind == kMarkFeature) {
    if (!CheckFeature(chart, number)) return false;
    *mark = ElementMark{kind, number - 1, 0, chart};
    return true;
  }
  // This layer names a bad area "ares".
  if (kind == kChKindArea && !IsLiveElement(chart, kind, number)) {
    ReportError("illegal ares: %d", number);
    return false;
  }
  if (!CheckElement(chart, kind == kMarkVertex ? kChKindEdge : kind, number)) return false;
  *mark = ElementMark{kind, number, kind == kMarkVertex ? vertex : 0, chart};
  return true;
}

int ApplicationProc::OverviewElement(std::uint32_t dataset, std::uint32_t kind, std::int32_t number) {
  ElementMark mark;
  ScriptDocument* document = GetDocument();
  if (!CheckedMark(dataset, kind, number, 0, &mark) || !document || !document->ShowElement(mark)) return 0;
  document->RedrawViews(1);
  return 1;
}

int ApplicationProc::HighlightElement(std::uint32_t dataset, std::uint32_t kind, std::int32_t number,
                                      std::int32_t vertex) {
  ElementMark mark;
  ScriptDocument* document = GetDocument();
  if (!CheckedMark(dataset, kind, number, vertex, &mark) || !document) return 0;
  document->ToggleHighlight(mark);
  return 1;
}

int ApplicationProc::IsElementHighlighted(std::uint32_t dataset, std::uint32_t kind, std::int32_t number,
                                          std::int32_t vertex) {
  ElementMark mark;
  ScriptDocument* document = GetDocument();
  return CheckedMark(dataset, kind, number, vertex, &mark) && document && document->IsHighlighted(mark) ? 1 : 0;
}

int ApplicationProc::HighlightOff(std::uint32_t dataset) {
  if (DatasetOf(dataset)) GetDocument()->ClearHighlightList();
  return 0;
}

int ApplicationProc::ShowElementInTree(std::uint32_t kind, std::int32_t number) {
  ScriptDocument* document = GetDocument();
  if (kind == kMarkFeature) --number;
  return document && document->ShowInTree(kind, number) ? 1 : 0;
}

int ApplicationProc::UpdateElement(std::uint32_t handle, std::uint32_t kind, std::int32_t number) {
  if (!DatasetOf(handle)) return 0;
  if (ScriptDocument* document = GetDocument())
    document->UpdateInTree(kind, kind == kFeatureElementKind ? number - 1 : number);
  return 1;
}

_chart_* ApplicationProc::QueryChart() {
  ScriptDocument* document = GetDocument();
  return DatasetOf(document ? DatasetHandleOf(document->ActiveChart()) : 0);
}

int ApplicationProc::IsFeatureQueried(std::int32_t feature, std::int32_t set) {
  if (!isQueriedSet(set)) return 0;
  _chart_* chart = QueryChart();
  if (!chart || !CheckFeature(chart, feature)) return 0;
  return GetDocument()->IsQueried(set, feature - 1) ? 1 : 0;
}

int ApplicationProc::QueryFeature(std::int32_t feature, std::int32_t set) {
  if (!isQueriedSet(set)) return 0;
  _chart_* chart = QueryChart();
  if (!chart || !CheckFeature(chart, feature)) return 0;
  GetDocument()->ToggleQueried(set, {feature - 1});
  return 1;
}

int ApplicationProc::QueryFeatures(std::int32_t array, std::int32_t set) {
  if (!isQueriedSet(set)) return 0;
  _chart_* chart = QueryChart();
  const int count = chart ? ArrayCount(array) : -1;
  if (count < 0) return 0;
  // Numbers that name no live feature of the chart stay out of the set,
  // where they would stand for rows the chart does not have.
  std::vector<std::int32_t> rows;
  for (int k = 1; k <= count; ++k) {
    const std::int32_t feature = ArrayItem(array, k).ToInt();
    if (IsFeatureRow(feature, chart)) rows.push_back(feature - 1);
  }
  GetDocument()->ToggleQueried(set, rows);
  return 1;
}

int ApplicationProc::ClearQuery(std::int32_t set) {
  ScriptDocument* document = GetDocument();
  if (!isQueriedSet(set) || !document) return 0;
  document->ClearQueried(set);
  return 1;
}

int ApplicationProc::SetQueriedPresentation(std::int32_t on) {
  ScriptDocument* document = GetDocument();
  if (!document) return 0;
  const bool before = document->QueriedPresentation();
  document->SetQueriedPresentation(on != 0);
  return before ? 1 : 0;
}

// --- The built-ins ---------------------------------------------------------------------

int ApplicationProc::RunOverview() {
  const std::int32_t number = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(OverviewElement(dataset, markKindOfName(RunningName()), number));
  return 0;
}

// The highlight toggles and tests ("chIs...Highlighted").
int ApplicationProc::RunHighlight() {
  const std::string_view name = RunningName();
  const std::uint32_t kind = markKindOfName(name);
  const std::int32_t vertex = kind == kMarkVertex ? PopInt() : 0;
  const std::int32_t number = PopInt();
  const auto dataset = static_cast<std::uint32_t>(PopInt());
  PushInt(name.starts_with("chIs") ? IsElementHighlighted(dataset, kind, number, vertex)
                                   : HighlightElement(dataset, kind, number, vertex));
  return 0;
}

int ApplicationProc::RunHighlightOff() {
  PushInt(HighlightOff(static_cast<std::uint32_t>(PopInt())));
  return 0;
}

int ApplicationProc::RunShowInTree() {
  const std::int32_t number = PopInt();
  PushInt(ShowElementInTree(markKindOfName(RunningName()), number));
  return 0;
}

int ApplicationProc::RunIsFeatureQueried() {
  const std::int32_t set = RunningName().back() == '2' ? PopInt() : 0;
  const std::int32_t feature = PopInt();
  PushInt(IsFeatureQueried(feature, set));
  return 0;
}

int ApplicationProc::RunQueryFeature() {
  const std::int32_t set = RunningName().back() == '2' ? PopInt() : 0;
  const std::int32_t feature = PopInt();
  PushInt(QueryFeature(feature, set));
  return 0;
}

int ApplicationProc::RunQueryFeatures() {
  const std::int32_t set = PopInt();
  const std::int32_t array = PopInt();
  PushInt(QueryFeatures(array, set));
  return 0;
}

int ApplicationProc::RunClearQuery() {
  const std::int32_t set = RunningName().back() == '1' ? PopInt() : 0;
  PushInt(ClearQuery(set));
  return 0;
}

int ApplicationProc::RunSetQueriedPresentation() {
  PushInt(SetQueriedPresentation(PopInt()));
  return 0;
}
