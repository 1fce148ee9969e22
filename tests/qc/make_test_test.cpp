// The test frame on kit maps: the report's head, the sections in order, the
// map name test and what an exception inside the sections leaves.

#include "qc/make_test.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/qc/qc_fixture.h"

namespace {

using qctest::check;
using qctest::KitMap;
using qctest::section;

// The order of the entries matters: the first test looks for each title from where the one before
// it was found, so a swapped pair fails even when both are in the report.
const char* const kSectionTitles[] = {
    "General catalog records testing", "Mandatory files presence testing", "Old text poi files set testing",
    "Qnm files set testing",           "File reference integrity testing", "Qnm loading and content iteration testing",
    "Router.ndx file testing",         "Infrouters statistics",            "Address file testing",
    "Coverage file testing",           "Poi file testing",                 "Stat jam file testing",
    "Map town search testing",         "Testing of street search system"};

TEST(QcFrame, CleanDetailedMapGivesEverySectionInOrderWithoutFindings) {
  kwtest::TempFolder folder;
  const auto result = check(KitMap().write(folder.path()));
  ASSERT_TRUE(result.produced);
  // The blank line at the end comes after the map name test. A finding on the name would stand
  // between the two line ends, so this match also shows that "Kit.qnm" gives none.
  const std::string head = "Map '" + (folder.path() / "Kit.qnm").string() + "' has been testing. Version 7, SubVersion 3.\r\n\r\n";
  EXPECT_EQ(result.report.substr(0, head.size()), head);
  std::size_t at = 0;
  for (const char* title : kSectionTitles) {
    // The tab and the arrow tie the match to a heading, so a title quoted in some other line does
    // not count.
    const std::size_t found = result.report.find("\t" + std::string(title) + " ->\r\n", at);
    ASSERT_NE(found, std::string::npos) << title;
    at = found;
  }
  EXPECT_EQ(result.report.find("Altas town search"), std::string::npos) << "no \"#searchGlobalTowns:\"";
  // These eight sections stay silent on a clean map, so any text at all is a failure. The other
  // six print counts and are only searched for the finding marks, in both spellings of "warning"
  // since the search minds case.
  for (const char* title : {"General catalog records testing", "Mandatory files presence testing",
                            "Old text poi files set testing", "Qnm files set testing", "File reference integrity testing",
                            "Qnm loading and content iteration testing", "Router.ndx file testing",
                            "Stat jam file testing"})
    EXPECT_EQ(section(result.report, title), "") << title;
  // The other sections report what they counted, and no finding.
  for (const char* finding : {"Error!", "Warning!", "warning!"})
    EXPECT_EQ(result.report.find(finding), std::string::npos) << finding << " in\n" << result.report;
  // A run that listed nothing would also be free of findings, so the lists are checked on their
  // own.
  EXPECT_NE(result.poiList, "");
  EXPECT_NE(result.townList, "");
}

TEST(QcFrame, MapNameTestReportsTheFirstCharacterNotAllowed) {
  // A null line stands for a name without a finding. Positions count from 0: in "Kit1.v2.qnm" the
  // first dot is at 4, while the dot of the extension is not reported.
  const struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"Kit.qnm", nullptr},
      {"Kit_North-2.qnm", nullptr},
      {"Kit1.v2.qnm", "\t\tError! File name in position 4 contains not allowed symbol '.'\r\n"},
      {"Kit map.qnm", "\t\tError! File name in position 3 contains not allowed symbol ' '\r\n"},
      {"\xD0\x9A" "it.qnm", "\t\tError! File name in position 0 contains not allowed symbol '\xD0\x9A'\r\n"},
  };
  for (const auto& c : cases) {
    kwtest::TempFolder folder;
    const auto result = check(KitMap().write(folder.path(), c.file));
    ASSERT_TRUE(result.produced) << c.file;
    // The name test writes directly after the first line of the report, so its text starts behind
    // the first line end.
    const std::size_t nameTest = result.report.find("\r\n") + 2;
    const std::string expected = std::string(c.line ? c.line : "") + "\r\n";
    EXPECT_EQ(result.report.substr(nameTest, expected.size()), expected) << c.file;
    // The Cyrillic letter takes two bytes, and a count of one shows that its second byte is not
    // reported again.
    EXPECT_EQ(qctest::occurrences(result.report, "not allowed symbol"), c.line ? 1u : 0u) << c.file;
  }
}

TEST(QcFrame, ExceptionInsideTheSectionsKeepsTheReportWithItsMark) {
  kwtest::TempFolder folder;
  const auto path = KitMap().write(folder.path());
  qc::QnmMap map;
  int kind = 0;
  ASSERT_TRUE(map.Open(path.string().c_str(), &kind, nullptr));
  qc::TestContext context("QNM_QC");
  // Sections are numbered from 1, so 3 throws ahead of "Old text poi files set testing": the
  // second heading is in the report and the third is not.
  context.beforeSection = [](int number) {
    if (number == 3) throw std::runtime_error("planted");
  };
  // The exception stays inside MakeTest, which still returns true so that the caller keeps the
  // partial report.
  ASSERT_TRUE(qc::MakeTest(context, &map, 0));
  const std::u16string& report = context.report();
  EXPECT_NE(report.find(u"\tMandatory files presence testing ->\r\n"), std::u16string::npos);
  EXPECT_EQ(report.find(u"Old text poi"), std::u16string::npos);
  const std::u16string mark = u"\r\nIn catch of 'MakeTest'\r\n";
  // Without this check a shorter report would wrap the unsigned subtraction below, and substr
  // would throw.
  ASSERT_GE(report.size(), mark.size());
  EXPECT_EQ(report.substr(report.size() - mark.size()), mark);
}

TEST(QcFrame, NoMapGivesNoReport) {
  qc::TestContext context("QNM_QC");
  EXPECT_FALSE(qc::MakeTest(context, nullptr, -1));
  EXPECT_TRUE(context.report().empty());
}

}  // namespace
