#pragma once
// Cutting an oversized cell chart: its size estimate, the zone polygons (area
// objects of class 1653 whose style text is one character "0" to "4") that
// halve it along the middle of its longer side, and the extraction of one
// zone into a chart of its own.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"

struct ConversionJob;

// Estimated bytes of a chart in memory: 8 per live edge, every edge's
// vertices at 8 each plus 16, 5 per line reference and per ring plus 16 per
// line and area, and every live object's packed attribute values. With
// above, the count stops as soon as it passes that: what it has then counted
// (more than above) is answered, for a caller that only asks whether the
// chart is bigger.
std::uint32_t EstimateChartSize(const _chart_* chart, std::uint64_t above = UINT64_MAX);
// The same estimate for the given objects of a chart with their geometry
// before they are copied out of it: an edge counts once per object using it.
std::uint64_t EstimateObjectsSize(const _chart_* chart, std::int32_t count, const std::int32_t* rows);

// Deletes every zone polygon (elements stay until the next purge).
void DeleteZoneAreas(_chart_* chart);
// 1 when an object (not a zone polygon) on an edge, line or area has a box
// wider or higher than a tenth of the chart's extent.
int HasLargeObject(const _chart_* chart);
// Cuts the chart along the middle of its longer side with new edges and makes
// the zone polygons "1" and "2" (left/bottom and right/top) and two "0"
// repeating them. 1 for a vertical cut, -1 for a horizontal one, 0 on failure.
int MakeZoneAreas(ConversionJob& job, _chart_* chart);
// A zone object (class 1653, style text) on the ring r1, r2, r3 reversed,
// r4 reversed; null on failure.
ChFeature* MakeZoneArea(std::int32_t r1, std::int32_t r2, std::int32_t r3, std::int32_t r4, _chart_* chart,
                        const char* text);

// What the extraction of a zone does to the rows of the chart, planned on
// the chart before the zone's copy is made: zoneRow and area are the zone
// polygon and its area (split type 2), rows the rows the cut takes, gone the
// rows deleted outright.
struct ZoneCut {
  std::int32_t zoneRow = -1;
  std::int32_t area = 0;
  std::vector<std::int32_t> rows, gone;
};

// The second zone's cut, planned with the first's in one pass over the rows
// of the chart of, for the split type and direction given; taken while the
// chart's edit counts are still stamp. found: its zone polygon or window was.
struct PlannedZone {
  const _chart_* of = nullptr;
  int splitType = 0, direction = 0;
  bool found = false;
  std::array<std::int64_t, 4> stamp{};
  ZoneCut cut{};
};

// The chart being cut; a zone extracted with take-over leaves it empty.
// listsInBuildOrder: a copy of a zone put the chart's lists in build order
// (ReadyChartForTakeOver), and the chart is not edited between its zones'
// cuts, so the last zone's take-over needs no second ordering. For the same
// reason the first zone cut from a copy plans the second's (secondZone).
struct CellSplitState {
  _chart_* chart = nullptr;
  bool listsInBuildOrder = false;
  std::optional<PlannedZone> secondZone{};
};
// Readies a chart to be cut as its own last zone instead of a copy of it: a
// copy lists the users of each element in row order, while edits and
// compaction leave them in the order they came, and the cut follows that
// order. The lists are put in that order where they are, not built anew: a
// rebuild let go and took every list of the chart at every halving. 0, else
// what rebuilding the lists answered (the chart is then unfit).
int ReadyChartForTakeOver(_chart_* chart);
// The name of zone number `zone` at `depth` of a chart: its name less a
// trailing ".~.dcf" or ".dcf", less trailing digits, then "%02d" and the number.
std::string ZoneChartName(const char* chartName, int depth, int zone);
// Zone i of the chart: what lies in zone polygon i (split type 2), else the
// objects whose reference point lies in the zone's window. With takeOver the
// zone is cut from the chart itself (a parked chart reopened, or one readied
// by ReadyChartForTakeOver), which leaves the state, else from a copy, which
// takes the chart's lists once ReadyChartForTakeOver has ordered them. Null
// on failure (also when zone polygon i is missing).
_chart_* ExtractZone(ConversionJob& job, CellSplitState& state, int zone, int direction, int splitType, bool takeOver,
                     int depth, int zoneNumber);

// Renames the chart in the chart registry and gives it the new name: 1, or
// 0 when the registry refuses.
int RenameChart(_chart_* chart, const char* name);
