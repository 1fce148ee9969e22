// The dataset built-ins on a real S-57 cell: its dataset parameters read as
// properties, and a created dataset saved as a cell that GDAL reads.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_real_data_test {

using script_test::ansiText;
using script_test::num;

std::string commandText(const std::string& command) {
  std::string text;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return text;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, n);
  return text;
}

class CtxRealData : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    ASSERT_TRUE(ch_LoadDictionary((folder() / "S57_3Eng33.dic").c_str()));
  }
  kwxVariant property(std::int32_t handle, int number, int* result) {
    std::vector<kwxVariant> out;
    *result = callWithVariables("chGetProperty*3", {num(handle), num(number)}, {"value"}, &out).ToInt();
    return out[0];
  }
};

TEST_F(CtxRealData, TheBaseCellsParametersAreItsProperties) {
  const std::string cell = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  const std::int32_t handle = callInt("LoadDataset*1", {ansiText(cell)});
  ASSERT_NE(handle, 0) << proc.Message();
  // The DSID, DSSI and DSPM fields GDAL's ogrinfo lists for the base cell
  // without its updates (-oo UPDATES=NO).
  struct Field {
    int property;
    const char* text;  // null: the number
    std::int64_t number;
  };
  const Field fields[] = {
      {102, nullptr, 1},    {103, nullptr, 5},       {104, "US5WA22M.000", 0},
      {105, "40", 0},       {106, "0", 0},           {107, nullptr, 20190319},
      {108, nullptr, 20190319}, {113, nullptr, 1},   {114, "Produced by ESRI Nautical Solution", 0},
      {115, nullptr, 550},  {121, nullptr, 2},       {122, nullptr, 1},
      {123, nullptr, 1},    {124, nullptr, 50},      {125, nullptr, 0},
      {126, nullptr, 4153}, {127, nullptr, 5},       {128, nullptr, 951},
      {129, nullptr, 5531}, {130, nullptr, 6837},    {131, nullptr, 0},
      {136, nullptr, 15000}, {137, nullptr, 10000000}, {138, nullptr, 10},
      {139, nullptr, 2},    {140, nullptr, 16},      {141, nullptr, 12},
      {142, nullptr, 1},    {143, nullptr, 1},       {144, nullptr, 1},
      {145, nullptr, 1},    {146, "Produced by ESRI Nautical Solution", 0},
  };
  for (const Field& field : fields) {
    SCOPED_TRACE(field.property);
    int result = 0;
    const kwxVariant value = property(handle, field.property, &result);
    ASSERT_EQ(result, 1);
    if (field.text) {
      EXPECT_EQ(value.ToCString(), field.text);
    } else {
      EXPECT_EQ(value.ToInt(), field.number);
    }
  }
}

TEST_F(CtxRealData, ASavedCellReadsBackInGdal) {
  if (std::system("ogrinfo --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
  const std::int32_t handle = mercator("cell");
  ASSERT_NE(handle, 0);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "ctx_real_data_cell";
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "US5TEST1.000").string();
  // A cell names the dictionary its features use: one feature at least.
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(handle));
  ASSERT_NE(ch_CreateFeature(1, chart->featureTable, ch_ChartDictionary(chart->featureTable, 0)), nullptr);
  ASSERT_EQ(call("SaveDataset*4", {num(handle), ansiText(path), num(0), num(0)}), "int 1") << proc.Message();
  const std::string listing = commandText("ogrinfo -ro -q '" + path + "' DSID 2>&1");
  EXPECT_NE(listing.find("Layer name: DSID"), std::string::npos) << listing;
  std::filesystem::remove_all(folder);
}

}  // namespace ctx_real_data_test
