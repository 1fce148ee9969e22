// Command 1923: a traffic sign's distance drawn on the map. The user picks
// a sign (a point feature whose class has attribute 1708), clicks a path
// away from it, and the path's length on the screen, measured as a drop
// along the meridian under the sign, becomes attribute 1708 in metres.

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "editor/attr_numbers.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

using chart::model::FeatureRow;

namespace {

constexpr std::int16_t kSignDistance = city_plan::kAttrRoadSign2Number;
constexpr std::int16_t kSignDirection = city_plan::kAttrRoadSign2Direction;
constexpr double kMetresPerMinute = 1852;

// The node a feature's geometry is, or 0.
std::int32_t signNode(ChFeature* record) {
  if (!record || !FeatureRow(record).hasGeometry() || FeatureRow(record).geometryElementKind() != kChKindNode) return 0;
  return FeatureRow(record).geometryIndex();
}

}  // namespace

bool DraskEditorDoc::IsSignTrackArmed() const { return m_signTrack.IsActive(); }

void DraskEditorDoc::OnEditSignDistance() {
  if (m_signTrack.IsActive()) {
    FinishSignDistance();
    return;
  }
  m_signTrack.SetActive(1);
  m_signTrack.SetTarget(-1);
}

void DraskEditorDoc::OnUpdateSignDistance(platform::ui::CommandState& state) {
  const bool javaRunning = m_javaRunning && m_javaRunning->load(std::memory_order_relaxed);
  state.enabled = !javaRunning && m_editMode == 0 && GetActiveChart() && !IsActiveChartReadOnly();
  state.checked = m_signTrack.IsActive();
}

int DraskEditorDoc::SetScale(double scale, const GeodGeoPoint* point, int x, int y) {
  // The path's pixel length keeps its meaning only at one scale.
  if (m_signTrack.IsActive() && m_signTrack.Target() >= 0) return 0;
  return CtxInspDoc::SetScale(scale, point, x, y);
}

void DraskEditorDoc::OnSignDistanceClick(const _xy_& viewPoint) {
  if (!m_signTrack.IsActive()) return;
  if (m_signTrack.Target() >= 0) {
    m_signTrack.AddPoint(viewPoint.x, viewPoint.y);
    RedrawViews(0);
    return;
  }
  _chart_* active = GetActiveChart();
  _xy_ point{};
  if (!active || !ViewPointToChart(viewPoint, point)) return;
  std::vector<std::uint32_t> found, signs;
  FindObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found) {
    const std::int32_t row = chRefIndex(entry);
    ChFeature* record = ch_FeatureAt(active->featureTable, row);
    if (!record) continue;
    const auto classCode = static_cast<std::uint16_t>(ch_GetFeatureCode(record));
    if (editor::ClassHasAttribute(classCode, editor::FeatureDictionary(active->featureTable, record), kSignDistance))
      signs.push_back(static_cast<std::uint32_t>(row) << 8 | kChObjectFeature);
  }
  if (signs.empty()) return;
  const int chosen = signs.size() == 1 ? 0 : ChooseFoundObject(signs, "");
  if (chosen < 0 || chosen >= static_cast<int>(signs.size())) return;
  const std::int32_t row = chRefIndex(signs[static_cast<std::size_t>(chosen)]);
  const std::int32_t node = signNode(ch_FeatureAt(active->featureTable, row));
  if (editor::IsElementProtected(active, kChObjectFeature, row) || !node) return;
  const auto n = chart::model::Elements(&active->topology).nodes()[node];
  const _xy_ at = ChartPointToView(n.position(), active);
  m_signTrack.SetTarget(row);
  ClearSelection(0);
  AddSelection(kChObjectFeature, row, 0, &active->topology, active);
  m_signTrack.AddPoint(at.x, at.y);
  RedrawViews(0);
}

void DraskEditorDoc::FinishSignDistance() {
  if (!m_signTrack.IsActive()) return;
  ClearSelection(1);
  const double length = m_signTrack.Length();
  const std::int32_t row = m_signTrack.Target();
  m_signTrack.SetActive(0);
  _chart_* active = GetActiveChart();
  if (length == 0 || row < 0 || !active) return;
  ChFeature* record = ch_FeatureAt(active->featureTable, row);
  const std::int32_t node = signNode(record);
  if (!node) return;
  const auto n = chart::model::Elements(&active->topology).nodes()[node];
  const _xy_ p1 = ChartPointToView(n.position(), active);
  const _xy_ p2{p1.x, p1.y + static_cast<std::int32_t>(length + 0.5)};
  GeodGeoPoint g1{}, g2{};
  if (!ViewToGeo(p1, g1) || !ViewToGeo(p2, g2)) return;
  const auto metres =
      static_cast<std::int32_t>(std::abs(g1.lat - g2.lat) * 180 / std::numbers::pi * 60 * kMetresPerMinute + 0.5);
  DictHandle* dictionary = editor::FeatureDictionary(active->featureTable, record);
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(kSignDistance), dictionary);
  if (item < 0) return;
  const std::vector<std::uint8_t> value = editor::EncodeAttrNumber(metres, Dict_GetAttrType(item, dictionary));
  if (ch_EditSetAttr(record, kSignDistance, value.data(), dictionary, active->featureTable, kChSetReplace) != 0) return;
  ch_EditDeleteAttr(record, kSignDirection, dictionary, active->featureTable);
  UpdateChartPresentation(active);
  SetModifiedFlag(true);
  RedrawViews(1);
}
