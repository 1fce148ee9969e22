#pragma once
// Geodetic <-> geocentric conversion (height 0) and the small-angle Helmert
// step, the pieces a datum shift is made of.

#include "support/geodesy/geod_types.h"

// N = a / sqrt(1 − e²·sin²φ).
double Geod_PrimeVerticalRadius(double latRad, double a, double e2);
// 0; 1 when |longitude| > 2π, |latitude| > π/2 or a coordinate is not a number.
int Geod_GeodeticToGeocentric(const GeodGeoPoint& point, GeodXyz* out, double a, double e2);
// 0. The latitude iteration stops below 1.57e-9 rad or after five values.
int Geod_GeocentricToGeodetic(const GeodXyz& xyz, GeodGeoPoint* out, double a, double e2);
// The point moved by the Helmert step (see GeodHelmert).
GeodXyz Geod_HelmertApply(const GeodXyz& in, const GeodHelmert& step);
