// The modes that drag copies of objects over the chart: the left button picks
// and then places; the right button drops the drag, else leaves the mode.

#include <cstdint>
#include <memory>

#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/modes/cut_hide_mode.h"
#include "editor/modes/mode_families.h"

namespace editor {

namespace {

using chart::model::FeatureRow;

// Whether the first edge of the line of the edit chart's first feature has
// different begin and end positions (a sounding being dragged has a place).
bool dragLineHasLength(_chart_* editChart) {
  ChFeatureTable* table = editChart ? editChart->featureTable : nullptr;
  const chart::model::Elements elements(editChart ? &editChart->topology : nullptr);
  ChFeature* feature = table ? ch_NextFeature(table, nullptr) : nullptr;
  if (!feature || !elements.present() || (FeatureRow(feature).geometry() & kChKindLine) == 0) return false;
  const std::int32_t line = FeatureRow(feature).geometryIndex();
  if (!elements.lines().contains(line) || elements.lines()[line].refs().empty()) return false;
  const std::int32_t edge = chRefIndex(elements.lines()[line].refs()[0]);
  if (!elements.edges().contains(edge)) return false;
  const auto vertices = elements.edges()[edge].vertices();
  return vertices.size() >= 2 && !(vertices.front() == vertices.back());
}

// 582, 585 and 586: an inset chart moved, objects moved or copied.
class DragObjectsMode final : public EditMode {
 public:
  DragObjectsMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveDragChart(view, p.x, p.y); }
  void click(const _xy_& point) override {
    if (id() == kModeMoveInset) {
      doc().OnClickMoveInset(point, kLeftButtonUp);
    } else {
      doc().OnClickMoveCopy(point, kLeftButtonUp);
    }
  }
  void showPrompt() override {
    const bool dragging = doc().GetDragChart() != nullptr;
    switch (id()) {
      case kModeMoveInset:
        prompt(dragging ? ModePrompt{"L - Accept current position;  R - Cancel;", 181}
                        : ModePrompt{"L - Select incset chart;  R - Cancel;", 182});
        break;
      case kModeMoveObject:
        prompt(dragging ? ModePrompt{"L - Set new position;  R - Release object;", 201}
                        : ModePrompt{"L - Select object to move;  R - Cancel;", 182});
        break;
      default:
        prompt(dragging ? ModePrompt{"L - Set new position;  R - Release object;", 202}
                        : ModePrompt{"L - Select object to copy;  R - Cancel;", 182});
        break;
    }
  }

 protected:
  bool dropStep(const _xy_&) override { return doc().CancelDrag() != 0; }
};

// 587: a sounding moved along its curve.
class CurveAnnotationMode final : public EditMode {
 public:
  explicit CurveAnnotationMode(DraskEditorDoc& doc) : EditMode(doc, kModeDragCurveAnnotation) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveCurveAnnotation(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickCurveAnnotation(point, kLeftButtonUp); }
  void showPrompt() override {
    if (doc().GetPickState() == 0) prompt({"L - Select sounding to move;  R - Cancel;", 182});
    else if (dragLineHasLength(doc().GetEditChart())) prompt({"L - Accept new location;  R - Cancel;", 204});
    else prompt({"L - Select edge to set sounding;  R - Cancel;", 203});
  }

 protected:
  bool dropStep(const _xy_&) override {
    if (doc().GetPickState() == 0 || doc().IsObjectInEdit()) return false;
    doc().CancelDrag();
    return true;
  }
};

}  // namespace

std::unique_ptr<EditMode> MakeDragMode(DraskEditorDoc& doc, int id) {
  switch (id) {
    case kModeCutHideContour: return std::make_unique<CutHideMode>(doc);
    case kModeMoveInset:
    case kModeMoveObject:
    case kModeCopyObject: return std::make_unique<DragObjectsMode>(doc, id);
    case kModeDragCurveAnnotation: return std::make_unique<CurveAnnotationMode>(doc);
    default: return nullptr;
  }
}

}  // namespace editor
