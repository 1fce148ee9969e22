/*
 * Translates both ways between EPSG codes and the geodesy library's ellipsoid indices, datum codes
 * and projection codes. Ellipsoids and datums come from two constant tables searched from the top,
 * so row order decides the answer when a value occurs twice. Apart from one code answered
 * directly, an EPSG datum is accepted only when the library's own datum row uses the ellipsoid
 * that the definition names. Projection codes are computed from zone numbers instead, with the
 * scale factor as a fallback for transverse Mercator.
 */
#include "formats/raster/geotiff_tables.h"

#include <cmath>
#include <cstring>
#include <string_view>

#include "support/geodesy/datum_table.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_slots.h"

namespace {

struct EllipsoidPair {
  int epsg;
  int index;
};
// EPSG ellipsoid codes in table order with the geodesy library's index.
constexpr EllipsoidPair kEllipsoidPairs[] = {
    {7001, 11}, {7002, 9},  {7003, 6},  {7004, 4},  {7006, 12}, {7008, 5},  {7012, 7},  {7015, 8},  {7016, 13}, {7018, 10},
    {7019, 17}, {7020, 18}, {7021, 20}, {7022, 3},  {7023, 3},  {7024, 0},  {7030, 2},  {7043, 1},  {7046, 4}};

struct DatumPair {
  int epsg;
  const char* code;
};
// EPSG datum codes with the geodesy library's datum codes, in table order.
constexpr DatumPair kDatumPairs[] = {
    {6001, "GBR"},   {6002, "IRL"},   {6003, "AUA"},   {6004, "AUG"},   {6006, "SCK"},   {6008, "NAM"},   {6012, "GNA"},
    {6015, "IND-B"}, {6016, "TIL"},   {6018, "KEA"},   {6019, "NAR-D"}, {6020, "OEG"},   {6021, "IDN"},   {6022, "KKJ"},
    {6024, "SPK"},   {6030, "EST"},   {6043, "W72"},   {6120, "EUR-B"}, {6121, "EUR-B"}, {6124, "E90"},   {6129, "FLO"},
    {6131, "ING"},   {6133, "EST92"}, {6135, "OHA"},   {6139, "PUR"},   {6140, "NAR-B"}, {6141, "EUR-S"}, {6142, "SAE"},
    {6155, "DAL"},   {6158, "NAP"},   {6159, "EUS"},   {6165, "BID"},   {6169, "AMA"},   {6175, "SLE"},   {6201, "ADI"},
    {6202, "AUA"},   {6203, "AUG"},   {6204, "AIN"},   {6205, "AFG"},   {6209, "ARF"},   {6210, "ARS"},   {6216, "BER"},
    {6219, "BUR"},   {6221, "CAI"},   {6222, "CAP"},   {6223, "CGE"},   {6224, "CHU"},   {6225, "COA"},   {6229, "OEG"},
    {6230, "EUR"},   {6238, "IDN"},   {6239, "INF"},   {6240, "INH"},   {6244, "KAN"},   {6245, "KEA"},   {6248, "PRP"},
    {6250, "LEH"},   {6251, "LIB"},   {6253, "LUZ"},   {6255, "HEN"},   {6256, "MIK"},   {6258, "W84"},   {6261, "MER"},
    {6262, "MAS"},   {6266, "MPO"},   {6267, "NAS"},   {6269, "NAR"},   {6270, "NAH"},   {6271, "NAP"},   {6277, "OGB-M"},
    {6284, "PUK"},   {6287, "QUO"},   {6291, "SAN"},   {6292, "SAP"},   {6293, "SCK"},   {6295, "SER"},   {6297, "TAN"},
    {6298, "TIL"},   {6301, "TOY"},   {6307, "NSD"},   {6309, "YAC"},   {6311, "ZAN"},   {6322, "W72"},   {6326, "W84"},
    {6601, "AIA"},   {6604, "ASM"},   {6613, "GSE"},   {6614, "QAT"},   {6615, "POS"},   {6616, "SGM"},   {6140, "NAR-B"},
    {6813, "BAT"},   {6815, "EUR-B"}};

constexpr int kEtrs89 = 6258;
constexpr int kUtmNorthBase = 16000;
constexpr int kUtmSouthBase = 16100;
constexpr int kGaussKrugerBase = 16200;
constexpr int kGaussKrugerLastZone = 5;
constexpr int kUtmZones = 60;
constexpr int kMapSysUtmNorth = -9001;
constexpr int kMapSysUtmSouth = -9002;
constexpr int kNoZone = 32767;
constexpr double kMeridianTolerance = 1e-7;
constexpr int kScaleAtNaturalOrigin = 3092;

int datumEllipsoid(const char* code) {
  const int row = Geod_FindDatumIndex(code);
  return row < 0 ? -1 : Geod_GetDatumTable()[row].ellipsoid;
}

// The zero fill guarantees the terminator: strncpy writes none after a code of five characters
// such as "EUR-B".
void setCode(char out[6], const char* code) {
  std::memset(out, 0, 6);
  std::strncpy(out, code, 5);
}

}  // namespace

int Pic_EpsgEllipsoidIndexOf(int epsgEllipsoid) {
  for (const EllipsoidPair& pair : kEllipsoidPairs) {
    if (pair.epsg == epsgEllipsoid) return pair.index;
  }
  return -1;
}

int Pic_EpsgEllipsoidIndex(const GTIFDefn& definition) { return Pic_EpsgEllipsoidIndexOf(definition.Ellipsoid); }

int Pic_EllipsoidEpsgCode(int index) {
  // Indices 3 and 4 have two rows each and the first one wins: 3 gives 7022, not 7023, and 4 gives
  // 7004, not 7046. Reordering the table would change the codes returned.
  for (const EllipsoidPair& pair : kEllipsoidPairs) {
    if (pair.index == index) return pair.epsg;
  }
  return -1;
}

// The buffer is written only when the result is 0; after any other result it still holds what the
// caller put there.
int Pic_DatumFromEpsg(const GTIFDefn& definition, char code[6]) {
  // Answered before the ellipsoid is looked at, so this datum succeeds even when the definition's
  // ellipsoid has no row in the table.
  if (definition.Datum == kEtrs89) {
    setCode(code, "W84");
    return 0;
  }
  const int ellipsoid = Pic_EpsgEllipsoidIndex(definition);
  if (ellipsoid < 0) return 1;
  bool candidates = false;
  for (const DatumPair& pair : kDatumPairs) {
    if (pair.epsg != definition.Datum) continue;
    candidates = true;
    if (datumEllipsoid(pair.code) == ellipsoid) {
      setCode(code, pair.code);
      return 0;
    }
  }
  return candidates ? 2 : 4;
}

int Pic_DatumEpsgCode(const char* code) {
  if (!code) return -1;
  const int ellipsoid = datumEllipsoid(code);
  if (ellipsoid < 0 || Pic_EllipsoidEpsgCode(ellipsoid) < 0) return -1;
  // Needed because the table lists "W84" first under 6258; the search below would return that code
  // instead of 6326.
  if (std::string_view(code) == "W84") return PIC_EPSG_WGS84_DATUM;
  for (const DatumPair& pair : kDatumPairs) {
    if (std::strcmp(pair.code, code) == 0) return pair.epsg;
  }
  return -1;
}

int Pic_ProjectionEpsgCode(const GeodProjection& record) {
  const bool utm = record.code == kGeodCodeMU;
  if (!utm && record.code != kGeodCodeSg) return -1;
  // A southern record carries the 10,000 km false northing; its centre's
  // plane x stays below 10,000 km either way, so that cannot tell.
  const int north = record.params.f64(geod_slot::kTmFalseNorthing) > 0 ? 0 : 1;
  const double meridian = record.params.f64(geod_slot::kTmCentralMeridian);
  int zone = Geod_ZoneOfLongitude(meridian);
  double zoneMeridian = Geod_ZoneCentralMeridian(zone, 6);
  if (utm) {
    zoneMeridian = Geod_UtmCentralMeridian(zone);
    // The library's zone number is 30 away from the UTM number: 2 with an eastern meridian becomes
    // 32, 40 with a western one becomes 10. The shift has to follow the meridian lookup above,
    // which takes the unshifted number.
    zone += meridian >= 0 ? 30 : -30;
  }
  // An EPSG zone code implies the zone's own meridian, so a record with a shifted one has no code.
  if (std::fabs(zoneMeridian - meridian) > kMeridianTolerance) return -1;
  if (utm && zone >= 1 && zone <= kUtmZones) return (north ? kUtmNorthBase : kUtmSouthBase) + zone;
  if (!utm && north && zone >= 0 && zone <= kGaussKrugerLastZone) return kGaussKrugerBase + zone;
  return -1;
}

int Pic_ProjectionFromEpsg(const GTIFDefn& definition, int* zone, std::uint32_t* projection, int* north) {
  int foundZone = 0;
  std::uint32_t foundProjection = 0;
  int foundNorth = 1;
  const int code = definition.ProjCode;
  bool found = true;
  // UTM zones start at 1, so the base itself is excluded, while Gauss-Krüger below accepts its
  // base as zone 0. For example 16032 is zone 32 north and 16133 is zone 33 south.
  if (code > kUtmNorthBase && code <= kUtmNorthBase + kUtmZones) {
    foundZone = code - kUtmNorthBase;
    foundProjection = kGeodCodeMU;
  } else if (code > kUtmSouthBase && code <= kUtmSouthBase + kUtmZones) {
    foundZone = code - kUtmSouthBase;
    foundProjection = kGeodCodeMU;
    foundNorth = 0;
  } else if (code >= kGaussKrugerBase && code <= kGaussKrugerBase + kGaussKrugerLastZone) {
    foundZone = code - kGaussKrugerBase;
    foundProjection = kGeodCodeSg;
  } else {
    found = false;
  }
  const bool utmZone = definition.Zone != 0 && definition.Zone != kNoZone &&
                       (definition.MapSys == kMapSysUtmNorth || definition.MapSys == kMapSysUtmSouth);
  // A UTM zone named by the map system overrides whatever the projection code gave above.
  if (utmZone) {
    foundZone = definition.Zone;
    foundProjection = kGeodCodeMU;
    foundNorth = definition.MapSys != kMapSysUtmSouth ? 1 : 0;
    found = true;
  }
  // On failure the outputs stay unwritten; on success each pointer may be null when the caller
  // does not need that value.
  if (!found) return 0;
  if (zone) *zone = foundZone;
  if (projection) *projection = foundProjection;
  if (north) *north = foundNorth;
  return 1;
}

std::uint32_t Pic_GeoTiffProjectionKind(const GTIFDefn& definition) {
  switch (definition.CTProjection) {
    case PIC_CT_TRANSVERSE_MERCATOR:
    case PIC_CT_TRANSVERSE_MERCATOR_ALASKA:
    case PIC_CT_TRANSVERSE_MERCATOR_SOUTH: {
      std::uint32_t projection = 0;
      if (Pic_ProjectionFromEpsg(definition, nullptr, &projection, nullptr)) return projection;
      // Without a known code the scale factor decides: 1.0 means Gauss-Krüger and 0.9996 means
      // UTM, each within 0.00001. A scale of 0.9999 matches neither and ends in 0. The second
      // bound keeps the index inside the fixed parameter arrays whatever count the definition
      // carries.
      for (int i = 0; i < definition.nParms && i < MAX_GTIF_PROJPARMS; ++i) {
        if (definition.ProjParmId[i] != kScaleAtNaturalOrigin) continue;
        if (std::fabs(definition.ProjParm[i] - 1.0) <= 0.00001) return kGeodCodeSg;
        if (std::fabs(definition.ProjParm[i] - 0.9996) <= 0.00001) return kGeodCodeMU;
      }
      return 0;
    }
    case PIC_CT_MERCATOR: return kGeodCodeRm;
    default: return 0;
  }
}
