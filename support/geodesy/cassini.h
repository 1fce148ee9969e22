#pragma once
// Cassini-Soldner (code Sc) on the ellipsoid. The library has no initialiser:
// records come from their producers with the meridian-arc and footpoint
// coefficients filled (slots 64 to 160). Intermediate points are (x north,
// y east) in metres from the origin's meridian distance.

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

int Geod_CassiniForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_CassiniInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
