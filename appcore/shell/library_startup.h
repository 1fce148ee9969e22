#pragma once
// The libraries and dictionaries every workbench run needs, started in a
// fixed order and released in another. The services are a table of calls so
// a test can put a fake layer in place of the real libraries.

#include <functional>
#include <string>
#include <vector>

namespace appcore {

// One counted library: its short name ("Geod", "Dict", ...), its start and
// its release.
struct LibraryEntry {
  std::string name;
  std::function<int()> init;  // 1 ready, 0 failed
  std::function<void()> release;
};

struct StartupServices {
  // In start order: geodesy, dictionary, tool, core, load, draw, presentation.
  std::vector<LibraryEntry> libraries;
  // Release order by name: presentation, draw, load, core, tool, geodesy,
  // dictionary (the geodesy library holds dictionary data until it goes).
  std::vector<std::string> releaseOrder;
  // A dictionary file into the process-wide list; false when it does not load.
  std::function<bool(const std::string& path)> loadDictionary;
  // The paper-chart dictionary compiled into the program, listed; false on failure.
  std::function<bool()> openCompiledPaperChart;
  // The agency list; false with the loader's message.
  std::function<bool(const std::string& path, std::string& error)> loadAgencyTable;
  std::function<void()> releaseAllDictionaries;
  // The chart engine's assembly switch to 0 and the geodesy wrap switch to 1.
  std::function<void()> setEngineSwitches;
  // True when the file exists.
  std::function<bool(const std::string& path)> fileExists;
};

// The real libraries of the workbench.
StartupServices RealStartupServices();

// How start-up reports: text and message-box style (platform/ui codes).
using StartupReport = std::function<void(const std::string& text, unsigned style)>;

// The four S-57 dictionaries, loaded in this order.
extern const char* const kS57DictionaryNames[4];

class LibraryStartup {
 public:
  explicit LibraryStartup(StartupServices services) : m_services(std::move(services)) {}
  ~LibraryStartup() { shutdown(); }
  LibraryStartup(const LibraryStartup&) = delete;
  LibraryStartup& operator=(const LibraryStartup&) = delete;

  // Starts the libraries, loads the S-57 dictionaries of the program folder,
  // sets the engine switches, loads "Agencies.shm" when present (a failure
  // only warns) and the workspace dictionary: the file the setting names in
  // the program folder, else "paperchart.dic", else the compiled-in
  // paper-chart dictionary. Empty on success, else the failure's text (also
  // reported as an error).
  std::string start(const std::string& dictionarySetting, const StartupReport& report);
  // Releases the dictionaries and every library that started, in the
  // release order; runs once.
  void shutdown();

 private:
  StartupServices m_services;
  std::vector<std::string> m_started;
  bool m_dictionariesLoaded = false;
};

}  // namespace appcore
