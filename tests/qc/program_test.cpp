// QNM_QC as a user runs it on kit maps, and the run's failure paths with a
// test run in place of the sections.

#include "qc/run.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>

#include "tests/common/program_run.h"
#include "tests/kwlib/zip_fixture.h"

#include "platform/win/codepage.h"
#include "tests/qc/qc_fixture.h"

namespace {

using qctest::KitMap;

using Result = kwtest::ProgramResult;

Result runProgram(const std::vector<std::string>& arguments) { return kwtest::runProgram("QNM_QC", arguments); }

std::string utf16le(const std::u16string& text) {
  std::string bytes;
  for (char16_t c : text) bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return bytes;
}

TEST(QcProgram, WithoutMapFileOnlyTheKeyMessage) {
  const Result result = runProgram({"Map=x.qnm"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "No 'MapFile=' keyword in command line\r\n");
}

// The line names the map and says why, on a line of its own: a file cut
// short says where, a damaged catalogue is no missing one, and a path that is
// no file is refused before it is opened (a named pipe blocked the opening).
TEST(QcProgram, MapThatCannotBeAddedSaysWhy) {
  kwtest::TempFolder folder;
  const std::string map = (folder.path() / "made.qnm").string();
  ASSERT_TRUE(kwtest::makeZip(map, {{"Catalog", "#title:Kit\r\n"}, {"a.qnm", std::string(4000, 'a')}}));
  const std::string whole = kwtest::readFile(map);
  ASSERT_TRUE(kwtest::makeZip((folder.path() / "bare.qnm").string(), {{"a.qnm", "cell"}}));
  ASSERT_TRUE(kwtest::makeZip((folder.path() / "twice.qnm").string(),
                              {{"Catalog", "#title:Kit\r\n"}, {"a.qnm", "cell"}, {"a.qnm", "cell"}}));
  folder.write("noise.qnm", std::string(3000, '\x5A'));
  folder.write("cut.qnm", whole.substr(0, whole.size() - 1));
  folder.write("half.qnm", whole.substr(0, whole.size() / 2));
  folder.write("empty.qnm", "");
  // The catalogue's CRC-32 wrong in its local header only: told at its
  // directory entry, where the reader finds the disagreement.
  std::string localCrc = whole;
  localCrc[14] = static_cast<char>(localCrc[14] ^ 0x5A);
  folder.write("local-crc.qnm", localCrc);
  std::filesystem::create_directories(folder.path() / "folder.qnm");
  ASSERT_EQ(::mkfifo((folder.path() / "pipe.qnm").c_str(), 0600), 0);
  const auto path = [&](const char* file) { return (folder.path() / file).string(); };
  const struct {
    const char* file;
    std::string cause;
  } cases[] = {{"none.qnm", "No such file or directory"},
               {"noise.qnm", "not a zip archive"},
               {"cut.qnm", "not a whole zip archive (cut short at byte " + std::to_string(whole.size() - 1) + ")"},
               {"half.qnm", "not a whole zip archive (cut short at byte " + std::to_string(whole.size() / 2) + ")"},
               {"empty.qnm", "an empty file"},
               {"bare.qnm", "it has no catalogue (\"Catalog\" member)"},
               {"local-crc.qnm",
                "its catalogue is damaged (" + path("local-crc.qnm") + ":Catalog: local header disagrees with the directory at byte " +
                    std::to_string(whole.find("PK\x01\x02")) + ")"},
               {"twice.qnm", "it holds two members named 'a.qnm' (only the first could be read)"},
               {"folder.qnm", "it is a folder, not a file"},
               {"pipe.qnm", "it is a named pipe (FIFO), not a file"}};
  for (const auto& c : cases) {
    const Result result = runProgram({"MapFile=" + path(c.file)});
    EXPECT_EQ(result.exitCode, 1) << c.file;
    EXPECT_EQ(result.output, "Map " + path(c.file) + " is not loaded: " + c.cause + "\n");
  }
}

// Without "Resources.rsr" beside the program (a copy of it in a folder of its
// own: the build puts the package beside the built one) its POI section stops
// at the catalogue line, which names the program's path.
TEST(QcProgram, WritesTheReportTheListsAndTheCatalogueCopyBesideTheMap) {
  kwtest::TempFolder folder;
  const auto program = folder.path() / "alone" / "QNM_QC";
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(kwtest::binaryDir() / "bin" / "QNM_QC", program);
  KitMap map;
  const auto path = map.write(folder.path());
  // The argument is found behind other characters.
  const Result result = kwtest::runProgramAt(program.string(), {"/MapFile=" + path.string()});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  EXPECT_EQ(result.output, "");
  const std::string log = kwtest::readFile(folder.path() / "Kit.log");
  const auto expected = qctest::check(path, nullptr);
  ASSERT_TRUE(expected.produced);
  std::string report = expected.report;
  const std::string inTests = "folder folder QNM_QC .";
  ASSERT_NE(report.find(inTests), std::string::npos);
  report.replace(report.find(inTests), inTests.size(),
                 "folder folder " + program.string() + " .");
  EXPECT_EQ(log, "\xFF\xFE" + utf16le(platform::win::utf8ToUtf16(report)));
  EXPECT_EQ(kwtest::readFile(folder.path() / "Kit.ctlg"), map.catalogText());
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "Kit.lpoi"));
  ASSERT_NE(expected.townList, "");
  EXPECT_EQ(kwtest::readFile(folder.path() / "Kit.ltown"),
            "\xFF\xFE" + utf16le(platform::win::utf8ToUtf16(expected.townList)));
  // Without a town search no town list is written; a town search without
  // towns gives the byte-order mark alone.
  const auto noSearch = KitMap().dropMember("Kit.tnm").write(folder.path() / "b");
  EXPECT_EQ(runProgram({"MapFile=" + noSearch.string()}).exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "b" / "Kit.ltown"));
  const auto noTowns = KitMap().member("Kit.tnm", qctest::townSearch({u"Kit"}, {})).write(folder.path() / "c");
  EXPECT_EQ(runProgram({"MapFile=" + noTowns.string()}).exitCode, 0);
  EXPECT_EQ(kwtest::readFile(folder.path() / "c" / "Kit.ltown"), "\xFF\xFE");
}

// A copy of the program beside a resource catalogue whose POI dictionary
// knows two of the kit's three POI codes: the POI list is written with the
// unknown code's line, and the dictionary's cache is left beside the program.
TEST(QcProgram, ChecksPoiCodesAgainstTheResourceCatalogueBesideIt) {
  kwtest::TempFolder folder;
  const auto program = folder.path() / "bin" / "QNM_QC";
  std::filesystem::create_directories(program.parent_path());
  std::filesystem::copy_file(kwtest::binaryDir() / "bin" / "QNM_QC", program);
  const std::u16string catalogue =
      u"\xFEFF<Catalog><dictionary Topic=\"GeneralPOI\" FileName=\"GeneralPOI.xml\"/></Catalog>";
  const std::u16string dictionary =
      u"\xFEFF<XML><objects><category code=\"1\" flags=\"0b0\">"
      u"<obj code=\"100\" flags=\"0b0\"/><obj code=\"200\" flags=\"0b0\"/></category></objects></XML>";
  ASSERT_TRUE(kwtest::makeZip((program.parent_path() / "Resources.rsr").string(),
                              {{"ResCatalog.xml", utf16le(catalogue)}, {"GeneralPOI.xml", utf16le(dictionary)}}));
  const auto path = KitMap().write(folder.path());
  const Result result = kwtest::runProgramAt(program.string(), {"MapFile=" + path.string()});
  EXPECT_EQ(result.exitCode, 0) << result.output;
  const std::string log = kwtest::readFile(folder.path() / "Kit.log");
  EXPECT_EQ(log.find(utf16le(u"Resources.rsr")), std::string::npos);
  const std::string pois = kwtest::readFile(folder.path() / "Kit.lpoi");
  EXPECT_NE(pois.find(utf16le(u"Error! Unknown POI object code 300.")), std::string::npos);
  EXPECT_EQ(pois.find(utf16le(u"Error! Unknown POI object code 100.")), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(program.parent_path() / "GeneralPOI.bxml"));
}

TEST(QcProgram, ReportThatCannotBeWrittenFailsTheRun) {
  kwtest::TempFolder folder;
  const auto path = KitMap().write(folder.path());
  std::filesystem::create_directory(folder.path() / "Kit.log");
  const Result result = runProgram({"MapFile=" + path.string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.output, "Error. Log file is not created.");
}

// The run with a test function in place of the sections; what it printed.
Result runWith(const std::vector<std::string>& arguments, const qc::MakeTestFunction& makeTest) {
  std::vector<std::string> storage = {"QNM_QC"};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  testing::internal::CaptureStdout();
  Result result;
  result.exitCode = qc::runChecker(static_cast<int>(argv.size()), argv.data(), makeTest);
  result.output = testing::internal::GetCapturedStdout();
  return result;
}

TEST(QcRun, FailuresPrintTheirMessageOrTheStageAndEndWithOne) {
  kwtest::TempFolder folder;
  const std::string map = "MapFile=" + KitMap().write(folder.path()).string();
  const auto noReport = [](qc::TestContext&, qc::QnmMap*, std::int32_t) { return false; };
  const auto throws = [](qc::TestContext&, qc::QnmMap*, std::int32_t) -> bool { throw std::runtime_error("x"); };
  const auto lists = [](qc::TestContext& context, qc::QnmMap*, std::int32_t) {
    context.report() = u"report";
    context.poiList() = std::u16string(1, u'\0');  // a walk that found nothing
    context.townList() = u"Town\r\n";
    return true;
  };
  EXPECT_EQ(runWith({map}, noReport).output, "Fatal testing error");
  EXPECT_EQ(runWith({map}, noReport).exitCode, 1);
  EXPECT_EQ(runWith({map}, throws).output, "throw in making test");
  EXPECT_EQ(runWith({map}, throws).exitCode, 1);
  const Result written = runWith({"-x", map}, lists);
  EXPECT_EQ(written.exitCode, 0);
  EXPECT_EQ(kwtest::readFile(folder.path() / "Kit.log"), "\xFF\xFE" + utf16le(u"report"));
  EXPECT_EQ(kwtest::readFile(folder.path() / "Kit.lpoi"), "\xFF\xFE");
  EXPECT_EQ(kwtest::readFile(folder.path() / "Kit.ltown"), "\xFF\xFE" + utf16le(u"Town\r\n"));
}

TEST(QcRun, FindKeyLooksAtEveryPositionUpToALineEnd) {
  std::string a = "prog", b = "xMapFile=a.qnm", c = "\nMapFile=b.qnm", d = "MapFile=c.qnm";
  char* args1[] = {a.data(), b.data()};
  EXPECT_STREQ(qc::FindKey("MapFile=", 2, args1, false), "a.qnm");
  char* args2[] = {a.data(), c.data(), d.data()};
  EXPECT_STREQ(qc::FindKey("MapFile=", 3, args2, false), "c.qnm") << "the search of an argument stops at a line end";
  char* args3[] = {a.data()};
  EXPECT_EQ(qc::FindKey("MapFile=", 1, args3, false), nullptr) << "the program path is not searched";
  std::string mapfile = "mapfile=x";
  char* args4[] = {a.data(), mapfile.data()};
  EXPECT_EQ(qc::FindKey("MapFile=", 2, args4, false), nullptr) << "keys match case-sensitively";
}

}  // namespace
