#include "workspace/widgets/options_sheet.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QWidgetAction>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"
#include "workspace/widgets/geometry_sheet_page.h"
#include "workspace/widgets/options_pages.h"

namespace {

// The palette of the colour buttons (COLORREF values), five to a row.
constexpr int kPaletteColumns = 5;
constexpr std::uint32_t kPaletteColours[] = {
    0x000000, 0x404040, 0x808080, 0xC0C0C0, 0xFFFFFF,  //
    0x0000FF, 0x0080FF, 0x00FFFF, 0x00FF00, 0x008000,  //
    0xFFFF00, 0xFF0000, 0x800000, 0xFF00FF, 0x800080,  //
    0x000080, 0x004080, 0x808000, 0xB2BEB2, 0xE8E8FF,
};

ColourButton::Chooser& chooser() {
  static ColourButton::Chooser function;
  return function;
}

}  // namespace

QColor ColourFromRef(std::uint32_t colorref) {
  return QColor(static_cast<int>(colorref & 0xFF), static_cast<int>(colorref >> 8 & 0xFF),
                static_cast<int>(colorref >> 16 & 0xFF));
}

std::uint32_t RefFromColour(const QColor& colour) {
  return static_cast<std::uint32_t>(colour.red()) | static_cast<std::uint32_t>(colour.green()) << 8 |
         static_cast<std::uint32_t>(colour.blue()) << 16;
}

// ---- The colour button ---------------------------------------------------------------------

ColourButton::ColourButton(int id, std::uint32_t defaultColour, QWidget* parent)
    : QToolButton(parent), m_default(defaultColour) {
  setObjectName(QString::number(id));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setPopupMode(QToolButton::InstantPopup);
  setIconSize(QSize(28, 12));
  auto* menu = new QMenu(this);
  QAction* automatic = menu->addAction("Default");
  automatic->setObjectName("Default");
  connect(automatic, &QAction::triggered, this, [this] {
    SetAutomatic();
    if (onPicked) onPicked();
  });
  // The palette: five columns of common colours.
  auto* palette = new QWidget(menu);
  palette->setObjectName("Palette");
  auto* grid = new QGridLayout(palette);
  grid->setSpacing(2);
  grid->setContentsMargins(4, 4, 4, 4);
  for (std::size_t i = 0; i < std::size(kPaletteColours); ++i) {
    const std::uint32_t colour = kPaletteColours[i];
    auto* swatch = new QToolButton(palette);
    swatch->setObjectName(QString::asprintf("%06X", colour));
    swatch->setAutoRaise(true);
    swatch->setIconSize(QSize(14, 14));
    QPixmap square(14, 14);
    square.fill(ColourFromRef(colour));
    swatch->setIcon(QIcon(square));
    grid->addWidget(swatch, static_cast<int>(i) / kPaletteColumns, static_cast<int>(i) % kPaletteColumns);
    connect(swatch, &QToolButton::clicked, this, [this, menu, colour] {
      menu->close();
      SetColour(colour);
      if (onPicked) onPicked();
    });
  }
  auto* paletteAction = new QWidgetAction(menu);
  paletteAction->setDefaultWidget(palette);
  menu->addAction(paletteAction);
  QAction* other = menu->addAction("Other...");
  other->setObjectName("Other");
  connect(other, &QAction::triggered, this, [this] { ChooseOther(); });
  setMenu(menu);
  Show();
}

void ColourButton::SetColour(std::uint32_t colour) {
  m_colour = colour & 0xFFFFFF;
  m_automatic = m_colour == m_default;
  Show();
}

void ColourButton::SetAutomatic() {
  m_automatic = true;
  Show();
}

void ColourButton::SetDefaultColour(std::uint32_t colour) {
  m_default = colour;
  Show();
}

void ColourButton::SetChooser(Chooser function) { chooser() = std::move(function); }

void ColourButton::ChooseOther() {
  std::optional<std::uint32_t> picked;
  if (chooser()) {
    picked = chooser()(Colour());
  } else {
    const QColor chosen = QColorDialog::getColor(ColourFromRef(Colour()), this);
    if (chosen.isValid()) picked = RefFromColour(chosen);
  }
  if (!picked) return;
  // A colour equal to the default turns the button back to automatic.
  SetColour(*picked);
  if (onPicked) onPicked();
}

void ColourButton::Show() {
  QPixmap swatch(iconSize());
  swatch.fill(ColourFromRef(Colour()));
  QPainter frame(&swatch);
  frame.setPen(Qt::darkGray);
  frame.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
  frame.end();
  setIcon(QIcon(swatch));
  setText(m_automatic ? "Default" : QString());
}

// ---- Pages ---------------------------------------------------------------------------------

OptionsPage::OptionsPage(int dialogId, const QString& caption) : m_caption(caption) {
  setObjectName(QString::number(dialogId));
}

void OptionsPage::SetModified(bool modified) {
  m_modified = modified;
  if (modified && m_sheet) m_sheet->OnPageModified();
}

void OptionsPage::MarkShown() {
  if (m_shown) return;
  m_shown = true;
  OnFirstShow();
}

std::optional<int> OptionsPage::ReadInteger(QLineEdit* edit, int low, int high) {
  bool ok = false;
  const int value = edit->text().trimmed().toInt(&ok);
  if (ok && value >= low && value <= high) return value;
  platform::ui::messageBox(
      QString("Enter an integer between %1 and %2.").arg(low).arg(high).toStdString(), {},
      platform::ui::kOk | platform::ui::kIconWarning);
  edit->setFocus();
  edit->selectAll();
  return std::nullopt;
}

// ---- The sheet ------------------------------------------------------------------------------

COptionsPropertySheet::COptionsPropertySheet(CtxSheetDoc* document, WorkbenchDocument* port, Pages pages,
                                             QWidget* parent)
    : QDialog(parent), m_document(document), m_port(port) {
  setObjectName("Options");
  setWindowTitle("Options");
  m_tabs = new QTabWidget(this);
  m_tabs->setUsesScrollButtons(false);  // every page's tab in sight
  // Pages read their values as they are made, before the sheet shows.
  if (pages == Pages::kAll) {
    m_pages = {new COptionsDraw(*this),   new COptionsConnections(*this), new velgrid::CGeometrySheetPropertyDlg(),
               new COptionsFormat(*this), new COptionsUserEdi(*this),     new COptionsMisc(*this)};
  } else if (pages == Pages::kCoordinateTable) {
    m_pages = {new velgrid::CGeometrySheetPropertyDlg(), new COptionsFormat(*this)};
  } else {
    m_pages = {new COptionsUserEdi(*this)};
  }
  for (OptionsPage* page : m_pages) {
    page->SetSheet(this);
    m_tabs->addTab(page, page->Caption());
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply);
  buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
  buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
  m_apply = buttons->button(QDialogButtonBox::Apply);
  m_apply->setObjectName(QString::number(kIdApplyNow));
  m_apply->setEnabled(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_apply, &QPushButton::clicked, this, [this] {
    if (ApplyPages()) m_apply->setEnabled(false);
  });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);
  connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) {
    if (OptionsPage* page = Page(index)) page->MarkShown();
  });
  if (!m_pages.empty()) m_pages.front()->MarkShown();
}

OptionsPage* COptionsPropertySheet::Page(int index) const {
  return index >= 0 && index < PageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int COptionsPropertySheet::PageCount() const { return static_cast<int>(m_pages.size()); }

void COptionsPropertySheet::OnPageModified() { m_apply->setEnabled(true); }

bool COptionsPropertySheet::ApplyPages() {
  for (OptionsPage* page : m_pages) {
    if (!page->WasShown()) continue;
    if (!page->Validate()) {
      m_tabs->setCurrentWidget(page);
      return false;
    }
  }
  for (OptionsPage* page : m_pages) {
    if (!page->WasShown()) continue;
    page->Apply();
    page->SetModified(false);
  }
  return true;
}

void COptionsPropertySheet::accept() {
  if (ApplyPages()) QDialog::accept();
}
