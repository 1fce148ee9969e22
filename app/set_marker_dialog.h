#pragma once
// "Set Marker" (dialog 997): the geographic marker typed as a latitude and a
// longitude into field 992. The reading of the text is widget-free.

#include <QDialog>
#include <string>

#include "support/geodesy/geod_types.h"

class QLineEdit;

namespace app {

class TorvaneDoc;

// What the marker field's text reads as: the point, or the message that
// refuses it ("Wrong coordinates", "Wrong Latitude", "Wrong Longitude").
struct MarkerText {
  bool read = false;
  GeodGeoPoint point{};
  std::string message;
};

// Characters other than digits, ".", "-", "+", blanks, N, S, E, W, quotes,
// "," and the degree sign become blanks; with no "." two commas after the
// first character are decimal commas; the two coordinates are split at the
// first blank, else at the first ",".
MarkerText ReadMarkerText(const std::string& utf8);

class SetMarkerDlg : public QDialog {
 public:
  // The field shows the document's marker start point in the current format.
  SetMarkerDlg(TorvaneDoc& document, QWidget* parent);
  QLineEdit* Field() const { return m_field; }
  void accept() override;

 private:
  TorvaneDoc& m_document;
  QLineEdit* m_field = nullptr;
};

// Set Marker (1919): the dialog, then Go to Marker after OK.
void RunSetMarker(TorvaneDoc& document, QWidget* parent);
// Go to Marker (1920): without a marker, Set Marker.
void RunGoToMarker(TorvaneDoc& document, QWidget* parent);

}  // namespace app
