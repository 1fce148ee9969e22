// The graphic library of a dataset: the library that draws its paper-chart
// objects and that the packaged-map export embeds, with the library's drawing
// script. The paper-chart output engine registered with it comes with the
// output engine itself.

#include <string>

#include "appcore/app_paths.h"
#include "appcore/chart_attachments.h"
#include "bridge/application_proc.h"
#include "platform/ui/message_box.h"
#include "presentation/graphdict/graph_dict.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_tree.h"

GraphDict_t* ApplicationProc::SetGraphicLibrary(std::uint32_t dataset, const std::string& file) {
  _chart_* chart = DatasetOf(dataset);
  if (!chart) return nullptr;
  GraphDict_Close(SetChartOutputObject(chart, nullptr));
  delete ExchangeChartScript(chart, nullptr);
  if (file.empty()) return nullptr;

  const bool named = appcore::EndsWithNoCase(file, ".shm") || appcore::EndsWithNoCase(file, ".dic");
  std::string library = named ? file : file + ".shm";
  if (!appcore::HasFolderPart(library)) library = appcore::FindAppDataFile(library);
  const std::string script = (named ? library.substr(0, library.size() - 4) : appcore::WithoutEnding(library, ".shm")) + ".d";

  char message[DICT_ERROR_TEXT_SIZE] = {};
  GraphDict_t* dictionary = GraphDict_Open(library.c_str(), GRAPHDICT_POINT_SCALE, message, sizeof message);
  if (!dictionary) {
    platform::ui::messageBox("Error loading " + library + ":\n\n" + message, {}, platform::ui::kIconError);
    ReportError("%s", message);
    return nullptr;
  }
  SetChartOutputObject(chart, dictionary);
  if (ScriptDocument* document = GetDocument()) {
    std::string error;
    if (!document->LoadOutputScript(chart, script, &error) && !error.empty()) WriteMessage(error);
  }
  return dictionary;
}
