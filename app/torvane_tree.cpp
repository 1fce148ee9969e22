#include "app/torvane_tree.h"

#include <vector>

#include "appcore/area_soundness.h"
#include "appcore/uni_string.h"
#include "chart/model/topology.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/resource.h"

namespace {

std::u16string treeText(const CUniString& text) { return std::u16string(text.Text()); }
std::u16string decimalText(long long value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// Ring entry bits: 0x80 the ring was tested, 0x02 it is an edge (else a contour).
constexpr std::uint32_t kRingTested = 0x80;
constexpr std::uint32_t kRingIsEdge = 0x02;

}  // namespace

namespace app {

std::u16string TorvaneTree::GetAreaText(std::int32_t n) {
  const ChElementTables* tables = Tables();
  if (!tables || n <= 0 || n >= tables->areas.count) return {};
  const ChAreaRecord& area = tables->areas.records[n];
  std::u16string text = treeText(FormatAreaName(m_text, n, nullptr, 0));
  if (area.flags & kChElemMarked) text += u" phantom";
  if (!(area.flags & kChElemChecked)) return text;
  text += u" tested";
  if (area.flags & kChElemDegenerate) text += u", degenerat";
  if (!appcore::IsAreaSound(Topology(), n)) text += u", has problems";
  return text;
}

std::u16string TorvaneTree::GetAreaRingText(std::int32_t n, std::int32_t p) {
  const ChElementTables* tables = Tables();
  if (!tables || n <= 0 || n >= tables->areas.count) return {};
  const ChAreaRecord& area = tables->areas.records[n];
  if (p < 0) return u"Contours: " + decimalText(area.refCount & 0xFFFFFF);
  if (p >= area.refCount) return {};
  const ChElementRef ring = area.refs[p];
  const bool edge = ring & kRingIsEdge;
  const std::int32_t index = chRefIndex(ring);
  std::u16string text = edge ? treeText(FormatEdgeName(m_text, index, Topology(), GetNameStyle()))
                             : treeText(FormatContourName(m_text, index, nullptr, 0));
  if (!(ring & kRingTested)) return text;
  if (!(ring & 0x01)) text += u", not contour";
  if (ring & 0x20) text += u", wrong nest";
  if (ring & 0x04) text += u", crossed";
  if (ring & 0x08) text += u", touched";
  if (edge && (ring & 0x10)) text += u", reversed";
  if (edge && (ring & 0x40)) text += u", masked";
  std::uint16_t flags = 0;
  if (edge && index > 0 && index < tables->edges.count) flags = tables->edges.records[index].flags;
  if (!edge && index > 0 && index < tables->lines.count) flags = tables->lines.records[index].flags;
  if (flags & kChElemOverlapping) text += u", tightened";
  return text;
}

std::u16string TorvaneTree::GetVertexText(std::int32_t n, std::int32_t i) {
  const ChElementTables* tables = Tables();
  if (!tables || n <= 0 || n >= tables->edges.count) return {};
  const ChEdgeRecord& edge = tables->edges.records[n];
  if (i < 0 || !(edge.flags & kChEdgeConnected) || i >= edge.vertexCount) return DraskEditorTree::GetVertexText(n, i);
  // A connected edge names its ends by their nodes and always shows where a vertex lies.
  std::u16string text;
  if (i == 0) text = treeText(FormatNodeName(m_text, edge.beginNode, Topology(), GetNameStyle()));
  else if (i == edge.vertexCount - 1) text = treeText(FormatNodeName(m_text, edge.endNode, Topology(), GetNameStyle()));
  else text = u"[" + decimalText(i) + u"]";
  text += u" " + FormatPointText(edge.vertices[i]);
  if (edge.flags & kChEdge3D) text += u" : " + decimalText(chEdgeDepths(edge)[i]);
  return text;
}

void TorvaneTree::SendElementChanged(ChElementRef ref) {
  CtxSheetDoc* document = GetDocument();
  if (!document) return;
  std::vector<ChElementRef> changed{ref};
  document->UpdateAllViews(nullptr, kHintElementsChanged, &changed);
}

void TorvaneTree::NotifyNodeChanged(std::int32_t n) {
  DraskEditorTree::NotifyNodeChanged(n);
  SendElementChanged(chMakeRef(n, kChKindNode));
}

void TorvaneTree::NotifyEdgeChanged(std::int32_t n) {
  DraskEditorTree::NotifyEdgeChanged(n);
  SendElementChanged(chMakeRef(n, kChKindEdge));
}

void TorvaneTree::NotifyContourChanged(std::int32_t n) {
  DraskEditorTree::NotifyContourChanged(n);
  SendElementChanged(chMakeRef(n, kChKindLine));
}

void TorvaneTree::NotifyAreaChanged(std::int32_t n) {
  DraskEditorTree::NotifyAreaChanged(n);
  SendElementChanged(chMakeRef(n, kChKindArea));
}

void TorvaneTree::NotifyFeatureChanged(std::int32_t row) {
  DraskEditorTree::NotifyFeatureChanged(row);
  SendElementChanged(chMakeRef(row, kElemFeatureObject));
}

void TorvaneTree::OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) {
  if (hint == kHintActiveChartChanged || hint == kHintChartRemoved) {
    CtxSheetDoc* document = GetDocument();
    _chart_* active = document ? document->GetActiveChart() : nullptr;
    if (active != GetChart() || hint == kHintChartRemoved) ShowChart(nullptr);
    return;
  }
  DraskEditorTree::OnUpdate(sender, hint, object);
}

}  // namespace app
