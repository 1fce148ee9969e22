#pragma once
// The console pane ("Output"): the message text view of the main document,
// where every line the workbench prints shows at once, even while long work
// runs on the user-interface thread. Features are named by their editor
// labels; a double click also follows the lines of an update log into the
// updated chart and to the source objects copied from it.

#include <cstdint>
#include <string>

#include "codes/paperchart_codes.h"
#include "workspace/widgets/ctx_text_pane.h"

struct _chart_;

namespace app {

class TorvaneDoc;

// Source tags of features copied from source charts.
inline constexpr std::int16_t kSourceTagsAttribute = paper_chart::kAttrSourceTags;

class ConsoleView : public CtxTextPane {
 public:
  explicit ConsoleView(QWidget* parent = nullptr);
  // Appends a plain line and paints it at once.
  int Print(const std::string& text);
  // What a double click on the line does: the element it names is shown and
  // selected, inside an update log in the updated chart.
  void OnLineDoubleClicked(int line);
  // The document's text font, else the system's fixed font.
  void OnInitialUpdate() override;
  // Hint 5 sets the interface font.
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  std::string FeatureDescription(_chart_* chart, std::int32_t row) override;

 private:
  // The updated feature's source objects in the active chart: the features
  // whose source tags (148) begin with the source's folder and end with the
  // feature's identity are selected; the first visual-table rule class
  // feature (1659) whose 1655 reads so is the link object (the tree moves
  // to it when asked). Its row, or -1.
  std::int32_t HighlightSourceLinks(_chart_* updated, std::int32_t row, const std::string& sourceName, bool moveTree);
  bool HandleUpdateLine(int line);
  void HandlePlainLine(int line);
  void LocateInTree(const CtxLineReference& message, _chart_* chart);
  void SelectLine(int line);

  TorvaneDoc* Doc() const;
  // The document while a double click is handled.
  TorvaneDoc* m_document = nullptr;
  // The double click found a selection to clear: the picture is built again.
  bool m_redrawPicture = false;
};

}  // namespace app
