#include "chart/model/detail/element_rows.h"
#include "formats/s57/update_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "formats/registry/load_library.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57catalog/s57_catalog.h"
#include "tests/common/test_paths.h"
#include "tests/formats/message_capture.h"
#include "tests/formats/s57/noaa_fixture.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace {

namespace fs = std::filesystem;
using formats_test::S57Loading;

// The NOAA cell and its four updates in a folder of their own, with a
// catalogue that our writer made for the five files.
class S57Updates : public S57Loading {
 protected:
  void SetUp() override {
    S57Loading::SetUp();
    noaa_test::copyCell(m_folder, -1);
  }

  // A catalogue listing the base cell and the updates 1 to last.
  void writeCatalogue(int last) { noaa_test::writeCatalogue(m_folder, last); }

  std::string cellPath() const { return m_folder.file("US5WA22M.000"); }
  std::string fileIn(const std::string& name) const { return m_folder.file(name); }

  iso8211_test::TempFolder m_folder;
};

// Per update number and S-57 record name (100 features, 110 and 120 nodes,
// 130 edges), the records as GDAL reads them.
std::map<std::pair<int, int>, int> expectedRecordCounts() {
  std::ifstream in(kwtest::testDataDir() / "s57" / "record_counts.txt");
  std::map<std::pair<int, int>, int> counts;
  for (std::string file; in >> file;) {
    if (file[0] == '#') {
      std::getline(in, file);
      continue;
    }
    int rcnm = 0, records = 0;
    in >> rcnm >> records;
    if (file.rfind("US5WA22M/", 0) != 0 || file.back() == '0') continue;
    if (rcnm == 10) continue;
    const int number = file.back() - '0';
    counts[{number, rcnm == 110 ? 120 : rcnm}] += records;
  }
  return counts;
}

int recordNameOfKind(int kind) {
  switch (kind) {
    case 64: return 100;
    case 1:
    case 34: return 120;
    case 2: return 130;
    default: return -1;
  }
}

// The base cell is followed by every update its catalogue lists; each
// becomes a held update whose records are those of the file.
TEST_F(S57Updates, TheNoaaUpdatesAreHeldAfterTheBaseCell) {
  writeCatalogue(4);
  _chart_* chart = emptyChart(cellPath());
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &capture), 0);
  ASSERT_EQ(ch_UpdateCount(chart), 4);
  std::map<std::pair<int, int>, int> held;
  for (std::uint32_t number = 1; number <= 4; ++number) {
    ChUpdateFile* update = ch_FindUpdate(chart, number);
    ASSERT_TRUE(update) << number;
    EXPECT_EQ(update->edition, 40u);  // EDTN of the base cell
    EXPECT_NE(update->issueDate, 0u);
    for (ChUpdateRecord* r = ch_NextHeldUpdateRecord(update, nullptr); r; r = ch_NextHeldUpdateRecord(update, r)) {
      ++held[{static_cast<int>(number), recordNameOfKind(r->kind)}];
      EXPECT_GE(r->instruction, 1);
      EXPECT_LE(r->instruction, 3);
      EXPECT_EQ(r->dictionaryId, 33);
    }
  }
  EXPECT_EQ(held, expectedRecordCounts());
  // Reading changes nothing of the base cell.
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 4208);
  EXPECT_EQ(chart->topology.tables->lastUpdate, 0);
  EXPECT_EQ(ch_NextUpdateNumber(chart->featureTable), 5u);
  for (int code : capture.codes()) EXPECT_TRUE(code == 60 || code == 88) << code;
  closeLoaded(chart);
}

// The loop ends at the first update number the catalogue does not list;
// a later call reads on from there, one file with the single flag.
TEST_F(S57Updates, TheCatalogueEndsTheLoopAndLaterCallsReadOn) {
  writeCatalogue(2);
  _chart_* chart = emptyChart(cellPath());
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &capture), 0);
  EXPECT_EQ(ch_UpdateCount(chart), 2);
  EXPECT_EQ(S57_LoadNextUpdates(cellPath().c_str(), chart, &capture), 0);
  EXPECT_EQ(ch_UpdateCount(chart), 2);

  writeCatalogue(4);
  EXPECT_EQ(S57_LoadUpdatesFrom(cellPath().c_str(), chart, &capture, 1), 0);
  EXPECT_EQ(ch_UpdateCount(chart), 3);
  EXPECT_TRUE(ch_FindUpdate(chart, 3));
  EXPECT_EQ(S57_LoadNextUpdates(cellPath().c_str(), chart, &capture), 0);
  EXPECT_EQ(ch_UpdateCount(chart), 4);
  closeLoaded(chart);
}

// A failing update ends the loop, not the load: the base cell and the
// updates before it stay.
TEST_F(S57Updates, AFailingUpdateEndsTheLoopButNotTheLoad) {
  writeCatalogue(4);
  std::ofstream(fileIn("US5WA22M.002"), std::ios::binary | std::ios::trunc) << "not an ISO 8211 file";
  _chart_* chart = emptyChart(cellPath());
  formats_test::MessageCapture capture;
  ASSERT_EQ(S57_LoadCellFile(cellPath().c_str(), &chart, &capture), 0);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 4208);
  EXPECT_TRUE(ch_FindUpdate(chart, 1));
  EXPECT_FALSE(ch_FindUpdate(chart, 3));
  const std::vector<std::string> lines = capture.texts();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "    ...Update loading error..."), lines.end());
  closeLoaded(chart);
}

}  // namespace
