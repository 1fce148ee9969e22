/*
 * Hosts a found list beside a column of view buttons and turns its selection into a highlight in
 * the document's views. The constructor makes the list, applies the stored position and size and
 * adds the buttons; OnInitDialog then sets the fonts, lays the list out and fills the tree.
 * Selection notices arrive at OnSelectionChanged through the command sink, button clicks at
 * OnCommand. The overview button saves scale and origin before it moves the view, and RestoreView
 * or reject ends that state. The layout goes back to the shared settings on moves, on visible
 * resizes and once at closing.
 */
#include "workspace/widgets/ctx_found_list_dlg.h"

#include <QKeyEvent>
#include <QToolButton>
#include <algorithm>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "platform/ui/qt_support.h"
#include "support/dictionary/dict_handle.h"
#include "workspace/ctx_sheet_doc.h"
#include "workspace/found_list_settings.h"
#include "workspace/resource.h"
#include "workspace/widgets/chart_list_view.h"
#include "workspace/widgets/unicode_list.h"

namespace {

struct ButtonPlace {
  const char* caption;
  int command;
  QRect rect;
};
// A QRect made from two points includes both corners, so (7, 7) to (30, 30) is 24 pixels wide and
// high. The constructor indexes this table by position in m_buttons, so the two must keep the same
// length.
const ButtonPlace kButtons[] = {
    {"Overview", kCmdOverviewIt, QRect(QPoint(7, 7), QPoint(30, 30))},
    {"Tree", CtxFoundListDlg::kCmdTree, QRect(QPoint(34, 7), QPoint(57, 30))},
    {"Zoom In", kCmdZoomIn, QRect(QPoint(7, 34), QPoint(30, 57))},
    {"Zoom Out", kCmdZoomOut, QRect(QPoint(34, 34), QPoint(57, 57))},
    {"Up", kCmdPanUp, QRect(QPoint(7, 62), QPoint(30, 85))},
    {"Right", kCmdPanRight, QRect(QPoint(34, 62), QPoint(57, 85))},
    {"Left", kCmdPanLeft, QRect(QPoint(7, 89), QPoint(30, 112))},
    {"Down", kCmdPanDown, QRect(QPoint(34, 89), QPoint(57, 112))},
};

constexpr int kFeatureSelection = 0x40;
constexpr std::uint16_t kScaleClass = 301;     // M_CSCL
constexpr std::uint16_t kCoverageClass = 302;  // M_COVR
constexpr std::int16_t kCoverageCategory = 18;  // CATCOV

bool IsS57Dictionary(const DictHandle* dictionary) {
  const int id = Dict_GetVersion(dictionary);
  return id == 2 || id == 3 || id == 12 || id == 13 || id == 22 || id == 33;
}

// The first feature that shows the chart's extent: its scale record, or its
// coverage with coverage available. -1 without one.
std::int32_t CoverageFeature(_chart_* chart) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table) return -1;
  for (const ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
    // Class codes are compared only for records of these dictionaries, since a code has meaning
    // only within its own dictionary.
    if (!IsS57Dictionary(dictionary)) continue;
    const int code = ch_GetFeatureCode(record);
    if (code == kScaleClass) return ch_FeatureRow(table, record);
    if (code == kCoverageClass) {
      std::uint8_t type = 0;
      const std::uint8_t* value = ch_GetFeatureAttr(record, kCoverageCategory, dictionary, &type, nullptr);
      // An absent attribute gives null. Coverage with another category does not end the search, so
      // a later record can still match.
      if (value && value[0] == 1) return ch_FeatureRow(table, record);
    }
  }
  return -1;
}

}  // namespace

CtxFoundListDlg::CtxFoundListDlg(CtxSheetDoc* document, double latitude, double longitude, QWidget* parent)
    : QDialog(parent), m_document(document), m_point{latitude, longitude} {
  setObjectName(QString::number(kTemplate));
  setSizeGripEnabled(true);
  // A virtual call in a constructor runs this class's version, even when a subclass overrides it.
  // On failure the buttons stay null and Created() reports false.
  if (!CreateFoundList()) return;
  const FoundListSettings& settings = FoundListSettingsInUse();
  if (settings.sizeX != 0) {
    // The native window has to exist before the frame's thickness can be measured. The stored size
    // is the outer one while resize() takes the client size: 400 stored with a 16 pixel frame
    // gives 384.
    create();
    const int frameWidth = frameGeometry().width() - width();
    const int frameHeight = frameGeometry().height() - height();
    move(settings.startX, settings.startY);
    resize(settings.sizeX - frameWidth, settings.sizeY - frameHeight);
  }
  setWindowTitle("Found List");
  for (std::size_t i = 0; i < m_buttons.size(); ++i) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(kButtons[i].command));
    button->setText(kButtons[i].caption);
    button->setToolTip(kButtons[i].caption);
    button->setGeometry(kButtons[i].rect);
    button->setFocusPolicy(Qt::TabFocus);
    button->setCheckable(kButtons[i].command == kCmdOverviewIt);
    const int command = kButtons[i].command;
    connect(button, &QToolButton::clicked, this, [this, command] { OnCommand(command); });
    m_buttons[i] = button;
  }
  // The minimum also applies to the outer window, so the frame is taken off here as well.
  setMinimumSize(kMinimumWidth - (frameGeometry().width() - width()), kMinimumHeight - (frameGeometry().height() - height()));
}

// Covers a dialog destroyed without passing through done(). The child widgets still exist here,
// because the QWidget base destroys them after this body.
CtxFoundListDlg::~CtxFoundListDlg() { SaveLayout(); }

int CtxFoundListDlg::CreateFoundList() {
  const FoundListSettings& settings = FoundListSettingsInUse();
  auto* list = new CtxFoundList;
  list->setObjectName("FoundList");
  if (!list->CreateInDialog(this, m_document, m_point.lat, m_point.lon, settings.splitterPos, settings.attrNamWid,
                            settings.attrValWid, 0x210, 0)) {
    delete list;
    return 0;
  }
  // The other commands of the list, such as mouse buttons in the tree, are ignored here.
  list->SetCommandSink([this](int command) {
    if (command == CtxFoundList::kCmdSelectionChanged) OnSelectionChanged();
  });
  m_foundList = list;
  return 1;
}

void CtxFoundListDlg::LayoutFoundList() {
  // Leaves the button column free on the left and 7 pixels on the other sides: a client 400 wide
  // gives a list of 328 that ends at 393.
  if (m_foundList) m_foundList->setGeometry(65, 7, width() - 72, height() - 14);
}

int CtxFoundListDlg::OnInitDialog() {
  platform::ui::WaitCursor wait;
  if (!m_foundList) return 0;
  if (m_document)
    if (platform::gdi::HFONT font = m_document->GetTextFont()) {
      m_foundList->GetTreeView()->setFont(FontOfTextHandle(font));
      m_foundList->GetAttributeList()->GetListCtrl().setFont(FontOfTextHandle(font));
    }
  LayoutFoundList();
  m_foundList->FillTree();
  return 1;
}

QToolButton* CtxFoundListDlg::Button(int command) const {
  for (QToolButton* button : m_buttons)
    if (button && button->objectName() == QString::number(command)) return button;
  return nullptr;
}

void CtxFoundListDlg::OnCommand(int command) {
  if (!m_document || !m_foundList) return;
  if (command == kCmdOverviewIt) {
    OnOverview();
  } else if (command == kCmdTree) {
    _chart_* chart = nullptr;
    m_foundList->GetSelection(&chart, nullptr);
    if (chart && m_document->DoViewCommand(kCmdOriginalScale, chart)) m_document->UpdateViews(0);
  } else {
    // Zoom and pan are the document's own view commands.
    m_document->OnCommand(command);
  }
}

void CtxFoundListDlg::OnOverview() {
  _chart_* chart = nullptr;
  std::uint32_t reference = 0;
  const int object = m_foundList->GetSelection(&chart, &reference);
  QToolButton* button = Button(kCmdOverviewIt);
  // The button is checkable, so the click has already flipped it. Without a chart nothing happens,
  // and its state is set back to match m_overview.
  if (!chart) {
    button->setChecked(m_overview != 0);
    return;
  }
  if (m_overview) {
    RestoreView();
    return;
  }
  button->setChecked(true);
  m_overview = 1;
  // Origin and scale must be read before ShowElement or ZoomToChart moves the view, as RestoreView
  // puts back exactly these two.
  m_document->ViewToGeo(_xy_{0, 0}, m_savedOrigin);
  m_savedScale = m_document->GetScale();
  // The low byte of a reference is the element kind and the rest its index. 0x500 is kind 0, index
  // 5, which becomes the feature selection type with row 5.
  const std::uint32_t kind = reference & 0xFF;
  const int type = kind == 0 ? kFeatureSelection : static_cast<int>(kind);
  const bool moved = object ? m_document->ShowElement(type, static_cast<int>(reference >> 8), 0, chart) != 0
                            : m_document->ZoomToChart(chart);
  if (moved) m_document->UpdateViews(0);
}

int CtxFoundListDlg::RestoreView() {
  // Returns 1 whenever the overview was on, even if setting the scale and origin reports no change
  // and the views are not updated.
  if (!m_overview) return 0;
  if (QToolButton* button = Button(kCmdOverviewIt)) button->setChecked(false);
  m_overview = 0;
  if (m_document->SetScaleAndOrigin(m_savedScale, m_savedOrigin)) m_document->UpdateViews(0);
  return 1;
}

void CtxFoundListDlg::OnSelectionChanged() {
  if (!m_document || !m_foundList) return;
  platform::ui::WaitCursor wait;
  _chart_* chart = nullptr;
  std::uint32_t reference = 0;
  if (m_foundList->GetSelection(&chart, &reference)) {
    const std::uint32_t kind = reference & 0xFF;
    const int type = kind == 0 ? kFeatureSelection : static_cast<int>(kind);
    const int index = static_cast<int>(reference >> 8);
    // An object that is already highlighted leaves both the selection and a running overview
    // alone.
    if (m_document->FindSelection(type, index, 0, &chart->topology, chart) >= 0) return;
    RestoreView();
    m_document->ClearSelection(1);
    m_document->AddSelection(type, index, 0, &chart->topology, chart);
    return;
  }
  RestoreView();
  m_document->ClearSelection(1);
  // A chart item is highlighted through its coverage feature. With no chart the row is -1, which
  // also keeps the null chart from being dereferenced below.
  const std::int32_t row = CoverageFeature(chart);
  if (row >= 0) m_document->AddSelection(kFeatureSelection, row, 0, &chart->topology, chart);
}

void CtxFoundListDlg::reject() {
  if (m_overview) {
    // The view stays where the overview took it.
    if (QToolButton* button = Button(kCmdOverviewIt)) button->setChecked(false);
    m_overview = 0;
  }
  if (m_document) m_document->ClearSelection(1);
  // The base class goes on to done(), which saves the layout.
  QDialog::reject();
}

void CtxFoundListDlg::keyPressEvent(QKeyEvent* event) {
  // Enter ends the dialog with the highlight kept (the template has no OK button).
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CtxFoundListDlg::done(int result) {
  SaveLayout();
  QDialog::done(result);
}

void CtxFoundListDlg::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  FoundListSettings& settings = FoundListSettingsInUse();
  settings.startX = frameGeometry().x();
  settings.startY = frameGeometry().y();
}

void CtxFoundListDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // The constructor resizes the dialog before it is shown; the check keeps such early sizes from
  // replacing the stored one.
  if (isVisible()) {
    FoundListSettings& settings = FoundListSettingsInUse();
    settings.sizeX = frameGeometry().width();
    settings.sizeY = frameGeometry().height();
  }
  LayoutFoundList();
}

void CtxFoundListDlg::SaveLayout() {
  // Closing runs this from done() and destruction runs it again; the flag lets only the first call
  // that finds a list write the settings.
  if (m_saved || !m_foundList) return;
  m_saved = true;
  FoundListSettings& settings = FoundListSettingsInUse();
  const QList<int> sizes = m_foundList->Splitter()->sizes();
  if (!sizes.isEmpty()) settings.splitterPos = sizes.front();
  const CUnicodeListCtrl& list = m_foundList->GetAttributeList()->GetListCtrl();
  settings.attrNamWid = std::max(kFoundListMinimumWidth, list.columnWidth(0));
  settings.attrValWid = std::max(kFoundListMinimumWidth, list.columnWidth(1));
}
