#pragma once
// The packaged-map test kit: small test maps written from the published
// layouts (the catalogue text, the own container's directory and tables),
// never through the product's own writers, so readers are tested against
// the format itself. Catalogues are zipped with kwtest::makeZip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kwtest {

// A "Catalog" text, line by line; lines end with CR LF unless lfOnly.
class CatalogText {
 public:
  explicit CatalogText(bool lfOnly = false) : m_end(lfOnly ? "\n" : "\r\n") {}

  CatalogText& line(const std::string& text);
  CatalogText& key(const std::string& key, const std::string& value) { return line(key + value); }
  // "1 " and the six degree numbers ("%.5f") and the scale.
  CatalogText& extent(double north, double west, double south, double east, double centreLatitude,
                      double centreLongitude, unsigned scale);
  // A cell line: name, north, west, south, east ("%.5f") and the integers.
  CatalogText& cell(const std::string& name, double north, double west, double south, double east,
                    const std::vector<unsigned>& integers = {0, 0, 0});
  // "#layer<name>" and the rest of the line ("off poi", "poi" ...).
  CatalogText& layer(const std::string& name, const std::string& rest = "");
  const std::string& text() const { return m_text; }

 private:
  std::string m_end;
  std::string m_text;
};

// The 36-, 36- and 60-byte records of the tables, written field by field.
std::string layerRecord(std::uint32_t name, std::uint32_t wideName, std::int32_t west, std::int32_t south,
                        std::int32_t east, std::int32_t north, std::uint16_t firstGroup, std::uint16_t groupCount,
                        std::uint32_t visible, std::uint32_t poi);
std::string groupRecord(std::int32_t firstScale, std::int32_t secondScale, std::int32_t priority, std::uint32_t name,
                        std::int32_t west, std::int32_t south, std::int32_t east, std::int32_t north,
                        std::uint16_t firstCell, std::uint16_t cellCount);
std::string cellRecord(std::uint32_t name, std::int32_t west, std::int32_t south, std::int32_t east,
                       std::int32_t north, std::uint32_t flags, std::uint32_t memberOffset, std::uint32_t memberSize);

std::string u32Bytes(std::uint32_t value);
std::string u16Bytes(std::uint16_t value);
std::string i32Values(const std::vector<std::int32_t>& values);
std::string wideText(const std::u16string& text);  // UTF-16LE with its zero unit

// An own container: the 132-byte header with the eight table pairs at 24-87
// and the flags at 88, the tables in order, then the member bytes (their
// offsets in the cell records are counted from memberBase(), where members
// begin).
struct KwmapTables {
  std::string layers, groups, cells, nameIndex, texts, wide, values, maps;
  std::uint32_t headerFlags = 0;
  std::string members;

  // The file offset at which the members will stand.
  std::uint32_t memberBase() const;
  std::string bytes() const;
};

// A small container's tables: one layer, one group of two cells, the name
// index of two cells, the pools ("Pellmark" first in the wide one) and a value
// table of that many slots with slot 44 at text 13 and the extent 10, 20,
// 30, 40 (west, south, east, north); the cells and members are the caller's.
KwmapTables smallKwmapTables(const std::string& texts, std::size_t slots);

}  // namespace kwtest
