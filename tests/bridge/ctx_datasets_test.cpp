// CtxProc's dataset built-ins over a document of real charts: empty datasets
// in every projection, their limits and refusals, loading, choosing, saving
// and closing, and the re-check of areas.

#include <gtest/gtest.h>

#include <filesystem>

#include "chart/model/element_tables.h"
#include "formats/registry/user_loader.h"
#include "support/geodesy/projection.h"
#include "support/tool/object_store.h"
#include "tests/bridge/ctx_test_document.h"
#include "tests/support/tool/registry_lookup.h"
#include "tests/common/test_paths.h"

namespace ctx_datasets_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

class CtxDatasets : public ctx_test::CtxTest {
 protected:
  // A property of a dataset, or the variable's old value when the read failed.
  kwxVariant property(std::int32_t handle, int number) {
    std::vector<kwxVariant> out;
    callWithVariables("chGetProperty*3", {num(handle), num(number)}, {"value"}, &out);
    return out[0];
  }
  _chart_* chartOf(std::int32_t handle) { return ChartOfDatasetHandle(static_cast<std::uint32_t>(handle)); }
  static bool registered(const char* name) { return kwtest::findRegistered(kChChartFolder, name); }
};

TEST_F(CtxDatasets, EveryCreatorMakesAnActiveDatasetInItsProjection) {
  const std::string dic = dictionaryPath();
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    int kind;
    double scale, lat, lon;
  };
  const Case cases[] = {
      {"CreateDataset*3", {ansiText("plain"), ansiText(dic), num(20000)}, 2, 20000, 0, 0},
      {"chCrtMercatorDataset*8",
       {ansiText("merc text"), ansiText(dic), num(50000), num(60), num(25), num(60), ansiText("W84"), num(100)},
       1, 50000, 60, 25},
      {"chCrtMercatorDataset*8",
       {ansiText("merc number"), num(3), num(50000), num(60), num(25), num(60), ansiText("W84"), num(100)},
       1, 50000, 60, 25},
      {"chCrtGaussDataset*10",
       {ansiText("gauss"), num(3), num(25000), num(55), num(37), num(39), num(0), realValue(500000), ansiText("W84"),
        num(100)},
       4, 25000, 55, 37},
      {"chCrtUTMDataset*10",
       {ansiText("utm"), num(3), num(25000), num(47), num(9), num(9), num(6), realValue(500000), ansiText("W84"),
        num(100)},
       5, 25000, 47, 9},
      {"chCrtLambertDataset*10",
       {ansiText("lambert"), num(3), num(250000), num(46), num(3), num(44), num(49), num(3), ansiText("W84"),
        num(100)},
       6, 250000, 46, 3},
      {"chCrtPolyconDataset*8",
       {ansiText("polycon"), num(3), num(250000), num(40), num(-96), num(-96), ansiText("W84"), num(100)}, 7, 250000,
       40, -96},
      {"chCrtDSCUDataset*7",
       {ansiText("dscu text"), ansiText(dic), num(10000), num(50), num(14), realValue(2.5), num(4)}, 2, 10000, 50, 14},
      {"chCrtDSCUDataset*9",
       {ansiText("dscu number"), num(3), num(10000), num(50), num(14), num(3), num(3), ansiText("W84"), num(7)}, 2,
       10000, 50, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.args[0].ToCString());
    const auto result = script_test::callBuiltin(proc, c.name, c.args);
    ASSERT_EQ(result.code, 0) << proc.Message();
    const std::int32_t handle = result.value.ToInt();
    ASSERT_NE(handle, 0) << proc.Message();
    EXPECT_EQ(callInt("GetCurDataset*0"), handle);
    EXPECT_EQ(property(handle, 12).ToInt(), c.kind);
    EXPECT_NEAR(property(handle, 9).ToDouble(), c.scale, 1e-6);
    EXPECT_NEAR(property(handle, 15).ToDouble(), c.lat, 1e-9);
    EXPECT_NEAR(property(handle, 16).ToDouble(), c.lon, 1e-9);
    _chart_* chart = chartOf(handle);
    ASSERT_NE(chart->featureTable, nullptr);
    EXPECT_NE(chart->featureTable->datasetParams, nullptr);
    EXPECT_EQ(chart->featureTable->dictionaryCount, 1);
  }
  EXPECT_EQ(document.charts.size(), std::size(cases));
}

// The polyconic creator's last value is the chart-unit divisor, kept when it
// happens to equal the angle.
TEST_F(CtxDatasets, APolyconicDivisorEqualToTheAngleIsKept) {
  const std::int32_t polycon = callInt("chCrtPolyconDataset*8", {ansiText("polycon"), num(3), num(250000), num(40),
                                                                 num(100), num(100), ansiText("W84"), num(100)});
  ASSERT_NE(polycon, 0) << proc.Message();
  EXPECT_EQ(chartOf(polycon)->projection->unitsPerMm, 100);
  EXPECT_NEAR(property(polycon, 13).ToDouble(), 2500, 1e-9);
}

TEST_F(CtxDatasets, CreatorsRefuseWhatTheyCannotMake) {
  ASSERT_NE(mercator("Harbour"), 0);
  EXPECT_EQ(mercator("HARBOUR"), 0);
  EXPECT_EQ(proc.Message(), "dataset 'Harbour' already exists");
  EXPECT_EQ(callInt("chCrtMercatorDataset*8", {ansiText("other"), num(999), num(50000), num(60), num(25), num(60),
                                               ansiText("W84"), num(100)}),
            0);
  EXPECT_EQ(proc.Message(), "wrong dictionary 999");
  EXPECT_EQ(callInt("CreateDataset*3", {ansiText("other"), ansiText("/no/such.dic"), num(1000)}), 0);
  EXPECT_EQ(proc.Message(), "cannot load dictionary '/no/such.dic'");
  EXPECT_EQ(callInt("chCrtGaussDataset*10", {ansiText("other"), num(3), num(25000), num(95), num(37), num(39),
                                             num(0), realValue(500000), ansiText("W84"), num(100)}),
            0);
  EXPECT_EQ(proc.Message(), "cannot initialize Gauss");

  // A document that refuses the dataset: the chart is closed again.
  document.refuses = true;
  EXPECT_EQ(mercator("refused"), 0);
  EXPECT_EQ(proc.Message(), "cannot attach dataset 'refused'");
  EXPECT_FALSE(registered("refused"));
}

TEST_F(CtxDatasets, ScalesCentresAndCellSizesAreLimited) {
  const std::string dic = dictionaryPath();
  const std::int32_t small = callInt("CreateDataset*3", {ansiText("small"), ansiText(dic), num(50)});
  EXPECT_EQ(property(small, 9).ToDouble(), 100);
  const std::int32_t large = callInt("CreateDataset*3", {ansiText("large"), ansiText(dic), realValue(2e9)});
  EXPECT_EQ(property(large, 9).ToDouble(), 1e9);

  struct Dscu {
    double scale, lat, lon, cell;
    double expectedScale, expectedLat, expectedLon;
    std::int32_t width, factor;
  };
  const Dscu cases[] = {
      {0.5, 89, 540, 0.25, 1000, 85, 180, 1, 1},
      {2e9, -10, -190, 2.5, 1e9, -10, 170, 5, 2},
      {5000, 10, 10, 3.14159, 5000, 10, 10, 314159, 100000},
      {5000, 10, 10, 1000000, 5000, 10, 10, 1000000, 1},
  };
  int n = 0;
  for (const Dscu& c : cases) {
    const std::string name = "dscu" + std::to_string(n++);
    SCOPED_TRACE(name);
    const std::int32_t handle =
        callInt("chCrtDSCUDataset*9", {ansiText(name), num(3), realValue(c.scale), realValue(c.lat), realValue(c.lon),
                                       realValue(c.cell), realValue(c.cell), ansiText(""), num(0)});
    ASSERT_NE(handle, 0) << proc.Message();
    EXPECT_EQ(property(handle, 9).ToDouble(), c.expectedScale);
    EXPECT_NEAR(property(handle, 15).ToDouble(), c.expectedLat, 1e-9);
    EXPECT_NEAR(property(handle, 16).ToDouble(), c.expectedLon, 1e-9);
    const GeodProjection& projection = *chartOf(handle)->projection;
    // Latitude cells: multiplier and divisor of the latitude, then of the longitude.
    EXPECT_EQ(projection.initScale, c.width);
    EXPECT_EQ(projection.unitsPerMm, c.factor);
    EXPECT_EQ(projection.originA, c.width);
    EXPECT_EQ(projection.originB, c.factor);
  }

  // One standard parallel: the second is marked as not given.
  const std::int32_t lambert = callInt("chCrtLambertDataset*10", {ansiText("one parallel"), num(3), num(250000),
                                                                  num(46), num(3), num(46), num(46), num(3),
                                                                  ansiText("W84"), num(100)});
  EXPECT_NE(lambert, 0) << proc.Message();
}

TEST_F(CtxDatasets, UserLoaderMessages) {
  UserLoaderRecord record;
  for (auto handler : {UserLoaderFromFile, UserLoaderFromRecord}) {
    EXPECT_EQ(handler(nullptr, &record, -1, 0, nullptr), 0);
    EXPECT_EQ(handler(nullptr, &record, -2, 0, nullptr), 0);
    EXPECT_EQ(handler(nullptr, &record, 77, 0, nullptr), 10027);
    EXPECT_EQ(handler(nullptr, &record, 1002, 0, nullptr), 0);
  }
  // An unknown kind leaves the chart alone.
  record.kind = 9;
  _chart_ chart{};
  EXPECT_EQ(UserLoaderFromRecord(&chart, &record, 1001, 0, nullptr), 0);
  EXPECT_EQ(chart.featureTable, nullptr);
}

TEST_F(CtxDatasets, NewDatasetsGoBelowAllOthersWithTheirDictionaryFlags) {
  const std::int32_t first = mercator("first");
  const std::int32_t second = mercator("second");
  EXPECT_EQ(document.priorities[chartOf(first)], 1073741822);
  EXPECT_EQ(document.priorities[chartOf(second)], 1073741821);
  // The test dictionary is version 3: a dictionary of the third edition.
  EXPECT_EQ(document.dictionaryFlags[chartOf(first)], std::make_pair(false, true));
  EXPECT_EQ(document.refreshes, 2);
  // Without a record of the document the views are left alone.
  document.keepsRecords = false;
  mercator("third");
  EXPECT_EQ(document.refreshes, 2);
}

TEST_F(CtxDatasets, ChoosingWalkingAndClosing) {
  const std::int32_t first = mercator("first");
  const std::int32_t second = mercator("second");
  EXPECT_EQ(callInt("GetCurDataset*0"), second);
  EXPECT_EQ(callInt("UseDataset*1", {num(first)}), second);
  EXPECT_EQ(callInt("GetDataset*1", {ansiText("SECOND")}), second);
  EXPECT_EQ(call("GetDataset*1", {ansiText("none")}), "int 0");
  EXPECT_EQ(callInt("NextDataset*1", {num(0)}), first);
  EXPECT_EQ(callInt("NextDataset*1", {num(first)}), second);
  EXPECT_EQ(callInt("NextDataset*1", {num(second)}), 0);
  EXPECT_EQ(callInt("NextDataset*1", {num(12345)}), 0);
  EXPECT_EQ(proc.Message(), "illegal dataset handler: 3039");
  // A foreign handle changes nothing.
  EXPECT_EQ(callInt("UseDataset*1", {num(12345)}), 0);
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 3039");
  EXPECT_EQ(callInt("GetCurDataset*0"), first);

  EXPECT_EQ(call("CloseDataset*1", {num(0)}), "int 1");
  EXPECT_EQ(call("CloseDataset*1", {num(first)}), "int 1");
  EXPECT_EQ(callInt("GetCurDataset*0"), second);  // the first remaining one
  EXPECT_EQ(call("CloseDataset*1", {num(second)}), "int 1");
  EXPECT_EQ(callInt("GetCurDataset*0"), 0);
  EXPECT_EQ(call("CloseDataset*1", {num(second)}), "int 0");

  EXPECT_EQ(callInt("UseDataset*1", {num(0)}), 0);
  EXPECT_EQ(call("GetOriginalScale*0"), "real 0");
  EXPECT_EQ(proc.Message(), "no active dataset");
}

TEST_F(CtxDatasets, ADatasetClosedByTheDocumentIsNoLongerActive) {
  const std::int32_t handle = mercator("gone");
  EXPECT_DOUBLE_EQ(callReal("GetOriginalScale*0"), 50000);
  document.RemoveDataset(chartOf(handle));
  proc.SetMessage("");
  EXPECT_EQ(callInt("GetCurDataset*0"), 0);
  EXPECT_EQ(call("GetOriginalScale*0"), "real 0");
  EXPECT_EQ(proc.Message(), "no active dataset");
}

TEST_F(CtxDatasets, SavingAndLoading) {
  const std::int32_t handle = mercator("saved");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("GetDatasetName*1", {}, {"name"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToCString(), "saved");
  const std::filesystem::path folder = kwtest::scratchPath("ctx_datasets_saving");
  std::filesystem::create_directories(folder);
  EXPECT_EQ(call("SaveDataset*4", {num(handle), ansiText((folder / "a.txt").string()), num(0), num(0)}), "int 0");
  const std::string dcf = (folder / "a.dcf").string();
  EXPECT_EQ(call("SaveDataset*4", {num(handle), ansiText(dcf), num(0), num(0)}), "int 1");
  EXPECT_EQ(call("SaveDataset*4", {num(4242), ansiText(dcf), num(0), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 1092");

  const std::int32_t loaded = callInt("LoadDataset*1", {ansiText(dcf)});
  ASSERT_NE(loaded, 0) << proc.Message();
  EXPECT_EQ(callInt("GetCurDataset*0"), handle);  // loading chooses nothing
  EXPECT_EQ(property(loaded, 12).ToInt(), 1);
  EXPECT_NEAR(property(loaded, 15).ToDouble(), 60, 1e-9);
  EXPECT_EQ(document.priorities[chartOf(loaded)], 1073741821);
  EXPECT_EQ(call("LoadDataset*1", {ansiText((folder / "missing.dcf").string())}), "int 0");
  std::filesystem::remove_all(folder);
}

TEST_F(CtxDatasets, TheAreaCheckLeavesTheChangeCountAsItWas) {
  const std::int32_t handle = mercator("areas");
  ChElementTables* tables = chartOf(handle)->topology.tables;
  ASSERT_NE(tables, nullptr);
  tables->modifications = 41;
  EXPECT_EQ(call("chUpdatePresentation*1", {num(handle)}), "int 1");
  EXPECT_EQ(tables->modifications, 41u);
  EXPECT_EQ(call("UpdatePresentation*0"), "int 1");
  EXPECT_EQ(call("chUpdatePresentation*1", {num(99)}), "int 0");
}

}  // namespace ctx_datasets_test
