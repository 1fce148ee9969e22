#pragma once
// Catalogue files for the tests: CATD fields of one's own choosing written
// into a catalogue DDR file.

#include <fstream>
#include <string>
#include <vector>

#include "formats/s57catalog/s57_catalog.h"
#include "support/tool/options.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/option_scope.h"

namespace catalog_test {

using iso8211_test::Bytes;
using iso8211_test::FT;
using iso8211_test::UT;

struct CatalogDeleter {
  void operator()(S57Catalog* catalog) const { S57Cat_Free(catalog); }
};
using CatalogPtr = std::unique_ptr<S57Catalog, CatalogDeleter>;

using formats_test::OptionScope;

inline void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A catalogue file whose records carry the given CATD fields.
inline void writeCatalogFile(const std::string& path, const std::vector<Bytes>& catdFields) {
  std::vector<iso8211_test::RecordFields> records;
  for (const Bytes& field : catdFields) records.push_back({{"CATD", field}});
  writeFile(path, iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CATALOG, records));
}

// A CATD field of an edition 3 catalogue.
inline Bytes catd(int rcid, const std::string& file, const std::string& impl, const std::string& bounds,
                  const std::string& crc, const std::string& comment) {
  char head[16];
  std::snprintf(head, sizeof head, "CD%010d", rcid);
  return Bytes(head) + file + UT + UT + "V01X01" + UT + impl + bounds + crc + UT + comment + UT + FT;
}

}  // namespace catalog_test
