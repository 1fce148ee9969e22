/*
 * Builds small work charts from the source chart and passes them to the cell saver as package
 * members of their own. SaveBackgroundAndCoverage obtains an outline, from a chosen object or from
 * the chart's extent, stores it as a closed line object, and on request turns a duplicate of that
 * chart into a filled area. SaveDistricts copies the district areas with a few of their texts into
 * a separate chart. In both, a chart is closed here while it is still being built and something
 * goes wrong, and is left to SaveLayerCells once it is handed over. Errors are recorded in the job
 * by number and reported as text.
 */
#include "export/layers/special_layers.h"

#include <algorithm>
#include <vector>

#include "appcore/export_options.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/plane_math.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/cells/cell_member.h"
#include "export/cells/cell_saver.h"
#include "export/cells/layer_cell_copy.h"
#include "export/chart_edits/chart_tidy.h"
#include "export/chart_edits/element_copy.h"
#include "export/job/export_codes.h"
#include "export/job/export_state.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection.h"

namespace {

constexpr std::uint32_t kSpecialLayerTidy = 31;
constexpr std::int32_t kSpecialLayerLongestEdge = 32768;
constexpr std::int32_t kDistrictObjectClass = city_plan::kClassDistrict;
constexpr std::int16_t kDistrictShortType = city_plan::kAttrShortTypeCode;
// Read from the source district under this code, but stored in the cell under the style code.
constexpr std::int16_t kDistrictStyleSource = city_plan::kAttrNameOfLineOrArea;
constexpr std::int32_t kBackgroundPatternIndex = 21;


// The code is resolved in the chart's own dictionary, so it must be one the cell dictionary knows;
// a value already present is replaced.
void setCellText(_chart_* chart, ChFeature* object, std::int16_t code, const std::u16string& text) {
  const std::vector<std::uint8_t> bytes = NationalTextBytes(text);
  ch_EditSetAttr(object, code, bytes.data(), ch_ChartDictionary(chart->featureTable, 0), chart->featureTable,
                 kChSetReplace);
}

void setCellInteger(_chart_* chart, ChFeature* object, std::int16_t code, std::int32_t value) {
  std::uint8_t bytes[4];
  // Least significant byte first: 21 is stored as 15 00 00 00 in hexadecimal. The cast to unsigned
  // keeps the shift well defined for negative values.
  for (int k = 0; k < 4; ++k) bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * k));
  ch_EditSetAttr(object, code, bytes, ch_ChartDictionary(chart->featureTable, 0), chart->featureTable, kChSetReplace);
}

// The outline of the coverage object, or the extent's rectangle (actual false).
std::vector<_xy_> coverageOutline(const _chart_* source, std::int32_t coverageValue, bool* actual) {
  *actual = false;
  std::vector<_xy_> points;
  // The value counts rows from 1, so 5 means row 4. A row that is missing, deleted or without
  // geometry leads to the rectangle at the end.
  const ChFeature* record = coverageValue > 0 ? ch_FeatureAt(source->featureTable, coverageValue - 1) : nullptr;
  if (record && chart::model::FeatureRow(record).isLive() && ch_FeatureHasGeometry(record)) {
    const ChTopology* t = &source->topology;
    const chart::model::Elements elements(t);
    const chart::model::FeatureRow feature(record);
    const std::int32_t index = feature.geometryIndex();
    std::int32_t ringIndex = 0;
    std::uint32_t ringKind = 0;
    // A line object is its own ring. For an area the first reference is taken as the ring, and
    // further references are ignored.
    if (feature.geometryElementKind() == kChKindLine) {
      ringIndex = index;
    } else if (feature.geometryElementKind() == kChKindArea && elements.areas()[index].refCount() > 0) {
      const ChElementRef ring = elements.areas()[index].refs()[0];
      ringIndex = chRefIndex(ring);
      // Nonzero when the ring is a single edge, 0 when it is a line; the size and the outline call
      // below both depend on this.
      ringKind = ring & kChKindEdge;
    }
    // Index 0 means no ring was found, as with a point object or an area without references.
    if (ringIndex > 0) {
      const std::int32_t room = ringKind ? elements.edges()[ringIndex].vertexCount() + 1
                                         : ch_LinePointCount(t, ringIndex);
      points.resize(static_cast<std::size_t>(std::max(room, 2)));
      // The buffer is sized beforehand from the ring's own count and then cut to the number of
      // points delivered; a negative result leaves it empty.
      const std::int32_t n = ch_GetRingOutline(points.data(), t, ringIndex, ringKind);
      points.resize(static_cast<std::size_t>(std::max(n, 0)));
      *actual = n >= 4;
      if (*actual) return points;
    }
  }
  const ChTopology& t = source->topology;
  // Five points, the first repeated to close the ring. The upper sides lie one unit inside the
  // extent: from 0 to 1000 the far corner is 999, 999.
  return {{t.xmin, t.ymin}, {t.xmax - 1, t.ymin}, {t.xmax - 1, t.ymax - 1}, {t.xmin, t.ymax - 1}, {t.xmin, t.ymin}};
}

// The closed line of the outline: a node at its first point, an edge back
// to it; the line's index or 0.
std::int32_t outlineLine(ChTopology* topology, const std::vector<_xy_>& points) {
  std::int32_t node = 0, edge = 0, line = 0;
  if (points.size() < 2 || ch_CreateNode(topology, &node, points[0]) != CH_OK) return 0;
  // The first and last points are represented by the node, so the edge stores those between them:
  // the five points of a rectangle leave three.
  const auto inner = static_cast<std::int32_t>(points.size()) - 2;
  // The edge starts and ends at the same node, which closes the ring even if the last point
  // differs from the first. Pieces made before a failure stay in the topology; the caller closes
  // the chart then.
  if (ch_CreateEdge(topology, &edge, node, node, inner, inner > 0 ? points.data() + 1 : nullptr, nullptr) != CH_OK)
    return 0;
  const ChElementRef ref = chMakeRef(edge, 0);
  return ch_CreateLine(topology, &line, 1, &ref) == CH_OK ? line : 0;
}

// Expects a duplicate of the coverage chart, with its outline still held by a line object. The
// chart is closed here on failure and otherwise goes to SaveLayerCells, so the caller must not use
// it afterwards.
void writeBackground(ConversionJob& job, const char* packagePath, ToolHeap* heap, _chart_* background,
                     std::uint32_t options, std::string& catalogue) {
  ChFeatureTable* table = background->featureTable;
  const chart::model::FeatureRows rows(table);
  std::int32_t line = 0;
  for (std::int32_t row = 0; row < rows.rowCount() && line == 0; ++row) {
    if (!rows[row].isLive()) continue;
    // The line's index has to be read before its object is deleted, because the line itself is
    // used again as the ring of the new area.
    if (rows[row].geometryElementKind() == kChKindLine) line = rows[row].geometryIndex();
    ch_DeleteFeature(background, row);
  }
  std::int32_t area = 0;
  const ChElementRef ring = chMakeRef(line, 0);
  ChFeature* object = nullptr;
  // The order matters: without a line the chain stops before an area is built on index 0, and the
  // object is created after the area exists.
  if (line == 0 || ExportStepFails(job, ExportFaultStep::kBackgroundConstruction) ||
      ch_CreateArea(&background->topology, &area, 1, &ring) != CH_OK ||
      !(object = ch_CreateFeature(export_codes::kAreaObject, table, ch_ChartDictionary(table, 0)))) {
    SetExportErrorNumber(job, 34);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot create background");
    Load_CloseChart(background);
    return;
  }
  // The row number is kept instead of the pointer, and the record is looked up again after each
  // change to the table.
  const std::int32_t row = ch_FeatureRow(table, object);
  setCellText(background, object, export_codes::kColour, u"#EDEAE2");
  setCellInteger(background, ch_FeatureAt(table, row), static_cast<std::int16_t>(export_codes::kPatternIndex),
                 kBackgroundPatternIndex);
  const ChElementRef geometry = chMakeRef(area, kChKindArea);
  // This call reports success as 0, unlike the creation calls above that are compared with CH_OK
  // or null.
  if (ch_SetFeatureGeometry(ch_FeatureAt(table, row), 1, &geometry, background) != 0) {
    SetExportErrorNumber(job, 34);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot create background");
    Load_CloseChart(background);
    return;
  }
  SaveLayerCells(job, packagePath, kBackgroundCellLimit, heap, background, 0, 0, 0, 2, catalogue, options, false,
                 nullptr);
}

}  // namespace

void SaveBackgroundAndCoverage(ConversionJob& job, const char* packagePath, const char* workFolder, ToolHeap* heap,
                               _chart_* source, std::int32_t coverageValue, std::uint32_t options,
                               std::string& catalogue) {
  if (!source || !source->featureTable || !chart::model::Elements(&source->topology).present()) return;
  bool actual = false;
  // The flag is kept until the coverage has been written: a rectangle still gives a valid member,
  // followed by a warning.
  std::vector<_xy_> points = coverageOutline(source, coverageValue, &actual);
  const std::string folder = workFolder ? workFolder : "";
  std::string error;
  _chart_* coverage = CreateCellWorkChart(source, (folder + "/Coverage").c_str(), 0, 1, 0, error);
  if (!coverage) {
    SetExportErrorNumber(job, 31);
    ConvPrint(job, error.c_str());
    return;
  }
  const GeodProjection& p = *source->projection;
  // Thinning distance in chart units: 100 units per mm at scale 10000 give 100 * 1000 / 10000 =
  // 10. A scale of 0, or a quotient below 1, gives 0 and the outline is left as it is.
  const auto tolerance = static_cast<std::int32_t>(p.scale != 0 ? p.unitsPerMm * 1000 / p.scale : 0);
  if (tolerance > 0) {
    // The points are thinned in place, and the returned count cuts off the unused tail.
    points.resize(static_cast<std::size_t>(
        ThinByDistance(heap, static_cast<std::int32_t>(points.size()), points.data(), tolerance)));
  }
  // The repeated last point is left out of the test. Turning -1 is reversed to 1, which keeps the
  // ring closed since both ends are the same point; another result, including three points or
  // fewer, gives a warning but does not stop the export.
  const int turning = points.size() > 3 ? ch_PointsTurning(points.data(), static_cast<std::int32_t>(points.size()) - 1) : 0;
  if (turning == -1) std::reverse(points.begin(), points.end());
  else if (turning != 1)
    ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral, "coverage has incorrect geomtery");

  ChFeatureTable* table = coverage->featureTable;
  // A line index of 0 stands for failure here, whether forced by the step test or returned by
  // outlineLine, and leads to the common error exit below.
  const std::int32_t line =
      ExportStepFails(job, ExportFaultStep::kCoverageConstruction) ? 0 : outlineLine(&coverage->topology, points);
  ChFeature* object = line ? ch_CreateFeature(export_codes::kLineObject, table, ch_ChartDictionary(table, 0)) : nullptr;
  bool made = object != nullptr;
  if (made) {
    const std::int32_t row = ch_FeatureRow(table, object);
    const std::string style = kCoverageStyle;
    setCellText(coverage, object, export_codes::kStyle, std::u16string(style.begin(), style.end()));
    const ChElementRef geometry = chMakeRef(line, kChKindLine);
    made = ch_SetFeatureGeometry(ch_FeatureAt(table, row), 1, &geometry, coverage) == 0;
  }
  // The filling is ended even when the object could not be made; the result is tested afterwards.
  EndWorkChartFill(coverage);
  ConvUpdateChartBounds(coverage);
  if (!made) {
    SetExportErrorNumber(job, 32);
    ConvReport(job, ConvSeverity::kError, ConvCode::kCannotCreate, "cannot create coverage");
    Load_CloseChart(coverage);
    return;
  }
  // Duplicated before tidying and edge splitting, so the background starts from the outline as
  // built, and before the coverage chart is handed over for saving.
  _chart_* background = (options & export_options::kBackground)
                            ? Load_DuplicateChart(coverage, (folder + "/Bkg").c_str())
                            : nullptr;
  TidyChart(job, coverage, kSpecialLayerTidy, false);
  ch_SplitLongEdges(coverage, kSpecialLayerLongestEdge);
  std::string discarded;
  // The catalogue lines go into a string that is thrown away, which keeps the coverage out of the
  // catalogue.
  SaveLayerCells(job, packagePath, kWholeChartLimit, heap, coverage, 0, 0, 0, 0, discarded, options, false, nullptr);
  if (!actual) ConvReport(job, ConvSeverity::kWarning, ConvCode::kCannotCreate, "cannot create actual coverage");
  // Without the option, or when no duplicate resulted, the coverage alone is written and nothing
  // is reported.
  if (background) writeBackground(job, packagePath, heap, background, options, catalogue);
}

int SaveDistricts(ConversionJob& job, const char* packagePath, _chart_* source, ToolHeap* heap, const char* workFolder,
                  std::uint32_t options) {
  DictHandle* cells = ch_DictionaryById(kCellDictionaryId);
  // Tested before the source is looked at, so a missing dictionary is a fatal error even for a
  // chart without districts.
  if (!cells) {
    SetExportErrorNumber(job, 12);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kDictionary, "no dictionary for Districts");
    return 0;
  }
  if (!source || !source->featureTable || !chart::model::Elements(&source->topology).present()) return 0;
  ChFeatureTable* table = source->featureTable;
  const chart::model::FeatureRows rows(table);
  std::int64_t districts = 0;
  // Counts live districts whether or not they can be copied, so the chart may be created for more
  // objects than it ends up with.
  for (std::int32_t row : rows.liveRows())
    if (rows[row].classCode() == kDistrictObjectClass) ++districts;
  if (districts == 0) return 0;
  const std::string path = std::string(workFolder ? workFolder : "") + "/Districts";
  std::string error;
  _chart_* chart = CreateCellWorkChart(source, path.c_str(), 0, 0, districts, error);
  if (!chart) {
    SetExportErrorNumber(job, 15);
    ConvPrint(job, error.c_str());
    return 0;
  }
  // Both steps are tested with the chart already open, so it is closed before the error is
  // recorded: 13 for the first step, 14 for the second.
  for (const auto& [step, number] : {std::pair{ExportFaultStep::kCellTextBuffer, 13},
                                     std::pair{ExportFaultStep::kCellElementMaps, 14}}) {
    if (!ExportStepFails(job, step)) continue;
    Load_CloseChart(chart);
    SetExportErrorNumber(job, number);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kNoMemory, "no memory for Districts");
    return 0;
  }
  const chart::model::Elements elements(&source->topology);
  // Element indexes start at 1, so a topology with 10 nodes needs 11 slots for index 10 to fit.
  const auto slots = [&](std::uint32_t kind) { return static_cast<std::size_t>(elements.count(kind)) + 1; };
  std::vector<std::int32_t> nodes(slots(kChKindNode)), edges(slots(kChKindEdge)), lines(slots(kChKindLine)),
      areas(slots(kChKindArea));
  // One set of maps, zero at first, serves the whole loop, so that CopyElement can recognise
  // elements already copied for an earlier district, such as a shared border.
  const ElementMemo memo{nodes.data(), edges.data(), lines.data(), areas.data()};
  bool failed = false;
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    const chart::model::FeatureRow record = rows[row];
    if (!record.isLive() || record.classCode() != kDistrictObjectClass) continue;
    // The low byte of the geometry reference holds the element kind. Districts that are not areas
    // or carry no attributes are passed over without counting as a failure.
    if ((record.geometry() & 0xFF) != kChKindArea || !record.attributes()) continue;
    const std::int32_t area = CopyElement(&source->topology, kChKindArea, record.geometryIndex(), &chart->topology, memo);
    ChFeature* object = area ? ConvNewObject(chart->featureTable, export_codes::kAreaObject) : nullptr;
    // One district that cannot be copied does not end the loop; the failure is reported once after
    // it.
    if (!object) {
      failed = true;
      continue;
    }
    const std::int32_t cellRow = ch_FeatureRow(chart->featureTable, object);
    int kept = 0;
    // Source code and cell code of the texts to carry over. The first two keep their code, the
    // third changes to the style code.
    for (const auto& [from, to] : {std::pair{export_codes::kName, export_codes::kName}, std::pair{kDistrictShortType, kDistrictShortType},
                                   std::pair{kDistrictStyleSource, export_codes::kStyle}}) {
      const std::optional<std::u16string> text = ConvObjAttrWide(ch_FeatureAt(table, row), from, kConvAnsiCodePage);
      if (!text) continue;
      setCellText(chart, ch_FeatureAt(chart->featureTable, cellRow), to, *text);
      ++kept;
    }
    // An object without one of the three texts is removed. Its copied area remains in the topology
    // until the purge below.
    if (kept == 0) {
      ch_DeleteFeature(chart, cellRow);
      continue;
    }
    const ChElementRef geometry = chMakeRef(area, kChKindArea);
    if (ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, cellRow), 1, &geometry, chart) != 0) failed = true;
  }
  // Recorded as a fatal error, yet the function goes on and saves the districts that were copied.
  if (failed) {
    SetExportErrorNumber(job, 16);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kGeneral, "error copying Districts");
  }
  EndWorkChartFill(chart);
  // Reached with nothing left when the districts were skipped, failed or lost their object for
  // want of texts; no member is written then.
  if (ch_FeatureCount(chart->featureTable) == 0) {
    Load_CloseChart(chart);
    return 0;
  }
  // Areas copied for objects that were deleted or not created have no owner, so they are dropped
  // before the bounds are updated and the chart is tidied.
  ch_PurgeUnused(&chart->topology);
  ConvUpdateChartBounds(chart);
  TidyChart(job, chart, kSpecialLayerTidy, false);
  ch_SplitLongEdges(chart, kSpecialLayerLongestEdge);
  std::string discarded;
  // The lines are discarded, so the districts do not appear in the catalogue, and the saver's
  // result becomes the result here.
  return SaveLayerCells(job, packagePath, kWholeChartLimit, heap, chart, 0, 0, 0, 0, discarded, options, false,
                        nullptr);
}
