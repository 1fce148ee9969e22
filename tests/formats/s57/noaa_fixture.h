#pragma once
// The NOAA cell of tests/data/s57/ in a test's own folder with a catalogue
// our writer makes, and the counts GDAL gives for it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "formats/s57catalog/s57_catalog.h"
#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"

namespace noaa_test {

// "<class> <count>" lines of a fixture file of tests/data/s57/.
inline std::map<std::string, int> classCounts(const char* fixture) {
  std::ifstream in(kwtest::testDataDir() / "s57" / fixture);
  std::map<std::string, int> counts;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t blank = line.find(' ');
    counts[line.substr(0, blank)] = std::stoi(line.substr(blank + 1));
  }
  return counts;
}

// Writes CATALOG.031 listing the folder's base cell and its updates 1 to last.
inline void writeCatalogue(const iso8211_test::TempFolder& folder, int last) {
  S57Catalog* catalog = S57Cat_CreateExchangeSet31(folder.file("CATALOG.031").c_str());
  ASSERT_TRUE(catalog);
  const double bounds[4] = {0.82, -2.14, 0.83, -2.13};
  ASSERT_EQ(S57Cat_AddFile(catalog, folder.file("US5WA22M.000").c_str(), S57CAT_FILE_CELL, nullptr, bounds), 0);
  for (int n = 1; n <= last; ++n) {
    ASSERT_EQ(S57Cat_AddFile(catalog, folder.file("US5WA22M.00" + std::to_string(n)).c_str(), S57CAT_FILE_DATA, nullptr, nullptr), 0);
  }
  ASSERT_EQ(S57Cat_Write(catalog), 0);
  S57Cat_Free(catalog);
}

// Copies the base cell and its four updates into the folder; with a
// catalogue listing updates 1 to listed when listed is not negative.
inline void copyCell(const iso8211_test::TempFolder& folder, int listed = 4) {
  for (int n = 0; n <= 4; ++n) {
    const std::string name = "US5WA22M.00" + std::to_string(n);
    std::filesystem::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / name, folder.file(name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  if (listed >= 0) writeCatalogue(folder, listed);
}

}  // namespace noaa_test
