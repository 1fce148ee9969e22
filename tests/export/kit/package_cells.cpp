/*
 * Builds a "Catalog" from catalogue text, puts it into the package and counts the objects of the
 * cells listed there. One parser serves both ends: its map gives the lines written to the Catalog
 * and later the names asked of the map's cell cache.
 */
#include "tests/export/kit/package_cells.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/package_runtime/zip_members.h"
#include "kwlib/workbench/map/qnm_map.h"
#include "tests/kwlib/kit/map_kit.h"

namespace export_kit {

// A line without a blank is dropped too, and a file listed twice keeps its last line. "A.qnm 47 9"
// gives the key "A.qnm" and the value "47 9".
std::map<std::string, std::string> CatalogueCellLines(const std::string& catalogue) {
  std::map<std::string, std::string> lines;
  std::istringstream in(catalogue);
  for (std::string line; std::getline(in, line);) {
    const std::size_t blank = line.find(' ');
    if (!line.empty() && line[0] != '#' && blank != std::string::npos) lines[line.substr(0, blank)] = line.substr(blank + 1);
  }
  return lines;
}

std::map<std::string, std::uint32_t> PackageCellObjects(const std::string& package, const std::string& catalogue,
                                                        const std::filesystem::path& scratch,
                                                        kwlib::workbench::QnmMap& map) {
  namespace wb = kwlib::workbench;
  kwtest::CatalogText text(true);
  text.key("#title:", "Export kit").extent(47.01, 9.49, 46.99, 9.51, 47.0, 9.5, 10000);
  for (const auto& [file, rest] : CatalogueCellLines(catalogue)) text.line(file + " " + rest);
  const std::filesystem::path catalog = scratch / "catalogue" / "Catalog";
  std::filesystem::create_directories(catalog.parent_path());
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // zipped.
  std::ofstream(catalog, std::ios::binary) << text.text();
  const std::string catalogPath = catalog.string();
  const char* paths[] = {catalogPath.c_str()};
  ConversionJob job;
  EXPECT_EQ(ZipReplaceFiles(job, package.c_str(), 1, paths), 1);
  EXPECT_EQ(map.Open(package.c_str(), nullptr, nullptr), 1);
  std::map<std::string, std::uint32_t> objects;
  for (const auto& [file, rest] : CatalogueCellLines(catalogue)) {
    wb::KwDataCell* cell = nullptr;
    EXPECT_GE(map.CellCache().GetCell(file.c_str(), &cell), 0) << file;
    auto* data = dynamic_cast<wb::CDataCell*>(cell);
    // A member that is no CDataCell gets no entry, so the result's size tells how many were read.
    if (!data) continue;
    std::uint32_t count = 0;
    // Object numbers run from 1 to objectCount inclusive.
    for (std::uint32_t r = 1; r < data->store().objectCount() + 1; ++r)
      if (cell->IsObject(r)) ++count;
    objects[file] = count;
  }
  return objects;
}

}  // namespace export_kit
