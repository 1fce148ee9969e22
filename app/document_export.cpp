// The packaged-map export step of the main document, shared by the save
// dialog, the batch conversion and scripts.

#include <string>
#include <vector>

#include "app/conversion_backends.h"
#include "app/torvane_doc.h"
#include "appcore/chart_attachments.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "convert/conv_callbacks.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_compiler.h"

namespace app {

namespace {

// The excluded road classes of a script array as the writer takes them:
// the count, then the classes.
std::vector<std::int32_t> excludedClassList(ApplicationProc& host, int array) {
  if (array == 0) return {};
  const int count = host.ArrayCount(array);
  if (count < 0) return {};
  std::vector<std::int32_t> list{count};
  for (int i = 1; i <= count; ++i) list.push_back(host.ArrayItem(array, i).ToInt());
  return list;
}

// Puts the chart engine's change callbacks back when the export ends.
class ChangeCallbacksPaused {
 public:
  ChangeCallbacksPaused()
      : m_feature(ch_SetFeatureCallback(nullptr)), m_topology(ch_SetTopologyCallback(nullptr)) {}
  ~ChangeCallbacksPaused() {
    ch_SetFeatureCallback(m_feature);
    ch_SetTopologyCallback(m_topology);
  }
  ChangeCallbacksPaused(const ChangeCallbacksPaused&) = delete;
  ChangeCallbacksPaused& operator=(const ChangeCallbacksPaused&) = delete;

 private:
  ChFeatureCallback m_feature;
  ChTopologyCallback m_topology;
};

}  // namespace

int TorvaneDoc::ExportQNM(const ExportRequest& request) {
  QnmWriteRequest write;
  write.excludedClasses = excludedClassList(ScriptHost(), request.excludedArray);
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* rules = Dict_CompileFile(request.rulesPath.c_str(), message, sizeof message);
  if (!rules) {
    WriteMessageLine("*** cannot load " + request.rulesPath + ": " + message);
    return 0;
  }
  ConvSetScriptHook(ConvRuleScriptHook);
  InstallConverterCallbacks(this);
  ConvSetChartIO(ConvOpenChartHook, ConvCloseChartHook);
  int result = 0;
  {
    ChangeCallbacksPaused paused;
    write.chart = request.chart;
    write.graphicDictionary = SetChartOutputObject(request.chart, nullptr);
    write.destination = request.destination;
    write.rules = &rules->root;
    write.language = request.language;
    write.codePage = request.codePage;
    write.cellSize = request.cellSize;
    write.gridInfRouter = request.gridInfRouter;
    write.flags = request.flags;
    result = Backends().saveQnm(write);
  }
  Dict_FreeTree(rules);
  GraphDict_Close(write.graphicDictionary);
  return result;
}

}  // namespace app
