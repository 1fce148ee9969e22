// Masking a paper-chart line under the texts and soundings of its colour:
// the border outlines of those features become scratch mask areas, the line
// is split where it crosses them, the parts inside are hidden, the masks go
// again and the line's parts are joined back where possible.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/application_proc.h"
#include "chart/algorithms/edge_merging.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/algorithms/line_masking.h"
#include "chart/geometry/rings.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/engine/pc_output.h"
#include "platform/ui/message_box.h"

namespace {

constexpr std::int32_t kClassMaskArea = 1659;
constexpr ChElementRef kRefReversed = 0x10;
constexpr std::string_view kBlack = "chblk";
constexpr std::string_view kMagenta = "chmgd";

// Line styles that mask under texts of a colour; those not listed as
// magenta mask under black texts and soundings.
constexpr std::array<std::string_view, 87> kMaskedLineStyles = {
    "canals01", "cblohd01", "cblohd02", "cblsub06", "cblsub07", "cblsub08", "cblsub09", "convyr01", "corlreef",
    "cutting1", "danger01", "dash",     "damcon02", "dott",     "duneln01", "dwldef01", "dwrtcl06", "dwrtcl07",
    "dwrtcl08", "dwrtcl18", "embank01", "feryrt02", "fshfac02", "gatcon02", "gladshor", "hillln01", "iceshor1",
    "iceshore", "locmag01", "mangshor", "marcul01", "marilim1", "marilim2", "marilim3", "navlne01", "pipsol06",
    "pipsol07", "pipsol08", "qpelevat", "qpdepcnt", "qposland", "quarry99", "radlne01", "railwy01", "rapids01",
    "rcrdef01", "rectrc09", "rectrc10", "rectrc11", "rectrc12", "roadwy01", "roadwy02", "roadwy03", "roadwy04",
    "sandshor", "sbdveg01", "slcons20", "slcons21", "smalldot", "sndwav01", "stonshor", "trainbnk", "tssbnd01",
    "wattur02", "wattur03", "wattur04", "achare51", "cblare51", "cblare52", "contzone", "custzone", "fishzone",
    "mipare04", "mipare05", "natiolnd", "natiosea", "pipare51", "pipare52", "prohbach", "prohbfsh", "prohbanf",
    "resare51", "restare1", "restare2", "splare01", "terseare", "unsare52"};
constexpr std::array<std::string_view, 36> kMagentaLineStyles = {
    "cblsub06", "cblsub08", "cblsub09", "dwldef01", "dwrtcl06", "dwrtcl07", "dwrtcl08", "dwrtcl18", "feryrt02",
    "iceshor1", "marilim2", "marilim3", "pipsol06", "pipsol07", "pipsol08", "radlne01", "rcrdef01", "tssbnd01",
    "achare51", "cblare51", "cblare52", "contzone", "custzone", "fishzone", "mipare04", "mipare05", "natiosea",
    "pipare51", "prohbach", "prohbfsh", "prohbanf", "resare51", "restare1", "restare2", "splare01", "terseare"};

bool listsStyle(const auto& styles, std::string_view style) {
  return std::find(styles.begin(), styles.end(), style) != styles.end();
}

// An attribute as text; empty when the feature lacks it.
std::string maskAttrText(const ChFeature* record, std::int16_t code) {
  char buffer[256];
  return output::GetAttrTextAnsi(code, record, buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The colour of the texts that mask the line: its own colour, else the one
// its line style masks under; empty when neither tells.
std::string maskingColourOf(const ChFeature* line) {
  if (std::string colour = maskAttrText(line, output::kAttrColour); !colour.empty()) return colour;
  const std::string style = maskAttrText(line, output::kAttrDrawingStyle);
  if (!listsStyle(kMaskedLineStyles, style)) return {};
  return std::string(listsStyle(kMagentaLineStyles, style) ? kMagenta : kBlack);
}

bool hasOffsetOrShift(const ChFeature* line) {
  for (const std::int16_t code :
       {output::kAttrOffsetFromLineStart, output::kAttrOffsetFromLineEnd, output::kAttrOffset1, output::kAttrOffset2}) {
    const output::AttrValue value = output::FindFeatureAttr(line, code);
    const std::optional<double> number = output::AttrNumber(value);
    if (number ? *number != 0.0 : std::strtod(maskAttrText(line, code).c_str(), nullptr) != 0.0) return true;
  }
  return false;
}

// The mark may be stored as a number or as text; either reads as 1.
bool isMarkedNeverToMask(const ChFeature* record) {
  const std::optional<double> number = output::AttrNumber(output::FindFeatureAttr(record, output::kAttrHiddenMark));
  return number ? *number == 1.0 : maskAttrText(record, output::kAttrHiddenMark) == "1";
}

bool takesPartInMask(const ChFeature* record, std::string_view colour) {
  const int objectClass = ch_GetFeatureCode(record);
  const bool byColour =
      (objectClass == output::kClassTextObject && maskAttrText(record, output::kAttrColour) == colour) ||
      (objectClass == output::kClassSounding && colour == kBlack);
  return byColour && !isMarkedNeverToMask(record);
}

bool boxesMeet(const ChExtent& a, const ChExtent& b) {
  return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

std::int32_t refIndex(ChElementRef ref) { return static_cast<std::int32_t>(ref >> 8); }

}  // namespace

std::vector<ChElementRef> ApplicationProc::FeatureLineRefs(_chart_* chart, ChFeature* record) {
  const ChElementRef* ref = ch_GetFeatureGeomRef(record);
  if (!ref) return {};
  if ((*ref & 0xF) == kChKindEdge) return {(*ref >> 8) << 8};
  if ((*ref & 0xF) == kChKindLine) return LineRefs(chart->topology, refIndex(*ref));
  return {};
}

std::vector<std::int32_t> ApplicationProc::CreateMaskFeatures(_chart_* chart, const ChExtent& lineBox,
                                                              std::string_view colour,
                                                              std::vector<std::int32_t>& maskEdges) {
  std::vector<std::int32_t> masks;
  std::vector<std::int32_t> rows;
  for (ChFeature* record = ch_NextFeature(chart->featureTable, nullptr); record;
       record = ch_NextFeature(chart->featureTable, record))
    if (takesPartInMask(record, colour)) rows.push_back(ch_FeatureRow(chart->featureTable, record));
  static constexpr AreaEditSites kMaskSites{0, 0, 0, 0, 0};
  for (const std::int32_t row : rows) {
    const std::vector<std::int32_t> edges = CreateBorderEdges(chart, row);
    EnsureIndexes(chart);
    for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge) {
      if (!boxesMeet(chart::model::Elements(&chart->topology).edges()[*edge].box(), lineBox)) {
        ch_DeleteEdgeAndNodes(&chart->topology, *edge);
        continue;
      }
      const std::int32_t mask = CreateFeatureByCode(chart, kClassMaskArea);
      if (mask == 0) {  // reported; no outline is left behind without its mask
        ch_DeleteEdgeAndNodes(&chart->topology, *edge);
        continue;
      }
      maskEdges.push_back(*edge);
      masks.push_back(mask);
      InsertEdgeIntoFeatureArea(chart, CheckFeature(chart, mask), *edge, 0, 0, 0, kMaskSites);
    }
  }
  return masks;
}

bool ApplicationProc::IsUncutMask(_chart_* chart, std::int32_t mask) {
  ChFeature* record = CheckFeature(chart, mask);
  const ChElementRef* ref = record ? ch_GetFeatureGeomRef(record) : nullptr;
  if (!ref || (*ref & 0xF) != kChKindArea) return false;
  bool ok = false;
  const std::vector<ChElementRef> refs = FlatEdgeRefs(chart->topology, refIndex(*ref), &ok);
  if (!ok || refs.size() != 1) return false;
  const auto border = chart::model::Elements(&chart->topology).edges()[refIndex(refs.front())];
  return border.vertexCount() == 5 && border.isConnected() && border.beginNode() == border.endNode();
}

void ApplicationProc::DeleteMaskFeature(_chart_* chart, std::int32_t mask) {
  ChFeature* record = CheckFeature(chart, mask);
  if (!record) return;
  const ChElementRef* ref = ch_GetFeatureGeomRef(record);
  const ChElementRef geometry = ref ? *ref : 0;
  std::vector<std::int32_t> edges, nodes;
  bool ok = false;
  if ((geometry & 0xF) == kChKindArea)
    for (const ChElementRef edgeRef : FlatEdgeRefs(chart->topology, refIndex(geometry), &ok)) {
      const std::int32_t edge = refIndex(edgeRef);
      edges.push_back(edge);
      const auto border = chart::model::Elements(&chart->topology).edges()[edge];
      if (!border.isConnected()) continue;
      for (const std::int32_t node : {border.beginNode(), border.endNode()})
        if (std::find(nodes.begin(), nodes.end(), node) == nodes.end()) nodes.push_back(node);
    }
  EnsureIndexes(chart);
  if (ch_DeleteFeature(chart, mask - 1) != 0) return;
  if ((geometry & 0xF) == kChKindArea)
    ch_DeleteElement(&chart->topology, kChKindArea, refIndex(geometry), kChCascadeLines);
  for (const std::int32_t edge : edges) ch_DeleteEdge(&chart->topology, edge);
  for (const std::int32_t node : nodes) ch_DeleteNode(&chart->topology, node);
}

void ApplicationProc::HideLineUnderMasks(_chart_* chart, std::uint32_t dataset, ChFeature* line,
                                         const std::vector<std::int32_t>& masks) {
  const ChElementRef* ref = ch_GetFeatureGeomRef(line);
  if (!ref || (*ref & 0xF) != kChKindLine) return;  // a lone edge has no entries to mark
  EnsureIndexes(chart);
  SetEdgesHiddenInLine(&chart->topology, refIndex(*ref), [&](std::int32_t edge) {
    return std::any_of(masks.begin(), masks.end(),
                       [&](std::int32_t mask) { return EdgeAreaPosition(dataset, mask, edge) == 1; });
  }, true);
}

void ApplicationProc::MergeLinePieces(_chart_* chart, ChFeature* line) {
  const ChElementRef* ref = ch_GetFeatureGeomRef(line);
  if (ref && (*ref & 0xF) == kChKindLine) ::MergeLinePieces(chart, refIndex(*ref));
}

int ApplicationProc::MaskLine(std::uint32_t dataset, std::int32_t feature) {
  _chart_* chart = DatasetOf(dataset);
  ChFeature* line = chart ? CheckFeature(chart, feature) : nullptr;
  if (!line || !output::IsPaperChart(chart)) return 0;
  const std::vector<ChElementRef> lineRefs = FeatureLineRefs(chart, line);
  if (lineRefs.empty()) return 0;
  const auto edges = chart::model::Elements(&chart->topology).edges();
  ChExtent lineBox = edges[refIndex(lineRefs.front())].box();
  for (const ChElementRef element : lineRefs) {
    const ChExtent& box = edges[refIndex(element)].box();

    lineBox = {std::min(lineBox.xmin, box.xmin), std::min(lineBox.ymin, box.ymin), std::max(lineBox.xmax, box.xmax),
               std::max(lineBox.ymax, box.ymax)};
  }
  const std::string colour = maskingColourOf(line);
  if (colour.empty()) return 0;
  if (hasOffsetOrShift(line) &&
      platform::ui::messageBox("This line contains offsets and/or shifts and may be masked improperly...\n"
                               "Mask it anyway?",
                               {}, platform::ui::kYesNo | platform::ui::kIconQuestion) == platform::ui::kIdNo)
    return 0;

  std::vector<std::int32_t> maskEdges;
  std::vector<std::int32_t> masks = CreateMaskFeatures(chart, lineBox, colour, maskEdges);
  if (maskEdges.empty()) return 0;
  line = ch_FeatureAt(chart->featureTable, feature - 1);  // new rows may have moved the table
  // The line's parts are cut where the mask outlines cross them.
  std::vector<std::int32_t> lineEdges;
  for (const ChElementRef element : FeatureLineRefs(chart, line)) lineEdges.push_back(refIndex(element));
  EnsureIndexes(chart);
  ch_SplitEdgesAtCrossings(chart, static_cast<std::int32_t>(lineEdges.size()), lineEdges.data(),
                           static_cast<std::int32_t>(maskEdges.size()), maskEdges.data());
  // A mask the line does not cross hides nothing of it.
  for (auto mask = masks.rbegin(); mask != masks.rend();) {
    if (IsUncutMask(chart, *mask)) {
      DeleteMaskFeature(chart, *mask);
      mask = decltype(mask)(masks.erase(std::next(mask).base()));
    } else {
      ++mask;
    }
  }
  if (masks.empty()) return 0;
  HideLineUnderMasks(chart, dataset, line, masks);
  for (auto mask = masks.rbegin(); mask != masks.rend(); ++mask) DeleteMaskFeature(chart, *mask);
  MergeLinePieces(chart, line);
  return 1;
}

int ApplicationProc::RunMaskLine() {
  const std::int32_t feature = PopInt();
  PushInt(MaskLine(static_cast<std::uint32_t>(PopInt()), feature));
  return 0;
}
