// Engine start-up, charts opened and closed by name in the registry folder,
// and the projection function table.

#include "chart/model/chart_handle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/geographic_grid.h"
#include "support/geodesy/lambert_conic.h"
#include "support/geodesy/mercator.h"
#include "support/geodesy/polar_stereographic.h"
#include "support/geodesy/polyconic.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/projection_stages.h"
#include "support/tool/object_store.h"
#include "support/tool/tool_library.h"
#include "tests/support/tool/registry_lookup.h"

namespace {

// ---- Start-up ----------------------------------------------------------------------

class EngineStartUp : public ::testing::Test {
 protected:
  // Message boxes are collected as text and answered with OK, so a failed version check neither
  // shows a dialog nor waits for a user.
  void SetUp() override {
    m_previous = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      m_boxes.push_back(request.text);
      return platform::ui::kIdOk;
    });
    // The setter returns the set that was in force. Installing an empty one is the way to read it,
    // and the next line puts it back before any start can use the empty set.
    m_versions = chart::model::setEngineBaseVersions({});
    chart::model::setEngineBaseVersions(m_versions);
  }
  // Both settings outlive the fixture, and the presenter captured this, so they are put back
  // before the object goes.
  void TearDown() override {
    chart::model::setEngineBaseVersions(m_versions);
    platform::ui::setMessageBoxPresenter(m_previous);
  }
  // Stands in for any one of the three base libraries; the version checks refuse its 2.
  static int wrongVersion() { return 2; }

  std::vector<std::string> m_boxes;
  platform::ui::MessageBoxPresenter m_previous;
  chart::model::EngineBaseVersions m_versions{};
};

TEST_F(EngineStartUp, CountsStartsAndKeepsTheFirstResult) {
  EXPECT_EQ(ch_LibraryVersion(), 3);
  // Both starts return 1, and each is paired with a release, so the next test begins with no start
  // outstanding.
  EXPECT_EQ(ch_InitLibrary(), 1);
  EXPECT_EQ(ch_InitLibrary(), 1);
  ch_ReleaseLibrary();
  ch_ReleaseLibrary();
  EXPECT_TRUE(m_boxes.empty());
}

TEST_F(EngineStartUp, NamesTheWrongLibraryAndAFailedStartStaysFailed) {
  struct Case {
    chart::model::EngineBaseVersions versions;
    const char* message;
  };
  const Case cases[] = {
      {{wrongVersion, m_versions.geod, m_versions.dict}, "Incorrect Tool.lib"},
      {{m_versions.tool, wrongVersion, m_versions.dict}, "Incorrect Geod.lib"},
      {{m_versions.tool, m_versions.geod, wrongVersion}, "Incorrect Dict.lib"},
  };
  // Each case replaces one version function and keeps the other two right, so the message must
  // name exactly that library.
  for (const Case& c : cases) {
    m_boxes.clear();
    chart::model::setEngineBaseVersions(c.versions);
    EXPECT_EQ(ch_InitLibrary(), 0) << c.message;
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], c.message);
    // The failed first start is remembered: a later start with the right
    // libraries repeats only the checks and returns the stored 0.
    chart::model::setEngineBaseVersions(m_versions);
    EXPECT_EQ(ch_InitLibrary(), 0) << c.message;
    EXPECT_EQ(m_boxes.size(), 1u);
    // The failed start counts as well: two starts need two releases. Only after the last one is
    // the stored 0 dropped; without it the next case and the final start would still see the old
    // failure.
    ch_ReleaseLibrary();
    ch_ReleaseLibrary();
  }
  EXPECT_EQ(ch_InitLibrary(), 1);
  ch_ReleaseLibrary();
}

// A start that has succeeded still checks the versions on every nested call.
TEST_F(EngineStartUp, NestedStartRepeatsTheVersionChecks) {
  ASSERT_EQ(ch_InitLibrary(), 1);
  // The library is already started here, so a return of 0 can only come from a check repeated on
  // the nested call.
  chart::model::setEngineBaseVersions({m_versions.tool, wrongVersion, m_versions.dict});
  EXPECT_EQ(ch_InitLibrary(), 0);
  ASSERT_EQ(m_boxes.size(), 1u);
  EXPECT_EQ(m_boxes[0], "Incorrect Geod.lib");
  chart::model::setEngineBaseVersions(m_versions);
  EXPECT_EQ(ch_InitLibrary(), 1);
  // Three starts were made, the refused one among them, and each takes one release.
  for (int i = 0; i < 3; ++i) ch_ReleaseLibrary();
}

// ---- Opening and closing -------------------------------------------------------------

// What a chain handler saw: every argument in order (join -1, leave -2,
// messages) and the context of each message.
struct ChainLog {
  // The two vectors grow together: contexts[i] is the context that came with arguments[i].
  std::vector<int> arguments;
  std::vector<void*> contexts;
  GeodProjection recordToInstall{};
  bool installRecord = false;
};

// Records every call and, when asked to, plays the loader by writing a projection record into the
// chart. The context is treated as a chart only for the first-open message; for other arguments it
// is just stored.
int loggingHandler(void* context, void* userData, int argument, int, int*) {
  auto* log = static_cast<ChainLog*>(userData);
  log->arguments.push_back(argument);
  log->contexts.push_back(context);
  if (argument == kChMessageFirstOpen && log->installRecord) {
    *static_cast<_chart_*>(context)->projection = log->recordToInstall;
  }
  return 0;
}

// The chain keeps the address of the log, so the log must live until the chain is destroyed.
// Adding the handler already calls it once, which is why each expected list starts with
// TOOL_CHAIN_JOIN.
ToolHandlerChain* loggingChain(ChainLog& log) {
  ToolHandlerChain* chain = Tool_ChainCreate(nullptr);
  EXPECT_EQ(Tool_ChainAdd(chain, "loader", loggingHandler, &log, 10), 0);
  return chain;
}

class ChartRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Tool_InitLibrary(), 1);
    ASSERT_EQ(Tool_RegCreateFolder(nullptr, kChChartFolder, nullptr), 0);
  }
  // The result of the removal is not checked, because some tests have removed the folder
  // themselves. The lock timeout is set again because one test shortens it to 20 ms.
  void TearDown() override {
    Tool_RegRemoveFolder(nullptr, kChChartFolder);
    tool::setRegLockTimeoutMs(2000);
    Tool_ReleaseLibrary();
  }

  // The registered chart of that name, or null.
  static _chart_* registered(const char* name) {
    // Stays null when the lookup finds no entry, which is how the tests see that a chart is gone.
    void* chart = nullptr;
    kwtest::findRegistered(kChChartFolder, name, &chart);
    return static_cast<_chart_*>(chart);
  }
};

TEST_F(ChartRegistry, SecondOpenSharesTheChartAndOnlyTheFirstChainLoads) {
  ChainLog first;
  ChainLog second;
  // The chart is opened as "Harbour", looked up as "harbour" and opened again as "HARBOUR": names
  // match regardless of case.
  _chart_* chart = ch_OpenChart(loggingChain(first), nullptr, "Harbour", 0);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->useCount, 1);
  EXPECT_STREQ(chart->name, "Harbour");
  EXPECT_EQ(registered("harbour"), chart);
  EXPECT_EQ(first.arguments, (std::vector<int>{TOOL_CHAIN_JOIN, kChMessageFirstOpen}));
  EXPECT_EQ(first.contexts.back(), chart);

  EXPECT_EQ(ch_OpenChart(loggingChain(second), nullptr, "HARBOUR", 0), chart);
  EXPECT_EQ(chart->useCount, 2);
  // The second opener's chain was destroyed without a message.
  EXPECT_EQ(second.arguments, (std::vector<int>{TOOL_CHAIN_JOIN, TOOL_CHAIN_LEAVE}));

  EXPECT_EQ(ch_CloseChart(chart), 0);
  // The chart may still be read here because one reference is left. After the last close only the
  // log is examined, as the chart no longer exists.
  EXPECT_EQ(chart->useCount, 1);
  EXPECT_EQ(registered("Harbour"), chart);
  // Still join and first open: a close that is not the last sends the chain nothing.
  EXPECT_EQ(first.arguments.size(), 2u);

  EXPECT_EQ(ch_CloseChart(chart), 0);
  EXPECT_EQ(first.arguments,
            (std::vector<int>{TOOL_CHAIN_JOIN, kChMessageFirstOpen, kChMessageLastClose, TOOL_CHAIN_LEAVE}));
  EXPECT_EQ(registered("Harbour"), nullptr);
}

TEST_F(ChartRegistry, AChartIsOpenFromItsFirstOpenToItsLastClose) {
  _chart_* chart = ch_OpenChart(nullptr, nullptr, "Quay", 0);
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(ch_IsOpenChart(chart));
  ASSERT_EQ(ch_OpenChart(nullptr, nullptr, "quay", 0), chart);
  EXPECT_EQ(ch_CloseChart(chart), 0);
  EXPECT_TRUE(ch_IsOpenChart(chart)) << "one reference is left";
  // A chart that was never registered, and none.
  _chart_ unregistered{};
  EXPECT_FALSE(ch_IsOpenChart(&unregistered));
  EXPECT_FALSE(ch_IsOpenChart(nullptr));
  // Keeps the address for the check after the close; it must not be dereferenced from then on.
  const _chart_* freed = chart;
  EXPECT_EQ(ch_CloseChart(chart), 0);
  EXPECT_FALSE(ch_IsOpenChart(freed)) << "the pointer of a closed chart is compared, never read";
}

TEST_F(ChartRegistry, OpenWithoutOwnerChainOrRecord) {
  _chart_* chart = ch_OpenChart(nullptr, nullptr, "plain", 7);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->ownerValue, 7u);
  EXPECT_EQ(chart->ownerChain, nullptr);
  // The chart has a chain of its own even when the opener brings none.
  EXPECT_NE(chart->ownChain, nullptr);
  EXPECT_EQ(chart->projection->code, 0u);
  EXPECT_EQ(chart->projectionFuncs, nullptr);  // the all-zero default has no table
  EXPECT_EQ(chart->displayGroups, nullptr);
  EXPECT_EQ(ch_CloseChart(chart), 0);
}

TEST_F(ChartRegistry, FirstOpenBuildsTheTableFromTheRecordTheLoaderInstalls) {
  ChainLog loader;
  // The open gets no record, and the default one has code 0 and no function table. Finding the
  // Mercator table therefore proves that the table is built after the first-open message, from
  // what the handler wrote.
  loader.installRecord = true;
  ASSERT_EQ(Geod_InitMercator(0.9, 0.2, 0.9, 50000, 10, "W84", 0, 0, &loader.recordToInstall), 0);
  _chart_* chart = ch_OpenChart(loggingChain(loader), nullptr, "loaded", 0);
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->projection->code, kGeodCodeRm);
  ASSERT_NE(chart->projectionFuncs, nullptr);
  EXPECT_EQ(chart->projectionFuncs->geoToProjection, Geod_MercatorForward);
  EXPECT_EQ(ch_CloseChart(chart), 0);
}

TEST_F(ChartRegistry, GivenRecordIsCopied) {
  GeodProjection record;
  ASSERT_EQ(Geod_InitGaussKruger(0.95, 0.52, nullptr, nullptr, nullptr, 25000, 10, "W84", 0, 0, &record), 0);
  _chart_* chart = ch_OpenChart(nullptr, &record, "copied", 0);
  ASSERT_NE(chart, nullptr);
  // The chart holds its own copy, so the caller's record may go out of scope while the chart is
  // open.
  EXPECT_NE(chart->projection, &record);
  EXPECT_EQ(chart->projection->code, kGeodCodeSg);
  EXPECT_EQ(chart->projection->params, record.params);
  EXPECT_NE(chart->projectionFuncs, nullptr);
  EXPECT_EQ(ch_CloseChart(chart), 0);
}

TEST_F(ChartRegistry, CloseFailures) {
  EXPECT_EQ(ch_CloseChart(nullptr), kChErrNullHandle);

  // The entry removed behind the chart's back: the last close keeps the chart.
  _chart_* chart = ch_OpenChart(nullptr, nullptr, "gone", 0);
  ASSERT_NE(chart, nullptr);
  // The folder is unlocked in the same mode, 1, in which it was opened.
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 1);
  ASSERT_EQ(Tool_RegRemove(folder, "gone"), 0);
  Tool_RegUnlockFolder(folder, 1);
  EXPECT_EQ(ch_CloseChart(chart), kChErrNotRegistered);
  EXPECT_STREQ(chart->name, "gone");  // still allocated
  // The failed close left the chart allocated, so the test destroys its heap itself.
  Tool_HeapDestroy(chart->heap);

  // Without the registry folder the failure is stored in the chart.
  chart = ch_OpenChart(nullptr, nullptr, "orphan", 0);
  ASSERT_NE(chart, nullptr);
  ASSERT_EQ(Tool_RegRemoveFolder(nullptr, kChChartFolder), 0);
  EXPECT_EQ(ch_CloseChart(chart), kChErrRegistry);
  EXPECT_EQ(chart->lastError, static_cast<std::uint32_t>(kChErrRegistry));
  // The use count has already dropped to 0 although the close failed. The chart stays readable,
  // which is what makes the stored error available.
  EXPECT_EQ(chart->useCount, 0);
  Tool_HeapDestroy(chart->heap);
}

TEST_F(ChartRegistry, OpenWithoutFolderLeavesTheChainToTheCaller) {
  ASSERT_EQ(Tool_RegRemoveFolder(nullptr, kChChartFolder), 0);
  ChainLog log;
  ToolHandlerChain* chain = loggingChain(log);
  EXPECT_EQ(ch_OpenChart(chain, nullptr, "nowhere", 0), nullptr);
  // Checked before the chain is destroyed, since destroying it adds the leave call. A lone join
  // shows that the failed open neither ran nor destroyed the chain, unlike a second open, which
  // destroys the chain it is given.
  EXPECT_EQ(log.arguments, std::vector<int>{TOOL_CHAIN_JOIN});
  Tool_ChainDestroy(chain);
}

TEST_F(ChartRegistry, TimedOutEntryLockGivesNoSecondChart) {
  _chart_* chart = ch_OpenChart(nullptr, nullptr, "busy", 0);
  ASSERT_NE(chart, nullptr);
  // The open below is meant to run into this timeout, so 20 ms keeps the test short.
  tool::setRegLockTimeoutMs(20);
  // A reader holds the entry, so the open cannot take it exclusively.
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 0);
  ToolRegEntry* entry = Tool_RegLockEntry(folder, "busy", 0);
  ASSERT_NE(entry, nullptr);
  // Only the folder is released; the entry stays locked. The open can thus get as far as the entry
  // and fails there.
  Tool_RegUnlockFolder(folder, 0);

  EXPECT_EQ(ch_OpenChart(nullptr, nullptr, "busy", 0), nullptr);
  // The failed open took no reference, so the single close at the end is the last one.
  EXPECT_EQ(chart->useCount, 1);

  Tool_RegUnlockEntry(entry, 0);
  EXPECT_EQ(registered("busy"), chart);
  EXPECT_EQ(ch_CloseChart(chart), 0);
}

// A folder whose additions always fail (a full store, say).
int refusingAdd(ToolRegFolder*, const ToolRegEntry*) { return 4003; }
// Sets the folder up in the standard way, then replaces only its add function, and only on
// creation. Lookups and removal keep their standard behaviour.
int refusingFolderClass(ToolRegFolder* folder, int create) {
  const int status = Tool_RegStandardFolder(folder, create);
  if (create) folder->add = refusingAdd;
  return status;
}

TEST_F(ChartRegistry, FailedRegistrationGivesNullAndKeepsNoChart) {
  // The folder made in SetUp has to go first, so that the refusing one can take its name.
  ASSERT_EQ(Tool_RegRemoveFolder(nullptr, kChChartFolder), 0);
  ASSERT_EQ(Tool_RegCreateFolder(nullptr, kChChartFolder, refusingFolderClass), 0);
  ChainLog log;
  ToolHandlerChain* chain = loggingChain(log);
  EXPECT_EQ(ch_OpenChart(chain, nullptr, "unlisted", 0), nullptr);
  // No first-open message arrived, so a chart is registered before its loader runs. The chain
  // still belongs to the caller.
  EXPECT_EQ(log.arguments, std::vector<int>{TOOL_CHAIN_JOIN});  // never loaded
  Tool_ChainDestroy(chain);
}

// ---- Projection functions --------------------------------------------------------------

class ProjectionFuncs : public ::testing::Test {
 protected:
  // The function tables are allocated on this heap and go with it, so the tests never free one
  // singly.
  ProjectionFuncs() : m_heap(Tool_HeapCreate(0, 0)) {}
  ~ProjectionFuncs() override { Tool_HeapDestroy(m_heap); }
  ToolHeap* m_heap;
};

// Records made by the initialisers, for the codes that have one.
std::vector<GeodProjection> initialisedRecords() {
  // All seven elements exist before the first call, because each initialiser writes into its
  // element through a pointer.
  std::vector<GeodProjection> records(7);
  const double lat = 0.95;
  const double lon = 0.52;
  EXPECT_EQ(Geod_InitGaussKruger(lat, lon, nullptr, nullptr, nullptr, 25000, 10, "W84", 0, 0, &records[0]), 0);
  // Handed over by address, as the optional values are; the Gauss-Kruger call above passes null
  // for the same argument.
  const double utmEasting = 500000;
  EXPECT_EQ(Geod_InitUTM(lat, lon, nullptr, nullptr, &utmEasting, 25000, 10, "W84", 0, 0, &records[1]), 0);
  EXPECT_EQ(Geod_InitLambert(lat, lon, 0.9, 1.0, lon, 50000, 10, "W84", 0, 0, &records[2]), 0);
  EXPECT_EQ(Geod_InitPolyconic(lat, lon, lon, 50000, 10, "W84", 0, 0, &records[3]), 0);
  EXPECT_EQ(Geod_InitMercator(lat, lon, lat, 50000, 10, "W84", 0, 0, &records[4]), 0);
  EXPECT_EQ(Geod_InitPolarStereographic(1.4, lon, 1.2, 100000, 10, "W84", 0, 0, &records[5], lon, 0, 1), 0);
  EXPECT_EQ(Geod_InitNoProjection(lat, lon, 1e7, 1, 1e7, 1, 1e7, 1, "W84", &records[6]), 0);
  return records;
}

// For every code with an initialiser, the stages compose to the whole road:
// geographic → projection plane → chart equals geographic → chart, and back.
TEST_F(ProjectionFuncs, StagesComposeToTheWholeConversion) {
  // The two whole-road functions are the same for each record; only the stages between depend on
  // the code.
  for (const GeodProjection& record : initialisedRecords()) {
    ChProjectionFuncs* f = ch_CreateProjectionFuncs(&record, m_heap);
    ASSERT_NE(f, nullptr) << record.code;
    EXPECT_EQ(f->geoToChart, Geod_GeoToPlane);
    EXPECT_EQ(f->chartToGeo, Geod_PlaneToGeo);
    // Lies close to the latitude 0.95 and longitude 0.52 given to the initialisers, but not on
    // them, so neither coordinate is trivial.
    const GeodGeoPoint geo{1.0, 0.55};
    GeodXY whole;
    GeodXY projected;
    GeodXY staged;
    ASSERT_EQ(f->geoToChart(geo, &whole, record), 0) << record.code;
    ASSERT_EQ(f->geoToProjection(geo, &projected, record), 0) << record.code;
    ASSERT_EQ(f->projectionToChart(projected, &staged, record), 0) << record.code;
    EXPECT_NEAR(staged.x, whole.x, 1e-6) << record.code;
    EXPECT_NEAR(staged.y, whole.y, 1e-6) << record.code;

    GeodXY back;
    GeodGeoPoint geoBack;
    // The way back starts from the point of the whole conversion, not from the staged one, so
    // errors of the forward stages do not carry over into it.
    ASSERT_EQ(f->chartToProjection(whole, &back, record), 0) << record.code;
    ASSERT_EQ(f->projectionToGeo(back, &geoBack, record), 0) << record.code;
    EXPECT_NEAR(geoBack.lat, geo.lat, 1e-7) << record.code;
    EXPECT_NEAR(geoBack.lon, geo.lon, 1e-7) << record.code;
  }
}

TEST_F(ProjectionFuncs, EntriesByCode) {
  struct Case {
    std::uint32_t code;
    GeodPlaneStage projectionToChart;  // null: identity
  };
  const Case cases[] = {
      {kGeodCodeBl, Geod_MetricToPlane}, {kGeodCodeCa, nullptr},
      {kGeodCodeCp, Geod_MetricToPlane}, {kGeodCodeMU, Geod_MetricToPlane},
      {kGeodCodeMc, Geod_RasterMercatorToPlane}, {kGeodCodeRm, Geod_MercatorToPlane},
      {kGeodCodeSc, Geod_MetricToPlane}, {kGeodCodeSd, nullptr},
      {kGeodCodeSg, Geod_MetricToPlane}, {kGeodCodeTs, Geod_MetricToPlane},
  };
  for (const Case& c : cases) {
    GeodProjection record;
    // Only the code is set, so the choice of functions depends on it alone. The functions with a
    // real projection behind them are compared by address and not called, as the record has no
    // parameters for them.
    record.code = c.code;
    ChProjectionFuncs* f = ch_CreateProjectionFuncs(&record, m_heap);
    ASSERT_NE(f, nullptr) << c.code;
    EXPECT_NE(f->geoToProjection, nullptr);
    EXPECT_NE(f->projectionToGeo, nullptr);
    if (c.projectionToChart) {
      EXPECT_EQ(f->projectionToChart, c.projectionToChart) << c.code;
      continue;
    }
    // Identity pair: the point is copied unchanged both ways.
    GeodXY out;
    // The coordinates differ in size and sign, so a swap or a lost sign would show.
    ASSERT_EQ(f->chartToProjection(GeodXY{12.5, -3.25}, &out, record), 0);
    EXPECT_EQ(out.x, 12.5);
    EXPECT_EQ(out.y, -3.25);
    ASSERT_EQ(f->projectionToChart(GeodXY{-7, 8}, &out, record), 0);
    EXPECT_EQ(out.x, -7);
    EXPECT_EQ(out.y, 8);
  }
}

TEST_F(ProjectionFuncs, NoTableForOtherCodesOrMissingArguments) {
  GeodProjection record;
  // Besides 0 and an unknown number, the list has three named codes that get no table either.
  for (const std::uint32_t code : {0u, kGeodCodeSl, kGeodCode2d, kGeodCode2m, 12345u}) {
    record.code = code;
    EXPECT_EQ(ch_CreateProjectionFuncs(&record, m_heap), nullptr) << code;
  }
  // This code does give a table, so the null results below come from the missing argument alone.
  record.code = kGeodCodeSg;
  EXPECT_EQ(ch_CreateProjectionFuncs(nullptr, m_heap), nullptr);
  EXPECT_EQ(ch_CreateProjectionFuncs(&record, nullptr), nullptr);
}

// A rotated polar stereographic chart: its own chart-to-plane entry turns the
// point back about the pivot, so the inverse stage then gives what the whole
// road gives.
TEST_F(ProjectionFuncs, RotatedStereographicChartToPlane) {
  GeodProjection record;
  ASSERT_EQ(Geod_InitPolarStereographic(1.4, 0.52, 1.2, 100000, 10, "W84", 0, 0, &record, 0.52, 0, 1), 0);
  // The rotation is added to a finished record, and the table is created afterwards. The pivot
  // differs from the point tested, because a point on the pivot would not move and the turn back
  // would go unnoticed.
  ASSERT_EQ(Geod_SetRotation(0.3, GeodGeoPoint{1.38, 0.5}, &record), 0);
  ChProjectionFuncs* f = ch_CreateProjectionFuncs(&record, m_heap);
  ASSERT_NE(f, nullptr);
  const GeodGeoPoint geo{1.37, 0.6};
  GeodXY chart;
  ASSERT_EQ(f->geoToChart(geo, &chart, record), 0);
  GeodXY plane;
  GeodGeoPoint back;
  // If this stage left the rotation of 0.3 in place, the inverse projection would get a turned
  // point and miss the start by far more than 1e-9.
  ASSERT_EQ(f->chartToProjection(chart, &plane, record), 0);
  ASSERT_EQ(f->projectionToGeo(plane, &back, record), 0);
  EXPECT_NEAR(back.lat, geo.lat, 1e-9);
  EXPECT_NEAR(back.lon, geo.lon, 1e-9);
}

}  // namespace
