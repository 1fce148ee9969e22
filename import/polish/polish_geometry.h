#pragma once
// Geometry services of the Polish reader: house-number positions spread
// along an edge, a line object split in two, the edge between two routing
// nodes, and the orders of address points and of node triples.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"

// A point along an edge and how many house numbers it stands for.
struct PolishHousePosition {
  std::int32_t x;
  std::int32_t y;
  std::int16_t numbers;
};

// count numbers spread evenly along the edge (from its end with reverse):
// positions at h, 2h, ... with h = length / (count + 1); several that fall on
// one segment are given as its first position (standing for all but one) and
// its last one.
std::vector<PolishHousePosition> HouseNumberPositions(std::int32_t edge, const ChTopology* topology, bool reverse,
                                                      std::int32_t count);

// The house numbers the positions stand for, from first on in steps: one
// number alone, several as the first and the last joined by arrow ("->" for
// odd and even runs, "=>" for consecutive ones).
std::vector<std::string> HouseNumberValues(std::int32_t first, std::int32_t step, const char* arrow,
                                           const std::vector<PolishHousePosition>& positions);

// The object at row keeps its line's first firstEdges edges; a new object of
// its class with all its attributes carries the rest. 1, or 0 on failure
// (nothing changed).
int SplitLineObject(_chart_* chart, std::int32_t row, std::int32_t firstEdges);

// The edge joining the two nodes, +index when it runs from A to B, -index
// from B to A; with several, the first whose identifier (not 0) equals
// roadNumber, or any non-zero identifier for a negative roadNumber. 0 when
// none.
std::int32_t EdgeBetweenNodes(_chart_* chart, std::int32_t nodeA, std::int32_t nodeB, std::int32_t roadNumber);

// The address order of two features of the chart: region, country, city,
// district, street and house number texts compared as UTF-16 units.
int ComparePolishAddresses(_chart_* chart, std::int32_t rowA, std::int32_t rowB);

// Triples of the reader's final stage, ordered by their third value.
struct PolishTriple {
  std::int32_t first;
  std::int32_t second;
  std::int32_t third;
};
int CompareThirdValue(const PolishTriple& a, const PolishTriple& b);
