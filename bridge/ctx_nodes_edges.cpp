// CtxProc's handle built-ins for nodes, 2D edges and 3D edges: walking,
// creating, editing and deleting them, their vertices and depths, and their
// attributes as text.

#include <climits>
#include <string>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_types.h"
#include "chart/model/index_build.h"
#include "chart/model/topology_edit.h"
#include "support/dictionary/dict_values.h"

namespace {

int deleteElementOfKind(ChTopology* topology, std::uint32_t kind, std::int32_t index) {
  switch (kind) {
    case kChKindNode: return ch_DeleteNode(topology, index);
    case kChKindEdge: return ch_DeleteEdge(topology, index);
    case kChKindLine: return ch_DeleteLine(topology, index);
    default: return ch_DeleteArea(topology, index);
  }
}

// The depth that means "none given".
constexpr std::int32_t kNoDepth = 2147483647;

// Call sites of the chart-library failure reports.
constexpr int kSiteCreateNode = 8485;
constexpr int kSiteCreateEdge = 8533;
constexpr int kSiteInsertVertex = 8556;
constexpr int kSiteCreateEdge3D = 8609;
constexpr int kSiteInsertVertex3D = 8645;
constexpr int kSiteSetEdgeBegin = 11043;
constexpr int kSiteSetEdgeEnd = 11060;
constexpr int kSiteMoveNode = 11334;
constexpr int kSiteMoveVertex = 11363;
constexpr int kSiteDeleteVertex = 11385;
constexpr int kSiteToggle3D = 12731;

const char* elementWord(std::uint32_t kind) {
  switch (kind) {
    case kChKindNode: return "node";
    case kChKindEdge: return "edge";
    case kChKindLine: return "line";
    default: return "area";
  }
}

using chart::model::Elements;

chart::model::EdgeRow edgeOf(const _chart_* chart, std::int32_t edge) { return Elements(&chart->topology).edges()[edge]; }

// The scripts count connected edges and 3D point sets apart.
bool edgeOfKind(const chart::model::EdgeRow& edge, bool threeD) { return threeD ? edge.is3D() : edge.isConnected(); }

}  // namespace

// --- Checks -------------------------------------------------------------------------------

bool CtxProc::IsLiveElement(_chart_* chart, std::uint32_t kind, std::int32_t index) const {
  if (!chart || !chart->featureTable) return false;
  switch (kind) {
    case kChKindNode:
    case kChKindEdge:
    case kChKindLine:
    case kChKindArea: return Elements(&chart->topology).isLive(kind, index);
    default: return false;
  }
}

bool CtxProc::CheckElement(_chart_* chart, std::uint32_t kind, std::int32_t index) {
  if (IsLiveElement(chart, kind, index)) return true;
  ReportError("illegal %s: %d", elementWord(kind), index);
  return false;
}

// --- Nodes ----------------------------------------------------------------------------------

namespace {

// The first live element above after that passes the test, 0 when none does.
template <class Table, class Test>
std::int32_t nextIndex(std::int32_t after, const Table& table, Test test) {
  for (const std::int32_t i : table.liveIndices(std::max(after, 0) + 1))
    if (test(i)) return i;
  return 0;
}

}  // namespace

int CtxProc::RunNodeNum() {
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(Elements(chart ? &chart->topology : nullptr).nodes().live());
  return 0;
}

int CtxProc::RunNextNode() {
  const std::int32_t after = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t next = 0;
  if (chart) next = nextIndex(after, Elements(&chart->topology).nodes(), [](std::int32_t) { return true; });
  PushInt(next);
  return 0;
}

int CtxProc::RunCrtNode() {
  const double b = PopDouble(), a = PopDouble();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t node = 0;
  _xy_ point{};
  if (chart && UnitsToChartPoint(a, b, &point, chart)) {
    if (const int code = ch_CreateNode(&chart->topology, &node, point); code != 0) {
      ReportLibraryFailure(kSiteCreateNode, code);
      node = 0;
    }
  }
  PushInt(node);
  return 0;
}

int CtxProc::RunGetNodeXY() {
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  const std::int32_t node = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  double a = 0, b = 0;
  bool ok = chart && CheckElement(chart, kChKindNode, node);
  if (ok) {
    ok = ChartPointToUnits(Elements(&chart->topology).nodes()[node].position(), &a, &b, chart);
  }
  if (ok) {
    outA.InitDouble(a);
    outB.InitDouble(b);
  }
  PushInt(ok ? 1 : 0);
  return 0;
}

int CtxProc::RunEdiNode() {
  const double b = PopDouble(), a = PopDouble();
  const std::int32_t node = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  _xy_ point{};
  int result = 0;
  if (chart && CheckElement(chart, kChKindNode, node) && UnitsToChartPoint(a, b, &point, chart)) {
    EnsureIndexes(chart);
    if (const int code = ch_MoveNode(&chart->topology, node, point); code != 0)
      ReportLibraryFailure(kSiteMoveNode, code);
    else
      result = 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDeleteElement(std::uint32_t kind) {
  const std::int32_t index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kind, index)) {
    EnsureIndexes(chart);
    // A refusal (the element is still used) is not reported.
    const int code = deleteElementOfKind(&chart->topology, kind, index);
    result = code == 0 ? 1 : 0;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDelNode() { return RunDeleteElement(kChKindNode); }
int CtxProc::RunDelEdge() { return RunDeleteElement(kChKindEdge); }

int CtxProc::UpdateElement(std::uint32_t handle, std::uint32_t kind, std::int32_t number) {
  _chart_* chart = DatasetOf(handle);
  if (!chart) return 0;
  const bool live = kind == kFeatureElementKind ? CheckFeature(chart, number) != nullptr : CheckElement(chart, kind, number);
  return live ? 1 : 0;
}

int CtxProc::RunUpdateElement(std::uint32_t kind) {
  const std::int32_t number = PopInt();
  const std::uint32_t handle = PopHandle();
  PushInt(UpdateElement(handle, kind, number));
  return 0;
}

int CtxProc::RunUpdateNode() { return RunUpdateElement(kChKindNode); }
int CtxProc::RunUpdateEdge() { return RunUpdateElement(kChKindEdge); }

void CtxProc::EnsureIndexes(_chart_* chart) {
  const Elements elements(&chart->topology);
  if (elements.present() && !(elements.hasUserLists() && elements.nodes().hasUserLists())) ch_BuildIndexes(chart);
}

int CtxProc::RunGetEdgesOfNode() {
  const std::int32_t node = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int array = 0;
  if (chart && CheckElement(chart, kChKindNode, node)) {
    EnsureIndexes(chart);
    for (const std::uint32_t user : Elements(&chart->topology).nodes().elementUsers(node)) {
      if (array == 0 && (array = NewArray()) == 0) break;
      kwxVariant edge;
      edge.InitInt(static_cast<std::int32_t>(user));
      ArrayAppend(array, edge);
    }
  }
  PushInt(array);
  return 0;
}

int CtxProc::RunMergeEdges() {
  const std::int32_t node = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindNode, node)) {
    EnsureIndexes(chart);
    result = ch_MergeEdgesAtNode(chart, node) == 0 ? 1 : 0;
  }
  PushInt(result);
  return 0;
}

// --- Edges ----------------------------------------------------------------------------------

int CtxProc::RunEdgeCount(bool threeD) {
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t count = 0;
  if (chart) {
    const auto edges = Elements(&chart->topology).edges();
    for (const std::int32_t i : edges.liveIndices())
      if (edgeOfKind(edges[i], threeD)) ++count;
  }
  PushInt(count);
  return 0;
}

int CtxProc::RunEdgeNum() { return RunEdgeCount(false); }
int CtxProc::RunEdge3DNum() { return RunEdgeCount(true); }

int CtxProc::RunNextEdgeOf(bool threeD) {
  const std::int32_t after = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t next = 0;
  if (chart) {
    const auto edges = Elements(&chart->topology).edges();
    next = nextIndex(after, edges, [&](std::int32_t i) { return edgeOfKind(edges[i], threeD); });
  }
  PushInt(next);
  return 0;
}

int CtxProc::RunNextEdge() { return RunNextEdgeOf(false); }
int CtxProc::RunNextEdge3D() { return RunNextEdgeOf(true); }

int CtxProc::RunCrtEdge() {
  const std::int32_t end = PopInt(), begin = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t edge = 0;
  if (chart && CheckElement(chart, kChKindNode, begin) && CheckElement(chart, kChKindNode, end)) {
    if (const int code = ch_CreateEdge(&chart->topology, &edge, begin, end, 0, nullptr, nullptr); code != 0) {
      ReportLibraryFailure(kSiteCreateEdge, code);
      edge = 0;
    }
  }
  PushInt(edge);
  return 0;
}

int CtxProc::RunCrtEdge3D() {
  const std::int32_t depth = PopInt();
  const double b = PopDouble(), a = PopDouble();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t edge = 0;
  _xy_ point{};
  if (chart && UnitsToChartPoint(a, b, &point, chart)) {
    if (const int code = ch_CreateEdge3D(&chart->topology, &edge, 1, &point, &depth); code != 0) {
      ReportLibraryFailure(kSiteCreateEdge3D, code);
      edge = 0;
    }
  }
  PushInt(edge);
  return 0;
}

int CtxProc::RunIncEdge(bool withDepth) {
  const std::int32_t depth = withDepth ? PopInt() : kNoDepth;
  const double b = PopDouble(), a = PopDouble();
  std::int32_t position = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  _xy_ point{};
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const std::int32_t count = edgeOf(chart, edge).vertexCount();
    // A new vertex never becomes the first or the last one.
    if (position < 1 || position > count - 1) position = count - 1;
    if (UnitsToChartPoint(a, b, &point, chart)) {
      if (const int code = ch_InsertVertex(&chart->topology, edge, position - 1, point); code != 0) {
        ReportLibraryFailure(kSiteInsertVertex, code);
      } else {
        if (depth != kNoDepth) chart::model::setVertexDepth(&chart->topology, edge, position, depth);
        result = count + 1;
      }
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunIncEdge5() { return RunIncEdge(false); }
int CtxProc::RunIncEdge6() { return RunIncEdge(true); }

int CtxProc::RunIncEdge3D() {
  const std::int32_t depth = PopInt();
  const double b = PopDouble(), a = PopDouble();
  std::int32_t position = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    const std::int32_t count = record.vertexCount();
    if (position < 0 || position > count - 1) position = count - 1;
    // An edge without depths takes zero depths for its old vertices.
    const bool hasDepths = record.is3D();
    std::vector<_xy_> points;
    std::vector<std::int32_t> depths;
    points.reserve(static_cast<std::size_t>(count) + 1);
    depths.reserve(static_cast<std::size_t>(count) + 1);
    for (std::int32_t k = 0; k < count; ++k) {
      if (k == position) {
        points.push_back({});
        depths.push_back(depth);
      }
      points.push_back(record.vertices()[static_cast<std::size_t>(k)]);
      depths.push_back(hasDepths ? record.depths()[static_cast<std::size_t>(k)] : 0);
    }
    if (position >= count) {
      points.push_back({});
      depths.push_back(depth);
    }
    _xy_ point{};
    if (UnitsToChartPoint(a, b, &point, chart)) {
      points[static_cast<std::size_t>(position)] = point;
      if (const int code = ch_SetEdgeVertices(&chart->topology, edge, count + 1, points.data(), depths.data());
          code != 0)
        ReportLibraryFailure(kSiteInsertVertex3D, code);
      else
        result = count + 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunEdiEdge(bool withDepth) {
  const std::int32_t depth = withDepth ? PopInt() : kNoDepth;
  const double b = PopDouble(), a = PopDouble();
  const std::int32_t position = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    _xy_ point{};
    if (position < 0 || position >= record.vertexCount()) {
      ReportError("illegal position in the edge");
    } else if (UnitsToChartPoint(a, b, &point, chart)) {
      const bool setDepth = depth != kNoDepth && record.is3D();
      EnsureIndexes(chart);
      if (const int code = ch_MoveVertex(&chart->topology, kChKindEdge, edge, position, &point,
                                         setDepth ? &depth : nullptr);
          code != 0)
        ReportLibraryFailure(kSiteMoveVertex, code);
      else
        result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunEdiEdge5() { return RunEdiEdge(false); }
int CtxProc::RunEdiEdge6() { return RunEdiEdge(true); }

int CtxProc::RunDecEdge() {
  const std::int32_t position = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    if (!record.is3D() && (position < 1 || position > record.vertexCount() - 2)) {
      ReportError("illegal position in the edge");
    } else if (const int code = ch_DeleteVertex(&chart->topology, edge, position); code != 0) {
      ReportLibraryFailure(kSiteDeleteVertex, code);
    } else {
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetEdgeXY(bool withDepth) {
  kwxVariant* outDepth = withDepth ? &PopVarRef() : nullptr;
  kwxVariant& outB = PopVarRef();
  kwxVariant& outA = PopVarRef();
  std::int32_t position = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    const bool usable = !withDepth || record.is3D();
    position = std::min(std::max(position, 0), record.vertexCount() - 1);
    const auto at = static_cast<std::size_t>(position);
    double a = 0, b = 0;
    if (usable && record.vertexCount() > 0 && ChartPointToUnits(record.vertices()[at], &a, &b, chart)) {
      outA.InitDouble(a);
      outB.InitDouble(b);
      if (outDepth) outDepth->InitInt(record.depths()[at]);
      result = record.vertexCount();
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetEdgeXY5() { return RunGetEdgeXY(false); }
int CtxProc::RunGetEdgeXYZ() { return RunGetEdgeXY(true); }

int CtxProc::RunGetEdgeBegEnd() {
  kwxVariant& outEnd = PopVarRef();
  kwxVariant& outBegin = PopVarRef();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    const bool withNodes = record.isConnected();
    outBegin.InitInt(withNodes ? record.beginNode() : 0);
    outEnd.InitInt(withNodes ? record.endNode() : 0);
    result = record.vertexCount();
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunSetEdgeNode(bool begin) {
  const std::int32_t node = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge) && CheckElement(chart, kChKindNode, node)) {
    EnsureIndexes(chart);
    const int code = ch_SetEdgeGeometry(&chart->topology, edge, begin ? node : -1, begin ? -1 : node, -1, nullptr,
                                        nullptr);
    if (code != 0)
      ReportLibraryFailure(begin ? kSiteSetEdgeBegin : kSiteSetEdgeEnd, code);
    else
      result = edgeOf(chart, edge).vertexCount();
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunSetEdgeBeg() { return RunSetEdgeNode(true); }
int CtxProc::RunSetEdgeEnd() { return RunSetEdgeNode(false); }

int CtxProc::RunSplitEdge() {
  const double b = PopDouble(), a = PopDouble();
  const std::int32_t position = PopInt();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t made = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    _xy_ point{};
    if (record.isConnected() && position >= 1 && position <= record.vertexCount() - 1 &&
        UnitsToChartPoint(a, b, &point, chart)) {
      EnsureIndexes(chart);
      made = ch_SplitEdgeAt(chart, nullptr, edge, position - 1, &point);
    }
  }
  PushInt(made);
  return 0;
}

int CtxProc::RunSplitEdges() {
  const std::int32_t second = PopInt(), first = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart) {
    std::vector<std::int32_t> lists[2];
    bool ok = true;
    const std::int32_t arrays[2] = {first, second};
    for (int l = 0; l < 2 && ok; ++l) {
      const int count = ArrayCount(arrays[l]);
      ok = count >= 0;
      for (int k = 1; ok && k <= count; ++k) {
        const std::int32_t edge = ArrayItem(arrays[l], k).ToInt();
        ok = CheckElement(chart, kChKindEdge, edge);
        lists[l].push_back(edge);
      }
    }
    if (ok) {
      EnsureIndexes(chart);
      ch_SplitEdgesAtCrossings(chart, static_cast<std::int32_t>(lists[0].size()), lists[0].data(),
                               static_cast<std::int32_t>(lists[1].size()), lists[1].data());
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunEdgeBorder() {
  kwxVariant& ymax = PopVarRef();
  kwxVariant& xmax = PopVarRef();
  kwxVariant& ymin = PopVarRef();
  kwxVariant& xmin = PopVarRef();
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const ChExtent& box = edgeOf(chart, edge).box();
    xmin.InitDouble(box.xmin);
    ymin.InitDouble(box.ymin);
    xmax.InitDouble(box.xmax);
    ymax.InitDouble(box.ymax);
    result = 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunIsEdge3D() {
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(chart && CheckElement(chart, kChKindEdge, edge) && edgeOf(chart, edge).is3D() ? 1 : 0);
  return 0;
}

int CtxProc::RunToggle2D3D() {
  const std::int32_t edge = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kChKindEdge, edge)) {
    const auto record = edgeOf(chart, edge);
    if (record.isConnected()) {
      const int code = record.is3D() ? ch_MakeEdge2D(&chart->topology, edge) : ch_MakeEdge3D(&chart->topology, edge);

      if (code != 0)
        ReportLibraryFailure(kSiteToggle3D, code);
      else
        result = 1;
    }
  }
  PushInt(result);
  return 0;
}

// --- Attributes of nodes and edges -------------------------------------------------------

DictHandle* CtxProc::FirstDictionary(_chart_* chart) {
  DictHandle* dictionary =
      chart && chart->featureTable && chart->featureTable->dictionaryCount > 0 ? ch_ChartDictionary(chart->featureTable, 0)
                                                                               : nullptr;
  if (!dictionary) ReportError("no active dictionary");
  return dictionary;
}

int CtxProc::RunGetElementAttr(std::uint32_t kind) {
  kwxVariant& out = PopVarRef();
  const std::int32_t code = PopInt();
  const std::int32_t index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kind, index)) {
    const int length = ch_GetElementAttrLength(&chart->topology, kind, index, static_cast<std::uint16_t>(code));
    std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(length, 0)) + 8, 0);
    DictHandle* dictionary = nullptr;
    std::int16_t item = -1;
    if (length > 0 &&
        ch_GetElementAttr(&chart->topology, kind, index, static_cast<std::uint16_t>(code), value.data()) == 0 &&
        (dictionary = FirstDictionary(chart)) != nullptr) {
      item = Dict_AttrItemByCode(code, dictionary);
      if (item < 0) {
        ReportError("illegal attribute code %d", code);
      } else {
        const int type = Dict_GetAttrType(item, dictionary);
        std::string text;
        if (Dict_IsNullValue(item, dictionary, value.data())) {
          text = DICT_EMPTY_VALUE_TEXT;
        } else if (type == 1 || (type == 2 && value[0] < 2)) {
          text = std::to_string(type == 1 ? value[0] : value[1]);
        } else {
          std::vector<char> buffer(65536);
          text = Dict_FormatValue(buffer.data(), item, dictionary, value.data(), buffer.size());
        }
        SetPageText(out, text);
        result = 1;
      }
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetNodeAttr() { return RunGetElementAttr(kChKindNode); }
int CtxProc::RunGetEdgeAttr() { return RunGetElementAttr(kChKindEdge); }

int CtxProc::RunSetElementAttr(std::uint32_t kind) {
  const std::string text = PopText();
  const std::int32_t code = PopInt();
  const std::int32_t index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  DictHandle* dictionary = nullptr;
  if (chart && CheckElement(chart, kind, index) && (dictionary = FirstDictionary(chart)) != nullptr) {
    const std::int16_t item = Dict_AttrItemByCode(code, dictionary);
    const auto attrCode = static_cast<std::uint16_t>(code);
    if (item < 0) {
      ReportError("illegal attribute code %d", code);
    } else if (text.empty()) {
      result = ch_SetElementAttr(&chart->topology, kind, index, attrCode, nullptr, 0) == 0 ? 1 : 0;
    } else {
      std::vector<std::uint8_t> value(text.size() + 300, 0);
      if (Dict_ParseValue(text.c_str(), item, dictionary, value.data(), value.size()) != 0) {
        ReportError("illegal value of '%s': %s", Dict_GetItemAcronym(item, dictionary), text.c_str());
      } else {
        const int type = Dict_GetAttrType(item, dictionary);
        std::size_t length = Dict_TypeSize(type);
        if (length == 0) length = type == 2 ? static_cast<std::size_t>(value[0]) + 1 : text.size() + 1;
        if (ch_SetElementAttr(&chart->topology, kind, index, attrCode, value.data(), length) != 0)
          ReportError("cannot set %s attribute %d to %s", elementWord(kind), code, text.c_str());
        else
          result = 1;
      }
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunSetNodeAttr() { return RunSetElementAttr(kChKindNode); }
int CtxProc::RunSetEdgeAttr() { return RunSetElementAttr(kChKindEdge); }
