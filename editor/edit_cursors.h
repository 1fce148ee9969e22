#pragma once
// The cursors of the edit states, kept by their resource numbers (162 to
// 210): each drawn here from a small recipe, a crosshair with the sign of
// what the next click does. Any other non-zero number shows the default
// editing cursor (the plain crosshair); 0 is the view's ordinary cursor.

#include <QImage>
#include <QPoint>

namespace editor {

inline constexpr int kFirstEditCursor = 162;
inline constexpr int kLastEditCursor = 210;

struct EditCursor {
  QImage image;  // 32 by 32, transparent around the drawing; null for 0
  QPoint hotSpot;
};

bool IsEditCursorResource(int number);
EditCursor EditCursorOf(int number);

}  // namespace editor
