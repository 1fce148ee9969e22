#pragma once
// Drag curve annotation: a depth figure written into a depth contour moved
// along it or onto another contour.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_types.h"
#include "editor/modes/edit_mode.h"

namespace editor {

// 587: the sounding picked is the document's pick state and its drag copy
// lies in the edit chart; the drag is the step under way.
class CurveAnnotationMode final : public EditMode {
 public:
  explicit CurveAnnotationMode(DraskEditorDoc& doc);
  void move(platform::ui::View* view, const _xy_& viewPoint) override;
  void click(const _xy_& point) override;
  void showPrompt() override;

 protected:
  bool dropStep(const _xy_& point) override;

 private:
  void pickSounding(const _xy_& point);
  // The drag copy of the sounding (its row in the edit chart), or -1.
  std::int32_t soundingCopyRow();
  void reduceCopyToOneEdge(std::int32_t copy);
  std::int32_t soundingCopyEdge();
  double soundingHalfLength();
  void acceptSoundingPlace(const _xy_& point);
  bool undoOldPlacement(std::int32_t row, const std::string& start, std::vector<ChElementRef>& kept);
  void setHiddenInContours(std::int32_t edge, bool hidden);
  std::vector<ChElementRef> cutNewPlacement(const _xy_& click, const _xy_& first, const _xy_& last);
  std::vector<ChElementRef> piecesInside(std::int32_t area, const std::vector<std::int32_t>& lines);
};

}  // namespace editor
