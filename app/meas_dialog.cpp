#include "app/meas_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

#include "app/torvane_view.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/views.h"

namespace gdi = platform::gdi;

namespace app {

namespace {

constexpr int kDlgMeasure = 500;
constexpr int kCtlDistance = 2007;
constexpr int kCtlBearing = 2243;
constexpr int kCtlSum = 2242;
constexpr int kCtlSumMode = 2240;
constexpr int kCtlBearingMode = 2241;
constexpr int kCtlGreatCircle = 2245;
constexpr int kCtlRhumbLine = 2246;
constexpr int kCtlDeleteLast = 2124;
constexpr int kCtlDeleteAll = 2125;
constexpr int kCtlDrawGroup = 2008;
constexpr int kCtlDivider = 2009;
constexpr int kCtlUnitGroup = 2006;
constexpr int kCtlFirstDrawMode = 2013;
constexpr std::uint32_t kLayoutShown = 0x800;
constexpr gdi::COLORREF kBandColour = 0x000080;  // dark red

// Unit buttons: control, text, unit, layout bit (0: shown with its group).
struct UnitButton {
  int control;
  const char* text;
  std::int32_t unit;
  std::uint32_t bit;
};
constexpr UnitButton kUnitButtons[] = {{2003, "m", kMeasMetres, 0x10000},
                                       {2004, "Km", kMeasKilometres, 0x20000},
                                       {2001, "NM", kMeasNauticalMiles, 0x40000},
                                       {2002, "cbl", kMeasCables, 0x80000},
                                       {2005, "mm", kMeasMillimetres, 0}};
constexpr const char* kDrawModes[] = {"Cursor(D+B)", "EBL(D+B)", "EBL(D+RB)", "EBL+VRM(D+B)"};

template <typename Widget>
Widget* named(Widget* widget, int id) {
  widget->setObjectName(QString::number(id));
  return widget;
}

}  // namespace

CDialogMeas::CDialogMeas(TorvaneView& view)
    : QDialog(&view), m_view(view),
      m_tool(*view.GetDocument(), view.GetDocument()->GetActiveChart(), MeasDefaults()) {
  setObjectName(QString::number(kDlgMeasure));
  setWindowTitle("Measurings on Chart");
  setModal(false);
  setAttribute(Qt::WA_DeleteOnClose);
  m_tool.Start();
  BuildControls();
  ApplyLayoutFlags(MeasLayoutFlags());
  ShowTexts();
}

CDialogMeas::~CDialogMeas() = default;

void CDialogMeas::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  const MeasSettings& settings = m_tool.Settings();

  auto* drawGroup = named(new QGroupBox("Draw on Chart", this), kCtlDrawGroup);
  auto* drawLayout = new QVBoxLayout(drawGroup);
  for (int mode = 0; mode < 4; ++mode) {
    auto* button = named(new QRadioButton(kDrawModes[mode], drawGroup), kCtlFirstDrawMode + mode);
    button->setChecked(settings.drawMode == mode);
    connect(button, &QRadioButton::toggled, this, [this, mode](bool on) {
      if (on) m_tool.SetDrawMode(mode);
    });
    drawLayout->addWidget(button);
  }
  layout->addWidget(drawGroup);

  auto* methodRow = new QHBoxLayout;
  auto* rhumb = named(new QRadioButton("Rhumb Line", this), kCtlRhumbLine);
  auto* great = named(new QRadioButton("Great Circle", this), kCtlGreatCircle);
  (settings.method == kMeasGreatCircle ? great : rhumb)->setChecked(true);
  great->setEnabled(m_tool.HasEllipsoid());
  connect(great, &QRadioButton::toggled, this, [this](bool on) {
    m_tool.SetMethod(on ? kMeasGreatCircle : kMeasRhumbLine);
    ShowTexts();
    RepaintView();
  });
  methodRow->addWidget(rhumb);
  methodRow->addWidget(great);
  layout->addLayout(methodRow);

  auto* distanceRow = new QHBoxLayout;
  auto* distanceLabel = new QLabel("D:", this);
  distanceLabel->setObjectName("distanceLabel");
  m_distance = named(new QLabel(this), kCtlDistance);
  distanceRow->addWidget(distanceLabel);
  distanceRow->addWidget(m_distance, 1);
  layout->addLayout(distanceRow);

  auto* sumRow = new QHBoxLayout;
  auto* sumMode = named(new QRadioButton("Summ :", this), kCtlSumMode);
  m_sum = named(new QLabel(this), kCtlSum);
  sumRow->addWidget(sumMode);
  sumRow->addWidget(m_sum, 1);
  layout->addLayout(sumRow);
  auto* bearingRow = new QHBoxLayout;
  auto* bearingMode = named(new QRadioButton("B:", this), kCtlBearingMode);
  m_bearing = named(new QLabel(this), kCtlBearing);
  bearingRow->addWidget(bearingMode);
  bearingRow->addWidget(m_bearing, 1);
  layout->addLayout(bearingRow);
  (settings.sumMode ? sumMode : bearingMode)->setChecked(true);
  connect(sumMode, &QRadioButton::toggled, this, [this](bool on) {
    m_tool.SetSumMode(on ? 1 : 0);
    ShowTexts();
    RepaintView();
  });
  for (QLabel* text : {m_distance, m_sum, m_bearing}) {
    text->setMinimumWidth(150);
    text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }

  auto* divider = named(new QFrame(this), kCtlDivider);
  divider->setFrameShape(QFrame::HLine);
  layout->addWidget(divider);
  auto* deleteRow = new QHBoxLayout;
  auto* deleteLast = named(new QPushButton("Delete Last", this), kCtlDeleteLast);
  auto* deleteAll = named(new QPushButton("Delete All", this), kCtlDeleteAll);
  for (QPushButton* button : {deleteLast, deleteAll}) button->setAutoDefault(false);
  connect(deleteLast, &QPushButton::clicked, this, [this] {
    m_tool.DeleteLast();
    ShowTexts();
    RepaintView();
  });
  connect(deleteAll, &QPushButton::clicked, this, [this] {
    m_tool.DeleteAll();
    ShowTexts();
    RepaintView();
  });
  deleteRow->addWidget(deleteLast);
  deleteRow->addWidget(deleteAll);
  layout->addLayout(deleteRow);

  auto* unitGroup = named(new QGroupBox("Units", this), kCtlUnitGroup);
  auto* unitLayout = new QHBoxLayout(unitGroup);
  for (const UnitButton& unit : kUnitButtons) {
    auto* button = named(new QRadioButton(unit.text, unitGroup), unit.control);
    button->setChecked(m_tool.Settings().unit == unit.unit);
    if (unit.unit == kMeasMillimetres) button->setEnabled(m_tool.HasChart());
    connect(button, &QRadioButton::toggled, this, [this, value = unit.unit](bool on) {
      if (!on) return;
      m_tool.SetUnit(value);
      ShowTexts();
      RepaintView();
    });
    unitLayout->addWidget(button);
  }
  layout->addWidget(unitGroup);

  auto* buttonRow = new QHBoxLayout;
  auto* ok = named(new QPushButton("OK", this), 1);
  auto* cancel = named(new QPushButton("Cancel", this), 2);
  for (QPushButton* button : {ok, cancel}) button->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttonRow->addWidget(ok);
  buttonRow->addWidget(cancel);
  layout->addLayout(buttonRow);
}

void CDialogMeas::ApplyLayoutFlags(std::uint32_t flags) {
  const auto reveal = [&](const char* name, bool on) {
    if (QWidget* widget = findChild<QWidget*>(name)) widget->setVisible(on);
  };
  const auto bit = [&](std::uint32_t mask) { return (flags & mask) != 0; };
  for (int mode = 0; mode < 4; ++mode)
    reveal(QString::number(kCtlFirstDrawMode + mode).toUtf8().constData(), bit(1u << mode));
  reveal("2008", bit(0xF));
  reveal("2246", bit(0x10));
  reveal("2245", bit(0x20));
  reveal("2240", bit(0x40));
  reveal("2242", bit(0x100));
  reveal("2241", bit(0x80));
  reveal("2243", bit(0x200));
  reveal("2007", bit(0x400));
  reveal("distanceLabel", bit(0x400));
  reveal("2124", bit(0x1000));
  reveal("2125", bit(0x2000));
  reveal("2009", bit(0xC0 | 0x3400));
  reveal("1", bit(0x4000));
  reveal("2", bit(0x8000));
  for (const UnitButton& unit : kUnitButtons)
    if (unit.bit) reveal(QString::number(unit.control).toUtf8().constData(), bit(unit.bit));
  reveal("2006", bit(0xF0000));
  // Hidden controls free their room: the dialog closes up.
  adjustSize();
  if (!bit(kLayoutShown)) return;
  const MeasPlace& place = MeasWindowPlace();
  if (place.left != 0 || place.top != 0) move(place.left, place.top);
  show();
}

void CDialogMeas::ShowTexts() {
  m_distance->setText(QString::fromStdString(m_tool.DistanceText()));
  m_bearing->setText(QString::fromStdString(m_tool.BearingText()));
  m_sum->setText(QString::fromStdString(m_tool.SumText()));
}

void CDialogMeas::RepaintView() {
  // The rubber bands live in the view's picture: a new picture wipes them.
  m_view.SetDirty();
  m_view.update();
}

void CDialogMeas::AddPoint(const GeodGeoPoint& point) {
  m_tool.AddPoint(point);
  ShowTexts();
}

void CDialogMeas::TrackCursor(QPoint at) {
  TorvaneDoc* document = m_view.GetDocument();
  GeodGeoPoint cursor;
  if (!document || !document->ViewToGeo({at.x(), at.y()}, cursor)) return;
  m_tool.TrackCursor(cursor);
  if (m_tool.HasLastPoint()) {
    gdi::HDC dc = m_view.GetClientDC();
    if (dc) {
      const gdi::HPEN pen = gdi::CreatePen(gdi::PS_SOLID, 1, kBandColour);
      const gdi::HPEN oldPen = gdi::SelectObject(dc, pen);
      const KlineGeometry line{m_tool.LastPoint(), cursor, &document->GetForegroundContext()->projection};
      m_line.Move(&line, dc, *document);
      _xy_ centre;
      if (document->GeoToView(m_tool.LastPoint(), centre)) {
        const CircleGeometry circle{static_cast<double>(centre.x), static_cast<double>(centre.y),
                                    std::hypot(static_cast<double>(at.x() - centre.x), at.y() - centre.y)};
        m_circle.Move(&circle, dc, *document);
      }
      gdi::SelectObject(dc, oldPen);
      gdi::DeleteObject(pen);
      m_view.ReleaseClientDC(dc);
    }
  }
  ShowTexts();
}

void CDialogMeas::DrawLegs(gdi::HDC dc, const gdi::RECT& clip) {
  try {
    m_tool.DrawLegs(dc, clip);
  } catch (...) {
    // A failure while drawing costs the legs of this paint, not the view.
  }
}

void CDialogMeas::OnViewRepaint() {
  m_line.Forget();
  m_circle.Forget();
  m_tool.OnRepaint();
  ShowTexts();
}

void CDialogMeas::accept() {
  MeasDefaults() = m_tool.Settings();
  reject();
}

void CDialogMeas::reject() {
  if (m_closed) return;
  m_closed = true;
  MeasWindowPlace() = {x(), y()};
  // Message 1033 to the view: its document forgets the tool.
  QMetaObject::invokeMethod(&m_view, [view = &m_view] { view->OnMeasClosed(); }, Qt::QueuedConnection);
  RepaintView();
  QDialog::reject();  // deletes the dialog (delete on close)
}

void CDialogMeas::keyPressEvent(QKeyEvent* event) {
  // The view sees Shift while the dialog has the focus.
  if (event->key() == Qt::Key_Shift) {
    QApplication::sendEvent(&m_view, event);
    return;
  }
  QDialog::keyPressEvent(event);
}

void CDialogMeas::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Shift) {
    QApplication::sendEvent(&m_view, event);
    return;
  }
  QDialog::keyReleaseEvent(event);
}

void CDialogMeas::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  m_view.update();
}

CDialogMeas* OpenMeasuringTool(TorvaneView& view) {
  TorvaneDoc* document = view.GetDocument();
  if (!document) return nullptr;
  if (CDialogMeas* open = document->GetMeasuringTool()) return open;
  auto* dialog = new CDialogMeas(view);
  document->SetMeasuringTool(dialog);
  return dialog;
}

}  // namespace app
