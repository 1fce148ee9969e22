#pragma once
// Complex lines on a device context: bands filled (or outlined) with a solid
// pen and brush of the line colour, caps as chords (or arcs), thin lines as
// polylines that also set their first pixel so a dot shows.

#include "output/geometry/complex_line.h"
#include "platform/gdi/gdi_types.h"

namespace output {

class ComplexLineOutDC : public ComplexLineOut {
 public:
  using ComplexLineOut::ComplexLineOut;
  using ComplexLineOut::Draw;
  // Draws inside the given rectangle, or the context's clip box when null.
  int Draw(platform::gdi::HDC dc, const RectD* clip);

 protected:
  void DrawBand(platform::gdi::HDC dc, const std::vector<PointD>& vertices, const std::vector<BandCap>& caps) override;
  void DrawThin(platform::gdi::HDC dc, const PointD* points, int count) override;
  void Begin(platform::gdi::HDC dc) override;
  void End(platform::gdi::HDC dc) override;

 private:
  platform::gdi::HPEN m_pen;
  platform::gdi::HBRUSH m_brush;
  platform::gdi::HPEN m_previousPen;
  platform::gdi::HBRUSH m_previousBrush;
};

}  // namespace output
