#include "export/qnm_export.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "appcore/export_options.h"
#include "chart/algorithms/compaction.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/conversion_job.h"
#include "convert/object_services.h"
#include "convert/work_chart.h"
#include "export/addresses/address_member_writer.h"
#include "kwlib/search/search_file.h"
#include "export/cells/cell_zones.h"
#include "export/layers/chart_reduction.h"
#include "export/catalogue/export_description.h"
#include "export/job/export_state.h"
#include "export/job/export_texts.h"
#include "export/styles/graphic_styles.h"
#include "export/cells/layer_cell_copy.h"
#include "export/layers/layer_writer.h"
#include "export/package_finishing.h"
#include "export/job/record_orders.h"
#include "export/router/router_writer.h"
#include "export/package_runtime/zip_members.h"
#include "export/addresses/town_search.h"
#include "export/job/work_folder.h"
#include "export/job/worker_job.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/heap.h"
#include "platform/win/parallel_jobs.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_handle.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kSeparatedLevel = 50;
constexpr std::size_t kMaxDistinctLevels = 11;
constexpr std::int32_t kAbsentPriority = 0x7FFFFFFF;
constexpr std::int32_t kPriorityRangeLimit = 4001;
constexpr std::int32_t kAddressPriority = 31999;
constexpr std::int32_t kNearestScale = 0x7FFFFFFE;
constexpr std::size_t kEdgeUsersConsidered = 256;

void removeExportFile(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// Geometry kinds of a feature: its reference's element kind, 0 without.
std::uint32_t geometryOf(const ChFeature* record) {
  const chart::model::FeatureRow feature(record);
  return feature.hasGeometry() ? feature.geometryElementKind() : 0;
}

std::optional<double> exportNumber(const ChFeature* record, std::int32_t code) { return ConvNumberAttr(record, code); }

bool isHidden(const ChFeature* record) { return exportNumber(record, city_plan::kAttrHiddenMark).value_or(0) == 1; }

// The numbers the passes over all features ask of each one, read in one
// walk over its list (a look-up per number walks it once per number).
class FeatureNumbers {
 public:
  explicit FeatureNumbers(const ChFeature* record) { ConvNumberAttrs(record, kCodes, m_numbers); }
  bool hidden() const { return m_numbers[0].value_or(0) == 1; }
  std::optional<double> priority() const { return m_numbers[1]; }
  std::optional<double> level() const { return m_numbers[2]; }
  std::optional<double> lowest() const { return m_numbers[3]; }
  std::optional<double> scaMin() const { return m_numbers[4]; }
  std::optional<double> scaMax() const { return m_numbers[5]; }
  std::optional<double> roadClass() const { return m_numbers[6]; }
  std::optional<double> lowestOrLevel() const { return lowest() ? lowest() : level(); }

 private:
  static constexpr std::int32_t kCodes[] = {city_plan::kAttrHiddenMark,   city_plan::kAttrDrawingPriority,
                                            city_plan::kAttrLevelBits,    city_plan::kAttrDisplayLevel,
                                            city_plan::kAttrMinimumScale, city_plan::kAttrMaximumScale,
                                            city_plan::kAttrRoadClass};
  std::optional<double> m_numbers[std::size(kCodes)];
};
// Hidden objects leave the chart before the layers are written, all but
// no-passage marks and districts, which the later steps still look at.
bool leavesWhenHidden(int code) {
  return code != city_plan::kClassTurnRestriction && code != city_plan::kClassDistrict;
}

bool isNameClass(int code) { return code == city_plan::kClassStreetLabel || code == city_plan::kClassPlaceLabel; }
// Name objects, also those entered as street names.
bool isTextRecord(int code) { return isNameClass(code) || code == kObjectNameClass; }

// Minimum and maximum of the priorities of one kind of object.
struct PriorityRange {
  std::int32_t min = INT_MAX, max = INT_MIN;
  void add(std::int32_t value) {
    min = std::min(min, value);
    max = std::max(max, value);
  }
  bool empty() const { return min > max; }
  std::int32_t range() const { return empty() ? 0 : max - min; }
  // Rank of a priority within the kind, or past the range when absent.
  std::int32_t rank(std::int32_t priority) const {
    return priority == kAbsentPriority ? range() + 2 : priority - (empty() ? 0 : min) + 1;
  }
};

enum PriorityKind { kTextKind = 0, kPointKind, kLineKind, kAreaKind };

// A job's share of the cells' budget that lets it run only beside smaller ones.
bool isBigShare(std::uint64_t share, std::size_t limit) { return share > limit / 3; }

class QnmExport {
 public:
  QnmExport(ConversionJob& job, _chart_* chart, GraphDict_t* graph, const char* outputPath, const DictNode* rules,
            const char* language, int codePage, int cellSize, const std::int32_t* excluded, int grid,
            std::uint32_t flags)
      : m_job(job),
        m_chart(chart),
        m_graph(graph),
        m_final(outputPath ? outputPath : ""),
        m_output(StagedPackagePath(m_final)),
        m_rules(rules),
        m_language(language ? language : ""),
        m_codePage(codePage),
        m_cellSize(static_cast<std::uint32_t>(cellSize)),
        m_grid(grid),
        m_flags(flags),
        m_steps(CurrentExportSteps(job)),
        m_workFolder(ExportWorkFolder(m_final)) {
    if (excluded && excluded[0] > 0) m_excluded.assign(excluded + 1, excluded + 1 + excluded[0]);
    m_hasExcluded = excluded != nullptr;
  }

  int run();
  // The chart the export works on: the one it was given until it closes it
  // to reopen a smaller copy; null when a copy could not be reopened.
  _chart_* workChart() const { return m_chart; }

 private:
  std::int64_t nowMs() const { return ConversionClockMs(m_job); }
  void showWaitCursor() const {
    if (m_job.waitCursor) m_job.waitCursor(true);
  }
  // Ends the export: 0 after the message.
  int fail(const std::string& message) {
    if (!message.empty()) ConvPrint(m_job, message.c_str());
    return 0;
  }
  int missing(const char* step) {
    return fail(ConvFormat("***** the export step '%s' is not part of this build", step));
  }
  void timing(const char* format) {
    const std::int64_t now = nowMs();
    ConvPrint(m_job, ConvFormat(format, static_cast<int>(now - m_lastTiming)).c_str());
    m_lastTiming = now;
  }
  ChFeatureTable* table() const { return m_chart->featureTable; }
  DictHandle* dictionary() const { return ch_ChartDictionary(m_chart->featureTable, 0); }
  ChFeature* feature(std::int32_t row) const { return ch_FeatureAt(m_chart->featureTable, row); }

  int body();
  bool checkDictionary();
  bool analyse();
  void analyseFeature(ChFeature* record, std::int32_t row);
  void lendBuildingPriority(ChFeature* building, std::int32_t priority);
  void addCategory(const ChFeature* record);
  void addBackground();
  void readDescriptionAndEmbed();
  void createCellList();
  void featurePagesAhead(bool on);
  bool saveBuildings();
  bool saveHeightMarks();
  bool removeHidden();
  bool prepareScaleLevels();
  std::int32_t levelScale(const FeatureNumbers& numbers) const;
  bool reload(std::vector<std::int32_t>& rows, const char* caption);
  bool buildObjectTable();
  bool prepareLevels();
  void rankObjects();
  struct PlannedLayer {
    std::vector<std::int32_t> rows;
    int category = 0, code = 0, level = 0, splitKind = 0, number = 0;
    std::int32_t scamin = 0, scamax = 0, priority = 0;
  };
  std::vector<PlannedLayer> planMultiLevelLayers() const;
  std::vector<PlannedLayer> planSingleLevelLayers() const;
  std::vector<PlannedLayer> planLayers() const;
  bool routerBesideLayers(const std::vector<PlannedLayer>& layers) const;
  // The router written beside the layers: its job, its copied chart until it
  // is written, its result bits and catalogue line.
  struct RouterBeside {
    RouterSaveJob job;
    _chart_* chart = nullptr;
    int bits = 0;
    std::string catalogue;
  };
  void routerHandedOver(int bits, const std::string& routerCatalogue);
  bool saveLayers(std::vector<PlannedLayer>& layers);
  void startLayers();
  std::vector<std::uint64_t> estimatedShares(const std::vector<PlannedLayer>& layers, std::size_t first,
                                             std::size_t end) const;
  static std::vector<std::size_t> startOrderBesideRouter(const std::vector<std::uint64_t>& layerShares,
                                                         std::size_t routerShare, std::size_t limit);
  RouterSaveJob routerSaveJob();
  CatalogueInputs catalogueInputs() const;
  LayerSave layerSave(const PlannedLayer& layer) const;
  void layerTiming(const PlannedLayer& layer, std::int64_t before);
  bool writeLayers(std::vector<PlannedLayer>& layers, bool multiLevel);
  void writeLayersInParts(std::vector<PlannedLayer>& layers, std::size_t first, std::size_t end, unsigned threads,
                          bool multiLevel, RouterBeside* router = nullptr);
  void saveCellList();
  void saveAddresses();
  void cleanUp();
  void finishStagedPackage();
  bool settlePackage(bool complete);
  int saveRouter();

  ConversionJob& m_job;  // what the export reports to and asks of its host
  _chart_* m_chart;
  GraphDict_t* m_graph;
  // The package is built in the working folder under its own file name (the
  // writers name members and loose files after it) and takes the output
  // path only when it is complete: a killed or failed export leaves the
  // package that was there before.
  const std::string m_final;
  const std::string m_output;
  const DictNode* m_rules;
  const std::string m_language;
  int m_codePage;
  const std::uint32_t m_cellSize;
  const int m_grid;
  std::uint32_t m_flags;
  const ExportSteps m_steps;
  const std::string m_workFolder;
  std::vector<std::int32_t> m_excluded;
  bool m_hasExcluded = false;

  std::int64_t m_start = 0, m_lastTiming = 0;
  bool m_folderCreated = false;
  WorkFolderLock m_workLock;
  bool m_staged = false;
  ToolHeap* m_heap = nullptr;
  ToolHeap* m_featureHeapAhead = nullptr;  // while the first steps run
  std::unique_ptr<PoiCategoryTable> m_categories;
  int m_previousProgress = 0;
  bool m_progressSwitched = false;
  bool m_swapFailed = false;

  // Analysis.
  std::int32_t m_partCount = 0, m_districtCount = 0;
  int m_poiLevel = 0;
  std::int32_t m_descriptionRow = -1;
  std::int32_t m_highestLevel = 0, m_lowestLevel = INT_MAX;
  std::int32_t m_coverageRow = -1, m_coverageLevel = 0;
  PriorityRange m_priorities[4];
  CatalogueDescription m_description;

  _chart_* m_cellList = nullptr;
  std::string m_buildingLines, m_heightMarkLines, m_backgroundLines, m_catalogue;

  // Object table.
  std::vector<ExportObjectRecord> m_objects;
  std::vector<std::int32_t> m_levels;
  std::int32_t m_tableCoverage = 0;
  bool m_roadClassified = false;
  std::vector<std::int32_t> m_addressRows;
  std::vector<std::int32_t> m_heightMarkRows;
  int m_routerBits = 0;
  // The route index, made ahead near the layers' end when the router is
  // written beside them.
  std::unique_ptr<RouteIndexAhead> m_routeIndexAhead;
};

bool QnmExport::checkDictionary() {
  DictHandle* first = ch_ChartDictionary(table(), 0);
  if (first == nullptr || ch_ChartDictionary(table(), 1) != nullptr || Dict_GetVersion(first) % 10 != 3) {
    ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kDictionary, "unsupported dictionary, Zazo Zeva required");
    return false;
  }
  return true;
}

void QnmExport::lendBuildingPriority(ChFeature* building, std::int32_t priority) {
  const chart::model::Elements elements(&m_chart->topology);
  const std::span<const ChElementRef> rings = elements.areas()[chart::model::FeatureRow(building).geometryIndex()].refs();
  if (rings.empty()) return;
  const ChElementRef ring = rings[0];
  std::int32_t edge = chRefIndex(ring);
  if (!(ring & 2)) {
    const std::span<const ChElementRef> lineEdges = elements.lines()[edge].refs();
    if (lineEdges.empty()) return;
    edge = chRefIndex(lineEdges[0]);
  }
  std::uint32_t rows[kEdgeUsersConsidered];
  const std::int32_t count =
      ch_CopyElementFeatures(m_chart, kChKindEdge, edge, rows, static_cast<std::int32_t>(kEdgeUsersConsidered));
  for (std::int32_t k = 0; k < count; ++k) {
    ChFeature* user = feature(static_cast<std::int32_t>(rows[k]));
    if (ch_GetFeatureCode(user) != city_plan::kClassBuiltUpArea) continue;
    const auto own = exportNumber(user, city_plan::kAttrDrawingPriority);
    if (own && *own != priority)
      ConvSetObjNumber(dictionary(), user, city_plan::kAttrDrawingPriority, priority, table(), 0);
  }
}

void QnmExport::addCategory(const ChFeature* record) {
  if (m_categories->full()) return;
  char category[kCategoryTextBuffer];
  const char* text = GetPoiCategoryText(dictionary(), record, category);
  if (text == nullptr) return;
  char display[PoiCategoryTable::kEntryBytes];
  if (LookupRulesText(nullptr, display, m_rules, text, m_language.c_str(), m_codePage, true, nullptr,
                      sizeof display) &&
      m_categories->position(display) == 0)
    m_categories->add(display);
}

void QnmExport::analyseFeature(ChFeature* record, std::int32_t row) {
  const int code = ch_GetFeatureCode(record);
  if (code == city_plan::kClassBuildingPart) ++m_partCount;
  if (code == city_plan::kClassDistrict) ++m_districtCount;
  if (code == city_plan::kClassMapDescriptor && m_descriptionRow < 0) {
    m_descriptionRow = row;
    if (m_codePage == 0) m_codePage = DescriptionCodePage(dictionary(), record);
    return;
  }
  const std::uint32_t geometry = geometryOf(record);
  if (geometry != kChKindNode && geometry != kChKindLine && geometry != kChKindArea) return;
  const FeatureNumbers numbers(record);
  if (numbers.hidden()) return;
  const auto priority = numbers.priority();
  if (code == city_plan::kClassBuilding && geometry == kChKindArea && priority)
    lendBuildingPriority(record, static_cast<std::int32_t>(*priority));
  if (const auto level = numbers.level()) {
    m_highestLevel = std::max(m_highestLevel, static_cast<std::int32_t>(*level));
    if (code == city_plan::kClassMapCoverage && geometry == kChKindArea) {
      m_coverageRow = row;
      m_coverageLevel = static_cast<std::int32_t>(*level);
    }
  }
  if (const auto lowest = numbers.lowestOrLevel()) m_lowestLevel = std::min(m_lowestLevel, static_cast<std::int32_t>(*lowest));
  if (priority) {
    const PriorityKind kind = isNameClass(code) || code == city_plan::kClassAddressPoint ? kTextKind
                              : geometry == kChKindNode                                  ? kPointKind
                              : geometry == kChKindLine                                  ? kLineKind
                                                                                         : kAreaKind;
    m_priorities[kind].add(static_cast<std::int32_t>(*priority));
  }
  if (const int displayLevel = m_steps.displayLevel(record, dictionary()); displayLevel != 0) {
    m_poiLevel = std::max(m_poiLevel, displayLevel);
    addCategory(record);
  }
}

bool QnmExport::analyse() {
  for (ChFeature* record = ch_NextFeature(table(), nullptr); record; record = ch_NextFeature(table(), record)) {
    analyseFeature(record, ch_FeatureRow(table(), record));
    ConvProgressStep(m_job);
  }
  if (m_descriptionRow < 0) return fail(ConvFormat("***** no chart description in %s", m_final.c_str())), false;
  return true;
}

void QnmExport::addBackground() {
  if (m_coverageRow < 0 || m_coverageLevel != m_highestLevel) return;
  ChFeature* background = ch_CreateFeature(city_plan::kClassUnmappedArea, table(), dictionary());
  if (background == nullptr) return;
  ChFeature* coverage = feature(m_coverageRow);
  ConvSetObjAttr(dictionary(), background, city_plan::kAttrTextColour, "#EDEAE2", table(), 0);
  ConvSetObjNumber(dictionary(), background, city_plan::kAttrLineStyle, 21, table(), 0);
  ConvSetObjNumber(dictionary(), background, city_plan::kAttrLevelBits, m_highestLevel, table(), 0);
  ConvSetObjNumber(dictionary(), background, city_plan::kAttrDisplayLevel, 14, table(), 0);
  PriorityRange& areas = m_priorities[kAreaKind];
  const std::int32_t priority = (areas.empty() ? 0 : areas.min) - 1;
  ConvSetObjNumber(dictionary(), background, city_plan::kAttrDrawingPriority, priority, table(), 0);
  areas.add(priority);
  const ChElementRef geometry = chart::model::FeatureRow(coverage).geometry();
  ch_SetFeatureGeometry(background, 1, &geometry, m_chart);
}

void QnmExport::readDescriptionAndEmbed() {
  m_description = ReadCatalogueDescription(m_chart, feature(m_descriptionRow), static_cast<std::uint32_t>(m_codePage));
  if (m_description.uniqueId == 0 && m_steps.mapUniqueId) {
    m_description.uniqueId = UniqueIdOf(m_final, m_description, m_steps.mapUniqueId);
    ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kGeneral,
               ConvFormat("assigned map unique ID %u", m_description.uniqueId));
  }
  timing("TP Analysing: %d ms");
  ConvProgressStart(m_job, "Embedding graphic library ...", 1);
  EmbedGraphicStyles(m_job, m_graph, m_chart, 0);
  timing("TP Embedding graphlib: %d ms");
  static const char* const kKindNames[] = {"text", "point", "line", "area"};
  for (int kind = kTextKind; kind <= kAreaKind; ++kind)
    if (m_priorities[kind].range() >= kPriorityRangeLimit)
      ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kGeneral,
                 ConvFormat("%s priority range too big (%d - %d)", kKindNames[kind], m_priorities[kind].min,
                            m_priorities[kind].max));
  ConvProgressStep(m_job);
}

void QnmExport::createCellList() {
  if (!(m_flags & export_options::kKeepDcf)) return;
  const GeodProjection& p = *m_chart->projection;
  constexpr double kDegrees = 57.29577951308232;
  std::string error;
  m_cellList = ConvCreateWorkChart(p.initCentreLat * kDegrees, p.initCentreLon * kDegrees, p.initParam * kDegrees,
                                   p.scale, static_cast<std::int32_t>(p.unitsPerMm + 0.5), paper_chart::kDictionaryId,
                                   3000, 3000, 3000, 0, (m_workFolder + "/___CellList.dcf").c_str(), error);
  if (m_cellList == nullptr)
    ConvPrint(m_job, error.c_str());
  else if (m_cellList->projection->code == p.code) *m_cellList->projection = p;
}

bool QnmExport::reload(std::vector<std::int32_t>& rows, const char* caption) {
  if (!m_steps.removeFeaturesAndReload) return missing("RemoveFeaturesAndReload"), false;
  m_chart = m_steps.removeFeaturesAndReload(m_job, m_chart, m_workFolder.c_str(), m_heap,
                                            static_cast<std::int32_t>(rows.size()), rows.data(), m_flags, caption);
  return m_chart != nullptr;
}

// The first steps (analysis, styles, the scale limits of buildings and
// roads) add attributes to a great many objects; with threads to spare, the feature
// table heap's next pages are made ahead beside them (each page's first
// write a fault the steps would wait for). Off before the chart is saved,
// reloaded or shared with the cells' threads.
void QnmExport::featurePagesAhead(bool on) {
  if (on && ExportWorkerThreads(m_job) > 1 && !m_featureHeapAhead) {
    m_featureHeapAhead = table()->heap;
    platform::win::heapMakeChunksAhead(m_featureHeapAhead, true);
  } else if (!on && m_featureHeapAhead) {
    platform::win::heapMakeChunksAhead(m_featureHeapAhead, false);
    m_featureHeapAhead = nullptr;
  }
}

bool QnmExport::saveBuildings() {
  ConvProgressStart(m_job, "Preparing buildings ...", ch_FeatureCount(table()));
  std::vector<std::int32_t> parts, buildings, marks, kept, hidden;
  std::int32_t largestScaMin = 0;
  // Only a swapped export takes everything else out while the buildings are
  // saved; without it, a row list the size of the chart would be grown for
  // nothing (on a large chart each step of it is fresh pages to fault in).
  const bool swap = m_flags & export_options::kSwap;
  for (ChFeature* record = ch_NextFeature(table(), nullptr); record; record = ch_NextFeature(table(), record)) {
    ConvProgressStep(m_job);
    const std::int32_t row = ch_FeatureRow(table(), record);
    const int code = ch_GetFeatureCode(record);
    const std::uint32_t geometry = geometryOf(record);
    const bool visible = !isHidden(record);
    if (!visible && code != city_plan::kClassBuildingPart && leavesWhenHidden(code)) hidden.push_back(row);
    if (code == city_plan::kClassBuildingPart) {
      parts.push_back(row);
    } else if (((code == city_plan::kClassBuilding && geometry == kChKindArea) ||
                (code == city_plan::kClassBuiltUpArea && geometry == kChKindLine)) &&
               exportNumber(record, city_plan::kAttrLevelBits).value_or(-1) == m_highestLevel && visible) {
      buildings.push_back(row);
      auto scaMin = exportNumber(record, city_plan::kAttrMinimumScale);
      if (!scaMin) {
        const auto level = exportNumber(record, city_plan::kAttrDisplayLevel).value_or(m_highestLevel);
        if (const std::int32_t scale = GraphDict_GetLevelScale(m_graph, static_cast<int>(level)); scale != 0) {
          ConvSetObjNumber(dictionary(), record, city_plan::kAttrMinimumScale, scale, table(), 0);
          scaMin = scale;
        }
      }
      if (scaMin) largestScaMin = std::max(largestScaMin, static_cast<std::int32_t>(*scaMin));
    } else if (code == city_plan::kClassElevationMark && (geometry == kChKindNode || geometry == kChKindLine) &&
               exportNumber(record, city_plan::kAttrElevation) && visible) {
      marks.push_back(row);
    } else if (swap && code != city_plan::kClassMapDescriptor && code != city_plan::kClassMapCoverage) {
      kept.push_back(row);
    }
  }
  featurePagesAhead(false);
  timing("TP Prepare buildings: %d ms");
  if (!buildings.empty()) {
    if (!m_steps.saveBuildingCells) return missing("SaveBuildingCells"), false;
    const std::string sourcePath = m_chart->name ? m_chart->name : "";
    const std::string swapPath = m_workFolder + "/____~~~src_builds.dcf";
    if (swap) {
      removeExportFile(swapPath);
      if (const int code = Load_SaveChartDcf(m_chart, swapPath.c_str()); code != 0)
        return fail(ConvFormat("***** errorcode=%d saving %s%s", code, swapPath.c_str(), Load_LastSaveCause().c_str())), false;
      if (!reload(kept, "Preparing buildings ...")) return false;
    }
    m_steps.saveBuildingCells(m_job, static_cast<std::int32_t>(buildings.size()), buildings.data(), m_heap, m_chart,
                              m_output.c_str(), m_workFolder.c_str(), m_highestLevel, largestScaMin, 0, 2, m_cellSize,
                              m_buildingLines, m_flags, 0, m_cellList, true, m_partCount);
    if (swap) {
      CloseWorkChart(m_job, m_chart);
      m_chart = ReopenWorkChart(m_job, swapPath, sourcePath);
      if (m_chart == nullptr) return fail("***** cannot restore " + swapPath), false;
      removeExportFile(swapPath);
    }
    buildings.insert(buildings.end(), parts.begin(), parts.end());
    // The hidden objects leave in the same round trip through the disk: a
    // second one just for them would cost a whole save and reload of the chart.
    buildings.insert(buildings.end(), hidden.begin(), hidden.end());
    if (!reload(buildings, "Clearing buildings ...")) return false;
    timing("TP Saving buildings: %d ms");
  }
  m_heightMarkRows = std::move(marks);
  return true;
}

bool QnmExport::saveHeightMarks() {
  if (m_heightMarkRows.empty()) return true;
  if (!m_steps.saveHeightMarks) return missing("SaveHeightMarks"), false;
  if (m_steps.saveHeightMarks(m_job, m_output.c_str(), m_chart, m_heightMarkLines, m_heightMarkRows.data(),
                              static_cast<std::int32_t>(m_heightMarkRows.size()), m_workFolder.c_str(), m_flags) == 0)
    m_heightMarkLines.clear();
  return reload(m_heightMarkRows, "Clearing height marks ...");
}

bool QnmExport::removeHidden() {
  std::vector<std::int32_t> rows;
  for (ChFeature* record = ch_NextFeature(table(), nullptr); record; record = ch_NextFeature(table(), record)) {
    const int code = ch_GetFeatureCode(record);
    if (isHidden(record) && leavesWhenHidden(code)) rows.push_back(ch_FeatureRow(table(), record));
  }
  return rows.empty() || reload(rows, "Clearing hidden ...");
}

// The SCAMIN a feature at the highest level gets (0: none), from the
// numbers the pass has read of it already.
std::int32_t QnmExport::levelScale(const FeatureNumbers& numbers) const {
  if (m_lowestLevel != m_highestLevel) {
    const auto level = numbers.lowestOrLevel();
    if (!level) return 0;
    if (*level == m_lowestLevel) return kNearestScale;
    return GraphDict_GetLevelScale(m_graph, static_cast<int>(*level));
  }
  const auto roadClass = numbers.roadClass();
  return roadClass && *roadClass != 0 ? GraphDict_GetRoadClassScale(m_graph, static_cast<int>(*roadClass)) : 0;
}

bool QnmExport::prepareScaleLevels() {
  if (m_highestLevel >= kSeparatedLevel) return true;
  ConvProgressStart(m_job, "Preparing scale levels ...", ch_FeatureCount(table()));
  const bool multiLevel = m_flags & export_options::kMultiLevel;
  std::vector<std::int32_t> upper;
  if (multiLevel) ch_EditDeleteAttr(feature(m_descriptionRow), city_plan::kAttrExtraLevel, dictionary(), table());
  featurePagesAhead(true);
  for (ChFeature* record = ch_NextFeature(table(), nullptr); record; record = ch_NextFeature(table(), record)) {
    const FeatureNumbers numbers(record);
    const auto level = numbers.level();
    if (!level) continue;
    if (multiLevel) ConvProgressStep(m_job);
    if (*level != m_highestLevel) {
      if (multiLevel) upper.push_back(ch_FeatureRow(table(), record));
      continue;
    }
    if (numbers.scaMin() || numbers.scaMax()) continue;
    if (!multiLevel) {
      if (ch_GetFeatureCode(record) != city_plan::kClassRoad) continue;
      if (m_lowestLevel != m_highestLevel && numbers.lowest().value_or(-1) == m_lowestLevel) continue;
    }
    if (const std::int32_t scale = levelScale(numbers); scale != 0)
      ConvSetObjNumber(dictionary(), record, city_plan::kAttrMinimumScale, scale, table(), 0);
  }
  featurePagesAhead(false);
  if (!multiLevel) return true;
  if (!upper.empty() && !reload(upper, "Clearing upper scale levels ...")) return false;
  if (!(m_flags & export_options::kOverviewOnly)) {
    if (!m_steps.scaleLevels) return missing("QNMScaleLevels"), false;
    if (m_steps.scaleLevels(m_job, m_chart, m_graph, m_flags) != 0) return false;
  }
  timing("TP Separating scale levels: %d ms");
  return true;
}

bool QnmExport::buildObjectTable() {
  m_objects.clear();
  m_objects.reserve(static_cast<std::size_t>(ch_FeatureCount(table())));
  std::int32_t bestCoverageLevel = 0;
  for (ChFeature* record = ch_NextFeature(table(), nullptr); record; record = ch_NextFeature(table(), record)) {
    ConvProgressStep(m_job);
    const std::uint32_t geometry = geometryOf(record);
    if (geometry != kChKindNode && geometry != kChKindLine && geometry != kChKindArea) continue;
    const FeatureNumbers numbers(record);
    if (numbers.hidden()) continue;
    const std::int32_t row = ch_FeatureRow(table(), record);
    const int code = ch_GetFeatureCode(record);
    if (code == city_plan::kClassMapCoverage) {
      if (geometry == kChKindLine || geometry == kChKindArea) {
        const auto level = static_cast<std::int32_t>(numbers.level().value_or(1));
        if (level > bestCoverageLevel) {
          bestCoverageLevel = level;
          m_tableCoverage = row + 1;
        } else if (level == bestCoverageLevel) {
          m_tableCoverage = -1;
        }
      }
      continue;
    }
    const auto level = numbers.level();
    if (!level) continue;
    ExportObjectRecord object;
    object.row = row;
    object.level = static_cast<std::uint16_t>(*level);
    object.objectClass = static_cast<std::uint16_t>(code);
    if (code == city_plan::kClassStreetLabel && geometry == kChKindLine) {
      char text[4] = {};
      if (GetObjAttrText(table(), record, city_plan::kAttrInformation, text, sizeof text) &&
          std::strcmp(text, "#") == 0)
        object.objectClass = kObjectNameClass;
    }
    object.priority = static_cast<std::int32_t>(numbers.priority().value_or(kAbsentPriority));
    object.scamin = static_cast<std::int32_t>(numbers.scaMin().value_or(0));
    object.scamax = static_cast<std::int32_t>(numbers.scaMax().value_or(0));
    char category[kCategoryTextBuffer], display[PoiCategoryTable::kEntryBytes];
    if (const char* text = GetPoiCategoryText(dictionary(), record, category))
      if (LookupRulesText(nullptr, display, m_rules, text, m_language.c_str(), m_codePage, true, nullptr,
                          sizeof display))
        object.category = m_categories->position(display);
    if (std::find(m_levels.begin(), m_levels.end(), object.level) == m_levels.end()) {
      if (m_levels.size() == kMaxDistinctLevels)
        return fail(ConvFormat("***** more than %zu scale levels in %s", kMaxDistinctLevels, m_final.c_str())), false;
      m_levels.push_back(object.level);
    }
    if (code == city_plan::kClassRoad && numbers.roadClass()) m_roadClassified = true;
    m_objects.push_back(object);
  }
  if (m_objects.empty() || m_levels.empty())
    return fail("*** dataset does not contain proper objects for output (not hidden, with scale level, etc.)"), false;
  return true;
}

bool QnmExport::prepareLevels() {
  std::sort(m_levels.begin(), m_levels.end());
  if (m_levels.front() >= kSeparatedLevel) m_flags |= export_options::kMultiLevel;
  if (!(m_flags & export_options::kMultiLevel) && m_levels.size() == 1) {
    const auto extra = exportNumber(feature(m_descriptionRow), city_plan::kAttrExtraLevel);
    if (extra && *extra > 0 && *extra < m_levels.front()) m_levels.insert(m_levels.begin(), static_cast<std::int32_t>(*extra));
  }
  timing("TP Preparing POIs: %d ms");
  return true;
}

void QnmExport::rankObjects() {
  ConvProgressStart(m_job, "Saving road network ...",
                    static_cast<std::int32_t>(m_objects.size()) + ch_FeatureCount(table()));
  showWaitCursor();
  const bool multiLevel = m_flags & export_options::kMultiLevel;
  for (ExportObjectRecord& object : m_objects) {
    ConvProgressStep(m_job);
    const std::uint32_t geometry = geometryOf(feature(object.row));
    const auto rank = [&](PriorityKind kind) { return m_priorities[kind].rank(object.priority); };
    if (object.objectClass == city_plan::kClassAddressPoint) {
      object.priority = kAddressPriority;
      m_addressRows.push_back(object.row);
    } else if (isTextRecord(object.objectClass)) {
      object.priority = rank(kTextKind) + 24000;
    } else if (geometry == kChKindNode) {
      object.priority = rank(kPointKind) + 16000;
      if (multiLevel) object.objectClass = kObjectPointClass;
    } else if (geometry == kChKindLine) {
      if (object.objectClass == city_plan::kClassBuiltUpArea) {
        object.objectClass = city_plan::kClassBuilding;
        object.priority = rank(kAreaKind);
      } else {
        object.priority = rank(kLineKind) + 8000;
        if (multiLevel && object.objectClass != city_plan::kClassRoad) object.objectClass = kObjectLineClass;
      }
    } else {
      object.priority = rank(kAreaKind);
      if (multiLevel && object.objectClass != city_plan::kClassBuilding) object.objectClass = kObjectAreaClass;
    }
  }
  OrderObjectRecords(m_objects, multiLevel ? &CompareObjectRecordsFields : &CompareObjectRecordsBytes);
}

std::vector<QnmExport::PlannedLayer> QnmExport::planMultiLevelLayers() const {
  int layerNumber = 1;
  const auto bandOf = [](const ExportObjectRecord& r) {
    if (r.priority == kAddressPriority) return kAddressPriority;
    const std::int32_t band = r.priority / 8000 * 8000;
    return band != 0 ? band : (r.objectClass == city_plan::kClassBuilding ? 2 : 1);
  };
  std::vector<PlannedLayer> layers;
  for (std::size_t first = 0; first < m_objects.size();) {
    const ExportObjectRecord& head = m_objects[first];
    const std::int32_t band = bandOf(head);
    PlannedLayer layer;
    layer.scamin = 0;
    layer.scamax = 0x7FFFFFFF;
    std::size_t next = first;
    for (; next < m_objects.size(); ++next) {
      const ExportObjectRecord& r = m_objects[next];
      if (r.objectClass != head.objectClass || r.category != head.category || r.level != head.level ||
          bandOf(r) != band)
        break;
      layer.rows.push_back(r.row);
      layer.scamin = std::max(layer.scamin, r.scamin);
      layer.scamax = std::min(layer.scamax, r.scamax);
    }
    const int code = head.objectClass;
    layer.category = head.category;
    layer.code = code;
    layer.level = head.level;
    layer.priority = band;
    layer.splitKind = code == city_plan::kClassBuilding || isNameClass(code) ? 0 : 2;
    layer.number = layerNumber++;
    layers.push_back(std::move(layer));
    first = next;
  }
  return layers;
}

std::vector<QnmExport::PlannedLayer> QnmExport::planSingleLevelLayers() const {
  int layerNumber = 1;
  std::vector<PlannedLayer> layers;
  for (std::size_t first = 0; first < m_objects.size();) {
    const ExportObjectRecord& head = m_objects[first];
    PlannedLayer layer;
    std::size_t next = first;
    for (; next < m_objects.size(); ++next) {
      const ExportObjectRecord& r = m_objects[next];
      if (r.objectClass != head.objectClass || r.category != head.category || r.level != head.level ||
          r.priority != head.priority || r.scamin != head.scamin || r.scamax != head.scamax)
        break;
      layer.rows.push_back(r.row);
    }
    const auto at = std::find(m_levels.begin(), m_levels.end(), static_cast<std::int32_t>(head.level));
    layer.scamin = head.scamin;
    layer.scamax = head.scamax;
    if (layer.scamin == 0 && at != m_levels.end() && at != m_levels.begin())
      layer.scamin = GraphDict_GetLevelScale(m_graph, head.level);
    if (layer.scamax == 0 && at != m_levels.end() && at + 1 != m_levels.end())
      layer.scamax = GraphDict_GetLevelScale(m_graph, *(at + 1));
    const int code = head.objectClass;
    layer.category = head.category;
    layer.code = code;
    layer.level = head.level;
    layer.priority = head.priority;
    layer.splitKind = code == city_plan::kClassRoad                            ? 2
                      : code == city_plan::kClassBuilding || isNameClass(code) ? 0
                                                                               : 1;
    layer.number = layerNumber++;
    layers.push_back(std::move(layer));
    first = next;
  }
  return layers;
}

std::vector<QnmExport::PlannedLayer> QnmExport::planLayers() const {
  return (m_flags & export_options::kMultiLevel) ? planMultiLevelLayers() : planSingleLevelLayers();
}

LayerSave QnmExport::layerSave(const PlannedLayer& layer) const {
  return LayerSave(m_output.c_str(), static_cast<std::int32_t>(layer.rows.size()), layer.rows.data(),
                   m_workFolder.c_str(), layer.category, layer.code, layer.level, layer.scamin, layer.scamax,
                   layer.priority, m_cellSize, layer.splitKind, m_flags, m_categories.get(), layer.number,
                   m_cellList);
}

void QnmExport::layerTiming(const PlannedLayer& layer, std::int64_t before) {
  const std::int64_t now = nowMs();
  ConvPrint(m_job, ConvFormat("TP Saving layer %d-%d-%d-%d-%d-%d-%d: %d ms", static_cast<int>(layer.rows.size()),
                              layer.category, layer.code, layer.level, layer.scamin, layer.scamax, layer.priority,
                              static_cast<int>(now - before))
                       .c_str());
  m_lastTiming = now;
}

// The layers one after another through the export step, as the step is
// given; the build's own step in its parts on several threads, each run of
// layers between two building layers at once (a building layer reads the
// source chart while its cells are written).
bool QnmExport::writeLayers(std::vector<PlannedLayer>& layers, bool multiLevel) {
  const unsigned threads = ExportWorkerThreads(m_job);
  const bool inParts =
      threads > 1 && m_steps.saveLayer == &SaveLayer && !(m_flags & export_options::kSwap) && m_cellList == nullptr;
  for (std::size_t first = 0; first < layers.size();) {
    std::size_t end = first;
    while (inParts && end < layers.size() && layerSave(layers[end]).kind() != LayerSave::Kind::kBuildings) ++end;
    if (end > first) {
      writeLayersInParts(layers, first, end, threads, multiLevel);
      first = end;
      continue;
    }
    const PlannedLayer& layer = layers[first++];
    for (std::size_t k = 0; k < layer.rows.size(); ++k) ConvProgressStep(m_job);
    const std::int64_t before = nowMs();
    m_steps.saveLayer(m_job, m_output.c_str(), m_chart, m_heap, static_cast<std::int32_t>(layer.rows.size()),
                      layer.rows.data(), m_workFolder.c_str(), layer.category, layer.code, layer.level, layer.scamin,
                      layer.scamax, layer.priority, m_cellSize, layer.splitKind, m_catalogue, m_flags,
                      m_categories.get(), layer.number, m_cellList);
    if (m_chart == nullptr) return fail("***** cannot restore " + m_workFolder + "/___~~~src.dcf"), false;
    if (multiLevel) layerTiming(layer, before);
  }
  return true;
}

// Each layer's cell is copied out of the source one layer at a time, cut and
// converted on any thread, reporting to a job of its own, and handed over in
// layer order: its progress steps, what it reported, its members and its
// catalogue lines. With a router beside, the router is job 0: copied first,
// written on a thread of its own while the layers are copied and written
// (it reads the source again only under the same lock as their copying),
// and handed over first with what the serial run does between the router
// and the layers. Finished layers keep only their member files and lines
// until their turn; the threads bound how many cells are worked on at once.
void QnmExport::writeLayersInParts(std::vector<PlannedLayer>& layers, std::size_t first, std::size_t end,
                                   unsigned threads, bool multiLevel, RouterBeside* router) {
  const std::size_t offset = router ? 1 : 0;
  const std::size_t count = end - first + offset;
  std::vector<std::unique_ptr<WorkerJob>> workers;
  std::vector<LayerSave> saves;
  workers.reserve(count);
  saves.reserve(end - first);
  for (std::size_t i = 0; i < count; ++i) workers.push_back(std::make_unique<WorkerJob>(m_job));
  for (std::size_t k = first; k < end; ++k) saves.push_back(layerSave(layers[k]));
  std::vector<char> begun(count, 0);
  std::vector<std::int64_t> started(count, 0);
  // On the heap: a thread checker that never hears a stack lock end would
  // take its slot for the next run's condition variable.
  const auto sourceLock = std::make_unique<std::mutex>();
  if (router) router->job.sourceLock = sourceLock.get();
  // The layers are copied one at a time under that lock, all from the same
  // source: one set of element maps serves them all, and each copy finds
  // the pages the last one wrote instead of mapping and faulting its own.
  LayerCellMaps cellMaps;
  // Cells worked on at once hold memory beside the source chart: together
  // at most about the source's estimated size (a layer's cutting takes
  // about twice its size, the router about its own), which keeps the peak
  // of this step below that of the package's finishing (16 copies of the
  // sample: 128 against 140 MiB). Two big ones at once hold far more than
  // their shares say (16 copies: the two biggest layers together 140-148
  // MiB, one after the other 119), so a job of more than a third of the
  // budget runs only beside smaller ones. With the router beside, a big
  // layer counts as big only until the first half of its outermost halving
  // is written: it then holds its second half alone, and the next big layer
  // may start beside that (16 copies, where the router is big and both wait
  // for its end: the layers after it done about 10 % sooner, the median
  // peak the same).
  std::size_t limit = 0;
  std::vector<std::uint64_t> layerShares;
  // Both estimates read every object of the source, out of cache at 16
  // copies of the sample (over 10 ms together). Made beside the router's
  // copy, which only reads the source too, they no longer hold up the router.
  const auto estimate = [&] {
    limit = EstimateChartSize(m_chart);
    if (router) layerShares = estimatedShares(layers, first, end);
  };
  std::vector<std::size_t> order;
  std::size_t routerShare = 0;
  if (router) {
    // The router runs first and on this thread: its members go into the
    // package as it writes them, while the package's writer has nothing else
    // to do, instead of all at its hand-over.
    workers[0]->runExportThreadStepsNow(m_job);
    ParallelJobs_RunBeside(threads > 1, estimate,
                           [&] { router->chart = CopyRouterChart(workers[0]->job(), router->job); });
    routerShare = router->chart ? EstimateChartSize(router->chart) : 0;
    order = startOrderBesideRouter(layerShares, routerShare, limit);
  } else {
    estimate();
  }
  ParallelJobs_Budget budget(limit), bigOnes(1);
  std::vector<std::size_t> shares(count, 0);
  std::vector<char> big(count, 0);
  const auto takeShare = [&](std::size_t i, std::size_t share) {
    shares[i] = share;
    big[i] = isBigShare(share, limit);
    if (big[i]) bigOnes.take(1);
    budget.take(share);
  };
  // Gives back a big job's place once, when it is no longer big or done.
  const auto bigOneBack = [&](std::size_t i) {
    if (std::exchange(big[i], 0)) bigOnes.giveBack(1);
  };
  // The route index made ahead begins once the router is written and at
  // most one other job is still being written: begun when the router was
  // done, it was made beside the two big layers written after it and held
  // the export's highest point with them; begun after the last one, it kept
  // the package's finishing waiting for it.
  std::atomic<std::size_t> jobsWritten{0};
  std::atomic<bool> routerWritten{false}, routeIndexBegun{false};
  const auto beginRouteIndexNearTheEnd = [&] {
    const std::size_t written = ++jobsWritten;
    if (router && m_routeIndexAhead && routerWritten && written + 1 >= count && !routeIndexBegun.exchange(true))
      m_routeIndexAhead->start();
  };
  ParallelJobs_RunInOrder(
      count, threads, count,
      [&](std::size_t i) {
        if (i < offset) {
          takeShare(i, routerShare);
          return;
        }
        started[i] = nowMs();
        LayerSave& save = saves[i - offset];
        if (save.kind() == LayerSave::Kind::kCells) {
          const std::lock_guard<std::mutex> turn(*sourceLock);
          begun[i] = save.begin(workers[i]->job(), m_chart, &cellMaps) != 0;
        }
        // Not under the source lock: the router may need it to finish.
        takeShare(i, std::size_t{save.cellSize()} * 2);
      },
      [&](std::size_t i) {
        // The share goes back however the job ends: a waiting one must go on.
        struct ShareBack {
          ParallelJobs_Budget& budget;
          std::size_t share;
          const decltype(bigOneBack)& placeBack;
          std::size_t i;
          ~ShareBack() {
            budget.giveBack(share);
            placeBack(i);
          }
        } shareBack{budget, shares[i], bigOneBack, i};
        if (router && i >= offset) workers[i]->job().firstHalfWritten = [&bigOneBack, i] { bigOneBack(i); };
        if (i < offset) {
          _chart_* copied = std::exchange(router->chart, nullptr);
          router->bits = SaveCopiedRouter(workers[i]->job(), copied, router->job);
          routerWritten = true;
        } else if (begun[i]) {
          saves[i - offset].write(workers[i]->job());
        }
        beginRouteIndexNearTheEnd();
      },
      [&](std::size_t i) {
        if (i < offset) {
          workers[i]->replay(m_job);
          workers[i].reset();
          routerHandedOver(router->bits, router->catalogue);
          startLayers();
          return;
        }
        const PlannedLayer& layer = layers[first + i - offset];
        for (std::size_t k = 0; k < layer.rows.size(); ++k) ConvProgressStep(m_job);
        workers[i]->replay(m_job);
        workers[i].reset();
        if (begun[i]) saves[i - offset].end(m_job, m_catalogue);
        if (multiLevel) layerTiming(layer, started[i]);
      },
      order);
}

// The shares of the layers from first to end, estimated from the source
// before their copying.
std::vector<std::uint64_t> QnmExport::estimatedShares(const std::vector<PlannedLayer>& layers, std::size_t first,
                                                      std::size_t end) const {
  std::vector<std::uint64_t> shares;
  shares.reserve(end - first);
  for (std::size_t k = first; k < end; ++k) {
    const std::vector<std::int32_t>& rows = layers[k].rows;
    shares.push_back(2 * EstimateObjectsSize(m_chart, static_cast<std::int32_t>(rows.size()), rows.data()));
  }
  return shares;
}

// The order the router and the layers beside it start in: the router first,
// then the layers whose cells may run beside it, then those that would wait
// for it, each group in layer order. A layer waiting for its share holds up
// the copying of every layer behind it, so in layer order one big layer left
// the rest idle until the router was done.
std::vector<std::size_t> QnmExport::startOrderBesideRouter(const std::vector<std::uint64_t>& layerShares,
                                                           std::size_t routerShare, std::size_t limit) {
  std::vector<std::size_t> order = {0}, later;
  for (std::size_t k = 0; k < layerShares.size(); ++k) {
    const std::uint64_t share = layerShares[k];
    const bool fits = routerShare + share <= limit && !(isBigShare(share, limit) && isBigShare(routerShare, limit));
    (fits ? order : later).push_back(k + 1);
  }
  order.insert(order.end(), later.begin(), later.end());
  return order;
}

void QnmExport::startLayers() {
  ConvProgressStart(m_job, "Saving layers ...", static_cast<std::int32_t>(m_objects.size()) + 1);
  showWaitCursor();
}

// The router is written beside the layers when both are the build's own
// steps and the layers go in parts: neither waits for the other, and both
// read the source chart only one at a time.
bool QnmExport::routerBesideLayers(const std::vector<PlannedLayer>& layers) const {
  if (ExportWorkerThreads(m_job) < 2 || m_steps.saveRouter != &SaveRouter || m_steps.saveLayer != &SaveLayer ||
      (m_flags & (export_options::kOverviewOnly | export_options::kSwap)) || m_cellList != nullptr)
    return false;
  for (const PlannedLayer& layer : layers)
    if (layerSave(layer).kind() == LayerSave::Kind::kBuildings) return false;
  return true;
}

void QnmExport::routerHandedOver(int bits, const std::string& routerCatalogue) {
  m_routerBits = bits;
  m_catalogue += routerCatalogue;
  m_catalogue += m_backgroundLines + m_buildingLines + m_heightMarkLines;
  timing("TP Saving InfRouters: %d ms");
}

bool QnmExport::saveLayers(std::vector<PlannedLayer>& layers) {
  if (m_flags & export_options::kOverviewOnly) return true;
  if (!m_steps.saveLayer) return missing("SaveLayer"), false;
  startLayers();
  const std::string swapPath = m_workFolder + "/___~~~src.dcf";
  if (m_flags & export_options::kSwap) {
    removeExportFile(swapPath);
    if (const int code = Load_SaveChartDcf(m_chart, swapPath.c_str()); code != 0) {
      ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
                 ConvFormat("errorcode=%d saving %s%s", code, swapPath.c_str(), Load_LastSaveCause().c_str()));
      m_swapFailed = true;
      return false;
    }
  }
  const bool written = writeLayers(layers, (m_flags & export_options::kMultiLevel) != 0);
  if ((m_flags & export_options::kSwap) && !(m_flags & export_options::kKeepDcf)) {
    removeExportFile(swapPath);
    removeExportFile(m_workFolder + "/____~~~src.dcf");
  }
  return written;
}

void QnmExport::saveCellList() {
  if (m_cellList == nullptr) return;
  m_cellList->featureTable->flags &= ~kConvLoadingTableMark;
  ch_NumberFeatures(m_cellList->featureTable);
  m_cellList->topology.flags &= ~kConvLoadingTopologyMark;
  ConvUpdateChartBounds(m_cellList);
  const std::string path = m_cellList->name ? m_cellList->name : m_workFolder + "/___CellList.dcf";
  Load_SaveChartDcf(m_cellList, path.c_str());
  Load_CloseChart(m_cellList);
  m_cellList = nullptr;
}

// A map of a region without house numbers (or none on a named street)
// still has the member, with no street: its readers and checker take such
// a map as one without house numbers and still search its streets.
void QnmExport::saveAddresses() {
  if (m_routerBits & kRouterWritten) {
    const std::string routerPath = InfRouterChartPath(m_output);
    if (_chart_* router = Load_OpenChartFile(routerPath.c_str())) {
      const std::string path = m_workFolder + "/address";
      const int result = m_addressRows.empty() ? kAddressesNone
                                               : SaveAddresses(m_job, m_chart, m_addressRows,
                                                               static_cast<std::uint32_t>(m_codePage), path, router);
      Load_CloseChart(router);
      if (result != kAddressesSaved && !m_addressRows.empty()) {
        SetExportErrorNumber(m_job, kErrorAddressFile);
        if (result == kAddressesNoMemory)
          ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kNoMemory, "cannot create address file: no memory");
        else if (result == kAddressesNone)
          ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
                     "cannot create address file, no proper addresses");
        else
          ConvReport(m_job, ConvSeverity::kError, ConvCode::kCannotCreate,
                     ConvFormat("cannot create address file, errorcode=%d", result));
      }
      const bool written =
          result == kAddressesSaved || (result == kAddressesNone && SearchFile_WriteBytes(path, AddressMember_Bytes({})));
      if (written) AddPackageMember(m_job, m_output, path, kErrorAddAddressFile);
    }
  }
  timing("TP Saving addresses: %d ms");
}

void QnmExport::cleanUp() {
  if (m_cellList) Load_CloseChart(m_cellList);
  m_cellList = nullptr;
  // A folder this run made holds nothing of the user's: what a failed step
  // left in it goes with it, before another export may have it.
  m_workLock.release(m_folderCreated && !(m_flags & export_options::kKeepDcf));
}

int QnmExport::body() {
  if (!checkDictionary()) return 0;
  if (Dict_GetVersion(dictionary()) != city_plan::kDictionaryId) {
    if (!m_steps.saveSingleCell) return missing("SaveQNMEnc");
    return m_steps.saveSingleCell(m_job, m_final.c_str(), m_chart, m_flags);
  }
  if (!OpenExportWorkFolder(m_job, m_workFolder, m_folderCreated, m_workLock)) return 0;
  // What a killed run left here is no part of this package.
  removeExportFile(m_output);
  m_staged = true;
  m_job.stagedPackage = m_output;
  m_heap = Tool_HeapCreate(0, 0);
  m_categories = std::make_unique<PoiCategoryTable>(m_heap);
  if (m_heap == nullptr || !m_categories->valid())
    return fail(ConvFormat("***** no memory (1) for %s", m_final.c_str()));
  m_previousProgress = ConvEnableProgress(m_job, (m_flags & export_options::kShowProgress) ? 1 : 0);
  m_progressSwitched = true;
  ConvProgressStart(m_job, "Analyzing data ...", ch_FeatureCount(table()));
  showWaitCursor();
  ConvPrint(m_job, ConvFormat("Source chart size %dM, swap is %s", static_cast<int>(EstimateChartSize(m_chart) >> 20),
                              (m_flags & export_options::kSwap) ? "On" : "Off")
                       .c_str());
  if (!m_steps.displayLevel) return missing("GetDisplayLevel");
  featurePagesAhead(true);
  if (!analyse()) return 0;
  addBackground();
  readDescriptionAndEmbed();
  createCellList();
  if (!saveBuildings() || !saveHeightMarks() || !removeHidden() || !prepareScaleLevels()) return 0;
  if (!buildObjectTable() || !prepareLevels()) return 0;
  rankObjects();
  if (!m_steps.saveBackgroundAndCoverage) return missing("SaveBackgroundAndCoverage");
  m_steps.saveBackgroundAndCoverage(m_job, m_output.c_str(), m_workFolder.c_str(), m_heap, m_chart, m_tableCoverage,
                                    m_flags, m_backgroundLines);
  bool districts = false;
  if (m_districtCount != 0) {
    if (!m_steps.saveDistricts) return missing("SaveDistricts");
    districts = m_steps.saveDistricts(m_job, m_output.c_str(), m_chart, m_heap, m_workFolder.c_str(), m_flags) != 0;
  }
  std::vector<PlannedLayer> layers = planLayers();
  ReleaseUserLists(m_chart);
  // The features deleted before left their elements' slots dead in the
  // tables (a third of the edges at 16 copies of the sample): closed up in
  // order, the router and the layers copy the same elements in the same
  // order, and the pages go.
  ch_Compact(m_chart, kChCompactElementsInOrder);
  if (routerBesideLayers(layers)) {
    RouterBeside router;
    router.job = routerSaveJob();
    router.job.catalogue = &router.catalogue;
    m_routeIndexAhead =
        std::make_unique<RouteIndexAhead>(m_output, ExpectedRouterNdxHeader(catalogueInputs(), m_output),
                                          StagedPackageWriter(m_job), ParallelJobs_Threads());
    router.job.routerCellWritten = [ahead = m_routeIndexAhead.get()](const std::string& cellFile) {
      ahead->cellWritten(cellFile);
    };
    writeLayersInParts(layers, 0, layers.size(), ExportWorkerThreads(m_job), (m_flags & export_options::kMultiLevel) != 0,
                       &router);
    if (router.chart) Load_CloseChart(router.chart);
  } else {
    routerHandedOver(saveRouter(), {});
    if (!saveLayers(layers)) return 0;
  }
  saveCellList();
  saveAddresses();
  if (!m_steps.savePois) return missing("POI containers and lists");
  PoiExportInputs poi;
  poi.chart = m_chart;
  poi.categories = m_categories.get();
  poi.rules = m_rules;
  poi.language = m_language.c_str();
  poi.codePage = m_codePage;
  poi.workFolder = m_workFolder;
  poi.outputPath = m_output;
  poi.flags = m_flags;
  poi.poiLevel = m_poiLevel;
  poi.displayLevel = m_steps.displayLevel;
  poi.searchName = m_description.searchName;
  poi.locTitle = m_description.locTitle;
  poi.title = m_description.title;
  std::string poiLines;
  m_steps.savePois(m_job, poi, poiLines);
  if (!m_steps.saveCatalogue) return missing("catalogue");
  CatalogueInputs catalogue = catalogueInputs();
  catalogue.roadClassified = m_roadClassified;
  catalogue.districtsWritten = districts;
  catalogue.secondaryRouter = (m_routerBits & kSubRouterWritten) != 0;
  catalogue.poiLines = poiLines;
  catalogue.writerLines = m_catalogue;
  catalogue.productVersion = CatalogueProductVersion();
  catalogue.sideFilesPath = m_final;
  m_steps.saveCatalogue(m_job, catalogue, m_output, m_workFolder);
  m_objects = {};
  m_categories.reset();
  timing("TP Saving catalog: %d ms");
  if (m_routerBits & kRouterWritten) {
    FinishPackage(m_job, m_output, m_routerBits, m_addressRows.empty(), m_routeIndexAhead.get());
    timing("TP Saving indexes: %d ms");
  }
  ConvPrint(m_job, FormatExportPhaseTimes(m_job).c_str());
  ConvPrint(m_job, FormatSavingTime(m_final, nowMs() - m_start).c_str());
  return 1;
}

int QnmExport::saveRouter() {
  if (!m_steps.saveRouter) return missing("SaveRouter"), 0;
  return m_steps.saveRouter(m_job, routerSaveJob());
}

// What the catalogue takes of the description and the chart.
CatalogueInputs QnmExport::catalogueInputs() const {
  CatalogueInputs catalogue;
  catalogue.description = m_description;
  catalogue.codePage = m_codePage;
  CatalogueChartValues(m_chart, catalogue);
  catalogue.chartPath = m_chart->name ? m_chart->name : "";
  return catalogue;
}

RouterSaveJob QnmExport::routerSaveJob() {
  RouterSaveJob job;
  job.packagePath = m_output;
  job.workFolder = m_workFolder;
  job.heap = m_heap;
  job.source = m_chart;
  job.codePage = static_cast<std::uint32_t>(m_codePage);
  job.excluded = m_hasExcluded ? &m_excluded : nullptr;
  job.options = m_flags;
  job.level = m_levels.back();
  job.version = static_cast<std::uint16_t>(m_description.version);
  job.subVersion = static_cast<std::uint16_t>(m_description.subversion);
  job.uniqueId = m_description.uniqueId;
  job.priorityBase = m_priorities[kLineKind].empty() ? 0 : m_priorities[kLineKind].range();
  job.gridSize = m_grid;
  job.catalogue = &m_catalogue;
  return job;
}

int QnmExport::run() {
  // However the run ends, later archive writes are not into its package.
  struct ForgetStagedPackage {
    ConversionJob& job;
    ~ForgetStagedPackage() {
      job.stagedPackageWriter.reset();
      job.stagedPackage.clear();
    }
  } forgetStagedPackage{m_job};
  ResetExportState(m_job);
  m_start = m_lastTiming = nowMs();
  const int written = body();
  featurePagesAhead(false);
  // Its thread and files go before the working folder may.
  m_routeIndexAhead.reset();
  if (m_staged) finishStagedPackage();
  int result = 0;
  if (written == 1 || m_swapFailed) {
    if (ExportErrorNumber(m_job) != 0) {
      MovePackageToBadZip(m_job, m_output, m_final, ExportErrorNumber(m_job));
    } else {
      ConvProgressEnd(m_job);
      result = written;
    }
  } else {
    ConvProgressEnd(m_job);
  }
  if (m_staged && !settlePackage(result == 1)) result = 0;
  cleanUp();
  if (m_progressSwitched) ConvEnableProgress(m_job, m_previousProgress);
  m_categories.reset();
  if (m_heap) Tool_HeapDestroy(m_heap);
  return result;
}

// Every member handed to the package is written before the package is
// judged; one that could not be (a full disk) fails the export as a member
// that cannot be added does.
void QnmExport::finishStagedPackage() {
  std::string failure;
  if (FinishStagedPackage(m_job, &failure)) return;
  SetExportErrorNumber(m_job, kErrorPackageMember);
  ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
             ConvFormat("cannot add to %s: %s", m_output.c_str(), failure.c_str()));
}

// The kept router charts go beside the output; a complete package replaces
// the one there, anything else built in the working folder is dropped.
bool QnmExport::settlePackage(bool complete) {
  for (const std::string& kept : {InfRouterChartPath(m_output), RouterBasePath(m_output) + "--SubRouter.dcf"}) {
    std::error_code missing;
    if (!fs::is_regular_file(kept, missing)) continue;
    const std::string beside = (fs::path(m_final).parent_path() / fs::path(kept).filename()).string();
    std::error_code ignored;
    fs::rename(kept, beside, ignored);
  }
  if (!complete) {
    removeExportFile(m_output);
    return false;
  }
  std::error_code failed;
  fs::rename(m_output, m_final, failed);
  if (!failed) return true;
  ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
             ConvFormat("cannot move %s to %s: %s", m_output.c_str(), m_final.c_str(), failed.message().c_str()));
  removeExportFile(m_output);
  return false;
}

}  // namespace

int SaveQNM(ConversionJob& job, _chart_*& chart, GraphDict_t* graphicDictionary, const char* outputPath,
            const DictNode* rules, const char* language, int codePage, int cellSize, const std::int32_t* excluded,
            int gridInfRouter, std::uint32_t flags) {
  if (chart == nullptr || outputPath == nullptr) return 0;
  QnmExport exporter(job, chart, graphicDictionary, outputPath, rules, language, codePage, cellSize, excluded,
                     gridInfRouter, flags);
  const int result = exporter.run();
  chart = exporter.workChart();
  return result;
}
