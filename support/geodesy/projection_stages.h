#pragma once
// The two stages of a projection's conversion. Every code but the plain grids
// converts geographic → intermediate (the projection's own formula) and then
// intermediate → plane (scale and units); the chart engine calls the stages
// one by one as well as whole. All share the form (in, out, record) → 0 or 1.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

using GeodForwardStage = int (*)(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
using GeodInverseStage = int (*)(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
using GeodPlaneStage = int (*)(const GeodXY& in, GeodXY* out, const GeodProjection& record);

// Metric family (Sg, MU, Bl, Cp, Sc, Ts): intermediate (x north, y east) in
// metres. To the plane fails when scale < 1, from the plane when unitsPerMm <
// 0.0001.
int Geod_MetricToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& record);
int Geod_PlaneToMetric(const GeodXY& in, GeodXY* out, const GeodProjection& record);

// Azimuthal family (Sl): intermediate (x east, y north) in metres. Fail when
// scale = 0 and when unitsPerMm = 0.
int Geod_AzimuthalToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& record);
int Geod_PlaneToAzimuthal(const GeodXY& in, GeodXY* out, const GeodProjection& record);

// Mercator (Rm): intermediate (abscissa, ordinate) in map millimetres. Fail only
// on null output, and from the plane when unitsPerMm is 0.
int Geod_MercatorToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& record);
int Geod_PlaneToMercator(const GeodXY& in, GeodXY* out, const GeodProjection& record);

// The geographic shift of the record, component by component when non-zero.
void Geod_AddOffset(GeodGeoPoint* point, const GeodProjection& record);
void Geod_RemoveOffset(GeodGeoPoint* point, const GeodProjection& record);
void Geod_SetOffset(const GeodGeoPoint& shift, GeodProjection* record);
int Geod_HasOffset(const GeodProjection& record);
