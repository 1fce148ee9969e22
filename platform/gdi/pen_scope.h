#pragma once
// A pen (with a hollow brush and a raster mode) selected into a device
// context for the guard's lifetime; the previous ones come back after it.

#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"

namespace platform::gdi {

class PenScope {
 public:
  PenScope(HDC dc, int style, int width, COLORREF colour, int mode = R2_COPYPEN)
      : m_dc(dc), m_pen(CreatePen(style, width, colour)) {
    m_oldPen = SelectObject(dc, m_pen);
    m_oldBrush = SelectObject(dc, HBRUSH(GetStockObject(NULL_BRUSH)));
    m_oldMode = SetROP2(dc, mode);
  }
  ~PenScope() {
    SetROP2(m_dc, m_oldMode);
    SelectObject(m_dc, m_oldBrush);
    SelectObject(m_dc, m_oldPen);
    DeleteObject(m_pen);
  }
  PenScope(const PenScope&) = delete;
  PenScope& operator=(const PenScope&) = delete;

 private:
  HDC m_dc;
  HPEN m_pen;
  HPEN m_oldPen;
  HBRUSH m_oldBrush;
  int m_oldMode = 0;
};

// A solid highlight pen: in inverting mode one that inverts what lies below
// (so drawing twice restores the picture), otherwise the colour's.
inline PenScope HighlightPenScope(HDC dc, int width, bool inverting, COLORREF colour) {
  return PenScope(dc, PS_SOLID, width, inverting ? 0 : colour, inverting ? R2_NOT : R2_COPYPEN);
}

}  // namespace platform::gdi
