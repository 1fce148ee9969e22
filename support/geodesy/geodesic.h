#pragma once
// The geodesic (shortest line) on the ellipsoid: a closed series for the
// measuring tool and Vincenty's iterative inverse and direct solutions.
// Azimuths are radians clockwise from north in [0, 2π); distances nautical miles.

#include "support/geodesy/ellipsoid.h"
#include "support/geodesy/geod_types.h"

inline constexpr int kGeodVincentyMaxIterations = 16;

// Series expansion fitted to the Krassowsky ellipsoid; the ellipsoid (default
// Krassowsky when null) is used for nearly antipodal points only.
void Geod_GeodesicSeries(const GeodEllipsoid* ellipsoid, const GeodGeoPoint& start, const GeodGeoPoint& end,
                         double* startAzimuthRad, double* endAzimuthRad, double* distanceNm);
// Vincenty's inverse problem. The end azimuth points back towards the start
// when it is within a quarter turn of the start azimuth. 0; 1 when the
// iteration does not settle in 16 steps (nearly antipodal points).
int Geod_GeodesicInverse(const GeodEllipsoid& ellipsoid, const GeodGeoPoint& start, const GeodGeoPoint& end,
                         double* startAzimuthRad, double* endAzimuthRad, double* distanceNm);
// Vincenty's direct problem; the end azimuth is the forward azimuth at the end
// and the longitude is not wrapped. 0; 1 when the iteration does not settle.
int Geod_GeodesicDirect(const GeodEllipsoid& ellipsoid, const GeodGeoPoint& start, GeodGeoPoint* end,
                        double startAzimuthRad, double* endAzimuthRad, double distanceNm);
