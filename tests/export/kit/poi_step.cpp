/*
 * Compiles the category rules, runs SavePoisAndLists once in "EN" with code page 1252, and returns
 * the catalogue lines it gathered. The rules, the heap and the category table last only for the
 * call.
 */
#include "tests/export/kit/poi_step.h"

#include <gtest/gtest.h>

#include <memory>

#include "convert/conv_text.h"
#include "export/job/export_state.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/tool_heap.h"

namespace export_kit {

std::optional<std::string> runProgramPoiStep(ConversionJob& job, _chart_* chart, const std::string& outputPath,
                                             PoiDisplayLevelFn displayLevel, const std::string& title,
                                             const std::string& searchName) {
  char message[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* rules = Dict_CompileFile(ConvAppFilePath("POICategories.shm").c_str(), message);
  if (!rules) {
    ADD_FAILURE() << "POICategories.shm: " << message;
    return std::nullopt;
  }
  ToolHeap* heap = Tool_HeapCreate(1 << 16, 0);
  auto categories = std::make_unique<PoiCategoryTable>(heap);
  PoiExportInputs in;
  in.chart = chart;
  in.categories = categories.get();
  in.rules = &rules->root;
  in.language = "EN";
  in.codePage = 1252;
  in.outputPath = outputPath;
  in.workFolder = ExportWorkFolder(outputPath);
  in.displayLevel = displayLevel;
  in.title = title;
  in.searchName = searchName;
  // The export state starts afresh, so an error number from an earlier step is not taken for one
  // of this step.
  ResetExportState(job);
  std::string lines;
  SavePoisAndLists(job, in, lines);
  // The table goes before the heap it was made on, and the rules only after the step that reads
  // them.
  categories.reset();
  Tool_HeapDestroy(heap);
  Dict_FreeTree(rules);
  return lines;
}

}  // namespace export_kit
