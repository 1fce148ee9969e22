/*
 * Finds where a cell lies. A catalogue entry with at least one nonzero bound wins. Failing that,
 * records are read up to the first usable SG2D field, whose first pair becomes an area of no size.
 */
#include "formats/s57/cell_area.h"

#include "formats/s57/field_reader.h"

namespace formats::s57 {

namespace {

constexpr double kRadiansPerDegree = 0.0174532925199433;

// The first SG2D field of the file holding a whole number of pairs.
bool firstPoint(Iso8211File* file, std::int32_t& x, std::int32_t& y) {
  Iso8211Record record;
  while (Iso8211_ReadRecord(file, &record)) {
    for (const Iso8211DirEntry& entry : record.entries) {
      // A pair takes 8 bytes and the field ends with one terminator byte, so lengths 9 and 17 pass
      // while 16 does not. Within a pair y is stored before x.
      if (!Iso8211_IsTag(entry.tag, "SG2D") || entry.length < 9 || (entry.length - 1) % 8 != 0) continue;
      FieldReader reader(record.fieldBytes(entry), static_cast<std::size_t>(entry.length));
      y = reader.b24();
      x = reader.b24();
      return reader.ok();
    }
  }
  return false;
}

}  // namespace

CellAreaSource S57_CellArea(const S57CatalogEntry* entry, Iso8211File* file, std::uint32_t comf, GeoArea& area) {
  if (entry && (entry->slat != 0 || entry->wlon != 0 || entry->nlat != 0 || entry->elon != 0)) {
    area = GeoArea{entry->nlat, entry->wlon, entry->slat, entry->elon};
    return kAreaFromCatalog;
  }
  std::int32_t x = 0;
  std::int32_t y = 0;
  if (!file || comf == 0 || !firstPoint(file, x, y)) return kNoArea;
  const double lat = y / static_cast<double>(comf) * kRadiansPerDegree;
  const double lon = x / static_cast<double>(comf) * kRadiansPerDegree;
  area = GeoArea{lat, lon, lat, lon};
  return kAreaFromFirstPoint;
}

}  // namespace formats::s57
