/*
 * Shows the updates held by the active chart as a tree: one root, an item per update, and under it
 * description lines and record items whose children are the further lines of the record's log
 * text. Filling builds the tree from the chart, refreshing adds updates loaded since, and the step
 * methods mark records and updates as applied while copying the step's lines to the document's
 * message log and text view. The tree itself carries the progress: an item's data word holds its
 * update or record number, zero marking plain lines, and the parity of its image tells whether it
 * is applied. The root must exist before update items can be added, and lookups go by these data
 * words rather than by text.
 */
#include "workspace/ctx_upd_view.h"

#include <cstdio>
#include <ctime>
#include <functional>

#include "chart/model/dataset_params.h"
#include "chart/model/feature_table.h"
#include "chart/model/held_updates.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_users.h"
#include "platform/ui/qt_support.h"
#include "workspace/ctx_insp_doc.h"
#include "workspace/ctx_text_view.h"
#include "workspace/ctx_tree_view.h"
#include "workspace/object_reference.h"
#include "workspace/resource.h"

using platform::ui::UniTreeItem;
using platform::ui::UniTreeModel;

namespace {

// Issue dates up to this value are calendar dates yyyymmdd; larger ones are
// seconds since 1970.
constexpr std::uint32_t kLastCalendarDate = 29991231;
constexpr int kRecordKindMessage = 0;

// Keeps blank lines inside the text but drops an empty last piece, so "a\r\n\r\nb\n" gives "a", ""
// and "b", and an empty text gives no lines at all. Callers must therefore check for an empty
// result before taking the first line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (end < text.size() || !line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The updates the chart holds, in the order they were loaded.
std::vector<ChUpdateFile*> HeldUpdates(_chart_* chart) {
  std::vector<ChUpdateFile*> updates;
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  // The pointers lead into the table's own array, so they must not be kept across anything that
  // may move the records.
  for (std::int32_t i = 0; table && i < table->heldUpdateCount; ++i) updates.push_back(&table->heldUpdates[i]);
  return updates;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Gives dd-mm-yyyy for both date forms, or an empty text for zero or a failed conversion. For
// 20240315 the remainders yield 15 and 3 and the quotient 2024, hence "15-03-2024". A value in
// seconds is turned into a date in the local time zone, so the day shown can differ between
// machines.
std::string DateText(std::uint32_t date) {
  if (date == 0) return {};
  char text[64] = "";
  if (date <= kLastCalendarDate) {
    std::snprintf(text, sizeof text, "%02u-%02u-%04u", date % 100, date / 100 % 100, date / 10000);
    return text;
  }
  const std::time_t seconds = static_cast<std::time_t>(date);
  std::tm local{};
  if (!localtime_r(&seconds, &local) || std::strftime(text, sizeof text, "%d-%m-%Y", &local) == 0) return {};
  return text;
}

}  // namespace

// The commands read the selection and the active chart when they run, not when they are registered
// here.
CtxUpdView::CtxUpdView() : m_model(std::make_unique<UniTreeModel>()) {
  AddCommand(kCmdTreeSaveToFile, [this](int) { SaveTreeBranchToFile(*m_model, m_selected, ActiveChart()); });
  AddCommand(kCmdUpdateTreeCollapse, [this](int) { CollapseTree(); });
}

CtxUpdView::~CtxUpdView() = default;

// Null when the view has no document or one of another type, so callers test the result.
CtxInspDoc* CtxUpdView::GetDocument() const { return dynamic_cast<CtxInspDoc*>(View::GetDocument()); }

_chart_* CtxUpdView::ActiveChart() const {
  CtxInspDoc* document = GetDocument();
  return document ? document->GetActiveChart() : nullptr;
}

// ---- Items --------------------------------------------------------------------------------

std::uint32_t CtxUpdView::ItemData(const QModelIndex& item) const {
  // An invalid index reads as zero, the same value that plain lines carry, so a failed lookup is
  // never taken for a numbered item.
  return item.isValid() ? m_model->data(item, UniTreeModel::DataWordRole).toUInt() : 0;
}

int CtxUpdView::ItemImage(const QModelIndex& item) const {
  if (!item.isValid()) return -1;
  const QVariant image = m_model->data(item, UniTreeModel::ImageRole);
  return image.isValid() ? image.toInt() : -1;
}

std::string CtxUpdView::ItemText(const QModelIndex& item) const {
  const std::u16string text = m_model->ItemText(item);
  return QString::fromStdU16String(text).toStdString();
}

bool CtxUpdView::IsExpanded(const QModelIndex& item) const {
  return item.isValid() && (m_model->data(item, UniTreeModel::StateRole).toUInt() & platform::ui::TVIS_EXPANDED);
}

// Returns 0 for not applied, 1 for applied and -1 when there is no item or image. Images come in
// pairs with the applied one odd, so any new image constant has to respect that parity.
int CtxUpdView::IsItemApplied(const QModelIndex& item) const {
  const int image = ItemImage(item);
  return image < 0 ? -1 : image % 2;
}

void CtxUpdView::SelectItem(const QModelIndex& item) {
  m_selected = item;
  if (m_control) m_control->ShowSelected(item);
}

// The state is stored in the model as well as shown in the control, because IsExpanded reads only
// the model. Without a control the model is still updated.
void CtxUpdView::SetExpanded(const QModelIndex& item, bool expanded) {
  if (!item.isValid()) return;
  UniTreeItem state;
  state.mask = platform::ui::TVIF_STATE;
  state.item = item;
  state.state = expanded ? platform::ui::TVIS_EXPANDED : 0;
  state.stateMask = platform::ui::TVIS_EXPANDED;
  m_model->SetItem(state);
  if (m_control) m_control->ShowExpanded(item, expanded);
}

// The data word decides how the item is found later: pass the update or record number, or zero for
// a line that lookups should skip. Both images are set alike so that selecting an item does not
// change its look.
QModelIndex CtxUpdView::InsertItem(const std::string& text, const QModelIndex& parent, int row, std::uint32_t data,
                                   int image) {
  UniTreeItem item;
  item.mask = platform::ui::TVIF_TEXT | platform::ui::TVIF_PARAM | platform::ui::TVIF_IMAGE |
              platform::ui::TVIF_SELECTEDIMAGE;
  item.text = QString::fromStdString(text).toStdU16String();
  item.data = data;
  item.image = item.selectedImage = image;
  return m_model->InsertItemAt(parent, row, item);
}

// The mask limits the change to the two images, leaving text, number and expansion state alone.
void CtxUpdView::SetItemImage(const QModelIndex& item, int image) {
  UniTreeItem change;
  change.mask = platform::ui::TVIF_IMAGE | platform::ui::TVIF_SELECTEDIMAGE;
  change.item = item;
  change.image = change.selectedImage = image;
  m_model->SetItem(change);
}

void CtxUpdView::SetItemText(const QModelIndex& item, const std::string& text) {
  UniTreeItem change;
  change.mask = platform::ui::TVIF_TEXT;
  change.item = item;
  change.text = QString::fromStdString(text).toStdU16String();
  m_model->SetItem(change);
}

// ---- Filling ------------------------------------------------------------------------------

void CtxUpdView::OnInitialUpdate() { FillUpdates(); }

void CtxUpdView::FillUpdates() {
  platform::ui::WaitCursor wait;
  m_model->DeleteItem({});
  // The old selection refers to an item that has just been removed, so it is dropped before any
  // early return.
  m_selected = QModelIndex();
  _chart_* chart = ActiveChart();
  if (!chart || ch_GetChartEdition(chart) == 0 || ch_UpdateCount(chart) < 1) return;
  // The root goes in first, since AddUpdateItem looks it up and does nothing when it is missing.
  InsertItem("Updatings", {}, -1, 0, ctx_upd::kImageRoot);
  for (ChUpdateFile* update : HeldUpdates(chart)) AddUpdateItem(update);
}

std::string CtxUpdView::UpdateItemText(const ChUpdateFile& update) {
  return "Update " + std::to_string(update.number) + "  " + DateText(update.issueDate);
}

void CtxUpdView::AddUpdateItem(ChUpdateFile* update) {
  const QModelIndex root = FindUpdateRecordItem(-1, -1);
  if (!update || !root.isValid()) return;
  // After the last of the leading items with a smaller number; last when the
  // first is not smaller.
  int row = 0;
  // With items 1, 2 and 4, update 3 stops at row 2 and goes in before 4. With items 2 and 3,
  // update 1 stops at row 0 and so is moved to the end.
  const int count = m_model->rowCount(root);
  while (row < count && ItemData(m_model->index(row, 0, root)) < update->number) ++row;
  if (row == 0) row = count;
  const QModelIndex item = InsertItem(UpdateItemText(*update), root, row, update->number, ctx_upd::kImageUpdate);
  InsertDescriptionItems(item, update);
  InsertRecordItems(item, update);
}

void CtxUpdView::InsertDescriptionItems(const QModelIndex& updateItem, ChUpdateFile* update) {
  _chart_* chart = ActiveChart();
  const ChDatasetParams* base = chart && chart->featureTable ? chart->featureTable->datasetParams : nullptr;
  // The engine keeps no dataset records of an update: its identification is
  // the base cell's with the update's own number and issue date.
  ChDatasetParams params{};
  if (base) params = *base;
  const std::string number = std::to_string(update->number);
  // params only borrows this text, so number has to stay alive and unchanged until the last use of
  // params below.
  params.updn = const_cast<char*>(number.c_str());
  // A date held as seconds is not copied, as isdt takes the yyyymmdd form; the base's value then
  // stays.
  if (update->issueDate <= kLastCalendarDate) params.isdt = update->issueDate;
  char head[48];
  std::snprintf(head, sizeof head, "[DS-%010u] DSID", params.recordId);
  const QModelIndex dsid = InsertItem(head, updateItem, -1, 0, ctx_upd::kImageLine);
  for (const std::string& line : DatasetDsidLines(params)) InsertItem(line, dsid, -1, 0, ctx_upd::kImageLine);
  // Records are numbered from 1 in this call, unlike the zero-based index used for record items
  // elsewhere in the view.
  const ChUpdateRecord* first = ch_UpdateRecord(update, 1);
  const bool onlyMessage = update->recordCount == 1 && first && (first->instruction == 4 || first->instruction == 5) &&
                           first->kind == kRecordKindMessage;
  // An update made up of just one such message record gets the DSID item but no DSSI counts.
  if (onlyMessage) return;
  // The counts copied from the base describe the base cell, so they are cleared and then tallied
  // from this update's records. Kinds not listed in the loop are left out of the counts.
  params.recordCounts = {};
  for (std::uint32_t i = 1; i <= update->recordCount; ++i) {
    const ChUpdateRecord* record = ch_UpdateRecord(update, i);
    if (!record) continue;
    if (record->kind == 64) ++params.recordCounts[2];
    else if (record->kind == 2 || record->kind == 34) ++params.recordCounts[6];
    else if (record->kind == 1) ++params.recordCounts[record->recordName.kind == kChRecordIsolatedNode ? 4 : 5];
  }
  const QModelIndex dssi = InsertItem("DSSI", updateItem, -1, 0, ctx_upd::kImageLine);
  for (const std::string& line : DatasetDssiLines(params)) InsertItem(line, dssi, -1, 0, ctx_upd::kImageLine);
}

// The first log line becomes the record item and the others its children. A record without log
// text still gets an item, because steps find records by their position among the numbered
// children.
void CtxUpdView::InsertRecordItems(const QModelIndex& updateItem, ChUpdateFile* update) {
  _chart_* chart = ActiveChart();
  for (std::uint32_t i = 0; i < update->recordCount; ++i) {
    std::string text;
    ch_LogUpdateRecord(chart, update, i, text, 0);
    std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) lines.push_back("Record " + std::to_string(i + 1));
    // Data is i + 1 so that the first record does not get zero, which would make lookups pass over
    // it as a plain line.
    const QModelIndex record = InsertItem(lines.front(), updateItem, -1, i + 1, ctx_upd::kImageRecord);
    for (std::size_t l = 1; l < lines.size(); ++l)
      InsertItem(lines[l], record, -1, 0, StartsWith(lines[l], "Error") ? ctx_upd::kImageDescriptionError : ctx_upd::kImageLine);
  }
}

// Brings the tree up to date without rebuilding it, so existing items keep their children and
// applied marks. Items and held updates are matched by position: with three items and five held
// updates, rows 0 to 2 take the numbers of the first three and the last two are added.
void CtxUpdView::RefreshUpdates() {
  platform::ui::WaitCursor wait;
  _chart_* chart = ActiveChart();
  if (!chart) return;
  QModelIndex root = FindUpdateRecordItem(-1, -1);
  if (!root.isValid()) root = InsertItem("Updatings", {}, -1, 0, ctx_upd::kImageRoot);
  if (!root.isValid()) return;
  const std::vector<ChUpdateFile*> held = HeldUpdates(chart);
  const int existing = m_model->rowCount(root);
  // The held records may have moved: the items take the numbers anew.
  for (int row = 0; row < existing && static_cast<std::size_t>(row) < held.size(); ++row) {
    UniTreeItem change;
    // Only the number is replaced; text, images and expansion stay as they are.
    change.mask = platform::ui::TVIF_PARAM;
    change.item = m_model->index(row, 0, root);
    change.data = held[static_cast<std::size_t>(row)]->number;
    m_model->SetItem(change);
  }
  for (std::size_t i = static_cast<std::size_t>(existing); i < held.size(); ++i) AddUpdateItem(held[i]);
}

// ---- Finding -----------------------------------------------------------------------------

QModelIndex CtxUpdView::FindUpdateRecordItem(int updateNumber, int recordIndex) const {
  const QModelIndex root = m_model->index(0, 0);
  if (updateNumber < 0 || !root.isValid()) return root;
  QModelIndex update;
  for (int row = 0; row < m_model->rowCount(root) && !update.isValid(); ++row) {
    const QModelIndex child = m_model->index(row, 0, root);
    if (ItemData(child) == static_cast<std::uint32_t>(updateNumber)) update = child;
  }
  if (!update.isValid() || recordIndex < 0) return update;
  int seen = 0;
  for (int row = 0; row < m_model->rowCount(update); ++row) {
    const QModelIndex child = m_model->index(row, 0, update);
    // Description items carry zero and are not counted. With DSID, DSSI and two records as
    // children, record index 1 therefore gives row 3.
    if (ItemData(child) == 0) continue;
    if (seen++ == recordIndex) return child;
  }
  return {};
}

// Picks the first update item in tree order that is not yet marked applied, and reports how many
// of its leading records already are, so that work can resume there. With records applied,
// applied, not applied, appliedRecords is 2. It returns null with a count of zero when no update
// is waiting.
ChUpdateFile* CtxUpdView::FindNextUpdateToApply(int& appliedRecords) const {
  appliedRecords = 0;
  const QModelIndex root = FindUpdateRecordItem(-1, -1);
  _chart_* chart = ActiveChart();
  if (!root.isValid() || !chart) return nullptr;
  for (int row = 0; row < m_model->rowCount(root); ++row) {
    const QModelIndex update = m_model->index(row, 0, root);
    if (ItemData(update) == 0 || IsItemApplied(update) != 0) continue;
    for (int r = 0; r < m_model->rowCount(update); ++r) {
      const QModelIndex child = m_model->index(r, 0, update);
      if (ItemData(child) == 0) continue;
      // Counting ends at the first record not applied, as the result is a place to resume from and
      // not a total.
      if (IsItemApplied(child) != 1) break;
      ++appliedRecords;
    }
    return ch_FindUpdate(chart, ItemData(update));
  }
  return nullptr;
}

// ---- Steps --------------------------------------------------------------------------------

void CtxUpdView::LogLine(const std::string& line, std::vector<std::size_t>& added) {
  CtxInspDoc* document = GetDocument();
  if (!document) return;
  std::vector<CtxResultMessager>& log = document->GetDatasetLoaderList()->messages;
  ChElementRef element = 0;
  CtxResultMessager message;
  message.kind = -1;
  message.text = line;
  // A line naming a chart element is prefixed with \x01 and carries the element's kind, from the
  // low eight bits of the reference, and its index. Other lines keep kind -1.
  if (ParseObjectReference(line, nullptr, ActiveChart(), &element) == kObjectReferenceElement) {
    message.text = "\x01" + line;
    message.kind = static_cast<int>(element & 0xFF);
    message.index = chRefIndex(element);
  }
  log.push_back(std::move(message));
  added.push_back(log.size() - 1);
}

// Marks one step as done. With text, it rewrites the record item from the new log lines; without
// text and with a negative record index, it closes the whole update. Log, text view, image and
// selection are all brought along.
void CtxUpdView::ShowUpdateStep(int updateNumber, int recordIndex, const std::string* text) {
  const QModelIndex item = FindUpdateRecordItem(updateNumber, recordIndex);
  const int image = ItemImage(item);
  // An odd image means the step was already shown, so repeating the call adds no log lines and
  // does not advance the image again.
  if (!item.isValid() || image < 0 || image % 2 == 1) return;
  int newImage = image + 1;
  std::vector<std::size_t> added;
  LogLine("", added);
  if (text) {
    // Read before the item is collapsed and its children are replaced, so that an item the user
    // had open is opened again afterwards.
    const bool expandedBefore = IsExpanded(item);
    SetExpanded(item, false);
    m_model->removeRows(0, m_model->rowCount(item), item);
    const std::vector<std::string> lines = SplitLines(*text);
    if (!lines.empty()) SetItemText(item, lines.front());
    // The first record of an update also opens its section in the log, headed by the text of the
    // parent update item.
    if (recordIndex == 0) {
      LogLine("Start updating procedure", added);
      LogLine(ItemText(item.parent()), added);
      LogLine("", added);
    }
    bool expand = expandedBefore;
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const std::string& line = lines[l];
      // Errors and warnings open the item so that they are seen, but only an error below the first
      // line changes the record's image.
      if (StartsWith(line, "Error") || StartsWith(line, "Warning")) expand = true;
      if (l > 0) {
        const bool error = StartsWith(line, "Error");
        if (error) newImage = ctx_upd::kImageRecordAppliedWithError;
        InsertItem(line, item, -1, 0, error ? ctx_upd::kImageStepError : ctx_upd::kImageLine);
      }
      LogLine(line, added);
    }
    // The item is opened only now, when its new children exist; a text of a single line leaves
    // nothing to expand.
    if (expand && m_model->rowCount(item) > 0) SetExpanded(item, true);
  } else if (updateNumber >= 0 && recordIndex < 0) {
    LogLine("Finish updating procedure", added);
  }
  CtxInspDoc* document = GetDocument();
  // The log keeps the lines even when no text view is open; the view only receives those added in
  // this step.
  if (CtxTextView* view = document ? document->GetTextView() : nullptr) {
    const std::vector<CtxResultMessager>& log = document->GetDatasetLoaderList()->messages;
    for (std::size_t at : added) {
      const CtxResultMessager& m = log[at];
      view->AddMessage(m.code, m.text, m.kind, m.index, m.extra);
    }
  }
  SetItemImage(item, newImage);
  SelectItem(item);
}

// ---- Commands -----------------------------------------------------------------------------

void CtxUpdView::CollapseTree() {
  platform::ui::WaitCursor wait;
  const QModelIndex root = FindUpdateRecordItem(-1, -1);
  if (!root.isValid()) return;
  // A std::function held by name lets the lambda call itself. Children are handled before their
  // parent, so nested items are closed too and do not reappear open when the parent is expanded
  // again.
  std::function<void(const QModelIndex&)> collapseBelow = [&](const QModelIndex& parent) {
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
      const QModelIndex child = m_model->index(row, 0, parent);
      collapseBelow(child);
      if (IsExpanded(child)) SetExpanded(child, false);
    }
  };
  collapseBelow(root);
  SetExpanded(root, false);
}

// Uses the item's text as a reference: a point centres the chart, an element is located in the
// tree view, and other text does nothing.
void CtxUpdView::OnItemDoubleClick(const QModelIndex& item) {
  CtxInspDoc* document = GetDocument();
  if (!document || !item.isValid()) return;
  GeodGeoPoint point;
  ChElementRef element = 0;
  const int found = ParseObjectReference(ItemText(item), &point, ActiveChart(), &element);
  if (found == kObjectReferencePoint) {
    // The views are updated only if centring succeeded.
    if (document->CentreOnGeoPoint(point)) document->UpdateViews(1);
    return;
  }
  CtxTreeView* tree = document->GetTreeView();
  if (found != kObjectReferenceElement || !tree) return;
  const int kind = static_cast<int>(element & 0xFF);
  const std::int32_t index = chRefIndex(element);
  // Kind 1 is located as a node, kind 2 as an edge and the rest as features; the action below then
  // gets the same kind and index.
  if (kind == 1) tree->RequestLocateNode(index);
  else if (kind == 2) tree->RequestLocateEdge(index, -1);
  else tree->RequestLocateFeature(index);
  tree->ApplyActionToElement(kind, index, 0, 1);
}
