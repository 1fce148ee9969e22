#pragma once
// "Measurings on Chart" (dialog 500): the modeless measuring tool over the
// map view. While it is open, left clicks on the view (without Shift) place
// points, the mouse is followed with a rubber-band line and range circle
// from the last point, and the dialog shows the leg's distance and
// bearings and, in sum mode, the length of the measured polyline.

#include <QDialog>

#include "app/measuring_tool.h"
#include "app/xor_draw.h"

class QLabel;

namespace app {

class TorvaneView;

class CDialogMeas : public QDialog {
 public:
  // On the view's document and active chart; laid out by MeasLayoutFlags
  // and shown (when flag 0x800 is set) at the kept place.
  explicit CDialogMeas(TorvaneView& view);
  ~CDialogMeas() override;

  MeasuringTool& Tool() { return m_tool; }
  // A left click on the view.
  void AddPoint(const GeodGeoPoint& point);
  // A mouse move on the view: texts and rubber bands follow the cursor.
  void TrackCursor(QPoint at);
  // While the view paints: the legs and marks, clipped to the rectangle.
  void DrawLegs(platform::gdi::HDC dc, const platform::gdi::RECT& clip);
  // Before the view rebuilds its picture: the bands are gone, the texts too.
  void OnViewRepaint();

  void accept() override;
  void reject() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void BuildControls();
  void ApplyLayoutFlags(std::uint32_t flags);
  void ShowTexts();
  void RepaintView();

  TorvaneView& m_view;
  MeasuringTool m_tool;
  DXorDrawKline m_line;
  DXorDrawCircle m_circle;
  QLabel* m_distance = nullptr;
  QLabel* m_bearing = nullptr;
  QLabel* m_sum = nullptr;
  bool m_closed = false;
};

// Opens the measuring tool over the view (its document keeps it); the open one when there is one.
CDialogMeas* OpenMeasuringTool(TorvaneView& view);

}  // namespace app
