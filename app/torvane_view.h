#pragma once
// TorvaneView: the workbench's map view over the main document. It shows the
// charts as the base chart view paints them, with the document's crosshair,
// and zooms about the cursor with the wheel (Shift or the right button
// scrolls); the wheel events of a burst are summed into one zoom and one
// repaint.

#include <QPoint>

#include "app/torvane_doc.h"
#include "workspace/widgets/ctx_sheet_view.h"

namespace app {

class TorvaneView : public CtxSheetView {
 public:
  explicit TorvaneView(QWidget* parent = nullptr);

  TorvaneDoc* GetDocument() const { return static_cast<TorvaneDoc*>(CtxSheetView::GetDocument()); }

 protected:
  void AfterDraw(platform::gdi::HDC dc) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // Zooms or scrolls by the delta summed since the first event of the burst.
  void ApplyWheel();

  int m_wheelDelta = 0;
  bool m_wheelPending = false;
  bool m_wheelScrolls = false;
  QPoint m_wheelAt;
};

}  // namespace app
