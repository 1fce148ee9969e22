#pragma once
// The device context behind an HDC: its target, its drawing state with the
// stack SaveDC keeps, and the painter it draws through. A painter over an
// image or bitmap stays open between calls and is closed before anyone reads
// or swaps the pixels.

#include <cmath>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <memory>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "platform/gdi/primitive_observer.h"

namespace platform::gdi {

struct DcState {
  HPEN pen;
  HBRUSH brush;
  HFONT font;
  HPALETTE palette;
  HBITMAP bitmap;  // memory device contexts only
  COLORREF textColour = RGB(0, 0, 0);
  COLORREF backgroundColour = RGB(255, 255, 255);
  int backgroundMode = OPAQUE;
  int polyFillMode = ALTERNATE;
  int mixMode = R2_COPYPEN;
  UINT textAlign = 0;
  int characterExtra = 0;
  // SetTextJustification: extra units shared by the break characters of the
  // next text output (0 breaks: none).
  int justifyExtra = 0;
  int justifyBreaks = 0;
  POINT viewportOrigin;
  int mapMode = MM_TEXT;
  SIZE windowExtent{1, 1};
  SIZE viewportExtent{1, 1};
  POINT currentPosition;
  bool hasClip = false;
  QRegion clip;  // device coordinates
};

class DeviceContext {
 public:
  enum class Target { Image, Painter, Memory, Screen };

  DeviceContext(Target target, QImage* image, QPainter* painter);
  ~DeviceContext();
  DeviceContext(const DeviceContext&) = delete;
  DeviceContext& operator=(const DeviceContext&) = delete;

  Target target() const { return m_target; }
  DcState& state() { return m_state; }
  const DcState& state() const { return m_state; }
  std::vector<DcState>& savedStates() { return m_saved; }

  // The painter to draw with, clip and mix mode applied; null when the
  // context has nothing to draw on (a memory context with its default bitmap).
  QPainter* painter();
  // Closes an own painter, so the pixels may be read or the target swapped.
  void endPainting();
  void clipChanged() { m_clipApplied = false; }

  // The pixels behind the context when they can be read back (not widgets).
  QImage* pixels();
  // Width and height of the drawing surface in device pixels.
  QSize surfaceSize() const;

  int dpiX = 96;
  int dpiY = 96;
  int technology = DT_RASDISPLAY;
  PrimitiveObserver* observer = nullptr;

  // Device point of a logical one (64 bits: logical values and origins may
  // both be near the 32-bit limits).
  std::int64_t deviceX(std::int32_t x) const {
    return scaledLogical(x, m_state.viewportExtent.cx, m_state.windowExtent.cx) + m_state.viewportOrigin.x;
  }
  std::int64_t deviceY(std::int32_t y) const {
    return scaledLogical(y, m_state.viewportExtent.cy, m_state.windowExtent.cy) + m_state.viewportOrigin.y;
  }
  // A logical length along one axis in device units under the mapping mode
  // (rounded half away from zero).
  std::int64_t scaledLogical(std::int32_t value, std::int32_t viewport, std::int32_t window) const {
    if (m_state.mapMode != MM_ANISOTROPIC || window == 0 || viewport == window) return value;
    return std::llround(static_cast<double>(value) * viewport / window);
  }

 private:
  QImage* targetImage();

  Target m_target;
  QImage* m_image = nullptr;         // Image targets: the caller's image
  QPainter* m_external = nullptr;    // Painter targets
  std::unique_ptr<QImage> m_screen;  // Screen targets draw into a throw-away pixel
  std::unique_ptr<QPainter> m_own;
  bool m_clipApplied = false;
  DcState m_state;
  std::vector<DcState> m_saved;
};

// Resolves a colour value through the selected palette.
QColor resolveColour(COLORREF colour, HPALETTE palette);

// Keeps selection counts right when a state holding objects is copied or dropped.
void retainStateObjects(const DcState& state);
void releaseStateObjects(const DcState& state);

}  // namespace platform::gdi
