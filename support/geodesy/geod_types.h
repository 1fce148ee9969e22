#pragma once
// Value types shared by every part of the geodesy library. Geographic points
// are radians, latitude first; geocentric points are metres.

#include <cstdint>

// A coordinate that has no value carries this mark.
inline constexpr double kGeodNoValue = -1e20;

struct GeodGeoPoint {
  double lat = 0.0;  // radians, north positive
  double lon = 0.0;  // radians, east positive
};

// A plane point, or the intermediate point of a projection (whose meaning the
// projection gives: northing and easting in metres, Mercator millimetres ...).
struct GeodXY {
  double x = 0.0;
  double y = 0.0;
};

struct GeodXyz {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Small-angle seven-parameter step (coordinate-frame rotations):
// X' = (1 + scale)·(X + rz·Y − ry·Z), Y' = (1 + scale)·(Y + rx·Z − rz·X),
// Z' = (1 + scale)·(Z + ry·X − rx·Y).
struct GeodHelmert {
  double rx = 0.0;     // radians
  double ry = 0.0;     // radians
  double rz = 0.0;     // radians
  double scale = 0.0;  // scale difference (1e-6 = 1 ppm)
};

// Two opposite corners of a geographic box (radians).
struct GeodGeoBox {
  double lat1 = 0.0;
  double lon1 = 0.0;
  double lat2 = 0.0;
  double lon2 = 0.0;
};
