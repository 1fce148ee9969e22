// The window's start steps with fakes, the recent-file list, the user edit
// command texts and the user toolbars kept in the settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/document_settings.h"
#include "app/frame_commands.h"
#include "app/frame_ids.h"
#include "app/interactive_start.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "app/user_edit_text.h"
#include "editor/edit_modes.h"
#include "appcore/shell/settings_store.h"
#include "tests/common/test_paths.h"

namespace app {
namespace {

// The steps as fakes that log what ran, with settings and files of the test.
struct StartFakes {
  // Only steps with an effect worth ordering write here. Reading a setting, asking for a file and
  // changing the error mode leave no entry, so tests can compare the whole log.
  std::vector<std::string> log;
  // Keyed as "section/name". A missing key reads as an empty string, which the start takes as not
  // set.
  std::map<std::string, std::string> settings;
  std::vector<std::string> files;
  bool documentOpens = true;
  bool javaStarts = true;
  // Starts at a value other than the 1 used during the Java start, so a mode that was not put back
  // would show.
  int errorMode = 3;

  // The lambdas hold a pointer to this object, so it must outlive the returned steps and must not
  // be moved or copied away in between. Changes to the fields after this call still take effect,
  // because the lambdas read them when they run.
  InteractiveSteps Steps() {
    InteractiveSteps steps;
    steps.switchProgressOff = [this] { log.push_back("progress off"); };
    steps.installHostHooks = [this] { log.push_back("hooks"); };
    steps.loadWindowSettings = [this] { log.push_back("window settings"); };
    steps.disableSplash = [this] { log.push_back("no splash"); };
    steps.openDocument = [this] {
      log.push_back("document");
      return documentOpens;
    };
    steps.showMainWindow = [this] { log.push_back("show"); };
    steps.loadScriptMenus = [this] { log.push_back("script menus"); };
    steps.readSetting = [this](const std::string& section, const std::string& name) {
      const auto found = settings.find(section + "/" + name);
      return found == settings.end() ? std::string() : found->second;
    };
    steps.fileExists = [this](const std::string& path) {
      return std::find(files.begin(), files.end(), path) != files.end();
    };
    steps.startJava = [this](const std::string& jvm) {
      // The mode goes into the entry because it is back at its old value by the time a test can
      // look at it.
      log.push_back("java " + jvm + " mode " + std::to_string(errorMode));
      return javaStarts;
    };
    steps.runJavaClass = [this](const std::string& call) { log.push_back("class " + call); };
    // Hands back the mode it replaces, which is what the caller needs to restore it afterwards.
    steps.setScriptErrorMode = [this](int mode) {
      const int previous = errorMode;
      errorMode = mode;
      return previous;
    };
    steps.runStartScript = [this](const std::string& path) { log.push_back("script " + path); };
    steps.programPath = "/opt/halvern/Halvern";
    steps.programFolder = "/opt/halvern/";
    return steps;
  }
};

TEST(InteractiveStart, StepsRunInOrderWithoutJavaOrStartScriptWhenNotSet) {
  StartFakes fakes;
  EXPECT_TRUE(RunInteractiveStart(fakes.Steps()));
  // These seven entries come before any Java or script entry. The Java test skips them by count,
  // so a new logged step here means changing that count too.
  EXPECT_EQ(fakes.log, (std::vector<std::string>{"progress off", "hooks", "window settings", "no splash", "document",
                                                 "show", "script menus"}));
}

TEST(InteractiveStart, AFailedDocumentEndsTheStartBeforeTheWindowShows) {
  StartFakes fakes;
  fakes.documentOpens = false;
  // With a start script set, a start that went on after the failed document would log more
  // entries, and "document" would no longer be the last.
  fakes.settings["Scripts/StartScript"] = "start.d";
  EXPECT_FALSE(RunInteractiveStart(fakes.Steps()));
  EXPECT_EQ(fakes.log.back(), "document");
}

TEST(InteractiveStart, JavaStartsOnlyWithTheSettingAndTheArchiveThenCallsTheContextClass) {
  // Covers no path, no archive, a failed Java start and a good one. The context class is called
  // only in the last case; after a failed start the log ends with the attempt itself.
  const struct {
    const char* jvmPath;
    bool archive;
    bool starts;
    std::vector<std::string> javaLog;
  } cases[] = {
      {"", true, true, {}},
      {"/usr/lib/jvm/libjvm.so", false, true, {}},
      {"/usr/lib/jvm/libjvm.so", true, false, {"java /usr/lib/jvm/libjvm.so mode 1"}},
      {"/usr/lib/jvm/libjvm.so",
       true,
       true,
       {"java /usr/lib/jvm/libjvm.so mode 1",
        "class zizedovive.Context java.vm.name java.vm.version java.vm.vendor"}},
  };
  for (const auto& c : cases) {
    StartFakes fakes;
    fakes.settings["Settings/JVMPath"] = c.jvmPath;
    // The archive is looked for under the program path with ".jar" added, so the fake file must
    // have exactly this name.
    if (c.archive) fakes.files.push_back("/opt/halvern/Halvern.jar");
    fakes.javaStarts = c.starts;
    // The start succeeds in every case, including the one where Java fails: Java is optional,
    // unlike the document.
    ASSERT_TRUE(RunInteractiveStart(fakes.Steps()));
    // Skips the seven fixed steps, leaving only what the Java part logged.
    const std::vector<std::string> javaLog(fakes.log.begin() + 7, fakes.log.end());
    EXPECT_EQ(javaLog, c.javaLog) << c.jvmPath << " archive " << c.archive;
    EXPECT_EQ(fakes.errorMode, 3) << "the script error mode is restored";
  }
}

TEST(InteractiveStart, TheStartScriptRunsLastFromTheProgramFolderUnlessItNamesItsOwnPlace) {
  // The first two values are relative and get the program folder put in front, with their
  // backslashes unchanged. A drive letter, a double backslash or a leading slash marks a full
  // path, which is used as it stands.
  const struct {
    const char* value;
    const char* path;
  } cases[] = {
      {"start.d", "/opt/halvern/start.d"},
      {"Scripts\\start.d", "/opt/halvern/Scripts\\start.d"},
      {"C:\\scripts\\start.d", "C:\\scripts\\start.d"},
      {"\\\\server\\start.d", "\\\\server\\start.d"},
      {"/home/user/start.d", "/home/user/start.d"},
  };
  for (const auto& c : cases) {
    StartFakes fakes;
    fakes.settings["Scripts/StartScript"] = c.value;
    fakes.settings["Settings/JVMPath"] = "/jvm";
    fakes.files.push_back("/opt/halvern/Halvern.jar");
    ASSERT_TRUE(RunInteractiveStart(fakes.Steps()));
    EXPECT_EQ(fakes.log.back(), std::string("script ") + c.path) << c.value;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // entry before the script begins with "class ".
    EXPECT_EQ(fakes.log.at(fakes.log.size() - 2).rfind("class ", 0), 0u) << "after the Java start";
  }
  EXPECT_EQ(JavaArchivePath("/opt/halvern/Halvern"), "/opt/halvern/Halvern.jar");
}

class SettingsTest : public ::testing::Test {
 protected:
  // Puts a store on an ini file in the scratch folder in place of the application's settings, and
  // keeps the earlier store for TearDown. Code that reads AppSettings then sees only what the test
  // wrote.
  void SetUp() override {
    m_previous = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder.path() / "s.ini").string()));
  }
  // Runs before the fixture's members are destroyed, so the earlier store is back in place while
  // the scratch folder still exists.
  void TearDown() override { appcore::SetAppSettings(std::move(m_previous)); }
  appcore::SettingsStore& settings() { return appcore::AppSettings(); }

  kwtest::ScratchFolder m_folder{"shell_start_test"};

 private:
  std::unique_ptr<appcore::SettingsStore> m_previous;
};

TEST_F(SettingsTest, RecentFilesKeepSixteenNewestFirstUnderTheirSection) {
  RecentFileList list;
  // Eighteen paths leave c18 down to c3. Adding C5 in capitals then takes out c5 and puts the new
  // spelling first, so there are still sixteen entries and c3 remains the last.
  for (int n = 1; n <= 18; ++n) list.Add("/charts/c" + std::to_string(n) + ".dcf");
  list.Add("/CHARTS/C5.DCF");
  ASSERT_EQ(list.Entries().size(), 16u);
  EXPECT_EQ(list.Entries()[0], "/CHARTS/C5.DCF");
  EXPECT_EQ(list.Entries()[1], "/charts/c18.dcf");
  EXPECT_EQ(list.Entries()[15], "/charts/c3.dcf");
  EXPECT_EQ(std::count_if(list.Entries().begin(), list.Entries().end(),
                          [](const std::string& entry) { return entry == "/charts/c5.dcf"; }),
            0)
      << "the same file moves up instead of doubling";

  // Entries are numbered from File1, the newest, so loading them in number order gives back the
  // same list.
  list.Save(settings());
  EXPECT_EQ(settings().readString("Recent File List", "File1", ""), "/CHARTS/C5.DCF");
  EXPECT_EQ(settings().readString("Recent File List", "File16", ""), "/charts/c3.dcf");
  EXPECT_FALSE(settings().contains("Recent File List", "File17"));
  RecentFileList loaded;
  loaded.Load(settings());
  EXPECT_EQ(loaded.Entries(), list.Entries());
}

// Only a change is worth storing: the workbench writes the list through to
// the disk on every change and skips the write when nothing changed.
TEST(RecentFileListTest, AddTellsWhetherTheListChanged) {
  struct Case {
    const char* path;
    bool changes;
    const char* first;
  };
  // The cases share one list and depend on their order. Adding the first entry again changes
  // nothing, moving an older one up does, and so does a new spelling of the first. An empty path
  // is refused and leaves the list alone.
  const Case cases[] = {
      {"/charts/a.000", true, "/charts/a.000"},  {"/charts/a.000", false, "/charts/a.000"},
      {"/charts/b.000", true, "/charts/b.000"},  {"/charts/a.000", true, "/charts/a.000"},
      {"/CHARTS/A.000", true, "/CHARTS/A.000"},  {"", false, "/CHARTS/A.000"},
  };
  RecentFileList list;
  for (const Case& c : cases) {
    EXPECT_EQ(list.Add(c.path), c.changes) << c.path;
    EXPECT_EQ(list.Entries().front(), c.first) << c.path;
  }
  // Only a and b remain, since the spelling in capitals replaced the lower-case one.
  EXPECT_EQ(list.Entries().size(), 2u);
}

class FakeRecentHost : public RecentFileHost {
 public:
  bool HasMainWindow() const override { return window; }
  bool HasDocument() const override { return document; }
  bool IsChartLoaded(const std::string& path) const override { return path == loaded; }
  bool OpenDocument(const std::string& path) override {
    // Notes the file type at the moment of opening, because OpenRecentFile puts the old one back
    // before the test can look.
    opened.push_back(path + " type " + std::to_string(typeIndex));
    // Opening puts the file first in the list, as the window's open does.
    if (list) list->Add(path + ".other");
    return opens;
  }
  int FileTypeIndex() const override { return typeIndex; }
  void SetFileTypeIndex(int index) override { typeIndex = index; }

  bool window = true;
  bool document = true;
  bool opens = true;
  std::string loaded;
  int typeIndex = 4;
  std::vector<std::string> opened;
  // Not owned, and may be null. The tests point it at the very list OpenRecentFile reads from, so
  // opening shifts the entries during the call; a reference to an entry held across it would no
  // longer be reliable.
  RecentFileList* list = nullptr;
};

TEST(RecentFiles, OpeningAnEntry) {
  RecentFileList list;
  // The last one added comes first, so the first command means /a.dcf and the next one /b.dcf.
  list.Add("/b.dcf");
  list.Add("/a.dcf");
  const int first = ids::kCmdFirstRecentFile;
  // A chart that is already loaded counts as success without being opened again. Commands outside
  // the list, a missing window and a missing document all give false and open nothing.
  const struct {
    const char* what;
    bool window, document, opens;
    const char* loaded;
    int command;
    bool result;
    std::vector<std::string> opened;
  } cases[] = {
      {"opens with type 1", true, true, true, "", first, true, {"/a.dcf type 1"}},
      {"second entry", true, true, true, "", first + 1, true, {"/b.dcf type 1"}},
      {"failed open", true, true, false, "", first, false, {"/a.dcf type 1"}},
      {"loaded already", true, true, true, "/a.dcf", first, true, {}},
      {"beyond the list", true, true, true, "", first + 2, false, {}},
      {"below the range", true, true, true, "", first - 1, false, {}},
      {"no window", false, true, true, "", first, false, {}},
      {"no document", true, false, true, "", first, false, {}},
  };
  for (const auto& c : cases) {
    // Each case needs its own copy, because a fake open adds an entry and would shift the commands
    // of the next case.
    RecentFileList changing = list;
    FakeRecentHost host;
    host.list = &changing;
    host.window = c.window;
    host.document = c.document;
    host.opens = c.opens;
    host.loaded = c.loaded;
    EXPECT_EQ(OpenRecentFile(host, changing, c.command), c.result) << c.what;
    EXPECT_EQ(host.opened, c.opened) << c.what;
    // Holds for a failed open as well, where the type had also been set to 1.
    EXPECT_EQ(host.typeIndex, 4) << c.what << ": the remembered file type comes back";
  }
}

TEST(UserEditCommandText, TheScriptTitleOfEachUserEditCommand) {
  // A backslash becomes " > " and an underscore a blank. The cut at the first "##" applies only to
  // the last part of the path, so "Join##x" survives as a folder name. The ending ".d" goes in
  // either case.
  const struct {
    const char* script;
    const char* title;
  } cases[] = {
      {"Fix_it##dep", "Fix it"},
      {"Fix_it.d", "Fix it"},
      {"Fix_it.D", "Fix it"},
      {"Roads\\Join_ends.d", "Roads > Join ends"},
      {"Roads\\Join##x\\more.d", "Roads > Join##x > more"},
      {"Sea\\Depth_areas##deep##more.d", "Sea > Depth areas"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserEditScriptTitle(c.script), c.title) << c.script;

  DocumentSettings settings;
  // The second script is left unset, so kModeUserEdit2 must give false and no text although it
  // lies between two commands that have one.
  settings.userEdiObj1 = "Fix_it##dep";
  settings.userEdiObj3 = "Roads\\Join_ends.d";
  settings.userEdiBatch = "Batch_one.d";
  const struct {
    int id;
    bool named;
    const char* text;
  } commands[] = {{editor::kModeUserEdit1, true, "Fix it"},   {editor::kModeUserEdit2, false, ""},
                  {editor::kModeUserEdit3, true, "Roads > Join ends"}, {editor::kModeBatchUserEdit, true, "Batch one"},
                  {597, false, ""},                        {593, false, ""}};
  for (const auto& c : commands) {
    std::string text;
    EXPECT_EQ(UserEditCommandText(c.id, settings, text), c.named) << c.id;
    EXPECT_EQ(text, c.text) << c.id;
  }
}

TEST_F(SettingsTest, UserToolBarsRoundTripAndDamagedEntriesArePassedOver) {
  // A toolbar without commands must survive with its name, and a 0 among the commands must keep
  // its place.
  const std::vector<UserToolBarLayout> toolBarLayouts = {{"Mine", {57601, 0, 1609}}, {"Empty", {}}};
  SaveUserToolBars(settings(), toolBarLayouts);
  const std::vector<UserToolBarLayout> loaded = LoadUserToolBars(settings());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].name, "Mine");
  EXPECT_EQ(loaded[0].commands, (std::vector<int>{57601, 0, 1609}));
  EXPECT_TRUE(loaded[1].commands.empty());

  // Saving one toolbar after two must also remove the second entry, not just lower the count.
  SaveUserToolBars(settings(), {{"One", {511}}});
  EXPECT_FALSE(settings().contains(appcore::kWorkspaceSection, "UserToolbar2")) << "deleted toolbars leave nothing";

  // The first entry is still "One" from the save above. The second has nothing before the tab, so
  // no name, and is dropped. The third loses only the "x" and keeps 511 and 521.
  settings().writeInt(appcore::kWorkspaceSection, "UserToolbarCount", 3);
  settings().writeString(appcore::kWorkspaceSection, "UserToolbar2", "\t1,2");
  settings().writeString(appcore::kWorkspaceSection, "UserToolbar3", "Odd\t511,x,521");
  const std::vector<UserToolBarLayout> damaged = LoadUserToolBars(settings());
  // Entries passed over leave no gap: the third stored toolbar comes back at index 1.
  ASSERT_EQ(damaged.size(), 2u);
  EXPECT_EQ(damaged[1].name, "Odd");
  EXPECT_EQ(damaged[1].commands, (std::vector<int>{511, 521}));
}

}  // namespace
}  // namespace app
