#include "export/cells/cell_saver.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "appcore/export_options.h"
#include "chart/algorithms/compaction.h"
#include "chart/algorithms/edge_splitting.h"
#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/cells/area_repair.h"
#include "export/cells/cell_member.h"
#include "export/cells/cell_zones.h"
#include "export/job/worker_job.h"
#include "export/package_runtime/run_chart.h"
#include "export/package_runtime/zip_members.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/files.h"
#include "platform/win/parallel_jobs.h"

namespace {

constexpr std::int32_t kLongestEdgeBeforeCut = 256;
constexpr int kCellTidyType = 2;

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool endsWithDcf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dcf";
}

void removeFile(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(platform::win::pathFromText(path), error);
}

// A thread that writes a second half beside the first: a few at once across
// the export, whatever the depth, as each holds its half's charts meanwhile.
class SpareCutter {
 public:
  explicit SpareCutter(bool wanted) {
    const int limit = static_cast<int>(ParallelJobs_Threads()) - 1;
    int running = s_running.load();
    while (wanted && running < limit && !s_running.compare_exchange_weak(running, running + 1)) {
    }
    m_taken = wanted && running < limit;
  }
  ~SpareCutter() {
    if (m_taken) --s_running;
  }
  SpareCutter(const SpareCutter&) = delete;
  SpareCutter& operator=(const SpareCutter&) = delete;
  explicit operator bool() const { return m_taken; }

 private:
  static inline std::atomic<int> s_running{0};
  bool m_taken = false;
};

class DepthGuard {
 public:
  explicit DepthGuard(ConversionJob& job) : m_job(job) { ++m_job.cellSplitDepth; }
  ~DepthGuard() { --m_job.cellSplitDepth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  ConversionJob& m_job;
};

}  // namespace

int CellSplitDepth(const ConversionJob& job) { return job.cellSplitDepth; }

std::vector<std::string> WriteEntryMembers(ConversionJob& job, const CellEntries& entries, std::uint32_t mode,
                                           std::int32_t minDefault, std::int32_t maxDefault, std::int32_t priority,
                                           std::string& catalogue, std::uint32_t options, int errorNumber) {
  std::vector<std::string> members;
  for (const std::string& entry : entries) {
    const std::size_t bar = entry.find('|');
    const std::string name = entry.substr(0, bar);
    std::string extent = bar == std::string::npos ? std::string() : entry.substr(bar + 1), scale;
    if (const std::size_t second = extent.find('|'); second != std::string::npos) {
      scale = extent.substr(second + 1);
      extent.resize(second);
    }
    const std::string dcf = name + ".dcf", member = name + ".qnm";
    if (WriteCellMember(job, dcf.c_str(), member.c_str(), mode) != 0) {
      SetExportErrorNumber(job, errorNumber);
      ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate, ConvFormat("cannot save %s", member.c_str()));
    } else {
      members.push_back(member);
      const std::string file = fileNameOf(name);
      catalogue += scale.empty() ? ConvFormat("%s.qnm %s %d %d %d\n", file.c_str(), extent.c_str(), maxDefault,
                                              minDefault, priority)
                                 : ConvFormat("%s.qnm %s %s %d\n", file.c_str(), extent.c_str(), scale.c_str(), priority);
    }
    if (!(options & export_options::kKeepDcf)) removeFile(dcf);
  }
  return members;
}

bool AddMembersToPackage(ConversionJob& job, const char* packagePath, const std::vector<std::string>& members) {
  if (members.empty()) return true;
  std::vector<const char*> paths;
  for (const std::string& member : members) paths.push_back(member.c_str());
  if (ZipReplaceFiles(job, packagePath, static_cast<std::uint32_t>(paths.size()), paths.data()) !=
      static_cast<int>(paths.size()))
    return false;
  for (const std::string& member : members) removeFile(member);
  return true;
}

std::uint32_t CellMemberMode(std::uint32_t options, bool allReferences) {
  return (allReferences ? kSaveAllReferences : kSavePriorityMode) +
         ((options & export_options::kIgnoreNegativeRoadLevel) ? kSaveNegativeHeightsAsZero : 0);
}

_chart_* ReopenChartFile(ConversionJob& job, const char* path) {
  const auto start = std::chrono::steady_clock::now();
  _chart_* chart = path ? Load_OpenChartFile(path) : nullptr;
  if (chart && chart->lastError != 0) {
    Load_CloseChart(chart);
    chart = nullptr;
  }
  if (!chart) {
    SetExportErrorNumber(job, 10);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotOpen, ConvFormat("cannot restore %s", path ? path : ""));
    return nullptr;
  }
  AddExportPhaseTime(job, kPhaseReopenChart, std::chrono::steady_clock::now() - start);
  return chart;
}

namespace {

// One halving of an oversized chart: each half is first cut out of the chart
// (extract), then written as a cell or halved again (write). The second
// half's cut takes the chart itself, so it comes after the first's.
class Halving {
 public:
  Halving(std::uint32_t size, std::uint32_t sizeLimit, int splitType, int direction, std::int32_t minScaleDefault,
          std::int32_t maxScaleDefault, std::uint32_t options, _chart_* cellList, int zoneNumber, std::string name,
          std::string parkPath)
      : m_size(size),
        m_sizeLimit(sizeLimit),
        m_splitType(splitType),
        m_direction(direction),
        m_minScale(minScaleDefault),
        m_maxScale(maxScaleDefault),
        m_options(options),
        m_cellList(cellList),
        m_zoneNumber(zoneNumber),
        m_name(std::move(name)),
        m_parkPath(std::move(parkPath)) {}

  bool parked() const { return !m_parkPath.empty(); }

  // Past twice the limit a half's size decides nothing more: it is halved,
  // not weighed against its sibling, and its cutting is not run beside.
  std::uint64_t ampleSize() const { return 2 * std::uint64_t{m_sizeLimit}; }

  // A half cut out: written whole, halved again (with its size when known),
  // or nothing to write. last: the halving ends with it.
  struct Zone {
    _chart_* chart = nullptr;
    std::uint32_t size = 0;
    int number = 0;
    bool whole = false, last = false;
  };

  Zone extract(ConversionJob& job, CellSplitState& state, CellEntries& entries, int half) const {
    Zone zone;
    if (!state.chart && !(state.chart = reopen(job))) return zone.last = true, zone;
    const std::int32_t objects = ch_FeatureCount(state.chart->featureTable);
    zone.number = half + 2 * m_zoneNumber - 1;
    // The last half is cut from the chart itself: nothing reads it afterwards.
    const bool takeOver = parked() || half == 2;
    if (!takeOver || parked() || state.listsInBuildOrder || ReadyChartForTakeOver(state.chart) == 0)
      zone.chart =
          ExtractZone(job, state, half, m_direction, m_splitType, takeOver, CellSplitDepth(job), zone.number);
    if (!zone.chart) {
      SetExportErrorNumber(job, 11);
      ConvReport(job, ConvSeverity::kFatal, ConvCode::kGeneral,
                 ConvFormat("cannot fill zone %d in %s", half, m_name.c_str()));
      return zone;
    }
    // Every object went into this half: it is written as one cell.
    if (m_splitType != 2 && ch_FeatureCount(zone.chart->featureTable) >= objects) return zone.whole = true, zone;
    // The first half's cut is weighed against the whole chart, which is
    // written whole when the cut is too uneven.
    if (half == 1 && m_size < 2 * static_cast<std::uint64_t>(m_sizeLimit)) {
      {
        ExportPhaseTimer timer(job, kPhaseCompact);
        ch_ShrinkChart(zone.chart);
      }
      zone.size = EstimateChartSize(zone.chart);
      if (zone.size < m_sizeLimit / 10 || std::int64_t{m_size} - zone.size < std::int64_t{m_sizeLimit / 10}) {
        // Too uneven a cut: the chart is written whole.
        Load_CloseChart(zone.chart);
        zone = Zone{};
        zone.last = true;
        if (!state.chart) state.chart = reopen(job);
        if (state.chart) {
          SaveCellChart(job, m_cellList, state.chart, kCellTidyType, m_minScale, m_maxScale, &entries);
          Load_CloseChart(state.chart);
          state = CellSplitState{};
        }
      }
    }
    return zone;
  }

  // Writes the first half and then cuts and writes the second. With more
  // than one thread the second is cut first, from the chart itself, into a
  // job of its own: the halves then share nothing and the chart is gone, so
  // the two hold what the chart and the first held in turn. (Not so for a
  // parked chart: its second half is read back from the file only once the
  // first is written.) A small second half (one more halving at most) is
  // written beside the first when a thread is spare; a bigger one after it,
  // as its cutting would hold about as much again meanwhile. What the second
  // half's job was told is told after the first half, and its entries
  // follow the first's: the serial order.
  void writeHalves(ConversionJob& job, CellSplitState& state, CellEntries& entries, const Zone& first) const {
    if (m_cellList || parked() || ExportWorkerThreads(job) < 2) {
      writeFirst(job, entries, first);
      write(job, entries, extract(job, state, entries, 2));
      return;
    }
    WorkerJob secondJob(job);
    CellEntries secondEntries;
    Zone second = extract(secondJob.job(), state, secondEntries, 2);
    // The estimate goes down with the half, which would otherwise be weighed
    // again (a pass over all its objects) before it is written or halved.
    if (second.chart && second.size == 0) second.size = EstimateChartSize(second.chart, ampleSize());
    const SpareCutter beside(second.chart && second.size <= ampleSize());
    ParallelJobs_RunBeside(
        static_cast<bool>(beside), [&] { write(secondJob.job(), secondEntries, second); },
        [&] { writeFirst(job, entries, first); });
    secondJob.replay(job);
    entries.insert(entries.end(), secondEntries.begin(), secondEntries.end());
  }

  // The first half, and at the outermost halving the word that it is gone.
  void writeFirst(ConversionJob& job, CellEntries& entries, const Zone& first) const {
    write(job, entries, first);
    if (CellSplitDepth(job) == 1 && job.firstHalfWritten) job.firstHalfWritten();
  }

  void write(ConversionJob& job, CellEntries& entries, const Zone& zone) const {
    if (!zone.chart) return;
    if (zone.whole) {
      SaveCellChart(job, m_cellList, zone.chart, kCellTidyType, m_minScale, m_maxScale, &entries);
      Load_CloseChart(zone.chart);
    } else if (SplitCellChart(job, zone.chart, zone.size, m_sizeLimit, m_splitType, m_minScale, m_maxScale, entries,
                              m_options, m_cellList, zone.number)) {
      Load_CloseChart(zone.chart);
    }
  }

 private:
  // The chart reopened from its parked file, under the name it was cut by.
  _chart_* reopen(ConversionJob& job) const {
    _chart_* reopened = ReopenChartFile(job, m_parkPath.c_str());
    if (reopened) RenameChart(reopened, m_name.c_str());
    return reopened;
  }

  const std::uint32_t m_size, m_sizeLimit;
  const int m_splitType, m_direction;
  const std::int32_t m_minScale, m_maxScale;
  const std::uint32_t m_options;
  _chart_* const m_cellList;
  const int m_zoneNumber;
  const std::string m_name, m_parkPath;
};

}  // namespace

int SplitCellChart(ConversionJob& job, _chart_* chart, std::uint32_t size, std::uint32_t sizeLimit, int splitType,
                   std::int32_t minScaleDefault, std::int32_t maxScaleDefault, CellEntries& entries,
                   std::uint32_t options, _chart_* cellList, int zoneNumber) {
  DepthGuard depth(job);
  if (size == 0) {
    {
      ExportPhaseTimer timer(job, kPhaseCompact);
      ch_ShrinkChart(chart);
    }
    // Below the outermost chart (which may be parked, by its whole size) a
    // size past twice the limit decides nothing more (see Halving): the
    // count stops there instead of walking a large half whole.
    size = EstimateChartSize(chart, CellSplitDepth(job) == 1 ? UINT64_MAX : 2 * std::uint64_t{sizeLimit});
  }
  if (size <= sizeLimit) {
    SaveCellChart(job, cellList, chart, kCellTidyType, minScaleDefault, maxScaleDefault, &entries);
    Load_CloseChart(chart);
    return 0;
  }
  const std::string name = chart->name ? chart->name : "";
  if (splitType == 1 && HasLargeObject(chart)) splitType = 2;
  const ChTopology& extent = chart->topology;
  int direction = std::int64_t{extent.xmax} - extent.xmin > std::int64_t{extent.ymax} - extent.ymin ? 1 : -1;
  if (splitType == 2) {
    ExportPhaseTimer timer(job, kPhaseZoneAreas);
    DeleteZoneAreas(chart);
    direction = MakeZoneAreas(job, chart);
  }
  if (direction == 0) {
    SetExportErrorNumber(job, 9);
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
               ConvFormat("cannot create splitted zones in %s", name.c_str()));
    Load_CloseChart(chart);
    return 0;
  }
  std::string parkPath;
  // Only the outermost chart is parked. A half of it is cut from a copy in
  // no more memory than the whole took, and so on down; parking each half
  // again wrote and read the whole layer once more at every level.
  if (size > kParkLimit && CellSplitDepth(job) == 1) {
    parkPath = (endsWithDcf(name) ? name.substr(0, name.size() - 4) : name) + ".~.dcf";
    ExportPhaseTimer timer(job, kPhaseParkChart);
    if (Load_SaveChartDcf(chart, parkPath.c_str()) != 0) {
      removeFile(parkPath);
      parkPath.clear();
    }
  }
  const Halving halving(size, sizeLimit, splitType, direction, minScaleDefault, maxScaleDefault, options, cellList,
                        zoneNumber, name, parkPath);
  CellSplitState state{chart};
  const Halving::Zone first = halving.extract(job, state, entries, 1);
  if (first.last)
    halving.write(job, entries, first);
  else
    halving.writeHalves(job, state, entries, first);
  if (halving.parked()) removeFile(parkPath);
  return state.chart ? 1 : 0;
}

int SaveLayerCells(ConversionJob& job, const char* packagePath, std::uint32_t sizeLimit, ToolHeap*, _chart_* chart,
                   std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority, int splitType,
                   std::string& catalogue, std::uint32_t options, bool router, _chart_* cellList) {
  const LayerCellMembers written = WriteLayerCells(job, sizeLimit, chart, minScaleDefault, maxScaleDefault, priority,
                                                   splitType, catalogue, options, router, cellList);
  AddLayerCellMembers(job, packagePath, written);
  return 1;
}

LayerCellMembers WriteLayerCells(ConversionJob& job, std::uint32_t sizeLimit, _chart_* chart,
                                 std::int32_t minScaleDefault, std::int32_t maxScaleDefault, std::int32_t priority,
                                 int splitType, std::string& catalogue, std::uint32_t options, bool router,
                                 _chart_* cellList) {
  CellEntries entries;
  LayerCellMembers written;
  written.chartName = chart && chart->name ? chart->name : "";
  const std::string& name = written.chartName;
  bool open = chart != nullptr;
  if (chart && sizeLimit == kWholeChartLimit) {
    SaveCellChart(job, nullptr, chart, -1, minScaleDefault, maxScaleDefault, &entries);
  } else if (chart) {
    if (options & export_options::kKeepDcf)
      Load_SaveChartDcf(chart, (folderOf(name) + "__" + fileNameOf(name) + ".dcf").c_str());
    if (splitType != 0) {
      ch_SplitLongEdges(chart, kLongestEdgeBeforeCut);
      ExportPhaseTimer timer(job, kPhaseLayerRepair);
      RepairAreas(job, chart);
    }
    open = SplitCellChart(job, chart, 0, sizeLimit, splitType, minScaleDefault, maxScaleDefault, entries, options,
                          cellList, 0) != 0;
  }
  if (open) Load_CloseChart(chart);
  catalogue += "\n";
  ExportPhaseTimer timer(job, kPhaseLayerCells);
  written.members = WriteEntryMembers(job, entries, CellMemberMode(options, router), minScaleDefault,
                                      maxScaleDefault, priority, catalogue, options, 24);
  return written;
}

void AddLayerCellMembers(ConversionJob& job, const char* packagePath, const LayerCellMembers& written) {
  OnExportThread(job, [package = std::string(packagePath ? packagePath : ""), written](ConversionJob& exportJob) {
    ExportPhaseTimer timer(exportJob, kPhaseLayerCells);
    if (!AddMembersToPackage(exportJob, package.c_str(), written.members)) {
      SetExportErrorNumber(exportJob, 25);
      ConvReport(exportJob, ConvSeverity::kFatal, ConvCode::kCannotCreate,
                 ConvFormat("cannot add %s to %s", fileNameOf(written.chartName).c_str(), package.c_str()));
    }
  });
}
