#pragma once
// Integer geometry along device polylines for text and patterns that follow
// a line: whole-degree angles from tables, segment lengths, the point at a
// distance, the chord of a character's width and the middle of a line.

#include <cstdint>
#include <vector>

#include "presentation/draw/draw_geometry.h"

// The direction of (dx, dy) in whole degrees 0 to 359 (y down, so 90 points
// down the screen), from a table of 1000 arctangents.
int Draw_Angle(std::int32_t dx, std::int32_t dy);
// Sine and cosine of whole degrees from a table of 180 sines.
double Draw_Sin(int degrees);
double Draw_Cos(int degrees);

struct DrawSegment {
  std::int32_t length = 0;  // |dy| or |dx| when axis-parallel, else the truncated hypotenuse
  std::int32_t dx = 0;
  std::int32_t dy = 0;
};

// A polyline's segments and their total length.
class DrawSegmentList {
 public:
  DrawSegmentList(const DrawPoint* points, std::int32_t count);

  std::int64_t totalLength() const { return m_total; }
  // The point at a distance along the line (past the end: on the last
  // segment's extension), truncated; index of the segment it lies on.
  DrawPoint pointAt(std::int64_t distance, std::size_t* segment = nullptr) const;

  struct Chord {
    DrawPoint middle;
    int angle = 0;  // the text direction: 360 minus the line's angle, across a bend the mean of both
  };
  // The chord from distance to distance + width.
  Chord chordAt(std::int64_t distance, std::int64_t width) const;

 private:
  const DrawPoint* m_points;
  std::vector<DrawSegment> m_segments;
  std::int64_t m_total = 0;
};

// The point at half the line's length: 0, or DRAW_ERR_PAINT_SETUP for a
// line of length 0 (DRAW_ERR_BAD_ARGUMENT for no points).
int Draw_LineMiddlePoint(const DrawPoint* points, std::int32_t count, DrawPoint* middle);
// The same with the direction there, from the chord of width 8.
int Draw_LineMiddlePointAngle(const DrawPoint* points, std::int32_t count, DrawPoint* middle, int* angle);
