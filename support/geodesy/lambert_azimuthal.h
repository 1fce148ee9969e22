#pragma once
// Lambert azimuthal equal-area on a sphere (code Sl). The library has no
// initialiser; records come from their producers. Intermediate points are
// (x east, y north) in metres from the projection's centre (slots 48 to 72).
// Sl ignores the geographic shift.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

int Geod_AzimuthalForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
// Fails beyond 2R from the centre (outside the sphere's image).
int Geod_AzimuthalInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
