#pragma once
// Writing the routing part of a package: the router chart cut by a grid into
// cells of roads, the excluded road types separated into the sub-router with
// its yard passages, and the road types derived from short type texts.

#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/topology.h"
#include "kwlib/route/route_identity.h"

struct ConversionJob;

// Cell numbers of the router grid: column + 1000 x row.
inline constexpr std::int32_t kRouterGridRowStep = 1000;
inline constexpr std::int32_t kRouterGridLimit = 256;
inline constexpr std::int32_t kYardMark = 20111103;

// The road type of a short type text (attribute 300), 0 when unknown.
std::uint8_t RoadTypeCode(const std::string& text);

// Every object with a yard mark (147) loses 148, 102, 147 and 1662.
void ClearYardMarks(_chart_* chart);

// Cuts the router by a grid of columns x rows: grid lines split the edges,
// roads are cut where they pass from one cell to another, every line object
// gets its first edge's cell (1677) unless markCells is false (the marks
// only keep objects of different cells apart in a later tidy), and objects
// and edges are put in cell order. 0; 1 out of memory; the code of a
// failing chart-engine call. A grid outside 1..256 or of at most one inner
// crossing does nothing.
int SplitRouterGrid(_chart_* router, std::int32_t columns, std::int32_t rows, bool markCells = true);

// The router point spacing in the router's chart units (0 without a
// projection to measure it), and whether two points lie closer than a
// spacing (the sum of their distances along x and y, as the router's readers
// measure it).
double RouterPointSpacingUnits(const _chart_* router);
bool RouterPointsTooClose(const _xy_& a, const _xy_& b, double limit);
// Whether the spacing drops an inner point of an edge: it lies too close to
// the point kept before it or to the edge's end.
bool RouterInnerPointGoes(const _xy_& point, const _xy_& keptBefore, const _xy_& end, double limit);

// Drops every inner vertex of the router's edges that lies closer than the
// router point spacing to the point kept before it or to the edge's end, as
// the thinning of the source's roads does for their inner vertices: the
// vertices where the router joined a road's edges at a node of other
// objects, and the points of the streets made for addresses. The nodes stay.
// The number of vertices dropped.
std::int32_t KeepRouterPointSpacing(_chart_* router);

// Separates the roads of the excluded road types (low bytes of the list):
// with export option 0x100 they leave the router (but yard passages to a main
// road stay), without it the chart keeps only them and the No Passage lines,
// with yard marks where they meet main roads. The number of deleted objects.
int SeparateExcludedRoads(ConversionJob& job, const std::vector<std::int32_t>& excluded, _chart_* router,
                          std::uint32_t codePage, std::uint32_t options);

// Every road of type 8 takes the type that its short type text (300) names,
// when that names one.
void DeriveRoadTypesFromText(_chart_* router);

// Removes the grid cell of the first edge (1677) from every object.
void RemoveGridCellMarks(_chart_* chart);

// ---- Route index of the written router ----------------------------------------------------

// Live edges above which a router is too large (an error unless the size
// limit is lifted) and above which it is large (a warning).
inline constexpr std::int32_t kRouterEdgeLimit = 550000;
inline constexpr std::int32_t kRouterEdgeWarning = 400000;

// The router edge table: per edge slot the row of the road that uses the
// edge, plus its direction (1 to 3) x 0x1000000, plus 0x10000000 when its
// line uses the edge reversed; 0 for edges without a road. namedStreet
// tells whether a road has 148 = "#" and a name (102).
std::vector<std::uint32_t> RouterEdgeTable(_chart_* router, bool* namedStreet);

// The threads the router's copy and its route index read their charts on:
// the builders' threads, or one when the export runs on one. What they make
// is the same with any number.
unsigned RouterReadingThreads(const ConversionJob& job);

// Builds the edge cache and the edge and turn data of the written router,
// writes them beside the package ("<base>.nch", "<base>.nxi") and adds them
// to it; failures are printed with their error numbers.
void AddRouterIndexFiles(ConversionJob& job, _chart_* router, const std::vector<std::uint32_t>& edgeTable,
                         const RouteMapIdentity& identity, const std::string& basePath, const char* packagePath);

// Builds the yard graph of the sub-router over the written router's
// topology and adds "<base>.nxy" to the package; false (after its message)
// when it cannot.
bool AddYardGraphFile(ConversionJob& job, _chart_* subRouter, const ChTopology* router,
                      const RouteMapIdentity& identity, const std::string& basePath, const char* packagePath);

// The number of grid columns and rows: 0 (no grid) for a grid size of 1 or
// less; 8 when the source has fewer than 10000 live edges, 16 when fewer
// than 50000, else the grid size.
std::int32_t RouterGridSize(std::int32_t sourceLiveEdges, std::int32_t gridSize);

// Prints "*** <name> contains %d edges" (with the error number) above the
// limit unless unlimited, followed by what to do about it (the country job),
// else "* warning: <name> contains %d edges" above the warning size.
void CheckRouterEdges(ConversionJob& job, const char* name, std::int32_t liveEdges, bool unlimited, int errorNumber);

// The number of live edges of a chart.
std::int32_t LiveEdgeCount(const _chart_* chart);
