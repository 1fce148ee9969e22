#include "app/set_marker_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/torvane_doc.h"
#include "appcore/coordinate_text.h"
#include "appcore/uni_string.h"
#include "platform/ui/message_box.h"

namespace app {
namespace {

constexpr int kMarkerDialog = 997;
constexpr int kMarkerField = 992;
constexpr char16_t kDegreeSign = 0x00B0;

bool keptCharacter(QChar c) {
  static const QString kept = QStringLiteral(".-+ NSEW\"',");
  return c.isDigit() || kept.contains(c) || c.unicode() == kDegreeSign;
}

}  // namespace

MarkerText ReadMarkerText(const std::string& utf8) {
  QString text = QString::fromStdString(utf8).trimmed();
  for (qsizetype k = text.size(); k-- > 0;)
    if (!keptCharacter(text[k])) text[k] = QLatin1Char(' ');
  // Decimal commas in both coordinates.
  const qsizetype firstComma = text.indexOf(QLatin1Char(','));
  if (!text.contains(QLatin1Char('.')) && firstComma > 0 && text.indexOf(QLatin1Char(','), firstComma + 1) > 0)
    text.replace(QLatin1Char(','), QLatin1Char('.'));
  MarkerText result;
  qsizetype split = text.indexOf(QLatin1Char(' '));
  if (split < 0) split = text.indexOf(QLatin1Char(','));
  if (split < 0) {
    result.message = "Wrong coordinates";
    return result;
  }
  if (!ParseCoordinateText(text.left(split).trimmed().toStdString(), &result.point.lat)) {
    result.message = "Wrong Latitude";
    return result;
  }
  if (!ParseCoordinateText(text.mid(split + 1).trimmed().toStdString(), &result.point.lon)) {
    result.message = "Wrong Longitude";
    return result;
  }
  result.read = true;
  return result;
}

SetMarkerDlg::SetMarkerDlg(TorvaneDoc& document, QWidget* parent) : QDialog(parent), m_document(document) {
  setObjectName(QString::number(kMarkerDialog));
  setWindowTitle(QStringLiteral("Set Marker"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Coordinates"), this));
  m_field = new QLineEdit(this);
  m_field->setObjectName(QString::number(kMarkerField));
  const GeodGeoPoint start = document.MarkerStartPoint();
  CUniString lat, lon;
  lat.FormatLatitude(start.lat, -1, -1);
  lon.FormatLongitude(start.lon, -1, -1, false);
  m_field->setText(QString::fromStdU16String(std::u16string(lat.Text())) + QLatin1Char(' ') +
                   QString::fromStdU16String(std::u16string(lon.Text())));
  m_field->setMinimumWidth(260);
  layout->addWidget(m_field);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
  connect(buttons, &QDialogButtonBox::accepted, this, &SetMarkerDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SetMarkerDlg::reject);
  layout->addWidget(buttons);
}

void SetMarkerDlg::accept() {
  const MarkerText marker = ReadMarkerText(m_field->text().toStdString());
  if (!marker.read) {
    platform::ui::messageBox(marker.message, {}, platform::ui::kIconError);
    m_field->setFocus();
    return;
  }
  m_document.PlaceMarker(marker.point);
  QDialog::accept();
}

void RunSetMarker(TorvaneDoc& document, QWidget* parent) {
  SetMarkerDlg dialog(document, parent);
  if (dialog.exec() == QDialog::Accepted) document.GoToMarker();
}

void RunGoToMarker(TorvaneDoc& document, QWidget* parent) {
  if (!document.GoToMarker()) RunSetMarker(document, parent);
}

}  // namespace app
