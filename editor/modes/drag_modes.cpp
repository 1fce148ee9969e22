// The modes that drag copies of objects over the chart: the left button picks
// and then places; the right button drops the drag, else leaves the mode.

#include <cstdint>
#include <memory>

#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/modes/curve_annotation_mode.h"
#include "editor/modes/cut_hide_mode.h"
#include "editor/modes/mode_families.h"

namespace editor {

namespace {

using chart::model::FeatureRow;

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
