/*
 * Opens an in-memory Mercator chart, sizes its tables from counts, hands out feature rows while a
 * converter fills it, and settles its bounds afterwards. ConvCreateWorkChart sets up the
 * projection, opens the chart and reserves the tables, closing the chart again if that fails.
 * Reservation leaves a block of dead rows, which ConvNewObject revives in order, with the table's
 * freeRowHint as the shared position. ConvUpdateChartBounds belongs after loading, since it fits
 * the border to the elements present.
 */
#include "convert/work_chart.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "convert/conv_text.h"
#include "formats/registry/chart_border.h"
#include "formats/registry/load_library.h"
#include "formats/registry/user_loader.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
constexpr double kWorkChartMaxOriginRad = 1.4835298641951802;  // 85°

// Negative counts become 0 and oversized ones stop at the 32-bit limit instead of wrapping in the
// cast: 3000000000 becomes 2147483647.
std::int32_t clampCount(std::int64_t n) {
  return static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(n, 0), INT32_MAX));
}

// Nodes, edges, lines, areas and rows for the counts; false when memory or a
// table limit fails.
bool reserveWorkTables(_chart_& chart, std::int64_t p, std::int64_t l, std::int64_t a, std::int64_t r) {
  ChFeatureTable* table = chart.featureTable;
  if (!table) return false;
  if (!table->datasetParams) {
    table->datasetParams = chart::model::newDatasetParams();
    if (!table->datasetParams) return false;
  }
  ChTopology& topology = chart.topology;
  // Counts a node for each point, two for each line and one for each area. With 10 points, 4
  // lines, 2 areas and 1 further ring this reserves 20 nodes, 6 edges, 7 lines and 2 areas.
  if (ch_ReserveNodes(&topology, clampCount(p + 2 * l + a)) != 0) return false;
  if (ch_ReserveEdges(&topology, clampCount(l + a)) != 0) return false;
  if (ch_ReserveLines(&topology, clampCount(l + a + r)) != 0) return false;
  if (ch_ReserveAreas(&topology, clampCount(a)) != 0) return false;
  const std::int32_t rows = ConvWorkChartRows(p, l, a, r);
  // ReserveObjectRows goes to the next multiple above its count, so rows itself would cost an
  // extra step: 256 would reserve 512 rows, while 255 reserves 256. The first test also catches
  // the -1 of an overflowing count.
  if (rows <= 0 || !ReserveObjectRows(table, rows - 1)) return false;
  // The old format bits are cleared before the new format is put in. The loading marks are set
  // last, once every reservation has succeeded.
  table->flags = (table->flags & ~kChFormatTypeMask) | kConvWorkChartFormat | kConvLoadingTableMark;
  topology.flags |= kConvLoadingTopologyMark;
  return true;
}

}  // namespace

// For 100 points, 60 lines, 40 areas and 30 rings: 200 * 3 / 2 + 30 = 330, 330 / 256 + 1 = 2, so
// 512 rows. The sum is done in 64 bits, and -1 reports a result too large for a row index.
std::int32_t ConvWorkChartRows(std::int64_t points, std::int64_t lines, std::int64_t areas, std::int64_t rings) {
  const std::int64_t rows = (((points + lines + areas) * 3 / 2 + rings) / 256 + 1) * 256;
  return rows > INT32_MAX ? -1 : static_cast<std::int32_t>(rows);
}

_chart_* ConvCreateWorkChart(double originLat, double originLon, double mainLat, double scale,
                             std::int32_t resolution, std::int32_t dictionaryId, std::int64_t pointCount,
                             std::int64_t lineCount, std::int64_t areaCount, std::int64_t ringCount,
                             const char* path, std::string& error) {
  const char* name = path ? path : "";
  UserLoaderRecord record;
  record.name = name;
  record.dictionaryNumber = dictionaryId;
  record.kind = USER_LOADER_MERCATOR;
  double latRad = originLat * kDegreesToRadians;
  // Mercator northings grow without bound towards the pole, so the origin is held at the limit.
  if (latRad > kWorkChartMaxOriginRad) latRad = kWorkChartMaxOriginRad;
  const double lonRad = originLon * kDegreesToRadians;
  if (Geod_InitMercator(latRad, lonRad, mainLat * kDegreesToRadians, scale, static_cast<double>(resolution), "W84",
                        0, 0, &record.projection) != 0) {
    // The latitude is converted back after the limit was applied, so a request for 89 is reported
    // as 85; the longitude is printed as given.
    FormatStdString(error, "***** cannot initialize Mercator in coordinates %f:%f", latRad / kDegreesToRadians,
                    originLon);
    return nullptr;
  }
  _chart_* chart = UserLoaderOpenChart(name, record, UserLoaderFromRecord);
  if (!chart) {
    FormatStdString(error, "***** cannot create '%s'", name);
    return nullptr;
  }
  if (!reserveWorkTables(*chart, pointCount, lineCount, areaCount, ringCount)) {
    // The chart is already open at this point and has to be closed before null is returned. The
    // message can still use name, which does not belong to the chart.
    Load_CloseChart(chart);
    FormatStdString(error, "***** no memory for '%s'", name);
    return nullptr;
  }
  return chart;
}

int ReserveObjectRows(ChFeatureTable* table, std::int64_t count) {
  // The division rounds down and one step is added, so there is at least one step of rows and more
  // rows than count. A negative count is treated as 0.
  const std::int64_t rows = (std::max<std::int64_t>(count, 0) / kChFeatureRowStep + 1) * kChFeatureRowStep;
  if (!table || rows > INT32_MAX) return 0;
  if (ch_AllocFeatures(0, table, static_cast<std::int32_t>(rows), nullptr) != 0) return 0;
  // Every preallocated row starts dead; ConvNewObject brings them to life.
  table->liveCount = 0;
  return 1;
}

ChFeature* ConvNewObject(ChFeatureTable* table, std::uint16_t objectClass) {
  if (!table) return nullptr;
  // Rows are handed out in order: the table's free-row hint is the count
  // handed out, as no row below it is free. A row is taken only with its own
  // block still free, so two rows never share a block.
  const chart::model::FeatureRows rows(table);
  for (std::int32_t row = std::max(table->freeRowHint, 0); row < rows.rowCount() && row < rows.blockCount(); ++row) {
    if (rows.isLive(row)) continue;
    // A failed revival ends the search instead of trying the next row; the object then comes from
    // ch_CreateFeature below.
    if (!chart::model::ReviveRowOnOwnBlock(table, row, objectClass)) break;
    table->freeRowHint = row + 1;
    return ch_FeatureAt(table, row);
  }
  return ch_CreateFeature(objectClass, table, ch_ChartDictionary(table, 0));
}

ChFeature* ConvCopyObject(ChFeatureTable* table, const DictHandle* dictionary, std::int32_t row,
                          int usePreallocated, const std::uint32_t* largestUserValue) {
  ChFeature* source = ch_FeatureAt(table, row);
  if (!source || !chart::model::FeatureRow(source).hasClass()) return nullptr;
  // The class is read before the new row is made, because source may no longer be valid
  // afterwards.
  const auto objectClass = static_cast<std::uint16_t>(ch_GetFeatureCode(source));
  // usePreallocated takes precedence, and largestUserValue is then ignored. The value is read but
  // not updated, so a caller that makes several copies has to advance it between calls.
  ChFeature* copy =
      usePreallocated    ? ConvNewObject(table, objectClass)
      : largestUserValue ? ch_CreateFeatureAfter(objectClass, table, ch_ChartDictionary(table, 0), *largestUserValue)
                         : ch_CreateFeature(objectClass, table, ch_ChartDictionary(table, 0));
  if (!copy) return nullptr;
  // A new row may have moved the record array: read the source again.
  chart::model::AttrCursor cursor(ch_GetRowAttrList(row, table));
  while (cursor.next()) ch_EditSetAttr(copy, cursor.code(), cursor.data(), dictionary, table, kChSetAppend);
  return copy;
}

void ConvUpdateChartBounds(_chart_* chart) {
  if (!chart || !chart->projection) return;
  ChTopology& topology = chart->topology;
  // The border is fitted first because the geographic bounds are taken from the chart's border
  // next, and the wrap longitude may in turn come from those bounds.
  ch_FitBorder(&topology);
  GeodProjection& record = *chart->projection;
  Load_GetChartGeoBorder(chart, record.geoBounds.data());
  const double wrap = topology.xmin < 0 ? record.geoBounds[1] : record.centreLon;
  Geod_SetWrapLongitude(0, &wrap, &record);
  GeodGeoPoint centre;
  Geod_GetCentre(&centre, record);
  Geod_SetCentre(centre, &record);
  // Rebasing moves the chart, so it comes after the bounds, wrap longitude and centre have been
  // worked out.
  if (record.code == kGeodCodeSd) Load_RebaseGeographicChart(chart);
}

std::int32_t PrevLiveArea(const ChTopology* topology, std::int32_t position) {
  // To visit live areas from last to first, start with the table's count and pass each result back
  // in until 0 comes out.
  return chart::model::Elements(topology).areas().previousLive(position);
}
