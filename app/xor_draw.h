#pragma once
// Rubber bands drawn by inverting the pixels below them: drawing one again
// at its old place erases it, so it can follow the mouse without a chart
// repaint. DXorDrawKline is a course line between two geographic points,
// DXorDrawCircle a circle in view pixels.

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

class CtxSheetDoc;

namespace app {

class DXorDraw {
 public:
  virtual ~DXorDraw() = default;
  // Draws the shape once with the context's current pen (the mode is set by Move).
  virtual void Draw(platform::gdi::HDC dc, CtxSheetDoc& document) = 0;
  virtual void SetGeometry(const void* geometry) = 0;
  // Erases the shape where it is drawn, takes the new geometry and draws it.
  void Move(const void* geometry, platform::gdi::HDC dc, CtxSheetDoc& document);
  // After a full repaint the shape is gone already: whether it was drawn.
  int Forget();
  int IsDrawn() const { return m_drawn; }

 private:
  int m_drawn = 0;
  int m_rop = platform::gdi::R2_NOT;  // nothing changes it
};

struct KlineGeometry {
  GeodGeoPoint start;
  GeodGeoPoint end;
  const GeodProjection* projection = nullptr;
};

class DXorDrawKline : public DXorDraw {
 public:
  void Draw(platform::gdi::HDC dc, CtxSheetDoc& document) override;
  void SetGeometry(const void* geometry) override;

 private:
  KlineGeometry m_line;
};

struct CircleGeometry {
  double x = 0;
  double y = 0;
  double radius = 0;
};

class DXorDrawCircle : public DXorDraw {
 public:
  // A centre beyond ±10000 pixels draws nothing.
  void Draw(platform::gdi::HDC dc, CtxSheetDoc& document) override;
  void SetGeometry(const void* geometry) override;

 private:
  CircleGeometry m_circle;
};

}  // namespace app
