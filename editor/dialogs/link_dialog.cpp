#include "editor/dialogs/link_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edge_geometry.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "editor/undo_scope.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"

using chart::model::FeatureRow;

namespace {

constexpr std::uint8_t kRoleMaster = 4;
constexpr std::uint8_t kRoleSlave = 2;
constexpr const char* kRoleTexts[] = {" as peer", " as slave", " as master"};
constexpr std::uint8_t kRoleValues[] = {1, 2, 4};
// The title: feature number, identifier and class title.
constexpr std::uint32_t kTitleFlags = 0x13;

QString labelOf(_chart_* chart, std::int32_t row, std::uint32_t flags) {
  std::u16string label;
  editor::FormatObjectLabel(label, chart, row, flags);
  return QString::fromStdU16String(label);
}

std::int32_t otherRow(std::uint32_t link) { return static_cast<std::int32_t>(link >> 8); }
std::uint8_t roleOf(std::uint32_t link) { return static_cast<std::uint8_t>(link & 0xFF); }

QPushButton* linkButton(const char* text, int id, QWidget* parent) {
  auto* made = new QPushButton(QString::fromLatin1(text), parent);
  made->setObjectName(QString::number(id));
  made->setAutoDefault(false);
  return made;
}

}  // namespace

// ---- The link list ----------------------------------------------------------------------------

TVLink::TVLink(DraskEditorDoc* document, _chart_* chart) : m_document(document), m_chart(chart) {}

QString TVLink::RoleText(std::uint8_t role) {
  for (int i = 0; i < 3; ++i)
    if (kRoleValues[i] == role) return QString::fromLatin1(kRoleTexts[i]);
  return {};
}

void TVLink::Create(const std::vector<std::uint32_t>& links, QGroupBox* box, int rowHeight) {
  m_links = links;
  m_rowHeight = rowHeight;
  const QRect inside(3, rowHeight, box->width() - 4, box->height() - rowHeight - 3);
  TabView::Create(inside, box, kLinkListId);
  ShowHeader(rowHeight);
  const int room = inside.width() - rowHeight - verticalScrollBar()->sizeHint().width() - 4;
  InsertColumns(-1, 1, room * 3 / 4);
  InsertColumns(-1, 1, room - room * 3 / 4);
  m_roles = new QComboBox;
  for (int i = 0; i < 3; ++i) m_roles->addItem(QString::fromLatin1(kRoleTexts[i]), kRoleValues[i]);
  CreateComboEditor(m_roles, 0, 0, 0, room - room * 3 / 4, rowHeight + 7, kLinkListId + 1);
  if (!m_links.empty()) InsertRows(-1, static_cast<int>(m_links.size()), rowHeight);
}

void TVLink::AddLink(std::int32_t row, std::uint8_t role) {
  CommitRole();
  for (const std::uint32_t link : m_links)
    if (otherRow(link) == row) return;
  m_links.push_back(static_cast<std::uint32_t>(row) << 8 | role);
  InsertRows(-1, 1, m_rowHeight);
  SetCurrentCell(RowCount() - 1, 0);
  setFocus();
  viewport()->update();
}

void TVLink::DeleteCurrentLink() {
  CommitRole();
  const int row = CurrentRow();
  if (row < 0 || row >= static_cast<int>(m_links.size())) return;
  m_links.erase(m_links.begin() + row);
  DeleteRows(row, 1);
  viewport()->update();
}

void TVLink::CommitRole() {
  const int row = CurrentRow();
  if (ActiveEditor() != m_roles || row < 0 || row >= static_cast<int>(m_links.size())) return;
  const int role = m_roles->currentData().toInt();
  m_links[static_cast<std::size_t>(row)] = (m_links[static_cast<std::size_t>(row)] & ~0xFFu) | static_cast<std::uint8_t>(role);
}

bool TVLink::CanLeaveCell(int, int) {
  CommitRole();
  return true;
}

void TVLink::OnCurrentCellChanged(int, int) {
  const int row = CurrentRow();
  if (CurrentColumn() != 1 || row < 0 || row >= static_cast<int>(m_links.size())) return;
  const std::uint8_t role = roleOf(m_links[static_cast<std::size_t>(row)]);
  int chosen = 0;
  for (int i = m_roles->count() - 1; i >= 0; --i)
    if (m_roles->itemData(i).toInt() == role) {
      chosen = i;
      break;
    }
  m_roles->setCurrentIndex(chosen);
  ActivateEditor(m_roles);
}

void TVLink::DrawCell(QPainter& painter, int row, int column, const QRect& cell) {
  if (row < 0 || row >= static_cast<int>(m_links.size())) return;
  const std::uint32_t link = m_links[static_cast<std::size_t>(row)];
  const QString text = column == 0 ? labelOf(m_chart, otherRow(link), editor::Settings().objectLabelFlags)
                                   : RoleText(roleOf(link));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(cell.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TVLink::DrawRowHeader(QPainter& painter, int row, const QRect& cell) {
  if (row != CurrentRow()) return;
  const double w = cell.width(), h = cell.height();
  QPainterPath triangle;
  triangle.moveTo(cell.left() + w / 3, cell.top() + h / 3);
  triangle.lineTo(cell.left() + w / 3, cell.top() + 2 * h / 3);
  triangle.lineTo(cell.left() + 2 * w / 3, cell.top() + h / 2);
  triangle.closeSubpath();
  painter.fillPath(triangle, Qt::black);
}

// ---- The dialog -------------------------------------------------------------------------------

EdiLinkDlg::EdiLinkDlg(DraskEditorDoc* document, std::int32_t row, QWidget* parent)
    : QDialog(parent), m_document(document), m_row(row), m_chart(document->GetActiveChart()) {
  setObjectName(QString::number(kLinkDialogId));
  document->BeginWaitCursor();
  setWindowTitle(labelOf(m_chart, row, kTitleFlags));
  const int rowHeight = fontMetrics().height() + 2;
  auto* box = new QGroupBox(QStringLiteral("Linked features"), this);
  box->setObjectName(QStringLiteral("913"));
  box->setGeometry(8, 8, 420, 8 * rowHeight + 3);
  std::vector<std::uint32_t> links;
  ChFeatureTable* table = m_chart->featureTable;
  ChFeature* record = ch_FeatureAt(table, row);
  if (const std::uint32_t* stored = record ? ch_GetFeatureLinks(record, table) : nullptr)
    links.assign(stored, stored + FeatureRow(record).linkCount());
  m_list = new TVLink(document, m_chart);
  m_list->Create(links, box, rowHeight);

  m_add = linkButton("Add", 910, this);
  m_delete = linkButton("Delete", 912, this);
  QPushButton* cancel = linkButton("Cancel", 2, this);
  QPushButton* apply = linkButton("Apply", 12321, this);
  QPushButton* ok = linkButton("OK", 1, this);
  ok->setDefault(true);
  int y = 8;
  for (QPushButton* b : {m_add, m_delete, ok, cancel, apply}) {
    b->setGeometry(436, y, 90, 26);
    y += 30;
  }
  m_tree = new QTreeWidget(this);
  m_tree->setObjectName(QString::number(kLinkTreeId));
  m_tree->setHeaderHidden(true);
  m_tree->setGeometry(8, box->geometry().bottom() + 8, 518, 200);
  setFixedSize(534, m_tree->geometry().bottom() + 9);
  fillTree();
  m_add->setEnabled(false);
  m_delete->setEnabled(!links.empty());

  connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] { updateButtons(); });
  connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(); });
  connect(m_add, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(m_delete, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, [this] { ApplyLinks(); });
  document->EndWaitCursor();
}

void EdiLinkDlg::fillTree() {
  ChFeatureTable* table = m_chart->featureTable;
  for (int d = 0; d < table->dictionaryCount; ++d) {
    DictHandle* dictionary = ch_ChartDictionary(table, d);
    if (!dictionary) continue;
    const std::int32_t version = Dict_GetVersion(dictionary);
    for (int n = 0; n < Dict_GetObjectCount(dictionary); ++n) {
      const std::int16_t item = Dict_GetObjectItem(n, dictionary);
      const std::uint16_t code = Dict_GetItemCode(item, dictionary);
      QTreeWidgetItem* group = nullptr;
      for (const std::int32_t row : chart::model::FeatureRows(table).liveRows()) {
        ChFeature* record = ch_FeatureAt(table, row);
        if (!FeatureRow(record).hasClass() || FeatureRow(record).classCode() != code || row == m_row) continue;

        if (Dict_GetVersion(ch_ChartDictionary(table, ch_GetFeatureDictIndex(record))) != version) continue;
        if (!group) {
          group = new QTreeWidgetItem(m_tree, {QString::fromStdU16String(platform::win::toUtf16(
                                                   Dict_GetItemTitle(item, dictionary), platform::win::ansiCodePage()))});
          group->setData(0, Qt::UserRole, 0);
        }
        auto* child = new QTreeWidgetItem(group, {labelOf(m_chart, row, editor::Settings().objectLabelFlags)});
        child->setData(0, Qt::UserRole, row + 1);
      }
    }
  }
}

void EdiLinkDlg::updateButtons() {
  QTreeWidgetItem* item = m_tree->currentItem();
  const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
  bool listed = false;
  for (const std::uint32_t link : m_list->Links()) listed |= otherRow(link) == data - 1;
  m_add->setEnabled(data != 0 && !listed);
}

void EdiLinkDlg::OnAdd() {
  QTreeWidgetItem* item = m_tree->currentItem();
  const int data = item ? item->data(0, Qt::UserRole).toInt() : 0;
  if (data == 0) return;
  m_list->AddLink(data - 1, kRoleSlave);
  m_add->setEnabled(false);
  m_delete->setEnabled(!m_list->Links().empty());
}

void EdiLinkDlg::OnDelete() {
  m_list->DeleteCurrentLink();
  m_delete->setEnabled(!m_list->Links().empty());
  updateButtons();
}

void EdiLinkDlg::OnOK() {
  if (ApplyLinks() == 1) accept();
}

int EdiLinkDlg::ApplyLinks() {
  m_list->CommitRole();
  editor::UndoScope step(*m_document, "Edit links");
  ChFeatureTable* table = m_chart->featureTable;
  ChFeature* record = ch_FeatureAt(table, m_row);
  std::vector<std::uint32_t> present;
  if (const std::uint32_t* stored = record ? ch_GetFeatureLinks(record, table) : nullptr)
    present.assign(stored, stored + FeatureRow(record).linkCount());
  const std::vector<std::uint32_t>& wanted = m_list->Links();
  // Row and role both decide: a changed role is one removal and one addition.
  std::vector<std::uint32_t> removed, added;
  for (const std::uint32_t link : present)
    if (std::find(wanted.begin(), wanted.end(), link) == wanted.end()) removed.push_back(link);
  for (const std::uint32_t link : wanted)
    if (std::find(present.begin(), present.end(), link) == present.end()) added.push_back(link);
  if (removed.empty() && added.empty()) {
    step.close();
    return 1;
  }
  const int written = writeLinks(removed, added);
  step.close();
  return written;
}

int EdiLinkDlg::writeLinks(const std::vector<std::uint32_t>& removed, const std::vector<std::uint32_t>& added) {
  ChTopology* topology = &m_chart->topology;
  ch_StartChangeLog(topology);
  ChFeatureEdit* edit = ch_BeginFeatureEdit(m_chart, nullptr, m_row);
  ch_LogChange(topology, kChObjectFeature, m_row);
  // A link whose other object is the master is written on the master (as
  // its slave link); this feature's pending edit is committed around it.
  auto step = [&](std::uint32_t link, bool add) -> int {
    const std::int32_t other = otherRow(link);
    const std::uint8_t role = roleOf(link);
    int status = 0;
    if (role == kRoleMaster) {
      if (edit && (edit->flags & kChEditLinks))
        ch_CommitFeatureEdit(&edit);
      else
        ch_CancelFeatureEdit(&edit);
      ChFeatureEdit* master = ch_BeginFeatureEdit(m_chart, nullptr, other);
      status = !master ? 1 : add ? ch_EditAddLink(master, m_row, kRoleSlave) : ch_EditRemoveLink(master, m_row, kRoleSlave);
      if (status == 0) status = ch_CommitFeatureEdit(&master);
      if (master) ch_CancelFeatureEdit(&master);
      edit = ch_BeginFeatureEdit(m_chart, nullptr, m_row);
    } else {
      status = !edit ? 1 : add ? ch_EditAddLink(edit, other, role) : ch_EditRemoveLink(edit, other, role);
    }
    ch_LogChange(topology, kChObjectFeature, other);
    return status;
  };
  int status = 0;
  for (auto link = removed.rbegin(); status == 0 && link != removed.rend(); ++link) status = step(*link, false);
  for (auto link = added.rbegin(); status == 0 && link != added.rend(); ++link) status = step(*link, true);
  if (status != 0) {
    editor::ShowChartError(status < 0 ? 5 : status);
    ch_CancelFeatureEdit(&edit);
    ch_StopChangeLog(topology);
    return 0;
  }
  if (edit && (edit->flags & kChEditLinks)) {
    ch_CommitFeatureEdit(&edit);
    m_document->UpdateAllViews(nullptr, 6, nullptr);
  } else {
    ch_CancelFeatureEdit(&edit);
  }
  m_document->SetModifiedFlag(true);
  m_document->UpdateChartPresentation(m_chart);
  m_document->RefreshTree();
  m_document->RedrawViews(0);
  ch_StopChangeLog(topology);
  return 1;
}
