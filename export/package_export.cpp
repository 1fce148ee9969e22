#include "export/package_export.h"

#include <string>

#include "appcore/chart_attachments.h"
#include "appcore/dataset_handles.h"
#include "chart/model/chart_handle.h"
#include "convert/conv_callbacks.h"
#include "export/qnm_export.h"
#include "formats/registry/load_library.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"

namespace {

// A reference of the chart registry to the chart, taken by its name; null
// when the name names another chart (the chart is not open under it).
_chart_* registryReference(_chart_* chart) {
  if (!chart || !chart->name) return nullptr;
  _chart_* reference = Load_OpenChart(chart->name, nullptr, 0, nullptr);
  if (reference == chart) return chart;
  if (reference) Load_CloseChart(reference);
  return nullptr;
}

void takeBackByRegistry(_chart_* lent, _chart_* ended, bool replaced) {
  if (!replaced) {
    if (ended) Load_CloseChart(ended);
    return;
  }
  // The lent chart may be gone: its pointer only serves as the key of its handle.
  const std::uint32_t handle = DatasetHandleOf(lent);
  ForgetDatasetHandle(lent);
  if (ended) RestoreDatasetHandle(ended, handle);
}

_chart_* lend(PackageExportHost& host, _chart_* chart) {
  return host.lendChart ? host.lendChart(chart) : registryReference(chart);
}

void takeBack(PackageExportHost& host, _chart_* lent, _chart_* ended, bool replaced) {
  if (host.takeBackChart)
    host.takeBackChart(lent, ended, replaced);
  else
    takeBackByRegistry(lent, ended, replaced);
}

}  // namespace

std::vector<std::int32_t> ExcludedClassesOf(const std::vector<std::int32_t>& classes) {
  if (classes.empty()) return {};
  std::vector<std::int32_t> list{static_cast<std::int32_t>(classes.size())};
  list.insert(list.end(), classes.begin(), classes.end());
  return list;
}

int WritePackage(ConversionJob& job, PackageWrite& write) {
  return SaveQNM(job, write.chart, write.graphicDictionary, write.destination.c_str(), write.rules,
                 write.language.c_str(), write.codePage, write.cellSize,
                 write.excludedClasses.empty() ? nullptr : write.excludedClasses.data(), write.gridInfRouter,
                 write.flags);
}

int ExportPackage(const PackageExportRequest& request, PackageExportHost& host) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* rules = Dict_CompileFile(request.rulesPath.c_str(), message, sizeof message);
  if (!rules) {
    ConvPrint(host.job, ("*** cannot load " + request.rulesPath + ": " + message).c_str());
    return 0;
  }
  PackageWrite write;
  write.graphicDictionary = SetChartOutputObject(request.chart, nullptr);
  write.destination = request.destination;
  write.rules = &rules->root;
  write.language = request.language;
  write.codePage = request.codePage;
  write.cellSize = request.cellSize;
  write.excludedClasses = request.excludedClasses;
  write.gridInfRouter = request.gridInfRouter;
  write.flags = request.flags;
  int result = 0;
  if (_chart_* lent = lend(host, request.chart)) {
    // The working chart is the export's alone: nobody is told of its changes,
    // while every other chart of the process is heard as before.
    const bool heard = ch_SetChartObserved(lent, false);
    write.chart = lent;
    result = host.writePackage ? host.writePackage(host.job, write) : WritePackage(host.job, write);
    if (write.chart) ch_SetChartObserved(write.chart, heard);
    takeBack(host, lent, write.chart, host.job.workChartCloses != 0);
  } else if (request.chart) {
    ConvPrint(host.job, ("*** cannot export " + std::string(request.chart->name ? request.chart->name : "") +
                         ": the chart is not open under its name")
                            .c_str());
  }
  Dict_FreeTree(rules);
  GraphDict_Close(write.graphicDictionary);
  return result;
}
