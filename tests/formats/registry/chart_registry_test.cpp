/*
 * Checks that charts opened by name are shared through a registry folder, counted by use and
 * unloaded at the last close. Most tests attach a logging loader to a handler chain and compare
 * the messages it received, which shows the order of joining, first open, last close and leaving;
 * registered() and folderExists() then look at the registry itself. Other tests cover starting the
 * library, the projection functions given to a chart, and closes that cannot finish. Folder locks
 * must be released in pairs, because a held one makes a close fail.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "formats/load_errors.h"
#include "formats/registry/display_groups.h"
#include "formats/registry/load_library.h"
#include "platform/ui/message_box.h"
#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection_ops.h"
#include "tests/formats/registry/registry_fixture.h"

namespace {

using namespace registry_test;

// A folder that opens comes back locked, so it is unlocked in the same mode (0) before returning;
// afterwards the pointer is only compared with null, never followed.
bool folderExists(const char* name) {
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, name, 0);
  if (folder) Tool_RegUnlockFolder(folder, 0);
  return folder != nullptr;
}

TEST(LoadLibrary, CountedStartAndStop) {
  ASSERT_EQ(Tool_InitLibrary(), 1);
  EXPECT_EQ(Load_Init(), 1);
  EXPECT_TRUE(folderExists(kChChartFolder));
  EXPECT_TRUE(folderExists(kLoadViewFolder));
  EXPECT_EQ(Load_Init(), 1);
  // Two starts need two exits: the first only lowers the count and leaves the folders, the second
  // removes them.
  Load_Exit();
  EXPECT_TRUE(folderExists(kChChartFolder));
  Load_Exit();
  EXPECT_FALSE(folderExists(kChChartFolder));
  EXPECT_FALSE(folderExists(kLoadViewFolder));
  EXPECT_EQ(Load_LibraryVersion(), 3);
  Tool_ReleaseLibrary();
}

TEST(LoadLibrary, AnotherChartEngineVersionIsRefused) {
  ASSERT_EQ(Tool_InitLibrary(), 1);
  std::vector<std::string> shown;
  // The presenter refers to the local list of texts, so the previous one must be put back before
  // this test ends.
  auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    shown.push_back(request.text);
    return 1;
  });
  formats::registry::setCoreVersionFunction([] { return 2; });
  EXPECT_EQ(Load_Init(), 0);
  formats::registry::setCoreVersionFunction(nullptr);
  // An exit after the refused start must leave things as they are; no chart folder may exist
  // afterwards.
  Load_Exit();
  platform::ui::setMessageBoxPresenter(previous);
  EXPECT_EQ(shown, std::vector<std::string>{"Incorrect Core.lib"});
  EXPECT_FALSE(folderExists(kChChartFolder));
  Tool_ReleaseLibrary();
}

using ChartRegistry = RegistryTest;

TEST_F(ChartRegistry, ANameInAnyCaseIsOneChartLoadedOnceAndUnloadedAtTheLastClose) {
  ChainLog first;
  ChainLog second;
  _chart_* chart = Load_OpenChart("a.dcf", nullptr, 0, loggingChain(first));
  ASSERT_NE(chart, nullptr);
  // The second opening finds the chart under its name in another case and returns the same
  // pointer. Its own chain is not needed: the loader joins, then leaves without being asked to
  // load.
  EXPECT_EQ(Load_OpenChart("A.DCF", nullptr, 0, loggingChain(second)), chart);
  EXPECT_EQ(chart->useCount, 2);
  EXPECT_EQ(first.messages, (std::vector<int>{TOOL_CHAIN_JOIN, kChMessageFirstOpen}));
  EXPECT_EQ(second.messages, (std::vector<int>{TOOL_CHAIN_JOIN, TOOL_CHAIN_LEAVE}));
  ASSERT_NE(chart->displayGroups, nullptr);
  EXPECT_EQ(Load_GroupAdd(chart->displayGroups, "Soundings", 1), 1);

  // With a use count of 2 this close only lowers the count: the log stays at two messages and the
  // entry remains.
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
  EXPECT_EQ(first.messages.size(), 2u);
  EXPECT_EQ(registered("a.dcf"), chart);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
  EXPECT_EQ(first.messages, (std::vector<int>{TOOL_CHAIN_JOIN, kChMessageFirstOpen, kChMessageLastClose,
                                              TOOL_CHAIN_LEAVE}));
  EXPECT_EQ(registered("a.dcf"), nullptr);
  EXPECT_EQ(Load_CloseChart(nullptr), LOAD_ERR_NULL);
}

TEST_F(ChartRegistry, WithoutAChainAChartIsEmptyWithTheDefaultProjection) {
  _chart_* chart = Load_OpenChart("empty", nullptr, 0, nullptr);
  ASSERT_NE(chart, nullptr);
  const GeodProjection& record = *chart->projection;
  EXPECT_EQ(record.code, kGeodCodeRm);
  EXPECT_NEAR(record.centreLat, 61.9 * M_PI / 180, 1e-12);
  EXPECT_NEAR(record.centreLon, 16.5 * M_PI / 180, 1e-12);
  EXPECT_EQ(record.scale, 13000000.0);
  EXPECT_EQ(record.unitsPerMm, 100.0);
  EXPECT_EQ(geodDatumText(record), "W84");
  EXPECT_NE(chart->projectionFuncs, nullptr);
  EXPECT_EQ(chart->featureTable, nullptr);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
}

TEST_F(ChartRegistry, ProjectionFunctionsFollowTheLoadedRecord) {
  GeodProjection unknown = Load_DefaultProjection();
  // No projection goes by this code. The chart must still open, only without projection functions.
  unknown.code = geodProjectionCode('X', 'x');
  GeodProjection azimuthal = Load_DefaultProjection();
  azimuthal.code = kGeodCodeSl;
  // The log also carries the record that the loader gives to the chart, so the records must live
  // until the charts are open.
  ChainLog unknownLog{{}, 0, &unknown};
  ChainLog azimuthalLog{{}, 0, &azimuthal};
  _chart_* a = Load_OpenChart("unknown", nullptr, 0, loggingChain(unknownLog));
  _chart_* b = Load_OpenChart("azimuthal", nullptr, 0, loggingChain(azimuthalLog));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->projectionFuncs, nullptr);
  ASSERT_NE(b->projectionFuncs, nullptr);
  EXPECT_EQ(b->projectionFuncs->chartToGeo, Geod_PlaneToGeo);
  EXPECT_EQ(Load_CloseChart(a), LOAD_OK);
  EXPECT_EQ(Load_CloseChart(b), LOAD_OK);
  EXPECT_EQ(Load_CreateProjectionFuncs(nullptr, &azimuthal), nullptr);
}

TEST_F(ChartRegistry, TheCommonScalingPairMapsPlaneMetresToChartUnits) {
  GeodProjection record{};
  const double centralMeridian = 0.52;
  const int zoneWidth = 6;
  const double falseEasting = 500000.0;
  ASSERT_EQ(Geod_InitGaussKruger(0.96, 0.52, &centralMeridian, &zoneWidth, &falseEasting, 25000.0, 10.0, "W84", 0.0,
                                 0.0, &record),
            0);
  ToolHeap* heap = Tool_HeapCreate(1024, 0);
  ChProjectionFuncs* funcs = Load_CreateProjectionFuncs(heap, &record);
  ASSERT_NE(funcs, nullptr);
  const GeodXY plane{6100000.0, 520000.0};  // northing, easting
  GeodXY chart{};
  ASSERT_EQ(funcs->projectionToChart(plane, &chart, record), 0);
  // Metres become millimetres, are taken from the origin, divided by the scale and multiplied by
  // the units per millimetre: 1000 m further east is 1000000 / 25000 = 40 mm, or 400 units. The
  // axes change places, since plane x is the northing, and chart y is negated because it grows
  // southwards.
  EXPECT_NEAR(chart.x, (520000.0 * 1000 - record.originB) * 10.0 / 25000.0, 1e-6);
  EXPECT_NEAR(chart.y, -(6100000.0 * 1000 - record.originA) * 10.0 / 25000.0, 1e-6);
  GeodXY back{};
  ASSERT_EQ(funcs->chartToProjection(chart, &back, record), 0);
  EXPECT_NEAR(back.x, plane.x, 1e-6);
  EXPECT_NEAR(back.y, plane.y, 1e-6);
  // Each refusal starts from a fresh copy of the good record, so a single value is out of range:
  // first the scale, then the units per millimetre.
  GeodProjection tiny = record;
  tiny.scale = 0.5;
  EXPECT_EQ(funcs->projectionToChart(plane, &chart, tiny), 1);
  tiny = record;
  tiny.unitsPerMm = 0.00005;
  EXPECT_EQ(funcs->chartToProjection(chart, &back, tiny), 1);
  Tool_HeapDestroy(heap);
}

TEST_F(ChartRegistry, AChartWhoseEntryWasRemovedStaysAlive) {
  _chart_* chart = Load_OpenChart("gone", nullptr, 0, nullptr);
  ASSERT_NE(chart, nullptr);
  ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 1);
  // Removes the entry behind the chart's back, with the folder opened for writing (1), as the
  // later close will not expect.
  ASSERT_EQ(Tool_RegRemove(folder, "gone"), 0);
  Tool_RegUnlockFolder(folder, 1);
  // Without its entry the chart is neither counted down nor freed, so it can still be read below.
  EXPECT_EQ(Load_CloseChart(chart), LOAD_ERR_NOT_FOUND);
  EXPECT_STREQ(chart->name, "gone");
  EXPECT_NE(chart->displayGroups, nullptr);
  // The test has to do the cleaning up itself. The name list goes first, because it is reached
  // through the chart, which must not be touched once its heap is gone.
  Tool_NameListDestroy(chart->displayGroups->names);
  Tool_HeapDestroy(chart->heap);
}

TEST_F(ChartRegistry, ABusyRegistryKeepsTheLastReference) {
  ChainLog log;
  _chart_* chart = Load_OpenChart("busy", nullptr, 0, loggingChain(log));
  ASSERT_NE(chart, nullptr);
  // A short wait lets the blocked close give up after 50 ms; the former value is put back below.
  const int previousTimeout = tool::setRegLockTimeoutMs(50);
  std::atomic<bool> holding{false};
  std::atomic<bool> done{false};
  // The lock is held by another thread, and the close is tried only after "holding" reports that
  // the folder is open.
  std::thread reader([&] {
    ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, kChChartFolder, 0);
    holding = folder != nullptr;
    while (!done) std::this_thread::yield();
    if (folder) Tool_RegUnlockFolder(folder, 0);
  });
  while (!holding) std::this_thread::yield();
  EXPECT_EQ(Load_CloseChart(chart), LOAD_ERR_REGISTRY);
  // Must come before join, since the thread keeps the lock until it sees this flag.
  done = true;
  reader.join();
  tool::setRegLockTimeoutMs(previousTimeout);
  // The failed close changed nothing but the error code: the count is still 1 and no last-close
  // message went out, so the same close can be repeated once the folder is free.
  EXPECT_EQ(chart->useCount, 1);
  EXPECT_EQ(chart->lastError, static_cast<std::uint32_t>(LOAD_ERR_REGISTRY));
  EXPECT_EQ(log.messages.back(), kChMessageFirstOpen);
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
  EXPECT_EQ(log.messages.back(), TOOL_CHAIN_LEAVE);
}

}  // namespace

namespace {

using OpenWithLoader = registry_test::RegistryTest;

// Logs as the logging loader does and leaves an error in the chart at the
// first reference, as a loader that cannot read its file does.
int failingLoader(void* context, void* userData, int message, int previous, int* status) {
  // Only the first open fails; joining still succeeds, so the error is met after the chart has
  // been set up.
  if (message == kChMessageFirstOpen) static_cast<_chart_*>(context)->lastError = 7;
  return registry_test::loggingLoader(context, userData, message, previous, status);
}

// The loader joins a fresh chain before the chart opens; a loader that cannot
// join, or that fails at the first reference, leaves no chart registered.
TEST_F(OpenWithLoader, OpensOnlyWhenTheLoaderJoinsAndSucceeds) {
  struct Case {
    const char* name;
    ToolChainHandler loader;
    bool opened;
    std::vector<int> messages;
  };
  // A failed load is undone like an ordinary last close, so the loader still hears last close and
  // leave. Without a loader nothing joins and the log stays empty.
  const Case cases[] = {
      {"a loader that loads", registry_test::loggingLoader, true, {TOOL_CHAIN_JOIN, kChMessageFirstOpen}},
      {"a loader that fails", failingLoader, false,
       {TOOL_CHAIN_JOIN, kChMessageFirstOpen, kChMessageLastClose, TOOL_CHAIN_LEAVE}},
      {"no loader", nullptr, false, {}},
  };
  for (const auto& c : cases) {
    registry_test::ChainLog log;
    _chart_* chart = Load_OpenChartWithLoader("w.dcf", Load_CreateHandlerChain(0), "logger", c.loader, &log, 40);
    EXPECT_EQ(chart != nullptr, c.opened) << c.name;
    EXPECT_EQ(log.messages, c.messages) << c.name;
    if (chart) {
      EXPECT_EQ(registered("w.dcf"), chart) << c.name;
      // Closed within the round, because the loader writes to this round's log and the next round
      // uses the same name.
      EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
    }
    EXPECT_EQ(registered("w.dcf"), nullptr) << c.name;
  }
  // Without a chain there is nothing for the loader to join, so no chart is opened.
  EXPECT_EQ(Load_OpenChartWithLoader("w.dcf", nullptr, "logger", registry_test::loggingLoader, nullptr, 40), nullptr);
}

}  // namespace
