// CtxProc's handle built-ins for lines and areas, and the geometry of
// features: binding nodes, edges, lines and areas to features and reading,
// editing and dropping it.

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bridge/ctx_proc.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr int kSiteInsertEdge = 4897;
constexpr int kSiteEditLine = 12372;
constexpr int kSiteIncArea = 12497;
constexpr int kSiteEditArea = 12527;
constexpr int kSiteEditFeatureLine = 11424;
constexpr int kSiteReverseLine = 11662;
constexpr std::uint32_t kReversed = 0x10;
constexpr std::uint32_t kRingIsEdge = 2;

using RefList = std::vector<ChElementRef>;

std::int32_t indexOf(ChElementRef ref) { return static_cast<std::int32_t>(ref >> 8); }
ChElementRef entry(std::int32_t index, std::uint32_t flags) {
  return (static_cast<ChElementRef>(index) << 8) | (flags & 0xFF);
}

}  // namespace

// --- Shared steps ----------------------------------------------------------------------------

std::vector<ChElementRef> CtxProc::LineRefs(const ChTopology& topology, std::int32_t line) {
  const ChLineRecord& record = topology.tables->lines.records[line];
  return RefList(record.refs, record.refs + record.refCount);
}

std::vector<ChElementRef> CtxProc::AreaRefs(const ChTopology& topology, std::int32_t area) {
  const ChAreaRecord& record = topology.tables->areas.records[area];
  return RefList(record.refs, record.refs + record.refCount);
}

std::vector<ChElementRef> CtxProc::FlatEdgeRefs(const ChTopology& topology, std::int32_t area, bool* ok) {
  std::int32_t count = 0;
  ChElementRef* list = ch_GetEdgeRefs(&topology, area, -1, nullptr, &count);
  *ok = list != nullptr;
  if (!list) return {};
  RefList refs(list, list + count);
  Tool_HeapFree(Tool_ProcessHeap(), list);
  for (ChElementRef& ref : refs) ref &= ~static_cast<ChElementRef>(0x80);
  return refs;
}

std::int32_t CtxProc::InsertEdgeIntoLine(_chart_* chart, std::int32_t line, std::int32_t position,
                                         std::int32_t edge, std::uint32_t flags) {
  ChTopology& topology = chart->topology;
  RefList refs = LineRefs(topology, line);
  const auto count = static_cast<std::int32_t>(refs.size());
  if (position < 0 || position > count + 1) position = count + 1;
  if (position == 0) {
    refs.push_back(entry(edge, flags));
    // Chain the whole list: each pass chains what the one before left.
    for (std::int32_t first = 0; first < static_cast<std::int32_t>(refs.size());) {
      const std::int32_t length =
          ch_ChainEdgeRefs(&topology, static_cast<std::int32_t>(refs.size()) - first, refs.data() + first);
      first += std::max(length, 1);
    }
  } else {
    refs.insert(refs.begin() + (position - 1), entry(edge, flags));
  }
  EnsureIndexes(chart);
  if (const int code = ch_EditLine(&topology, line, static_cast<std::int32_t>(refs.size()), refs.data()); code != 0) {
    ReportLibraryFailure(kSiteInsertEdge, code);
    return 0;
  }
  return count + 1;
}

// --- Lines and areas --------------------------------------------------------------------------

int CtxProc::RunCompositeCount(std::uint32_t kind) {
  _chart_* chart = DatasetOf(PopHandle());
  const ChElementTables* t = chart ? chart->topology.tables : nullptr;
  PushInt(!t ? 0 : kind == kChKindLine ? t->lines.live : t->areas.live);
  return 0;
}

int CtxProc::RunNextComposite(std::uint32_t kind) {
  const std::int32_t after = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t next = 0;
  if (chart && chart->topology.tables) {
    const ChElementTables& t = *chart->topology.tables;
    const std::int32_t count = kind == kChKindLine ? t.lines.count : t.areas.count;
    for (std::int32_t i = std::max(after, 0) + 1; !next && i < count; ++i)
      if (IsLiveElement(chart, kind, i)) next = i;
  }
  PushInt(next);
  return 0;
}

int CtxProc::RunCreateComposite(std::uint32_t kind) {
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t index = 0;
  if (chart) {
    const int code = kind == kChKindLine ? ch_CreateLine(&chart->topology, &index, 0, nullptr)
                                         : ch_CreateArea(&chart->topology, &index, 0, nullptr);
    if (code != 0) index = 0;
  }
  PushInt(index);
  return 0;
}

int CtxProc::RunIncLine() {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t edge = PopInt(), position = PopInt(), line = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  if (chart && CheckElement(chart, kChKindLine, line) && CheckElement(chart, kChKindEdge, edge))
    result = InsertEdgeIntoLine(chart, line, position, edge, flags);
  PushInt(result);
  return 0;
}

int CtxProc::RunIncArea() {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t element = PopInt(), position = PopInt(), area = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  if (chart && CheckElement(chart, kChKindArea, area)) {
    RefList refs = AreaRefs(chart->topology, area);
    const auto count = static_cast<std::int32_t>(refs.size());
    const std::int32_t at = position < 1 || position > count + 1 ? count : position - 1;
    refs.insert(refs.begin() + at, entry(element, flags));
    EnsureIndexes(chart);
    if (const int code = ch_EditArea(&chart->topology, area, count + 1, refs.data()); code != 0)
      ReportLibraryFailure(kSiteIncArea, code);
    else
      result = count + 1;
  }
  PushInt(result);
  return 0;
}

int CtxProc::EditRefList(_chart_* chart, std::uint32_t kind, std::int32_t index, std::int32_t element,
                         std::int32_t replacement, std::uint32_t flags, int site) {
  RefList refs = kind == kChKindLine ? LineRefs(chart->topology, index) : AreaRefs(chart->topology, index);
  const auto found =
      std::find_if(refs.begin(), refs.end(), [&](ChElementRef ref) { return indexOf(ref) == element; });
  if (found == refs.end()) return 0;
  if (replacement == 0)
    refs.erase(found);
  else
    *found = entry(replacement, flags);
  EnsureIndexes(chart);
  const auto n = static_cast<std::int32_t>(refs.size());
  const int code = kind == kChKindLine ? ch_EditLine(&chart->topology, index, n, refs.data())
                                       : ch_EditArea(&chart->topology, index, n, refs.data());
  if (code != 0) {
    ReportLibraryFailure(site, code);
    return 0;
  }
  return 1;
}

int CtxProc::RunEditComposite(std::uint32_t kind) {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t replacement = PopInt(), element = PopInt(), index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (chart && CheckElement(chart, kind, index))
    result = EditRefList(chart, kind, index, element, replacement, flags,
                         kind == kChKindLine ? kSiteEditLine : kSiteEditArea);
  PushInt(result);
  return 0;
}

int CtxProc::RunGetComposite(std::uint32_t kind) {
  kwxVariant& outFlags = PopVarRef();
  kwxVariant& outElement = PopVarRef();
  std::int32_t n = PopInt();
  const std::int32_t index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  if (chart && CheckElement(chart, kind, index)) {
    const RefList refs = kind == kChKindLine ? LineRefs(chart->topology, index) : AreaRefs(chart->topology, index);
    if (!refs.empty()) {
      n = std::min(std::max(n, 1), static_cast<std::int32_t>(refs.size()));
      const ChElementRef ref = refs[static_cast<std::size_t>(n - 1)];
      outElement.InitInt(indexOf(ref));
      outFlags.InitInt(static_cast<std::int32_t>(ref & 0xFF));
      result = static_cast<std::int32_t>(refs.size());
    }
  }
  PushInt(result);
  return 0;
}

bool CtxProc::ElementBox(_chart_* chart, ChElementRef ref, ChExtent& box) {
  const ChElementTables& t = *chart->topology.tables;
  const std::int32_t index = indexOf(ref);
  const std::uint32_t kind = ref & 0xF;
  if (kind == kChKindNode) {
    const ChNodeRecord& node = t.nodes.records[index];
    box = {node.x, node.y, node.x, node.y};
    return true;
  }
  if (kind == kChKindEdge) {
    box = t.edges.records[index].box;
    return true;
  }
  if (kind == kChKindLine) {
    box = t.lines.records[index].box;
    return true;
  }
  if (kind == kChKindArea) {
    const ChAreaRecord& area = t.areas.records[index];
    if (area.refCount == 0) return false;
    // The outer ring's box.
    const ChElementRef ring = area.refs[0];
    return ElementBox(chart, (ring & kRingIsEdge) ? entry(indexOf(ring), kChKindEdge) : entry(indexOf(ring), kChKindLine),
                      box);
  }
  return false;
}

int CtxProc::PushBox(bool ok, const ChExtent& box, kwxVariant* out[4]) {
  if (ok) {
    out[0]->InitDouble(box.xmin);
    out[1]->InitDouble(box.ymin);
    out[2]->InitDouble(box.xmax);
    out[3]->InitDouble(box.ymax);
  }
  PushInt(ok ? 1 : 0);
  return 0;
}

int CtxProc::RunCompositeBorder(std::uint32_t kind) {
  kwxVariant* out[4];
  for (int k = 4; k-- > 0;) out[k] = &PopVarRef();
  const std::int32_t index = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  ChExtent box{};
  const bool ok = chart && CheckElement(chart, kind, index) && ElementBox(chart, entry(index, kind), box);
  return PushBox(ok, box, out);
}

int CtxProc::RunAssembleSegment() {
  const std::int32_t array = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  const int count = chart ? ArrayCount(array) : -1;
  RefList refs;
  bool ok = count >= 0;
  for (int k = 1; ok && k <= count; ++k) {
    const std::int32_t value = ArrayItem(array, k).ToInt();
    const std::int32_t edge = std::abs(value);
    ok = CheckElement(chart, kChKindEdge, edge);
    refs.push_back(entry(edge, kChKindEdge | (value < 0 ? kReversed : 0)));
  }
  if (ok && !refs.empty()) {
    result = ch_ChainEdgeRefs(&chart->topology, static_cast<std::int32_t>(refs.size()), refs.data());
    for (int k = 1; k <= count; ++k) {
      const ChElementRef ref = refs[static_cast<std::size_t>(k - 1)];
      kwxVariant value;
      value.InitInt((ref & kReversed) ? -indexOf(ref) : indexOf(ref));
      if (kwxVarArray* items = ArrayFromHandle(array)) items->items[static_cast<std::size_t>(k - 1)].Assign(value);
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunLineNum() { return RunCompositeCount(kChKindLine); }
int CtxProc::RunAreaNum() { return RunCompositeCount(kChKindArea); }
int CtxProc::RunNextLine() { return RunNextComposite(kChKindLine); }
int CtxProc::RunNextArea() { return RunNextComposite(kChKindArea); }
int CtxProc::RunCrtLine() { return RunCreateComposite(kChKindLine); }
int CtxProc::RunCrtArea() { return RunCreateComposite(kChKindArea); }
int CtxProc::RunEdiLine() { return RunEditComposite(kChKindLine); }
int CtxProc::RunEdiArea() { return RunEditComposite(kChKindArea); }
int CtxProc::RunGetLine() { return RunGetComposite(kChKindLine); }
int CtxProc::RunGetArea() { return RunGetComposite(kChKindArea); }
int CtxProc::RunDelLine() { return RunDeleteElement(kChKindLine); }
int CtxProc::RunDelArea() { return RunDeleteElement(kChKindArea); }
int CtxProc::RunLineBorder() { return RunCompositeBorder(kChKindLine); }
int CtxProc::RunAreaBorder() { return RunCompositeBorder(kChKindArea); }
int CtxProc::RunUpdateLine() { return RunUpdateElement(kChKindLine); }
int CtxProc::RunUpdateArea() { return RunUpdateElement(kChKindArea); }

// --- Feature geometry -------------------------------------------------------------------------

void CtxProc::RecomputeGroup(_chart_* chart, ChFeature* record) {
  DictHandle* own = FeatureDictionary(chart, record);
  const int version = own ? Dict_GetVersion(own) : 0;
  DictHandle* auxiliary = version == 2   ? ch_FindDictionary("S57_2Aux")
                          : version == 3 ? ch_FindDictionary("S57_3Aux")
                                         : own;
  ch_SetFeatureTG(record, static_cast<std::uint8_t>(auxiliary ? ch_DefaultFeatureGroup(record, auxiliary,
                                                                                        chart->featureTable)
                                                              : 2));
}

bool CtxProc::BindGeometry(_chart_* chart, ChFeature* record, ChElementRef ref) {
  EnsureIndexes(chart);
  if (const int code = ch_SetFeatureGeometry(record, 1, &ref, chart); code != 0) {
    ReportError("LB_AddObjGeometry() return %d", code);
    return false;
  }
  RecomputeGroup(chart, record);
  return true;
}

bool CtxProc::UnbindGeometry(_chart_* chart, ChFeature* record) {
  EnsureIndexes(chart);
  if (const int code = ch_UnlinkFeatureGeometry(record, nullptr, chart); code != 0) {
    ReportError("LB_DelObjGeometry() return %d", code);
    return false;
  }
  RecomputeGroup(chart, record);
  return true;
}

int CtxProc::RunSetFeatureElement(std::uint32_t kind) {
  const std::int32_t index = PopInt(), handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  if (record && CheckElement(chart, kind, index)) {
    const ChElementRef* current = ch_GetFeatureGeomRef(record);
    std::uint32_t bits = kind;
    if (kind == kChKindEdge && (chart->topology.tables->edges.records[index].flags & kChEdge3D)) bits |= 0x20;
    if (current && ((*current & 0xF) != kind)) {
      ReportError("feature has another type of geometry");
    } else if ((!current || UnbindGeometry(chart, record)) && BindGeometry(chart, record, entry(index, bits))) {
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunGetFeatureElement(std::uint32_t kind) {
  kwxVariant& out = PopVarRef();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    if (ref && (*ref & 0xF) == kind) {
      out.InitInt(indexOf(*ref));
      result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunSetFeatureNode() { return RunSetFeatureElement(kChKindNode); }
int CtxProc::RunSetFeatureEdge() { return RunSetFeatureElement(kChKindEdge); }
int CtxProc::RunSetFeatureLine() { return RunSetFeatureElement(kChKindLine); }
int CtxProc::RunSetFeatureArea() { return RunSetFeatureElement(kChKindArea); }
int CtxProc::RunGetFeatureNode() { return RunGetFeatureElement(kChKindNode); }
int CtxProc::RunGetFeatureEdge() { return RunGetFeatureElement(kChKindEdge); }
int CtxProc::RunGetFeatureLine3() { return RunGetFeatureElement(kChKindLine); }
int CtxProc::RunGetFeatureArea3() { return RunGetFeatureElement(kChKindArea); }

int CtxProc::RunGetFeatureLine5() {
  kwxVariant& outFlags = PopVarRef();
  kwxVariant& outEdge = PopVarRef();
  std::int32_t n = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    const std::uint32_t kind = ref ? (*ref & 0xF) : 0;
    if (kind == kChKindEdge) {
      outEdge.InitInt(indexOf(*ref));
      outFlags.InitInt(0);
      result = 1;
    } else if (kind == kChKindLine) {
      const RefList refs = LineRefs(chart->topology, indexOf(*ref));
      if (!refs.empty()) {
        n = std::min(std::max(n, 1), static_cast<std::int32_t>(refs.size()));
        outEdge.InitInt(indexOf(refs[static_cast<std::size_t>(n - 1)]));
        outFlags.InitInt(static_cast<std::int32_t>(refs[static_cast<std::size_t>(n - 1)] & 0xFF));
        result = static_cast<std::int32_t>(refs.size());
      }
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunIncFeatureLine() {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t edge = PopInt(), position = PopInt(), handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  const bool usable = record && CheckElement(chart, kChKindEdge, edge);
  PushInt(usable ? InsertEdgeIntoFeatureLine(chart, record, edge, position, flags) : 0);
  return 0;
}

std::int32_t CtxProc::InsertEdgeIntoFeatureLine(_chart_* chart, ChFeature* record, std::int32_t edge,
                                                std::int32_t position, std::uint32_t flags) {
  std::int32_t result = 0;
  {
    const ChElementRef* current = ch_GetFeatureGeomRef(record);
    const ChElementRef geometry = current ? *current : 0;
    const std::uint32_t kind = geometry & 0xF;
    // A new line holding one edge, bound to the feature in place of what it had.
    const auto newLine = [&](ChElementRef first, std::int32_t& line) {
      if (const int code = ch_CreateLine(&chart->topology, &line, 1, &first); code != 0) {
        ReportError("m_AddLine() return %d", code);
        return false;
      }
      if ((current && !UnbindGeometry(chart, record)) || !BindGeometry(chart, record, entry(line, kChKindLine))) {
        ch_DeleteLine(&chart->topology, line);
        return false;
      }
      return true;
    };
    std::int32_t line = 0;
    if (!current) {
      result = newLine(entry(edge, flags), line) ? 1 : 0;
    } else if (kind == kChKindLine) {
      result = InsertEdgeIntoLine(chart, indexOf(geometry), position, edge, flags);
    } else if (kind == kChKindEdge && !(geometry & 0x20)) {
      if (indexOf(geometry) == edge)
        ReportError("edge %d already presents in the line", edge);
      else if (newLine(entry(indexOf(geometry), 0), line))
        result = InsertEdgeIntoLine(chart, line, position, edge, flags);
    } else {
      ReportError("feature has another type of geometry");
    }
  }
  return result;
}

int CtxProc::RunEdiFeatureLine() {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t replacement = PopInt(), edge = PopInt(), handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    if (!ref || (*ref & 0xF) != kChKindLine)
      ReportError("feature has another type of geometry");
    else
      result = EditRefList(chart, kChKindLine, indexOf(*ref), edge, replacement, flags, kSiteEditFeatureLine);
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunReassemble() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    const std::uint32_t kind = ref ? (*ref & 0xF) : 0;
    EnsureIndexes(chart);
    if (kind == kChKindLine)
      result = ch_ReassembleLine(&chart->topology, indexOf(*ref)) == 0 ? 1 : 0;
    else if (kind == kChKindArea)
      result = ch_ReassembleArea(&chart->topology, indexOf(*ref)) == 0 ? 1 : 0;
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunReverseLine() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    if (ref && (*ref & 0xF) == kChKindLine) {
      const std::int32_t line = indexOf(*ref);
      RefList refs = LineRefs(chart->topology, line);
      ch_ReverseEdgeRefs(static_cast<std::int32_t>(refs.size()), refs.data());
      EnsureIndexes(chart);
      if (const int code = ch_EditLine(&chart->topology, line, static_cast<std::int32_t>(refs.size()), refs.data());
          code != 0)
        ReportLibraryFailure(kSiteReverseLine, code);
      else
        result = 1;
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunDropMetric() {
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  PushInt(DropMetricOf(chart, handle));
  return 0;
}

int CtxProc::DropMetricOf(_chart_* chart, std::int32_t handle) {
  int result = 0;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(record);
    if (!ref) {
      result = 1;
    } else {
      const ChElementRef geometry = *ref;
      if (UnbindGeometry(chart, record)) {
        const std::uint32_t kind = geometry & 0xF;
        const std::int32_t index = indexOf(geometry);
        const bool edgeWithNodes = kind == kChKindEdge && IsLiveElement(chart, kChKindEdge, index) &&
                                   (chart->topology.tables->edges.records[index].flags & kChEdgeConnected);
        if (!edgeWithNodes) ch_DeleteElement(&chart->topology, kind, index, 15);
        result = 1;
      }
    }
  }
  return result;
}

int CtxProc::RunFeatureBorder() {
  kwxVariant* out[4];
  for (int k = 4; k-- > 0;) out[k] = &PopVarRef();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  ChExtent box{};
  bool ok = false;
  if (ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr)
    if (const ChElementRef* ref = ch_GetFeatureGeomRef(record)) ok = ElementBox(chart, *ref, box);
  return PushBox(ok, box, out);
}

// --- Area features ---------------------------------------------------------------------------

namespace {

constexpr int kSiteFlatList = 9610;
constexpr int kSiteNewRingLine = 9628;
constexpr int kSiteNewRingList = 9636;
constexpr int kSiteEdgeRingLine = 9649;
constexpr int kSiteEdgeRingList = 9657;
constexpr int kSiteEdgeRingChange = 11471;
constexpr int kSiteEmptiedRing = 11507;
constexpr int kSiteChangedRingLine = 11515;
constexpr int kSiteRebuildLine = 5145;
constexpr int kSiteRebuildArea = 5156;
constexpr std::uint16_t kOrientation = 0x200;

}  // namespace

std::int32_t CtxProc::RebuildArea(_chart_* chart, std::int32_t area, RefList refs) {
  ChTopology& topology = chart->topology;
  const RefList oldRings = AreaRefs(topology, area);
  std::vector<std::int32_t> made(refs.size() + 2, 0);
  RefList work = refs;
  const std::int32_t madeCount =
      ch_AssembleRings(&topology, made.data(), static_cast<std::int32_t>(work.size()), work.data());
  RefList rings;
  std::vector<std::int32_t> usedEdges;
  for (std::int32_t k = 0; k < madeCount; ++k) {
    for (ChElementRef ring : AreaRefs(topology, made[static_cast<std::size_t>(k)])) {
      rings.push_back(ring);
      if (ring & kRingIsEdge) {
        usedEdges.push_back(indexOf(ring));
      } else {
        for (ChElementRef ref : LineRefs(topology, indexOf(ring))) usedEdges.push_back(indexOf(ref));
      }
    }
  }
  // What the rings left over becomes lines of its own, appended as rings.
  RefList rest;
  for (auto it = refs.rbegin(); it != refs.rend(); ++it)
    if (std::find(usedEdges.begin(), usedEdges.end(), indexOf(*it)) == usedEdges.end()) rest.push_back(*it);
  for (std::int32_t first = 0; first < static_cast<std::int32_t>(rest.size());) {
    const std::int32_t length = std::max(
        ch_ChainEdgeRefs(&topology, static_cast<std::int32_t>(rest.size()) - first, rest.data() + first), 1);
    std::int32_t line = 0;
    if (const int code = ch_CreateLine(&topology, &line, length, rest.data() + first); code != 0) {
      ReportLibraryFailure(kSiteRebuildLine, code);
      return 0;
    }
    rings.push_back(entry(line, 0));
    first += length;
  }
  EnsureIndexes(chart);
  if (const int code = ch_EditArea(&topology, area, static_cast<std::int32_t>(rings.size()), rings.data()); code != 0) {
    ReportLibraryFailure(kSiteRebuildArea, code);
    return 0;
  }
  for (std::int32_t k = 0; k < madeCount; ++k) ch_DeleteArea(&topology, made[static_cast<std::size_t>(k)]);
  for (ChElementRef ring : oldRings)
    if (!(ring & kRingIsEdge)) ch_DeleteElement(&topology, kChKindLine, indexOf(ring), kChCascadeLines);
  return static_cast<std::int32_t>(rings.size());
}

int CtxProc::RunIncFeatureArea() {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t edge = PopInt(), position = PopInt(), ringNumber = PopInt(), handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  static constexpr AreaEditSites kSites{kSiteFlatList, kSiteNewRingLine, kSiteNewRingList, kSiteEdgeRingLine,
                                        kSiteEdgeRingList};
  const bool usable = record && CheckElement(chart, kChKindEdge, edge);
  PushInt(usable ? InsertEdgeIntoFeatureArea(chart, record, edge, ringNumber, position, flags, kSites) : 0);
  return 0;
}

std::int32_t CtxProc::InsertEdgeIntoFeatureArea(_chart_* chart, ChFeature* record, std::int32_t edge,
                                                std::int32_t ringNumber, std::int32_t position, std::uint32_t flags,
                                                const AreaEditSites& sites) {
  std::int32_t result = 0;
  ChTopology& topology = chart->topology;
  const ChElementRef* current = ch_GetFeatureGeomRef(record);
  if (current && (*current & 0xF) != kChKindArea) {
    ReportError("feature has another type of geometry");
    return 0;
  }
  const auto newLine = [&](ChElementRef first, int site, std::int32_t& line) {
    if (const int code = ch_CreateLine(&topology, &line, 1, &first); code != 0) {
      site ? ReportLibraryFailure(site, code) : ReportError("m_AddLine() return %d", code);
      return false;
    }
    return true;
  };
  std::int32_t line = 0;
  if (!current) {
    std::int32_t area = 0;
    if (newLine(entry(edge, flags), 0, line)) {
      const ChElementRef ring = entry(line, 0);
      if (const int code = ch_CreateArea(&topology, &area, 1, &ring); code != 0)
        ReportError("m_AddFace() return %d", code);
      else if (BindGeometry(chart, record, entry(area, kChKindArea)))
        result = 1;
    }
    return result;
  }
  const std::int32_t area = indexOf(*current);
  RefList rings = AreaRefs(topology, area);
  const auto ringCount = static_cast<std::int32_t>(rings.size());
  if (ringNumber == 0) {
    bool ok = false;
    RefList flat = FlatEdgeRefs(topology, area, &ok);
    if (!ok) {
      ReportError("%s at %d returns NULL", "VADEzaz", sites.flatList);
    } else {
      const auto count = static_cast<std::int32_t>(flat.size());
      const std::int32_t at = position < 1 || position > count + 1 ? count : position - 1;
      flat.insert(flat.begin() + at, entry(edge, kChKindEdge));
      result = RebuildArea(chart, area, flat);
    }
  } else if (ringNumber >= 1 && ringNumber <= ringCount) {
    ChElementRef& ring = rings[static_cast<std::size_t>(ringNumber - 1)];
    if (!(ring & kRingIsEdge)) {
      result = InsertEdgeIntoLine(chart, indexOf(ring), position, edge, flags);
    } else if (newLine(entry(indexOf(ring), ring & kReversed), sites.edgeRingLine, line)) {
      ring = entry(line, 0);
      EnsureIndexes(chart);
      if (const int code = ch_EditArea(&topology, area, ringCount, rings.data()); code != 0)
        ReportLibraryFailure(sites.edgeRingList, code);
      else
        result = InsertEdgeIntoLine(chart, line, position, edge, flags);
    }
  } else if (newLine(entry(edge, flags), sites.newRingLine, line)) {
    rings.push_back(entry(line, 0));
    EnsureIndexes(chart);
    if (const int code = ch_EditArea(&topology, area, ringCount + 1, rings.data()); code != 0)
      ReportLibraryFailure(sites.newRingList, code);
    else
      result = ringCount + 1;
  }
  return result;
}

bool CtxProc::RingRunsAsStored(_chart_* chart, ChElementRef ring, bool forward) {
  const ChElementTables& t = *chart->topology.tables;
  const std::uint16_t flags =
      (ring & kRingIsEdge) ? t.edges.records[indexOf(ring)].flags : t.lines.records[indexOf(ring)].flags;
  return ((flags & kOrientation) != 0) == forward;
}

int CtxProc::RunGetFeatureArea6() {
  kwxVariant& outFlags = PopVarRef();
  kwxVariant& outEdge = PopVarRef();
  const std::int32_t position = PopInt();
  std::int32_t ringNumber = PopInt();
  const std::int32_t handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  std::int32_t result = 0;
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  const ChElementRef* geometry = record ? ch_GetFeatureGeomRef(record) : nullptr;
  if (record && (!geometry || (*geometry & 0xF) != kChKindArea)) {
    ReportError("feature has another type of geometry");
  } else if (record) {
    const RefList rings = AreaRefs(chart->topology, indexOf(*geometry));
    const auto ringCount = static_cast<std::int32_t>(rings.size());
    // The entries of one ring in its natural direction.
    const auto ringEntries = [&](std::int32_t r, bool asStored) {
      const ChElementRef ring = rings[static_cast<std::size_t>(r)];
      RefList refs = (ring & kRingIsEdge) ? RefList{entry(indexOf(ring), 0)} : LineRefs(chart->topology, indexOf(ring));
      if (!asStored) ch_ReverseEdgeRefs(static_cast<std::int32_t>(refs.size()), refs.data());
      return refs;
    };
    const auto assign = [&](ChElementRef ref) {
      outEdge.InitInt(indexOf(ref));
      outFlags.InitInt(static_cast<std::int32_t>(ref & kReversed));
    };
    if (ringCount == 0) {
      result = 0;
    } else if (ringNumber != 0) {
      ringNumber = std::min(std::max(ringNumber, 1), ringCount);
      const ChElementRef ring = rings[static_cast<std::size_t>(ringNumber - 1)];
      const RefList refs = ringEntries(ringNumber - 1, RingRunsAsStored(chart, ring, ringNumber == 1));
      if (ring & kRingIsEdge) {
        assign(refs[0]);
        result = 1;
      } else if (!refs.empty()) {
        const std::int32_t at = std::min(std::max(position, 1) - 1, static_cast<std::int32_t>(refs.size()) - 1);
        assign(refs[static_cast<std::size_t>(at)]);
        result = static_cast<std::int32_t>(refs.size());
      }
    } else if (position == 0) {
      result = ringCount;
    } else {
      RefList all;
      for (std::int32_t r = 0; r < ringCount; ++r) {
        const bool last = r == ringCount - 1;
        const bool flagSet = RingRunsAsStored(chart, rings[static_cast<std::size_t>(r)], true);
        const RefList refs = ringEntries(r, (flagSet && last) || (!flagSet && !last));
        all.insert(all.end(), refs.begin(), refs.end());
      }
      // A position before the first entry, like one beyond the last, names no edge.
      if (position >= 1 && position <= static_cast<std::int32_t>(all.size())) {
        assign(all[static_cast<std::size_t>(position - 1)]);
        result = static_cast<std::int32_t>(all.size());
      }
    }
  }
  PushInt(result);
  return 0;
}

int CtxProc::RunEdiFeatureArea() {
  const std::uint32_t flags = static_cast<std::uint32_t>(PopInt());
  const std::int32_t replacement = PopInt(), edge = PopInt(), handle = PopInt();
  _chart_* chart = DatasetOf(PopHandle());
  int result = 0;
  ChFeature* record = chart ? CheckFeature(chart, handle) : nullptr;
  const ChElementRef* geometry = record ? ch_GetFeatureGeomRef(record) : nullptr;
  if (record && (!geometry || (*geometry & 0xF) != kChKindArea)) {
    ReportError("feature has another type of geometry");
    PushInt(0);
    return 0;
  }
  if (!record) {
    PushInt(0);
    return 0;
  }
  ChTopology& topology = chart->topology;
  const std::int32_t area = indexOf(*geometry);
  RefList rings = AreaRefs(topology, area);
  EnsureIndexes(chart);
  for (std::size_t r = 0; r < rings.size(); ++r) {
    const ChElementRef ring = rings[r];
    if (ring & kRingIsEdge) {
      if (indexOf(ring) != edge) continue;
      if (replacement == 0 && r == 0) {
        ReportError("cannot remove the whole external contour");
        PushInt(0);
        return 0;
      }
      if (replacement == 0)
        rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(r));
      else
        rings[r] = entry(replacement, flags | kRingIsEdge);
      if (const int code = ch_EditArea(&topology, area, static_cast<std::int32_t>(rings.size()), rings.data()); code != 0)
        ReportLibraryFailure(kSiteEdgeRingChange, code);
      else
        result = 1;
      PushInt(result);
      return 0;
    }
    const std::int32_t line = indexOf(ring);
    RefList refs = LineRefs(topology, line);
    const auto found = std::find_if(refs.begin(), refs.end(), [&](ChElementRef ref) { return indexOf(ref) == edge; });
    if (found == refs.end()) continue;
    if (replacement != 0) {
      *found = entry(replacement, flags);
    } else {
      refs.erase(found);
      if (refs.empty()) {
        if (r == 0) {
          ReportError("cannot remove the whole external contour");
          PushInt(0);
          return 0;
        }
        rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(r));
        if (const int code = ch_EditArea(&topology, area, static_cast<std::int32_t>(rings.size()), rings.data());
            code != 0) {
          ReportLibraryFailure(kSiteEmptiedRing, code);
        } else {
          ch_DeleteElement(&topology, kChKindLine, line, kChCascadeLines);
          result = 1;
        }
        PushInt(result);
        return 0;
      }
    }
    if (const int code = ch_EditLine(&topology, line, static_cast<std::int32_t>(refs.size()), refs.data()); code != 0)
      ReportLibraryFailure(kSiteChangedRingLine, code);
    else
      result = 1;
    PushInt(result);
    return 0;
  }
  PushInt(0);
  return 0;
}
