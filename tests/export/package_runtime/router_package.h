#pragma once
// Test helper: packages made of a kit catalogue and kit cells (run-time
// chart files written from the layout), with a router cell whose roads are
// one-edge features of class 1652 carrying a direction (1651) and a class
// (1653), and No Passage lines over two edges.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/zip_fixture.h"

namespace routerpackage {

struct Road {
  std::vector<kwtest::KitPoint> vertices;
  std::int32_t direction = 1;
  std::int32_t classNumber = 5;
};

// A cell of one edge per road (edges 1..n, features 0..n-1, references
// 1..n) and then No Passage lines (from, to as signed edges).
inline kwtest::KitCell routerCell(const std::vector<Road>& roads,
                                  const std::vector<std::pair<std::int32_t, std::int32_t>>& noPassages = {}) {
  kwtest::KitCell cell;
  for (const Road& road : roads) {
    cell.edges.push_back(kwtest::KitEdge{road.vertices, {}, false, {}});
    kwtest::KitFeature feature;
    feature.classCode = 1652;
    feature.attributes = {{1651, 6, static_cast<std::uint32_t>(road.direction)},
                          {1653, 6, static_cast<std::uint32_t>(road.classNumber)}};
    cell.features.push_back(feature);
    cell.references.push_back(kwtest::KitReference{static_cast<std::int32_t>(cell.features.size()),
                                                   static_cast<std::uint32_t>(cell.edges.size()) << 8 | 2});
  }
  for (const auto& [from, to] : noPassages) {
    auto word = [](std::int32_t e) { return static_cast<std::uint32_t>(e < 0 ? -e : e) << 8 | 2 | (e < 0 ? 0x10u : 0u); };
    cell.lines.push_back(kwtest::KitLine{{word(from), word(to)}, false});
    kwtest::KitFeature feature;
    feature.classCode = 1652;
    feature.attributes = {{1651, 6, 4}};
    cell.features.push_back(feature);
    cell.references.push_back(kwtest::KitReference{static_cast<std::int32_t>(cell.features.size()),
                                                   static_cast<std::uint32_t>(cell.lines.size()) << 8 | 4});
  }
  return cell;
}

// A catalogue with the header keys and a router cell line "@rt.qnm" (or the
// cell names given).
inline kwtest::CatalogText catalog(const std::vector<std::string>& cells = {"@rt.qnm"}) {
  kwtest::CatalogText text;
  text.key("#title:", "Testland").key("#loctitle:", "Testlandia").key("#copyright:", "(c) the testers");
  text.key("#version:", "7").key("#subversion:", "2").key("#scale:", "25000").key("#codepage:", "1251");
  text.extent(47.5, 9.0, 47.0, 10.0, 47.25, 9.5, 25000);
  for (const std::string& name : cells) text.cell(name, 47.4, 9.1, 47.1, 9.9);
  return text;
}

inline bool writePackage(const std::filesystem::path& path, const kwtest::CatalogText& text,
                         std::vector<std::pair<std::string, std::string>> members) {
  members.insert(members.begin(), {"Catalog", text.text()});
  return kwtest::makeZip(path.string(), members);
}

}  // namespace routerpackage
