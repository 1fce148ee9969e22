#pragma once
// Plain geographic coordinates as a plane (codes Sd, Ca, 2d): plane X is the
// longitude and plane Y the latitude difference from the centre in degrees,
// each multiplied and divided by the record's factors (mλ = originA, dλ =
// originB, mφ = initScale, dφ = unitsPerMm). Plane Y grows northwards. Each
// converts in one step; conversions fail when a plane value leaves the int32
// range.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// An Sd record. 0; 1 when any factor is 1e-20 or less (the record is filled
// anyway). scale is stored as given; unitsPerMm becomes dφ.
int Geod_InitNoProjection(double centreLat, double centreLon, double latMultiplier, double latDivisor,
                          double lonMultiplier, double lonDivisor, double scale, double unitsPerMm,
                          const char* datum, GeodProjection* out);

// Sd: longitudes are cut at the wrap longitude (slot 56) when one is set.
int Geod_GeographicToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int Geod_PlaneToGeographic(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);
// Ca: as Sd for records with equal latitude and longitude multipliers and
// both divisors 1; 1 for any other record.
int Geod_CaToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int Geod_PlaneToCa(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);
// 2d: no wrapping, no shift.
int Geod_DegreesToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int Geod_PlaneToDegrees(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);
