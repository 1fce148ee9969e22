#pragma once
// CFoundList: the main window's "Found List" pane. For the last point the
// user clicked on the map outside an edit mode it lists the point's
// coordinates, every chart holding the point with its objects and elements,
// and beside them the attributes of the selected entry; the selection is
// highlighted in the views. Its context menu shows, locates, edits, queries,
// converts and runs scripts on the entry. The tree's column and the list's
// widths persist in the workspace section "FoundList".

#include <span>
#include <string>
#include <vector>

#include "app/frame_ids.h"
#include "editor/editor_tree.h"
#include "platform/ui/doc_view.h"
#include "workspace/resource.h"
#include "workspace/widgets/geometry_sheet_view.h"
#include "editor/widgets/found_list.h"

namespace app {

class TorvaneDoc;

// One item of the pane's context menu; id 0 without text is a separator.
struct FoundMenuItem {
  int id = 0;
  std::string text;
  bool enabled = true;
  bool isDefault = false;
  std::vector<FoundMenuItem> children{};
  bool operator==(const FoundMenuItem&) const = default;
};

class CFoundList : public FoundList, public platform::ui::View {
 public:
  static constexpr int kCmdOverviewIt = ::kCmdOverviewIt;
  static constexpr int kCmdShowInTree = 935;
  static constexpr int kCmdEditAttributes = 933;
  static constexpr int kCmdEditGeometry = 934;
  static constexpr int kCmdEditCoordinates = 995;
  static constexpr int kCmdApplyVisualTableToObject = ids::kCmdApplyVisualTableToObject;
  static constexpr int kCmdQueried = ::kCmdTreeToggleQueried;
  static constexpr int kCmdConvertToPC = 708;
  static constexpr int kCmdCopyCoordinate = velgrid::kCmdCopyCoordinate;
  static constexpr int kCmdRunScript = ids::kCmdRunScript;
  static constexpr int kCmdLastScript = ids::kCmdLastScript;
  static constexpr const char* kSection = "FoundList";
  static constexpr const char* kTreeWidthKey = "TreeWidthKey";

  explicit CFoundList(QWidget* parent = nullptr);
  ~CFoundList() override;

  // The pane over the document: splitter width and list widths restored.
  int Create(QWidget* parent, TorvaneDoc* document);
  // Empties the pane and lists what lies at the point (radians).
  int SetSearch(TorvaneDoc* document, double latitude, double longitude);

  void ClearAll() override;
  void FillTree() override;
  void OnSelectionChanged(const QModelIndex& item) override;
  // The chart's items relabelled; items of elements that are gone deleted.
  void RefreshItemLabel(const QModelIndex& item, _chart_* chart);

  // The context menu of the item as it would show now (empty: none).
  std::vector<FoundMenuItem> ContextMenuItems(const QModelIndex& item);
  QMenu* BuildContextMenu(const QModelIndex& item);
  // Runs a command of the menu on the caret item; other ids do nothing.
  void OnFoundCommand(int command);
  // Whether the id is one of the pane's commands (a script's within the range).
  static bool HandlesCommand(int id);

  platform::ui::Rect GetClientRect() const override { return {0, 0, width(), height()}; }
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

 protected:
  // The object column as wide as its longest label, within the pane.
  void FitObjectColumn();
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a command works on, and a row of the pane's command table (in the source).
  struct Target;
  struct Command;
  static std::span<const Command> Commands();
  static const Command* FindCommand(int id);
  Target TargetOf(const QModelIndex& item);
  void OverviewIt(const Target& target);

  TorvaneDoc* Doc() const;
  bool IsCoordinateItem(const QModelIndex& item) const;
  // The chart of the selection is the active chart and nothing keeps the editor busy.
  bool IsReady(_chart_* chart) const;
  void ShowInTree(_chart_* chart, std::uint32_t reference);
  void ConvertToPaperChart(_chart_* chart, std::int32_t row);
  void SaveLayout();
  void ShowMenuAt(const QModelIndex& item, const QPoint& global);

  TorvaneDoc* m_doc = nullptr;
  bool m_saved = false;
};

}  // namespace app
