#pragma once
// A hook that sees every primitive a device context draws, before it is
// drawn, with its arguments in logical coordinates. Test tools record paints
// through it; the observer reads the context's pen, brush, font, alignment,
// modes and clip with the ordinary query calls.

#include <span>
#include <string_view>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace platform::gdi {

struct PrimitiveCall {
  std::string_view name;              // the drawing call ("Polyline", "TextOutW" …)
  std::span<const POINT> points;      // its points or corners, logical
  std::span<const int> counts;        // points per polygon for poly-polygons
  std::u16string_view text;           // text calls only
};

class PrimitiveObserver {
 public:
  virtual ~PrimitiveObserver() = default;
  virtual void onPrimitive(HDC dc, const PrimitiveCall& call) = 0;
};

// Installs (or with null removes) the observer of a context.
void setPrimitiveObserver(HDC dc, PrimitiveObserver* observer);

}  // namespace platform::gdi
