#pragma once
// Operations on a caller-owned projection record: whole conversions between
// geographic points (radians, on the record's datum) and plane points (the
// drawing units of a chart or raster), and the setters that move, rescale,
// rotate and wrap the plane. None allocates. 0 is success, 1 failure, unless
// said otherwise; a failing setter leaves the record as it was (except
// Geod_SetScale, which always stores the scale).

#include <cstdint>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Both stages and the rotation. Rotated records convert only where the code
// has a pivot (Rm, Ts; Sl back to geographic only); the plane point is written
// before a refused rotation gives 1.
int Geod_GeoToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int Geod_PlaneToGeo(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);

double Geod_GetScale(const GeodProjection& record);
int Geod_SetScale(double scale, GeodProjection* record);
int Geod_SetUnits(double unitsPerMm, GeodProjection* record);
void Geod_GetCentre(GeodGeoPoint* centre, const GeodProjection& record);
// Rm clamps the latitude to 85° and then gives 1.
int Geod_SetCentre(const GeodGeoPoint& centre, GeodProjection* record);
// mode 0, 1001 or 1002; lon may be null. Does nothing (0) while wrapping is
// disabled. Sd, Ca: 1001 when a wrap longitude was set before, else 0. Mc: 0
// when the mode was 1 or 2, else 1002. Rm: the previous mode. Others: 0.
int Geod_SetWrapLongitude(int mode, const double* lon, GeodProjection* record);
// |angle| > 10 gives 1; only Rm, Ts and Sl can be rotated.
int Geod_SetRotation(double angleRad, const GeodGeoPoint& pivot, GeodProjection* record);
// Moves the centre so that the point lands on the target plane point.
int Geod_MoveCentreTo(const GeodGeoPoint& point, const GeodXY& target, GeodProjection* record);
// Moves the centre to what now lies at plane (dx, dy) from it.
int Geod_ShiftCentre(int dx, int dy, GeodProjection* record);

// The point a projection cannot show: the antipode of an Sl centre, the
// opposite pole of a Ts record. 1 and the point for those two, else 0.
int Geod_FarPoint(GeodGeoPoint* point, const GeodProjection& record);

// Bits of Geod_CompareProjections; 0 means the records are the same.
inline constexpr int kGeodCompareDatums = 0x01;           // the datums differ
inline constexpr int kGeodCompareViaGeographic = 0x02;    // same datum, convert through geographic
inline constexpr int kGeodCompareSameKind = 0x0C;         // same datum and projection kind (0x04 | 0x08)
inline constexpr int kGeodCompareRotation = 0x10;         // a rotation is involved
inline constexpr int kGeodCompareMainLatitude = 0x20;     // Mercator main latitudes differ

int Geod_CompareProjections(const GeodProjection& a, const GeodProjection& b);
int Geod_SameParameters(const GeodProjection& a, const GeodProjection& b);
int Geod_CompatibleCodes(const GeodProjection& a, const GeodProjection& b);
int Geod_AnyRotation(const GeodProjection& a, const GeodProjection& b);
