// The drawing parameters of paper-chart features changed with the mouse:
// shifts (567, 570, 571), shifts turned about a centre (569), orientation
// (568), end offsets (572, 573, 580), spacing, slant and radius (574, 575,
// 578, 589) and the pattern offset (590) by dragging copies in the edit
// chart and writing the values on the accepting click; hide/show (576),
// mirroring (584) and the priority (581) in one click.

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
#include "chart/geometry/predicates.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "editor/attr_numbers.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/edit_copies.h"
#include "editor/edit_mirrors.h"
#include "editor/edit_step_support.h"
#include "editor/editor_settings.h"
#include "editor/element_access.h"
#include "editor/paper_geometry.h"
#include "editor/undo_scope.h"
#include "workspace/ctx_tree_view.h"
#include "platform/ui/message_box.h"
#include "support/tool/tool_heap.h"
#include "support/dictionary/dict_handle.h"

using namespace editor;
using chart::model::FeatureRow;

namespace {

// A pick of more than this many objects asks for confirmation before the edit chart is built: 255
// objects start the drag at once, 256 bring up the question.
constexpr int kMostParameterObjects = 255;
constexpr const char* kTooManyParameterObjects = "Too many objects may slow down operation... Do you wish to continue?";
constexpr double kDegreesPerRadian = 180.0 / std::numbers::pi;
// Direction and distance of city-plan objects (whole degrees, whole metres), and their second pair: the
// road signs' directions and numbers.
constexpr std::int16_t kAttrDirection = city_plan::kAttrRoadSign1Direction;
constexpr std::int16_t kAttrDistance = city_plan::kAttrRoadSign1Number;
constexpr std::int16_t kAttrSecondDirection = city_plan::kAttrRoadSign2Direction;
constexpr std::int16_t kAttrSecondDistance = city_plan::kAttrRoadSign2Number;

// Mode 567 changes both shifts, 570 the X shift alone and 571 the Y shift alone. Later tests rely
// on that split: "not 571" means X is written, "not 570" means Y is written.
bool isQueriedShiftMode(int mode) { return mode == 567 || mode == 570 || mode == 571; }
// Modes that also pick the queried objects, and write every copy back.
bool picksQueried(int mode) { return isQueriedShiftMode(mode) || mode == 568 || mode == 569 || mode == 590; }

// The attribute a one-value drag mode writes.
std::int16_t spacingAttribute(int mode) {
  // 0 means that the mode has no fixed attribute here. Mode 580 is one of these, as its attribute
  // depends on the end picked, so code that may run in 580 must ask offsetOrSpacingAttribute
  // instead.
  switch (mode) {
    case 574: return kPcAttrSpaceX;
    case 575: return kPcAttrSpaceY;
    case 578: return kPcAttrSlant;
    case 589: return paper_chart::kAttrRadiusOfBearingLineOrSector;
    case 572: return paper_chart::kAttrOffsetFromLineStart;
    case 573: return paper_chart::kAttrOffsetFromLineEnd;
    default: return 0;
  }
}

// Looks a row up with its checks: a null chart or a row that is not live gives null. Row numbers
// reach this from stored texts and from the packed pick state, so callers test the result before
// using it.
ChFeature* featureOf(_chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  return chart::model::FeatureRows(table).isLive(row) ? ch_FeatureAt(table, row) : nullptr;
}

// Tells whether the attribute is present on the feature, whatever its value, so a stored 0 counts
// as a value. A null feature or one without a class has none. Compare classHas, which asks what
// the class allows.
bool hasValue(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  return f && FeatureRow(f).hasClass() && ch_FindAttrValue(FeatureRow(f).attributes(), code, &type) != nullptr;
}

// A number attribute as a double, 0 when absent.
double numberOf(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_FindAttrValue(ch_GetFeatureAttrList(f), code, &type);
  return DecodeAttrNumber(value, type);
}

// Writes a number in the type that the feature's own dictionary gives the attribute, so callers
// can pass a double whatever the stored type is. Returns 1 when the row holds no live feature,
// otherwise the result of the attribute edit.
int setNumber(_chart_* chart, std::int32_t row, std::int16_t code, double value) {
  ChFeature* f = featureOf(chart, row);
  if (!f) return 1;
  DictHandle* dictionary = FeatureDictionary(chart->featureTable, f);
  const std::vector<std::uint8_t> bytes =
      EncodeAttrNumber(value, Dict_GetAttrType(Dict_AttrItemByCode(code, dictionary), dictionary));
  return ch_EditSetAttr(f, code, bytes.data(), dictionary, chart->featureTable, kChSetReplace);
}

int setParameterText(_chart_* chart, std::int32_t row, std::int16_t code, const std::string& text) {
  ChFeature* f = featureOf(chart, row);
  if (!f) return 1;
  return ch_EditSetAttr(f, code, text.c_str(), FeatureDictionary(chart->featureTable, f), chart->featureTable,
                        kChSetReplace);
}

// Gives an empty string both for a missing attribute and for one that is not of text type.
// forEachDragCopy depends on this: empty means that the copy has no drag start.
std::string parameterText(const ChFeature* f, std::int16_t code) {
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_FindAttrValue(ch_GetFeatureAttrList(f), code, &type);
  return value && type == kChAttrText ? reinterpret_cast<const char*>(value) : "";
}

// Asks the dictionary whether the feature's class may carry the attribute; the feature itself need
// not have a value yet. This is why a shift or an offset can be dragged on an object that never
// had one.
bool classHas(_chart_* chart, const ChFeature* f, std::int16_t code) {
  return ClassHasAttribute(static_cast<std::uint16_t>(ch_GetFeatureCode(f)), FeatureDictionary(chart->featureTable, f),
                           code);
}

// 0 stands for no feature or no geometry, so comparisons with a node, line, edge or area kind
// simply fail for such features and need no null test of their own.
std::uint32_t geometryKind(const ChFeature* f) {
  return f && FeatureRow(f).hasGeometry() ? FeatureRow(f).geometryElementKind() : 0;
}

// A line object: class 1652, or 1654 on a line.
bool isLineObject(const ChFeature* f) {
  const int code = ch_GetFeatureCode(f);
  return geometryKind(f) == kChKindLine &&
         (code == paper_chart::kClassLineObject || code == paper_chart::kClassTextObject);
}

// Whether the feature is one the mode acts on.
bool passesRule(int mode, _chart_* chart, const ChFeature* f) {
  if (!f) return false;
  const int code = ch_GetFeatureCode(f);
  // Despite its name this is true for every class other than the area object; an area object
  // passes when it carries a text. The modes that use it thus leave out area objects without text.
  const bool textOnDepthFigure = code != paper_chart::kClassAreaObject || hasValue(f, kPcAttrText);
  switch (mode) {
    case 567:
    case 570:
    case 571:
      // The last two conditions ask for just the shifts that the mode writes: 567 needs a class
      // with both X and Y, 570 one with X, 571 one with Y.
      return geometryKind(f) != 0 && code != paper_chart::kClassVisualTableRuleOrDescriptor &&
             code != paper_chart::kClassSourceZone && code != paper_chart::kClassImage && textOnDepthFigure &&
             (mode == 571 || classHas(chart, f, kPcAttrShiftX)) && (mode == 570 || classHas(chart, f, kPcAttrShiftY));
    case 574: {
      // These four classes can exist without a text, and then they are not offered for spacing.
      // Other classes need no more than the attribute in their class.
      const bool needsText = code == paper_chart::kClassLineObject || code == paper_chart::kClassAreaObject ||
                             code == paper_chart::kClassBearingLine || code == paper_chart::kClassSector;
      return classHas(chart, f, kPcAttrSpaceX) && (!needsText || hasValue(f, kPcAttrText));
    }
    case 575: return classHas(chart, f, kPcAttrSpaceY) && textOnDepthFigure;
    case 578: return classHas(chart, f, kPcAttrSlant);
    case 589: return classHas(chart, f, paper_chart::kAttrRadiusOfBearingLineOrSector);
    // The pattern offset takes line objects that would also pass for a shift in both directions,
    // so a change to the rule of 567 changes this mode too.
    case 590: return code == paper_chart::kClassLineObject && passesRule(567, chart, f);
    case 569:
      // Turning works from a fixed anchor point and rewrites both shifts and the orientation, so
      // the object must sit on a node and its class must allow all three attributes.
      return geometryKind(f) == kChKindNode && code != paper_chart::kClassVisualTableRuleOrDescriptor &&
             classHas(chart, f, kPcAttrShiftX) && classHas(chart, f, kPcAttrShiftY) &&
             classHas(chart, f, paper_chart::kAttrOrientation);
    case 568:
      return (geometryKind(f) == kChKindNode || geometryKind(f) == kChKindArea) &&
             classHas(chart, f, paper_chart::kAttrOrientation) && textOnDepthFigure;
    case 572:
    case 573:
      // A text object on a node has no line whose start or end could be moved, so it is turned
      // away even though its class has the offset attribute.
      return classHas(chart, f,
                      mode == 572 ? paper_chart::kAttrOffsetFromLineStart : paper_chart::kAttrOffsetFromLineEnd) &&
             !(code == paper_chart::kClassTextObject && geometryKind(f) == kChKindNode);
    case 580:
      return (geometryKind(f) == kChKindLine || geometryKind(f) == kChKindEdge ||
              code == paper_chart::kClassBearingLine) &&
             classHas(chart, f, paper_chart::kAttrOffsetFromLineStart) &&
             classHas(chart, f, paper_chart::kAttrOffsetFromLineEnd);
    case 581: return classHas(chart, f, kPcAttrPriority);
    case 544:
      // Two kinds of target pass: classes with the direction and distance pair, and classes with
      // orientation and radius. acceptDistanceDirection makes the same distinction when it decides
      // which attributes to write.
      return geometryKind(f) == kChKindNode &&
             ((classHas(chart, f, kAttrDirection) && classHas(chart, f, kAttrDistance)) ||
              (classHas(chart, f, paper_chart::kAttrOrientation) &&
               classHas(chart, f, paper_chart::kAttrRadiusOfBearingLineOrSector)));
    case 576: return classHas(chart, f, paper_chart::kAttrHiddenMark);
    case 584: return code == paper_chart::kClassSymbol;
    default: return false;
  }
}

// The chart position of a feature's node. A feature on anything else gets (0, 0), which is no real
// anchor; slantAt and OnMoveOrientation therefore use the centre of the view for areas.
_xy_ anchorOf(_chart_* chart, const ChFeature* f) {
  if (geometryKind(f) == kChKindNode) return NodePosition(&chart->topology, FeatureRow(f).geometryIndex());
  return {0, 0};
}

// Halves move away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. A plain floor(v +
// 0.5) would turn -2.5 into -2, so equal shifts to the left and right would round differently.
std::int32_t roundHalfAway(double v) { return static_cast<std::int32_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

// ---- Picking ------------------------------------------------------------------------------------

// The objects under the point that the mode acts on, or the queried ones.
std::vector<std::int32_t> DraskEditorDoc::parameterCandidates(const _xy_& point) {
  _chart_* active = GetActiveChart();
  std::vector<std::uint32_t> found, offered;
  FindEditableObjectsAtPoint(active, point, found);
  // Found entries that pass the mode's rule are repacked as the row shifted left by 8 with the
  // object type in the low byte; the shift right by 8 further down gets the row back. Row 5
  // becomes 1280 plus the type.
  for (const std::uint32_t entry : found)
    if (passesRule(m_editMode, active, featureOf(active, chRefIndex(entry))))
      offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  std::vector<std::int32_t> queried;
  const int set = GetActiveQuerySet();
  // The active query set is numbered from 1, with 0 or less for none, while QueriedSet counts from
  // 0; hence the subtraction here and in the loop.
  if (picksQueried(m_editMode) && set > 0 && QueriedSet(set - 1).inUse) {
    const int paper = FindPCDictionary(active);
    ChFeatureTable* table = active->featureTable;
    for (const std::int32_t row : chart::model::FeatureRows(table).liveRows()) {
      // Queried objects count just when they have geometry and belong to the paper-chart
      // dictionary. In a chart without that dictionary the index is negative and no object gets
      // through.
      const ChFeature* f = featureOf(active, row);
      if (!f || !FeatureRow(f).hasGeometry() || paper < 0 ||
          FeatureDictionary(table, f) != ch_ChartDictionary(table, paper))
        continue;
      const int code = ch_GetFeatureCode(f);
      // The rule of 569 does not exclude these two classes, so queried ones are dropped here.
      if (m_editMode == 569 && (code == paper_chart::kClassSourceZone || code == paper_chart::kClassImage)) continue;
      if (QueriedSet(set - 1).Contains(kChObjectFeature, row) && passesRule(m_editMode, active, f)) queried.push_back(row);
    }
  }
  if (!queried.empty()) {
    int chosen = -1;
    // The user chooses between one object under the point and the whole queried set. Result 2
    // gives up, 1 takes the chosen object, anything else returns the queried rows. The question is
    // put even when nothing lies under the point.
    const int result = ChooseObjectOrQueried(offered, QueriedEntryText(static_cast<int>(queried.size())), chosen);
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

// Starts a drag: finds the objects, copies them into the edit chart, packs the pick state and
// stores each copy's drag start. Returns false with no drag begun when nothing is chosen, the user
// declines the large number or the edit chart does not start. The selection is cleared before that
// question, so declining leaves it empty.
bool DraskEditorDoc::pickParameterObjects(const _xy_& point) {
  const std::vector<std::int32_t> candidates = parameterCandidates(point);
  if (candidates.empty()) return false;
  m_selection.ClearAll();
  if (static_cast<int>(candidates.size()) > kMostParameterObjects &&
      platform::ui::messageBox(kTooManyParameterObjects, {}, platform::ui::kYesNo | platform::ui::kIconWarning) != platform::ui::kIdYes)
    return false;
  BeginWaitCursor();
  const bool started = StartEditChart(kChObjectFeature, candidates.front()) != 0;
  // The first candidate opened the edit chart, so the loop adds the others, from the last down to
  // index 1. With three candidates it adds 2, then 1, and stops before 0, which would otherwise be
  // copied twice.
  for (std::size_t i = candidates.size(); started && i-- > 1;) AddObjectToEditChart(candidates[i]);
  EndWaitCursor();
  if (!started) return false;
  // The pick state holds the first object's row above the low byte. In 569 bit 0 of that byte says
  // that the centre is still to be chosen; in 580 the byte is 65 for the start or 66 for the end.
  // Row 5 picked at its end gives 5 * 256 + 66 = 1346.
  std::uint32_t low = kChObjectFeature;
  if (m_editMode == 569) low |= 1;  // the centre of rotation comes first
  if (m_editMode == 580) {
    // The end is judged on the object in the active chart, after its copy was made, so a refusal
    // has to cancel the drag that has already been started.
    const int end = offsetEndAt(candidates.front(), point);
    if (end < 0) {
      CancelDrag();
      return false;
    }
    low = end ? 66 : 65;
    m_selection.Add({kChObjectFeature, candidates.front(), 0, GetActiveChart()});
  }
  m_pickState = static_cast<std::uint32_t>(candidates.front()) << 8 | low;
  // This must follow the assignment of the pick state, because in mode 580 writeDragStarts reads
  // the low byte to find the attribute. Mode 569 writes its start text later, in
  // setRotationCentre, when the centre is known.
  if (m_editMode != 569) writeDragStarts(point);
  RedrawViews(0);
  return true;
}

// Each copy's drag start: the click less its present value in chart units.
void DraskEditorDoc::writeDragStarts(const _xy_& point) {
  forEachSourceCopy([&](std::int32_t row, const ChFeature* f) {
    char text[96];
    if (isQueriedShiftMode(m_editMode)) {
      std::int32_t sx = roundHalfAway(numberOf(f, kPcAttrShiftX)), sy = roundHalfAway(numberOf(f, kPcAttrShiftY));
      // The stored shift is in paper units and the click in chart units, so the shift is converted
      // first. If a shift of 200 equals 400 chart units and the click is at x = 1000, the start is
      // 600; a cursor still at 1000 gives 400 again, so the label does not jump when the drag
      // begins.
      PaperToChartOffset(point, &sx, &sy);
      if (isLineObject(f)) {
        const std::int32_t line = FeatureRow(f).geometryIndex();
        // On a line object the shifts run along the line and sideways from it, not along x and y.
        // The click is therefore measured in those terms too, less the present shifts.
        const std::int32_t along = paper::AlongLineDistance(line, m_editChart->topology, point) - sx;
        const std::int32_t side = paper::SignedLineOffset(line, m_editChart->topology, point) - sy;
        if (m_editMode == 567) {
          std::snprintf(text, sizeof text, "%d %d %d %d", point.x - sx, point.y - sy, along, side);
        } else {
          // The single-axis modes store one line measure as the third number, where 567 stores
          // two. OnMoveShifts reads that third number as along in 570 and as side in 571, so the
          // layouts here and there must change together.
          std::snprintf(text, sizeof text, "%d %d %d", point.x - sx, point.y - sy, m_editMode == 570 ? along : side);
        }
      } else {
        std::snprintf(text, sizeof text, "%d %d", point.x - sx, point.y - sy);
      }
    } else if (m_editMode == 544) {
      return;  // no start text: the distance is measured from the anchor
    } else if (m_editMode == 568) {
      // An area gets no start text. OnMoveOrientation then takes its start as 0, and the area's
      // orientation follows the cursor's bearing directly.
      if (geometryKind(f) != kChKindNode) return;
      std::snprintf(text, sizeof text, "%g",
                    bearingFromShiftedAnchor(f, point) - numberOf(f, paper_chart::kAttrOrientation));
    } else if (m_editMode == 590) {
      // The pattern offset is kept in chart units beside the click's position along the line, so
      // that OnMovePatternOffset can add the two before it converts back to paper units.
      std::int32_t offset = roundHalfAway(numberOf(f, paper_chart::kAttrPhaseOfLinePattern));
      PaperToChartOffset(point, &offset, nullptr);
      const std::int32_t along = geometryKind(f) == kChKindLine
                                     ? paper::AlongLineDistance(FeatureRow(f).geometryIndex(), m_editChart->topology, point)
                                     : point.x;
      std::snprintf(text, sizeof text, "%d %g", along, static_cast<double>(offset));
    } else {
      // Serves the modes with one value. The slant of 578 is an angle, so it is not converted as a
      // length. Modes 578 and 589 do not use these numbers while dragging, but the text must be
      // there, since forEachDragCopy passes over copies without it.
      std::int32_t v = roundHalfAway(numberOf(f, offsetOrSpacingAttribute()));
      if (m_editMode != 578) PaperToChartOffset(point, &v, nullptr);
      std::snprintf(text, sizeof text, "%d %d", point.x - v, point.y - v);
    }
    setParameterText(m_editChart, row, kPcAttrDragStart, text);
  });
}

// ---- Dragging -----------------------------------------------------------------------------------

// The step for every copy of the edit chart that carries its drag start text.
void DraskEditorDoc::forEachDragCopy(
    const std::function<void(std::int32_t row, const ChFeature* f, const std::string& start)>& step) {
  for (const std::int32_t row : chart::model::FeatureRows(m_editChart->featureTable).liveRows()) {
    const ChFeature* f = featureOf(m_editChart, row);
    const std::string start = parameterText(f, kPcAttrDragStart);
    if (!start.empty()) step(row, f, start);
  }
}

// The step for every copy of the edit chart that names the object it was made of.
void DraskEditorDoc::forEachSourceCopy(const std::function<void(std::int32_t row, const ChFeature* f)>& step) {
  for (const std::int32_t row : chart::model::FeatureRows(m_editChart->featureTable).liveRows()) {
    const ChFeature* f = featureOf(m_editChart, row);
    if (f && hasValue(f, kPcAttrSourceRow)) step(row, f);
  }
}

// The copies' values are in the chart: one undo step, and the drag is over.
void DraskEditorDoc::endParameterDrag(_chart_* active) {
  // Callers must have copied every value out of the edit chart before this, and must be done with
  // the pick state, which is cleared here. With the state at 0, move events are ignored and the
  // next click picks afresh.
  SetModifiedFlag(true);
  m_pickState = 0;
  DropEditChart();
  UpdateChartPresentation(active);
  RedrawViews(1);
  editor::UndoScope::StartModeStep(*this, "Change paper values");
}

// A chart offset at the point turned into paper units, unless the view
// shows the chart as printed.
void DraskEditorDoc::toPaperOffset(const _xy_& at, std::int32_t& dx, std::int32_t& dy) {
  if (Settings().wysiwyg) return;
  // A probe of 1000 paper units shows how long it is on the chart here, and the offset is scaled
  // by the inverse: if the probe returns as 2000, an offset of 500 becomes 250. If no conversion
  // takes place the probe stays 1000 and the offset is unchanged.
  std::int32_t probeX = 1000, probeY = 1000;
  PaperToChartOffset(at, &probeX, &probeY);
  // The product is formed in 64 bits because an offset above about two million times 1000 no
  // longer fits in 32. A probe of 0 leaves the offset alone instead of dividing by it.
  if (probeX != 0) dx = static_cast<std::int32_t>(static_cast<std::int64_t>(dx) * 1000 / probeX);
  if (probeY != 0) dy = static_cast<std::int32_t>(static_cast<std::int64_t>(dy) * 1000 / probeY);
}

void DraskEditorDoc::OnMoveShifts(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  if (m_editMode == 569) {
    turnShifts(cursor);
    return;
  }
  forEachDragCopy([&](std::int32_t row, const ChFeature* f, const std::string& start) {
    int values[4] = {0, 0, 0, 0};
    // The number of values read tells the layouts apart: two for an object placed by x and y,
    // three or four for a line object. Values that are missing stay 0.
    const int read = std::sscanf(start.c_str(), "%d %d %d %d", &values[0], &values[1], &values[2], &values[3]);
    const _xy_ origin{values[0], values[1]};
    std::int32_t dx = cursor.x - origin.x, dy = cursor.y - origin.y;
    if (isLineObject(f) && read >= 3) {
      const std::int32_t line = FeatureRow(f).geometryIndex();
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
    // Both offsets are converted at the copy's origin, the click less its shift, not at the
    // cursor, so the scale stays the same for the whole drag. On a line object dx and dy hold
    // lengths along and beside the line by now.
    toPaperOffset(origin, dx, dy);
    if (m_editMode != 571) setNumber(m_editChart, row, kPcAttrShiftX, dx);
    if (m_editMode != 570) setNumber(m_editChart, row, kPcAttrShiftY, dy);
  });
  RedrawViews(0);
}

void DraskEditorDoc::OnMoveSpacing(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  // The value is worked out afresh from the cursor and the fixed start text at every move, so
  // rounding does not build up during a drag. For 574, a click at 1000 with a spacing of 300 chart
  // units stores 700, and a cursor at 1100 gives 400.
  forEachDragCopy([&](std::int32_t row, const ChFeature* f, const std::string& start) {
    int ox = 0, oy = 0;
    std::sscanf(start.c_str(), "%d %d", &ox, &oy);
    double value = 0;
    const _xy_ anchor = anchorOf(m_editChart, f);
    if (m_editMode == 574 || m_editMode == 575) {
      const bool paragraph = ch_GetFeatureCode(f) == 1658;
      // Class 1658 takes its 575 spacing from the vertical movement; all other cases here, 575 on
      // other classes included, use the horizontal one. On areas of other classes the sign is
      // dropped, so dragging either way from the start widens the spacing.
      std::int32_t v = m_editMode == 575 && paragraph ? cursor.y - oy : cursor.x - ox;
      if (geometryKind(f) == kChKindArea && !paragraph) v = std::abs(v);
      ChartToPaperLength(cursor, &v);
      value = v;
    } else if (m_editMode == 589) {
      // The radius is the straight distance from the anchor to the cursor. It ignores the start
      // text, so the arc follows the cursor itself and not the distance moved since the click.
      auto v = static_cast<std::int32_t>(std::lround(std::hypot(static_cast<double>(anchor.x) - cursor.x, static_cast<double>(anchor.y) - cursor.y)));
      ChartToPaperLength(cursor, &v);
      value = v;
    } else if (m_editMode == 578) {
      value = slantAt(f, anchor, cursor);
    }
    setNumber(m_editChart, row, spacingAttribute(m_editMode), value);
  });
  RedrawViews(0);
}

double DraskEditorDoc::slantAt(const ChFeature* copy, const _xy_& anchor, const _xy_& cursor) {
  // The slant is seen from where the label is drawn: a node's anchor moved by its shifts, or the
  // centre of the view for other geometry. A cursor exactly on that point has no direction and
  // gives a slant of 0.
  _xy_ reference = anchor;
  if (geometryKind(copy) == kChKindNode) {
    std::int32_t sx = roundHalfAway(numberOf(copy, kPcAttrShiftX)), sy = roundHalfAway(numberOf(copy, kPcAttrShiftY));
    PaperToChartOffset(anchor, &sx, &sy);
    reference = {anchor.x + sx, anchor.y + sy};
  } else {
    reference = viewCentreChartPoint();
  }
  const double wx = static_cast<double>(cursor.x) - reference.x, wy = static_cast<double>(cursor.y) - reference.y;
  if (wx == 0 && wy == 0) return 0;
  return paper::SlantOfDirection(std::atan2(wy, wx) * kDegreesPerRadian, numberOf(copy, paper_chart::kAttrOrientation));
}

// The reference point for features without a node anchor. It depends on the window, so the same
// cursor position on the chart gives another angle after the view has been scrolled.
_xy_ DraskEditorDoc::viewCentreChartPoint() {
  _xy_ centre{};
  const platform::ui::Rect client = GetViewRect();
  ViewPointToChart({(client.left + client.right) / 2, (client.top + client.bottom) / 2}, centre);
  return centre;
}

// ---- Accepting ----------------------------------------------------------------------------------

void DraskEditorDoc::OnClickShifts(const _xy_& point, int message) { clickParameterMode(point, message); }
void DraskEditorDoc::OnClickSpacing(const _xy_& point, int message) { clickParameterMode(point, message); }

// The click sequence of the dragging modes. The first button release picks, and a later one
// accepts; 569 has one more in between, for the centre of rotation. The test for a running drag
// comes first because the other branches read the pick state and the copies. Other mouse messages
// just refresh the prompt.
void DraskEditorDoc::clickParameterMode(const _xy_& point, int message) {
  if (!GetActiveChart()) return;
  RepaintBatch batch(*this);
  if (message == kLeftButtonUp) {
    if (!m_pickState || !m_dragChart) {
      pickParameterObjects(point);
    } else if (m_editMode == 569 && (m_pickState & 1)) {
      setRotationCentre(point);
    } else if (m_editMode == 544) {
      acceptDistanceDirection(point);
    } else {
      acceptParameterValues();
    }
  }
  UpdatePrompt();
}

// Carries the dragged values from the copies back to their sources in the active chart. Modes that
// may hold many copies go through all of them; the others write one value and leave the loop.
void DraskEditorDoc::acceptParameterValues() {
  _chart_* active = GetActiveChart();
  for (const std::int32_t row : chart::model::FeatureRows(m_editChart->featureTable).liveRows()) {
    const ChFeature* copy = featureOf(m_editChart, row);
    if (!copy || !hasValue(copy, kPcAttrSourceRow)) continue;
    // With several copies, each names its own source in a text attribute. In the single-object
    // modes the row comes from the pick state. A source that is no longer live is passed over.
    const std::int32_t source = picksQueried(m_editMode) ? std::atoi(parameterText(copy, kPcAttrSourceRow).c_str())
                                                         : static_cast<std::int32_t>(m_pickState >> 8);
    if (!featureOf(active, source)) continue;
    if (isQueriedShiftMode(m_editMode) || m_editMode == 569) {
      // The shift that the mode does not edit is not written, so a source without that attribute
      // is not given one by accident.
      if (m_editMode != 571) setNumber(active, source, kPcAttrShiftX, numberOf(copy, kPcAttrShiftX));
      if (m_editMode != 570) setNumber(active, source, kPcAttrShiftY, numberOf(copy, kPcAttrShiftY));
      if (m_editMode == 569)
        setNumber(active, source, paper_chart::kAttrOrientation, numberOf(copy, paper_chart::kAttrOrientation));
    } else if (m_editMode == 568) {
      setNumber(active, source, paper_chart::kAttrOrientation, numberOf(copy, paper_chart::kAttrOrientation));
    } else if (m_editMode == 590) {
      setNumber(active, source, paper_chart::kAttrPhaseOfLinePattern,
                numberOf(copy, paper_chart::kAttrPhaseOfLinePattern));
    }
    if (picksQueried(m_editMode)) {
      if (CtxTreeView* tree = GetTreeView()) tree->NotifyFeatureChanged(source);
    } else {
      // In 580 the low byte of the pick state still decides between the start and the end offset
      // here, which is why endParameterDrag, which clears it, runs after the loop.
      setNumber(active, source, offsetOrSpacingAttribute(), numberOf(copy, offsetOrSpacingAttribute()));
      break;  // the single copy
    }
  }
  endParameterDrag(active);
}

// The attribute of the one-value modes; 580 by the end its pick chose.
std::int16_t DraskEditorDoc::offsetOrSpacingAttribute() const {
  if (m_editMode == 580)
    return (m_pickState & 0xFF) == 66 ? paper_chart::kAttrOffsetFromLineEnd : paper_chart::kAttrOffsetFromLineStart;
  return spacingAttribute(m_editMode);
}

// ---- Hide/show and mirroring --------------------------------------------------------------------

void DraskEditorDoc::OnClickHideShow(const _xy_& point, int message) {
  toggleByteAttribute(point, message, paper_chart::kAttrHiddenMark);
}
void DraskEditorDoc::OnClickMirroring(const _xy_& point, int message) {
  toggleByteAttribute(point, message, paper_chart::kAttrMirrorFlagOfSymbol);
}

// Value 1 goes; any other value, or none, becomes 1.
void DraskEditorDoc::toggleByteAttribute(const _xy_& point, int message, std::int16_t code) {
  _chart_* active = GetActiveChart();
  if (!active) return;
  if (message != kLeftButtonUp) return;
  // The two toggling modes do not pick queried objects, so the list holds one row at most and its
  // first entry is the whole choice.
  const std::vector<std::int32_t> chosen = parameterCandidates(point);
  if (chosen.empty()) return;
  const std::int32_t row = chosen.front();
  ChFeature* f = featureOf(active, row);
  DictHandle* dictionary = FeatureDictionary(active->featureTable, f);
  {
    // The attribute change, its log entry, the redraw and the new undo step all take place while
    // this bracket is open; the inner braces close it before the prompt is updated.
    ChangeLogBracket log(&active->topology);
    if (hasValue(f, code) && numberOf(f, code) == 1) {
      ch_EditDeleteAttr(f, code, dictionary, active->featureTable);
    } else {
      setNumber(active, row, code, 1);  // in the dictionary's type of the attribute
    }
    ch_LogChange(&active->topology, kChObjectFeature, row);
    SetModifiedFlag(true);
    UpdateChartPresentation(active);
    RedrawViews(1);
    editor::UndoScope::StartModeStep(*this, "Toggle paper value");
    RefreshTree();
  }
  UpdatePrompt();
}

// ---- Orientation, rotation, offsets, pattern offset, priority -----------------------------------

void DraskEditorDoc::OnClickOrientation(const _xy_& point, int message) { clickParameterMode(point, message); }
void DraskEditorDoc::OnClickShiftsOrientation(const _xy_& point, int message) { clickParameterMode(point, message); }
void DraskEditorDoc::OnClickStartEndOffset(const _xy_& point, int message) { clickParameterMode(point, message); }

int DraskEditorDoc::bearingFlag() {
  // The flag is read from the active chart, although the bearings are mostly taken on copies in
  // the edit chart. Without an active chart it is 0.
  _chart_* active = GetActiveChart();
  return active && (active->topology.flags & kChTopoRingConvention) ? 1 : 0;
}

// The bearing (degrees) from the copy's anchor moved by its shifts to the point.
double DraskEditorDoc::bearingFromShiftedAnchor(const ChFeature* copy, const _xy_& point) {
  // The drag start and the moves both take their bearing through this method, so the pivot is the
  // same for both: the drawn position of the label, with its shifts converted to chart units at
  // the anchor.
  const _xy_ anchor = anchorOf(m_editChart, copy);
  std::int32_t sx = roundHalfAway(numberOf(copy, kPcAttrShiftX)), sy = roundHalfAway(numberOf(copy, kPcAttrShiftY));
  PaperToChartOffset(anchor, &sx, &sy);
  return paper::BearingDegrees(static_cast<double>(point.x) - (anchor.x + sx), static_cast<double>(point.y) - (anchor.y + sy), bearingFlag());
}

void DraskEditorDoc::OnMoveOrientation(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  // Goes over the source copies and not the drag copies, because areas have no start text and
  // would be left out.
  forEachSourceCopy([&](std::int32_t row, const ChFeature* f) {
    double bearing = 0;
    if (geometryKind(f) == kChKindNode) {
      bearing = bearingFromShiftedAnchor(f, cursor);
    } else if (geometryKind(f) == kChKindArea) {
      const _xy_ centre = viewCentreChartPoint();
      bearing = paper::BearingDegrees(static_cast<double>(cursor.x) - centre.x, static_cast<double>(cursor.y) - centre.y, bearingFlag());
    }
    const std::string start = parameterText(f, kPcAttrDragStart);
    const double stored = start.empty() ? 0 : std::atof(start.c_str());
    // The start text holds the click's bearing less the orientation at that time. A click at 40 on
    // an object oriented to 30 stores 10, and a cursor at 100 then gives 90. Adding 360 before the
    // modulo handles a turn past north: 5 - 20 becomes 345, not -15.
    setNumber(m_editChart, row, paper_chart::kAttrOrientation, std::fmod(bearing - stored + 360, 360));
  });
  RedrawViews(0);
}

// 569's first click after the pick: the centre of rotation.
void DraskEditorDoc::setRotationCentre(const _xy_& centre) {
  forEachSourceCopy([&](std::int32_t row, const ChFeature* f) {
    std::int32_t sx = roundHalfAway(numberOf(f, kPcAttrShiftX)), sy = roundHalfAway(numberOf(f, kPcAttrShiftY));
    // The shifts are stored in chart units, converted at the anchor, so that turnShifts can do its
    // geometry in one unit. Centre, shifts and orientation are all kept as they were before
    // turning, and each move starts again from them.
    PaperToChartOffset(anchorOf(m_editChart, f), &sx, &sy);
    char text[128];
    std::snprintf(text, sizeof text, "%d %d %g %g %g", centre.x, centre.y, static_cast<double>(sx),
                  static_cast<double>(sy), numberOf(f, paper_chart::kAttrOrientation));
    setParameterText(m_editChart, row, kPcAttrDragStart, text);
  });
  // Clearing this bit lets turnShifts act on moves and makes the next click accept the values.
  m_pickState &= ~1u;
}

// 569's drag: the shifted label turns about the centre with the cursor.
void DraskEditorDoc::turnShifts(const _xy_& cursor) {
  if (m_pickState & 1) return;
  const bool flag = bearingFlag() != 0;
  forEachDragCopy([&](std::int32_t row, const ChFeature* f, const std::string& start) {
    double mx = 0, my = 0, sx = 0, sy = 0, orientation = 0;
    // All five numbers written by setRotationCentre are needed; a copy with a text of any other
    // form is not turned.
    if (std::sscanf(start.c_str(), "%lf %lf %lf %lf %lf", &mx, &my, &sx, &sy, &orientation) != 5) return;
    const _xy_ a = anchorOf(m_editChart, f);
    // The label's place is the anchor plus its shift. Its distance r from the centre stays
    // constant while its angle alpha grows by rho.
    const double lx = a.x + sx, ly = a.y + sy;
    const double r = std::hypot(lx - mx, ly - my);
    double alpha = 0, rho = 0, dx = 0, dy = 0;
    if (!flag) {
      alpha = std::atan2(ly - my, lx - mx);
      // rho is 0 when the cursor is straight above the centre, at a smaller y, so the label keeps
      // its place there. With the cursor level with the centre at a larger x, rho is 90 degrees: a
      // label 100 above the centre moves to 100 beside it, on the cursor's side.
      rho = std::atan2(my - cursor.y, mx - cursor.x) - std::numbers::pi / 2;
      dx = (mx - a.x) + r * std::cos(alpha + rho);
      dy = (my - a.y) + r * std::sin(alpha + rho);
    } else {
      // With the flag set y counts the other way, so each y difference is negated before the angle
      // is taken and the sine is subtracted when turning back to coordinates. The three sign
      // changes belong together.
      alpha = std::atan2(-(ly - my), lx - mx);
      rho = std::atan2(cursor.y - my, mx - cursor.x) - std::numbers::pi / 2;
      dx = (mx - a.x) + r * std::cos(alpha + rho);
      dy = (my - a.y) - r * std::sin(alpha + rho);
    }
    // rho lies between -270 and 90 degrees, so the added 360 keeps the sum positive for any
    // orientation from 0 up, and the modulo brings it below 360.
    setNumber(m_editChart, row, paper_chart::kAttrOrientation,
              std::fmod(rho * kDegreesPerRadian + orientation + 360, 360));
    auto px = static_cast<std::int32_t>(std::lround(dx)), py = static_cast<std::int32_t>(std::lround(dy));
    // dx and dy are the new shift from the anchor in chart units. They are converted at the
    // anchor, the same point at which setRotationCentre converted the old shift.
    toPaperOffset(a, px, py);
    setNumber(m_editChart, row, kPcAttrShiftX, px);
    setNumber(m_editChart, row, kPcAttrShiftY, py);
  });
  RedrawViews(0);
}

// 580: 1 when the click lies nearer the object's end (the ending offset is
// edited), 0 nearer its start, -1 for a bearing without radius.
int DraskEditorDoc::offsetEndAt(std::int32_t row, const _xy_& click) {
  _chart_* active = GetActiveChart();
  const ChFeature* f = featureOf(active, row);
  std::vector<_xy_> points;
  if (ch_GetFeatureCode(f) == 1656) {
    if (!hasValue(f, paper_chart::kAttrRadiusOfBearingLineOrSector) || geometryKind(f) != kChKindNode) return -1;
    const _xy_ a = anchorOf(active, f);
    const double r = numberOf(f, paper_chart::kAttrRadiusOfBearingLineOrSector),
                 angle = numberOf(f, paper_chart::kAttrOrientation) * std::numbers::pi / 180;
    // A bearing is treated as a line of two points: the anchor and the far end at the radius.
    // Orientation 0 points to smaller y and 90 to larger x.
    points = {a, {static_cast<std::int32_t>(a.x + std::sin(angle) * r), static_cast<std::int32_t>(a.y - std::cos(angle) * r)}};
  } else if (geometryKind(f) == kChKindLine) {
    std::int32_t count = 0;
    _xy_* drawn = paper::DrawnLinePoints(0, 0, 0, 0, &count, FeatureRow(f).geometryIndex(), active->topology);
    if (drawn) points.assign(drawn, drawn + count);
    Tool_HeapFree(Tool_ProcessHeap(), drawn);
  } else if (geometryKind(f) == kChKindEdge) {
    const auto e = EdgeAt(&active->topology, FeatureRow(f).geometryIndex());
    points.assign(e.vertices().begin(), e.vertices().end());
  }
  double total = 0, atNearest = 0, best = INFINITY;
  // Finds the vertex nearest to the click and its length along the line, then compares that with
  // half the total. With vertices at 0, 100 and 400, a click nearest the second gives 100, not
  // above 200, so the start is edited. On equal distances the earlier vertex wins, and an empty
  // list counts as the start.
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (i > 0) total += std::hypot(static_cast<double>(points[i].x) - points[i - 1].x, static_cast<double>(points[i].y) - points[i - 1].y);
    const double d = std::hypot(static_cast<double>(points[i].x) - click.x, static_cast<double>(points[i].y) - click.y);
    if (d < best) {
      best = d;
      atNearest = total;
    }
  }
  return atNearest > total / 2 ? 1 : 0;
}

void DraskEditorDoc::OnMoveOffsets(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  // The offset modes work on a single copy, so the first one that names a source is taken. If
  // there is none the row stays -1, the lookup gives null and the move does nothing.
  std::int32_t row = -1;
  for (const std::int32_t live : chart::model::FeatureRows(m_editChart->featureTable).liveRows()) {
    if (!hasValue(featureOf(m_editChart, live), kPcAttrSourceRow)) continue;
    row = live;
    break;
  }
  const ChFeature* f = featureOf(m_editChart, row);

  if (!f) return;
  const bool end = offsetOrSpacingAttribute() == paper_chart::kAttrOffsetFromLineEnd;
  std::int32_t value = 0;
  if (geometryKind(f) == kChKindLine) {
    std::int32_t count = 0;
    // The line is asked for with its shifts but with both end offsets 0, so the new offset is
    // measured from the full line and not from ends already moved by the drag.
    _xy_* drawn = paper::DrawnLinePoints(numberOf(f, kPcAttrShiftX), numberOf(f, kPcAttrShiftY), 0, 0, &count,
                                         FeatureRow(f).geometryIndex(), m_editChart->topology);
    std::vector<_xy_> p;
    if (drawn) p.assign(drawn, drawn + count);
    Tool_HeapFree(Tool_ProcessHeap(), drawn);
    // lineOffsetAt takes the number of points less one as its segment count and reads the second
    // point, so it must not be called with fewer than two.
    if (p.size() < 2) return;
    value = lineOffsetAt(p, cursor, end);
  } else {
    const _xy_ a = anchorOf(m_editChart, f);
    const double d = std::hypot(static_cast<double>(a.x) - cursor.x, static_cast<double>(a.y) - cursor.y);
    if (!end) {
      value = static_cast<std::int32_t>(std::lround(d));
    } else if (hasValue(f, paper_chart::kAttrRadiusOfBearingLineOrSector)) {
      value = static_cast<std::int32_t>(std::lround(d - numberOf(f, paper_chart::kAttrRadiusOfBearingLineOrSector)));
    } else {
      return;
    }
  }
  ChartToPaperLength(cursor, &value);
  setNumber(m_editChart, row, end ? paper_chart::kAttrOffsetFromLineEnd : paper_chart::kAttrOffsetFromLineStart, value);
  RedrawViews(0);
}

// The starting (or ending) offset that puts the line's drawn start (end) at
// the cursor: negative beyond the first point, positive along the line.
std::int32_t DraskEditorDoc::lineOffsetAt(const std::vector<_xy_>& p, const _xy_& c, bool end) {
  auto dist = [](const _xy_& a, const _xy_& b) { return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y); };
  const std::int32_t tolerance = pickTolerance(c);
  const std::size_t segments = p.size() - 1;
  // The count of segments, one past the last index, stands for no segment within the tolerance.
  std::size_t nearest = segments;
  double best = tolerance + 1.0;  // within the tolerance, bounds included
  for (std::size_t i = segments; i-- > 0;) {
    const double d = ch_PointSegmentDistance(p[i], p[i + 1], c);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  // Besides a cursor away from the line, this catches one past either end: on the first segment it
  // is farther from the second point than the first point is, and on the last segment the same
  // holds the other way round.
  const bool beyond = nearest == segments || (nearest == 0 && dist(c, p[1]) > dist(p[0], p[1])) ||
                      (nearest == segments - 1 && dist(c, p[segments - 1]) > dist(p[segments - 1], p[segments]));
  if (beyond) return static_cast<std::int32_t>(std::lround(end ? dist(p.back(), c) : -dist(p.front(), c)));
  double before = 0, after = 0;
  for (std::size_t i = 0; i < nearest; ++i) before += dist(p[i], p[i + 1]);
  for (std::size_t i = nearest + 1; i < segments; ++i) after += dist(p[i], p[i + 1]);
  // Along the line a starting offset is positive and an ending offset negative. For points at x =
  // 0, 100 and 200 and a cursor at 130, the start gives 100 + 30 = 130 and the end gives -70. With
  // the cursor just past the end, at 210, the end gives 10.
  return static_cast<std::int32_t>(std::lround(end ? -(dist(p[nearest + 1], c) + after) : before + dist(p[nearest], c)));
}

void DraskEditorDoc::OnMovePatternOffset(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  forEachDragCopy([&](std::int32_t row, const ChFeature* f, const std::string& start) {
    int storedAlong = 0;
    double storedOffset = 0;
    std::sscanf(start.c_str(), "%d %lf", &storedAlong, &storedOffset);
    const std::int32_t v = geometryKind(f) == kChKindLine
                               ? paper::AlongLineDistance(FeatureRow(f).geometryIndex(), m_editChart->topology, cursor)
                               : cursor.x;
    // The movement since the click is added to the offset at that time, both in chart units. A
    // click at 500 along the line with an offset of 40 and a cursor at 560 gives 100, which is
    // then converted to paper units.
    auto offset = static_cast<std::int32_t>(std::lround(v - storedAlong + storedOffset));
    ChartToPaperLength(cursor, &offset);
    setNumber(m_editChart, row, paper_chart::kAttrPhaseOfLinePattern, offset);
  });
  RedrawViews(0);
}

// Priority needs no drag or edit chart: the click chooses an object and opens the dialog for its
// value.
void DraskEditorDoc::OnClickPriority(const _xy_& point, int message) {
  if (!GetActiveChart()) return;
  if (message == kLeftButtonUp) {
    std::vector<std::uint32_t> found;
    FindEditableObjectsAtPoint(GetActiveChart(), point, found);
    ChooseObjectAndEditValue(found, 1);
  }
  UpdatePrompt();
}

int DraskEditorDoc::ChooseObjectAndEditValue(const std::vector<std::uint32_t>& objects, int flag) {
  _chart_* active = GetActiveChart();
  std::int16_t code = 0;
  // These three modes are unknown to spacingAttribute, so they are mapped here. A mode that ends
  // up with code 0 has no single attribute to edit, and the method returns 0 without asking for an
  // object.
  switch (m_editMode) {
    case 570: code = kPcAttrShiftX; break;
    case 571: code = kPcAttrShiftY; break;
    case 581: code = kPcAttrPriority; break;
    default: code = spacingAttribute(m_editMode); break;
  }
  if (code == 0) return 0;
  std::vector<std::uint32_t> offered;
  for (const std::uint32_t entry : objects)
    if (passesRule(m_editMode, active, featureOf(active, chRefIndex(entry))))
      offered.push_back(static_cast<std::uint32_t>(chRefIndex(entry)) << 8 | kChObjectFeature);
  if (offered.empty()) return 0;
  const int chosen = ChooseFoundObject(offered, m_chooserStyle == 0 ? "Object to edit" : "");
  if (chosen < 0 || chosen >= static_cast<int>(offered.size())) return 0;
  m_selection.ClearAll();
  OpenValueDialog(static_cast<std::int32_t>(offered[static_cast<std::size_t>(chosen)] >> 8), code, flag);
  // 1 says that the dialog was opened for an object, not that a value was changed there.
  return 1;
}

// ---- Distance and direction (544) ------------------------------------------------------------

void DraskEditorDoc::OnClickDistanceDirection(const _xy_& point, int message) { clickParameterMode(point, message); }

void DraskEditorDoc::OnMoveDistanceDirection(platform::ui::View*, int x, int y) {
  _xy_ cursor{};
  if (!m_pickState || !m_dragChart || !ViewPointToChart({x, y}, cursor)) return;
  forEachSourceCopy([&](std::int32_t row, const ChFeature* f) {
    if (geometryKind(f) != kChKindNode) {
      setNumber(m_editChart, row, paper_chart::kAttrOrientation, paper::BearingDegrees(0, 0, bearingFlag()));
      return;
    }
    const _xy_ a = anchorOf(m_editChart, f);
    auto distance = static_cast<std::int32_t>(std::lround(std::hypot(static_cast<double>(a.x) - cursor.x, static_cast<double>(a.y) - cursor.y)));
    ChartToPaperLength(cursor, &distance);
    setNumber(m_editChart, row, paper_chart::kAttrOrientation,
              std::fmod(bearingFromShiftedAnchor(f, cursor) + 360, 360));
    // A cursor on the anchor does not overwrite the radius, as acceptDistanceDirection takes a
    // radius of 0 to mean that there is nothing to accept.
    if (distance != 0) setNumber(m_editChart, row, paper_chart::kAttrRadiusOfBearingLineOrSector, distance);
  });
  RedrawViews(0);
}

// Each copy with a radius gives its source a direction and a distance: the
// pair 1705/1706 or, nearer the new direction, 1707/1708; objects without
// them take the copy's 117 and 127.
void DraskEditorDoc::acceptDistanceDirection(const _xy_& point) {
  _chart_* active = GetActiveChart();
  forEachSourceCopy([&](std::int32_t, const ChFeature* copy) {
    if (numberOf(copy, paper_chart::kAttrRadiusOfBearingLineOrSector) == 0) return;
    const std::int32_t source = std::atoi(parameterText(copy, kPcAttrSourceRow).c_str());
    const ChFeature* f = featureOf(active, source);
    if (!f) return;
    if (!classHas(active, f, kAttrDirection) || !classHas(active, f, kAttrDistance)) {
      setNumber(active, source, paper_chart::kAttrOrientation, numberOf(copy, paper_chart::kAttrOrientation));
      setNumber(active, source, paper_chart::kAttrRadiusOfBearingLineOrSector,
                numberOf(copy, paper_chart::kAttrRadiusOfBearingLineOrSector));
      return;
    }
    int direction = static_cast<int>(std::floor(numberOf(copy, paper_chart::kAttrOrientation) + 0.5));
    if (direction < 0) direction += 360;
    bool second = false;
    // A second pair is considered just for classes that have both of its attributes; for others
    // the first pair is overwritten.
    if (classHas(active, f, kAttrSecondDirection) && classHas(active, f, kAttrSecondDistance)) {
      const bool first = hasValue(f, kAttrDirection), other = hasValue(f, kAttrSecondDirection);
      const int toFirst = paper::AngleDifference(direction, static_cast<int>(numberOf(f, kAttrDirection)));
      const int toSecond = paper::AngleDifference(direction, static_cast<int>(numberOf(f, kAttrSecondDirection)));
      // With both directions present the nearer one is replaced, and a tie keeps the first. With
      // the first alone, a turn of more than 45 degrees goes to the second pair: from 90, a new
      // 140 goes there while 130 replaces the first. With the second alone, up to 45 degrees
      // replaces it. With neither, the first is filled.
      if (first && other) second = toSecond < toFirst;
      else if (first) second = toFirst > 45;
      else if (other) second = toSecond <= 45;
    }
    if (geometryKind(f) == kChKindNode && active->projection && active->projection->unitsPerMm > 0) {
      const _xy_ node = anchorOf(active, f);
      const double chartDistance = std::hypot(static_cast<double>(node.x) - point.x, static_cast<double>(node.y) - point.y);
      // Chart units divided by unitsPerMm give millimetres on paper; times the scale and divided
      // by 1000 they give metres on the ground. At 100 units per millimetre and a scale of 10000,
      // a distance of 5000 is 50 mm, or 500 m. Without a usable projection the distance is left as
      // it was and the direction is still written.
      const double metres = chartDistance * active->projection->scale / (active->projection->unitsPerMm * 1000);
      setNumber(active, source, second ? kAttrSecondDistance : kAttrDistance, std::floor(metres + 0.5));
    }
    setNumber(active, source, second ? kAttrSecondDirection : kAttrDirection, direction);
  });
  // Runs whether or not any copy was accepted, so this click ends the drag in either case.
  endParameterDrag(active);
}
