// Kit maps with relief cells (cell flag 0x100): height lines and height points
// carrying attribute 17550, an object without it, and a map without relief.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace relieffixture {

inline kwtest::KitEdge kitEdge(std::vector<kwtest::KitPoint> vertices) {
  kwtest::KitEdge edge;
  edge.vertices = std::move(vertices);
  return edge;
}

// Lines of heights 100 (3 points) and 200 (2 points), a point of height 150,
// a line without a height, and a one-point line that adds nothing.
inline kwtest::KitCell reliefCell() {
  kwtest::KitCell cell;
  cell.numbers = {100.0, 200.0, 150.0};
  cell.nodes = {{500, 500}};
  cell.edges = {kitEdge({{100, 100}, {400, 200}, {900, 150}}), kitEdge({{100, 800}, {900, 850}}),
                kitEdge({{200, 300}, {300, 300}})};
  cell.features = {{1700, 0, {{17550, 3, 0}}}, {1700, 0, {{17550, 3, 1}}}, {1701, 0, {{17550, 3, 2}}},
                   {1702, 0, {{1, 1, 5}}}};
  cell.references = {{1, 1u << 8 | 2}, {2, 2u << 8 | 2}, {3, 1u << 8 | 1}, {4, 3u << 8 | 2}};
  return cell;
}

// A map with one relief cell (and a plain cell), or without relief cells.
inline std::string writeReliefMap(const kwtest::TempFolder& folder, const std::string& file, bool relief) {
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "6").key("#codepage:", "1251").extent(56, 37, 55, 38, 55.5, 37.5, 0);
  catalog.cell("c.qnm", 56, 37, 55, 38, {0, 0, 0, 0});
  if (relief) catalog.cell("rel.qnm", 56, 37, 55, 38, {0, 0, 0, 0x100});
  const std::string path = (folder.path() / file).string();
  kwtest::makeZip(path, {{"Catalog", catalog.text()}, {"c.qnm", kwtest::KitCell().bytes()},
                         {"rel.qnm", reliefCell().bytes()}});
  return path;
}

}  // namespace relieffixture
