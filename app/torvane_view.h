#pragma once
// TorvaneView: the workbench's map view over the main document. It shows the
// charts as the base chart view paints them, with the document's crosshair,
// and adds what belongs to the workbench: wheel zoom about the cursor (Shift
// or the right button scrolls; a burst of wheel events is summed into one
// zoom and one repaint), cursors from the edit mode and the mouse state, the
// middle-button pan, the position marker, the measuring tool's legs and the
// mouse hair-cross over the charts, the user drawing script compiled before
// each paint, and printing of the active chart's area.

#include <QCursor>
#include <QPoint>

#include <map>
#include <memory>

#include "app/torvane_doc.h"
#include "output/engine/print_area.h"
#include "editor/widgets/drask_editor_view.h"

class QPrinter;

namespace app {

class TorvaneView : public DraskEditorView {
 public:
  // Mouse states: the pan state while the middle button is held, normal, and
  // while the base view tracks a zoom rectangle.
  static constexpr int kMouseStatePan = 1;
  static constexpr int kMouseStateNormal = 2;
  static constexpr int kMouseStateRectangle = 3;
  // Cursor ids: the edit modes' 162 to 210, the default mode cursor, the
  // rectangle and the pan cursor; 0 is the arrow.
  static constexpr int kFirstModeCursor = 162;
  static constexpr int kLastModeCursor = 210;
  static constexpr int kDefaultModeCursor = 991;
  static constexpr int kRectangleCursor = 992;
  static constexpr int kPanCursor = 993;
  static constexpr int kArrowCursor = 0;

  explicit TorvaneView(QWidget* parent = nullptr);
  ~TorvaneView() override;

  TorvaneDoc* GetDocument() const { return static_cast<TorvaneDoc*>(CtxSheetView::GetDocument()); }

  // Only the hair-cross hint repaints; the views are otherwise repainted
  // through the document's UpdateViews.
  void OnUpdate(platform::ui::View* sender, std::int64_t hint, void* object) override;

  int GetMouseState() const;
  void SetPanKey(int state);
  void BeginPan(QPoint at);
  // Whether a pan was active.
  bool EndPan();
  // Chooses and sets the cursor for the mouse position: false when the mouse
  // is outside the client area.
  bool UpdateCursor();
  // The cursor id that the position and Shift give (kArrowCursor for the arrow).
  int CursorIdAt(QPoint at, bool shift) const;
  int CurrentCursorId() const { return m_cursorId; }

  // The hair-cross through the point, in the inverting exclusive-or mode.
  void DrawHairCross(platform::gdi::HDC dc, int x, int y);
  QPoint HairCrossPosition() const { return m_hairCross; }
  // The position marker: a circle of radius 10 with four strokes in "GridColor".
  void DrawMarker(platform::gdi::HDC dc);

  // Message 1033: the measuring tool has closed; the document forgets it.
  int OnMeasClosed();

  // --- Printing ------------------------------------------------------------------
  // The print area of the active chart and its linked charts: false (no
  // printing) when there is none.
  bool OnPreparePrinting();
  void OnBeginPrinting(const output::PrintContexts& contexts, output::PrintInfo* info);
  // The page in palette 8; the document's palette afterwards.
  void OnPrint(const output::PrintContexts& contexts, output::PrintInfo* info);
  void OnEndPrinting(const output::PrintContexts& contexts, output::PrintInfo* info);
  // The four steps on the printer: the number of pages printed (0: none).
  int PrintTo(QPrinter& printer);
  // The print command: the print area first (nothing happens without one),
  // then the print dialog, then the pages on the printer chosen there.
  // Whether anything was printed.
  bool OnFilePrint();

 protected:
  // The user drawing script is compiled before the charts are painted.
  void BeforeDraw(platform::gdi::HDC dc) override;
  void AfterDraw(platform::gdi::HDC dc) override;
  void OnDraw(platform::gdi::HDC dc) override;
  // The print context over the area; tests record what it prints.
  virtual std::unique_ptr<output::CPrintZizEdovive> MakePrintContext(ZizEdovive* view, const output::PrintArea& area,
                                                                     double scale);

  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // Begin, every page and end on the prepared area: the pages printed.
  int PrintPages(QPrinter& printer);
  // Zooms or scrolls by the delta summed since the first event of the burst.
  void ApplyWheel();
  void MoveHairCross(QPoint to);
  const QCursor& CursorFor(int id);

  int m_wheelDelta = 0;
  bool m_wheelPending = false;
  bool m_wheelScrolls = false;
  QPoint m_wheelAt;

  QPoint m_hairCross{-1, -1};
  // Where the left button went down: a release near it is a click.
  QPoint m_leftPressAt{-100, -100};
  int m_mouseOverride = 0;
  int m_defaultMouseState = kMouseStateNormal;
  GeodGeoPoint m_panAnchor{};
  bool m_panCaptured = false;
  int m_cursorId = kArrowCursor;
  std::map<int, QCursor> m_cursors;
  std::unique_ptr<output::CPrintZizEdovive> m_print;
};

}  // namespace app
