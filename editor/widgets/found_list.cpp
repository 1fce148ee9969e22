/*
 * Adjusts two steps of the found-objects pane and leaves the rest to CtxFoundList. Feature items
 * are built here with the editor's own label, while other kinds are either dropped or handed to
 * the base class.
 */
#include "editor/widgets/found_list.h"

#include "editor/drask_editor_doc.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "platform/ui/uni_tree_view.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/widgets/unicode_list.h"

QModelIndex FoundList::AddObjectItem(const QModelIndex& parent, _chart_* chart, std::uint32_t kind,
                                     std::int32_t number) {
  const bool feature = kind == 0 || kind == kChObjectFeature;
  const std::uint32_t base = kind & 0x0F;
  // The invalid index tells the caller that no item was added.
  if (!feature && (base == kChKindLine || base == kChKindArea) && !editor::Settings().fullTopology) return {};
  if (!feature) return CtxFoundList::AddObjectItem(parent, chart, kind, number);
  std::u16string label;
  editor::FormatObjectLabel(label, chart, number, editor::Settings().objectLabelFlags | editor::kLabelTitle);
  platform::ui::UniTreeItem item;
  item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM;
  item.text = label;
  // The row goes in above the low byte, raised by one: row 4 is stored as 5 << 8, and row 0 still
  // differs from an empty number.
  item.data = kChObjectFeature | static_cast<std::uint32_t>(number + 1) << 8;
  return GetTreeView()->Model()->InsertItem(parent, QModelIndex(), item);
}

void FoundList::UpdateAttributeList() {
  CtxFoundTreeView* tree = GetTreeView();
  const QModelIndex current = tree ? tree->currentIndex() : QModelIndex();
  // Only a top-level item, one without a parent, can stand for a chart itself.
  if (current.isValid() && !current.parent().isValid() && GetAttributeList()) {
    _chart_* chart = nullptr;
    GetSelection(&chart, nullptr, current);
    if (chart && DraskEditorDoc::IsPCChart(chart)) {
      GetAttributeList()->GetListCtrl().DeleteAllItems();
      return;
    }
  }
  CtxFoundList::UpdateAttributeList();
}
