#pragma once
// The workbench's MapView: the projection context between a cell's integer
// plane (a Mercator projection of the WGS84 ellipsoid at the cell's scale and
// centre) and integer geographic angles (2^31 units = 180 degrees). Values
// are rounded half away from zero; at and beyond 85.078125 degrees the exact
// conversions take over from the table. Perspective and rotation serve
// display only and are not kept.

#include <cstdint>
#include <vector>

namespace kwlib::workbench {

struct ViewPoint {
  std::int32_t x = 0, y = 0;
};

struct MapViewProjection {
  double scale = 1;  // S; 0 or less counts as 1
  std::int32_t centreLongitude = 0, centreLatitude = 0;
  ViewPoint corners[4];  // 0 and 1: south-west and north-east of the first window
  std::int32_t clip[4] = {-32767, -32767, 32767, 32767};
  std::int32_t deviceExtent[4] = {};  // west, south, east, north (paper millimetres)
  std::int32_t secondWidth = 0, secondHeight = 0;  // plane units per metre of paper
  std::int32_t firstWidth = 0, firstHeight = 0;    // paper millimetres
  double metresAlongParallel = 0, metresAlongMeridian = 0;  // of paper per radian
  double planeToGeoX = 0, planeToGeoY = 0, geoToPlaneX = 0, geoToPlaneY = 0;
  double exactCentreOrdinate = 0;  // radians
  std::int32_t centreOrdinate = 0;  // 0x80000000 at and beyond 85.078125 degrees
  bool exactOnly = false;           // geographic to plane by the exact formula
  bool centreLatitudeScale = false;
};

struct MapView {
  MapViewProjection main;
  MapViewProjection frame;  // set by MapView_SetFrame; every conversion uses it
  double originLongitude = 0, originLatitude = 0, standardLatitude = 0, frameScale = 0, frameSize = 0;
  ViewPoint reference;  // the plane position of the frame's origin
  std::vector<std::uint32_t> work;
  bool perspective = false;
};

inline constexpr double kViewUnitsPerDegree = 11930464.711111112;

void MapView_Init(MapView* view, bool perspective);
void MapView_Free(MapView* view);
// Angles in degrees; the size is plane units per metre of paper.
void MapView_SetFrame(MapView* view, double originLongitude, double originLatitude, double standardLatitude,
                      double scale, double size);
void MapView_ResetFrame(MapView* view, const MapView* source);
// A point relative to the reference point with y upwards, to geographic angles.
void MapView_ProjectOffsetPoint(const MapView* view, ViewPoint in, ViewPoint* out);
void MapView_SetupProjection(MapViewProjection* p, double scale, std::int32_t centreLongitude,
                             std::int32_t centreLatitude, std::int32_t firstWidth, std::int32_t firstHeight,
                             std::int32_t secondWidth, std::int32_t secondHeight);
void MapView_PlaneToGeo(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out);
void MapView_PlaneToGeoExact(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out);
void MapView_GeoToPlane(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out);
void MapView_GeoToPlaneDouble(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, double* x, double* y);
void MapView_GeoToPlaneExact(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out);
void MapView_GeoToPlaneFast(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out);
// The routine the set-up chose: fast within 85.078125 degrees, else exact.
void MapView_GeoToPlaneChosen(const MapViewProjection* p, std::uint32_t n, const ViewPoint* in, ViewPoint* out);

}  // namespace kwlib::workbench
