#pragma once
// Cut and Hide Contour: a contour is picked, cut at two places, and the
// piece between the cuts hidden within it.

#include <cstdint>

#include "editor/modes/edit_mode.h"

namespace editor {

// 579: the contour being cut is the document's object in edit (the step
// under way); the node of the first cut is the mode's own until the second.
class CutHideMode final : public EditMode {
 public:
  explicit CutHideMode(DraskEditorDoc& doc);
  // The node of the first cut, 0 before it.
  std::int32_t firstCutNode() const { return m_firstCutNode; }
  void reset() override { m_firstCutNode = 0; }
  void move(platform::ui::View* view, const _xy_& viewPoint) override;
  void click(const _xy_& point) override;
  void showPrompt() override;

 protected:
  bool dropStep(const _xy_& point) override;

 private:
  // The feature row of the contour in edit, -1 when none.
  std::int32_t cutRow() const;
  void pickLineToCut(const _xy_& point);
  std::int32_t bearingToLine(std::int32_t row, std::int32_t startOffset, std::int32_t endOffset);
  void copyBearingLinks(std::int32_t bearing, std::int32_t line);
  bool reduceLine(std::int32_t row, std::int32_t sx, std::int32_t sy, std::int32_t so, std::int32_t eo);
  void cutAtHighlight(const _xy_& point);
  bool splitForCut(std::int32_t edge, std::int32_t vertex, bool between, const _xy_& point, std::int32_t& node);

  std::int32_t m_firstCutNode = 0;
};

}  // namespace editor
