/*
 * Maps between a projection's intermediate coordinates and the drawing plane, and applies the
 * record's geographic shift. Each function towards the plane subtracts the origin, scales, and
 * flips the vertical axis because plane y grows downwards; its partner undoes this. Origins are
 * ground millimetres for the metric and azimuthal stages but map millimetres for Mercator, whose
 * stages therefore never read the scale.
 */
#include "support/geodesy/projection_stages.h"

namespace {

// Below these the plane scaling would divide by (nearly) nothing.
constexpr double kMinScale = 1.0;
constexpr double kMinUnits = 0.0001;

}  // namespace

int Geod_MetricToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || !(r.scale >= kMinScale)) return 1;
  const double f = r.unitsPerMm / r.scale;
  const GeodXY metres = in;  // in and out may be the same point
  // The axes swap here: east becomes plane x and north plane y. At scale 50000 and 10 units per
  // mm, f is 0.0002, so a point 1000 m north of the origin gets y = -200.
  out->x = (metres.y * 1000.0 - r.originB) * f;
  out->y = -(metres.x * 1000.0 - r.originA) * f;
  return 0;
}

int Geod_PlaneToMetric(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || !(r.unitsPerMm >= kMinUnits)) return 1;
  // The 0.001 turns ground millimetres into metres: with the same scale and units f is 5, and y =
  // -200 gives 1000 m north again.
  const double f = r.scale * 0.001 / r.unitsPerMm;
  const GeodXY plane = in;
  out->x = r.originA * 0.001 - plane.y * f;
  out->y = plane.x * f + r.originB * 0.001;
  return 0;
}

int Geod_AzimuthalToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || r.scale == 0.0) return 1;
  const double f = r.unitsPerMm / r.scale;
  const GeodXY metres = in;
  // No swap, unlike the metric stage: x is already east, so originA is the east origin here.
  out->x = (metres.x * 1000.0 - r.originA) * f;
  out->y = -(metres.y * 1000.0 - r.originB) * f;
  return 0;
}

int Geod_PlaneToAzimuthal(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || r.unitsPerMm == 0.0) return 1;
  const double f = r.scale * 0.001 / r.unitsPerMm;
  const GeodXY plane = in;
  out->x = plane.x * f + r.originA * 0.001;
  out->y = r.originB * 0.001 - plane.y * f;
  return 0;
}

int Geod_MercatorToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out) return 1;
  const GeodXY mm = in;
  out->x = (mm.x - r.originA) * r.unitsPerMm;
  out->y = (r.originB - mm.y) * r.unitsPerMm;
  return 0;
}

int Geod_PlaneToMercator(const GeodXY& in, GeodXY* out, const GeodProjection& r) {
  if (!out || r.unitsPerMm == 0.0) return 1;
  const GeodXY plane = in;
  out->x = plane.x / r.unitsPerMm + r.originA;
  out->y = r.originB - plane.y / r.unitsPerMm;
  return 0;
}

// The sum is not normalised, so a longitude may leave the ±π range.
void Geod_AddOffset(GeodGeoPoint* point, const GeodProjection& r) {
  if (!point) return;
  if (r.shiftLat != 0.0) point->lat += r.shiftLat;
  if (r.shiftLon != 0.0) point->lon += r.shiftLon;
}

void Geod_RemoveOffset(GeodGeoPoint* point, const GeodProjection& r) {
  if (!point) return;
  if (r.shiftLat != 0.0) point->lat -= r.shiftLat;
  if (r.shiftLon != 0.0) point->lon -= r.shiftLon;
}

void Geod_SetOffset(const GeodGeoPoint& shift, GeodProjection* r) {
  if (!r) return;
  r->shiftLat = shift.lat;
  r->shiftLon = shift.lon;
}

int Geod_HasOffset(const GeodProjection& r) { return r.shiftLat != 0.0 || r.shiftLon != 0.0 ? 1 : 0; }
