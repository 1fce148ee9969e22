#pragma once
// The working chart every converter builds its result in: an in-memory chart
// with a Mercator projection on WGS 84, a dictionary chosen by identifier,
// and element and feature tables sized in advance from the counts of a first
// pass. While the chart loads, its feature table's format byte is 13, table
// bit 30 keeps new rows without user values and the topology only appends;
// the converter that fills the chart clears both marks and then settles the
// chart with ConvUpdateChartBounds.

#include <cstdint>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

class DictHandle;

inline constexpr std::uint32_t kConvWorkChartFormat = 13;
inline constexpr std::uint32_t kConvLoadingTableMark = 0x40000000;  // table flags bit 30
inline constexpr std::uint32_t kConvLoadingTopologyMark = 0x01;     // topology flag bit 0
inline constexpr int kConvWorkChartResolution = 1000;               // what the readers pass

// Feature rows for P points, L lines, A areas and R further rings:
// ((P + L + A) * 3 / 2 + R) / 256 + 1, times 256.
std::int32_t ConvWorkChartRows(std::int64_t points, std::int64_t lines, std::int64_t areas, std::int64_t rings);

// The chart registered under path (nothing is written to disk), or null
// with a "***** " message in error: the projection's origin at the given
// latitude (lowered to 85° when above) and longitude in degrees, true to
// scale at mainLat; elements and rows reserved for the counts.
_chart_* ConvCreateWorkChart(double originLat, double originLon, double mainLat, double scale,
                             std::int32_t resolution, std::int32_t dictionaryId, std::int64_t pointCount,
                             std::int64_t lineCount, std::int64_t areaCount, std::int64_t ringCount,
                             const char* path, std::string& error);

// Prepares the working chart's feature table for count objects: capacity
// (count / 256 + 1) * 256 rows, all dead, handed out by ConvNewObject. Rows
// already made are dropped, so readers reserve before they create objects.
// 0 when memory fails, else 1.
int ReserveObjectRows(ChFeatureTable* table, std::int64_t count);

// The next preallocated row made live with the class (dictionary 0, no
// attributes), or a row of ch_CreateFeature when none is left.
ChFeature* ConvNewObject(ChFeatureTable* table, std::uint16_t objectClass);

// A new object of row's class (preallocated when usePreallocated is set,
// else from ch_CreateFeature with the table's first dictionary) with row's
// attributes copied in their stored order; no geometry. Null on failure.
// A caller that copies many objects and keeps the table's largest user value
// passes it (as ch_CreateFeatureAfter takes it), so no copy walks every row.
ChFeature* ConvCopyObject(ChFeatureTable* table, const DictHandle* dictionary, std::int32_t row,
                          int usePreallocated, const std::uint32_t* largestUserValue = nullptr);

// After loading: fits the extent, writes the geographic bounds into the
// projection record, sets its wrap longitude and centre; a chart without
// projection is moved so that its extent starts at (0, 0).
void ConvUpdateChartBounds(_chart_* chart);

// The nearest live area before slot position (slot 0 is never one; position
// may be the table's count); 0 when there is none or no tables.
std::int32_t PrevLiveArea(const ChTopology* topology, std::int32_t position);
