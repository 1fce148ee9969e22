#pragma once
// Glyph outlines as the drawer needs them: the shear of a slant angle, the
// 2 × 2 glyph matrix that turns a glyph back to the baseline, mirrors and
// slants it and turns it again, and the conversion of native TrueType
// outlines (16.16 points, straight and quadratic curves, y up) into cubic
// Bézier points. The outline output converts glyphs the same way.

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"

namespace output {

// The shear factor of a slant angle in degrees (about its tangent below 20
// degrees, 1 at 45 degrees).
double SlantShear(double degrees);
// The glyph matrix for an orientation (radians), a mirror flag and a shear.
platform::gdi::MAT2 BuildGlyphMatrix(double orientation, bool mirror, double shear);
// A 16.16 value rounded half up to an integer.
std::int32_t FixedRound(std::int32_t fixed);
// The cubic points (first control, second control, end) of the quadratic
// segment p0, q, p2 (integer points).
void QuadToCubic(platform::gdi::POINT p0, platform::gdi::POINT q, platform::gdi::POINT p2,
                 platform::gdi::POINT* out);

// One contour: its start point, then three points per cubic segment (y up,
// relative to the glyph origin).
using GlyphContour = std::vector<platform::gdi::POINT>;
// The contours of a native outline buffer; a damaged buffer ends the walk.
std::vector<GlyphContour> GlyphContoursAsCubics(const std::uint8_t* buffer, std::uint32_t size);
// The same as cubic segments, or (asCubics false) as the outline's own points:
// the start, then every point of every curve unchanged, closed by the start.
std::vector<GlyphContour> GlyphContours(const std::uint8_t* buffer, std::uint32_t size, bool asCubics);

// Draws every contour as a Bézier polyline at the origin (device y down).
void StrokeGlyphOutline(const std::uint8_t* buffer, std::uint32_t size, platform::gdi::HDC dc, int x, int y);
// Fills at most 256 contours as one polygon set (the caller sets the fill mode).
void FillGlyphOutline(const std::uint8_t* buffer, std::uint32_t size, platform::gdi::HDC dc, int x, int y);

// The native outline of a character of the selected font under the matrix;
// false when it cannot be had.
bool GetNativeGlyph(platform::gdi::HDC dc, char16_t character, const platform::gdi::MAT2& matrix,
                    platform::gdi::GLYPHMETRICS* metrics, std::vector<std::uint8_t>* outline);

}  // namespace output
