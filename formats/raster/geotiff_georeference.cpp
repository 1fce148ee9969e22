/*
 * Derives a projection record from a GeoTIFF's tags and keys, and writes such tags and keys from a
 * record. Reading carries the four image corners from pixels through model coordinates to radians,
 * bounds them and estimates a chart scale from the ground distances between them. It then settles
 * on the record stored in the file, a projection built from the keys, or a grid without
 * projection. The picture decoder uses the same reading in measuring mode to get the corners.
 * Writing turns two opposite corners of the record's plane into a tie point and a pixel scale, and
 * stores the record beside them.
 */
#include "formats/raster/geotiff_georeference.h"

#include <geo_normalize.h>
#include <proj.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <numbers>

#include "formats/raster/geo_helpers.h"
#include "formats/raster/geotiff_library.h"
#include "formats/raster/geotiff_tables.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"
#include "formats/raster/tiff_stream.h"
#include "support/geodesy/datum_shift.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_slots.h"
#include "support/geodesy/rhumb.h"

namespace {

constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;
constexpr double kMetresPerNauticalMile = 1852.0;
constexpr double kMillimetresPerInch = 25.4;
// Buffers are one longer for the terminator. The same limit serves for writing and for reading
// back.
constexpr std::size_t kCitationChars = 99;
constexpr unsigned short kModelProjected = 1;
constexpr unsigned short kModelGeographic = 2;
constexpr unsigned short kPixelIsPoint = 2;
constexpr unsigned short kPixelIsArea = 1;
constexpr unsigned short kUserDefined = 32767;
constexpr unsigned short kLinearMetre = 9001;
constexpr unsigned short kAngularDegree = 9102;
constexpr int kGeographicOffset = 2000;
constexpr int kZoneWidth = 6;
constexpr int kMatrixValues = 16;

// Reads a GeoTIFF ASCII key; empty when absent.
std::string asciiKey(GTIF* geotiff, geokey_t key) {
  char text[kCitationChars + 1] = "";
  if (Pic_GeoTiffLibrary().GTIFKeyGetASCII(geotiff, key, text, sizeof text) <= 0) return {};
  return text;
}

// The file's own record: a citation of this system in either citation key
// (projected files carry it in the general one) and 464 bytes in the
// private tag.
bool ownRecord(TIFF* tiff, GTIF* geotiff, GeodProjection* record) {
  // A backward search from position 0 can match at the very start and nowhere else.
  const auto ours = [](const std::string& text) { return text.rfind(PIC_GEOTIFF_CITATION_START, 0) == 0; };
  if (!ours(asciiKey(geotiff, GeogCitationGeoKey)) && !ours(asciiKey(geotiff, GTCitationGeoKey))) return false;
  std::uint32_t count = 0;
  const std::uint8_t* bytes = nullptr;
  // The exact count is required because the record is read from these bytes at its full size. The
  // memory belongs to libtiff, so it is decoded while the file is open.
  if (Pic_GeoTiffLibrary().TIFFGetField(tiff, PIC_TIFF_RECORD_TAG, &count, &bytes) != 1 || count != kGeodProjectionSize || !bytes) return false;
  return geodReadProjection(std::as_bytes(std::span(bytes, kGeodProjectionSize)), record);
}

// A parameter that is stored as 0.0 looks the same as a missing one; callers that care have to
// pass found.
double parameter(const GTIFDefn& definition, int key, bool* found = nullptr) {
  for (int i = 0; i < definition.nParms && i < MAX_GTIF_PROJPARMS; ++i) {
    if (definition.ProjParmId[i] == key) {
      if (found) *found = true;
      return definition.ProjParm[i];
    }
  }
  if (found) *found = false;
  return 0.0;
}

// The natural origin longitude of a complete transverse Mercator definition.
bool naturalOriginLongitude(const GTIFDefn& definition, double* longitude) {
  if (definition.CTProjection != PIC_CT_TRANSVERSE_MERCATOR) return false;
  // All five parameters must be present, whatever their values. An incomplete definition is not
  // trusted for its longitude, and the middle of the picture is used instead.
  for (int key : {ProjNatOriginLatGeoKey, ProjNatOriginLongGeoKey, ProjScaleAtNatOriginGeoKey, ProjFalseEastingGeoKey,
                  ProjFalseNorthingGeoKey}) {
    bool found = false;
    parameter(definition, key, &found);
    if (!found) return false;
  }
  *longitude = parameter(definition, ProjNatOriginLongGeoKey) * kRadiansPerDegree;
  return true;
}

// The central meridian of a transverse Mercator definition without a known zone.
double fallbackMeridian(const GTIFDefn& definition, const std::array<double, 4>& box) {
  double meridian = 0.0;
  if (naturalOriginLongitude(definition, &meridian)) return meridian;
  // The middle of the box, counted eastwards from its west side. From 170° to −170° the extent is
  // 20°, which gives 180° and not 0°.
  return box[1] + Pic_GeoExtent(box).lon / 2;
}

double rhumbMetres(const GeodGeoPoint& from, const GeodGeoPoint& to) {
  double course = 0.0;
  double miles = 0.0;
  Geod_RhumbLine(from, to, &course, &miles);
  return miles * kMetresPerNauticalMile;
}

// The size of the picture in the record's plane, taken along its north-west to south-east
// diagonal. The outputs are written when both corners convert, and not before.
bool planeExtent(const GeodProjection& record, const PicGeoTiffCorners& corners, double* x, double* y) {
  GeodXY first;
  GeodXY second;
  if (Geod_GeoToPlane(corners.northWest, &first, record) != 0 || Geod_GeoToPlane(corners.southEast, &second, record) != 0) {
    return false;
  }
  *x = std::fabs(second.x - first.x);
  *y = std::fabs(second.y - first.y);
  return true;
}

// Swallows libgeotiff's messages; failures are told by the return values of its calls.
void ignoreGeoKeyMessage(GTIF*, int, const char*, ...) {}

// GTIFKeySet takes its value through variable arguments and reads it by the type code. These two
// wrappers fix the argument's type, so that an integer cannot be passed where a double is read.
void setShort(GTIF* geotiff, geokey_t key, int value) { Pic_GeoTiffLibrary().GTIFKeySet(geotiff, key, TYPE_SHORT, 1, value); }
void setDouble(GTIF* geotiff, geokey_t key, double value) { Pic_GeoTiffLibrary().GTIFKeySet(geotiff, key, TYPE_DOUBLE, 1, value); }

}  // namespace

GTIF* Pic_NewGeoKeys(TIFF* tiff) {
  // libgeotiff's conversions make PROJ contexts of their own, which take the
  // default context's log level: PROJ is used through libgeotiff only.
  static std::once_flag quiet;
  std::call_once(quiet, [] { Pic_GeoTiffLibrary().proj_log_level(nullptr, PJ_LOG_NONE); });
  return Pic_GeoTiffLibrary().GTIFNewEx(tiff, ignoreGeoKeyMessage, nullptr);
}

bool Pic_HasGeoTiePoints(TIFF* tiff) {
  const GeoTiffLibrary& lib = Pic_GeoTiffLibrary();
  std::uint16_t count = 0;
  double* values = nullptr;
  // One tie point is six numbers, pixel and model position, and the pixel scale is three. Together
  // they describe an upright picture; a file with a full 16-value matrix is left out.
  if (lib.TIFFGetField(tiff, TIFFTAG_GEOTIEPOINTS, &count, &values) != 1 || count < 6) return false;
  if (lib.TIFFGetField(tiff, TIFFTAG_GEOPIXELSCALE, &count, &values) != 1 || count < 3) return false;
  return !(lib.TIFFGetField(tiff, TIFFTAG_GEOTRANSMATRIX, &count, &values) == 1 && count == kMatrixValues);
}

// Gives dots per millimetre and writes both outputs in every case, so callers need no defaults of
// their own.
void Pic_TiffResolution(TIFF* tiff, double* x, double* y) {
  const GeoTiffLibrary& lib = Pic_GeoTiffLibrary();
  float xResolution = 0.0f;
  float yResolution = 0.0f;
  const bool hasX = lib.TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) == 1;
  const bool hasY = lib.TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution) == 1;
  // libtiff keeps both values under one flag: a missing one reads as 0.
  if (hasX || hasY) {
    // One usable axis stands in for the other, so a file that gives the horizontal value alone is
    // read as having square dots.
    if (!hasX || xResolution <= 0) xResolution = yResolution;
    if (!hasY || yResolution <= 0) yResolution = xResolution;
    if (xResolution > 0 && yResolution > 0) {
      std::uint16_t unit = RESUNIT_INCH;
      lib.TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
      // 300 dots per inch become 300 / 25.4 = 11.81 per millimetre. A file without an absolute
      // unit has divisor 0 and falls through to the screen's resolution, at 96 dots per inch 3.78.
      const double divisor = unit == RESUNIT_INCH ? kMillimetresPerInch : unit == RESUNIT_CENTIMETER ? 10.0 : 0.0;
      if (divisor > 0) {
        *x = xResolution / divisor;
        *y = yResolution / divisor;
        return;
      }
    }
  }
  *x = *y = Pic_GetScreenDpi() / kMillimetresPerInch;
}

// Sets up one of three projections at the given scale and resolution, with origin as the reference
// point; other kinds give false. The reader calls it twice with different resolutions, so it must
// not depend on anything kept from an earlier call.
bool Pic_BuildGeoTiffProjection(double scale, double resolution, const char* datum, GeodProjection* record,
                                std::uint32_t projection, const std::array<double, 4>& box, const GTIFDefn& definition,
                                const GeodGeoPoint& origin) {
  const double falseEasting = 0.0;
  const int width = kZoneWidth;
  int zone = 0;
  int north = 1;
  std::uint32_t tableProjection = 0;
  // The table lookup supplies zone and hemisphere when it knows the definition's code. Otherwise
  // the meridian comes from the definition or the picture's position, and north is assumed.
  const bool known = Pic_ProjectionFromEpsg(definition, &zone, &tableProjection, &north) != 0;
  if (projection == kGeodCodeRm) {
    return Geod_InitMercator(origin.lat, origin.lon, 0.0, scale, resolution, datum, 0.0, 0.0, record) == 0;
  }
  if (projection == kGeodCodeSg) {
    const double meridian = known ? Geod_ZoneCentralMeridian(zone, kZoneWidth) : fallbackMeridian(definition, box);
    if (!known) north = 1;
    return Geod_InitGaussKrugerHemisphere(origin.lat, origin.lon, &meridian, &width, &falseEasting, scale, resolution,
                                          datum, 0.0, 0.0, north, record) == 0;
  }
  if (projection == kGeodCodeMU) {
    // A known UTM zone is passed less 30, so zone 33 goes in as 3. In the other branch the number
    // from Geod_ZoneOfLongitude goes in as it is.
    const double meridian = known ? Geod_UtmCentralMeridian(zone - 30)
                                  : Geod_UtmCentralMeridian(Geod_ZoneOfLongitude(fallbackMeridian(definition, box)));
    if (!known) north = 1;
    return Geod_InitUTMHemisphere(origin.lat, origin.lon, &meridian, &width, &falseEasting, scale, resolution, datum,
                                  0.0, 0.0, north, record) == 0;
  }
  return false;
}

// The steps build on one another: corners in pixels, model coordinates, degrees, radians, box,
// scale, record. Results before the corner stage leave record and cornersOut untouched. In
// measuring mode 1 means that the record has a projection to measure in.
int Pic_ReadGeoTiffGeoreference(GeodProjection* record, TIFF* tiff, GTIF* geotiff, bool measuring,
                                PicGeoTiffCorners* cornersOut) {
  if (!Pic_HasGeoTiePoints(tiff)) return PIC_GEOTIFF_NO_TIE_POINTS;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (Pic_GeoTiffLibrary().TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) != 1) return PIC_GEOTIFF_NO_WIDTH;
  if (Pic_GeoTiffLibrary().TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height) != 1) return PIC_GEOTIFF_NO_LENGTH;
  // Area is the value that holds when the file does not carry the key.
  unsigned short rasterType = kPixelIsArea;
  Pic_GeoTiffLibrary().GTIFKeyGetSHORT(geotiff, GTRasterTypeGeoKey, &rasterType, 0, 1);
  PicGeoTiffCorners corners;
  // Point rasters place their coordinates on pixel centres, so 101 pixels span 100 steps. Area
  // rasters are measured from edge to edge.
  corners.effectiveWidth = rasterType == kPixelIsPoint ? std::int64_t{width} - 1 : width;
  corners.effectiveHeight = rasterType == kPixelIsPoint ? std::int64_t{height} - 1 : height;
  const double w = static_cast<double>(corners.effectiveWidth);
  const double h = static_cast<double>(corners.effectiveHeight);
  // Clockwise from the top left. The library calls below overwrite both arrays in place, first
  // with model coordinates and then, for projected files, with longitude and latitude in degrees.
  double xs[4] = {0, w, w, 0};
  double ys[4] = {0, 0, h, h};
  for (int i = 0; i < 4; ++i) {
    if (!Pic_GeoTiffLibrary().GTIFImageToPCS(geotiff, &xs[i], &ys[i])) return PIC_GEOTIFF_CORNER;
  }
  GTIFDefn definition;
  if (!Pic_GeoTiffLibrary().GTIFGetDefn(geotiff, &definition)) return PIC_GEOTIFF_NO_DEFINITION;
  if (definition.Model == kModelProjected) {
    if (!Pic_GeoTiffLibrary().GTIFProj4ToLatLong(&definition, 4, xs, ys)) return PIC_GEOTIFF_TO_GEOGRAPHIC;
  } else if (definition.Model != kModelGeographic) {
    return PIC_GEOTIFF_MODEL;
  }
  GeodGeoPoint points[4];
  const bool convert = definition.UOMAngleInDegrees != 1.0 || definition.PMLongToGreenwich != 0.0;
  for (int i = 0; i < 4; ++i) {
    double lon = xs[i];
    double lat = ys[i];
    if (convert) {
      // Angles may come in other units and from another prime meridian. In grads the factor is
      // 0.9, so 50 becomes 45°; the meridian's own longitude is added afterwards, being in degrees
      // already.
      lon = definition.PMLongToGreenwich + lon * definition.UOMAngleInDegrees;
      lat *= definition.UOMAngleInDegrees;
    }
    points[i] = {lat * kRadiansPerDegree, lon * kRadiansPerDegree};
  }
  char datum[6] = "W84";
  // The lookup gets a buffer of its own, so that a failed one cannot spoil the WGS 84 default.
  char found[6] = "";
  if (Pic_DatumFromEpsg(definition, found) == 0) std::memcpy(datum, found, sizeof datum);

  const std::array<double, 4> box = Pic_GeoBoundingBox(points, 4);
  double resolutionX = 96.0 / kMillimetresPerInch;
  double resolutionY = resolutionX;
  Pic_TiffResolution(tiff, &resolutionX, &resolutionY);
  // The record has one resolution for both axes, and the finer of the two is taken.
  const double resolution = std::max(resolutionX, resolutionY);
  // The printed size in millimetres: 3000 pixels at 11.811 per millimetre make 254. The floor of 1
  // keeps the scale division below away from very small divisors.
  const double paperWidth = std::max(width / resolution, 1.0);
  const double paperHeight = std::max(height / resolution, 1.0);
  // The sides of the box may come from different corners when the picture lies at an angle to the
  // meridians. Each box corner is therefore replaced by the image corner nearest to it.
  Pic_NearestPoint({box[0], box[1]}, points, 4, &corners.northWest);
  Pic_NearestPoint({box[2], box[1]}, points, 4, &corners.southWest);
  Pic_NearestPoint({box[0], box[3]}, points, 4, &corners.northEast);
  Pic_NearestPoint({box[2], box[3]}, points, 4, &corners.southEast);
  // Handed out before the stored record is tried, since the picture decoder needs the corners in
  // that case too.
  if (cornersOut) *cornersOut = corners;
  // Ground metres over paper metres, the larger of both directions: 12,700 m across 254 mm give
  // 12,700 / 0.254 = 50,000. Pic_RoundScale then moves the figure up to a standard scale.
  const double scale = std::max(Pic_RoundScale(rhumbMetres(corners.northWest, corners.northEast) / (paperWidth / 1000)),
                                Pic_RoundScale(rhumbMetres(corners.northWest, corners.southWest) / (paperHeight / 1000)));

  // A stored record wins over anything worked out from the keys, but the file must still have
  // passed the corner and definition steps above.
  if (ownRecord(tiff, geotiff, record)) return measuring ? 1 : PIC_GEOTIFF_OK;
  const std::uint32_t projection = Pic_GeoTiffProjectionKind(definition);
  GeodProjection scratch;
  if (definition.Model == kModelProjected &&
      Pic_BuildGeoTiffProjection(scale, resolution, datum, &scratch, projection, box, definition, corners.northWest)) {
    // The decoder compares the two axes with each other, so the first build will do and the
    // fitting below is skipped.
    if (measuring) {
      *record = scratch;
      return 1;
    }
    double extentX = 0.0;
    double extentY = 0.0;
    if (planeExtent(scratch, corners, &extentX, &extentY) && w > 0 && h > 0) {
      // The first build serves to measure the picture; the second changes the resolution so that a
      // plane unit comes to one pixel. If the corners lie 1250 units apart over 1000 pixels, the
      // resolution is divided by 1.25. The larger ratio of the two axes decides.
      const double perPixel = std::max(extentY / h, extentX / w);
      if (perPixel > 0 && Pic_BuildGeoTiffProjection(scale, resolution / perPixel, datum, &scratch, projection, box,
                                                     definition, corners.northWest)) {
        *record = scratch;
        return PIC_GEOTIFF_OK;
      }
    }
  }
  // Geographic files end here, and so do projected ones whose projection could not be built or
  // fitted. This still counts as success, though measuring mode does not get its 1.
  const GeodGeoPoint extent = Pic_GeoExtent(box);
  const double latitudes = extent.lat / kRadiansPerDegree;
  const double longitudes = extent.lon / kRadiansPerDegree;
  Geod_InitNoProjection(box[0], box[1], latitudes != 0 ? -(height * resolution / latitudes) : -(height * resolution),
                        resolution, longitudes != 0 ? width / longitudes : width, 1, scale, resolution, datum, record);
  // Set after the initialiser, so that the box found from the corners is what the record ends up
  // with.
  record->geoBounds = box;
  return PIC_GEOTIFF_OK;
}

int Pic_GeoreferenceGeoTiffMemory(std::span<const std::uint8_t> block, GeodProjection* record) {
  if (!record) return PIC_GEOTIFF_NOT_TIFF;
  PicTiff tiff(block);
  if (!tiff.get()) return PIC_GEOTIFF_NOT_TIFF;
  GTIF* geotiff = Pic_NewGeoKeys(tiff.get());
  if (!geotiff) return PIC_GEOTIFF_NO_GEOTIFF;
  const int result = Pic_ReadGeoTiffGeoreference(record, tiff.get(), geotiff, false, nullptr);
  // The keys refer to the open TIFF, so they are freed before the stream goes out of scope and
  // closes it.
  Pic_GeoTiffLibrary().GTIFFree(geotiff);
  return result;
}

int Pic_GeoreferenceGeoTiffFile(const char* path, GeodProjection* record) {
  const auto file = Pic_ReadFile(path);
  if (!file) {
    Pic_ShowError(PIC_MSG_READ_ERROR);
    return PIC_GEOTIFF_NOT_TIFF;
  }
  return Pic_GeoreferenceGeoTiffMemory(*file, record);
}

std::string Pic_GeoTiffCitation(const GeodProjection& record) {
  char code[5] = {};
  // The code packs four characters, lowest byte first: 0x44434241 gives "ABCD". The fifth byte of
  // the array stays zero and ends the string.
  for (int i = 0; i < 4; ++i) code[i] = static_cast<char>((record.code >> (8 * i)) & 0xFF);
  const std::string datum(geodDatumText(record));
  char text[kCitationChars + 1];
  std::snprintf(text, sizeof text, "%s Raster Data, DATUM = %s, PROJ = %s", "tVarn", datum.c_str(), code);
  return text;
}

// Adds the keys and tags to a TIFF that is being written; the caller still has to write the
// directory. It fails when no key set can be made, and before any tag is set.
bool Pic_EncodeGeoTiff(TIFF* tiff, std::int64_t width, std::int64_t height, const GeodProjection& record) {
  const GeoTiffLibrary& lib = Pic_GeoTiffLibrary();
  GTIF* geotiff = Pic_NewGeoKeys(tiff);
  if (!geotiff) return false;
  const int projectionCode = Pic_ProjectionEpsgCode(record);
  const bool mercator = record.code == kGeodCodeRm;
  // Mercator has no code from the table and is spelled out by its parameters instead. A record
  // that is neither Mercator nor known to the table goes out as geographic.
  const bool projected = mercator || projectionCode >= 0;
  setShort(geotiff, GTModelTypeGeoKey, projected ? kModelProjected : kModelGeographic);
  setShort(geotiff, GTRasterTypeGeoKey, kPixelIsArea);
  setShort(geotiff, ProjLinearUnitsGeoKey, kLinearMetre);
  setShort(geotiff, GeogAngularUnitsGeoKey, kAngularDegree);

  GeodGeoPoint first;
  GeodGeoPoint second;
  // The far corner is given in pixels, so the record's plane has to run at one unit a pixel with
  // its origin at the top left of the picture. The fitting in Pic_ReadGeoTiffGeoreference aims for
  // that unit.
  Geod_PlaneToGeo({0.0, 0.0}, &first, record);
  Geod_PlaneToGeo({static_cast<double>(width), static_cast<double>(height)}, &second, record);
  const std::string datum(geodDatumText(record));
  int datumCode = Pic_DatumEpsgCode(datum.c_str());
  if (datumCode < 0) {
    // A datum without an EPSG code goes out on WGS 84.
    GeodDatumShift shift;
    if (Geod_SetupDatumShift(datum.c_str(), "W84", &shift) == 0) {
      Geod_DatumShiftPoint(first, &first, shift);
      Geod_DatumShiftPoint(second, &second, shift);
    }
    datumCode = PIC_EPSG_WGS84_DATUM;
  }
  setShort(geotiff, GeogGeodeticDatumGeoKey, datumCode);
  // EPSG numbers many geographic systems 2000 below their datum: WGS 84 is datum 6326 and system
  // 4326.
  setShort(geotiff, GeographicTypeGeoKey, datumCode - kGeographicOffset);

  const std::string citation = Pic_GeoTiffCitation(record);
  // Pixel (0, 0) is tied to the first corner in degrees, with degrees per pixel as the scale. For
  // projected files these values give way to model coordinates further down.
  double tie[6] = {0, 0, 0, first.lon / kRadiansPerDegree, first.lat / kRadiansPerDegree, 0};
  double scale[3] = {std::fabs(second.lon - first.lon) / kRadiansPerDegree / static_cast<double>(width),
                     std::fabs(second.lat - first.lat) / kRadiansPerDegree / static_cast<double>(height), 0};
  if (projected) {
    lib.GTIFKeySet(geotiff, GTCitationGeoKey, TYPE_ASCII, 0, citation.c_str());
    setShort(geotiff, ProjectedCSTypeGeoKey, kUserDefined);
    if (mercator) {
      setShort(geotiff, ProjectionGeoKey, kUserDefined);
      setShort(geotiff, ProjCoordTransGeoKey, PIC_CT_MERCATOR);
      // The record keeps angles in radians and the keys declare degrees, hence the division here
      // and below.
      setDouble(geotiff, ProjNatOriginLatGeoKey, record.params.f64(geod_slot::kMercatorMainLatitude) / kRadiansPerDegree);
      setDouble(geotiff, ProjNatOriginLongGeoKey, first.lon / kRadiansPerDegree);
      setDouble(geotiff, ProjCenterLatGeoKey, first.lat / kRadiansPerDegree);
      setDouble(geotiff, ProjCenterLongGeoKey, first.lon / kRadiansPerDegree);
      setDouble(geotiff, ProjScaleAtNatOriginGeoKey, 1.0);
      setDouble(geotiff, ProjFalseEastingGeoKey, 0.0);
      setDouble(geotiff, ProjFalseNorthingGeoKey, 0.0);
    } else {
      setShort(geotiff, ProjectionGeoKey, projectionCode);
    }
    GTIFDefn definition;
    double xs[2] = {first.lon / kRadiansPerDegree, second.lon / kRadiansPerDegree};
    double ys[2] = {first.lat / kRadiansPerDegree, second.lat / kRadiansPerDegree};
    // GTIFGetDefn reads back the keys set above, so those have to be complete by this point. The
    // second call then turns the two corners in place from degrees into model coordinates.
    if (lib.GTIFGetDefn(geotiff, &definition) && lib.GTIFProj4FromLatLong(&definition, 2, xs, ys)) {
      tie[3] = xs[0];
      tie[4] = ys[0];
      // Model units per pixel: corners 5000 m apart over 1000 pixels give 5.
      scale[0] = std::fabs(xs[1] - xs[0]) / static_cast<double>(width);
      scale[1] = std::fabs(ys[1] - ys[0]) / static_cast<double>(height);
    }
  } else {
    lib.GTIFKeySet(geotiff, GeogCitationGeoKey, TYPE_ASCII, 0, citation.c_str());
  }
  lib.TIFFSetField(tiff, TIFFTAG_GEOTIEPOINTS, 6, tie);
  lib.TIFFSetField(tiff, TIFFTAG_GEOPIXELSCALE, 3, scale);
  // The keys cannot carry all that a record holds, so its bytes go along in the private tag, where
  // ownRecord looks for them.
  const auto stored = geodWriteProjection(record);
  lib.TIFFSetField(tiff, PIC_TIFF_RECORD_TAG, static_cast<std::uint32_t>(stored.size()), stored.data());
  // Until this call the keys exist in the key set alone; it moves them into the TIFF's tags, so it
  // must come before the set is freed.
  lib.GTIFWriteKeys(geotiff);
  lib.GTIFFree(geotiff);
  return true;
}
