#include "formats/opener/update_loading.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "chart/model/change_log.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_marks.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "chart/updates/change_tracking.h"
#include "chart/updates/update_application.h"
#include "chart/updates/update_files.h"
#include "chart/updates/update_run_index.h"
#include "formats/s57/update_loader.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/files.h"
#include "support/tool/path_utils.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::uint32_t kTypeS57 = 3;
constexpr std::uint32_t kTypeOwn = 10;
constexpr std::size_t kExtensionLength = 4;

int updateNumberOf(const ChFeatureTable* table) {
  return table && table->datasetParams && table->datasetParams->updn ? std::atoi(table->datasetParams->updn) : 0;
}

bool fileExists(const std::string& path) { return platform::win::findExisting(path).has_value(); }

int readOwnUpdateFiles(_chart_* chart, const char* folder) {
  std::int32_t count = 0;
  int error = 0;
  std::size_t size = 0;
  std::uint8_t* buffer = ch_ReadUpdateFiles(chart, folder, &count, &error, &size);
  if (buffer && error == 0 && size >= 4) {
    const std::uint32_t first = static_cast<std::uint32_t>(buffer[2] | buffer[3] << 8);
    if (first != 0) error = ch_ParseUpdates(chart, count, buffer, size, first) < 0 ? kChUpdateErrShort : 0;
  }
  if (buffer) Tool_HeapFree(Tool_ProcessHeap(), buffer);
  return error;
}

int readS57UpdateFiles(_chart_* chart, const char* folder, void* messageList) {
  const std::string name = chart->name ? chart->name : "";
  std::string directory = folder ? folder : std::filesystem::path(name).parent_path().string();
  if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
  std::string base = Tool_FileNamePart(name.c_str());
  if (base.size() > kExtensionLength) base.resize(base.size() - kExtensionLength);
  for (int number = updateNumberOf(chart->featureTable) + 1;; ++number) {
    char path[1200];
    std::snprintf(path, sizeof path, "%s%s.%03d", directory.c_str(), base.c_str(), number);
    if (!fileExists(path)) {
      S57Log_Begin(messageList);
      S57_ReportUpdatesNotApplied(chart, path, nullptr, static_cast<std::uint32_t>(number), false);
      S57Log_Begin(nullptr);
      break;
    }
    if (const int result = S57_LoadNextUpdates(path, chart, messageList); result != 0) return result;
  }
  return 0;
}

// Starts tracking (for a run, without a baseline until the run ends, and
// says so in runTracking; else with a duplicate made at once) and reads the
// chart's update files.
int loadChartUpdates(_chart_* chart, const char* folder, void* messageList, bool* runTracking) {
  if (!chart || !chart->featureTable) return 0;
  if (chart->useCount > 1) return 0;
  ChFeatureTable* table = chart->featureTable;
  const std::uint32_t type = table->flags & kChFormatTypeMask;
  ChTopology* topology = &chart->topology;
  const chart::model::Elements elements(topology);
  if (type == kTypeS57 && elements.present() && !elements.changeLogOn()) ch_StartChangeLog(topology);
  if (!elements.changeLogOn()) return 0;
  if (runTracking) {
    *runTracking = ch_StartChangeTrackingWithoutDuplicate(chart) != nullptr;
  } else {
    ch_StartChangeTracking(chart);
  }
  // An S-57 chart takes updates of any edition, as a stamped one does: the
  // update reader has checked each update's edition against the base cell.
  if (type == kTypeS57 && elements.edition() == 0) chart::model::setTablesEdition(topology, -1);

  if (type == kTypeOwn) return readOwnUpdateFiles(chart, folder);
  if (type == kTypeS57) return readS57UpdateFiles(chart, folder, messageList);
  return 0;
}

}  // namespace

int Load_LoadChartUpdates(_chart_* chart, const char* folder, void* messageList) {
  return loadChartUpdates(chart, folder, messageList, nullptr);
}

LoadUpdateRun::LoadUpdateRun(_chart_* chart)
    : m_chart(chart), m_index(std::make_unique<chart::updates::RunIndex>(chart)) {}

LoadUpdateRun::~LoadUpdateRun() {
  // The index goes first: the baseline is saved from the chart as it is.
  m_index.reset();
  const ChTrackingRecord* tracking = m_chart ? m_chart->topology.tracking : nullptr;
  if (m_tracked && tracking && !tracking->duplicate && !tracking->savedDuplicate) ch_KeepBaselineSaved(m_chart);
}

int LoadUpdateRun::readUpdates(const char* folder, void* messageList) {
  if (!m_chart || !m_chart->featureTable || m_chart->useCount > 1) return 0;
  return loadChartUpdates(m_chart, folder, messageList, &m_tracked);
}

int Load_ApplyUpdateFiles(_chart_* chart, const char* folder) {
  if (!chart || !chart->featureTable || chart->useCount > 1) return 0;
  LoadUpdateRun run(chart);
  // A file that could not be read ends the reading and is held no more; the
  // updates read before it still apply.
  const int readError = run.readUpdates(folder, nullptr);
  if (!chart::model::Elements(&chart->topology).changeLogOn()) return readError;
  const int first = updateNumberOf(chart->featureTable) + 1;
  const std::int32_t held = ch_UpdateCount(chart);
  for (std::int32_t i = 0; i < held; ++i) {
    ChUpdateFile* update = ch_FindUpdate(chart, static_cast<std::uint32_t>(first + i));
    if (!update) continue;
    if (const int result = ch_ApplyWholeUpdate(chart, update); result != 0) return result;
  }
  return readError;
}
