// The drawing parameters of paper-chart features changed with the mouse:
// shifts (567, 570, 571), spacing, slant and radius (574, 575, 578, 589)
// by dragging copies in the edit chart and writing the values on the
// accepting click; hide/show (576) and mirroring (584) in one click.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/change_log.h"
#include "chart/model/feature_table.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/edit_step_support.h"
#include "editor/editor_settings.h"
#include "editor/element_access.h"
#include "editor/paper_geometry.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"

using namespace editor;

namespace {

constexpr int kMostParameterObjects = 255;
constexpr const char* kTooManyParameterObjects = "Too many objects may slow down operation... Do you wish to continue?";
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;

bool isQueriedShiftMode(int mode) { return mode == 567 || mode == 570 || mode == 571; }

// The attribute a one-value drag mode writes.
std::int16_t spacingAttribute(int mode) {
  switch (mode) {
    case 574: return kPcAttrSpaceX;
    case 575: return kPcAttrSpaceY;
    case 578: return kPcAttrSlant;
    case 589: return kPcAttrRadius;
    case 572: return kPcAttrStartOffset;
    case 573: return kPcAttrEndOffset;
    default: return 0;
  }
}

ChFeature* featureOf(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  return table && row >= 0 && row < table->rowCount && !ch_IsRowFree(table, row) ? ch_FeatureAt(table, row) : nullptr;
}

bool hasValue(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  return f && f->block && ch_FindAttrValue(f->block->list, code, &type) != nullptr;
}

// A number attribute as a double (reals, and the integer types), 0 when absent.
double numberOf(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  const std::uint8_t* value = f && f->block ? ch_FindAttrValue(f->block->list, code, &type) : nullptr;
  if (!value) return 0;
  if (type == kChAttrReal) {
    double d = 0;
    std::memcpy(&d, value, sizeof d);
    return d;
  }
  if (type == kChAttrText) return std::atof(reinterpret_cast<const char*>(value));
  return value[0];
}

int setNumber(_chart_* chart, std::int32_t row, std::int16_t code, double value) {
  ChFeature* f = featureOf(chart, row);
  if (!f) return 1;
  DictHandle* dictionary = FeatureDictionary(chart->featureTable, f);
  const std::uint8_t type = static_cast<std::uint8_t>(Dict_GetAttrType(Dict_AttrItemByCode(code, dictionary), dictionary));
  if (type == kChAttrReal) return ch_EditSetAttr(f, code, &value, dictionary, chart->featureTable, kChSetReplace);
  if (type == kChAttrText) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return ch_EditSetAttr(f, code, text, dictionary, chart->featureTable, kChSetReplace);
  }
  const auto whole = static_cast<std::int32_t>(std::lround(value));
  return ch_EditSetAttr(f, code, &whole, dictionary, chart->featureTable, kChSetReplace);
}

int setParameterText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text) {
  ChFeature* f = featureOf(chart, row);
  if (!f) return 1;
  return ch_EditSetAttr(f, code, text.c_str(), FeatureDictionary(chart->featureTable, f), chart->featureTable,
                        kChSetReplace);
}

std::string parameterText(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  const std::uint8_t* value = f && f->block ? ch_FindAttrValue(f->block->list, code, &type) : nullptr;
  return value && type == kChAttrText ? reinterpret_cast<const char*>(value) : "";
}

bool classHas(_chart_* chart, const ChFeature* f, std::int16_t code) {
  return ClassHasAttribute(static_cast<std::uint16_t>(ch_GetFeatureCode(f)), FeatureDictionary(chart->featureTable, f),
                           code);
}

std::uint32_t geometryKind(const ChFeature* f) {
  return f && (f->flags & kChFeatureGeomKindMask) ? (chRefBits(f->geomRef) & 0x0F) : 0;
}

// A line object: class 1652, or 1654 on a line.
bool isLineObject(const ChFeature* f) {
  const int code = ch_GetFeatureCode(f);
  return geometryKind(f) == kChKindLine && (code == kPcLineObject || code == 1654);
}

// Whether the feature is one the mode acts on.
bool passesRule(int mode, _chart_* chart, const ChFeature* f) {
  if (!f) return false;
  const int code = ch_GetFeatureCode(f);
  const bool textOnDepthFigure = code != kPcDepthFigure || hasValue(f, kPcAttrText);
  switch (mode) {
    case 567:
    case 570:
    case 571:
      return geometryKind(f) != 0 && code != kPcSourceZone && code != kPcZoneOfSources && code != 1662 &&
             textOnDepthFigure && (mode == 571 || classHas(chart, f, kPcAttrShiftX)) &&
             (mode == 570 || classHas(chart, f, kPcAttrShiftY));
    case 574: {
      const bool needsText = code == kPcLineObject || code == kPcDepthFigure || code == 1656 || code == 1657;
      return classHas(chart, f, kPcAttrSpaceX) && (!needsText || hasValue(f, kPcAttrText));
    }
    case 575: return classHas(chart, f, kPcAttrSpaceY) && textOnDepthFigure;
    case 578: return classHas(chart, f, kPcAttrSlant);
    case 589: return classHas(chart, f, kPcAttrRadius);
    case 576: return classHas(chart, f, kPcAttrVisibility);
    case 584: return code == 1651;
    default: return false;
  }
}

_xy_ anchorOf(_chart_* chart, const ChFeature* f) {
  if (geometryKind(f) == kChKindNode) return NodePosition(&chart->topology, chRefIndex(f->geomRef));
  return {0, 0};
}

std::int32_t roundHalfAway(double v) { return static_cast<std::int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

// ---- Picking ------------------------------------------------------------------------------------

// The objects under the point that the mode acts on, or the queried ones.
std::vector<std::int32_t> DraskEditorDoc::parameterCandidates(const _xy_& point) {
  _chart_* active = GetActiveChart();
  std::vector<std::uint32_t> found, offered;
  FindObjectsAtPoint(active, point, found);
  for (const std::uint32_t entry : found)
    if (passesRule(m_editMode, active, featureOf(active, chRefIndex(entry))))
      offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  std::vector<std::int32_t> queried;
  const int set = GetActiveQuerySet();
  if (isQueriedShiftMode(m_editMode) && set > 0 && QueriedSet(set - 1).inUse) {
    const int paper = FindPCDictionary(active);
    ChFeatureTable* table = active->featureTable;
    for (std::int32_t row = 0; row < table->rowCount; ++row) {
      const ChFeature* f = featureOf(active, row);
      if (!f || !(f->flags & kChFeatureGeomKindMask) || paper < 0 ||
          FeatureDictionary(table, f) != ch_ChartDictionary(table, paper))
        continue;
      if (QueriedSet(set - 1).Contains(kChObjectFeature, row) && passesRule(m_editMode, active, f)) queried.push_back(row);
    }
  }
  if (!queried.empty()) {
    int chosen = -1;
    const int result = ChooseObjectOrQueried(offered, static_cast<int>(queried.size()), chosen);
    if (result == 2) return {};
    if (result == 1) {
      if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return {};
      return {static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8)};
    }
    return queried;
  }
  if (offered.empty()) return {};
  const int chosen = ChooseFoundObject(offered, m_chooserStyle == 0 ? "Object to edit" : "");
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return {};
  return {static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8)};
}

bool DraskEditorDoc::pickParameterObjects(const _xy_& point) {
  const std::vector<std::int32_t> candidates = parameterCandidates(point);
  if (candidates.empty()) return false;
  m_selection.ClearAll();
  if (static_cast<int>(candidates.size()) > kMostParameterObjects &&
      platform::ui::messageBox(kTooManyParameterObjects, {}, platform::ui::kYesNo | platform::ui::kIconWarning) != platform::ui::kIdYes)
    return false;
  BeginWaitCursor();
  const bool started = StartEditChart(kChObjectFeature, candidates.front()) != 0;
  for (std::size_t i = candidates.size(); started && i-- > 1;) AddObjectToEditChart(candidates[i]);
  EndWaitCursor();
  if (!started) return false;
  writeDragStarts(point);
  m_pickState = static_cast<std::uint32_t>(candidates.front()) << 8 | kChObjectFeature;
  RedrawViews(0);
  return true;
}

// Each copy's drag start: the click less its present value in chart units.
void DraskEditorDoc::writeDragStarts(const _xy_& point) {
  ChFeatureTable* copies = m_editChart->featureTable;
  for (std::int32_t row = 0; row < copies->rowCount; ++row) {
    const ChFeature* f = featureOf(m_editChart, row);
    if (!f || !hasValue(f, kPcAttrSourceRow)) continue;
    char text[96];
    if (isQueriedShiftMode(m_editMode)) {
      std::int32_t sx = roundHalfAway(numberOf(f, kPcAttrShiftX)), sy = roundHalfAway(numberOf(f, kPcAttrShiftY));
      PaperToChartOffset(point, &sx, &sy);
      if (isLineObject(f)) {
        const std::int32_t line = chRefIndex(f->geomRef);
        const std::int32_t along = paper::AlongLineDistance(line, m_editChart->topology, point) - sx;
        const std::int32_t side = paper::SignedLineOffset(line, m_editChart->topology, point) - sy;
        if (m_editMode == 567) {
          std::snprintf(text, sizeof text, "%d %d %d %d", point.x - sx, point.y - sy, along, side);
        } else {
          std::snprintf(text, sizeof text, "%d %d %d", point.x - sx, point.y - sy, m_editMode == 570 ? along : side);
        }
      } else {
        std::snprintf(text, sizeof text, "%d %d", point.x - sx, point.y - sy);
      }
    } else {
      std::int32_t v = roundHalfAway(numberOf(f, spacingAttribute(m_editMode)));
      if (m_editMode != 578) PaperToChartOffset(point, &v, nullptr);
      std::snprintf(text, sizeof text, "%d %d", point.x - v, point.y - v);
    }
    setParameterText(m_editChart, row, kPcAttrDragStart, text);
  }
}

// ---- Dragging -----------------------------------------------------------------------------------

void DraskEditorDoc::OnMoveShifts(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  ChFeatureTable* copies = m_editChart->featureTable;
  for (std::int32_t row = 0; row < copies->rowCount; ++row) {
    const ChFeature* f = featureOf(m_editChart, row);
    const std::string start = parameterText(f, kPcAttrDragStart);
    if (start.empty()) continue;
    int values[4] = {0, 0, 0, 0};
    const int read = std::sscanf(start.c_str(), "%d %d %d %d", &values[0], &values[1], &values[2], &values[3]);
    const _xy_ origin{values[0], values[1]};
    std::int32_t dx = cursor.x - origin.x, dy = cursor.y - origin.y;
    if (isLineObject(f) && read >= 3) {
      const std::int32_t line = chRefIndex(f->geomRef);
      const std::int32_t along = paper::AlongLineDistance(line, m_editChart->topology, cursor);
      const std::int32_t side = paper::SignedLineOffset(line, m_editChart->topology, cursor);
      if (m_editMode == 567) {
        dx = along - values[2];
        dy = side - values[3];
      } else if (m_editMode == 570) {
        dx = along - values[2];
      } else {
        dy = side - values[2];
      }
    }
    if (!Settings().wysiwyg) {
      std::int32_t probeX = 1000, probeY = 1000;
      PaperToChartOffset(origin, &probeX, &probeY);
      if (probeX != 0) dx = static_cast<std::int32_t>(static_cast<std::int64_t>(dx) * 1000 / probeX);
      if (probeY != 0) dy = static_cast<std::int32_t>(static_cast<std::int64_t>(dy) * 1000 / probeY);
    }
    if (m_editMode != 571) setNumber(m_editChart, row, kPcAttrShiftX, dx);
    if (m_editMode != 570) setNumber(m_editChart, row, kPcAttrShiftY, dy);
  }
  RedrawViews(0);
}

void DraskEditorDoc::OnMoveSpacing(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  ChFeatureTable* copies = m_editChart->featureTable;
  for (std::int32_t row = 0; row < copies->rowCount; ++row) {
    const ChFeature* f = featureOf(m_editChart, row);
    const std::string start = parameterText(f, kPcAttrDragStart);
    if (start.empty()) continue;
    int ox = 0, oy = 0;
    std::sscanf(start.c_str(), "%d %d", &ox, &oy);
    double value = 0;
    const _xy_ anchor = anchorOf(m_editChart, f);
    if (m_editMode == 574 || m_editMode == 575) {
      const bool paragraph = ch_GetFeatureCode(f) == 1658;
      std::int32_t v = m_editMode == 575 && paragraph ? cursor.y - oy : cursor.x - ox;
      if (geometryKind(f) == kChKindArea && !paragraph) v = std::abs(v);
      ChartToPaperLength(cursor, &v);
      value = v;
    } else if (m_editMode == 589) {
      auto v = static_cast<std::int32_t>(std::lround(std::hypot(double{anchor.x} - cursor.x, double{anchor.y} - cursor.y)));
      ChartToPaperLength(cursor, &v);
      value = v;
    } else if (m_editMode == 578) {
      value = slantAt(f, anchor, cursor);
    }
    setNumber(m_editChart, row, spacingAttribute(m_editMode), value);
  }
  RedrawViews(0);
}

double DraskEditorDoc::slantAt(const ChFeature* copy, const _xy_& anchor, const _xy_& cursor) {
  _xy_ reference = anchor;
  if (geometryKind(copy) == kChKindNode) {
    std::int32_t sx = roundHalfAway(numberOf(copy, kPcAttrShiftX)), sy = roundHalfAway(numberOf(copy, kPcAttrShiftY));
    PaperToChartOffset(anchor, &sx, &sy);
    reference = {anchor.x + sx, anchor.y + sy};
  } else {
    reference = viewCentreChartPoint();
  }
  const double wx = double{cursor.x} - reference.x, wy = double{cursor.y} - reference.y;
  if (wx == 0 && wy == 0) return 0;
  return paper::SlantOfDirection(std::atan2(wy, wx) * kDegreesPerRadian, numberOf(copy, kPcAttrOrientation));
}

_xy_ DraskEditorDoc::viewCentreChartPoint() {
  _xy_ centre{};
  const platform::ui::Rect client = GetViewRect();
  ViewPointToChart({(client.left + client.right) / 2, (client.top + client.bottom) / 2}, centre);
  return centre;
}

// ---- Accepting ----------------------------------------------------------------------------------

void DraskEditorDoc::OnClickShifts(const _xy_& point, int message) { clickParameterMode(point, message); }
void DraskEditorDoc::OnClickSpacing(const _xy_& point, int message) { clickParameterMode(point, message); }

void DraskEditorDoc::clickParameterMode(const _xy_& point, int message) {
  if (!GetActiveChart()) return;
  RepaintBatch batch(*this);
  if (message == kRightButtonUp) {
    if (m_pickState) {
      CancelDrag();
    } else {
      SetEditMode(0);
    }
  } else if (message == kLeftButtonUp) {
    if (!m_pickState || !m_dragChart) {
      pickParameterObjects(point);
    } else {
      acceptParameterValues();
    }
  }
  UpdatePrompt();
}

void DraskEditorDoc::acceptParameterValues() {
  _chart_* active = GetActiveChart();
  ChFeatureTable* copies = m_editChart->featureTable;
  for (std::int32_t row = 0; row < copies->rowCount; ++row) {
    const ChFeature* copy = featureOf(m_editChart, row);
    if (!copy || !hasValue(copy, kPcAttrSourceRow)) continue;
    const std::int32_t source = isQueriedShiftMode(m_editMode)
                                    ? std::atoi(parameterText(copy, kPcAttrSourceRow).c_str())
                                    : static_cast<std::int32_t>(m_pickState >> 8);
    if (!featureOf(active, source)) continue;
    if (isQueriedShiftMode(m_editMode)) {
      if (m_editMode != 571) setNumber(active, source, kPcAttrShiftX, numberOf(copy, kPcAttrShiftX));
      if (m_editMode != 570) setNumber(active, source, kPcAttrShiftY, numberOf(copy, kPcAttrShiftY));
    } else {
      setNumber(active, source, spacingAttribute(m_editMode), numberOf(copy, spacingAttribute(m_editMode)));
      break;  // the single copy
    }
  }
  SetModifiedFlag(true);
  m_pickState = 0;
  DropEditChart();
  UpdateChartPresentation(active);
  RedrawViews(1);
  PushUndo();
}

// ---- Hide/show and mirroring --------------------------------------------------------------------

void DraskEditorDoc::OnClickHideShow(const _xy_& point, int message) { toggleByteAttribute(point, message, kPcAttrVisibility); }
void DraskEditorDoc::OnClickMirroring(const _xy_& point, int message) { toggleByteAttribute(point, message, kPcAttrMirroring); }

// Value 1 goes; any other value, or none, becomes 1.
void DraskEditorDoc::toggleByteAttribute(const _xy_& point, int message, std::int16_t code) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  if (message == kRightButtonUp) {
    SetEditMode(0);
    return;
  }
  if (message != kLeftButtonUp) return;
  const std::vector<std::int32_t> chosen = parameterCandidates(point);
  if (chosen.empty()) return;
  const std::int32_t row = chosen.front();
  ChFeature* f = featureOf(active, row);
  DictHandle* dictionary = FeatureDictionary(active->featureTable, f);
  {
    ChangeLogBracket log(&active->topology);
    if (hasValue(f, code) && numberOf(f, code) == 1) {
      ch_EditDeleteAttr(f, code, dictionary, active->featureTable);
    } else {
      const std::uint8_t one = 1;
      ch_EditSetAttr(f, code, &one, dictionary, active->featureTable, kChSetReplace);
    }
    ch_LogChange(&active->topology, kChObjectFeature, row);
    SetModifiedFlag(true);
    UpdateChartPresentation(active);
    RedrawViews(1);
    PushUndo();
    RefreshTree();
  }
  UpdatePrompt();
}
