#pragma once
// DraskEditorView: the map view of the chart editor. Over the sheet view's
// buffered chart picture it draws the topology overlay (into the buffer,
// rebuilt with it) and, on every paint, the object in edit, the highlighted
// snap targets, the rubber band and the distance label of mode 544. The
// right button pans (a press that moves more than 10 pixels) or clicks;
// mouse and keys go to the document's edit-mode routing.

#include <QPoint>

#include "editor/drask_editor_doc.h"
#include "workspace/widgets/ctx_sheet_view.h"

class DraskEditorView : public CtxSheetView {
 public:
  // A press that moves further than this many pixels is a pan, and clicks
  // closer than this to the client edge centre the view.
  static constexpr int kClickSlack = 10;

  explicit DraskEditorView(QWidget* parent = nullptr);

  DraskEditorDoc* GetEditorDocument() const;
  // The last drawing's duration in milliseconds (all editor views).
  static long long LastDrawMilliseconds();
  bool IsPanning() const { return m_panned != 0; }

 protected:
  // The charts are painted without their own background: the view fills it.
  void BeforeDraw(platform::gdi::HDC dc) override;
  void AfterDraw(platform::gdi::HDC dc) override;
  // The client rectangle in the document's background colour, or in the
  // chart image's transparent colour 0xFEFEFE over a web-tile backdrop.
  virtual void FillBackground(platform::gdi::HDC dc);
  void OnDraw(platform::gdi::HDC dc) override;
  // The paper grid of the document's grid step (hundredths of a millimetre)
  // over the active chart, in the grid colour; nothing when its lines would
  // lie closer than a few pixels.
  void DrawPaperGrid(platform::gdi::HDC dc);
  // Over every chart but the edit chart: its unit grid with "MapGrid" on,
  // its border with "MapBorder" on, and the border of a chart the view's
  // scale hides whatever the setting, so that the user sees where it is.
  void DrawChartFrames(platform::gdi::HDC dc);
  // The object in edit, the highlight, the band and the 544 label over the picture.
  virtual void DrawEditOverlays(platform::gdi::HDC dc);
  // The edit chart (the dragged copies) painted alone over the chart picture
  // by its output engine when the foreground context holds it: its features
  // are shown for this pass only, so the buffered picture never has them.
  void PaintEditChart(platform::gdi::HDC dc);

  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  bool insideBorder(const QPoint& at) const;
  void leftRelease(const QPoint& at, bool ctrl);
  void drawDistanceLabel(platform::gdi::HDC dc, DraskEditorDoc* document);

  int m_leftPressed = 0;
  int m_rightPressed = 0;
  int m_panned = 0;
  QPoint m_pressPoint;
  GeodGeoPoint m_pressGeo{};
  bool m_tilePan = false;  // a pan over web tiles shows the picture shifted
  QPoint m_panShift;
  bool m_cursorKnown = false;
  QPoint m_cursor;
};
