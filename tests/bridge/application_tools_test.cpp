// ApplicationProc's tools: zip archives, run-time chart rewrites, the
// program's facts, script compilation, the OpenStreetMap rewrite and the
// finalisation's refusals, and the built-ins kept without effect.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appcore/app_version.h"
#include "appcore/dataset_handles.h"
#include "bridge/application_proc.h"
#include "export/package_runtime/run_chart.h"
#include "formats/dcf/dcf_file.h"
#include "kwlib/container/zip_rewrite.h"
#include "tests/common/program_run.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/router_package.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/script/core/test_proc.h"

namespace application_tools_test {

namespace fs = std::filesystem;
using script_test::ansiText;
using script_test::callBuiltin;
using script_test::num;
using script_test::outcomeOf;
using script_test::Recording;

// Reads the bytes unchanged, line ends included. A file that cannot be opened gives an empty text
// and no error, so a comparison with expected content also fails when the file is missing.
std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ToolsDocument : public ScriptDocument {
 public:
  _chart_ active{};
  // Governs ActiveChart alone. NextChart goes on offering the chart, so a test can take away the
  // active chart while it stays one of the document's.
  bool hasActive = true;
  bool choosesLevels = false;
  // Lets a test show that a refusal came before the document was asked for its converter: the
  // count then stays at 0.
  int converterJobs = 0;

  void WriteMessageLine(std::string_view) override {}
  _chart_* NextChart(_chart_* chart) override { return chart ? nullptr : &active; }
  _chart_* ActiveChart() override { return hasActive ? &active : nullptr; }
  _chart_* LoadOSMFile(const OsmRequest&) override { return nullptr; }
  std::int32_t SettingsInt(std::string_view, std::int32_t fallback) override { return fallback; }
  ConversionJob ConverterJob() override {
    ++converterJobs;
    return {};
  }
  std::vector<std::int32_t> addressTools;
  void OpenAddressTool(std::int32_t row) override { addressTools.push_back(row); }
  // Fills the seven levels even when it answers false. False, the default here, means that no
  // levels were chosen, and FinalizeOSM*0 turns it into -2.
  bool ChooseFinalizeLevels(int levels[7]) override {
    for (int k = 0; k < 7; ++k) levels[k] = 0;
    return choosesLevels;
  }
};

class ApplicationTools : public ::testing::Test {
 protected:
  ApplicationTools() {
    // The process id keeps test processes that run at the same time apart. The folder is emptied
    // first, since an ended process with the same number may have left files.
    folder = fs::temp_directory_path() / ("app_tools_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    proc.SetDocument(&document);
  }
  ~ApplicationTools() override {
    fs::remove_all(folder);
    // The chart is a member and goes away with the fixture, so its handle is given up here, before
    // its address becomes stale.
    ForgetDatasetHandle(&document.active);
  }
  // Only names a path unless there is content: file("none.zip") creates nothing, which is how the
  // tests get missing files and fresh targets. An empty file cannot be made this way.
  std::string file(const std::string& name, const std::string& content = {}) {
    const std::string path = (folder / name).string();
    // The stream is a temporary and closes at the end of the statement, so the bytes are written
    // out before the path is handed to a built-in.
    if (!content.empty()) std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  int textArray(const std::vector<std::string>& texts) {
    const int array = proc.NewArray();
    for (const std::string& text : texts) proc.ArrayAppend(array, ansiText(text));
    return array;
  }

  fs::path folder;
  // Declared before proc and so destroyed after it, because the proc is given a pointer to this
  // document.
  ToolsDocument document;
  Recording<ApplicationProc> proc;
};

TEST_F(ApplicationTools, ZipArchivesAreFilledListedAndUnpacked) {
  const std::string zip = file("pack.zip");
  const std::string a = file("a.txt", "first");
  const std::string b = file("b.txt", "second file");
  // The last argument decides over the source files: 1 deletes them once they are added, 0 leaves
  // them, as the second call shows.
  EXPECT_EQ(outcomeOf(proc, "AddToZip*3", {ansiText(zip), num(textArray({a, b})), num(1)}), "int 1");
  EXPECT_FALSE(fs::exists(a)) << "added files are deleted on request";
  EXPECT_FALSE(fs::exists(b));

  // A second call replaces the member of the same name.
  const std::string a2 = file("a.txt", "replaced");
  EXPECT_EQ(outcomeOf(proc, "AddToZip*3", {ansiText(zip), num(textArray({a2})), num(0)}), "int 1");
  EXPECT_TRUE(fs::exists(a2));

  // Info-ZIP's own tools read the archive: members named without folder,
  // the replaced one holding its new bytes.
  EXPECT_EQ(kwtest::runProgramAt("unzip", {"-tq", zip}).exitCode, 0);
  const kwtest::ProgramResult listed = kwtest::runProgramAt("unzip", {"-Z1", zip});
  // The replaced member moves to the end: the old a.txt is dropped, b.txt stays, and the new a.txt
  // is appended.
  EXPECT_EQ(listed.output, "b.txt\na.txt\n");
  EXPECT_EQ(kwtest::runProgramAt("unzip", {"-p", zip, "a.txt"}).output, "replaced");

  const auto list = callBuiltin(proc, "ZipList*1", {ansiText(zip)});
  ASSERT_EQ(list.code, 0);
  const int array = list.value.ToInt();
  ASSERT_EQ(proc.ArrayCount(array), 2);
  std::vector<std::string> names = {proc.ArrayItem(array, 1).ToCString(), proc.ArrayItem(array, 2).ToCString()};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt"}));

  // A member is found whatever the case of its name, so A.TXT reads a.txt. A missing one gives an
  // empty text.
  EXPECT_EQ(outcomeOf(proc, "UnZipText*2", {ansiText(zip), ansiText("A.TXT")}), "text replaced");
  EXPECT_EQ(outcomeOf(proc, "UnZipText*2", {ansiText(zip), ansiText("missing.txt")}), "text ");

  // Unpacked into a folder given with a backslash, or beside the archive.
  fs::create_directories(folder / "out");
  EXPECT_EQ(outcomeOf(proc, "UnZip*3", {ansiText(zip), ansiText("b.txt"), ansiText((folder / "out").string() + "\\")}),
            "int 1");
  EXPECT_EQ(readText((folder / "out" / "b.txt").string()), "second file");
  // b.txt was deleted when it was added, so finding it beside the archive again shows that an
  // empty folder argument means the archive's own folder.
  EXPECT_EQ(outcomeOf(proc, "UnZip*3", {ansiText(zip), ansiText("b.txt"), ansiText("")}), "int 1");
  EXPECT_TRUE(fs::exists(folder / "b.txt"));
}

TEST_F(ApplicationTools, ZipFailuresKeepFilesAndAnswerNothing) {
  const std::string zip = file("pack.zip");
  const std::string kept = file("kept.txt", "stay");
  struct Case {
    const char* what;
    const char* builtin;
    std::vector<kwxVariant> args;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {"a missing file fails the whole addition and deletes nothing", "AddToZip*3",
       {ansiText(zip), num(textArray({kept, file("gone.txt")})), num(1)}, "int 0"},
      {"no archive to list", "ZipList*1", {ansiText(file("none.zip"))}, "int 0"},
      {"no archive to unpack", "UnZip*3", {ansiText(file("none.zip")), ansiText("a"), ansiText("")}, "int 0"},
      {"a member that would leave the folder", "UnZip*3", {ansiText(zip), ansiText("../kept.txt"), ansiText("")},
       "int 0"},
      {"no archive to read", "UnZipText*2", {ansiText(file("none.zip")), ansiText("a")}, "text "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcomeOf(proc, c.builtin, c.args), c.outcome);
  }
  // The delete flag was 1 in the failing call, so the file's survival shows that nothing is
  // deleted unless the whole addition succeeds.
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_EQ(outcomeOf(proc, "AddToZip*3", {ansiText(file("empty.zip")), num(textArray({})), num(1)}), "int 1");
  EXPECT_FALSE(fs::exists(folder / "empty.zip")) << "nothing to add leaves the archive alone";
}

// A damaged member answers as a missing one does, and the log says why;
// memory never follows what the headers claim.
TEST_F(ApplicationTools, DamagedMembersFailWithTheirReasonInTheLog) {
  // One sound archive with a single member of 5000 bytes; the three damaged ones are derived from
  // its bytes, so each differs from it in one point.
  const std::string good = file("good.zip");
  ASSERT_TRUE(kwtest::makeZip(good, {{"m.txt", kwtest::textBytes(5000)}}));
  const std::string bytes = readText(good);
  const std::string claims = file("claims.zip", kwtest::withClaimedSize(bytes, 0xFFFFFFFFu));
  const std::string crc = file("crc.zip", kwtest::withWrongCrc(bytes));
  // A zip archive ends with the record that locates its directory, so losing the last byte makes
  // the whole archive unreadable and not just one member.
  const std::string cut = file("cut.zip", bytes.substr(0, bytes.size() - 1));
  struct Case {
    const char* what;
    std::string archive;
    const char* reason;
  } cases[] = {
      {"a claim of 4 GiB", claims, "declares 4294967295 bytes"},
      {"a wrong CRC-32", crc, "fails its CRC-32"},
      {"an archive missing its last byte", cut, "is no readable zip archive"},
      {"a missing member", good, "member 'x.txt' is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the missing-member case names x.txt in its reason; the others ask for m.txt, which is
    // in the archive.
    const char* member = std::string(c.reason).find("x.txt") != std::string::npos ? "x.txt" : "m.txt";
    proc.written.clear();
    EXPECT_EQ(outcomeOf(proc, "UnZipText*2", {ansiText(c.archive), ansiText(member)}), "text ");
    EXPECT_EQ(outcomeOf(proc, "UnZip*3", {ansiText(c.archive), ansiText(member), ansiText("")}), "int 0");
    EXPECT_FALSE(fs::exists(folder / member));
    // One line for each of the two calls, in the order they were made; each begins with the
    // built-in's name without its argument count.
    ASSERT_EQ(proc.written.size(), 2u);
    EXPECT_EQ(proc.written[0].rfind("UnZipText: ", 0), 0u) << proc.written[0];
    EXPECT_EQ(proc.written[1].rfind("UnZip: ", 0), 0u) << proc.written[1];
    for (const std::string& line : proc.written) EXPECT_NE(line.find(c.reason), std::string::npos) << line;
  }
  // A package cut short is not rewritten as if it were whole.
  const std::string added = file("added.txt", "new");
  proc.written.clear();
  EXPECT_EQ(outcomeOf(proc, "AddToZip*3", {ansiText(cut), num(textArray({added})), num(0)}), "int 0");
  EXPECT_EQ(readText(cut), bytes.substr(0, bytes.size() - 1));
  ASSERT_EQ(proc.written.size(), 1u);
  EXPECT_NE(proc.written[0].find("AddToZip: '" + cut + "' is no readable zip archive"), std::string::npos)
      << proc.written[0];
}

TEST_F(ApplicationTools, RunChartsAreRewrittenWithTheReadersAndWritersCodes) {
  kwtest::KitCell cell;
  cell.nodes = {{10, 20}, {30, 40}};
  cell.edges.push_back(kwtest::KitEdge{{{10, 20}, {30, 40}}, {}, false, {}});
  const std::string source = file("cell.qnm", cell.bytes());
  const std::string target = file("copy.qnm");
  EXPECT_EQ(outcomeOf(proc, "qnm2qnm*3", {ansiText(source), ansiText(target), num(7)}), "int 0");
  jChart copy;
  ASSERT_EQ(copy.Load(target.c_str()), 0);
  // Index 0 holds an entry that is not one of the cell's own, so the two nodes count as 3, the
  // single edge as 2, and the second node, at x 30, is Node(2).
  EXPECT_EQ(copy.NodeCount(), 3u);
  EXPECT_EQ(copy.EdgeCount(), 2u);
  EXPECT_EQ(copy.Node(2).x, 30);

  // qnm2qnm answers 1 for a missing source, 2 for one that is no chart, and 3 when the target
  // cannot be written.
  struct Case {
    const char* builtin;
    std::string source, target;
    int code;
  };
  const Case cases[] = {
      {"qnm2qnm*3", file("missing.qnm"), target, 1},       // the reader's code
      {"qnm2qnm*3", file("text.qnm", "not a chart"), target, 2},
      {"dcf2qnm*3", file("missing.dcf"), target, 1},       // any failed read
      {"qnm2qnm*3", source, (folder / "no" / "such.qnm").string(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.builtin + (" " + c.source));
    EXPECT_EQ(outcomeOf(proc, c.builtin, {ansiText(c.source), ansiText(c.target), num(0)}),
              "int " + std::to_string(c.code));
  }
  EXPECT_EQ(outcomeOf(proc, "AddRouterNdxToQNM*1", {ansiText(file("none.qnm"))}), "int 2");
}

TEST_F(ApplicationTools, AddressToolOpensAtTheRowOfAFeatureNumberAndAnswersZero) {
  EXPECT_EQ(outcomeOf(proc, "AddressTool*1", {num(5)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "AddressTool*1", {num(0)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "AddressTool*1", {num(-3)}), "int 0");
  // Rows count from 0 and feature numbers from 1, so 5 opens row 4. The numbers 0 and -3 open
  // nothing, though the answer is 0 for them too.
  EXPECT_EQ(document.addressTools, std::vector<std::int32_t>{4});
}

TEST_F(ApplicationTools, ProgramFactsAndKeptBuiltins) {
  std::string version;
  for (const char c : GetAppVersionString("ProductVersion"))
    if (c != ' ') version += c == ',' ? '.' : c;
  EXPECT_EQ(outcomeOf(proc, "GetAppVersionString*0"), "text " + version);
  EXPECT_EQ(version.find_first_of(" ,"), std::string::npos);
  EXPECT_EQ(outcomeOf(proc, "GetAppVersionInt*0"), "int " + std::to_string(AppVersionNumber(version)));
  EXPECT_EQ(outcomeOf(proc, "GetConverterName*0"), "text ");
  EXPECT_EQ(outcomeOf(proc, "GetEditDataset*0"), "int " + std::to_string(DatasetHandleOf(&document.active)));
  document.hasActive = false;
  EXPECT_EQ(outcomeOf(proc, "GetEditDataset*0"), "int 0");

  // Kept for old scripts: they take their arguments, whatever their types.
  struct Case {
    const char* builtin;
    std::vector<kwxVariant> args;
    const char* outcome;
  };
  const std::vector<Case> kept = {
      {"qnm2kwmap*3", {ansiText("a"), ansiText("b"), ansiText("c")}, "int 0"},
      {"UseSimpleRouter*0", {}, "int 0"},
      {"SetStartNode*1", {num(5)}, "int 0"},
      {"SetFinishNode*1", {num(5)}, "int 0"},
      {"TestCall*0", {}, "int 0"},
      {"BMPViewerDlg*1", {ansiText("x.bmp")}, "int 0"},
      {"PostScriptOut*3", {num(1), ansiText("a"), ansiText("b")}, "int 0"},
      {"SavePostScript*2", {ansiText("a"), ansiText("b")}, "int 0"},
      {"chSaveDCJ*2", {num(1), ansiText("a.dcj")}, "int 3"},
  };
  for (const Case& c : kept) {
    SCOPED_TRACE(c.builtin);
    // An equal depth before and after shows that the built-in has consumed its arguments and that
    // its result was taken off. A leftover value would shift what a script's next call reads.
    const std::int32_t depth = proc.ValueStack().Count();
    EXPECT_EQ(outcomeOf(proc, c.builtin, c.args), c.outcome);
    EXPECT_EQ(proc.ValueStack().Count(), depth);
  }
}

TEST_F(ApplicationTools, CompileScriptAnswersZeroOrTheCompilersMessage) {
  const std::string good = file("good.d", "global main() { return 1; }\n");
  EXPECT_EQ(outcomeOf(proc, "CompileScript*1", {ansiText(good)}), "int 0");
  EXPECT_TRUE(fs::exists(folder / "good.da")) << "the compiled form beside the source";
  const std::string bad = file("bad.d", "global main( { return 1; }\n");
  const std::string outcome = outcomeOf(proc, "CompileScript*1", {ansiText(bad)});
  EXPECT_EQ(outcome.rfind("text ", 0), 0u) << outcome;
  // The prefix "text " alone has 5 characters, so more than 5 means that a message follows it.
  EXPECT_GT(outcome.size(), 5u);
}

TEST_F(ApplicationTools, ReformatOsmRewritesThroughTheDocumentsConverter) {
  // The way stands before the nodes it refers to, and one node has a user attribute; the rewrite
  // must put the nodes first and drop the attribute.
  const std::string source = file("in.osm",
                                  "<?xml version='1.0'?>\n<osm version='0.6'>\n"
                                  "<way id='5'><nd ref='1'/><nd ref='2'/></way>\n"
                                  "<node id='1' lat='47.1' lon='9.5' user='x'/>\n"
                                  "<node id='2' lat='47.2' lon='9.6'/>\n</osm>\n");
  const std::string target = file("out.osm");
  EXPECT_EQ(outcomeOf(proc, "ReformatOSM*2", {ansiText(source), ansiText(target)}), "int 0");
  EXPECT_EQ(document.converterJobs, 1);
  const std::string text = readText(target);
  EXPECT_LT(text.find("<node id=\"2\""), text.find("<way")) << text;
  EXPECT_EQ(text.find("user="), std::string::npos);
  EXPECT_NE(outcomeOf(proc, "ReformatOSM*2", {ansiText(source), ansiText(source)}), "int 0");
}

TEST_F(ApplicationTools, FinalizeOsmRefusesWhatIsNoChartOfTheDocument) {
  _chart_ stranger{};
  const int handle = static_cast<int>(DatasetHandleOf(&stranger));
  const std::vector<kwxVariant> levels = {num(8), num(0), num(0), num(0), num(4), num(6), num(0)};
  std::vector<kwxVariant> args = {num(handle)};
  args.insert(args.end(), levels.begin(), levels.end());
  proc.written.clear();
  EXPECT_EQ(outcomeOf(proc, "FinalizeOSM*8", args), "int -1");
  EXPECT_TRUE(proc.written.empty()) << "no message";
  EXPECT_EQ(document.converterJobs, 0);

  // Without arguments the active chart is taken and the document is asked for the levels. The
  // chart comes first: with no active chart the answer is -1 and not -2, though the document would
  // refuse the levels as well.
  EXPECT_EQ(outcomeOf(proc, "FinalizeOSM*0"), "int -2") << "the levels were not chosen";
  document.hasActive = false;
  EXPECT_EQ(outcomeOf(proc, "FinalizeOSM*0"), "int -1");
  ForgetDatasetHandle(&stranger);
}

TEST_F(ApplicationTools, FilesAreSplitIntoNumberedPartsBesideThem) {
  fs::create_directories(folder / "in.d");
  struct Case {
    const char* name;
    int partSize;
    int parts;
    std::vector<std::string> expected;  // part files and their contents
  };
  // A part's name is the file's name with its extension replaced by a number from 1. Ten bytes in
  // parts of 4 make 4 + 4 + 2, so 3 parts; in parts of 5 they make exactly 2, with no empty third.
  // A part size that holds the whole file, or is 0 or negative, makes no parts and answers 0.
  const Case cases[] = {
      {"data.bin", 4, 3, {"data.1", "0123", "data.2", "4567", "data.3", "89"}},
      {"plain", 4, 3, {"plain.1", "0123", "plain.2", "4567", "plain.3", "89"}},
      // A dot of the folder is no extension of the name.
      {"in.d/data", 4, 3, {"in.d/data.1", "0123", "in.d/data.2", "4567", "in.d/data.3", "89"}},
      {"in.d/data.bin", 5, 2, {"in.d/data.1", "01234", "in.d/data.2", "56789"}},
      {"whole.bin", 10, 0, {}},
      {"negative.bin", -1, 0, {}},
      {"zero.bin", 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = file(c.name, "0123456789");
    EXPECT_EQ(outcomeOf(proc, "SplitFile*2", {ansiText(path), num(c.partSize)}), "int " + std::to_string(c.parts));
    // Names and contents alternate, hence the step of 2, and an empty list never enters the loop.
    // The parts are compared before the next case runs, because the second in.d case writes over
    // parts of the first.
    for (std::size_t k = 0; k + 1 < c.expected.size(); k += 2)
      EXPECT_EQ(readText((folder / c.expected[k]).string()), c.expected[k + 1]);
  }
  EXPECT_FALSE(fs::exists(folder / "whole.1"));
  // Cutting at the folder's dot instead would turn in.d/data into in.1, in.2 and in.3 beside the
  // folder.
  for (const char* outside : {"in.1", "in.2", "in.3"}) EXPECT_FALSE(fs::exists(folder / outside)) << outside;
  EXPECT_EQ(outcomeOf(proc, "SplitFile*2", {ansiText(file("missing.bin")), num(4)}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "SplitFile*2", {ansiText((folder / "in.d").string()), num(4)}), "int 0")
      << "a folder is no file to split";
}

TEST_F(ApplicationTools, SimpleGlyphsAndTheMapViewsSize) {
  EXPECT_EQ(outcomeOf(proc, "toSimpleGlyphs*1", {script_test::txt(u"Čeština Straße")}), "text Cestina Strasse");
  // 119 letters and the accented one make 120 characters, the shortest text left alone; the accent
  // at the end would be gone if the text were converted.
  std::u16string longText(119, u'a');
  longText += u"é";
  std::string unchanged = "text ";
  unchanged.append(119, 'a').append("\u00e9");
  EXPECT_EQ(outcomeOf(proc, "toSimpleGlyphs*1", {script_test::txt(longText)}), unchanged) << "120 or more unchanged";

  // Without a map view the variables keep their values.
  proc.SetVariable("w", num(-1));
  proc.SetVariable("h", num(-1));
  // The variables themselves are pushed, not their values, so that the built-in could write to
  // them. The call therefore goes through CallBuiltin, and its result is popped by hand.
  script_test::pushVariable(proc, "w");
  script_test::pushVariable(proc, "h");
  ASSERT_EQ(proc.CallBuiltin(proc.LookupBuiltin("GetMapPixRes*2")), 0);
  EXPECT_EQ(proc.ValueStack().Pop().value.ToInt(), 0);
  EXPECT_EQ(proc.VariableValue("w")->ToInt(), -1);
}

// The conversions on real files: a DCF chart the workbench writes, and a
// package whose router cell gets its route index.
class RunChartConversions : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    export_kit::ExportKit::SetUp();
    proc.SetDocument(&document);
  }
  std::string path(const std::string& name) const { return (folder.path() / name).string(); }

  kwtest::TempFolder folder;
  ToolsDocument document;
  Recording<ApplicationProc> proc;
};

TEST_F(RunChartConversions, DcfChartsBecomeRunTimeChartsWithTheirTopology) {
  _chart_* chart = workChart(export_kit::kPaperChartId, path("roads.dcf"));
  export_kit::ChartBuilder b(chart, paperChart());
  const std::int32_t a = b.node(0, 0), c = b.node(1000, 0), d = b.node(1000, 1000);
  const std::int32_t e1 = b.edge(a, c), e2 = b.edge(c, d, {{1200, 500}});
  b.lineFeature(1652, b.line({e1, e2}));
  b.pointFeature(1651, a);
  const std::string dcf = path("roads.dcf");
  ASSERT_EQ(Load_SaveChartDcf(chart, dcf.c_str()), 0);
  // The DCF file is read back so that the run-time chart is compared with what was really stored,
  // not with numbers worked out by hand.
  jChart source;
  ASSERT_EQ(source.Load(dcf.c_str()), 0);
  // Index 0 counts too, so two edges give at least 3; this makes sure that the equal counts below
  // are not those of an empty chart.
  ASSERT_GT(source.EdgeCount(), 2u);

  const std::string target = path("roads.qnm");
  EXPECT_EQ(outcomeOf(proc, "dcf2qnm*3", {ansiText(dcf), ansiText(target), num(0)}), "int 0");
  jChart written;
  ASSERT_EQ(written.Load(target.c_str()), 0);
  EXPECT_EQ(written.NodeCount(), source.NodeCount());
  EXPECT_EQ(written.EdgeCount(), source.EdgeCount());
  EXPECT_EQ(written.FeatureCount(), source.FeatureCount());

  // A failed read gives 1, whether the file has another format or is cut to 100 bytes, and a
  // failed write gives 3. Unlike qnm2qnm, there is no separate 2 for a file that is no chart.
  struct Case {
    const char* what;
    std::string source, target;
    int code;
  };
  const Case cases[] = {
      {"a target in a missing folder", dcf, path("no/such.qnm"), 3},
      {"a file that is no DCF chart", folder.write("text.dcf", "not a chart").string(), path("t.qnm"), 1},
      {"a DCF chart cut short", folder.write("cut.dcf", kwtest::readFile(dcf).substr(0, 100)).string(), path("t.qnm"), 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(outcomeOf(proc, "dcf2qnm*3", {ansiText(k.source), ansiText(k.target), num(0)}),
              "int " + std::to_string(k.code));
  }
}

TEST_F(RunChartConversions, TheRouteIndexJoinsThePackage) {
  const kwtest::KitCell cell = routerpackage::routerCell({{{{0, 0}, {100, 0}}, 1, 5}, {{{100, 0}, {100, 100}}, 2, 6}});
  const std::string package = path("area.qnm");
  ASSERT_TRUE(routerpackage::writePackage(package, routerpackage::catalog(), {{"rt.qnm", cell.bytes()}}));
  EXPECT_EQ(outcomeOf(proc, "AddRouterNdxToQNM*1", {ansiText(package)}), "int 0");
  EXPECT_EQ(kwtest::runProgramAt("unzip", {"-tq", package}).exitCode, 0);
  EXPECT_EQ(kwtest::runProgramAt("unzip", {"-Z1", package}).output, "Catalog\nrt.qnm\nRouter.ndx\n");
  EXPECT_FALSE(fs::exists(folder.path() / "Router.ndx")) << "the loose index is deleted";

  const std::string plain = path("plain.qnm");
  // The cell is the same as before, but the catalog is built with its name this time and the
  // answer becomes 3: the catalog, not the cell's contents, decides whether there is a router
  // cell.
  ASSERT_TRUE(routerpackage::writePackage(plain, routerpackage::catalog({"rt.qnm"}), {{"rt.qnm", cell.bytes()}}));
  const std::string before = kwtest::readFile(plain);
  EXPECT_EQ(outcomeOf(proc, "AddRouterNdxToQNM*1", {ansiText(plain)}), "int 3") << "no router cell";
  EXPECT_EQ(kwtest::readFile(plain), before);
  EXPECT_EQ(outcomeOf(proc, "AddRouterNdxToQNM*1", {ansiText(path("none.qnm"))}), "int 2");
}

}  // namespace application_tools_test
