#pragma once
// Thick, dashed and capped lines drawn as bands: the polyline (device units)
// is clipped to the visible area into pieces, each piece walked along its
// dash pattern with the right phase, and every dash turned into a band
// polygon of the line's width with joins, caps (flat, round or pointed) and
// optionally only one half of the band. Subclasses put the bands on a device
// context or into outlines; this part needs no toolkit.

#include <cstdint>
#include <vector>

#include "output/geometry/line_geometry.h"
#include "platform/gdi/handles.h"

namespace output {

// Flags of a complex line.
inline constexpr std::uint32_t kComplexOutline = 0x01;     // bands are outlined, not filled
inline constexpr std::uint32_t kComplexSecondHalf = 0x02;  // only the half on the −normal side
inline constexpr std::uint32_t kComplexFirstHalf = 0x04;   // only the half on the +normal side
inline constexpr std::uint32_t kComplexRoundCaps = 0x10;
inline constexpr std::uint32_t kComplexPointedCaps = 0x20;
// The single dash value of a solid line.
inline constexpr double kSolidDash = 2147483647.0;

struct RectD {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// One cap of a band: the circle's box and the arc from start to end
// (counter-clockwise), which breaks the band's outline at `breakIndex`.
struct BandCap {
  int breakIndex = 0;
  PointD start;
  PointD end;
  RectD box;
};

// A piece of a clipped polyline and the dash phase at its start.
struct ClipPiece {
  std::vector<PointD> points;
  double phase = 0;
};

// Cohen-Sutherland clip of one segment. Flags of the result.
inline constexpr int kClipVisible = 1;
inline constexpr int kClipStartKept = 2;
inline constexpr int kClipEndKept = 4;
inline constexpr int kClipBothInside = 8;
int ClipSegment(PointD* outStart, PointD* outEnd, PointD start, PointD end, PointD clipMin, PointD clipMax);
// The pieces of a polyline inside the rectangle (edges included), each with
// the dash phase (length travelled modulo the period) at its start; 2 when
// there are pieces, 3 when none.
int ClipPolyline(std::vector<ClipPiece>& pieces, const PointD* points, int count, double period, PointD clipMin,
                 PointD clipMax);

class ComplexLineOut {
 public:
  ComplexLineOut(std::uint32_t colour, double width, int pointCount, const PointD* points, int dashCount,
                 const double* dashes, std::uint32_t flags);
  virtual ~ComplexLineOut() = default;

  // Draws the whole line inside the clip rectangle (grown by half the width).
  int Draw(platform::gdi::HDC dc, const RectD& clip);
  void DrawDashes(platform::gdi::HDC dc, int count, const PointD* points, int dashCount, const double* dashes,
                  double phase);
  // One dash; the hint (a segment) gives the direction of a dash whose two points coincide.
  void DrawDash(platform::gdi::HDC dc, const PointD* points, int count, const PointD* hintStart,
                const PointD* hintEnd);

  double width() const { return m_width; }
  // Dashes of this width or less are drawn thin.
  void setThinLimit(double limit) { m_thinLimit = limit; }
  std::uint32_t flags() const { return m_flags; }
  std::uint32_t colour() const { return m_colour; }

 protected:
  virtual void DrawBand(platform::gdi::HDC dc, const std::vector<PointD>& vertices, const std::vector<BandCap>& caps) = 0;
  virtual void DrawThin(platform::gdi::HDC dc, const PointD* points, int count) = 0;
  virtual void Begin(platform::gdi::HDC dc) = 0;
  virtual void End(platform::gdi::HDC dc) = 0;

 private:
  void drawSegmentBand(platform::gdi::HDC dc, const std::vector<PointD>& points, std::size_t k, PointD hint);

  double m_width;
  double m_thinLimit = 1.5;
  std::uint32_t m_flags;
  std::uint32_t m_colour;
  std::vector<PointD> m_points;
  std::vector<double> m_dashes;
};

}  // namespace output
