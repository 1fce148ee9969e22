/*
 * Runs LibraryStartup against a fake set of services that writes down each call, so that order and
 * failure handling can be checked without real libraries. start() brings up the libraries, then
 * loads dictionaries and the agency table, and returns an empty text on success or the failure
 * text. Release happens through shutdown() or the destructor. The last test leaves the fake aside
 * and opens the compiled-in dictionary through the real services.
 */
#include "appcore/shell/library_startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "appcore/app_paths.h"
#include "chart/model/chart_dictionaries.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_library.h"
#include "support/tool/tool_library.h"

namespace appcore {
namespace {

// A fake library layer that records every call.
struct FakeLayer {
  std::vector<std::string> calls;
  // Name of the library whose init returns 0. Left empty, it matches none of them and they all
  // start.
  std::string failingLibrary;
  std::set<std::string> dictionaryFiles;  // names in the program folder that load
  bool compiledPaperChart = true;
  bool agencyFile = false;
  bool agencyParses = true;
  std::vector<std::string> reports;

  // The lambdas hold a pointer to this layer, so it must outlive the LibraryStartup that receives
  // them. The tests declare the layer first for that reason.
  StartupServices services() {
    StartupServices s;
    for (const char* name : {"Geod", "Dict", "Tool", "Core", "Load", "Draw", "Pres"}) {
      const std::string library = name;
      s.libraries.push_back({library,
                             [this, library] {
                               // Recorded before the result is decided, so a failing init also
                               // shows up in the calls.
                               calls.push_back("init " + library);
                               return library == failingLibrary ? 0 : 1;
                             },
                             [this, library] { calls.push_back("release " + library); }});
    }
    // Not the reverse of the start order: Dict starts second but is released last, after Geod.
    s.releaseOrder = {"Pres", "Draw", "Load", "Core", "Tool", "Geod", "Dict"};
    s.loadDictionary = [this](const std::string& path) {
      // Keeps what follows the last '/'. Without a slash, npos + 1 wraps to 0 and the whole path
      // is the name.
      const std::string name = path.substr(path.find_last_of('/') + 1);
      calls.push_back("dictionary " + name);
      return dictionaryFiles.count(name) > 0;
    };
    s.openCompiledPaperChart = [this] {
      calls.push_back("compiled paperchart");
      return compiledPaperChart;
    };
    s.loadAgencyTable = [this](const std::string&, std::string& error) {
      calls.push_back("agencies");
      // The text is filled in even when parsing succeeds, so the case with a good list shows that
      // the returned flag decides whether a warning is reported.
      error = "(3): unexpected end";
      return agencyParses;
    };
    s.releaseAllDictionaries = [this] { calls.push_back("release dictionaries"); };
    s.setEngineSwitches = [this] { calls.push_back("switches"); };
    // Ignores the path and gives the same answer for any file.
    s.fileExists = [this](const std::string&) { return agencyFile; };
    return s;
  }
  StartupReport report() {
    return [this](const std::string& text, unsigned) { reports.push_back(text); };
  }
};

TEST(LibraryStartup, StartsAndReleasesInTheirOrders) {
  FakeLayer layer;
  layer.dictionaryFiles = {"paperchart.dic"};
  {
    LibraryStartup startup(layer.services());
    // The four S57 dictionaries are absent from dictionaryFiles and fail to load, yet start()
    // still returns an empty text. The inner block then ends, and the destructor adds the release
    // calls.
    EXPECT_EQ(startup.start("", layer.report()), "");
  }
  const std::vector<std::string> expected = {
      "init Geod", "init Dict", "init Tool", "init Core", "init Load", "init Draw", "init Pres",
      "dictionary S57_3Eng1", "dictionary S57_3Aux1", "dictionary S57_3Eng", "dictionary S57_3Aux", "switches",
      "dictionary paperchart.dic",
      "release dictionaries", "release Pres", "release Draw", "release Load", "release Core", "release Tool",
      "release Geod", "release Dict"};
  EXPECT_EQ(layer.calls, expected);
  EXPECT_TRUE(layer.reports.empty());
}

TEST(LibraryStartup, AFailingLibraryEndsStartUpAndOnlyStartedOnesAreReleased) {
  const char* names[] = {"Geod", "Dict", "Tool", "Core", "Load", "Draw", "Pres"};
  for (const char* failing : names) {
    SCOPED_TRACE(failing);
    FakeLayer layer;
    layer.failingLibrary = failing;
    LibraryStartup startup(layer.services());
    const std::string text = "Cannot initialize " + std::string(failing) + ".lib";
    EXPECT_EQ(startup.start("", layer.report()), text);
    // The failure text is both returned and reported, exactly once.
    EXPECT_EQ(layer.reports, std::vector<std::string>{text});
    // Drops the calls made by start(), leaving only what shutdown() does.
    layer.calls.clear();
    startup.shutdown();
    startup.shutdown();  // once only
    for (const std::string& call : layer.calls) EXPECT_NE(call, "release " + std::string(failing));
    // Dictionaries are not released here because start() ended at a library, before it loaded any.
    EXPECT_EQ(std::count(layer.calls.begin(), layer.calls.end(), "release dictionaries"), 0);
  }
}

TEST(LibraryStartup, WorkspaceDictionaryAndAgencyCases) {
  struct Case {
    const char* name;
    std::string setting;
    std::set<std::string> files;
    bool compiled;
    bool agencyFile;
    bool agencyParses;
    std::string failure;
    std::vector<std::string> reports;
    // Shows where start() stopped. With Missing.dic it is that very load, so a named file that
    // fails is not replaced by paperchart.dic even though that one would load.
    const char* lastCall;
  };
  const Case cases[] = {
      {"setting names a file that loads", "Custom.dic", {"Custom.dic"}, true, false, true, "", {}, "dictionary Custom.dic"},
      {"setting names a missing file", "Missing.dic", {"paperchart.dic"}, true, false, true,
       "Cannot load dictionary Missing.dic", {"Cannot load dictionary Missing.dic"}, "dictionary Missing.dic"},
      {"no setting, no file: the compiled-in dictionary", "", {}, true, false, true, "", {}, "compiled paperchart"},
      {"nothing loads", "", {}, false, false, true, "Cannot load PaperChart dictionary",
       {"Cannot load PaperChart dictionary"}, "compiled paperchart"},
      {"a damaged agency list only warns", "", {"paperchart.dic"}, true, true, false, "",
       {"Cannot parse file <" + MakeAppFilePath("Agencies.shm") + ">\n\n(3): unexpected end"}, "dictionary paperchart.dic"},
      {"a good agency list is silent", "", {"paperchart.dic"}, true, true, true, "", {}, "dictionary paperchart.dic"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLayer layer;
    layer.dictionaryFiles = c.files;
    layer.compiledPaperChart = c.compiled;
    layer.agencyFile = c.agencyFile;
    layer.agencyParses = c.agencyParses;
    LibraryStartup startup(layer.services());
    EXPECT_EQ(startup.start(c.setting, layer.report()), c.failure);
    EXPECT_EQ(layer.reports, c.reports);
    // Read while startup is still alive, since its destructor would append release calls.
    EXPECT_EQ(layer.calls.back(), c.lastCall);
    // The table is read only if its file exists. It comes before the paper chart dictionary, which
    // is why a dictionary call is still the last one in the agency cases.
    EXPECT_EQ(std::count(layer.calls.begin(), layer.calls.end(), "agencies"), c.agencyFile ? 1 : 0);
  }
}

TEST(LibraryStartup, TheCompiledInPaperChartDictionaryOpensWithoutAFile) {
  // Both libraries are started by hand because no LibraryStartup is used here, and they are
  // released in reverse order at the end.
  ASSERT_EQ(Tool_InitLibrary(), 1);
  ASSERT_EQ(Dict_InitLibrary(), 1);
  StartupServices services = RealStartupServices();
  ASSERT_TRUE(services.openCompiledPaperChart());
  DictHandle* dictionary = ch_FindDictionary("paperchart");
  ASSERT_NE(dictionary, nullptr);
  EXPECT_EQ(Dict_GetVersion(dictionary), 1650);
  services.releaseAllDictionaries();
  // Looks the name up again instead of using the old pointer, which must not be touched after the
  // release.
  EXPECT_EQ(ch_FindDictionary("paperchart"), nullptr);
  Dict_ReleaseLibrary();
  Tool_ReleaseLibrary();
}

}  // namespace
}  // namespace appcore
