/*
 * Turns the text header of a BSB/KAP chart into a projection record whose plane units match the
 * chart's pixels. Pic_ReadKapCalibration gathers reference points and parameters line by line,
 * then settles the derived parameters. Pic_GeoreferenceKap runs Pic_KapGeoreference twice: a
 * measuring pass on a scratch record yields the pixel factor and two corner positions, and the
 * final pass builds the caller's record from them. PIC_KAP_ABSENT marks a missing number
 * throughout, and a projection that cannot be built is replaced by a geographic record.
 */
#include "formats/raster/kap_georeference.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "formats/raster/geo_helpers.h"
#include "formats/raster/kap_file.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr double kKapRadians = std::numbers::pi / 180.0;
constexpr double kKapMillion = 1000000.0;
constexpr std::size_t kKapNameChars = 100;
constexpr std::size_t kKapLine = 1024;
constexpr double kKapInchMm = 25.4;

struct KapDatumName {
  const char* name;
  const char* code;
};
// Pic_KapDatumCode returns the index of a row, so reordering changes its results. Names may share
// a code: rows 2 and 4 both give NAS.
constexpr KapDatumName kKapDatums[] = {{"WGS_84", "W84"},
                                       {"WGS_72", "W72"},
                                       {"NAD27", "NAS"},
                                       {"NAD83", "NAR"},
                                       {"North_America_1927_mean", "NAS"},
                                       {"North_America_'83", "NAR"},
                                       {"European_1950", "EUR"}};

// The comparison is exact, so a value must be tested before it is scaled: PIC_KAP_ABSENT divided
// by a million is -1e14 and would pass as present.
bool kapPresent(double value) { return value != PIC_KAP_ABSENT; }

// The block a header line opens: 1 KNP/, 2 ARC/, 3 KNQ/, 0 another tag;
// -1 for a continuation line (no tag), which keeps the block.
int kapBlockOf(const char* line) {
  if (std::strncmp(line, "KNP/", 4) == 0) return 1;
  if (std::strncmp(line, "ARC/", 4) == 0) return 2;
  if (std::strncmp(line, "KNQ/", 4) == 0) return 3;
  if (std::strlen(line) > 3 && line[3] == '/') return 0;
  return -1;
}

// Keys missing from the line leave their slots alone, so a block spread over continuation lines
// fills up step by step.
void readKapParameters(const char* line, double values[4]) {
  const char* keys[] = {"P3=", "P4=", "P5=", "P6="};
  for (int i = 0; i < 4; ++i) Pic_GetKeyNumber(line, keys[i], &values[i]);
}

// The caller keeps the block between calls, because a continuation line has no tag and belongs to
// the block opened before it; lines must come in file order.
void readKapCalibrationLine(const char* line, int* block, KapCalibration& calibration) {
  if (Pic_HasPrefix("REF/", line)) {
    int number = 0;
    int x = 0;
    int y = 0;
    double lat = 0;  // read in double precision: single precision loses metres
    double lon = 0;
    // All five numbers must parse or the line is dropped. Both lists grow together, so one index
    // names the same point in each: REF/1,120,340,54.5,10.25 stores pixel (120, 340) and about
    // (0.9512, 0.1789) radians.
    if (std::sscanf(line + 4, "%d,%d,%d,%lf,%lf", &number, &x, &y, &lat, &lon) == 5) {
      calibration.geoPoints.push_back({lat * kKapRadians, lon * kKapRadians});
      calibration.pixelPoints.push_back({static_cast<double>(x), static_cast<double>(y)});
    }
    return;
  }
  const int opened = kapBlockOf(line);
  // Another tag sets 0 and so closes the block, which keeps its keys from being taken as chart
  // parameters.
  if (opened >= 0) *block = opened;
  char text[kKapNameChars];
  if (*block == 1) {
    Pic_GetKeyNumber(line, "SC=", &calibration.scale);
    Pic_GetKeyNumber(line, "PP=", &calibration.projectionParameter);
    if (Pic_GetKeyText(line, "GD=", text, sizeof text)) calibration.datumName = text;
    if (Pic_GetKeyText(line, "PR=", text, sizeof text)) calibration.projectionName = text;
  } else if (*block == 2) {
    readKapParameters(line, calibration.arc);
    double zone = PIC_KAP_ABSENT;
    if (Pic_GetKeyNumber(line, "ZO=", &zone) && kapPresent(zone) && std::fabs(zone) < 1e9) {
      calibration.zone = static_cast<std::int32_t>(std::lround(zone));
    }
  } else if (*block == 3) {
    readKapParameters(line, calibration.knq);
  }
}

// Takes param1 to param4 from P3 to P6, each from ARC/ if present, else from KNQ/. It must run
// after the last header line, since the projection name decides how P3 is scaled.
void deriveKapParameters(KapCalibration& calibration) {
  if (!kapPresent(calibration.arc[0])) {
    calibration.param1 = calibration.knq[0];
  } else if (strcasecmp(calibration.projectionName.c_str(), "TRANSVERSE MERCATOR") == 0) {
    // Here P3 is the scale factor itself, such as 0.9996, which Pic_KapProjectionKind compares
    // unscaled.
    calibration.param1 = calibration.arc[0];
  } else {
    // ARC/ values are in millionths: 45500000 becomes 45.5, the degrees that KNQ/ values are
    // already taken in.
    calibration.param1 = calibration.arc[0] / kKapMillion;
  }
  double* params[] = {&calibration.param2, &calibration.param3, &calibration.param4};
  for (int i = 1; i < 4; ++i) {
    *params[i - 1] = kapPresent(calibration.arc[i]) ? calibration.arc[i] / kKapMillion : calibration.knq[i];
  }
}

double kapRadians(double degrees) { return degrees * kKapRadians; }

// The record of the calibration's projection; false when it has none or
// lacks a parameter it needs (the caller falls back to a geographic one).
bool buildKapProjection(const KapCalibration& c, const GeodGeoPoint& origin, double r, const char* datum,
                        GeodProjection* record) {
  const int width = 6;
  const double falseEasting = 0.0;
  switch (Pic_KapProjectionKind(c.param1, c.projectionName.c_str())) {
    case kGeodCodeBl: {
      // The third parameter is chosen here instead of using param3, because PP= ranks between the
      // ARC/ and KNQ/ values of P5.
      double third = PIC_KAP_ABSENT;
      if (kapPresent(c.arc[2])) third = c.arc[2] / kKapMillion;
      else if (kapPresent(c.projectionParameter)) third = c.projectionParameter;
      else third = c.knq[2];
      if (!kapPresent(c.param1) || !kapPresent(c.param2) || !kapPresent(third)) return false;
      return Geod_InitLambert(origin.lat, origin.lon, kapRadians(c.param1), kapRadians(c.param2), kapRadians(third), c.scale,
                              r, datum, 0, 0, record) == 0;
    }
    case kGeodCodeCp:
      if (!kapPresent(c.param3)) return false;
      return Geod_InitPolyconic(origin.lat, origin.lon, kapRadians(c.param3), c.scale, r, datum, 0, 0, record) == 0;
    case kGeodCodeMU: {
      double meridian = 0.0;
      // The sign of the zone is ignored and 30 is subtracted: 32 and -32 both pass 2. A zone
      // outside -60 to 60 is passed over in favour of P5.
      if (c.zone != PIC_KAP_NO_ZONE && c.zone >= -60 && c.zone <= 60) {
        meridian = Geod_UtmCentralMeridian(std::abs(c.zone) - 30);
      } else if (kapPresent(c.param3)) {
        meridian = kapRadians(c.param3);
      } else {
        return false;
      }
      return Geod_InitUTM(origin.lat, origin.lon, &meridian, &width, &falseEasting, c.scale, r, datum, 0, 0, record) == 0;
    }
    case kGeodCodeRm:
      if (!kapPresent(c.projectionParameter)) return false;
      return Geod_InitMercator(origin.lat, origin.lon, kapRadians(c.projectionParameter), c.scale, r, datum, 0, 0, record) == 0;
    case kGeodCodeSg: {
      if (!kapPresent(c.param3)) return false;
      const double meridian = kapRadians(c.param3);
      return Geod_InitGaussKruger(origin.lat, origin.lon, &meridian, &width, &falseEasting, c.scale, r, datum, 0, 0,
                                  record) == 0;
    }
    case kGeodCodeTs:
      if (!kapPresent(c.param3) || !kapPresent(c.param4)) return false;
      return Geod_InitPolarStereographic(origin.lat, origin.lon, kapRadians(c.param4), c.scale, r, datum, 0, 0, record,
                                         kapRadians(c.param3), 1, c.param4 >= 0 ? 1 : 0) == 0;
    default: return false;
  }
}

// A geographic record from north-west point p to south-east point q over
// dx × dy pixels.
void buildKapGeographic(const GeodGeoPoint& p, const GeodGeoPoint& q, double dx, double dy, double scale, double r,
                        const char* datum, GeodProjection* record) {
  const GeodGeoPoint points[2] = {p, q};
  const GeodGeoPoint extent = Pic_GeoExtent(Pic_GeoBoundingBox(points, 2));
  const double latitudes = extent.lat / kKapRadians;
  const double longitudes = extent.lon / kKapRadians;
  // A zero extent, as when both points coincide, skips the division. Otherwise 400 rows over 2
  // degrees at r = 4 give 400 × 4 / 2 = 800.
  const double latFactor = latitudes != 0 ? dy * r / latitudes : dy * r;
  const double lonFactor = longitudes != 0 ? dx / longitudes : dx;
  Geod_InitNoProjection(p.lat, p.lon, -latFactor, r, lonFactor, 1, scale, r, datum, record);
  record->geoBounds = {p.lat, p.lon, q.lat, q.lon};
}

}  // namespace

// An unknown name leaves code untouched, so a caller can preset a default, as Pic_KapGeoreference
// does with W84.
int Pic_KapDatumCode(const char* name, char code[6]) {
  if (!name) return -1;
  for (std::size_t i = 0; i < std::size(kKapDatums); ++i) {
    if (strcasecmp(name, kKapDatums[i].name) == 0) {
      if (code) {
        std::memset(code, 0, 6);
        std::strncpy(code, kKapDatums[i].code, 5);
      }
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::uint32_t Pic_KapProjectionKind(double param1, const char* name) {
  if (!name) return 0;
  if (strcasecmp(name, "MERCATOR") == 0) return kGeodCodeRm;
  if (strcasecmp(name, "TRANSVERSE MERCATOR") == 0) {
    if (!kapPresent(param1)) return 0;
    if (std::fabs(param1 - 1.0) <= 1e-9) return kGeodCodeSg;
    if (std::fabs(param1 - 0.9996) <= 1e-9) return kGeodCodeMU;
    return 0;
  }
  if (strcasecmp(name, "UNIVERSAL TRANSVERSE MERCATOR (UTM)") == 0) return kGeodCodeMU;
  if (strcasecmp(name, "POLYCONIC") == 0) return kGeodCodeCp;
  if (strcasecmp(name, "LAMBERT CONFORMAL CONIC") == 0) return kGeodCodeBl;
  if (strcasecmp(name, "STEREOGRAPHIC") == 0) return kGeodCodeTs;
  return 0;
}

// Expects a freshly made calibration: points are appended, and values the header does not mention
// keep what they held.
int Pic_ReadKapCalibration(const char* path, KapCalibration* calibration) {
  if (!calibration) return 1;
  KapHeader header;
  if (!Pic_KapOpenHeader(path, &header) || header.colourCount == 0 || header.width < 1 || header.height < 1) {
    Pic_KapClose(&header);
    return 1;
  }
  calibration->width = header.width;
  calibration->height = header.height;
  // A header without "DU=" keeps the 96 dots per inch its picture takes:
  // a resolution of 0 is refused by every projection.
  if (header.xResolution > 0 || header.yResolution > 0) {
    calibration->resolution = (header.xResolution + header.yResolution) / 2;
  }
  // Copied out because the parsing below runs after the header is closed.
  const std::string text(header.file.begin(), header.file.begin() + static_cast<std::ptrdiff_t>(header.textLength));
  Pic_KapClose(&header);
  const char* cursor = text.c_str();
  char line[kKapLine + 1];
  int block = 0;
  while (Pic_ReadTextLine(line, sizeof line, &cursor)) readKapCalibrationLine(line, &block, *calibration);
  deriveKapParameters(*calibration);
  return 0;
}

int Pic_KapGeoreference(GeodGeoPoint* corner1, GeodGeoPoint* corner2, const KapCalibration& calibration,
                        GeodProjection* record, bool measuring, double* factor) {
  const std::vector<GeodGeoPoint>& geo = calibration.geoPoints;
  if (geo.empty() || calibration.pixelPoints.size() != geo.size()) return 1;
  const std::array<double, 4> box = Pic_GeoBoundingBox(geo.data(), geo.size());
  const GeodGeoPoint corners[2] = {{box[0], box[1]}, {box[2], box[3]}};
  int i0 = -1;
  int i1 = -1;
  Pic_NearestToCorners(geo.data(), static_cast<int>(geo.size()), corners, &i0, &i1);
  if (i0 < 0 || i1 < 0) return 1;
  // While measuring, corner1 is an output, so its contents must not be read as an origin.
  const bool fromReference = measuring || !corner1;
  const GeodGeoPoint origin = fromReference ? geo[static_cast<std::size_t>(i0)] : *corner1;
  char datum[6] = "W84";
  Pic_KapDatumCode(calibration.datumName.c_str(), datum);
  // Pixels per millimetre: 96 / 25.4 is about 3.78 while measuring. A measured factor of 2 doubles
  // it on the final pass, which brings plane units to pixels.
  const double r = (measuring || !factor ? 1.0 : *factor) * calibration.resolution / kKapInchMm;
  const GeodXY& pixel0 = calibration.pixelPoints[static_cast<std::size_t>(i0)];
  const GeodXY& pixel1 = calibration.pixelPoints[static_cast<std::size_t>(i1)];
  if (!buildKapProjection(calibration, origin, r, datum, record)) {
    const bool fromCorners = !fromReference && corner2;
    buildKapGeographic(fromCorners ? *corner1 : geo[static_cast<std::size_t>(i0)],
                       fromCorners ? *corner2 : geo[static_cast<std::size_t>(i1)],
                       // the corners are the first and the last pixel's positions
                       fromCorners ? calibration.width - 1 : std::fabs(pixel1.x - pixel0.x),
                       fromCorners ? calibration.height - 1 : std::fabs(pixel1.y - pixel0.y), calibration.scale, r, datum,
                       record);
  }
  if (!measuring) return 0;
  GeodXY plane0;
  GeodXY plane1;
  Geod_GeoToPlane(geo[static_cast<std::size_t>(i0)], &plane0, *record);
  Geod_GeoToPlane(geo[static_cast<std::size_t>(i1)], &plane1, *record);
  // A zero distance on either side yields 1 instead of a division by zero or a factor of 0. A
  // single reference point serves as both ends and so measures 1 on both axes.
  const auto ratio = [](double pixels, double plane) {
    return pixels == 0 || plane == 0 ? 1.0 : std::fabs(pixels) / std::fabs(plane);
  };
  const double t = ratio(pixel1.x - pixel0.x, plane1.x - plane0.x);
  const double u = ratio(pixel1.y - pixel0.y, plane1.y - plane0.y);
  const double measured = (t + u) / 2;
  if (factor) *factor = measured;
  // The first and last pixel in this record's plane, whose units are
  // 1 / factor pixels.
  if (corner1) {
    // The way back from the reference point is converted from pixels to plane units: pixel 100 at
    // a factor of 2 lies 50 units from pixel 0.
    Geod_PlaneToGeo({(plane0.x - pixel0.x / measured), (plane0.y - pixel0.y / measured)}, corner1, *record);
  }
  if (corner2) {
    Geod_PlaneToGeo({plane0.x + (calibration.width - 1 - pixel0.x) / measured,
                     plane0.y + (calibration.height - 1 - pixel0.y) / measured},
                    corner2, *record);
  }
  return 0;
}

int Pic_GeoreferenceKap(const char* path, GeodProjection* record) {
  if (!record) return 1;
  KapCalibration calibration;
  const int read = Pic_ReadKapCalibration(path, &calibration);
  if (read != 0) return read;
  GeodProjection scratch;
  GeodGeoPoint corner1;
  GeodGeoPoint corner2;
  double factor = 1.0;
  const int measured = Pic_KapGeoreference(&corner1, &corner2, calibration, &scratch, true, &factor);
  if (measured != 0) return measured;
  // A deviation below a thousandth is dropped, so 1.0004 becomes exactly 1 and the chart's stated
  // resolution is kept.
  if (factor > 0.999 && factor < 1.001) factor = 1.0;
  // The corners now go in as inputs: corner1 becomes the origin, so the first pixel rather than a
  // reference point anchors the record.
  return Pic_KapGeoreference(&corner1, &corner2, calibration, record, false, &factor);
}
