#pragma once
// Polar stereographic (code Ts) on the ellipsoid, north or south. Intermediate
// points are (x north, y east) in metres with the pole at (0, 0). A record
// either carries the ellipsoidal formula (k0 at the pole, slot 112 = 1) or,
// from older producers, the series form ρ = C·exp(−ψ) (slot 112 = 0).

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Fills slots 64 to 112 for the ellipsoid of datum (or a and 1/f when datum
// is null), the latitude of true scale and the central meridian as they are to
// be stored. poleScale is k0 when |latitudeOfTrueScale| = π/2. 0; 1 ellipsoid.
int Geod_StereoParameters(const char* datum, double a, double inverseFlattening, double latitudeOfTrueScale,
                          double centralMeridian, double poleScale, GeodProjection* record);

// northFlag 1 north pole, 0 south pole (the latitude of true scale and the
// central meridian are given as they are, and negated for the south). 0 or
// the result of the centre's conversion; 1 ellipsoid; 2 |centre latitude| >
// π/2; 3 |centre longitude| ≥ 2π.
int Geod_InitPolarStereographic(double centreLat, double centreLon, double latitudeOfTrueScale, double scale,
                                double unitsPerMm, const char* datum, double a, double inverseFlattening,
                                GeodProjection* out, double centralMeridian, double poleScale, int northFlag);

int Geod_StereoForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
// The forward and, when pointScale is not null, the scale factor at the point.
int Geod_StereoForwardWithScale(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record,
                                double* pointScale);
// pointScale may be null. Within 0.01 m of the pole the pole is returned at
// longitude 0.
int Geod_StereoInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record, double* pointScale);
