// Message records: the lines they render into, and the sink that hands the
// record to the host before printing its line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/conversion_message.h"

namespace {

// Follows a message from record to printed line. A record starts with severity, code and text, and
// chained calls add a file, line, offset or subject; RenderConversionMessage makes one line of it,
// and the sink gives the record to job.report and the line to job.print. The tests fix the form of
// the line, its greatest length and the order of the two callbacks.
TEST(ConversionMessage, RendersThePrefixOfItsSeverityAndThePlaceItHas) {
  // Severity picks the prefix: five stars for fatal, three for an error, one star and the word
  // warning, or one star alone for a remark. Without a subject the line number follows in
  // brackets; with one, the subject leads, as in "OSM parser error at [3]: mismatched tag". A file
  // set by inFile adds nothing, so the first row's file name comes from its text.
  const struct {
    ConversionMessage message;
    const char* line;
  } cases[] = {
      {ConversionMessage(ConvSeverity::kFatal, ConvCode::kCannotOpen, "cannot open file a.mp").inFile("a.mp"),
       "***** cannot open file a.mp"},
      {ConversionMessage(ConvSeverity::kError, ConvCode::kDamagedInput, "unexpected token 'Data'").atLine(12),
       "*** [12] unexpected token 'Data'"},
      {ConversionMessage(ConvSeverity::kWarning, ConvCode::kAddress, "cannot find CityIdx for Street[3]"),
       "* warning: cannot find CityIdx for Street[3]"},
      // Line 0 is a line: a warning outside any element still shows it.
      {ConversionMessage(ConvSeverity::kRemark, ConvCode::kGeneral, "unknown highway attribute 'x'").atLine(0),
       "* [0] unknown highway attribute 'x'"},
      {ConversionMessage(ConvSeverity::kFatal, ConvCode::kDamagedInput, "mismatched tag")
           .atLine(3)
           .atOffset(40)
           .about("OSM parser error"),
       "***** OSM parser error at [3]: mismatched tag"},
      {ConversionMessage(ConvSeverity::kFatal, ConvCode::kGeneral, "").about("OSM loading error"),
       "***** OSM loading error: "},
      // The offset stays in the record: users know lines.
      {ConversionMessage(ConvSeverity::kError, ConvCode::kObject, "x").atOffset(99), "*** x"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderConversionMessage(c.message), c.line);
}

TEST(ConversionMessage, ALongLineIsCutLikeEveryMessage) {
  const std::string text(2 * kConvMessageMax, 'x');
  const std::string line = RenderConversionMessage(ConversionMessage(ConvSeverity::kError, ConvCode::kGeneral, text));
  // The limit covers the prefix too: the four characters of "*** " leave room for kConvMessageMax
  // - 4 of the text.
  EXPECT_EQ(line.size(), kConvMessageMax);
  EXPECT_EQ(line.rfind("*** xx", 0), 0u);
}

TEST(ConversionMessage, TheSinkHandsTheRecordOverAndPrintsItsLine) {
  std::vector<std::string> lines;
  std::vector<ConversionMessage> records;
  ConversionJob job;
  job.print = [&lines](const char* line) {
    lines.emplace_back(line);
    // An arbitrary value that must come back from the reporting call, showing that it returns what
    // print returned.
    return 7;
  };
  job.report = [&records, &lines](const ConversionMessage& message) {
    // Holds for the first message only; the slot is emptied before the second, when lines already
    // has an entry.
    EXPECT_TRUE(lines.empty()) << "the record comes before its line";
    records.push_back(message);
  };
  EXPECT_EQ(ConvReportCannotOpen(job, "/data/in.osm"), 7);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].severity, ConvSeverity::kFatal);
  EXPECT_EQ(records[0].code, ConvCode::kCannotOpen);
  EXPECT_EQ(records[0].file, "/data/in.osm");
  EXPECT_EQ(lines, std::vector<std::string>{"***** cannot open file /data/in.osm"});
  // Without a report slot the line still goes out.
  job.report = nullptr;
  ConvReport(job, ConvSeverity::kWarning, ConvCode::kObject, "road edge #4 is too short and may be damaged");
  EXPECT_EQ(lines.back(), "* warning: road edge #4 is too short and may be damaged");
}

}  // namespace
