#include "export/layers/chart_reduction.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "appcore/export_options.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_bulk_writes.h"
#include "chart/model/index_build.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "export/cells/cell_member.h"
#include "export/cells/cell_saver.h"
#include "export/cells/cell_zones.h"
#include "export/chart_edits/feature_rows.h"
#include "export/cells/layer_cell_copy.h"
#include "export/job/worker_job.h"
#include "export/package_runtime/zip_members.h"
#include "formats/dcf/dcf_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/registry/load_library.h"
#include "platform/win/heap.h"
#include "platform/win/heap_reuse.h"

namespace {

void removeReductionFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

// Closes the chart and opens the backup under the chart's former name; the
// time from the close to the renaming goes to the close-and-reopen counter.
_chart_* reloadFromBackup(ConversionJob& job, _chart_* chart, const std::string& backup, const std::string& name) {
  // The reopened chart is about the size of the closed one: it takes the
  // closed one's pages rather than fault as many fresh ones in.
  const platform::win::HeapReuseScope reuse;
  CloseWorkChart(job, chart);
  const auto start = std::chrono::steady_clock::now();
  _chart_* reopened = nullptr;
  {
    // Nothing the export makes from its chart reads element identifiers or
    // element attributes (cells, routers and indexes take geometry and feature
    // attributes), so the working chart goes on without their tables: about a
    // quarter of its element tables, held through every later step, and an
    // identifier generated for every node and edge on each opening.
    const chart::model::NoElementIdTablesScope noIdTables;
    // The reload runs alone: the other cores write the new lists' tables
    // ahead, each page's first write a wait the lists' builders would make.
    const chart::model::IndexBuildThreadsScope indexThreads(ExportAloneThreads(job));
    reopened = ReopenWorkChart(job, backup, name);
  }
  if (!reopened) {
    ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotOpen, "cannot restore " + backup);
    return nullptr;
  }
  AddExportPhaseTime(job, kPhaseCloseReopen, std::chrono::steady_clock::now() - start);
  return reopened;
}

// Saves the chart as the backup; on failure the chart is closed, as no
// caller may go on with a chart the file does not hold. Either way the
// chart is closed next, and the file holds no user lists (opening it builds
// them) nor element identifiers (the reopened chart goes without them):
// freed first, their memory serves the writer's buffers.
bool saveBackup(ConversionJob& job, _chart_* chart, const std::string& folder, const std::string& backup) {
  ch_DropIndexTables(&chart->topology, kChHasCrossRefs | kChHasIdAttrs);
  const int error = Load_SaveChartDcf(chart, backup.c_str());
  if (error == 0) return true;
  ConvReport(job, ConvSeverity::kFatal, ConvCode::kCannotCreate,
             ConvFormat("errorcode=%d saving %s/%s%s", error, folder.c_str(), kReloadBackupName,
                        Load_LastSaveCause().c_str()));
  CloseWorkChart(job, chart);
  return false;
}

class UseCounts {
 public:
  UseCounts(ToolHeap* heap, const ChFeatureTable* table) : m_heap(heap), m_counts(chart::model::countBlockUsers(heap, table)) {}
  ~UseCounts() {
    if (m_counts) Tool_HeapFree(m_heap, m_counts);
  }
  UseCounts(const UseCounts&) = delete;
  UseCounts& operator=(const UseCounts&) = delete;
  std::uint32_t* get() const { return m_counts; }

 private:
  ToolHeap* m_heap;
  std::uint32_t* m_counts;
};

}  // namespace

void CloseWorkChart(ConversionJob& job, _chart_* chart) {
  ++job.workChartCloses;
  Load_CloseChart(chart);
}

_chart_* ReopenWorkChart(ConversionJob& job, const std::string& path, const std::string& name) {
  if (ExportStepFails(job, ExportFaultStep::kWorkChartReopen)) return nullptr;
  _chart_* chart = Load_OpenChartFile(path.c_str());
  // The opener hands back a chart whose loader failed, for its error code;
  // the export only goes on with a chart it can use.
  if (chart && chart->lastError != 0) {
    Load_CloseChart(chart);
    return nullptr;
  }
  if (!chart) return nullptr;
  RenameChart(chart, name.c_str());
  // Like the chart it replaces, the working chart is heard by no change callback.
  ch_SetChartObserved(chart, false);
  return chart;
}

_chart_* RemoveFeaturesAndReload(ConversionJob& job, _chart_* chart, const char* workFolder, ToolHeap* heap,
                                 std::int32_t count, const std::int32_t* rows, std::uint32_t flags,
                                 const char* caption) {
  if (!chart || !chart->featureTable) {
    if (chart) CloseWorkChart(job, chart);
    return nullptr;
  }
  if (count < 0 || (count > 0 && !rows)) count = 0;
  const std::string name = chart->name ? chart->name : "";
  const std::string folder = workFolder ? workFolder : "";
  const std::string backup = folder + "/" + kReloadBackupName;
  ConvProgressStart(job, caption ? caption : "", count + 1);
  {
    // Rows and attribute blocks keep their places across a round trip, so
    // the counts taken here stay valid for the later chunks.
    UseCounts counts(heap, chart->featureTable);
    ConvProgressStep(job);
    if ((flags & export_options::kSwap) && count > kReloadChunkRows) {
      for (std::int32_t start = 0;; start += kReloadChunkRows) {
        const std::int32_t chunk = std::min(kReloadChunkRows, count - start);
        DeleteFeatureRows(job, chunk, chart, rows + start, counts.get());
        if (start + chunk >= count) break;
        if (!saveBackup(job, chart, folder, backup)) return nullptr;
        if (!(chart = reloadFromBackup(job, chart, backup, name))) return nullptr;
      }
    } else {
      DeleteFeatureRows(job, count, chart, rows, counts.get());
    }
  }
  if (!saveBackup(job, chart, folder, backup)) return nullptr;
  if (!(chart = reloadFromBackup(job, chart, backup, name))) return nullptr;
  removeReductionFile(backup);
  return chart;
}

void ReleaseUserLists(_chart_* chart) {
  if (!chart || !chart::model::Elements(&chart->topology).present()) return;
  ch_DropIndexTables(&chart->topology, kChHasCrossRefs);
  // The lists were built after the geometry was read, so many of their
  // small blocks filled pages of their own: those go back to the system.
  platform::win::heapTrim(chart->topology.elementHeap);
}

int SaveHeightMarks(ConversionJob& job, const char* outputPath, _chart_* chart, std::string& catalogue,
                    const std::int32_t* rows, std::int32_t count, const char* workFolder, std::uint32_t flags) {
  const std::string folder = workFolder ? workFolder : "";
  const std::string dcf = folder + "/HEIMRK.dcf", member = folder + "/HEIMRK.qnm";
  _chart_* cell = CopyLayerCell(job, chart, dcf.c_str(), count, rows, 0, 0, flags);
  if (!cell) return 0;
  const auto [north, west, south, east] = CellGeoBox(cell);
  catalogue = ConvFormat("\n#heightmarks on\nHEIMRK.qnm %.5f %.5f %.5f %.5f 0 0 0\n#heightmarks off\n", north, west,
                         south, east);
  const int saved = Load_SaveChartDcf(cell, dcf.c_str());
  Load_CloseChart(cell);
  if (saved != 0) return 0;
  if (WriteCellMember(job, dcf.c_str(), member.c_str(), 0) != 0) return 0;
  if (!(flags & export_options::kKeepDcf)) removeReductionFile(dcf);
  const char* members[] = {member.c_str()};
  if (ZipReplaceFiles(job, outputPath, 1, members) != 1) return 0;
  removeReductionFile(member);
  return 1;
}
