/*
 * Lets the user edit the row colours and the bearing precision of the coordinate table. The
 * constructor fills the controls from the shared sheet settings, Validate checks and keeps the
 * precision, and Apply writes everything back and has the open tables rebuilt. Validate must have
 * succeeded before Apply, because Apply takes the number kept there and does not read the field
 * again.
 */
#include "workspace/widgets/geometry_sheet_page.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPalette>
#include <QSpinBox>
#include <QVBoxLayout>

#include "workspace/geometry_sheet.h"
#include "workspace/widgets/geometry_sheet_view.h"

namespace velgrid {
namespace {

// The grid's own background, which vertex rows show by default.
std::uint32_t windowColour() { return RefFromColour(QApplication::palette().color(QPalette::Base)); }

}  // namespace

CGeometrySheetPropertyDlg::CGeometrySheetPropertyDlg() : OptionsPage(kDlgGeometrySheetOptions, "Coordinate table") {
  const GeometrySheetSettings& s = SheetSettings();
  auto* colours = new QGroupBox("Color", this);
  auto* form = new QFormLayout(colours);
  const auto button = [&](int id, const char* label, std::uint32_t byDefault, std::uint32_t stored) {
    auto* b = new ColourButton(id, byDefault, colours);
    b->SetColour(stored);
    // Hooked up after the stored colour is set, so filling the page does not count as a change.
    b->onPicked = [this] { SetModified(); };
    form->addRow(label, b);
  };
  button(kCtlFirstNodeColour, "First node:", GeometrySheetSettings::kDefaultFirst, s.firstBkColor);
  button(kCtlNodeColour, "Node:", GeometrySheetSettings::kDefaultNode, s.nodeBkColor);
  button(kCtlLastNodeColour, "Last node:", GeometrySheetSettings::kDefaultEnd, s.endBkColor);
  const std::uint32_t window = windowColour();
  // kGridDefaultColour is a marker and no colour to show, so the button gets the palette's base
  // colour in its place. Apply turns an automatic entry back into the marker.
  button(kCtlVertexColour, "Vertex:", window, s.vertexBkColor == kGridDefaultColour ? window : s.vertexBkColor);

  auto* precision = new QGroupBox("Precision", this);
  auto* row = new QFormLayout(precision);
  m_precision = new QLineEdit(QString::number(s.precisionAngle), precision);
  m_precision->setObjectName(QString::number(kCtlBearingPrecision));
  m_spin = new QSpinBox(precision);
  m_spin->setObjectName(QString::number(kCtlBearingPrecisionSpin));
  m_spin->setRange(0, 8);
  m_spin->setValue(s.precisionAngle);
  m_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  // Leaves room for little but the arrows; the number itself is shown and typed in the line edit
  // beside it.
  m_spin->setMaximumWidth(20);
  auto* field = new QHBoxLayout;
  field->addWidget(m_precision);
  field->addWidget(m_spin);
  row->addRow("Bearing:", field);
  // Connected after both fields have their first values, so opening the page changes nothing. A
  // step of the arrows rewrites the text, which in turn marks the page as modified through the
  // next connection.
  connect(m_spin, &QSpinBox::valueChanged, this, [this](int value) { m_precision->setText(QString::number(value)); });
  connect(m_precision, &QLineEdit::textChanged, this, [this] { SetModified(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(colours);
  layout->addWidget(precision);
  layout->addStretch();
}

// Looks the button up by its object name, the id in decimal digits, and gives null if there is
// none.
ColourButton* CGeometrySheetPropertyDlg::Button(int id) const {
  return findChild<ColourButton*>(QString::number(id));
}

bool CGeometrySheetPropertyDlg::Validate() {
  // The same range as the spin box, 0 to 8; a text that gives no value leaves the last checked
  // number as it was.
  const std::optional<int> value = ReadInteger(m_precision, 0, 8);
  if (value) m_checkedPrecision = *value;
  return value.has_value();
}

void CGeometrySheetPropertyDlg::Apply() {
  GeometrySheetSettings& s = SheetSettings();
  s.firstBkColor = Button(kCtlFirstNodeColour)->Colour();
  s.nodeBkColor = Button(kCtlNodeColour)->Colour();
  s.endBkColor = Button(kCtlLastNodeColour)->Colour();
  ColourButton* vertex = Button(kCtlVertexColour);
  // Storing the marker and not the present colour keeps vertex rows on the grid's own background,
  // even if the palette changes later.
  s.vertexBkColor = vertex->IsAutomatic() ? kGridDefaultColour : vertex->Colour();
  s.precisionAngle = m_checkedPrecision;
  CGeometrySheetView::RebuildAllPanes();
}

}  // namespace velgrid
