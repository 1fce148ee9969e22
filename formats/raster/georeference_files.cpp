/*
 * Turns the georeference file beside a picture into a projection record and keeps the list of
 * added datums in step with it. A stored record is taken ahead of a set-up, which is decoded field
 * by field and handed to the geodesy initialisers. Either way the record then goes through one
 * last step that moves a datum shift out of it into an added datum. That list is shared with the
 * geodesy module, so an entry made here stays until it is removed by its code.
 */
#include "formats/raster/georeference_files.h"

#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "formats/raster/picture_files.h"
#include "platform/bytes/byte_io.h"
#include "support/geodesy/added_datums.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/mercator.h"

namespace {

namespace bytes = platform::bytes;

constexpr std::uint16_t kGaussKrugerByZone = 0x4167;
constexpr std::uint16_t kMercator = 0x456D;
constexpr std::uint16_t kGaussKrugerByMeridian = 0x4F67;
constexpr const char* kGxDatum = "PUK";
constexpr double kZoneOffset = 1000000.0;
constexpr int kLocalDatumCodes = 100;
constexpr int kMeridianZoneWidth = 6;

// The stored y carries its zone in the millions: 4,500,000 in zone 4 becomes 500,000 before the
// inverse. The series has to be set up first, because the inverse works from it.
GeodGeoPoint gaussKrugerPoint(const std::uint8_t* gx, int zone, double centralMeridian, double falseEasting) {
  GeodKrugerCoefficients series;
  Geod_GaussKrugerSeries(0, &series, 0.0, 0.0);
  const GeodXY point{bytes::loadF64le(gx + 10), bytes::loadF64le(gx + 18) - zone * kZoneOffset};
  GeodGeoPoint geo;
  Geod_GaussKrugerToGeo(point, &geo, centralMeridian, falseEasting, series);
  return geo;
}

// The set-up of a "._gx" record; false for another kind.
bool readGx(std::span<const std::uint8_t> file, GeodProjection* record) {
  // The fields are read at fixed offsets without a length check, the last one ending at byte 254,
  // so the caller must have tested the size.
  const std::uint8_t* gx = file.data();
  const double unitsPerMm = bytes::loadF64le(gx + 217);
  const double scale = bytes::loadF64le(gx + 225);
  switch (bytes::loadU16le(gx)) {
    case kGaussKrugerByZone: {
      const int width = static_cast<std::int16_t>(bytes::loadU16le(gx + 209));
      const int zone = static_cast<std::int16_t>(bytes::loadU16le(gx + 211));
      const double falseEasting = bytes::loadI32le(gx + 213);
      const double meridian = Geod_ZoneCentralMeridian(zone, width);
      const GeodGeoPoint centre = gaussKrugerPoint(gx, zone, meridian, falseEasting);
      Geod_InitGaussKruger(centre.lat, centre.lon, &meridian, &width, &falseEasting, scale, unitsPerMm, kGxDatum, 0.0,
                           0.0, record);
      return true;
    }
    case kMercator:
      Geod_InitMercator(bytes::loadF64le(gx + 10), bytes::loadF64le(gx + 18), bytes::loadF64le(gx + 209), scale,
                        unitsPerMm, kGxDatum, 0.0, 0.0, record);
      return true;
    case kGaussKrugerByMeridian: {
      const double meridian = bytes::loadF64le(gx + 246);
      // This kind stores no zone; the one its meridian falls in is needed to take the millions off
      // y.
      const int zone = Geod_ZoneOfLongitude(meridian);
      const double falseEasting = bytes::loadI32le(gx + 209);
      const GeodGeoPoint centre = gaussKrugerPoint(gx, zone, meridian, falseEasting);
      const int width = kMeridianZoneWidth;
      Geod_InitGaussKruger(centre.lat, centre.lon, &meridian, &width, &falseEasting, scale, unitsPerMm, kGxDatum, 0.0,
                           0.0, record);
      return true;
    }
    default: return false;
  }
}

// A shifted record gets the first free "_PCnn" datum based on its own.
bool registerLocalDatum(GeodProjection* record) {
  if (record->shiftLat == 0.0 && record->shiftLon == 0.0) return true;
  // Codes are tried in order and gaps are reused: with _PC00 and _PC02 taken, the next record gets
  // _PC01.
  for (int number = 0; number < kLocalDatumCodes; ++number) {
    char code[8];
    std::snprintf(code, sizeof code, "_PC%02d", number);
    if (Pic_FindAddedDatum(code) >= 0) continue;
    // The record's own datum has to be read before the new code overwrites it below.
    const std::string base(geodDatumText(*record));
    if (Geod_AddDatum(record->shiftLat, record->shiftLon, code, PIC_LOCAL_DATUM_NAME, base.c_str()) != 0) return false;
    // The added datum now holds the shift; left in the record as well, it would count twice.
    record->shiftLat = 0.0;
    record->shiftLon = 0.0;
    // Clearing first leaves zeros behind the code, since the copy brings no terminator.
    record->datum = {};
    std::memcpy(record->datum.data(), code, std::strlen(code));
    return true;
  }
  return false;
}

}  // namespace

int Pic_ReadPictureGeoreference(const char* basePath, GeodProjection* record) {
  if (!basePath || !record) return 1;
  const std::string base = basePath;
  const std::string bg = base + "._bg";
  const std::string gxPath = base + "._gx";
  const bool isBg = Pic_FileReadable(bg.c_str());
  if (!isBg && !Pic_FileReadable(gxPath.c_str())) return -1;
  const auto file = Pic_ReadFile(isBg ? bg.c_str() : gxPath.c_str());
  if (!file) return 1;
  if (isBg) {
    if (file->size() < kGeodProjectionSize) return 1;
    geodReadProjection(std::as_bytes(std::span(*file)).first(kGeodProjectionSize), record);
  } else if (!Pic_DecodeGx(*file, record)) {
    return 1;
  }
  // The record has been filled by now, so a result of 1 does not mean it is untouched.
  return registerLocalDatum(record) ? 0 : 1;
}

bool Pic_DecodeGx(std::span<const std::uint8_t> file, GeodProjection* record) {
  // The size test must stand before readGx, which relies on it.
  return record && file.size() >= PIC_GX_MINIMUM_BYTES && readGx(file, record);
}

int Pic_FindAddedDatum(const char* code) {
  if (!code) return -1;
  const GeodAddedDatum* list = Geod_GetDatumList();
  for (int i = Geod_GetDatumListCount() - 1; list && i >= 0; --i) {
    if (std::strncmp(list[i].code, code, sizeof list[i].code) == 0) return i;
  }
  return -1;
}

void Pic_RemoveLocalDatum(const char* code) {
  const int index = Pic_FindAddedDatum(code);
  if (index >= 0) Geod_RemoveAddedDatum(index);
}
