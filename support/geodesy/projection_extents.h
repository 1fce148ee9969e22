#pragma once
// Extents: the geographic bounds of a plane rectangle, the plane bounds of a
// rectangle of another projection, the poles and discs of the azimuthal and
// polar projections, and the small plane geometry these need.
//
// Geographic boxes come back north-west corner first (largest latitude, west
// longitude), then south-east. The whole world is (π/2, −3.1415926535897922,
// −π/2, π). Plane rectangles are (X1, Y1, X2, Y2); windows have their plane
// origin at the upper left corner.

#include <cstdint>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

struct GeodPlaneRect {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

struct GeodIntPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

struct GeodIntRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// The west longitude of the whole world: one step inside −π.
inline constexpr double kGeodWorldWest = -3.1415926535897922;

// 0; 1 when a conversion fails (the box is then partly filled); 2 for a Ts
// rectangle without width or height. Bl and Cp are sampled along the edges,
// Sl gives the whole world unless its corners convert, Ts widens to its pole.
int Geod_PlaneRectToGeo(const GeodPlaneRect& rect, GeodGeoBox* out, const GeodProjection& record);
// (X1, Y1), (X2, Y1), (X2, Y2), (X1, Y2) through Geod_PlaneToGeo; 0 or 1.
int Geod_PlaneCornersToGeo(const GeodPlaneRect& rect, GeodGeoPoint corners[4], const GeodProjection& record);
// The rectangle from the plane origin to the point.
int Geod_PlaneExtentToGeo(const GeodXY& point, GeodGeoBox* out, const GeodProjection& record);

// 1 when lon lies on the arc from west eastwards to east.
int Geod_LongitudeInRange(double lon, double west, double east);
// The box (minimum x, minimum y, maximum x, maximum y) grown to hold point.
void Geod_ExtendBox(const GeodXY& point, const GeodPlaneRect& box, GeodPlaneRect* out);

// The box in T's plane of the rectangle with corners p1, p2 in S's plane,
// with points added where the image of its diagonal bulges. 0; 1 when the
// transform or a point fails.
int Geod_TransformRectBounds(const GeodXY& p1, const GeodXY& p2, const GeodProjection& source,
                             const GeodProjection& target, GeodPlaneRect* box);

// Distance of p from the segment a–b's line and the foot on it (either output
// may be null): 0 foot within the segment, 2 beyond it, 1 when the segment is
// shorter than minLength (or 1e-6): distance and foot are then the midpoint's.
int Geod_PointSegmentDistance(const GeodXY& a, const GeodXY& p, const GeodXY& b, double minLength, double* distance,
                              GeodXY* foot);

// The earth's radius (6366707.1 m) in plane units.
double Geod_EarthRadiusUnits(const GeodProjection& record);
// Ts: 1 and the plane position of the record's own pole; 0 for other codes.
int Geod_PoleToPlane(GeodXY* plane, const GeodProjection& record);
// which: 0 north pole, 1 south pole, 2 the record's own (Ts) or the one on the
// side of the centre (Sl). hemisphere: 1 north, 0 south. Sl: 1 when the pole
// lies on the projection's visible hemisphere; Ts: 1 for its own pole.
int Geod_PoleInside(GeodXY* plane, const GeodProjection& record, int* hemisphere, int which);
// Ts: the latitude the window reaches nearest its pole. 0; −1 for records
// without a pole; 1 when no edge distance was found.
int Geod_PolarLatitudeLimit(const GeodPlaneRect& rect, const GeodProjection& record, double* lat);
// The square about the window's centre that holds the azimuthal hemisphere's
// disc: 1 when it is smaller than the window, else 0.
int Geod_AzimuthalDiscRect(const GeodProjection& record, const GeodIntPoint& corner1, const GeodIntPoint& corner2,
                           GeodIntRect* out);
// The same for Sl records; 0 for every other code.
int Geod_AzimuthalDiscRectIfSl(const GeodProjection& record, const GeodIntPoint& corner1,
                               const GeodIntPoint& corner2, GeodIntRect* out);
