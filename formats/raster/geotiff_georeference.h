#pragma once
// GeoTIFF georeferencing: the projection record of a GeoTIFF (the file's own
// record when this system wrote it, else built from its GeoTIFF definition:
// UTM, Gauss-Krüger, Mercator or geographic), and the keys, tie point,
// pixel scale, citation and private record tag written with a picture.

#include <geo_normalize.h>
#include <geotiffio.h>
#include <tiffio.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

// Results of Pic_GeoreferenceGeoTiffMemory.
enum PicGeoTiffResult : int {
  PIC_GEOTIFF_OK = 0,
  PIC_GEOTIFF_NOT_TIFF = 1,
  PIC_GEOTIFF_NO_GEOTIFF = 2,
  PIC_GEOTIFF_NO_TIE_POINTS = 3,
  PIC_GEOTIFF_NO_WIDTH = 4,
  PIC_GEOTIFF_NO_LENGTH = 5,
  PIC_GEOTIFF_CORNER = 6,
  PIC_GEOTIFF_NO_DEFINITION = 7,
  PIC_GEOTIFF_MODEL = 8,
  PIC_GEOTIFF_TO_GEOGRAPHIC = 9,
};

inline constexpr const char* PIC_GEOTIFF_CITATION_START = "tVarn Raster Data";

// The GeoTIFF keys of an open TIFF (null when it has none readable), with
// libgeotiff's and PROJ's messages silenced: damaged keys are answered by
// result codes, never printed. Free with GTIFFree.
GTIF* Pic_NewGeoKeys(TIFF* tiff);

// Fills the record from a GeoTIFF file: 0, or 1 (message 1) when the file
// cannot be read, else a code of Pic_GeoreferenceGeoTiffMemory.
int Pic_GeoreferenceGeoTiffFile(const char* path, GeodProjection* record);
int Pic_GeoreferenceGeoTiffMemory(std::span<const std::uint8_t> block, GeodProjection* record);

// What reading a GeoTIFF's georeference found besides the record.
struct PicGeoTiffCorners {
  std::int64_t effectiveWidth = 0;   // width − 1 and height − 1 for pixel-is-point files
  std::int64_t effectiveHeight = 0;
  GeodGeoPoint northWest, southWest, northEast, southEast;
};
// On an open TIFF and GeoTIFF handle: a PicGeoTiffResult. With measuring,
// the result is 1 when the record was filled with the file's own record or
// a UTM, Gauss-Krüger or Mercator projection (their pixels may need a
// display size), else 0 (geographic record or an error).
int Pic_ReadGeoTiffGeoreference(GeodProjection* record, TIFF* tiff, GTIF* geotiff, bool measuring,
                                PicGeoTiffCorners* corners);

// Tie point (6 values or more) and pixel scale (3 or more) present, no
// transformation matrix.
bool Pic_HasGeoTiePoints(TIFF* tiff);
// Dots per millimetre of the file (x, y): a missing tag takes the other's
// value; unit 2 inches, 3 centimetres; otherwise the screen's.
void Pic_TiffResolution(TIFF* tiff, double* x, double* y);

// "tVarn Raster Data, DATUM = <datum>, PROJ = <code bytes, low first>".
std::string Pic_GeoTiffCitation(const GeodProjection& record);
// Writes the keys, tie point, pixel scale and record tag of a picture of
// width × height on the open TIFF; false when the GeoTIFF handle cannot be made.
bool Pic_EncodeGeoTiff(TIFF* tiff, std::int64_t width, std::int64_t height, const GeodProjection& record);

// The record of a UTM, Gauss-Krüger or Mercator definition with its origin
// at the given corner; false for other projections.
bool Pic_BuildGeoTiffProjection(double scale, double resolution, const char* datum, GeodProjection* record,
                                std::uint32_t projection, const std::array<double, 4>& box, const GTIFDefn& definition,
                                const GeodGeoPoint& origin);
