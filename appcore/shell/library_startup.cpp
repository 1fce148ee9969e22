/*
 * Brings the libraries and dictionaries up and takes them down again through a table of calls.
 * RealStartupServices fills that table; start walks it, notes in m_started each library that came
 * up, and then loads the dictionaries. A failed library or workspace dictionary ends start without
 * undoing the earlier steps: shutdown, which the destructor also calls, later releases what was
 * noted.
 */
#include "appcore/shell/library_startup.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>

#include "appcore/app_paths.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "presentation/draw/draw_library.h"
#include "presentation/pres/chart_presentation.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_library.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/geod_library.h"
#include "support/tool/tool_library.h"

namespace appcore {

extern const char kPaperChartSource[];
extern const std::size_t kPaperChartSourceSize;

const char* const kS57DictionaryNames[4] = {"S57_3Eng1", "S57_3Aux1", "S57_3Eng", "S57_3Aux"};

namespace {

bool openEmbeddedPaperChart() {
  char error[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(kPaperChartSource, error, sizeof error);
  if (!tree) return false;
  std::snprintf(tree->title, sizeof tree->title, "%s", "paperchart");
  int openError = 0;
  DictHandle* dictionary = Dict_OpenTree(tree, &openError);
  if (!dictionary) return false;
  // On success the process-wide list keeps the handle, so it must stay open; only a refused one is
  // closed here.
  if (ch_AddDictionary(dictionary)) return true;
  Dict_Close(dictionary);
  return false;
}

}  // namespace

StartupServices RealStartupServices() {
  StartupServices services;
  services.libraries = {
      {"Geod", Geod_InitLibrary, Geod_ReleaseLibrary}, {"Dict", Dict_InitLibrary, Dict_ReleaseLibrary},
      {"Tool", Tool_InitLibrary, Tool_ReleaseLibrary}, {"Core", ch_InitLibrary, ch_ReleaseLibrary},
      {"Load", Load_Init, Load_Exit},                  {"Draw", Draw_Init, Draw_Exit},
      {"Pres", Pres_Init, Pres_Exit},
  };
  // This is the start order reversed, except that Geod goes before Dict. shutdown matches these
  // names as strings against the library entries, so a library absent from this list would never
  // be released.
  services.releaseOrder = {"Pres", "Draw", "Load", "Core", "Tool", "Geod", "Dict"};
  services.loadDictionary = [](const std::string& path) { return ch_LoadDictionary(path.c_str()) != nullptr; };
  services.openCompiledPaperChart = openEmbeddedPaperChart;
  services.loadAgencyTable = [](const std::string& path, std::string& error) {
    char text[DICT_ERROR_TEXT_SIZE] = {};
    // The loader returns 0 for success, the reverse of the bool this service gives.
    if (Dict_LoadAgencyTable(path.c_str(), text, sizeof text) == 0) return true;
    error = text;
    return false;
  };
  services.releaseAllDictionaries = [] { ch_UnloadAllDictionaries(nullptr); };
  services.setEngineSwitches = [] {
    ch_SetRingBuildMode(0);
    Geod_SetWrapDisabled(1);
  };
  // The error_code form makes a failed file query answer false instead of throwing.
  services.fileExists = [](const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
  };
  return services;
}

std::string LibraryStartup::start(const std::string& dictionarySetting, const StartupReport& report) {
  for (const LibraryEntry& library : m_services.libraries) {
    if (!library.init()) {
      const std::string text = "Cannot initialize " + library.name + ".lib";
      report(text, platform::ui::kIconError);
      return text;
    }
    // Noted only after init succeeded, so the library that failed is not released. If Tool fails,
    // m_started holds Geod and Dict, and shutdown releases those two, Geod first.
    m_started.push_back(library.name);
  }
  // Set before the first load, so that shutdown unloads whatever was listed even when a later step
  // fails.
  m_dictionariesLoaded = true;
  // A missing S-57 dictionary is not reported here: the charts that need it report it.
  for (const char* name : kS57DictionaryNames) m_services.loadDictionary(FindAppDataFile(name));
  m_services.setEngineSwitches();

  const std::string agencies = MakeAppFilePath("Agencies.shm");
  if (m_services.fileExists(agencies)) {
    std::string error;
    if (!m_services.loadAgencyTable(agencies, error))
      report("Cannot parse file <" + agencies + ">\n\n" + error, platform::ui::kIconWarning);
  }

  // A setting is final: when its file does not load, start fails and does not fall back to
  // paperchart.dic.
  if (!dictionarySetting.empty()) {
    if (m_services.loadDictionary(MakeAppFilePath(dictionarySetting))) return {};
    const std::string text = "Cannot load dictionary " + dictionarySetting;
    report(text, platform::ui::kIconError);
    return text;
  }
  if (m_services.loadDictionary(FindAppDataFile("paperchart.dic")) || m_services.openCompiledPaperChart()) return {};
  const std::string text = "Cannot load PaperChart dictionary";
  report(text, platform::ui::kIconError);
  return text;
}

void LibraryStartup::shutdown() {
  // The dictionaries go first, while the libraries are still up. Clearing the flag here and
  // erasing the names below leaves a second call nothing to do.
  if (m_dictionariesLoaded) m_services.releaseAllDictionaries();
  m_dictionariesLoaded = false;
  for (const std::string& name : m_services.releaseOrder) {
    const auto started = std::find(m_started.begin(), m_started.end(), name);
    if (started == m_started.end()) continue;
    for (const LibraryEntry& library : m_services.libraries)
      if (library.name == name) library.release();
    m_started.erase(started);
  }
}

}  // namespace appcore
