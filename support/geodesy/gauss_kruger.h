#pragma once
// Transverse Mercator: Gauss-Krüger (code Sg, scale 1 on the central meridian)
// and UTM (code MU, the same scaled by 0.9996), both by Krüger's series in the
// third flattening n to the third order.
//
// Zones are counted from 0° east: zone 1 spans 0° to 6° E (central meridian
// 3°), zone 31 spans 180° to 186° E. A UTM zone number z of the usual
// numbering (zone 1 at 180° W) is zone z − 30 (or z + 30) here.

#include <cstdint>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Eighteen values in their stored order (record slots 88 to 231).
struct GeodKrugerCoefficients {
  double rectifyingRadius = 0.0;    // A = a·(1 + n²/4)/(1 + n)
  double polarRadius = 0.0;         // a/(1 − f)
  double secondEccentricity2 = 0.0; // 4n/(1 − n)²
  double conformal[3] = {};         // c1..c3: latitude → conformal latitude
  double forward[3] = {};           // α1..α3
  double latitude[3] = {};          // δ1..δ3: conformal latitude → latitude
  double inverse[3] = {};           // β1..β3
  double polynomial[3] = {};        // k1..k3: the δ series as a polynomial in sin²
};

inline constexpr double kGeodUtmScale = 0.9996;
inline constexpr double kGeodDefaultFalseEasting = 500000.0;
inline constexpr double kGeodSouthFalseNorthing = 10000000.0;
inline constexpr int kGeodDefaultZoneWidth = 6;

// The series of built-in ellipsoid index 0 to 24; for any other index the
// given a and 1/f are used.
void Geod_GaussKrugerSeries(int ellipsoidIndex, GeodKrugerCoefficients* series, double a,
                            double inverseFlattening);
// (x northing, y easting + false easting) in metres, without false northing.
void Geod_GeoToGaussKruger(const GeodGeoPoint& geo, GeodXY* out, double centralMeridian, double falseEasting,
                           const GeodKrugerCoefficients& series);
// The inverse: in.x northing without false northing, in.y easting.
void Geod_GaussKrugerToGeo(const GeodXY& in, GeodGeoPoint* geo, double centralMeridian, double falseEasting,
                           const GeodKrugerCoefficients& series);

// 1 to 60, counted from 0° east.
int Geod_ZoneOfLongitude(double lonRad);
// (6·zone − 3)° in radians, reduced by Geod_WrapLongitude.
double Geod_UtmCentralMeridian(int zone);
// (zone·width − width÷2)° in radians (integer halving), reduced.
double Geod_ZoneCentralMeridian(int zone, int widthDeg);

// 0; 1 ellipsoid; 2 |centre latitude| ≥ π/2; 3 |centre longitude| ≥ 2π.
// centralMeridian, zoneWidth and falseEasting may be null (zone of the centre,
// 6°, 500000 m). datum may be null; then a and 1/f are used.
int Geod_InitGaussKruger(double centreLat, double centreLon, const double* centralMeridian, const int* zoneWidth,
                         const double* falseEasting, double scale, double unitsPerMm, const char* datum, double a,
                         double inverseFlattening, GeodProjection* out);
// As above; northFlag 0 (southern hemisphere) puts a false northing of 10000 km.
int Geod_InitGaussKrugerHemisphere(double centreLat, double centreLon, const double* centralMeridian,
                                   const int* zoneWidth, const double* falseEasting, double scale,
                                   double unitsPerMm, const char* datum, double a, double inverseFlattening,
                                   int northFlag, GeodProjection* out);
// UTM: the false easting is required (null gives 1).
int Geod_InitUTM(double centreLat, double centreLon, const double* centralMeridian, const int* zoneWidth,
                 const double* falseEasting, double scale, double unitsPerMm, const char* datum, double a,
                 double inverseFlattening, GeodProjection* out);
int Geod_InitUTMHemisphere(double centreLat, double centreLon, const double* centralMeridian, const int* zoneWidth,
                           const double* falseEasting, double scale, double unitsPerMm, const char* datum, double a,
                           double inverseFlattening, int northFlag, GeodProjection* out);

// Stage functions: intermediate (x northing, y easting) in metres with the
// false offsets. 0; 1 for a record of another code.
int Geod_GaussKrugerForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_GaussKrugerInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
int Geod_UtmForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_UtmInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
