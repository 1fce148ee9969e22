/*
 * Checks the message table and the log that turns error codes into lines for the host. A code is
 * first made pending with S57Log_SetError; S57Log_Report then joins place, record, severity and
 * text into a line and sends it, and the code stays pending until it is replaced or cleared. The
 * pending code, its extra text and the counters are kept between calls without a handle, so the
 * order of calls matters in each test. MessageCapture collects what is sent, with the id and the
 * two references of each line.
 */
#include "formats/s57log/s57_log.h"

#include <gtest/gtest.h>

#include <vector>

#include <algorithm>
#include <string>

#include "formats/s57log/detail/message_table.h"
#include "support/tool/options.h"
#include "tests/formats/message_capture.h"

namespace {

using formats_test::MessageCapture;
using s57log::detail::messageTable;

TEST(S57MessageTable, HoldsEveryRowWithItsKindAndText) {
  const auto table = messageTable();
  // The totals guard the rows not listed below: adding or removing a row, or changing its kind,
  // means changing these numbers too.
  EXPECT_EQ(table.size(), 159u);
  EXPECT_EQ(std::count_if(table.begin(), table.end(), [](const auto& row) { return row.kind == s57log::detail::kWarning; }),
            14);
  struct Row {
    int code;
    bool warning;
    const char* text;
  };
  // A sample of rows, compared letter by letter. The last two codes show the fallback: both give
  // "Unknown Error" and count as errors.
  const Row rows[] = {
      {0, true, "No Error"},
      {1, false, "Unexpected end of data file"},
      {24, true, "Error parsing DDR data description fields"},
      {30, false, "Illegal Leader Format of DR"},
      {57, true, "Bad tematic group tag symbol"},
      {62, false, "Internal edges followed by external one"},
      {75, false, "Unable to load data, no pointer to Data Descriptive records in Catalogue file"},
      {88, false, "No catalog file detected, cannot check CRC"},
      {408, false, "Pointer update instruction cannot be \"Delete\" or \"Insert\" in edge record"},
      {442, true, "Non-symmetric peer reference"},
      {456, true, "Empty update"},
      {501, false, "Coordinate is outside the cell limits"},
      {1000, false, "Internal error in LB routines"},
      {-1, false, "Unknown Error"},
      {9999, false, "Unknown Error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_STREQ(S57Log_MessageText(row.code), row.text);
    EXPECT_EQ(S57Log_IsWarning(row.code), row.warning);
  }
  // Codes are unique, so a lookup never hides a row.
  for (std::size_t i = 0; i < table.size(); ++i) {
    for (std::size_t j = i + 1; j < table.size(); ++j) EXPECT_NE(table[i].code, table[j].code);
  }
}

TEST(S57Log, ReportsAPendingDrFaultWithPlaceAndExtraText) {
  MessageCapture capture;
  S57Log_SetError(30, "wrong Leader Identifier", 0);
  // The report returns the code it printed. The place is a byte offset, written as eight hex
  // digits, and the source name is put in capitals.
  EXPECT_EQ(S57Log_Report("cell.000", 0x1A2C, S57LOG_KIND_PLAIN, 0, -1, 0), 30);
  ASSERT_EQ(capture.all().size(), 2u);
  const auto& line = capture.all()[0];
  EXPECT_EQ(line.text, "CELL.000, DR starting at hex00001A2C : ERROR LL0030: Illegal Leader Format of DR");
  // An error's id is 1000000 plus its code, here 1000000 + 30.
  EXPECT_EQ(line.id, 1000030);
  EXPECT_EQ(line.refA, -1);
  EXPECT_EQ(line.refB, 0);
  // Extra text goes out as a second line, indented by three spaces, with id 0 so that only the
  // first line carries the code.
  EXPECT_EQ(capture.all()[1].text, "   wrong Leader Identifier");
  EXPECT_EQ(capture.all()[1].id, 0);
  EXPECT_EQ(capture.all()[1].refA, -1);
  EXPECT_EQ(capture.all()[1].refB, -1);
  // Reporting does not clear; clearing does.
  EXPECT_EQ(S57Log_GetError(), 30);
  EXPECT_EQ(S57Log_ClearError(), 30);
  EXPECT_EQ(S57Log_GetError(), 0);
}

TEST(S57Log, WarningsGoOutWithNegativeIdsAndCheckNumbers) {
  MessageCapture capture;
  // The third argument is a check number, shown as "(T0090)"; 0 leaves that part out.
  S57Log_SetError(25, nullptr, 90);
  S57Log_Report("a.000", -1, S57LOG_KIND_PLAIN, 0, -1, 0);
  ASSERT_EQ(capture.all().size(), 1u);
  EXPECT_EQ(capture.all()[0].text, "A.000 : Warning LL0025 (T0090): Unexpected tag in DDR directory");
  // Same sum as for errors but negated: -(1000000 + 25).
  EXPECT_EQ(capture.all()[0].id, -1000025);
}

TEST(S57Log, PlacePrefixFollowsPlaceAndRecordKind) {
  struct Case {
    std::int64_t place;
    int kind;
    const char* prefix;
  };
  const Case cases[] = {
      {0, S57LOG_KIND_PLAIN, "X.000, DDR:  :"},
      {-1, S57LOG_KIND_FEATURE, "X.000 [FE-0000000042]"},
      {-1, S57LOG_KIND_ISOLATED_NODE, "X.000 [VI-0000000042]"},
      {-1, S57LOG_KIND_CONNECTED_NODE, "X.000 [VC-0000000042]"},
      {-1, S57LOG_KIND_EDGE, "X.000 [VE-0000000042]"},
      {-1, S57LOG_KIND_RECORD_ID, "X.000 [RecID: 00042]"},
      {16, 77, "X.000, DR starting at hex00000010 [ ??? ]"},
  };
  for (const Case& c : cases) {
    MessageCapture capture;
    S57Log_SetError(2, nullptr, 0);
    S57Log_Report("x.000", c.place, c.kind, 42, -1, 0);
    ASSERT_EQ(capture.all().size(), 1u);
    EXPECT_EQ(capture.all()[0].text, std::string(c.prefix) + " ERROR LL0002: Error reading data file");
  }
}

TEST(S57Log, WithoutSourceTheHostGetsTheFeatureOrElement) {
  struct Case {
    int featureRow;
    std::uint32_t reference;
    int refA;
    int refB;
  };
  // A feature row takes precedence over the reference: row 5 gives 0 and 5 even with 0x1234
  // present. Without a row the reference is passed on under 128, and with neither the pair is -1
  // and 0.
  const Case cases[] = {{5, 0x1234, 0, 5}, {-1, 0x1234, 128, 0x1234}, {-1, 0, -1, 0}};
  for (const Case& c : cases) {
    MessageCapture capture;
    S57Log_SetError(55, nullptr, 0);
    S57Log_Report(nullptr, 0, S57LOG_KIND_PLAIN, 0, c.featureRow, c.reference);
    ASSERT_EQ(capture.all().size(), 1u);
    // Without a source the prefix is empty, and the line starts with the space that would follow
    // it.
    EXPECT_EQ(capture.all()[0].text, " ERROR LL0055: Unknown object label OBJL");
    EXPECT_EQ(capture.all()[0].refA, c.refA);
    EXPECT_EQ(capture.all()[0].refB, c.refB);
  }
}

TEST(S57Log, PrintLevelChoosesLinesWhileCountersCountAll) {
  struct Case {
    int level;
    std::size_t printed;
  };
  // One error and one warning are reported at each level. Level 0 prints neither, level 1 one of
  // them and level 2 both; only the number of lines is checked here.
  for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
    SCOPED_TRACE(c.level);
    MessageCapture capture;
    Tool_SetOption(TOOL_OPT_VERBOSITY, c.level);
    S57Log_SetError(30, nullptr, 0);
    S57Log_Report("f.000", -1, 0, 0, -1, 0);
    S57Log_SetError(25, nullptr, 0);
    S57Log_Report("f.000", -1, 0, 0, -1, 0);
    EXPECT_EQ(capture.all().size(), c.printed);
    // Drops the lines printed so far, so that the two left are those of the totals. These come out
    // at level 0 as well, and each pass expects its counts to start from zero.
    capture.clear();
    S57Log_PrintTotals();
    ASSERT_EQ(capture.all().size(), 2u);
    EXPECT_EQ(capture.all()[0].text, "ERRORS: 1, Warnings: 1");
    EXPECT_EQ(capture.all()[1].text, "");
  }
}

// What the counted messages say of the data read: warnings and errors about
// naming, size and packaging leave it whole; any other error does not.
// Whatever the print level, and until the log starts again.
TEST(S57Log, FindingsTellWhetherTheDataIsWhole) {
  struct Case {
    const char* name;
    std::vector<int> codes;
    S57LogFindings findings;
  };
  // Code 88 is an error in the table, yet counts only as a note. In a mixed list the gravest
  // finding wins: warning 456 together with 31 gives affected data.
  const Case cases[] = {
      {"nothing", {}, S57LOG_FINDINGS_NONE},
      {"a warning", {25}, S57LOG_FINDINGS_NOTES},
      {"file too big, bad name, no catalogue", {434, 435, 88}, S57LOG_FINDINGS_NOTES},
      {"a record count short", {425}, S57LOG_FINDINGS_DATA_AFFECTED},
      {"a warning and a damaged record", {456, 31}, S57LOG_FINDINGS_DATA_AFFECTED},
      {"an unknown code", {9999}, S57LOG_FINDINGS_DATA_AFFECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageCapture capture;
    Tool_SetOption(TOOL_OPT_VERBOSITY, 0);
    for (int code : c.codes) S57Log_ReportNow(code, nullptr, 0, "f.000", -1);
    EXPECT_EQ(S57Log_Findings(), c.findings);
    // Starting the log again resets the findings, so that the next case doesn't inherit them.
    S57Log_Begin(nullptr);
    EXPECT_EQ(S57Log_Findings(), S57LOG_FINDINGS_NONE);
  }
}

TEST(S57Log, UnknownCodesPrintAsErrorsWithTheirNumber) {
  MessageCapture capture;
  S57Log_SetError(9999, nullptr, 0);
  S57Log_Report("f.000", -1, 0, 0, -1, 0);
  ASSERT_EQ(capture.all().size(), 1u);
  EXPECT_EQ(capture.all()[0].text, "F.000 : ERROR LL9999: Unknown Error");
  // The id keeps the number of the unknown code, 1000000 + 9999, although the text is the general
  // one.
  EXPECT_EQ(capture.all()[0].id, 1009999);
}

TEST(S57Log, ExtraTextIsCutAndKeptUntilReplacedOrCleared) {
  MessageCapture capture;
  // S57Log_SetError returns the code that was pending before, here none.
  EXPECT_EQ(S57Log_SetError(2, std::string(300, 'x').c_str(), 0), 0);
  // A null text replaces the code but not the extra text, so the report of code 1 still prints the
  // text given with code 2, cut from 300 to 256 characters.
  EXPECT_EQ(S57Log_SetError(1, nullptr, 0), 2);  // keeps the text
  S57Log_Report("f.000", -1, 0, 0, -1, 0);
  ASSERT_EQ(capture.all().size(), 2u);
  EXPECT_EQ(capture.all()[1].text, "   " + std::string(256, 'x'));
  S57Log_ClearError();
  capture.clear();
  // Again a null text, but the clear in between has dropped the old one, and no second line
  // follows.
  S57Log_SetError(1, nullptr, 0);
  S57Log_Report("f.000", -1, 0, 0, -1, 0);
  EXPECT_EQ(capture.all().size(), 1u);
}

TEST(S57Log, NothingPendingPrintsNothing) {
  MessageCapture capture;
  EXPECT_EQ(S57Log_Report("f.000", 0, 0, 0, -1, 0), 0);
  // An empty line is not sent on, unlike the empty line that closes the totals.
  EXPECT_EQ(S57Log_PrintLine(""), 0);
  EXPECT_TRUE(capture.all().empty());
  S57Log_PrintLine("a plain line");
  ASSERT_EQ(capture.all().size(), 1u);
  EXPECT_EQ(capture.all()[0].id, 0);
  EXPECT_EQ(capture.all()[0].refA, -1);
}

}  // namespace
