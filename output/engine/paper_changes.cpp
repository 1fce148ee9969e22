/*
 * Reacts to changes in the active paper chart by recomputing mask attributes and shaped text.
 * Feature changes are handled directly by row; topology changes are traced from the element to the
 * features using it, and a moved node first to its edges. The document set through
 * SetPaperChangeDocument is shared by the callbacks, which ignore changes to charts other than its
 * active one. Recomputation runs inside a CallbacksOff scope, since it writes to the same chart
 * and would otherwise trigger the callbacks again.
 */
#include "output/engine/paper_changes.h"

#include <cstdlib>
#include <memory>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "output/engine/application_output.h"
#include "output/engine/masks.h"
#include "output/engine/shaping.h"
#include "platform/gdi/device_context.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/tool_heap.h"

namespace output {

namespace {

// Combines bit 0x08, the attribute change, with bit 0x20. An operation with 0x20 alone updates the
// mask but does not shape text.
constexpr std::uint32_t kAttributeOrGeometryChange = 0x28;
constexpr std::uint32_t kAttributeChange = 0x08;
constexpr std::uint32_t kFeatureDeleting = 2;

OutputDocument*& changeDocument() {
  static OutputDocument* document = nullptr;
  return document;
}

// Switches the global chart callbacks off for the scope's lifetime.
class CallbacksOff {
 public:
  explicit CallbacksOff(bool topologyToo)
      : m_feature(ch_SetFeatureCallback(nullptr)),
        m_topologyOff(topologyToo),
        m_topology(topologyToo ? ch_SetTopologyCallback(nullptr) : nullptr) {}
  ~CallbacksOff() {
    if (m_topologyOff) ch_SetTopologyCallback(m_topology);
    ch_SetFeatureCallback(m_feature);
  }
  CallbacksOff(const CallbacksOff&) = delete;
  CallbacksOff& operator=(const CallbacksOff&) = delete;

 private:
  ChFeatureCallback m_feature;
  bool m_topologyOff;
  ChTopologyCallback m_topology;
};

bool keepsBackReferences(const _chart_* chart, std::uint32_t kind) {
  (void)kind;
  return chart::model::Elements(&chart->topology).hasUserLists();
}

}  // namespace

void SetPaperChangeDocument(OutputDocument* document) { changeDocument() = document; }
OutputDocument* PaperChangeDocument() { return changeDocument(); }

void OnPaperFeatureChanged(ChFeatureTable* table, std::int32_t row, std::uint32_t operation) {
  OutputDocument* document = changeDocument();
  _chart_* chart = document ? document->ActiveChart() : nullptr;
  if (!chart || !table || chart->featureTable != table || ch_IsRowFree(table, row)) return;
  ChFeature* feature = ch_FeatureAt(table, row);
  DictHandle* dictionary = feature ? ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature)) : nullptr;
  if (feature && Dict_GetVersion(dictionary) == paper_chart::kDictionaryId) {
    CallbacksOff quiet(false);
    if (operation & kAttributeOrGeometryChange) {
      CallbacksOff topologyQuiet(true);
      // Declared after the guard, so the engine is destroyed while the callbacks are still off.
      ApplicationOutput engine(document, chart);
      UpdateMaskAttribute(engine, chart, row);
    }
    const int objectClass = ch_GetFeatureCode(feature);
    // The bits above the low byte carry the attribute code: 0x12308 is an attribute change of code
    // 0x123. Code 0 names no particular attribute, so the text is shaped again to be sure.
    const std::uint32_t code = operation >> 8;
    if ((operation & kAttributeChange) && (objectClass == kClassTextObject || objectClass == kClassParagraph) &&
        (code == 0 || code == static_cast<std::uint16_t>(kAttrLabelText) ||
         code == static_cast<std::uint16_t>(kAttrFontName))) {
      const platform::gdi::HDC screen = platform::gdi::createScreenDC();
      PreparePaperChartText(dictionary, screen, feature, table);
      platform::gdi::DeleteDC(screen);
    }
  }
  // Compares the whole value, not a bit, and applies to features of other dictionaries too.
  if (operation == kFeatureDeleting) document->ForgetQueriedMark(row);
}

void OnPaperTopologyChanged(ChTopology* topology, std::uint32_t kind, std::int32_t index, int event) {
  // Only a changed element concerns features: a created one has none yet,
  // a deleted one none any more (an element in use is never deleted).
  if (event != 0) return;
  OutputDocument* document = changeDocument();
  _chart_* chart = document ? document->ActiveChart() : nullptr;
  if (!chart || &chart->topology != topology) return;
  if (kind & (kChKindEdge | kChKindLine)) {
    RefreshPaperElementFeatures(kind, chart, index);
    return;
  }
  // A node has no direct path to the masks here; the edges that use it are refreshed instead,
  // which needs the user lists.
  if (kind == kChKindNode && keepsBackReferences(chart, kChKindNode)) {
    const auto edges = chart::model::Elements(topology).nodes().elementUsers(index);
    for (auto edge = edges.rbegin(); edge != edges.rend(); ++edge)
      RefreshPaperElementFeatures(kChKindEdge, chart, static_cast<std::int32_t>(*edge));
  }
}

void RefreshPaperElementFeatures(std::uint32_t kind, _chart_* chart, std::int32_t index) {
  OutputDocument* document = changeDocument();
  if (!document || !chart) return;
  const std::uint32_t elementKind = kind & 0xF;
  // For edges, lines and areas the search for features depends on user lists; without them nothing
  // is refreshed.
  if ((elementKind == kChKindEdge || elementKind == kChKindLine || elementKind == kChKindArea) &&
      !keepsBackReferences(chart, elementKind))
    return;
  std::uint32_t* rows = ch_GetElementFeatures(chart, elementKind, index);
  if (!rows) return;
  {
    CallbacksOff quiet(true);
    ApplicationOutput engine(document, chart);
    // rows[0] holds the count and the row numbers follow from index 1, so {2, 7, 9} updates row 9,
    // then row 7.
    for (std::uint32_t i = rows[0]; i > 0; --i) UpdateMaskAttribute(engine, chart, static_cast<std::int32_t>(rows[i]));
  }
  // The array belongs to the caller and is released after the engine is gone and the callbacks are
  // back.
  Tool_HeapFree(Tool_ProcessHeap(), rows);
}

}  // namespace output
