#pragma once
// Records the GeoTIFF tests write: UTM zone 33 (north or south), Gauss-Krüger
// zone 7 on a given datum, and the first datum of the geodesy table that has
// no EPSG code yet a real shift to WGS 84.

#include <istream>
#include <map>
#include <numbers>
#include <string>

#include "chart/model/detail/element_rows.h"
#include "formats/raster/geotiff_tables.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/datum_table.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection.h"

namespace geotiff_test {

inline constexpr double kDegree = std::numbers::pi / 180.0;

inline GeodProjection utmRecord(int north, const char* datum = "W84") {
  GeodProjection record;
  const double meridian = 15 * kDegree;
  const int width = 6;
  const double easting = 500000;
  Geod_InitUTMHemisphere((north ? 60 : -30) * kDegree, 15.2 * kDegree, &meridian, &width, &easting, 25000, 0.4, datum, 0, 0,
                         north, &record);
  return record;
}

inline GeodProjection gaussKrugerRecord(const char* datum) {
  GeodProjection record;
  const double zone7 = 39 * kDegree;
  Geod_InitGaussKruger(55 * kDegree, 39.1 * kDegree, &zone7, nullptr, nullptr, 25000, 0.4, datum, 0, 0, &record);
  return record;
}

// "<corner> <latitude> <longitude>" lines, as GDAL's corners are kept.
inline std::map<std::string, GeodGeoPoint> readCorners(std::istream& lines) {
  std::map<std::string, GeodGeoPoint> corners;
  std::string corner;
  double lat = 0;
  double lon = 0;
  while (lines >> corner >> lat >> lon) corners[corner] = {lat, lon};
  return corners;
}

inline std::string unmappedDatum() {
  const GeodDatumRow* table = Geod_GetDatumTable();
  for (int i = 0; i < Geod_GetDatumTableCount(); ++i) {
    GeodDatumShift shift;
    if (Pic_DatumEpsgCode(table[i].code) < 0 && table[i].ellipsoid >= 0 &&
        Geod_SetupDatumShift(table[i].code, "W84", &shift) == 0 && shift.identity == 0) {
      return table[i].code;
    }
  }
  return {};
}

}  // namespace geotiff_test
