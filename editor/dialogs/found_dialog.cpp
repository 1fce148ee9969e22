#include "editor/dialogs/found_dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include "appcore/uni_string.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "editor/drask_editor_doc.h"
#include "editor/edit_mirrors.h"
#include "editor/editor_settings.h"
#include "editor/object_label.h"
#include "platform/win/codepage.h"
#include "workspace/resource.h"

using chart::model::FeatureRow;

namespace {

constexpr const char* kPrompt = "L - Select from list;  R - Close list;";
constexpr int kResourceWidth = 160;
constexpr int kDialogHeight = 220;

QRect& desktopForTesting() {
  static QRect desktop;
  return desktop;
}

QRect desktopArea() {
  if (!desktopForTesting().isEmpty()) return desktopForTesting();
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

QString text(const CUniString& name) { return QString::fromStdU16String(std::u16string(name.Text())); }

}  // namespace

QPoint PlaceFoundChooser(const QPoint& cursor, const QSize& size, const QRect& desktop, bool popup) {
  const int gap = popup ? 50 : 20;
  int x = 0;
  if (popup) {
    if (cursor.x() + gap + size.width() <= desktop.right() + 1)
      x = cursor.x() + gap;
    else if (cursor.x() - size.width() - gap >= desktop.left())
      x = cursor.x() - size.width() - gap;
  } else {
    if (cursor.x() - size.width() - gap >= desktop.left())
      x = cursor.x() - size.width() - gap;
    else if (cursor.x() + gap + size.width() <= desktop.right() + 1)
      x = cursor.x() + gap;
  }
  int y = cursor.y() - gap;
  if (y + size.height() > desktop.bottom() + 1) y = desktop.bottom() + 1 - size.height();
  return {x, std::max(y, desktop.top())};
}

void DraskEdiFoundDlg::SetDesktopForTesting(const QRect& desktop) { desktopForTesting() = desktop; }

DraskEdiFoundDlg::DraskEdiFoundDlg(DraskEditorDoc* document, const char* caption,
                                   const std::vector<std::uint32_t>& elements, int cursor, const char* extraItem,
                                   bool createNew, bool protectionFilter, QWidget* parent)
    : QDialog(parent, caption ? Qt::Dialog : Qt::Popup | Qt::FramelessWindowHint),
      m_document(document),
      m_popup(caption == nullptr),
      m_extra(caption == nullptr && extraItem ? QString::fromLatin1(extraItem) : QString()),
      m_cursor(cursor ? cursor : kFoundDefaultCursor) {
  setObjectName(QString::number(m_popup ? kFoundPopupId : createNew ? kFoundSelectOrCreateId : kFoundSelectId));
  _chart_* chart = document->GetActiveChart();
  for (const std::uint32_t element : elements) {
    const std::uint32_t kind = element & 0xFF;
    const auto index = static_cast<std::int32_t>(element >> 8);
    if (protectionFilter && editor::IsElementProtected(chart, kind == 0 ? kChObjectFeature : kind, index)) continue;
    m_entries.push_back({kind, index, 0, chart, chart ? &chart->topology : nullptr});
  }
  m_list = new QListWidget(this);
  m_list->setObjectName(QString::number(kFoundListId));
  m_list->setMouseTracking(m_popup);
  m_list->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(m_popup ? 0 : 8, m_popup ? 0 : 8, m_popup ? 0 : 8, m_popup ? 0 : 8);
  layout->addWidget(m_list);
  if (!m_popup) {
    setWindowTitle(QString::fromLatin1(caption));
    auto* buttons = new QHBoxLayout;
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("1"));
    m_ok->setDefault(true);
    buttons->addWidget(m_ok);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOK(); });
    const struct {
      int id;
      const char* name;
      QStyle::StandardPixmap icon;
    } navigation[] = {{kCmdZoomIn, "ZoomIn", QStyle::SP_ArrowUp},      {kCmdPanUp, "Up", QStyle::SP_ArrowUp},
                      {kCmdZoomOut, "ZoomOut", QStyle::SP_ArrowDown},  {kCmdPanLeft, "Left", QStyle::SP_ArrowLeft},
                      {kCmdPanDown, "Down", QStyle::SP_ArrowDown},     {kCmdPanRight, "Right", QStyle::SP_ArrowRight}};
    for (const auto& item : navigation) {
      auto* button = new QPushButton(style()->standardIcon(item.icon), QString(), this);
      button->setObjectName(QString::number(item.id));
      button->setToolTip(QString::fromLatin1(item.name));
      button->setIconSize(QSize(16, 16));
      button->setAutoDefault(false);
      buttons->addWidget(button);
      connect(button, &QPushButton::clicked, this, [this, id = item.id] { navigate(id); });
    }
    if (createNew) {
      auto* create = new QPushButton(QStringLiteral("&Create new"), this);
      create->setObjectName(QString::number(kFoundCreateNewId));
      create->setAutoDefault(false);
      buttons->addWidget(create);
      connect(create, &QPushButton::clicked, this, [this] {
        m_document->ClearSelection(1);
        m_chosen = 0;
        finish(0);
      });
    }
    layout->addLayout(buttons);
  }
  fillLines();
  connect(m_list, &QListWidget::currentRowChanged, this, [this](int line) { highlightLine(line); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
}

DraskEdiFoundDlg::~DraskEdiFoundDlg() = default;

QString DraskEdiFoundDlg::lineText(const Entry& entry) const {
  CUniString name;
  const bool active = entry.chart == m_document->GetActiveChart();
  const std::uint32_t flags = active ? static_cast<std::uint32_t>(m_document->GetNameStyle()) : 0;
  switch (entry.kind) {
    case 0:
    case kChObjectFeature: {
      std::u16string label;
      editor::FormatObjectLabel(label, entry.chart, entry.index, editor::Settings().objectLabelFlags);
      return QString::fromStdU16String(label);
    }
    case kElemNode: return text(FormatNodeName(name, entry.index, entry.topology, flags));
    case kElemEdge:
    case kElemConnectedEdge: return text(FormatEdgeName(name, entry.index, entry.topology, flags));
    case kElemContour: return text(FormatContourName(name, entry.index, entry.topology, 0));
    case kElemArea: return text(FormatAreaName(name, entry.index, entry.topology, 0));
    case kElemEdge3D: return text(Format3DEdgeName(name, entry.index, entry.topology, 0));
    case kElemEdgeVertex: return QStringLiteral("[[ split edge ]]");
    default: return {};
  }
}

void DraskEdiFoundDlg::AppendEntries(std::uint32_t kind, const std::vector<std::int32_t>& indexes,
                                     bool protectionFilter) {
  _chart_* chart = m_document->GetActiveChart();
  for (const std::int32_t index : indexes) {
    if (protectionFilter && editor::IsElementProtected(chart, kind & 0xFF, index)) continue;
    m_entries.push_back({kind, index, 0, chart, chart ? &chart->topology : nullptr});
  }
  fillLines();
}

void DraskEdiFoundDlg::fillLines() {
  m_list->blockSignals(true);
  m_list->clear();
  m_list->setEnabled(true);
  if (m_ok) m_ok->setEnabled(true);
  m_list->blockSignals(false);
  int widest = 0;
  const QFontMetrics metrics(m_list->font());
  for (const Entry& entry : m_entries) {
    const QString line = lineText(entry);
    m_list->addItem(line);
    widest = std::max(widest, metrics.horizontalAdvance(line));
  }
  if (!m_extra.isEmpty()) {
    m_list->addItem(m_extra);
    widest = std::max(widest, metrics.horizontalAdvance(m_extra));
  }
  const int margins = m_popup ? 2 * m_list->frameWidth() + 8 : 40;
  const int width = std::max(kResourceWidth, widest + margins);
  const int lines = std::max(1, m_list->count());
  const int rowHeight = std::max(metrics.height(), m_list->sizeHintForRow(0));
  const int height = m_popup ? 2 * m_list->frameWidth() + rowHeight * lines + 2 : kDialogHeight;
  resize(width, height);
  if (m_entries.empty()) {
    m_list->clear();
    m_list->addItem(QStringLiteral("Not found"));
    m_list->setEnabled(false);
    if (m_ok) m_ok->setEnabled(false);
  } else {
    m_list->setCurrentRow(0);
    highlightLine(0);
  }
}

std::vector<std::string> DraskEdiFoundDlg::Lines() const {
  std::vector<std::string> lines;
  for (int i = 0; i < m_list->count(); ++i) lines.push_back(m_list->item(i)->text().toStdString());
  return lines;
}

void DraskEdiFoundDlg::place() { move(PlaceFoundChooser(QCursor::pos(), size(), desktopArea(), m_popup)); }

void DraskEdiFoundDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (m_popup) grabMouse();
}

void DraskEdiFoundDlg::highlightLine(int line) {
  m_document->ClearSelection(1);
  if (line < 0 || line >= static_cast<int>(m_entries.size())) return;
  const Entry& entry = m_entries[static_cast<std::size_t>(line)];
  m_document->AddSelection(static_cast<int>(entry.kind == 0 ? kChObjectFeature : entry.kind), entry.index,
                           entry.subIndex, entry.topology, entry.chart);
}

void DraskEdiFoundDlg::navigate(int command) { m_document->OnCommand(command); }

int DraskEdiFoundDlg::exec() {
  m_previousPrompt = m_document->GetPrompt();
  m_previousCursor = m_document->GetCursorId();
  m_document->SetPrompt(kPrompt, editor::Settings().promptCursor ? m_cursor : m_previousCursor);
  place();
  m_finished = false;
  const int result = QDialog::exec();
  return m_finished ? result : 2;
}

void DraskEdiFoundDlg::finish(int result) {
  if (m_popup) releaseMouse();
  m_document->SetPrompt(m_previousPrompt, m_previousCursor);
  m_finished = true;
  done(result);
}

void DraskEdiFoundDlg::OnOK() {
  if (m_entries.empty()) return;
  m_document->ClearSelection(1);
  const int line = m_list->currentRow();
  if (line >= static_cast<int>(m_entries.size())) {
    m_chosen = 0;
    finish(0);
    return;
  }
  m_chosen = std::max(line, 0);
  finish(1);
}

void DraskEdiFoundDlg::OnCancel() {
  m_document->ClearSelection(1);
  finish(2);
}

std::uint32_t DraskEdiFoundDlg::ChosenReference() const {
  if (m_chosen < 0 || m_chosen >= static_cast<int>(m_entries.size())) return 0;
  const Entry& entry = m_entries[static_cast<std::size_t>(m_chosen)];
  return static_cast<std::uint32_t>(entry.index) << 8 | entry.kind;
}

std::uint32_t DraskEdiFoundDlg::ChosenGeometry() const {
  const std::uint32_t reference = ChosenReference();
  const std::uint32_t kind = reference & 0xFF;
  if (kind != 0 && kind != kChObjectFeature) return reference;
  const Entry& entry = m_entries[static_cast<std::size_t>(m_chosen)];
  ChFeature* record = ch_FeatureAt(entry.chart->featureTable, entry.index);
  return record && FeatureRow(record).hasGeometry() ? FeatureRow(record).geometry() : 0;
}

bool DraskEdiFoundDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_list->viewport() && m_popup && m_list->isEnabled()) {
    if (event->type() == QEvent::MouseMove) {
      const auto* move = static_cast<QMouseEvent*>(event);
      const int line = m_list->row(m_list->itemAt(move->position().toPoint()));
      if (line >= 0 && line != m_list->currentRow()) m_list->setCurrentRow(line);
    } else if (event->type() == QEvent::MouseButtonPress) {
      const auto* press = static_cast<QMouseEvent*>(event);
      if (press->button() == Qt::RightButton) {
        OnCancel();
        return true;
      }
      const int line = m_list->row(m_list->itemAt(press->position().toPoint()));
      if (line >= 0) m_list->setCurrentRow(line);
      OnOK();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void DraskEdiFoundDlg::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    OnCancel();
    return;
  }
  OnOK();
}
