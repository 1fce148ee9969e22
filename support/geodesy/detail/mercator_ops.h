#pragma once
// The parts of the record operations that belong to the Mercator codes; the
// generic operations (projection_ops.cpp) hand these codes over.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_slots.h"

namespace geod_detail {

// Units per radian and eccentricity, as the Mercator set-up stores them.
inline double kOf(const GeodProjection& r) { return r.params.f64(geod_slot::kMercatorUnitsPerRadian); }
inline double eOf(const GeodProjection& r) { return r.params.f64(geod_slot::kMercatorEccentricity); }

// Latitude from a Mercator ordinate (map mm): at most 30 steps, tolerance
// 0.1 ÷ (units·k) on the isometric-latitude ratio.
double mercatorLatitude(double ordinate, double k, double e, double unitsPerMm);
// ln(tan(π/4 + φ/2)·((1 − e·sin φ)/(1 + e·sin φ))^(e/2)).
double isometricLatitude(double lat, double e);

// Rm one-step conversions of Geod_GeoToPlane / Geod_PlaneToGeo (no rotation).
int mercatorGeoToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int mercatorPlaneToGeo(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);

// Rm record operations.
int mercatorSetScale(GeodProjection* record);
int mercatorSetCentre(const GeodGeoPoint& centre, GeodProjection* record);
int mercatorSetWrapLongitude(int mode, const double* lon, GeodProjection* record);
int mercatorSetPivot(const GeodGeoPoint& pivot, GeodProjection* record);
int mercatorShiftCentre(int dx, int dy, GeodProjection* record);
int mercatorMoveCentreTo(const GeodGeoPoint& point, const GeodXY& target, GeodProjection* record);

// 2m record operations.
int mercator2SetScale(GeodProjection* record);
int mercator2SetCentre(const GeodGeoPoint& centre, GeodProjection* record);
int mercator2MoveCentreTo(const GeodGeoPoint& point, const GeodXY& target, GeodProjection* record);

// Mc record operations.
int rasterSetScale(double oldScale, GeodProjection* record);
int rasterSetCentre(const GeodGeoPoint& centre, GeodProjection* record);
int rasterSetWrapLongitude(const double* lon, GeodProjection* record);
int rasterShiftCentre(int dx, int dy, GeodProjection* record);

}  // namespace geod_detail
