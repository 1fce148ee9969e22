// The modes that set the paper-chart values of objects: shifts, orientation,
// offsets, spacing and the like by dragging a copy, and the values toggled
// or chosen by a click.

#include <cstdint>
#include <memory>

#include "editor/drask_editor_doc.h"
#include "editor/modes/mode_families.h"

namespace editor {

namespace {

// A cursor that is no resource: the view shows its default editing cursor.
constexpr int kCursorPriority = 10581;

// The dragged values: the left button picks the objects, then accepts the
// value the drag shows; the right button drops a pick, else leaves the mode.
class DraggedValueMode : public EditMode {
 public:
  void cancel(const _xy_& point) override {
    EditMode::cancel(point);
    doc().UpdatePrompt();
  }
  void showPrompt() override {
    prompt(doc().GetPickState() != 0 ? ModePrompt{"L - Accept new value;  R - Cancel;", 181} : kSelectObjectToEdit);
  }

 protected:
  DraggedValueMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  bool dropStep(const _xy_&) override {
    if (doc().GetPickState() == 0) return false;
    doc().CancelDrag();
    return true;
  }
};

// 544: a distance and direction from the picked point.
class DistanceDirectionMode final : public DraggedValueMode {
 public:
  explicit DistanceDirectionMode(DraskEditorDoc& doc) : DraggedValueMode(doc, kModeDistanceDirection) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveDistanceDirection(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickDistanceDirection(point, kLeftButtonUp); }
  void showPrompt() override {
    prompt(doc().GetPickState() != 0 ? ModePrompt{"L - Accept new distance & direction;  R - Cancel;", 181}
                                     : kSelectObjectToEdit);
  }
};

// 567, 570 and 571: both shifts, or the horizontal or vertical one.
class ShiftsMode final : public DraggedValueMode {
 public:
  ShiftsMode(DraskEditorDoc& doc, int id) : DraggedValueMode(doc, id) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveShifts(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickShifts(point, kLeftButtonUp); }
};

// 568: the orientation.
class OrientationMode final : public DraggedValueMode {
 public:
  explicit OrientationMode(DraskEditorDoc& doc) : DraggedValueMode(doc, kModeEditOrientation) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveOrientation(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickOrientation(point, kLeftButtonUp); }
  void showPrompt() override {
    prompt(doc().GetPickState() != 0 ? ModePrompt{"L - Accept new orientation;  R - Cancel;", 181}
                                     : kSelectObjectToEdit);
  }
};

// 569: the shifts turned about a centre the user sets.
class ShiftsOrientationMode final : public DraggedValueMode {
 public:
  explicit ShiftsOrientationMode(DraskEditorDoc& doc) : DraggedValueMode(doc, kModeEditShiftsOrientation) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveShifts(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickShiftsOrientation(point, kLeftButtonUp); }
  // Bit 0 of the pick state: the centre of rotation is asked for.
  void showPrompt() override {
    const std::uint32_t pick = doc().GetPickState();
    if (pick & 1) prompt({"L - Set center of rotation;  R - Cancel;", 206});
    else if (pick != 0) prompt({"L - Accept new value;  R - Cancel;", 181});
    else prompt(kSelectObjectToEdit);
  }
};

// 572, 573 and 580: the start offset, the end offset or both.
class OffsetsMode final : public DraggedValueMode {
 public:
  OffsetsMode(DraskEditorDoc& doc, int id) : DraggedValueMode(doc, id) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveOffsets(view, p.x, p.y); }
  void click(const _xy_& point) override {
    if (id() == kModeEditStartEndOffset) {
      doc().OnClickStartEndOffset(point, kLeftButtonUp);
    } else {
      doc().OnClickSpacing(point, kLeftButtonUp);
    }
  }
};

// 574, 575, 578 and 589: the horizontal or vertical space, the slant, the radius.
class SpacingMode final : public DraggedValueMode {
 public:
  SpacingMode(DraskEditorDoc& doc, int id) : DraggedValueMode(doc, id) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMoveSpacing(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickSpacing(point, kLeftButtonUp); }
};

// 590: the offset of a line's pattern.
class PatternOffsetMode final : public DraggedValueMode {
 public:
  explicit PatternOffsetMode(DraskEditorDoc& doc) : DraggedValueMode(doc, kModeEditPatternOffset) {}
  void move(platform::ui::View* view, const _xy_& p) override { doc().OnMovePatternOffset(view, p.x, p.y); }
  void click(const _xy_& point) override { doc().OnClickShifts(point, kLeftButtonUp); }
};

// 576 and 584: the hidden mark or the symbol's mirror flag toggled by a click.
class ToggledValueMode final : public EditMode {
 public:
  ToggledValueMode(DraskEditorDoc& doc, int id) : EditMode(doc, id) {}
  void click(const _xy_& point) override {
    if (id() == kModeHideShowObject) {
      doc().OnClickHideShow(point, kLeftButtonUp);
    } else {
      doc().OnClickMirroring(point, kLeftButtonUp);
    }
  }
  void showPrompt() override {
    prompt(id() == kModeHideShowObject ? ModePrompt{"L - Select object to hide or show;  R - Cancel;", 182}
                                       : kSelectObjectToEdit);
  }
};

// 581: the priority chosen in a dialog.
class PriorityMode final : public EditMode {
 public:
  explicit PriorityMode(DraskEditorDoc& doc) : EditMode(doc, kModeEditPriority) {}
  void click(const _xy_& point) override { doc().OnClickPriority(point, kLeftButtonUp); }
  void showPrompt() override {
    prompt(doc().GetPickState() != 0 ? ModePrompt{"L - Set new value;  R - Cancel;", kCursorPriority}
                                     : kSelectObjectToEdit);
  }
};

}  // namespace

std::unique_ptr<EditMode> MakePaperValueMode(DraskEditorDoc& doc, int id) {
  switch (id) {
    case kModeDistanceDirection: return std::make_unique<DistanceDirectionMode>(doc);
    case kModeEditShifts:
    case kModeEditHorizontalShift:
    case kModeEditVerticalShift: return std::make_unique<ShiftsMode>(doc, id);
    case kModeEditOrientation: return std::make_unique<OrientationMode>(doc);
    case kModeEditShiftsOrientation: return std::make_unique<ShiftsOrientationMode>(doc);
    case kModeEditStartOffset:
    case kModeEditEndOffset:
    case kModeEditStartEndOffset: return std::make_unique<OffsetsMode>(doc, id);
    case kModeEditHorizontalSpace:
    case kModeEditVerticalSpace:
    case kModeEditSlant:
    case kModeEditRadius: return std::make_unique<SpacingMode>(doc, id);
    case kModeEditPatternOffset: return std::make_unique<PatternOffsetMode>(doc);
    case kModeHideShowObject:
    case kModeToggleMirroring: return std::make_unique<ToggledValueMode>(doc, id);
    case kModeEditPriority: return std::make_unique<PriorityMode>(doc);
    default: return nullptr;
  }
}

}  // namespace editor
