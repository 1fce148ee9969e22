/*
 * Checks how the S-57 dataset description is read into a ChDatasetParams: field by field on the
 * NOAA cell, then case by case on small cells built in memory. The byte builders make the DSID,
 * DSSI and DSPM fields, writeTemplateFile puts them into records, and the reader gets the opened
 * file. The message capture is set up before the read, so that the messages can be compared with
 * the returned value and the error left pending.
 */
#include "formats/s57/dataset_description.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/common/test_paths.h"
#include "tests/formats/iso8211/iso8211_fixtures.h"
#include "tests/formats/message_capture.h"

namespace {

struct ParamsDeleter {
  void operator()(ChDatasetParams* params) const { chart::model::freeDatasetParams(params); }
};
using ParamsPtr = std::unique_ptr<ChDatasetParams, ParamsDeleter>;

// A null pointer becomes "<null>", so a text that was not stored cannot pass for an empty one:
// PSDN of the NOAA cell has to be "", not null.
std::string text(const char* value) { return value ? value : "<null>"; }

TEST(S57DatasetDescription, TheNoaaCellsDescription) {
  const auto path = kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000";
  iso8211_test::FilePtr file(Iso8211_OpenFile(path.string().c_str()));
  ASSERT_TRUE(file);
  ParamsPtr params(chart::model::newDatasetParams());
  formats_test::MessageCapture capture;
  ASSERT_TRUE(formats::s57::S57_ReadDatasetDescription(*file, *params));
  EXPECT_TRUE(capture.all().empty());
  EXPECT_EQ(params->recordId, 1u);
  EXPECT_EQ(params->expp, 1);
  EXPECT_EQ(params->intu, 5);
  EXPECT_EQ(text(params->dsnm), "US5WA22M.000");
  EXPECT_EQ(text(params->edtn), "40");
  EXPECT_EQ(text(params->updn), "0");
  EXPECT_EQ(params->uadt, 20190319u);
  EXPECT_EQ(params->isdt, 20190319u);
  EXPECT_EQ(std::string(params->sted.data(), 4), "03.1");
  EXPECT_EQ(std::string(params->prsp.data(), 3), "ENC");
  EXPECT_EQ(text(params->psdn), "");
  EXPECT_EQ(text(params->pred), "2.0");
  EXPECT_EQ(params->prof, 1);
  EXPECT_EQ(params->agen, 550);
  EXPECT_EQ(text(params->comt), "Produced by ESRI Nautical Solution");
  EXPECT_EQ(params->dstr, 2);
  EXPECT_EQ(params->recordCounts[4], 951u);   // NOIN
  EXPECT_EQ(params->recordCounts[5], 5531u);  // NOCN
  EXPECT_EQ(params->recordCounts[6], 6837u);  // NOED
  EXPECT_EQ(params->hdat, 2);
  EXPECT_EQ(params->cscl, 15000u);
  EXPECT_EQ(params->comf, 10000000u);
  EXPECT_EQ(params->somf, 10u);
}

}  // namespace

namespace {

using iso8211_test::Bytes;

// Lowest byte first: 22000 is 0x55F0 and gives F0 55 00 00.
Bytes u32(std::uint32_t v) {
  Bytes b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> (8 * i));
  return b;
}

// The literals are joined with + because a \x escape takes in all hex digits after it: "\x05CELL"
// would swallow the C and the E. 1F ends each text, 1E the field.
Bytes dsid(std::uint8_t rcnm = 10, std::uint32_t rcid = 1) {
  return Bytes{static_cast<char>(rcnm)} + u32(rcid) + "\x01\x05" + "CELL.000\x1f" + "3\x1f" + "0\x1f" + "20240101" +
         "20240102" + "03.1" + "\x01" + "\x1f" + "2.0\x1f" + "\x01" + Bytes("\x26\x02", 2) + "\x1f\x1e";
}

// Three one-byte codes, then eight 4-byte counts, all zero.
Bytes dssi() { return Bytes("\x02\x01\x02", 3) + Bytes(32, '\0') + "\x1e"; }

// Without units the field ends two bytes after the scale, so COMF, SOMF and the comment are
// missing too.
Bytes dspm(std::uint32_t cscl = 22000, bool withUnits = true) {
  Bytes field = Bytes{20} + u32(2) + Bytes("\x02\x03\x04", 3) + u32(cscl) + Bytes("\x01\x01", 2);
  if (withUnits) field += Bytes("\x01\x01", 2) + u32(10000000) + u32(10) + "c\x1f";
  return field + "\x1e";
}

TEST(S57DatasetDescription, MissingAndBrokenRecords) {
  using Records = std::vector<iso8211_test::RecordFields>;
  struct Case {
    const char* name;
    Records records;
    bool read;
    int pending;
    std::vector<int> reported;
  };
  // A description that cannot be read returns false and leaves its code pending; a bad value that
  // can be passed over is only reported, and the read succeeds. Cutting DSID to 12 bytes leaves 7
  // bytes of numbers and "CELL.", so the name has no terminator.
  const std::vector<Case> cases = {
      {"complete", {{{"DSID", dsid()}, {"DSSI", dssi()}}, {{"DSPM", dspm()}}}, true, 0, {}},
      {"no DSID", {{{"DSPM", dspm()}}}, false, 77, {}},
      {"DSID named otherwise", {{{"DSID", dsid(11)}, {"DSSI", dssi()}}, {{"DSPM", dspm()}}}, false, 78, {}},
      // The field lost its terminator too: the record is reported as damaged.
      {"DSID cut short", {{{"DSID", dsid().substr(0, 12)}, {"DSSI", dssi()}}, {{"DSPM", dspm()}}}, false, 80, {31}},
      {"RCID zero", {{{"DSID", dsid(10, 0)}, {"DSSI", dssi()}}, {{"DSPM", dspm()}}}, true, 0, {40}},
      {"no DSSI", {{{"DSID", dsid()}}, {{"DSPM", dspm()}}}, false, 81, {}},
      {"DSSI cut short", {{{"DSID", dsid()}, {"DSSI", "\x02\x1e"}}, {{"DSPM", dspm()}}}, false, 82, {}},
      {"no DSPM", {{{"DSID", dsid()}, {"DSSI", dssi()}}}, false, 83, {}},
      {"scale zero", {{{"DSID", dsid()}, {"DSSI", dssi()}}, {{"DSPM", dspm(0)}}}, true, 0, {84}},
      {"no units", {{{"DSID", dsid()}, {"DSSI", dssi()}}, {{"DSPM", dspm(22000, false)}}}, true, 0, {84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = iso8211_test::writeTemplateFile(ISO8211_TEMPLATE_CELL, c.records);
    iso8211_test::FilePtr file = iso8211_test::openBytes(bytes, "CELL.000");
    ASSERT_TRUE(file);
    ParamsPtr params(chart::model::newDatasetParams());
    formats_test::MessageCapture capture;
    EXPECT_EQ(formats::s57::S57_ReadDatasetDescription(*file, *params), c.read);
    EXPECT_EQ(S57Log_GetError(), c.pending);
    EXPECT_EQ(capture.codes(), c.reported);
    // Values are compared only for the undamaged case. AGEN's bytes 26 02 give 0x226, which is
    // 550, and the empty COMT stays null.
    if (c.read && c.reported.empty()) {
      EXPECT_EQ(text(params->dsnm), "CELL.000");
      EXPECT_EQ(params->agen, 0x226);
      EXPECT_EQ(params->cscl, 22000u);
      EXPECT_EQ(params->somf, 10u);
      EXPECT_EQ(text(params->dspmComment), "c");
      EXPECT_EQ(params->comt, nullptr);
    }
  }
}

}  // namespace
