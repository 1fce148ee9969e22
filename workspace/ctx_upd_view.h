#pragma once
// CtxUpdView: the update tree of the inspection document. Under the root
// "Updatings" it lists the update files the active chart holds, in number
// order, each with its dataset identification and one item per update record
// carrying the chart engine's description of the record. When the document
// applies updates it reports every step here: the item's image turns to its
// "applied" twin (odd image numbers), the step's messages replace the
// record's lines and go into the document's message log, where lines that
// name a chart object become links. The applied state lives only in the
// images. Item data: the update number for update items, the record number
// (from 1) for record items, 0 for every other item.

#include <QPersistentModelIndex>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/uni_tree_model.h"
#include "workspace/ctx_tree_view.h"

class CtxInspDoc;
struct ChUpdateFile;

namespace ctx_upd {
// Images of the tree's image list.
enum Image {
  kImageRoot = 0,
  kImageUpdate = 2,
  kImageUpdateApplied = 3,
  kImageRecord = 4,
  kImageRecordApplied = 5,
  kImageLine = 6,
  kImageRecordAppliedWithError = 7,
  kImageStepError = 8,
  kImageDescriptionError = 9,
};
inline constexpr int kImageCount = 10;
}  // namespace ctx_upd

class CtxUpdView : public platform::ui::View {
 public:
  CtxUpdView();
  ~CtxUpdView() override;
  CtxUpdView(const CtxUpdView&) = delete;
  CtxUpdView& operator=(const CtxUpdView&) = delete;

  CtxInspDoc* GetDocument() const;
  platform::ui::UniTreeModel& Model() { return *m_model; }
  const platform::ui::UniTreeModel& Model() const { return *m_model; }
  // The window that shows the tree (null: none).
  void SetControl(CtxTreeControl* control) { m_control = control; }
  platform::ui::Rect GetClientRect() const override { return {}; }

  std::uint32_t ItemData(const QModelIndex& item) const;
  int ItemImage(const QModelIndex& item) const;
  std::string ItemText(const QModelIndex& item) const;
  bool IsExpanded(const QModelIndex& item) const;
  QModelIndex GetSelectedItem() const { return m_selected; }
  void SelectItem(const QModelIndex& item);
  // The window's selection changed (the tree's commands work on it).
  void OnSelectionChanged(const QModelIndex& item) { m_selected = item; }
  void SetExpanded(const QModelIndex& item, bool expanded);
  // The image number modulo 2, -1 for an item without one.
  int IsItemApplied(const QModelIndex& item) const;

  void OnInitialUpdate();
  // Every update the active chart holds, none applied.
  virtual void FillUpdates();
  // The update's item with its description and records, in number order.
  virtual void AddUpdateItem(ChUpdateFile* update);
  // After more update files were loaded: items for the new ones.
  void RefreshUpdates();
  // The root for a negative update number; the update's item for a negative
  // record; else the record's item (from 0). Invalid when absent.
  QModelIndex FindUpdateRecordItem(int updateNumber, int recordIndex) const;
  // The first update not applied and how many of its records are; null when
  // every update is applied.
  ChUpdateFile* FindNextUpdateToApply(int& appliedRecords) const;
  // One step applied: record (from 0, -1 the whole update) marked applied,
  // with the step's text (null: none) as its lines and in the message log.
  void ShowUpdateStep(int updateNumber, int recordIndex, const std::string* text);
  // Commands 1664 "Save to file" (the selected branch as text) and 1666
  // "Collapse Tree": every item collapsed, the deepest first; none deleted.
  void CollapseTree();
  // The context menu of a branch; the window offers none elsewhere.
  std::vector<CtxMenuItem> ContextMenuItems();
  static std::span<const TreeCommand<CtxUpdView>> CommandTable();
  static std::span<const TreeMenuRow<CtxUpdView>> MenuTable();
  // A double click on an item: the element it names is located in the
  // dataset tree and highlighted, or the map is centred on the position.
  void OnItemDoubleClick(const QModelIndex& item);

  // "Update %d  " and the issue date.
  static std::string UpdateItemText(const ChUpdateFile& update);

 private:
  QModelIndex InsertItem(const std::string& text, const QModelIndex& parent, int row, std::uint32_t data, int image);
  void SetItemImage(const QModelIndex& item, int image);
  void SetItemText(const QModelIndex& item, const std::string& text);
  void InsertDescriptionItems(const QModelIndex& updateItem, ChUpdateFile* update);
  void InsertRecordItems(const QModelIndex& updateItem, ChUpdateFile* update);
  // Logs the line into the document's message log, as a link when it names an object.
  void LogLine(const std::string& line, std::vector<std::size_t>& added);
  _chart_* ActiveChart() const;

  std::unique_ptr<platform::ui::UniTreeModel> m_model;
  CtxTreeControl* m_control = nullptr;
  QPersistentModelIndex m_selected;
};
