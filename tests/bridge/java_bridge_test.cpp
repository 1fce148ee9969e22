// The Java host and the natives of the chart context, against a real Java
// virtual machine and test classes compiled at build time into the test
// program's "classes" folder. One machine lives per process: tests that
// need a machine not created yet skip when an earlier test made one.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <utility>

#include "appcore/shell/settings_store.h"
#include "bridge/application_proc.h"
#include "bridge/java_host.h"
#include "tests/bridge/ctx_test_document.h"

namespace {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

// A sheet view of 800 by 600 pixels that records what it is asked.
class ViewDocument : public ctx_test::ChartDocument {
 public:
  std::vector<int> commands;
  double scaleSet = 0;
  int zooms = 0;
  bool SheetViewRect(int* left, int* top, int* right, int* bottom) override {
    *left = 0, *top = 0, *right = 800, *bottom = 600;
    return true;
  }
  bool SetViewScale(double scale, const GeodGeoPoint*, int, int) override {
    scaleSet = scale;
    return true;
  }
  bool ZoomViewToGeoRect(const GeodGeoPoint&, const GeodGeoPoint&) override {
    ++zooms;
    return true;
  }
  bool ViewCommand(int command) override {
    commands.push_back(command);
    return true;
  }
  double DrawScale() override { return 25000; }
};

class JavaBridge : public ctx_test::CtxTest {
 protected:
  static void SetUpTestSuite() {
    CtxTest::SetUpTestSuite();
    static int argc = 1;
    static char name[] = "test_bridge_java";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    settingsFile() = kwtest::scratchPath("java_bridge_settings.ini").string();
    previousSettings() = appcore::SetAppSettings(appcore::SettingsStore::openIniFile(settingsFile()));
  }
  static void TearDownTestSuite() {
    appcore::SetAppSettings(std::move(previousSettings()));
    std::filesystem::remove(settingsFile());
    CtxTest::TearDownTestSuite();
  }
  static std::string& settingsFile() {
    static std::string path;
    return path;
  }
  static std::unique_ptr<appcore::SettingsStore>& previousSettings() {
    static std::unique_ptr<appcore::SettingsStore> store;
    return store;
  }

  void SetUp() override {
    CtxTest::SetUp();
    app.SetDocument(&document);
    app.SetErrorMode(0);
  }
  void TearDown() override {
    WaitForRun();
    CtxTest::TearDown();
  }

  std::int32_t callApp(std::string_view name, std::initializer_list<kwxVariant> args = {}) {
    return script_test::callBuiltin(app, name, args).value.ToInt();
  }
  std::int32_t java(const std::string& runText) { return callApp("java*1", {ansiText(runText)}); }
  std::int32_t start() { return callApp("jinit*2", {ansiText(""), ansiText("")}); }

  // Lets the runner thread's work and output reach this thread until the
  // run is over (ten seconds at most).
  static void WaitForRun() {
    QElapsedTimer timer;
    timer.start();
    while (JavaHost::Instance().IsBusy() && timer.elapsed() < 10000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
  }

  // The "name=value" lines the console got.
  std::map<std::string, std::string> Facts() const {
    std::map<std::string, std::string> facts;
    for (const std::string& line : document.lines)
      if (const std::size_t equals = line.find('='); equals != std::string::npos)
        facts[line.substr(0, equals)] = line.substr(equals + 1);
    return facts;
  }
  bool HasLine(const std::string& text) const {
    return std::find(document.lines.begin(), document.lines.end(), text) != document.lines.end();
  }

  script_test::Recording<ApplicationProc> app;
  JavaHost& host = JavaHost::Instance();
};

std::string classPathOf(const std::string& program) { return JavaHost::ProgramClassPath(program); }

// --- Without a machine --------------------------------------------------------------------

TEST(JavaHostOptions, OptionsAndClassPath) {
  const std::string cp = "/opt/w/classes:/opt/w/Halvern.jar";
  EXPECT_EQ(classPathOf("/opt/w/Halvern"), cp);
  EXPECT_EQ(classPathOf("Halvern"), "classes:Halvern.jar");
  struct Case {
    std::string options;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"", {"-Djava.class.path=" + cp}},
      {"  -Xss1m   -Dx=1 ", {"-Xss1m", "-Dx=1", "-Djava.class.path=" + cp}},
      {"-Djava.class.path=/lib/a.jar -Xmx64m", {"-Djava.class.path=/lib/a.jar:" + cp, "-Xmx64m"}},
      // Only the last class path option is extended.
      {"-Djava.class.path=/a -Djava.class.path=/b", {"-Djava.class.path=/a", "-Djava.class.path=/b:" + cp}},
      // The option's name is compared exactly.
      {"-DJava.class.path=/a", {"-DJava.class.path=/a", "-Djava.class.path=" + cp}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JavaHost::MachineOptions(c.options, "/opt/w/Halvern"), c.expected) << c.options;
}

TEST(JavaHostOptions, RunTexts) {
  struct Case {
    std::string text;
    bool parsed;
    std::string className;
    std::vector<std::string> arguments;
  };
  const Case cases[] = {
      {"org.test.Main 'a b' c", true, "org/test/Main", {"a b", "c"}},
      {"  Tool   x  ", true, "Tool", {"x"}},
      {"Tool 'x y''z w' 'v'", true, "Tool", {"x yz w", "v"}},
      {"'my tool' a", true, "my tool", {"a"}},
      {"", true, "", {}},
      {"Main 'a b", false, "", {}},
      {"Main 'a' 'b", false, "", {}},
  };
  for (const Case& c : cases) {
    std::string className;
    std::vector<std::string> arguments;
    ASSERT_EQ(JavaHost::ParseRunText(c.text, &className, &arguments), c.parsed) << c.text;
    if (!c.parsed) continue;
    EXPECT_EQ(className, c.className) << c.text;
    EXPECT_EQ(arguments, c.arguments) << c.text;
  }
}

// --- Starting ----------------------------------------------------------------------------

TEST_F(JavaBridge, MissingRuntimeLibraryFailsTheStart) {
  if (host.MachineExists()) GTEST_SKIP() << "a machine exists in this process";
  app.SetErrorMode(1);
  EXPECT_EQ(callApp("jinit*2", {ansiText("/nonexistent/libjvm.so"), ansiText("")}), 0);
  EXPECT_TRUE(HasLine("JVM initialization failure: cannot find installed JRE"));
  ASSERT_FALSE(app.written.empty());
  EXPECT_NE(app.written.back().find("cannot init JVM"), std::string::npos) << app.written.back();
  app.written.clear();
  appcore::AppSettings().writeString("JVMParams", "RuntimeLib", "/nonexistent/libjvm.so");
  EXPECT_EQ(java("org.test.Main"), -1);
  EXPECT_EQ(callApp("javam*1", {ansiText("org.test.Main")}), -1);
  appcore::AppSettings().remove("JVMParams", "RuntimeLib");
  ASSERT_EQ(app.written.size(), 2u);
  EXPECT_NE(app.written[0].find("cannot init JVM"), std::string::npos) << app.written[0];
  EXPECT_FALSE(host.IsStarted());
  EXPECT_FALSE(host.MachineExists());
}

TEST_F(JavaBridge, SettingsGiveTheMachineOptions) {
  if (host.MachineExists()) GTEST_SKIP() << "a machine exists in this process";
  appcore::SettingsStore& settings = appcore::AppSettings();
  settings.writeString("JVMParams", "-Xss", "1m");
  settings.writeString("JVMParams", "-Dx", "1");
  std::string runtime, options;
  JavaHost::ReadSettingsOptions(&runtime, &options);
  EXPECT_EQ(runtime, "");
  EXPECT_EQ(options, "-Dx=1 -Xss1m");  // in the settings' order of names
  const std::vector<std::string> machine = JavaHost::MachineOptions(options, "/p/w");
  EXPECT_EQ(machine, (std::vector<std::string>{"-Dx=1", "-Xss1m", "-Djava.class.path=/p/classes:/p/w.jar"}));

  EXPECT_GT(java("org.test.Report x java.class.path"), 0);
  const auto facts = Facts();
  EXPECT_EQ(facts.at("x"), "1");
  EXPECT_EQ(facts.at("java.class.path"),
            classPathOf(platform::win::programPath().string()));
  settings.remove("JVMParams", "-Xss");
  settings.remove("JVMParams", "-Dx");
}

TEST_F(JavaBridge, AGivenClassPathIsExtended) {
  if (host.MachineExists()) GTEST_SKIP() << "a machine exists in this process";
  ASSERT_EQ(callApp("jinit*2", {ansiText(""), ansiText("-Djava.class.path=/nowhere/a.jar -Dy=2")}), 1);
  EXPECT_GT(java("org.test.Report java.class.path y"), 0);
  EXPECT_EQ(Facts().at("java.class.path"), "/nowhere/a.jar:" + classPathOf(platform::win::programPath().string()));
  EXPECT_EQ(Facts().at("y"), "2");
}

TEST_F(JavaBridge, StartsOnceAndTellsInitTheProgramPath) {
  const bool fresh = !host.MachineExists();
  EXPECT_EQ(callApp("jinit*2", {ansiText(""), ansiText("-Xss1m")}), 1);
  // Started: other arguments change nothing.
  EXPECT_EQ(callApp("jinit*2", {ansiText("/nonexistent/libjvm.so"), ansiText("-Dz=3")}), 1);
  EXPECT_GT(java("org.test.Report z"), 0);
  const auto facts = Facts();
  EXPECT_EQ(facts.at("init"), platform::win::programPath().string());
  EXPECT_EQ(facts.at("z"), "null");
  if (fresh) {
    EXPECT_EQ(facts.at("initCalls"), "1");
  }
}

TEST_F(JavaBridge, StopKeepsTheMachineAndRepeatsOnlyInit) {
  ASSERT_EQ(start(), 1);
  ASSERT_GT(java("org.test.Report"), 0);
  const int calls = std::stoi(Facts().at("initCalls"));
  EXPECT_EQ(callApp("jstop*0"), 1);
  EXPECT_EQ(callApp("jstop*0"), 0);
  EXPECT_FALSE(host.IsStarted());
  EXPECT_TRUE(host.MachineExists());
  document.lines.clear();
  EXPECT_GT(java("org.test.Report"), 0);
  EXPECT_EQ(Facts().at("initCalls"), std::to_string(calls + 1));
}

// --- Runs ---------------------------------------------------------------------------------

TEST_F(JavaBridge, RunsOfMain) {
  ASSERT_EQ(start(), 1);
  struct Case {
    std::string text;
    int result;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"org.test.Main 'a b' c", 42, {"[a b]", "[c]"}},
      {"org/test/Main", 40, {}},
      {"Main 'a b", -1, {"cannot parse arguments Main 'a b"}},
      {"", -1, {"nothing to do"}},
      {"org.test.Missing x", -1, {"cannot find org/test/Missing"}},
      {"org.test.Report.Nested", -1, {"cannot find org/test/Report/Nested"}},
      {"java.lang.Object", -1, {"cannot find java/lang/Object/main"}},
      // The machine describes the exception (its heading through the
      // console, the trace on its error output) and the line is ended; the
      // script gets what the call returned.
      {"org.test.Throws", 0, {"Exception in thread "}},
  };
  for (const Case& c : cases) {
    document.lines.clear();
    EXPECT_EQ(java(c.text), c.result) << c.text;
    // The machine names the thread in its heading; the rest is ours.
    for (std::string& line : document.lines)
      if (line.starts_with("Exception in thread ")) line.resize(20);
    EXPECT_EQ(document.lines, c.lines) << c.text;
  }
}

TEST_F(JavaBridge, EveryRunBindsItsInterpreter) {
  ASSERT_EQ(start(), 1);
  ctx_test::ChartDocument otherDocument;
  script_test::Recording<ApplicationProc> other;
  other.SetDocument(&otherDocument);
  const std::int32_t first = java("org.test.Report");
  const std::int32_t second = script_test::callBuiltin(other, "java*1", {ansiText("org.test.Report")}).value.ToInt();
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);
  EXPECT_EQ(Facts().at("ctx"), std::to_string(first) + "," + std::to_string(first) + "," + std::to_string(first));
  // The console follows the interpreter that asked last.
  const std::string bound = std::to_string(second);
  EXPECT_TRUE(std::find(otherDocument.lines.begin(), otherDocument.lines.end(),
                        "ctx=" + bound + "," + bound + "," + bound) != otherDocument.lines.end());
  EXPECT_EQ(java("org.test.Report"), first);
}

TEST_F(JavaBridge, RunnerThreadRunsOneAtATime) {
  ASSERT_EQ(start(), 1);
  const std::filesystem::path release = kwtest::scratchPath("java_release");
  std::filesystem::remove(release);
  ASSERT_EQ(callApp("javam*1", {ansiText("org.test.WaitFor " + release.string())}), 1);
  EXPECT_TRUE(host.IsBusy());
  EXPECT_EQ(callApp("javam*1", {ansiText("org.test.Main")}), 0);
  EXPECT_EQ(java("org.test.Main"), 0);
  EXPECT_EQ(callApp("jstop*0"), 0);  // refused while the run lasts
  EXPECT_TRUE(host.IsStarted());
  std::ofstream(release).put('x');
  WaitForRun();
  EXPECT_FALSE(host.IsBusy());
  std::filesystem::remove(release);

  EXPECT_EQ(callApp("javam*1", {ansiText("org.test.Main 'on runner'")}), 1);
  WaitForRun();
  EXPECT_TRUE(HasLine("[on runner]"));
  EXPECT_EQ(callApp("javam*1", {ansiText("")}), -1);
}

TEST_F(JavaBridge, FailuresInsideARunDoNotEndTheScript) {
  ASSERT_EQ(start(), 1);
  app.SetErrorMode(3);
  // The native's operation reports in mode 2 meanwhile and gives 0.
  EXPECT_EQ(java("org.test.ContextCalls failing"), 5);
  EXPECT_EQ(app.ErrorMode(), 3);
  EXPECT_EQ(app.RunningBuiltin(), 0);
  EXPECT_FALSE(app.dumps.empty());
  EXPECT_EQ(Facts().at("bad"), "0");
  EXPECT_EQ(Facts().at("after"), "still running");

  // On the runner thread the mode is 3 again: the operation throws, the
  // native still gives its failure value and leaves nothing pending.
  document.lines.clear();
  ASSERT_EQ(callApp("javam*1", {ansiText("org.test.ContextCalls failing")}), 1);
  WaitForRun();
  const auto facts = Facts();
  EXPECT_EQ(facts.at("bad"), "0");
  EXPECT_EQ(facts.at("badChart"), "0");
  EXPECT_EQ(facts.at("after"), "still running");
  EXPECT_EQ(facts.count("thrown"), 0u);
}

// --- The console -----------------------------------------------------------------------------

int machineOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int length = JavaHost::VfprintfHook(stderr, format, args);
  va_end(args);
  return length;
}

TEST_F(JavaBridge, MachineOutputBecomesLines) {
  ASSERT_EQ(start(), 1);
  document.lines.clear();
  for (char c : std::string("ab\r\n")) EXPECT_EQ(machineOutput("%c", c), 1);
  EXPECT_EQ(document.lines, std::vector<std::string>{"ab"});

  // A full line is written; the character that found it full starts the next.
  document.lines.clear();
  for (int k = 0; k < 511; ++k) machineOutput("%c", 'x');
  machineOutput("%c", 'y');
  machineOutput("%c", '\n');
  EXPECT_EQ(document.lines, (std::vector<std::string>{std::string(511, 'x'), "y"}));

  // Longer output goes through as it is.
  document.lines.clear();
  EXPECT_EQ(machineOutput("warning %d\n", 12), 11);
  EXPECT_EQ(document.lines, std::vector<std::string>{"warning 12"});
}

TEST_F(JavaBridge, ConsoleStreamWritesLines) {
  ASSERT_EQ(start(), 1);
  document.lines.clear();
  // Chunks of 1,023 bytes continue the console's line until its end.
  const std::string longLine(2500, 'q');
  for (char c : longLine + "\nshort\n") host.ConsoleStreamByte(static_cast<unsigned char>(c));
  EXPECT_EQ(document.lines, (std::vector<std::string>{longLine, "short"}));
  // What a run leaves unended is written when it ends.
  document.lines.clear();
  EXPECT_EQ(java("org.test.Main 'x y'"), 41);
  EXPECT_EQ(document.lines, std::vector<std::string>{"[x y]"});
}

// --- Natives ----------------------------------------------------------------------------------

TEST_F(JavaBridge, PrintfFormatsOneValue) {
  ASSERT_EQ(start(), 1);
  ASSERT_EQ(java("org.test.ContextCalls printf"), 0);
  const auto facts = Facts();
  const std::map<std::string, std::string> expected = {
      {"int", "3 items"},     {"short", "<007>"},        {"real", "2.50 m"},
      {"float", "0.5"},       {"text", "hi!"},           {"longSame", "true"},
      {"nullEqual", "true"},  {"nullNew", "true"},       {"unsafe", "%n%*d 4"},
      {"second", "9 and %s"},
  };
  for (const auto& [name, value] : expected) EXPECT_EQ(facts.at(name), value) << name;
}

TEST_F(JavaBridge, ChartNatives) {
  ASSERT_EQ(start(), 1);
  const std::int32_t first = callApp("chCrtMercatorDataset*8", {ansiText("first"), num(3), realValue(50000),
                                                                realValue(60), realValue(25), realValue(60),
                                                                ansiText("W84"), realValue(100)});
  const std::int32_t second = callApp("chCrtMercatorDataset*8", {ansiText("sub\\second"), num(3), realValue(50000),
                                                                 realValue(61), realValue(25), realValue(61),
                                                                 ansiText("W84"), realValue(100)});
  ASSERT_NE(second, 0) << app.Message();
  const std::filesystem::path folder = kwtest::scratchPath("java_bridge_charts");
  std::filesystem::create_directories(folder);
  const std::string saved = (folder / "saved.dcf").generic_string();
  ASSERT_EQ(callApp("SaveDataset*4", {num(first), ansiText(saved), num(0), num(0)}), 1);

  ASSERT_EQ(java("org.test.ContextCalls charts " + saved + " sub/second"), 0);
  const auto facts = Facts();
  EXPECT_EQ(facts.at("firstClass"), "zizedovive.Chart");
  EXPECT_EQ(facts.at("first"), std::to_string(first));
  EXPECT_EQ(facts.at("firstId"), std::to_string(first));
  EXPECT_EQ(facts.at("second"), std::to_string(second));
  EXPECT_EQ(facts.at("afterLast"), "true");
  const std::int32_t mercator = std::stoi(facts.at("mercator"));
  ASSERT_NE(mercator, 0);
  EXPECT_EQ(facts.at("byName"), facts.at("mercator"));
  for (const char* name : {"lambert", "gauss", "utm", "polycon", "loaded"})
    EXPECT_NE(facts.at(name), "0") << name;
  EXPECT_EQ(facts.at("slashName"), std::to_string(second));
  EXPECT_EQ(facts.at("missing"), "0");
  EXPECT_EQ(facts.at("units"), "0");
  EXPECT_EQ(facts.at("unitsBack"), "2");
  EXPECT_EQ(facts.at("overviewNull"), "false");
  EXPECT_EQ(facts.at("startPath"), ApplicationProc::StartPath());

  // Equal parallels: one standard parallel, as the built-in makes it.
  const std::int32_t scripted = callApp("chCrtLambertDataset*10",
                                        {ansiText("scripted"), num(3), realValue(250000), realValue(46), realValue(3),
                                         realValue(46), realValue(46), realValue(3), ansiText("W84"),
                                         realValue(100)});
  ASSERT_NE(scripted, 0) << app.Message();
  const GeodProjection& fromJava = *ChartOfDatasetHandle(std::stoul(facts.at("lambert")))->projection;
  const GeodProjection& fromScript = *ChartOfDatasetHandle(static_cast<std::uint32_t>(scripted))->projection;
  EXPECT_EQ(std::memcmp(&fromJava, &fromScript, sizeof fromJava), 0);
  std::filesystem::remove_all(folder);
}

TEST_F(JavaBridge, DictNativesMatchTheBuiltins) {
  ASSERT_EQ(start(), 1);
  ASSERT_EQ(java("org.test.ContextCalls dict " + dictionaryPath()), 0);
  const auto facts = Facts();
  const std::int32_t id = std::stoi(facts.at("loaded"));
  EXPECT_EQ(id, callApp("dsLoad*1", {ansiText(dictionaryPath())}));
  EXPECT_EQ(facts.at("unknownFile"), "true");
  EXPECT_EQ(facts.at("byId"), std::to_string(id));
  EXPECT_EQ(facts.at("unknownId"), "true");
  const std::int32_t depare = callApp("dsObjCodeByAcro*2", {num(id), ansiText("DEPARE")});
  const std::int32_t drval1 = callApp("dsAttrCodeByAcro*2", {num(id), ansiText("DRVAL1")});
  ASSERT_NE(depare, 0);
  EXPECT_EQ(facts.at("objCode"), std::to_string(depare));
  EXPECT_EQ(facts.at("objCodeUnknown"), "0");
  EXPECT_EQ(facts.at("objAcro"), "DEPARE");
  EXPECT_EQ(facts.at("objAcroUnknown"), "null");
  EXPECT_EQ(facts.at("objAttrCount"), std::to_string(callApp("dsObjAttr*3", {num(id), num(depare), num(0)})));
  EXPECT_EQ(facts.at("objAttrFirst"), std::to_string(callApp("dsObjAttr*3", {num(id), num(depare), num(1)})));
  EXPECT_EQ(facts.at("attrCode"), std::to_string(drval1));
  EXPECT_EQ(facts.at("attrAcro"), "DRVAL1");
  EXPECT_EQ(facts.at("attrType"), std::to_string(callApp("dsAttrType*2", {num(id), num(drval1)})));
  std::string title;
  ASSERT_EQ(app.DictionaryItemText(id, depare, true, true, title), 1);
  EXPECT_EQ(facts.at("objTitle"), title);
  ASSERT_EQ(app.DictionaryItemText(id, drval1, false, true, title), 1);
  EXPECT_EQ(facts.at("attrTitle"), title);
  ASSERT_TRUE(app.DictionaryTitle(id, title));
  EXPECT_EQ(facts.at("title"), title);
  EXPECT_EQ(facts.at("noneTitle"), "null");
  EXPECT_EQ(facts.at("noneCode"), "0");
}

TEST_F(JavaBridge, GaussKrugerNatives) {
  ASSERT_EQ(start(), 1);
  ASSERT_EQ(java("org.test.ContextCalls gauss"), 0);
  const auto facts = Facts();
  EXPECT_EQ(facts.at("unknown"), "false");
  EXPECT_EQ(facts.at("kept"), "1.0,2.0");
  EXPECT_EQ(facts.at("toGeo"), "true");
  // The same as the built-in's conversion.
  app.SetVariable("lat", num(0));
  app.SetVariable("lon", num(0));
  for (const kwxVariant& value : {realValue(6650000), realValue(500000), ansiText("W84"), realValue(27),
                                  realValue(500000)})
    app.PushValue(value);
  script_test::pushVariable(app, "lat");
  script_test::pushVariable(app, "lon");
  ASSERT_EQ(app.CallBuiltin(app.LookupBuiltin("Gauss2Geo*7")), 0);
  app.ValueStack().Drop();
  const std::string geo = facts.at("geo");
  EXPECT_NEAR(std::stod(geo.substr(0, geo.find(','))), app.VariableValue("lat")->ToDouble(), 1e-12);
  EXPECT_NEAR(std::stod(geo.substr(geo.find(',') + 1)), app.VariableValue("lon")->ToDouble(), 1e-12);
  EXPECT_EQ(facts.at("toPlane"), "true");
  EXPECT_EQ(facts.at("plane"), "6650000,500000");
  EXPECT_EQ(facts.at("nullVertex"), "false");
}

TEST_F(JavaBridge, ViewNativesReachTheDocumentsView) {
  ASSERT_EQ(start(), 1);
  ViewDocument view;
  app.SetDocument(&view);
  ASSERT_EQ(java("org.test.ContextCalls views"), 0);
  std::map<std::string, std::string> facts;
  for (const std::string& line : view.lines)
    if (const std::size_t equals = line.find('='); equals != std::string::npos)
      facts[line.substr(0, equals)] = line.substr(equals + 1);
  EXPECT_EQ(facts.at("width"), "800");
  EXPECT_EQ(facts.at("height"), "600");
  EXPECT_EQ(facts.at("scale"), "25000.0");
  EXPECT_EQ(facts.at("scaleAndPosition"), "true");
  EXPECT_EQ(view.scaleSet, 25000);
  EXPECT_EQ(facts.at("overview"), "true");
  EXPECT_EQ(view.zooms, 1);
  EXPECT_EQ(facts.at("moves"), "truetruetruetruetruetrue");
  EXPECT_EQ(facts.at("history"), "truetruetrue");
  EXPECT_EQ(view.commands, (std::vector<int>{1618, 1619, 1620, 1621, 1609, 1610, 1604, 1605, 1607}));
  EXPECT_EQ(facts.at("redraw"), "true");
  app.SetDocument(&document);
}

}  // namespace

namespace {

// --- The chart class and the application class -----------------------------------------

// The facts of a run that every scenario shares: it ended normally and no
// native left an exception for the Java code.
class JavaChartClass : public JavaBridge {
 protected:
  // The facts of a run whose console is the document's (the test's own when none is named).
  std::map<std::string, std::string> Run(const std::string& scenario, ctx_test::ChartDocument* console = nullptr) {
    ctx_test::ChartDocument& target = console ? *console : document;
    EXPECT_EQ(start(), 1);
    target.lines.clear();
    EXPECT_EQ(java("org.test.ChartCalls " + scenario), 0) << (target.lines.empty() ? "" : target.lines.back());
    std::map<std::string, std::string> facts;
    for (const std::string& line : target.lines) {
      if (std::getenv("JAVA_FACTS")) std::printf("%s\n", line.c_str());
      if (const std::size_t equals = line.find('='); equals != std::string::npos)
        facts[line.substr(0, equals)] = line.substr(equals + 1);
    }
    EXPECT_EQ(facts.count("thrown"), 0u) << facts["thrown"];
    // Every script array a native made or received is gone.
    EXPECT_EQ(LiveArrays(), 0);
    return facts;
  }
  // The script arrays the interpreter holds.
  int LiveArrays() {
    int live = 0;
    for (int handle = 1; handle <= 256; ++handle) live += app.ArrayCount(handle) >= 0 ? 1 : 0;
    return live;
  }
  static void ExpectFacts(const std::map<std::string, std::string>& facts,
                          const std::map<std::string, std::string>& expected) {
    for (const auto& [name, value] : expected) {
      const auto found = facts.find(name);
      ASSERT_NE(found, facts.end()) << name;
      EXPECT_EQ(found->second, value) << name;
    }
  }
};

TEST_F(JavaChartClass, FeaturesAndAttributes) {
  const auto facts = Run("features");
  ExpectFacts(facts, {
                         {"created", "1,2,3"},      {"badCode", "0"},
                         {"deleted", "true"},       {"nextFromStart", "2"},
                         {"nextAfterSecond", "3"},  {"nextPastTable", "0"},
                         {"count", "2"},            {"code", "5"},
                         {"dictionary", "3"},       {"setList", "true"},
                         {"listText", "3;7;"},      {"list", "[3, 7]"},
                         {"listCount", "2"},        {"oneText", "5"},
                         {"notList", "null"},       {"setNull", "true"},
                         {"nullText", "<empty>"},   {"isNull", "true"},
                         {"intNull", "-2"},         {"realNull", "-2.5"},
                         {"intAbsent", "-1"},       {"realAbsent", "-1.5"},
                         {"textAbsent", "null"},    {"textNullString", "false"},
                         {"setInt", "true"},        {"int", "22000"},
                         {"setReal", "true"},       {"real", "12.5"},
                         {"realAsInt", "12"},       {"intIntoReal", "true"},
                         {"intIntoRealReads", "7.0"},
                         {"setValueInt", "true"},   {"valueInt", "java.lang.Integer 3"},
                         {"valueReal", "java.lang.Double 12.5"},
                         {"largest", "true"},       {"smallestNormal", "true"},
                         {"setValueText", "true"},  {"valueText", "java.lang.String B\u00f8je"},
                         {"nameText", "B\u00f8je"}, {"setValueLong", "false"},
                         {"setValueNull", "true"},  {"afterRemoval", "null"},
                         {"metricNone", "0"},       {"linkM2S", "true"},
                         {"masters", "1"},          {"firstSlave", "3"},
                         {"linkP2P", "true"},       {"peers", "1"},
                     });
  EXPECT_EQ(facts.at("attrsNum"), "4");
  EXPECT_NE(facts.at("attrCode"), "0");
  EXPECT_NE(facts.at("printAttr"), "null");
  EXPECT_NE(facts.at("featureProperty"), "null");
  // The identifier text of the built-in, the kind's low bits choosing a feature.
  kwxVariant text;
  ASSERT_EQ(app.PrintIdentifier(std::stoul(facts.at("chart")), 64, 2, text), 1);
  EXPECT_EQ(facts.at("s57id"), text.ToCString());
}

TEST_F(JavaChartClass, NodesAndEdges) {
  const auto facts = Run("nodesAndEdges");
  ExpectFacts(facts, {
                         {"nodes", "3"},
                         {"nextNode", "true"},
                         {"ediNode", "true"},
                         {"nodeXY", "true 1000,2000"},
                         {"edges", "2"},
                         {"nextEdge", "true"},
                         {"incEdge", "3"},
                         {"ediEdge", "true"},
                         {"edgeXY", "3 500,20"},
                         {"edgeXYNull", "3"},
                         {"edgeBorder", "true 0,0 1000,20"},
                         {"decEdge", "true"},
                         {"begEnd", "true,true"},
                         {"edgesOfNode", "2"},
                         {"delEdge", "true"},
                         {"delNode", "true"},
                         // Depths are rounded half away from zero.
                         {"depthHalfDown", "-3.0"},
                         {"depthHalfUp", "3.0"},
                         {"setFeatureEdge", "true,true"},
                         {"metric3D", "34"},
                         {"metricEdge", "4"},
                         {"featureEdge", "true"},
                         {"setFeatureNode", "true"},
                         {"featureNode", "true"},
                         {"metricNode", "1"},
                         {"featureLineOfEdge", "1"},
                         {"featureLineOfEdgeRef", "true 0"},
                         {"featureEdgeWrongKind", "0"},
                     });
  EXPECT_EQ(facts.at("featuresOfEdge"), "[" + facts.at("featuresOfEdge").substr(1));
  EXPECT_EQ(facts.at("featuresOfNode").front(), '[');
  for (const char* name : {"setNodeAttr", "nodeAttr", "setEdgeAttr", "edgeAttr", "setEdgeEnd", "setEdgeBeg", "split",
                           "merge", "delUsedNode", "edges3D", "incEdge3D"})
    EXPECT_EQ(facts.count(name), 1u) << name;
}

TEST_F(JavaChartClass, LinesInChainOrder) {
  const auto facts = Run("lines");
  const std::string edges = facts.at("edges");
  const std::string e1 = edges.substr(0, edges.find(',')), e3 = edges.substr(edges.rfind(',') + 1);
  const std::string e2 = edges.substr(e1.size() + 1, edges.size() - e1.size() - e3.size() - 2);
  ExpectFacts(facts, {
                         {"incFirst", "1"},
                         // Position 0 appends and chains the list again: e1 leads into e2.
                         {"incSecond", "2"},
                         {"lineCount", "2"},
                         {"firstInChain", e1},
                         {"lastInChain", e2},
                         {"lineOfNone", "0 -1/-1"},
                         {"lineNullRef", "2"},
                         {"metricLine", "4"},
                         {"lineSpatial", "true"},
                         {"nextLine", "true"},
                         {"getLine", "2 " + e2},
                         {"getLineNull", "2"},
                         {"ediLineMissing", "false"},
                         {"ediLineRemove", "true"},
                         {"afterRemove", "1 " + e2},
                         {"incLine", "2"},
                         {"ediLineReplace", "true"},
                         {"replaced", e3 + "/16"},
                         {"incOwnLine", "1"},
                         {"setLineSpatial", "true"},
                         {"lineSpatialOfG", "true"},
                         {"setAreaOnLine", "false"},
                         {"unlink", "true 0"},
                         {"dropMetric", "true"},
                     });
  EXPECT_EQ(facts.at("lineBorder").rfind("true ", 0), 0u);
  for (const char* name : {"ediFeatureLine", "reverseLine", "reassemble", "pointInLine", "delLine"})
    EXPECT_EQ(facts.count(name), 1u) << name;
}

TEST_F(JavaChartClass, AreasAndCentres) {
  const auto facts = Run("areas");
  ExpectFacts(facts, {
                         {"incArea", "1"},
                         {"nextArea", "true"},
                         {"getArea", "1 true 1"},
                         {"testArea", "true"},
                         {"testBadArea", "false"},
                         {"setAreaSpatial", "true"},
                         {"areaSpatial", "true"},
                         {"metricArea", "8"},
                         {"ediAreaMissing", "false"},
                         {"ediArea", "true"},
                         {"delArea", "true"},
                         {"cogOfNone", "null"},
                     });
  EXPECT_NE(facts.at("cog"), "null");
  for (const char* name : {"pointInArea", "featureArea", "incFeatureArea", "ediFeatureArea"})
    EXPECT_EQ(facts.count(name), 1u) << name;
}

TEST_F(JavaChartClass, WholeChartOperations) {
  const auto facts = Run("whole");
  ExpectFacts(facts, {
                         {"findFeatures", "[1]"},
                         {"findNothing", "null"},
                         {"setPropertyLong", "false"},
                         {"units", "0,1"},
                         {"geo2map", "true"},
                         {"map2geo", "true 610,260"},
                         {"setProperty", "true"},
                         {"propertyBack", "renamed"},
                         {"ctx2geo", "true"},
                         {"geo2ctx", "true"},
                         {"duplicate", "zizedovive.Chart true"},
                         {"closeCopy", "true"},
                         {"close", "true"},
                         {"closeAgain", "false"},
                     });
  for (const char* name : {"findMetric", "cut", "cut2", "fullSplit", "property", "openBorder",
                           "fitBorder", "setBorder", "updatePresentation"})
    EXPECT_EQ(facts.count(name), 1u) << name;
}

// A handle that names no dataset, rows and indices outside their tables:
// each native answers its failure value and the program goes on.
TEST_F(JavaChartClass, BadHandlesAndNumbersGiveFailureValues) {
  const auto facts = Run("badHandles");
  ExpectFacts(facts, {
                         {"badNodes", "0"},
                         {"badNext", "0"},
                         {"badText", "null"},
                         {"badInt", "-7"},
                         {"badList", "null"},
                         {"badIncLine", "0"},
                         {"badSplit", "false"},
                         {"rowText", "null"},
                         {"rowReal", "-3.0"},
                         {"rowSet", "false"},
                         {"rowLine", "0"},
                         {"rowMetric", "0"},
                         {"lineIndex", "0"},
                         {"ediLineIndex", "false"},
                         {"areaIndex", "0"},
                         {"unlinkRow", "false"},
                         {"after", "still running"},
                     });
}

// A document that keeps highlights, a tree selection, queried rows and an
// active chart, and takes the charts it is told for paper charts.
class ApplicationDocument : public ctx_test::ChartDocument {
 public:
  std::vector<ElementMark> marks;
  std::vector<std::pair<std::uint32_t, std::int32_t>> treeShown;
  std::set<std::int32_t> queried;
  std::set<const _chart_*> paperCharts;

  _chart_* MakeActiveChart(_chart_* chart) override { return std::exchange(current, chart); }
  void ToggleHighlight(const ElementMark& mark) override {
    const auto found = std::find(marks.begin(), marks.end(), mark);
    if (found == marks.end()) marks.push_back(mark);
    else marks.erase(found);
  }
  bool IsHighlighted(const ElementMark& mark) override {
    return std::find(marks.begin(), marks.end(), mark) != marks.end();
  }
  bool ShowElement(const ElementMark&) override { return true; }
  bool ShowInTree(std::uint32_t kind, std::int32_t number) override {
    treeShown.emplace_back(kind, number);
    return true;
  }
  bool IsQueried(int set, std::int32_t row) override { return set == 0 && queried.count(row) > 0; }
  void ToggleQueried(int set, const std::vector<std::int32_t>& rows) override {
    for (std::int32_t row : rows)
      if (set == 0 && !queried.erase(row)) queried.insert(row);
  }
  void ClearQueried(int) override { queried.clear(); }
  bool IsPaperChart(const _chart_* chart) override { return paperCharts.count(chart) > 0; }
};

TEST_F(JavaChartClass, ApplicationNatives) {
  ApplicationDocument workbench;
  app.SetDocument(&workbench);
  const auto mercator = [&](const char* name) {
    return callApp("chCrtMercatorDataset*8", {ansiText(name), num(3), realValue(50000), realValue(60), realValue(25),
                                              realValue(60), ansiText("W84"), realValue(100)});
  };
  const std::int32_t chart = mercator("appChart"), paper = mercator("appPaper"), library = mercator("appLibrary");
  ASSERT_NE(library, 0) << app.Message();
  const std::int32_t n1 = callApp("chCrtNode*3", {num(chart), realValue(0), realValue(0)});
  const std::int32_t n2 = callApp("chCrtNode*3", {num(chart), realValue(100), realValue(0)});
  ASSERT_EQ(callApp("chCrtEdge*3", {num(chart), num(n1), num(n2)}), 1);
  ASSERT_EQ(callApp("chCrtFeature*2", {num(chart), num(5)}), 1);
  workbench.paperCharts = {ChartOfDatasetHandle(static_cast<std::uint32_t>(paper)),
                           ChartOfDatasetHandle(static_cast<std::uint32_t>(library))};
  const std::string libraryFile =
      (kwtest::testDataDir() / ".." / ".." / "data" / "graphlib" / "GraphLibCity.shm").lexically_normal().string();
  ASSERT_EQ(callApp("chSetGraphLibrary*2", {num(library), ansiText(libraryFile)}), library) << app.Message();
  const std::filesystem::path folder = kwtest::scratchPath("java_app_natives");
  std::filesystem::create_directories(folder);
  const std::string saved = (folder / "saved.dcf").string();

  const auto facts = Run("application " + std::to_string(chart) + " " + std::to_string(paper) + " " + saved + " " +
                         std::to_string(library),
                         &workbench);
  _chart_* libraryChart = ChartOfDatasetHandle(static_cast<std::uint32_t>(library));
  ExpectFacts(facts, {
                         {"active", "null"},
                         // The workbench's update does not check the element: the chart tree finds it or not.
                         {"updateEdge", "true"},
                         {"updateLine", "true"},
                         {"updateFeature0", "true"},
                         {"updateFeature64", "true"},
                         {"highlight", "true"},
                         {"isHighlighted", "true"},
                         {"highlightNode", "true"},
                         {"isNodeHighlighted", "true"},
                         {"overview", "true"},
                         {"showInTree", "true"},
                         {"query", "true"},
                         {"queried", "true"},
                         {"clearQuery", "true"},
                         {"queriedAfterClear", "false"},
                         {"loadNull", "null"},
                         {"loadChart", "null"},
                         {"editorActive", std::to_string(chart)},
                         {"setFeatureStyle", "false"},
                         {"graphLibNotPaper", "-3"},
                         {"graphLibNoLibrary", "-2"},
                         {"graphLibValNotPaper", "null"},
                         {"graphLibCount", std::to_string(app.GraphLibCount(libraryChart, "fonts"))},
                         {"graphLibName", app.GraphLibValue(libraryChart, "fonts", 0)},
                         {"graphLibKey", app.GraphLibValue(libraryChart, "#fonts", 0)},
                         {"progress", "truetruetruetruetrue"},
                         {"saveDCF", "0"},
                         {"saveDCFNoFolder", "10013"},
                         {"saveDCFBadHandle", "-1"},
                         {"compact", "true"},
                     });
  EXPECT_EQ(facts.at("graphLibKey").rfind("[0x", 0), 0u);
  // The extent the built-ins measure; a failed measurement leaves the origin.
  double width = 0, height = 0;
  const bool measured = app.MeasureText(u"Wide", "Liberation Sans", 10, 0, 0, &width, &height);
  EXPECT_EQ(facts.at("textExtent"), measured ? "true " + std::to_string(std::lround(width)) + "," +
                                                   std::to_string(std::lround(height))
                                             : "false 0,0");
  EXPECT_EQ(facts.count("shift360"), 1u);
  EXPECT_EQ(facts.count("embedGraphLib"), 1u);
  // The natives and the built-ins see the same highlight list and tree.
  EXPECT_EQ(callApp("chIsFeatureHighlighted*2", {num(chart), num(1)}), 1);
  EXPECT_EQ(callApp("chIsNodeHighlighted*2", {num(chart), num(1)}), 1);
  EXPECT_EQ(workbench.treeShown, (std::vector<std::pair<std::uint32_t, std::int32_t>>{{2, 1}}));
  EXPECT_TRUE(std::filesystem::exists(saved));
  app.SetDocument(&document);
  std::filesystem::remove_all(folder);
}

}  // namespace
