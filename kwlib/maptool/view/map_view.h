#pragma once
// The map tool's MapView: the projection context between device points (a
// virtual screen, y growing downwards) and 32-bit geographic angles through
// the integer Mercator frame of "kwlib/maptool/view/int_mercator.h". Only
// what the conversions need is kept: rotation and tilt serve displays, which
// the map tool does not draw.

#include <cstdint>
#include <vector>

#include "kwlib/maptool/view/int_mercator.h"

namespace kwlib::maptool {

// Degrees to angle units: 2^31 / 180.
inline constexpr double kAngleUnitsPerDegree = 11930464.711111112;

struct MapView {
  IntMercatorFrame frameA;
  IntMercatorFrame frameB;  // the view's centre and scale; every conversion goes through it
  IntPoint32 origin;        // the device point of the plane origin
  IntPoint32 corners[2];    // the device rectangle
  double referenceLongitude = 0, referenceLatitude = 0, centreLatitude = 0, scale = 0, deviceSize = 0;
  bool wrap = false;        // the frame crosses the date line
  std::vector<MapView*> dependents;  // not owned; each follows this view's frame
};

MapView* MapView_Init(MapView* view);
void MapView_Free(MapView* view);
// Angles in degrees; the device size is device units per metre of the sheet.
void MapView_SetFrame(MapView* view, IntPoint32 corner1, IntPoint32 corner2, double referenceLongitude,
                      double referenceLatitude, double centreLatitude, double scale, double deviceSize);
// Hands the frame on to the dependent views.
void MapView_Update(MapView* view);
void MapView_DeviceToGeo(const IntPoint32* points, const MapView* view, IntPoint32* out, std::uint32_t n);
// The two corners, with the lower latitude in the first point.
void MapView_DeviceRectToGeo(IntPoint32* out, const MapView* view, const std::int32_t (&rect)[4]);
void MapView_DeviceToGeoPoint(const MapView* view, IntPoint32 device, IntPoint32* out);
void MapView_GeoToDevice(IntPoint32 point, const MapView* view, IntPoint32* out);

}  // namespace kwlib::maptool
