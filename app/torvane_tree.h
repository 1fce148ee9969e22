#pragma once
// TorvaneTree: the workbench's "Active Chart Tree". It is the editor's tree
// over the document's active chart, follows that chart as it changes, and
// writes the markers the chart tests leave on areas, rings and vertices into
// the item texts. Logic only: a CtxTreePane shows it in the frame's pane.

#include <cstdint>
#include <string>

#include "editor/editor_tree.h"

namespace app {

class TorvaneTree : public DraskEditorTree {
 public:
  std::u16string GetAreaText(std::int32_t n) override;
  std::u16string GetAreaRingText(std::int32_t n, std::int32_t p) override;
  std::u16string GetVertexText(std::int32_t edge, std::int32_t i) override;
  // The other panes hear of a changed element after the tree: the element
  // list hint with the one reference follows the tree's own change hint.
  void NotifyNodeChanged(std::int32_t n) override;
  void NotifyEdgeChanged(std::int32_t n) override;
  void NotifyContourChanged(std::int32_t n) override;
  void NotifyAreaChanged(std::int32_t n) override;
  void NotifyFeatureChanged(std::int32_t row) override;
  // A new active chart, or a chart gone, fills the tree anew.
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

 private:
  void SendElementChanged(ChElementRef ref);
};

}  // namespace app
