#pragma once
// The Mercator codes of the projection record:
// - Rm: Mercator on the ellipsoid, true to scale at the main latitude, limited
//   to 85° and wrapping longitudes around the world;
// - 2m: the same without wrapping, kept for transforms and window fitting;
// - Mc: a raster whose pixels lie on a spherical Mercator grid.
// Intermediate points of Rm and 2m are map millimetres (abscissa, ordinate).

#include <cstdint>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Latitudes that have to be clamped are set just inside the limit.
inline constexpr double kGeodMercatorClamped = 1.4835297071281148;
// Rm wrap modes (slot 88): 0 none; above 1000 every longitude is placed east
// of the wrap longitude, within one world width.
inline constexpr std::uint32_t kGeodWrapNone = 0;
inline constexpr std::uint32_t kGeodWrapEast = 1001;
inline constexpr std::uint32_t kGeodWrapEastFixed = 1002;
// Scales at or above this get a main latitude of 45° whatever is asked.
inline constexpr double kGeodSmallScaleMercator = 2.5e7;

// Rm. 0; 1 unknown ellipsoid; 2 |centre latitude| > 85° or |main latitude| ≥ π/2.
int Geod_InitMercator(double centreLat, double centreLon, double mainLat, double scale, double unitsPerMm,
                      const char* datum, double a, double inverseFlattening, GeodProjection* out);
// k·ln(tan(π/4 + φ/2)·((1 − e·sin φ)/(1 + e·sin φ))^(e/2)), map millimetres.
double Geod_MercatorOrdinate(double lat, const GeodProjection& record);
// The abscissa with the record's wrap mode, map millimetres.
double Geod_MercatorAbscissa(double lon, const GeodProjection& record);
// abscissa ÷ k reduced by Geod_WrapLongitude; kGeodNoValue when k = 0.
double Geod_MercatorLongitude(double abscissa, const GeodProjection& record);
// Stage functions of Rm: (abscissa, ordinate). The forward gives 1 when
// |latitude| ≥ π/2; the inverse when the record has no k.
int Geod_MercatorForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_MercatorInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
// Rm forward to the plane without the geographic shift and without rotation.
int Geod_MercatorPlaneFromGeo(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
// k at the record's main latitude for a scale and semi-major axis.
double Geod_MercatorUnitsPerRadian(double scale, double a, const GeodProjection& record);
// 0 and k at the point's latitude ÷ k (1 when the record is not Rm or k < 0.1).
int Geod_MercatorScaleRatio(const GeodGeoPoint& geo, double* ratio, const GeodProjection& record);
// Rebuilds an Rm record for a new main latitude, keeping its wrap, window,
// rotation, shift and creation fields; 2m changes in place. The result of the
// rebuild (0 or an initialiser's), 1 for other codes.
int Geod_SetMainLatitude(double mainLat, GeodProjection* record);

// 2m.
int Geod_Mercator2ToPlane(const GeodGeoPoint& geo, GeodXY* plane, const GeodProjection& record);
int Geod_PlaneToMercator2(const GeodXY& plane, GeodGeoPoint* geo, const GeodProjection& record);
// 0; 2 (nothing changes) when |main latitude| ≥ π/2.
int Geod_Mercator2SetMainLatitude(double mainLat, GeodProjection* record);
// Places the geographic point at plane (dx, dy); 1 when the origin moved.
int Geod_Mercator2PlaceCentre(const GeodXY& offset, const GeodGeoPoint& geo, GeodProjection* record);
// 0 when neither the scale nor the origin changed, else 1.
int Geod_Mercator2SetScaleCentre(double scale, const GeodGeoPoint& geo, GeodProjection* record);

// Mc. The raster's plane units are pixels.
inline constexpr double kGeodRasterRadius = 6378388.0;
// The raster grid reads degrees through this factor (57.295779 for 180/π).
inline constexpr double kGeodRasterDegreeFactor = 57.295779;
inline constexpr std::uint32_t kGeodRasterModeWrapOff = 1002;

// 0; 2 |south latitude| ≥ π/2; 3 |west longitude| ≥ 2π; 4 width or height
// below 1e-12; 1 a corner does not convert or the east corner is not east of
// the west corner.
int Geod_InitRasterMercator(const GeodGeoPoint& southWest, const GeodGeoPoint& northEast, double widthPx,
                            double heightPx, double scale, double unitsPerMm, GeodProjection* out);
// Spherical Mercator metres; the forward fails at |latitude| ≥ π/2.
int Geod_RasterMercatorForward(const GeodGeoPoint& geo, GeodXY* out, const GeodProjection& record);
int Geod_RasterMercatorInverse(const GeodXY& in, GeodGeoPoint* geo, const GeodProjection& record);
// Metres ↔ plane; to the plane fails when scale < 1, back when unitsPerMm < 0.0001.
int Geod_RasterMercatorToPlane(const GeodXY& in, GeodXY* out, const GeodProjection& record);
int Geod_PlaneToRasterMercator(const GeodXY& in, GeodXY* out, const GeodProjection& record);
// The chart engine's raster table: geographic ↔ pixel (column, row counted
// from the south edge) and pixel ↔ plane.
int Geod_RasterGeoToPixel(const GeodGeoPoint& geo, GeodXY* pixel, const GeodProjection& record);
int Geod_RasterPixelToGeo(const GeodXY& pixel, GeodGeoPoint* geo, const GeodProjection& record);
int Geod_RasterPixelToPlane(const GeodXY& pixel, GeodXY* plane, const GeodProjection& record);
int Geod_RasterPlaneToPixel(const GeodXY& plane, GeodXY* pixel, const GeodProjection& record);
