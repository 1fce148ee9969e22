#include "export/router/router_writer.h"

#include <array>
#include <filesystem>
#include <optional>

#include "appcore/export_options.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/addresses/address_streets.h"
#include "export/cells/cell_saver.h"
#include "export/cells/cell_zones.h"
#include "export/chart_edits/chart_tidy.h"
#include "export/job/export_state.h"
#include "export/router/road_chains.h"
#include "export/router/router_copy.h"
#include "export/router/router_graph.h"
#include "export/router/router_junctions.h"
#include "export/router/router_saving.h"
#include "export/package_runtime/run_chart.h"
#include "export/addresses/town_search.h"
#include "export/job/worker_job.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/heap_reuse.h"
#include "platform/win/parallel_jobs.h"

namespace {

constexpr std::int32_t kLongestRouterEdge = 32768;
constexpr std::uint32_t kTidyFirst = 51, kTidyAfterCheck = 48, kTidyGridded = 144, kTidyPlain = 16;
constexpr std::int32_t kRouterPriorityOffset = 8003;
constexpr int kErrorGridSplit = 67, kErrorLoadRouter = 35, kErrorRouterSize = 68, kErrorSubRouterSize = 69;

bool hasObjects(_chart_* chart) { return ch_NextFeature(chart->featureTable, nullptr) != nullptr; }

void removeRouterFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Moves the written chart's DCF file to the kept name beside the package.
bool keepDcf(const std::string& chartPath, const std::string& keptPath) {
  removeRouterFile(keptPath);
  std::error_code failed;
  std::filesystem::rename(chartPath + ".dcf", keptPath, failed);
  return !failed;
}

// Writes the chart (closed by the cell saver) as one special cell; its
// cell text, empty when nothing was written.
std::string writeRouterCell(ConversionJob& conversion, _chart_* chart, const RouterSaveJob& job) {
  std::string cellText;
  SaveLayerCells(conversion, job.packagePath.c_str(), kWholeChartLimit, job.heap, chart, 0, 0,
                 job.priorityBase + kRouterPriorityOffset, 0, cellText, export_options::kKeepDcf, true, nullptr);
  return cellText.size() > 1 ? cellText : std::string();
}

// writeRouterCell for the router, whose route index is built from the chart
// as its DCF file holds it: the chart is closed and the file opened again
// (into *reopened, null when it cannot be) while its cell member is made
// from the file, on a thread of its own when the job reads on more than
// one. Both only read the file; the close (handing a heap of the router's
// size back) still comes before the reopened chart takes as much again.
// The cell is told to the job's listener before it goes into the package.
// The route index and the sub-router read geometry and feature attributes
// only: the reopened chart goes without element identifier and attribute
// tables, and the closed one lets its own go at once instead of keeping
// them for a reopened chart that takes none (16 copies of the sample: about
// 7 MB, all zeros, resident through the index's making at the export's peak).
std::string writeAndReopenRouterCell(ConversionJob& conversion, _chart_* chart, const RouterSaveJob& job,
                                     _chart_** reopened) {
  *reopened = nullptr;
  const std::uint32_t options = export_options::kKeepDcf;
  LayerCellMembers written;
  written.chartName = chart->name ? chart->name : "";
  CellEntries entries;
  SaveCellChart(conversion, nullptr, chart, -1, 0, 0, &entries);
  ch_DropIndexTables(&chart->topology, kChHasIdAttrs);
  std::string cellText = "\n";
  const bool beside = !entries.empty() && RouterReadingThreads(conversion) > 1;
  // The reopened chart takes the closed one's mapped tables on the thread
  // that closes it rather than have them handed back and fault as many in
  // again; what it leaves goes back once it is made.
  using platform::win::HeapReuseScope;
  std::optional<HeapReuseScope> reuse;
  if (!beside) {
    reuse.emplace();
    Load_CloseChart(chart);
  }
  const auto reopen = [&] {
    const HeapReuseScope tables;
    if (beside) Load_CloseChart(chart);
    const chart::model::NoElementIdTablesScope noIdTables;
    *reopened = Load_OpenChartFile((written.chartName + ".dcf").c_str());
  };
  const auto makeMember = [&] {
    ExportPhaseTimer timer(conversion, kPhaseLayerCells);
    written.members = WriteEntryMembers(conversion, entries, CellMemberMode(options, true), 0, 0,
                                        job.priorityBase + kRouterPriorityOffset, cellText, options, 24);
  };
  if (entries.empty()) makeMember();
  else ParallelJobs_RunBeside(beside, reopen, makeMember);
  reuse.reset();
  if (job.routerCellWritten && written.members.size() == 1) job.routerCellWritten(written.members.front());
  AddLayerCellMembers(conversion, job.packagePath.c_str(), written);
  if (cellText.size() > 1) return cellText;
  if (*reopened) Load_CloseChart(*reopened);
  *reopened = nullptr;
  return std::string();
}

class RouterSaver {
 public:
  RouterSaver(ConversionJob& conversion, const RouterSaveJob& job)
      : m_conversion(conversion),
        m_job(job),
        m_routerOptions(RouterChartOptions(job.options, job.excluded)),
        m_basePath(RouterBasePath(job.packagePath)),
        m_fullRouterPath(job.workFolder + "/___InfRouterFull.dcf"),
        m_subRouterPath(job.workFolder + "/SubRouter") {}

  int save(_chart_* router) {
    if (!hasObjects(router)) {
      Load_CloseChart(router);
      ConvReport(m_conversion, ConvSeverity::kWarning, ConvCode::kGeneral, "no router data");
      return 0;
    }
    const int result = kRouterWritten | saveRouter(router);
    SetRouterGridDescriptor(m_conversion, nullptr);
    if (!(m_job.options & export_options::kKeepDcf)) removeRouterFile(m_fullRouterPath);
    return m_gridFailed ? 0 : result;
  }

 private:
  void tidy(_chart_* chart, std::uint32_t bits) {
    TidyChart(m_conversion, chart, bits, false, RouterReadingThreads(m_conversion));
  }
  std::unique_lock<std::mutex> sourceTurn() const {
    return m_job.sourceLock ? std::unique_lock<std::mutex>(*m_job.sourceLock) : std::unique_lock<std::mutex>();
  }

  // Steps up to the written router's index and the sub-router; the result
  // bits besides "written".
  int saveRouter(_chart_* router) {
    tidy(router, kTidyFirst);
    if (CheckRouterGraph(m_conversion, router, true) != 0) tidy(router, kTidyAfterCheck);
    RemoveDuplicateEdgeRefs(router);
    // Before the grid: its split points keep their own spacing from the
    // junctions, which stay where this leaves them.
    reportCloseJunctions(SpreadCloseJunctions(router));
    if (m_job.gridSize > 1 && !splitByGrid(router)) {
      Load_CloseChart(router);
      return 0;
    }
    // Before the excluded roads leave: where one meets a main road the main
    // road has a node, and the sub-router's junctions stay where they are.
    KeepRouterPointSpacing(router);
    const std::uint32_t tidyBits = m_gridded ? kTidyGridded : kTidyPlain;
    int separated = 0;
    if (m_routerOptions & export_options::kExcludeRoadClasses) {
      if (m_job.options & export_options::kSecondaryRouter) Load_SaveChartDcf(router, m_fullRouterPath.c_str());
      separated = SeparateExcludedRoads(m_conversion, *m_job.excluded, router, m_job.codePage, m_job.options);
      if (separated != 0) {
        CheckRouterGraph(m_conversion, router, false);
        tidy(router, tidyBits);
      }
    } else {
      DeriveRoadTypesFromText(router);
    }
    if (m_gridded) {
      if (m_cellsMarked) RemoveGridCellMarks(router);
    } else {
      if (m_job.options & export_options::kRoadGraph) PrepareRoadGraph(m_conversion, router);
      {
        const auto turn = sourceTurn();
        AddAddressStreets(m_conversion, router, m_job.codePage, m_job.source);
      }
      ch_SplitLongEdges(router, kLongestRouterEdge);
    }
    // Objects deleted since the last tidy leave free rows that the cell
    // would keep as objects without class.
    ch_Compact(router, kChCompactKeepOrder, RouterReadingThreads(m_conversion));
    _chart_* written = nullptr;
    const std::string cellText = writeAndReopenRouterCell(m_conversion, router, m_job, &written);
    if (cellText.empty()) return 0;
    if (m_job.catalogue) *m_job.catalogue += "\n@*&" + cellText.substr(1);
    // The index files would wait for the package's writer to deflate the
    // cell just handed to it; they go in at the hand-over instead, while the
    // jobs beside go on.
    DeferExportThreadSteps(m_conversion);
    const std::string keptPath = InfRouterChartPath(m_job.packagePath);
    if (written != nullptr && !keepDcf(RouterChartPath(m_job.workFolder), keptPath)) {
      Load_CloseChart(written);
      written = nullptr;
    }
    if (written == nullptr) {
      SetExportErrorNumber(m_conversion, kErrorLoadRouter);
      ConvReport(m_conversion, ConvSeverity::kFatal, ConvCode::kCannotOpen,
                 ConvFormat("cannot load %s", keptPath.c_str()));
      return 0;
    }
    int bits = indexRouter(written);
    if (separated != 0 && (m_job.options & export_options::kSecondaryRouter)) bits |= saveSubRouter(written, tidyBits);
    Load_CloseChart(written);
    return bits;
  }

  void reportCloseJunctions(const CloseJunctionCounts& counts) {
    if (counts.merged + counts.moved != 0)
      ConvPrint(m_conversion, ConvFormat("Router: %d junctions closer than the point spacing merged, %d moved apart",
                                         counts.merged, counts.moved)
                                  .c_str());
    if (counts.kept != 0)
      ConvReport(m_conversion, ConvSeverity::kWarning, ConvCode::kGeneral,
                 ConvFormat("%d router edges between junctions closer than the point spacing stay", counts.kept));
  }

  bool splitByGrid(_chart_* router) {
    ch_SplitLongEdges(router, kLongestRouterEdge);
    std::int32_t sourceEdges = 0;
    {
      const auto turn = sourceTurn();
      AddAddressStreets(m_conversion, router, m_job.codePage, m_job.source);
      sourceEdges = LiveEdgeCount(m_job.source);
    }
    const std::int32_t size = RouterGridSize(sourceEdges, m_job.gridSize);
    // The cell marks matter only to the tidy after separating excluded roads
    // (here and in the sub-router); the plain router drops them untouched.
    m_cellsMarked = (m_routerOptions & export_options::kExcludeRoadClasses) != 0;
    if (const int code = SplitRouterGrid(router, size, size, m_cellsMarked); code != 0) {
      SetExportErrorNumber(m_conversion, kErrorGridSplit);
      ConvReport(m_conversion, ConvSeverity::kError, ConvCode::kGeneral,
                 ConvFormat("cannot split infrouter, errorcode %d", code));
      m_gridFailed = true;
      return false;
    }
    const ChTopology& t = router->topology;
    const std::array<std::int32_t, 6> descriptor{size, size, t.xmin, t.ymin, t.xmax, t.ymax};
    SetRouterGridDescriptor(m_conversion, descriptor.data());
    m_gridded = true;
    return true;
  }

  RouteMapIdentity identityOf(_chart_* chart) const {
    return RouteMapIdentity{m_job.uniqueId, m_job.version, m_job.subVersion,
                            static_cast<std::uint32_t>(chart::model::Elements(&chart->topology).edges().count())};
  }

  int indexRouter(_chart_* written) {
    CheckRouterEdges(m_conversion, "InfRouter", LiveEdgeCount(written),
                     (m_job.options & export_options::kOverviewOnly) != 0, kErrorRouterSize);
    bool namedStreet = false;
    const std::vector<std::uint32_t> edgeTable = RouterEdgeTable(written, &namedStreet);
    AddRouterIndexFiles(m_conversion, written, edgeTable, identityOf(written), m_basePath, m_job.packagePath.c_str());
    return namedStreet ? kRouterHasStreets : 0;
  }

  int saveSubRouter(_chart_* written, std::uint32_t tidyBits) {
    std::int32_t sourceObjects = 0;
    {
      const auto turn = sourceTurn();
      sourceObjects = ch_FeatureCount(m_job.source->featureTable);
    }
    ConvProgressStart(m_conversion, "Saving subrouter ...", 2 * sourceObjects + 6);
    _chart_* sub = Load_OpenChartFile(m_fullRouterPath.c_str());
    if (sub == nullptr) return 0;
    if (!hasObjects(sub)) {
      Load_CloseChart(sub);
      return 0;
    }
    SeparateExcludedRoads(m_conversion, *m_job.excluded, sub, m_job.codePage,
                          m_job.options & ~export_options::kExcludeRoadClasses);
    tidy(sub, tidyBits);
    if (CheckRouterGraph(m_conversion, sub, false) != 0) tidy(sub, tidyBits);
    if (m_gridded) RemoveGridCellMarks(sub);
    AddYardGraphFile(m_conversion, sub, &written->topology, identityOf(sub), m_basePath, m_job.packagePath.c_str());
    ClearYardMarks(sub);
    RenameChart(sub, m_subRouterPath.c_str());
    CheckRouterEdges(m_conversion, "SubRouter", LiveEdgeCount(sub), false, kErrorSubRouterSize);
    ch_Compact(sub, kChCompactKeepOrder);
    if (writeRouterCell(m_conversion, sub, m_job).empty()) return 0;
    return keepDcf(m_subRouterPath, m_basePath + "--SubRouter.dcf") ? kSubRouterWritten : 0;
  }

  ConversionJob& m_conversion;
  const RouterSaveJob& m_job;
  const std::uint32_t m_routerOptions;
  const std::string m_basePath, m_fullRouterPath, m_subRouterPath;
  bool m_gridded = false;
  bool m_cellsMarked = false;
  bool m_gridFailed = false;
};

}  // namespace

std::string RouterBasePath(const std::string& packagePath) {
  const bool qnm = packagePath.size() >= 4 && packagePath.compare(packagePath.size() - 4, 4, ".qnm") == 0;
  return qnm ? packagePath.substr(0, packagePath.size() - 4) : packagePath;
}

std::string RouterChartPath(const std::string& workFolder) { return workFolder + "/InfRouter"; }

std::uint32_t RouterChartOptions(std::uint32_t options, const std::vector<std::int32_t>* excluded) {
  options &= ~export_options::kSecondaryRouter;
  if (excluded == nullptr) options &= ~export_options::kExcludeRoadClasses;
  return options;
}

int SaveBuiltRouter(ConversionJob& conversion, _chart_* router, const RouterSaveJob& job) {
  ConvProgressStart(conversion, "Saving router ...", 2 * ch_FeatureCount(job.source->featureTable) + 8);
  return RouterSaver(conversion, job).save(router);
}

_chart_* CopyRouterChart(ConversionJob& conversion, const RouterSaveJob& job) {
  ConvProgressStart(conversion, "Saving router ...", 2 * ch_FeatureCount(job.source->featureTable) + 8);
  return CopyRouterData(conversion, job.source, RouterChartPath(job.workFolder).c_str(), job.level, job.codePage,
                        RouterChartOptions(job.options, job.excluded));
}

int SaveCopiedRouter(ConversionJob& conversion, _chart_* router, const RouterSaveJob& job) {
  if (router == nullptr) return 0;
  return RouterSaver(conversion, job).save(router);
}

int SaveRouter(ConversionJob& conversion, const RouterSaveJob& job) {
  return SaveCopiedRouter(conversion, CopyRouterChart(conversion, job), job);
}
