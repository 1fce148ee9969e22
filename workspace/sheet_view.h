#pragma once
// SheetView: what a chart view of a workspace document offers the document.
// The widget views derive from it; the document finds its chart views among
// its views by this type, so document logic names no widget class and tests
// drive documents through views of their own.

#include "platform/gdi/handles.h"
#include "platform/ui/doc_view.h"

struct _chart_;

class SheetView : public platform::ui::View {
 public:
  // A device context over what the view shows, for drawing over the picture
  // at once (highlights in inverting mode); null when the view has none. Each
  // one is given back with ReleaseClientDC, which shows what was drawn.
  virtual platform::gdi::HDC GetClientDC() { return nullptr; }
  virtual void ReleaseClientDC(platform::gdi::HDC dc) { (void)dc; }
  // Whether the element of the chart (null: the active one) shows in this view.
  bool IsElementVisible(int type, int index, int subIndex, _chart_* chart);
};
