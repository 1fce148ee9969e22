// The query dialog and the subquery dialog.

#include "editor/dialogs/filter_dialog.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

#include "platform/win/files.h"
#include "editor/dialogs/attr_edit.h"
#include "editor/dialogs/query_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/query/drask_query.h"
#include "editor/query/query_file.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"

namespace ui = platform::ui;
using editor::DraskQuery;
using editor::QueryContainer;

namespace {

constexpr const char* kQueryFilter = "Query (*.query)|*.query|All files (*.*)|*.*||";

// Both separators count, so "C:\q\a.query" gives "C:\q"; a bare file name gives an empty string.
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The group caption up to and including " for " (or all of it followed by
// " for ") and the title in angle brackets, every "&" doubled (shown as one).
QString captionFor(const QString& current, const QString& title) {
  // Cutting after the first separator lets the caption be rebuilt from itself: "Current Query"
  // becomes "Current Query for <A>", and a later call replaces "<A>" instead of adding a second
  // title.
  const QString separator = QStringLiteral(" for ");
  const int at = current.indexOf(separator);
  QString text = at < 0 ? current + separator : current.left(at + separator.size());
  text += QStringLiteral("<%1>").arg(title);
  // The kept part of the caption may already hold doubled ampersands. Halving them first and then
  // doubling turns "R&&D" into "R&D" and back, where doubling alone would give four.
  text.replace(QStringLiteral("&&"), QStringLiteral("&"));
  text.replace(QStringLiteral("&"), QStringLiteral("&&"));
  return text;
}

}  // namespace

void QueryNameCombo::showPopup() {
  // The callback runs before the popup opens, so the list is already refilled when it becomes
  // visible and shows names typed since the last fill.
  if (beforeDropDown) beforeDropDown();
  QComboBox::showPopup();
}

DraskFilterDlg::DraskFilterDlg(QueryContainer* container, DraskEditorDoc* document, int templateId, QWidget* parent)
    : QDialog(parent), m_container(container), m_document(document) {
  // The new query has to be current before m_query is read, because build passes m_query on to the
  // sheet.
  if (m_container && m_container->Queries().empty()) m_container->SetCurrentIndex(m_container->NewQuery());
  m_query = m_container ? m_container->Current() : nullptr;
  build(templateId);
}

// m_container stays null here, and that is what switches off the name list, the caption and the
// New, Delete and Load handlers, which all test for it.
DraskFilterDlg::DraskFilterDlg(DraskQuery* query, DraskEditorDoc* document, int templateId, QWidget* parent)
    : QDialog(parent), m_query(query), m_document(document) {
  build(templateId);
}

// m_sheet is still null after this constructor. SetQuery and the button handlers dereference it,
// so AttachControls must run before either is used.
DraskFilterDlg::DraskFilterDlg(QueryContainer* container, DraskEditorDoc* document, QWidget* parent)
    : QDialog(parent), m_container(container), m_document(document) {
  m_query = m_container ? m_container->Current() : nullptr;
}

// The combo is dereferenced while connecting, so controls.names must be set. The item buttons read
// m_sheet when they are clicked, so the sheet must be handed over as well.
void DraskFilterDlg::AttachControls(const Controls& controls) {
  m_names = controls.names;
  m_deleteQuery = controls.deleteQuery;
  m_insert = controls.insert;
  m_delete = controls.remove;
  m_sheet = controls.sheet;
  connect(controls.newQuery, &QPushButton::clicked, this, &DraskFilterDlg::OnNewQuery);
  connect(m_deleteQuery, &QPushButton::clicked, this, &DraskFilterDlg::OnDeleteQuery);
  connectItemButtons(controls.add);
  connectNames();
}

// Both signals come from user actions alone. The setCurrentIndex and setEditText calls in
// fillNames therefore don't return here as a choice or a rename. A combo that isn't editable has
// no line edit, hence the test.
void DraskFilterDlg::connectNames() {
  connect(m_names, &QComboBox::activated, this, &DraskFilterDlg::onNameChosen);
  if (m_names->lineEdit()) connect(m_names->lineEdit(), &QLineEdit::textEdited, this, &DraskFilterDlg::onNameEdited);
  m_names->beforeDropDown = [this] { fillNames(); };
}

// Add appends behind the last row, while Insert goes in at the current row, or at row 0 when the
// sheet reports none. Each handler ends with updateButtons, because the row count decides whether
// Insert and Delete are enabled.
void DraskFilterDlg::connectItemButtons(QPushButton* add) {
  connect(add, &QPushButton::clicked, this, [this] {
    m_sheet->InsertRow(m_sheet->RowCount());
    updateButtons();
  });
  connect(m_insert, &QPushButton::clicked, this, [this] {
    m_sheet->InsertRow(std::max(0, m_sheet->CurrentRow()));
    updateButtons();
  });
  connect(m_delete, &QPushButton::clicked, this, [this] {
    if (m_sheet->RowCount() > 0) m_sheet->DeleteRow(m_sheet->CurrentRow());
    updateButtons();
  });
}

// Scales dialog template units to pixels: horizontal units are quarters of the average character
// width, vertical ones eighths of the font height. With a width of 6 and a height of 13, (318, 44,
// 52, 14) becomes (477, 71, 78, 22), since integer division rounds down.
QRect DraskFilterDlg::dialogUnits(int x, int y, int width, int height) const {
  const QFontMetrics metrics(font());
  const int baseX = std::max(1, metrics.averageCharWidth());
  const int baseY = std::max(1, metrics.height());
  return QRect(x * baseX / 4, y * baseY / 8, width * baseX / 4, height * baseY / 8);
}

QPushButton* DraskFilterDlg::placedButton(const char* text, int id, int x, int y, int width) {
  auto* made = new QPushButton(text, this);
  made->setObjectName(QString::number(id));
  // QDialog makes its push buttons auto-default, so Enter would press whichever has the focus.
  // Turning this off leaves Enter to the button set as default.
  made->setAutoDefault(false);
  made->setGeometry(dialogUnits(x, y, width, 14));
  return made;
}

// Lays out either template. For a subquery the combo, Inversed and the three Apply radios are
// never created and their members stay null, which is why later code tests them before use.
void DraskFilterDlg::build(int templateId) {
  const bool full = templateId == kQueryDialogId;
  setObjectName(QString::number(templateId));
  setWindowTitle(full ? "Query" : "Subquery");
  QRect frame;
  if (full) {
    m_current = new QGroupBox("Current Query", this);
    m_current->setObjectName("29018");
    m_current->setGeometry(dialogUnits(7, 4, 363, 34));
    m_names = new QueryNameCombo(this);
    m_names->setObjectName("29015");
    m_names->setEditable(true);
    // Without this, Enter in the edit field would add the typed text as a new entry, one that
    // carries no query index as its item data.
    m_names->setInsertPolicy(QComboBox::NoInsert);
    m_names->setGeometry(dialogUnits(14, 17, 130, 14));
    QPushButton* newQuery = placedButton("New Query", 29013, 150, 17, 50);
    m_deleteQuery = placedButton("Delete Query", 29014, 203, 17, 50);
    QPushButton* load = placedButton("Load Query", 29017, 256, 17, 50);
    QPushButton* save = placedButton("Save Query", 29016, 309, 17, 50);
    frame = dialogUnits(7, 44, 304, 122);
    QPushButton* ok = placedButton("OK", 1, 318, 44, 52);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &DraskFilterDlg::accept);
    connect(newQuery, &QPushButton::clicked, this, &DraskFilterDlg::OnNewQuery);
    connect(m_deleteQuery, &QPushButton::clicked, this, &DraskFilterDlg::OnDeleteQuery);
    connect(load, &QPushButton::clicked, this, &DraskFilterDlg::OnLoadQuery);
    connect(save, &QPushButton::clicked, this, &DraskFilterDlg::OnSaveQuery);
  } else {
    frame = dialogUnits(7, 7, 304, 93);
  }
  // The item buttons sit 17 units apart: at 66, 83 and 100 in the full dialog, at 7, 24 and 41 in
  // the subquery one.
  const int buttonsTop = full ? 66 : 7;
  QPushButton* add = placedButton("&Add", 17342, 318, buttonsTop, 52);
  m_insert = placedButton("&Insert", 17343, 318, buttonsTop + 17, 52);
  m_delete = placedButton("&Delete", 17344, 318, buttonsTop + 34, 52);
  if (full) {
    m_inversed = new QCheckBox("Inversed", this);
    m_inversed->setObjectName("29009");
    m_inversed->setGeometry(dialogUnits(318, 118, 52, 10));
    auto* apply = new QGroupBox("Apply", this);
    apply->setGeometry(dialogUnits(314, 128, 60, 46));
    // The shared parent makes the three radios exclusive and the origin of their coordinates; they
    // stand at 10, 21 and 32 units from its top.
    m_set = new QRadioButton("Set", apply);
    m_set->setObjectName("29012");
    m_intersect = new QRadioButton("Intersect", apply);
    m_intersect->setObjectName("29010");
    m_combine = new QRadioButton("Combine", apply);
    m_combine->setObjectName("29011");
    int y = 10;
    for (QRadioButton* radio : {m_set, m_intersect, m_combine}) {
      radio->setGeometry(dialogUnits(3, y, 56, 10));
      y += 11;
    }
    // These handlers use clicked, which setChecked doesn't emit, so showing a query in SetQuery
    // never writes flags back to it.
    connect(m_inversed, &QCheckBox::clicked, this, [this](bool on) {
      if (m_query) m_query->inversed = on ? 1 : 0;
    });
    connect(m_set, &QRadioButton::clicked, this, [this] { setFlags(false, false); });
    connect(m_intersect, &QRadioButton::clicked, this, [this] { setFlags(true, false); });
    connect(m_combine, &QRadioButton::clicked, this, [this] { setFlags(false, true); });
  } else {
    QPushButton* close = placedButton("Close", 2, 318, 86, 52);
    connect(close, &QPushButton::clicked, this, &DraskFilterDlg::reject);
  }
  auto* placeholder = new QGroupBox(this);
  placeholder->setObjectName("17341");
  placeholder->setGeometry(frame);
  placeholder->hide();

  m_sheet = new TVQuery;
  m_sheet->Create(m_query, m_document, this, frame);
  connectItemButtons(add);
  if (m_names) connectNames();
  // The client area ends below the sheet by as much as the sheet is in from the left.
  const QRect dialogSize = dialogUnits(0, 0, full ? 377 : 375, 0);
  // QRect::bottom is the last pixel row inside the frame, hence the +1. A frame with top 71,
  // height 198 and left 10 gives a height of 269 + 10 = 279.
  setFixedSize(dialogSize.width(), frame.bottom() + 1 + frame.left());
  // This must follow the creation of the sheet and the buttons, which it dereferences. Called
  // during construction, it runs this class's SetQuery even if a derived class overrides it.
  SetQuery(m_query);
  updateCaption();
}

void DraskFilterDlg::SetChoosers(editor::AttrChooserPort* choosers) { m_sheet->SetChoosers(choosers); }

// Switches the dialog to another query; null is accepted and shows the flags as off. A pending
// sheet edit isn't committed here, so callers that leave a query the user may be editing call
// CommitEdit first.
void DraskFilterDlg::SetQuery(DraskQuery* query) {
  m_query = query;
  m_sheet->SetQuery(query);
  if (m_names && m_container) {
    fillNames();
    // Looked up by object name because build creates no such control; where the lookup finds
    // nothing, the flag isn't shown.
    if (auto* checked = findChild<QCheckBox*>("17347")) checked->setChecked(query && query->checkFlag);
    if (m_inversed) m_inversed->setChecked(query && query->inversed);
    if (query && m_set) {
      // Qt doesn't let the checked radio of an exclusive group be unchecked directly, so the mark
      // moves when another one is checked. If a query has both flags set, Combine is checked last
      // and wins.
      m_set->setChecked(!query->intersect && !query->combine);
      if (query->intersect) m_intersect->setChecked(true);
      if (query->combine) m_combine->setChecked(true);
    }
    if (m_deleteQuery) m_deleteQuery->setEnabled(m_container->Queries().size() > 1);
  }
  updateButtons();
}

// Rebuilds the sorted list while the combo's signals are blocked. Positions in the list differ
// from indexes in the container, so each entry carries its index as item data. Queries "b" and "A"
// are listed as "A" (data 1) and "b" (data 0); with container index 0 current, findData selects
// position 1.
void DraskFilterDlg::fillNames() {
  if (!m_names || !m_container) return;
  const QSignalBlocker block(m_names);
  m_names->clear();
  std::vector<std::pair<QString, int>> entries;
  const auto& queries = m_container->Queries();
  for (std::size_t i = 0; i < queries.size(); ++i)
    entries.emplace_back(AnsiToQString(queries[i]->name), static_cast<int>(i));
  // The list is sorted; each entry keeps its query's index.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const auto& a, const auto& b) { return a.first.compare(b.first, Qt::CaseInsensitive) < 0; });
  for (const auto& [name, index] : entries) m_names->addItem(name, index);
  m_names->setCurrentIndex(m_names->findData(m_container->CurrentIndex()));
  // The edit field takes the name from the query itself, so it agrees with what onNameEdited
  // stored.
  if (m_query && m_names->isEditable()) m_names->setEditText(AnsiToQString(m_query->name));
}

void DraskFilterDlg::updateButtons() {
  const bool rows = m_sheet->RowCount() > 0;
  m_insert->setEnabled(rows);
  m_delete->setEnabled(rows);
  if (auto* extra = findChild<QPushButton*>("17346")) extra->setEnabled(rows);
}

void DraskFilterDlg::updateCaption() {
  // A subquery has neither the group box nor a container, so it keeps no such caption.
  if (!m_current || !m_container) return;
  const char* title = Dict_GetTitle(m_container->Dictionary());
  m_current->setTitle(captionFor(m_current->title(), AnsiToQString(title ? title : "")));
}

// Set is stored as both flags off; the three radios never pass both as true.
void DraskFilterDlg::setFlags(bool intersect, bool combine) {
  if (!m_query) return;
  m_query->intersect = intersect ? 1 : 0;
  m_query->combine = combine ? 1 : 0;
}

void DraskFilterDlg::onNameChosen(int index) {
  if (index < 0 || !m_container) return;
  // The argument is a position in the sorted list; the container index comes from the item data.
  const int query = m_names->itemData(index).toInt();
  if (query != m_container->CurrentIndex()) {
    // The pending edit belongs to the query being left; refused, the list
    // shows the current query again.
    if (!m_sheet->CommitEdit()) {
      fillNames();
      return;
    }
    m_container->SetCurrentIndex(query);
    SetQuery(m_container->Current());
    return;
  }
  // The entry of the current query was chosen again. Its listed text becomes both the query's name
  // and the edit text, so the two can't drift apart.
  if (!m_names->isEditable()) return;
  onNameEdited(m_names->itemText(index));
  m_names->setEditText(m_names->itemText(index));
}

// Runs at each typed change and renames the query at once, converting to the ANSI code page. The
// list entries keep the old name until the next fillNames.
void DraskFilterDlg::onNameEdited(const QString& text) {
  if (m_query)
    m_query->name = platform::win::fromUtf16(text.toStdU16String(), platform::win::ansiCodePage());
}

void DraskFilterDlg::OnNewQuery() {
  // The pending edit belongs to the query being left, so it is committed before the sheet gets the
  // new one. If the sheet refuses it, no query is created.
  if (!m_container || !m_sheet->CommitEdit()) return;
  const int index = m_container->NewQuery();
  if (index < 0) return;
  m_container->SetCurrentIndex(index);
  SetQuery(m_container->Current());
  if (m_names) m_names->setFocus();
}

void DraskFilterDlg::OnDeleteQuery() {
  if (!m_container || m_container->DeleteQuery() == 0) return;
  const int last = static_cast<int>(m_container->Queries().size()) - 1;
  // The index may now lie past the end and is pulled back to the last query: with index 2 and two
  // queries left, it becomes 1.
  m_container->SetCurrentIndex(std::min(m_container->CurrentIndex(), last));
  SetQuery(m_container->Current());
}

// Finds the container by address among those of the document; -1 means there is no document or the
// container isn't one of its own.
int DraskFilterDlg::containerIndex() const {
  if (!m_document) return -1;
  for (int i = 0; i < DraskEditorDoc::kQueryContainerCount; ++i)
    if (&m_document->QueryContainerAt(i) == m_container) return i;
  return -1;
}

void DraskFilterDlg::OnLoadQuery() {
  if (!m_container || !m_container->Dictionary() || !m_document) return;
  std::string folder = m_document->RecentQueryFolder();
  if (folder.empty()) folder = platform::win::programFolder().string();
  ui::CFileDialogEx dialog(true, "query", {}, kQueryFilter);
  dialog.Request().folder = folder;
  if (dialog.DoModal() != ui::kFileDialogOk) return;
  // The result is the index of the container now to be shown, which may differ from the one passed
  // in, or negative if there is nothing to show. Dialog, document and caption are all switched to
  // it before its current query is displayed.
  const int loaded = m_document->LoadQueryFile(dialog.GetPathName(), containerIndex());
  if (loaded < 0) return;
  m_container = &m_document->QueryContainerAt(loaded);
  m_document->ShownQueryContainer() = loaded;
  updateCaption();
  SetQuery(m_container->Current());
}

void DraskFilterDlg::OnSaveQuery() {
  // Committing first puts the value still being typed into the file; a refused edit stops the
  // save.
  if (!m_sheet->CommitEdit() || !m_query || !m_query->Dictionary()) return;
  std::string folder = m_document ? m_document->RecentQueryFolder() : std::string();
  if (folder.empty()) folder = platform::win::programFolder().string();
  ui::CFileDialogEx dialog(false, "query", folder + "/" + editor::ProposedQueryFileName(m_query->name), kQueryFilter);
  dialog.Request().folder = folder;
  if (dialog.DoModal() != ui::kFileDialogOk) return;
  const std::string path = dialog.GetPathName();
  // The folder is remembered before writing, so the next dialog opens there even if the write
  // fails.
  if (m_document) m_document->RecentQueryFolder() = folderOf(path);
  // An empty string means success; anything else is the message to show.
  const std::string failure = editor::WriteQueryFile(path, *m_query, m_query->Dictionary());
  if (!failure.empty()) ui::messageBox(failure, {}, ui::kOk | ui::kIconError);
}

// Both ways of closing commit the open sheet edit first, and a refused edit keeps the dialog open.
// That holds for Cancel too, since edits go straight into the query and aren't rolled back.
void DraskFilterDlg::accept() {
  if (m_sheet->CommitEdit()) QDialog::accept();
}

void DraskFilterDlg::reject() {
  if (m_sheet->CommitEdit()) QDialog::reject();
}
