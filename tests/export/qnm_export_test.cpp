// The export driver over small charts, with the writers it hands its work
// to replaced by recording ones: the checks that end an export, the levels
// and layers it forms, the values it passes on, the lines it prints, the
// ".bad.zip" rule and the package built aside until it is whole.

#include "export/qnm_export.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "appcore/export_options.h"
#include "chart/model/feature_table.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "export/job/export_state.h"
#include "export/package_finishing.h"
#include "export/router/router_writer.h"
#include "export/package_runtime/zip_members.h"
#include "platform/win/file_lock.h"
#include "presentation/graphdict/graph_dict.h"
#include "tests/export/kit/export_kit.h"
#include "tests/export/package_runtime/runtime_test_files.h"

namespace {

namespace fs = std::filesystem;
using export_kit::ChartBuilder;

constexpr std::uint16_t kDescription = 60870, kRoad = 60160, kPoi = 502, kCoverage = 302;

// One SaveLayer call as the driver made it.
struct LayerCall {
  // The recording saveLayer fills this by position in one brace list, and the first seven fields
  // share a type, so reordering them here without changing that list would swap values with no
  // compile error.
  std::int32_t count, category, classCode, level, scamin, scamax, priority;
  int splitType;
};

// What the recording steps saw, and how they answer.
struct Recorded {
  std::vector<LayerCall> layers;
  std::vector<std::string> hashed;
  // Starts at a value the tests do not expect, so the -1 checked for an ambiguous coverage can
  // only have come from the background step being called.
  std::int32_t coverage = 99;
  int routerCalls = 0;
  RouterSaveJob routerJob;
  int routerBits = 0;
  int catalogueCalls = 0;
  CatalogueInputs catalogue;
  // When not zero, the recording saveCatalogue sets this as the export's error number after it has
  // put its member into the package, so the failed export has a real package to set aside.
  int errorInCatalogue = 0;
  int scaleLevelCalls = 0;
  int singleCellCalls = 0;
  std::vector<std::vector<std::int32_t>> removals;  // the rows of each round trip through the disk
};
// The step lambdas capture nothing, so they reach the running test's record through this pointer.
// SetUp aims it at the fixture's member and TearDown clears it; a recording step called outside
// that span would dereference null.
Recorded* g_recorded = nullptr;

// Returns a fresh table by value, so a test can take a copy, replace or clear one step and leave
// the rest recording. The height mark and building steps are not assigned here; tests whose charts
// hold such objects supply their own.
ExportSteps recordingSteps() {
  ExportSteps s;
  // The comma operator counts the call and then yields 1 as the step's result; the same form is
  // used in several short steps below.
  s.saveSingleCell = [](ConversionJob&, const char*, _chart_*, std::uint32_t) {
    return ++g_recorded->singleCellCalls, 1;
  };
  // Keeps the text it was asked to hash and answers 77 whatever the text is, so a test can check
  // the driver's input and follow the number into the log line and the router job.
  s.mapUniqueId = [](const char* text) { return g_recorded->hashed.push_back(text), 77u; };
  // Takes the level straight from attribute 1703, which the chart helpers below set; an object
  // without it counts as level 0.
  s.displayLevel = [](const ChFeature* object, const DictHandle*) {
    return static_cast<int>(ConvNumberAttr(object, 1703).value_or(0));
  };
  // Records the rows before deleting them, then works on the chart in memory and hands the same
  // pointer back, so no file is written or read. A null result is how this step reports failure,
  // as FailingPreparationsEndTheExportAtOnce uses it.
  s.removeFeaturesAndReload = [](ConversionJob&, _chart_* chart, const char*, ToolHeap*, std::int32_t count,
                                 const std::int32_t* rows, std::uint32_t, const char*) {
    g_recorded->removals.emplace_back(rows, rows + count);
    for (std::int32_t k = 0; k < count; ++k) ch_DeleteFeature(chart, rows[k]);
    return chart;
  };
  // Zero means success for this step, unlike the steps that answer 1 when they are done; a test
  // that wants it to fail returns 1.
  s.scaleLevels = [](ConversionJob&, _chart_*, GraphDict_t*, std::uint32_t) {
    return ++g_recorded->scaleLevelCalls, 0;
  };
  // Each writer appends a marker line of its own to the catalogue text, so the order in which the
  // driver ran the writers can be read from the finished string.
  s.saveBackgroundAndCoverage = [](ConversionJob&, const char*, const char*, ToolHeap*, _chart_*, std::int32_t coverage,
                                   std::uint32_t, std::string& catalogue) {
    g_recorded->coverage = coverage;
    catalogue += "background\n";
  };
  s.saveDistricts = [](ConversionJob&, const char*, _chart_*, ToolHeap*, const char*, std::uint32_t) { return 1; };
  s.saveRouter = [](ConversionJob&, const RouterSaveJob& job) {
    ++g_recorded->routerCalls;
    // The copy includes the pointer to the driver's catalogue string, which need not outlive the
    // export. After save() returns, read only plain values from it, such as level, options,
    // version and uniqueId.
    g_recorded->routerJob = job;
    *job.catalogue += "\n@*&InfRouter.qnm\n";
    return g_recorded->routerBits;
  };
  s.saveLayer = [](ConversionJob&, const char*, _chart_*&, ToolHeap*, std::int32_t count, const std::int32_t*,
                   const char*, int category, std::int32_t classCode, int level, std::int32_t scamin,
                   std::int32_t scamax, std::int32_t priority, std::uint32_t, int splitType, std::string& catalogue,
                   std::uint32_t, const PoiCategoryTable*, int, _chart_*) {
    // The values are stored in the field order of LayerCall, which differs from the parameter
    // order in that the count comes first and the split type last.
    g_recorded->layers.push_back({count, category, classCode, level, scamin, scamax, priority, splitType});
    catalogue += "layer\n";
    return 1;
  };
  s.savePois = [](ConversionJob&, const PoiExportInputs&, std::string& lines) { lines += "#mapPoi:x\n"; };
  // Unlike the other steps this one does real work: it adds a small member to the package at the
  // path it is given, so the tests on replacing, keeping and setting aside packages have an actual
  // file to look at.
  s.saveCatalogue = [](ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath,
                       const std::string& workFolder) {
    ++g_recorded->catalogueCalls;
    g_recorded->catalogue = inputs;
    const std::string file = workFolder + "/Catalog";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // package code reads the file.
    std::ofstream(file) << inputs.writerLines;
    const char* files[] = {file.c_str()};
    ZipReplaceFiles(job, outputPath.c_str(), 1, files);
    fs::remove(file);
    if (g_recorded->errorInCatalogue) SetExportErrorNumber(job, g_recorded->errorInCatalogue);
  };
  return s;
}

std::int64_t g_now = 0;
// Each reading moves the time on by 1500 ms, so two readings in a row are 1.5 s apart however long
// the machine takes. An extra clock reading in the driver therefore changes the times it prints.
std::int64_t steppingClock() { return g_now += 1500; }

class QnmExportDriver : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    g_recorded = &recorded;
    m_steps = recordingSteps();
    // The job keeps a pointer to the table, not a copy, so the table has to live as long as the
    // export runs; a later change to it is seen by the next save().
    m_job.exportSteps = &m_steps;
    g_now = 0;
    m_job.clockMs = steppingClock;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets a folder named after itself, emptied first, so packages, working folders or
    // lock files from an earlier run cannot affect the result.
    folder = runtime_test::scratchFolder() / (std::string("driver_") + info->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    output = (folder / "Map.qnm").string();
    chart = workChart(export_kit::kCityPlanId, (folder / "source.dcf").string());
    // An export without a chart description ends at once, so every fixture chart begins with one.
    // Its row is kept for the tests that delete it to force an early failure.
    description = build().feature(kDescription, 0);
  }
  void TearDown() override {
    // Tests often point the job at a table on their own stack, which is gone by the time this
    // runs, so the pointer is cleared before the base class tears down.
    m_job.exportSteps = nullptr;
    g_recorded = nullptr;
    ExportKit::TearDown();
  }

  ChartBuilder build() { return ChartBuilder(chart, cityPlan()); }
  // A point object at the level with a priority (absent when negative).
  std::int32_t poi(int level, std::int32_t priority = -1, std::uint16_t objectClass = kPoi) {
    ChartBuilder b = build();
    // The counter gives every point a place of its own: the first lies at (100, 0), the second at
    // (200, 0).
    const std::int32_t row = b.pointFeature(objectClass, b.node(100 * (++points), 0));
    b.setInt(row, 1703, level);
    // Zero is a real priority and is stored; only a negative argument leaves the attribute out.
    if (priority >= 0) b.setInt(row, 1653, priority);
    return row;
  }
  std::int32_t road(int level, std::int32_t priority) {
    ChartBuilder b = build();
    // The first declarator raises the counter before the second reads it, so both ends share one
    // y. With the counter at 3 the road runs from (0, 3000) to (500, 3000), apart from other
    // roads.
    const std::int32_t from = b.node(0, 1000 * (++points)), to = b.node(500, 1000 * points);
    const std::int32_t row = b.lineFeature(kRoad, b.line({b.edge(from, to)}));
    b.setInt(row, 1703, level);
    b.setInt(row, 1653, priority);
    return row;
  }
  std::int32_t coverage(int level) {
    ChartBuilder b = build();
    const std::int32_t a = b.node(0, 0), c = b.node(900, 900);
    // A closed triangle through (0, 0), (900, 0) and (900, 900); the last edge returns to the
    // first node so that the line can bound an area. Every call uses the same corners, so two
    // coverages lie on top of each other.
    const std::int32_t ring = b.line({b.edge(a, b.node(900, 0)), b.edge(b.node(900, 0), c), b.edge(c, a)});
    const std::int32_t row = b.areaFeature(kCoverage, b.area({ring}));
    b.setInt(row, 1703, level);
    return row;
  }

  // Runs the driver on the fixture's chart with everything but flags and code page fixed. The
  // result is 1 when the package has been put in place and 0 when the export ended without one.
  int save(std::uint32_t flags = 0, int codePage = 1252) {
    return saveQnm(chart, graphLibrary(), output, nullptr, codePage, 0x40000, flags);
  }
  bool printed(const std::string& line) const { return m_record.printed(line); }
  bool printedPrefix(const std::string& prefix) const { return m_record.printedPrefix(prefix); }

  Recorded recorded;
  ExportSteps m_steps;
  fs::path folder;
  std::string output;
  _chart_* chart = nullptr;
  std::int32_t description = -1;
  int points = 0;
};

TEST_F(QnmExportDriver, ChecksThatEndTheExportAtOnce) {
  // No chart description: nothing reaches the writers.
  ch_DeleteFeature(chart, description);
  // With a valid object in the chart, the deleted description is the only reason left for the
  // export to end.
  poi(12, 10);
  EXPECT_EQ(save(), 0);
  EXPECT_TRUE(printed("***** no chart description in " + output));
  EXPECT_EQ(recorded.routerCalls, 0);
  EXPECT_FALSE(fs::exists(output + ".wrk")) << "the folder this run made is gone";
}

TEST_F(QnmExportDriver, AChartOfAnotherDictionaryIsRefused) {
  _chart_* paper = workChart(export_kit::kPaperChartId, (folder / "paper.dcf").string());
  EXPECT_EQ(saveQnm(paper, graphLibrary(), output, nullptr, 1252, 0x40000, 0), 0);
  EXPECT_TRUE(printed("***** unsupported dictionary, Zazo Zeva required"));
  EXPECT_FALSE(fs::exists(output + ".wrk"));
  EXPECT_EQ(recorded.singleCellCalls, 0) << "1650 does not end in 3";
}

TEST_F(QnmExportDriver, EveryObjectHiddenIsNoMap) {
  // The only object besides the description is hidden through attribute 1675, so no object is left
  // to write.
  build().setByte(poi(12, 10), 1675, 1);
  EXPECT_EQ(save(), 0);
  EXPECT_TRUE(printed("*** dataset does not contain proper objects for output (not hidden, with scale level, etc.)"));
}

TEST_F(QnmExportDriver, TheWorkingFolder) {
  poi(12, 10);
  {
    // A plain file under the folder's name makes creating the folder fail. The enclosing braces
    // close the stream before the export starts.
    std::ofstream(output + ".wrk") << "in the way";
  }
  EXPECT_EQ(save(), 0);
  EXPECT_TRUE(printed("***** cannot create working folder " + output + ".wrk"));
  EXPECT_FALSE(fs::exists(output));
}

TEST_F(QnmExportDriver, AnExistingWorkingFolderIsUsedAndKept) {
  poi(12, 10);
  // No lock file is put inside, which is what separates a folder the user made, kept at the end,
  // from one left by an interrupted export, removed at the end.
  fs::create_directories(output + ".wrk");
  EXPECT_EQ(save(), 1);
  EXPECT_TRUE(fs::is_directory(output + ".wrk"));
  EXPECT_FALSE(fs::exists(output + ".wrk/export.lock")) << "the lock goes with the export";
  EXPECT_TRUE(fs::exists(output));
}

// A lock file that nobody holds is what an export that did not end (killed,
// crashed) left: its files go before this export starts, said in the log,
// and the folder goes at the end as one this export made.
TEST_F(QnmExportDriver, WhatAnInterruptedExportLeftIsRemovedFirst) {
  poi(12, 10);
  const fs::path work = output + ".wrk";
  fs::create_directories(work / "cells");
  // Four files are written but the log line counts three: the lock file itself is not counted,
  // while the one in the subfolder is.
  for (const char* name : {"export.lock", "Map.qnm", "cells/a.dcf", "260001ROADS.qnm"})
    std::ofstream(work / name) << "left";
  EXPECT_EQ(save(), 1);
  EXPECT_TRUE(printed("* warning: removed 3 files that an interrupted export left in " + work.string()));
  EXPECT_FALSE(fs::exists(work));
  EXPECT_TRUE(fs::exists(output));
}

// A second export of the same output waits while the first holds the
// folder, and writes nothing there meanwhile.
TEST_F(QnmExportDriver, AnExportWaitsForTheOneWorkingInItsFolder) {
  poi(12, 10);
  const fs::path work = output + ".wrk";
  fs::create_directories(work);
  // The test itself plays the first export by holding the lock file open in the same folder the
  // second one will want.
  const platform::win::LockedFile first = platform::win::openLocked(work / "export.lock", false);
  ASSERT_GE(first.fd, 0);
  int result = -1;
  std::thread second([&] { result = save(); });
  // Gives the second export time to reach the held lock. The waiting line checked at the end is
  // printed only if it gets there before the lock is let go.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(fs::exists(output));
  EXPECT_EQ(std::distance(fs::directory_iterator(work), fs::directory_iterator()), 1) << "only the lock file";
  // The first ends as an export ends: its lock file goes while it holds it.
  fs::remove(work / "export.lock");
  ::close(first.fd);
  // The thread writes result and the recorded log lines, so both are read only after the join.
  second.join();
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(printed("* warning: another export works in " + work.string() + "; waiting for it to end"));
  EXPECT_TRUE(fs::exists(output));
}

TEST_F(QnmExportDriver, OneLevelWithAnExtraLowerLevelGetsItsScaleAsMinimum) {
  struct Case {
    int extra;
    // With the chart drawn at level 12, an extra level of 10 gives the layer a minimum of 10000.
    // An extra level equal to the drawn one, or none given, leaves it at 0.
    std::int32_t scamin;
  } cases[] = {{10, 10000}, {12, 0}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra);
    // The recorder appends across exports, so it is emptied for each case to keep the count of one
    // layer meaningful.
    recorded.layers.clear();
    _chart_* one = workChart(export_kit::kCityPlanId, (folder / ("one" + std::to_string(c.extra) + ".dcf")).string());
    ChartBuilder b(one, cityPlan());
    const std::int32_t d = b.feature(kDescription, 0);
    if (c.extra) b.setInt(d, 61080, c.extra);
    b.setInt(b.pointFeature(kPoi, b.node(5, 5)), 1703, 12);
    ASSERT_EQ(saveQnm(one, graphLibrary(), output, nullptr, 1252, 0x40000, 0), 1);
    ASSERT_EQ(recorded.layers.size(), 1u);
    EXPECT_EQ(recorded.layers[0].scamin, c.scamin);
    EXPECT_EQ(recorded.layers[0].scamax, 0);
  }
}

// A road at the highest level without a scale range of its own takes one:
// by its road class when the chart is drawn at one level, else by the level
// it is first drawn at; one drawn from the chart's lowest level takes the
// nearest scale in a multi-level export and none otherwise.
TEST_F(QnmExportDriver, TheScaleLevelStepGivesRoadsTheirMinimumScale) {
  constexpr std::int32_t kRoadClassAttr = 17508, kLowestLevelAttr = 61230, kScaMinAttr = 133;
  enum Expected { kNone, kByRoadClass, kByLevel, kNearest };
  struct Case {
    const char* name;
    std::uint32_t flags;
    int chartLowest, roadLowest;  // lowest levels drawn; 0: none given
    Expected expected;
  } cases[] = {{"one level", 0, 0, 0, kByRoadClass},
               {"drawn from a lower level", 0, 9, 10, kByLevel},
               {"drawn from the lowest level", 0, 9, 9, kNone},
               {"multi-level, drawn from a lower level", export_options::kMultiLevel, 9, 10, kByLevel},
               {"multi-level, drawn from the lowest level", export_options::kMultiLevel, 9, 9, kNearest}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new chart and an empty folder, so the fixture is restarted by hand. SetUp
    // does not clear the record, hence the reset between the two calls.
    TearDown();
    recorded = {};
    SetUp();
    const std::int32_t point = poi(12, 10);
    const std::int32_t row = road(12, 100);
    ChartBuilder b = build();
    // The point carries the chart's lowest level. In the second case it is drawn from 9 and the
    // road from 10, so the road is not at the chart's lowest level and takes the scale of level
    // 10.
    if (c.chartLowest) b.setInt(point, kLowestLevelAttr, c.chartLowest);
    if (c.roadLowest) b.setInt(row, kLowestLevelAttr, c.roadLowest);
    b.setInt(row, kRoadClassAttr, 2);
    std::int32_t expected = 0;
    if (c.expected == kByRoadClass) expected = GraphDict_GetRoadClassScale(graphLibrary(), 2);
    if (c.expected == kByLevel) expected = GraphDict_GetLevelScale(graphLibrary(), c.roadLowest);
    // One below the largest signed 32-bit value.
    if (c.expected == kNearest) expected = 0x7FFFFFFE;
    // An absent scale is read as 0 further down, so an expected value of 0 from the library would
    // let the check pass even if the driver had set nothing.
    if (c.expected != kNone) {
      ASSERT_NE(expected, 0) << "the library gives the scale asked for";
    }
    ASSERT_EQ(save(c.flags), 1);
    EXPECT_EQ(ConvNumberAttr(ch_FeatureAt(chart->featureTable, row), kScaMinAttr).value_or(0), expected);
  }
}

TEST_F(QnmExportDriver, LevelsOfFiftyAndMoreExportInMultiLevelMode) {
  poi(51, 10);
  poi(52, 20);
  road(52, 100);
  EXPECT_EQ(save(), 1);
  // The caller passed no flags, so the driver must have switched the mode on from the levels
  // alone.
  EXPECT_EQ(recorded.routerJob.options & export_options::kMultiLevel, export_options::kMultiLevel);
  EXPECT_TRUE(printedPrefix("TP Saving layer 1-0-65535-51-0-"));
  // One layer each for the point at 51, the point at 52 and the road at 52.
  ASSERT_EQ(recorded.layers.size(), 3u);
  EXPECT_EQ(recorded.layers[0].priority, 16000) << "bands of 8000";
  EXPECT_EQ(recorded.routerJob.level, 52) << "the router takes the highest level";
}

TEST_F(QnmExportDriver, TwoCoveragesAtTheHighestLevelAreAmbiguous) {
  poi(12, 10);
  coverage(12);
  coverage(12);
  EXPECT_EQ(save(), 1);
  // An ambiguous choice is passed on as -1 instead of a row, and the export still succeeds with
  // its background written.
  EXPECT_EQ(recorded.coverage, -1);
  EXPECT_NE(recorded.catalogue.writerLines.find("background"), std::string::npos);
}

TEST_F(QnmExportDriver, DescriptionValuesReachTheCatalogueAndTheRouter) {
  poi(12, 10);
  EXPECT_EQ(save(0, 0), 1);
  EXPECT_EQ(recorded.catalogue.codePage, 0) << "no 61069: code page 0";
  // The hashed text is the output's file name without extension and in lower case; the description
  // holds no texts, so nothing is added to it.
  EXPECT_EQ(recorded.hashed, std::vector<std::string>{"map"}) << "Map.qnm, empty texts";
  EXPECT_TRUE(printed("* warning: assigned map unique ID 77"));
  EXPECT_EQ(recorded.routerJob.uniqueId, 77u);
  EXPECT_EQ(recorded.routerJob.version, 1);
  EXPECT_EQ(recorded.catalogue.poiLines, "#mapPoi:x\n");
  EXPECT_EQ(recorded.catalogue.writerLines, "\n@*&InfRouter.qnm\nbackground\nlayer\n")
      << "router, background, then the layers";
}

TEST_F(QnmExportDriver, OverviewOnlyWritesNoLayers) {
  poi(12, 10);
  EXPECT_EQ(save(export_options::kOverviewOnly), 1);
  EXPECT_TRUE(recorded.layers.empty());
  EXPECT_FALSE(printedPrefix("TP Saving layer"));
  // Only the layers are skipped; the router and the catalogue are still written once each.
  EXPECT_EQ(recorded.routerCalls, 1);
  EXPECT_EQ(recorded.catalogueCalls, 1);
}

TEST_F(QnmExportDriver, PriorityRangesOfMoreThan4000Warn) {
  road(12, 1000);
  road(12, 6000);
  poi(12, 1000);
  // The points span 1000 to 5000, exactly 4000, which is still allowed, while the roads span 5000.
  // Together they pin the limit as "more than 4000".
  poi(12, 5000);
  EXPECT_EQ(save(), 1);
  EXPECT_TRUE(printed("* warning: line priority range too big (1000 - 6000)"));
  EXPECT_FALSE(printedPrefix("* warning: point priority range too big"));
}

TEST_F(QnmExportDriver, TimingLinesPhasesAndSavingTime) {
  poi(12, 10);
  EXPECT_EQ(save(), 1);
  EXPECT_TRUE(printed("TP Analysing: 1500 ms")) << "clock steps of 1.5 s";
  EXPECT_TRUE(printed("0=0'00\" 1=0'00\" 2=0'00\" 3=0'00\" 4=0'00\" 5=0'00\" 6=0'00\" 7=0'00\" 8=0'00\" 9=0'00\" "
                      "10=0'00\""));
  // The clock moves 1.5 s per reading, so zero minutes holds only while fewer than 40 steps lie
  // between the start and the end of the export.
  EXPECT_TRUE(printedPrefix(output + " -- saving time 0'"));
  // 3723000 ms is 3600 + 120 + 3 seconds. With hours the minutes are padded to two digits; below
  // one hour the hour part is dropped and the minutes are not padded, as 61000 ms shows.
  EXPECT_EQ(FormatSavingTime("m.qnm", 3723000), "m.qnm -- saving time 1h02'03\"");
  EXPECT_EQ(FormatSavingTime("m.qnm", 61000), "m.qnm -- saving time 1'01\"");
}

TEST_F(QnmExportDriver, AnErrorAfterTheObjectTableLeavesABadZipAndThePreviousPackage) {
  poi(12, 10);
  {
    std::ofstream(output) << "previous map";
    std::ofstream(output + ".bad.zip") << "older failure";
  }
  recorded.errorInCatalogue = 55;
  EXPECT_EQ(save(), 0);
  EXPECT_TRUE(printed("*** error #55 saving QNM. Result saved with .qnm.bad.zip extension."));
  EXPECT_EQ(runtime_test::readFile(output), "previous map");
  // The older failure's file must be replaced by this run's package, while the good package under
  // the output name stays as it was.
  EXPECT_NE(runtime_test::readFile(output + ".bad.zip"), "older failure");
  EXPECT_FALSE(fs::exists(StagedPackagePath(output)));
}

// A member whose writing fails after its step went on (here past a
// file-size limit, as on a full disk) fails the export when the package is
// finished, as a member that cannot be added does, with any number of
// deflating threads: error 25, the ".bad.zip", the previous package kept.
TEST_F(QnmExportDriver, AMemberThatCannotBeWrittenFailsTheExportAtItsEnd) {
  poi(12, 10);
  ExportSteps steps = recordingSteps();
  steps.saveCatalogue = [](ConversionJob& job, const CatalogueInputs&, const std::string& outputPath,
                           const std::string& workFolder) {
    std::string noise(200000, '\0');
    unsigned seed = 3;
    // Bytes from the top of a fixed-seed generator look random, so they hardly compress and the
    // member stays far above the size limit set below; a run of zeros would deflate to less than
    // that limit. The unsigned arithmetic wraps in a defined way, so every run gets the same data.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::string file = workFolder + "/Catalog";
    std::ofstream(file, std::ios::binary) << noise;
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // The limit drops only after the 200000-byte source file is complete, or that write would fail
    // instead. Just the soft limit is lowered, so the test can raise it again without special
    // rights.
    limit.rlim_cur = 4096;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const char* files[] = {file.c_str()};
    // Success here is the point of the test: the failed write does not show at this call and has
    // to be caught when the package is finished.
    EXPECT_EQ(ZipReplaceFiles(job, outputPath.c_str(), 1, files), 1) << "the file could be read";
  };
  m_job.exportSteps = &steps;
  // By default SIGXFSZ ends the process when a write passes the file-size limit. Ignored, the
  // write returns an error that the export can handle; the old action is put back at the end.
  struct sigaction ignore {}, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  for (int threads : {0, 2}) {
    {
      std::ofstream(output) << "previous map";
    }
    // Without this the second round would find the messages of the first and pass whatever it
    // printed itself.
    m_record.lines.clear();
    m_job.stagedPackageThreads = threads;
    // The limit is restored straight after the export, before any check, so the rest of the test
    // and the next round can write files of normal size.
    const int result = save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result, 0) << threads << " threads";
    EXPECT_TRUE(printedPrefix("***** cannot add to " + StagedPackagePath(output) + ": member 'Catalog' cannot be written"))
        << threads << " threads";
    EXPECT_TRUE(printed("*** error #25 saving QNM. Result saved with .qnm.bad.zip extension.")) << threads << " threads";
    EXPECT_EQ(runtime_test::readFile(output), "previous map");
    EXPECT_TRUE(fs::exists(output + ".bad.zip"));
    EXPECT_FALSE(fs::exists(StagedPackagePath(output)));
    // The job must not keep the writer of a failed package, or the next export on the same job
    // would meet it.
    EXPECT_FALSE(m_job.stagedPackageWriter);
  }
  ::sigaction(SIGXFSZ, &before, nullptr);
}

TEST_F(QnmExportDriver, ASuccessfulExportReplacesThePreviousPackage) {
  poi(12, 10);
  {
    std::ofstream(output) << "previous map";
  }
  EXPECT_EQ(save(), 1);
  EXPECT_NE(runtime_test::readFile(output), "previous map");
  EXPECT_FALSE(fs::exists(StagedPackagePath(output)));
  EXPECT_FALSE(fs::exists(output + ".wrk"));
}

TEST_F(QnmExportDriver, WhileItRunsThePreviousPackageKeepsItsNameAndAStopLeavesItThere) {
  // The package is built in the working folder: a run stopped at any step
  // (killed, or ended early) leaves the older package under its name.
  poi(12, 10);
  {
    std::ofstream(output) << "previous map";
  }
  ExportSteps steps = recordingSteps();
  static std::string s_output;
  // The lambda below captures nothing, so the output path reaches it through a static that is set
  // anew for this test.
  s_output = output;
  steps.saveCatalogue = [](ConversionJob& job, const CatalogueInputs& inputs, const std::string& outputPath,
                           const std::string& workFolder) {
    EXPECT_EQ(runtime_test::readFile(s_output), "previous map") << "the output path is untouched";
    EXPECT_EQ(outputPath, StagedPackagePath(s_output));
    EXPECT_EQ(fs::path(outputPath).filename(), fs::path(s_output).filename()) << "members are named after it";
    EXPECT_EQ(inputs.sideFilesPath, s_output) << "side files are found beside the output";
    std::ofstream(workFolder + "/half.tnm");  // a loose file a failed writer leaves
    // After its checks the replacement hands over to the ordinary recording step, so the package
    // is really built and can replace the previous one.
    recordingSteps().saveCatalogue(job, inputs, outputPath, workFolder);
  };
  steps.savePois = nullptr;  // ends the export before the catalogue
  m_job.exportSteps = &steps;
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(runtime_test::readFile(output), "previous map");
  EXPECT_FALSE(fs::exists(output + ".wrk")) << "nothing of the stopped run is left";

  // The job already points at this table, so restoring the entry is enough for the second export
  // to run to its end.
  steps.savePois = recordingSteps().savePois;
  EXPECT_EQ(save(), 1);
  EXPECT_NE(runtime_test::readFile(output), "previous map");
  EXPECT_FALSE(fs::exists(output + ".wrk")) << "the loose file went with the working folder";
}

TEST_F(QnmExportDriver, AFailureBeforeWritingLeavesThePreviousPackageUntouched) {
  ch_DeleteFeature(chart, description);
  {
    std::ofstream(output) << "previous map";
  }
  EXPECT_EQ(save(), 0);
  EXPECT_EQ(runtime_test::readFile(output), "previous map");
}

TEST_F(QnmExportDriver, AMissingStepEndsTheExportAndSaysWhich) {
  poi(12, 10);
  ExportSteps steps = recordingSteps();
  steps.savePois = nullptr;
  m_job.exportSteps = &steps;
  {
    std::ofstream(output) << "previous map";
  }
  EXPECT_EQ(save(), 0);
  EXPECT_TRUE(printed("***** the export step 'POI containers and lists' is not part of this build"));
  EXPECT_EQ(runtime_test::readFile(output), "previous map");
}

TEST_F(QnmExportDriver, FailingPreparationsEndTheExportAtOnce) {
  struct Case {
    const char* label;
    std::uint32_t flags;
    void (*breakStep)(ExportSteps&);
  } cases[] = {
      {"object removal", 0,
       [](ExportSteps& s) {
         // The return type is spelled out because a lambda returning only nullptr would otherwise
         // be deduced as nullptr_t and not match the step's type.
         s.removeFeaturesAndReload = [](ConversionJob&, _chart_*, const char*, ToolHeap*, std::int32_t,
                                        const std::int32_t*, std::uint32_t,
                                        const char*) -> _chart_* { return nullptr; };
       }},
      {"scale levels", export_options::kMultiLevel,
       [](ExportSteps& s) { s.scaleLevels = [](ConversionJob&, _chart_*, GraphDict_t*, std::uint32_t) { return 1; }; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The assignment empties the record in place, so g_recorded still points at it.
    recorded = Recorded{};
    ExportSteps steps = recordingSteps();
    c.breakStep(steps);
    m_job.exportSteps = &steps;
    _chart_* one = workChart(export_kit::kCityPlanId, (folder / (std::string(c.label) + ".dcf")).string());
    ChartBuilder b(one, cityPlan());
    b.feature(kDescription, 0);
    b.setInt(b.pointFeature(kPoi, b.node(5, 5)), 1703, 12);
    // The hidden object gives the removal step a row to take out, while the visible one at level
    // 12 keeps the chart from being refused as empty.
    const std::int32_t hiddenPoi = b.pointFeature(kPoi, b.node(9, 9));
    b.setInt(hiddenPoi, 1703, 10);
    b.setByte(hiddenPoi, 1675, 1);
    EXPECT_EQ(saveQnm(one, graphLibrary(), output, nullptr, 1252, 0x40000, c.flags), 0);
    EXPECT_EQ(recorded.routerCalls, 0);
    EXPECT_FALSE(fs::exists(output + ".wrk"));
  }
}

TEST_F(QnmExportDriver, AFailedHeightMarkCellDropsOnlyItsLines) {
  poi(12, 10);
  ChartBuilder b = build();
  const std::int32_t mark = b.pointFeature(1669, b.node(50, 50));
  b.setInt(mark, 1703, 12);
  b.setDouble(mark, 17550, 812.0);
  ExportSteps steps = recordingSteps();
  steps.saveHeightMarks = [](ConversionJob&, const char*, _chart_*, std::string& lines, const std::int32_t*,
                             std::int32_t, const char*, std::uint32_t) {
    // The text is appended before the step reports failure with 0, so the driver has to discard
    // what the step wrote and not merely ignore its result.
    lines += "#heightmarks on\n";
    return 0;
  };
  m_job.exportSteps = &steps;
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(recorded.catalogue.writerLines.find("heightmarks"), std::string::npos);
  EXPECT_EQ(recorded.layers.size(), 1u) << "the mark left the chart";
}

TEST_F(QnmExportDriver, HiddenObjectsLeaveWithTheBuildingsInOneRoundTrip) {
  constexpr std::uint16_t kBuilding = 60060, kBuildingPart = 60063, kNoPassage = 1666, kDistrict = 60900;
  poi(12, 10);
  const auto hide = [this](std::int32_t row) { build().setByte(row, 1675, 1); };
  const std::int32_t hiddenPoi = poi(12, 10), hiddenPart = poi(12, 10, kBuildingPart);
  const std::int32_t hiddenPassage = poi(12, 10, kNoPassage), hiddenDistrict = poi(12, 10, kDistrict);
  for (const std::int32_t row : {hiddenPoi, hiddenPart, hiddenPassage, hiddenDistrict}) hide(row);
  ChartBuilder b = build();
  const std::int32_t a = b.node(0, 0), c = b.node(900, 900), d = b.node(900, 0);
  const std::int32_t building = b.areaFeature(kBuilding, b.area({b.line({b.edge(a, d), b.edge(d, c), b.edge(c, a)})}));
  b.setInt(building, 1703, 12);
  ExportSteps steps = recordingSteps();
  steps.saveBuildingCells = [](ConversionJob&, std::int32_t, const std::int32_t*, ToolHeap*, _chart_*, const char*,
                               const char*, int, std::int32_t, std::int32_t, std::int32_t, std::uint32_t,
                               std::string& lines, std::uint32_t, int, _chart_*, bool,
                               std::int32_t) { return lines += "buildings\n", 1; };
  m_job.exportSteps = &steps;
  EXPECT_EQ(save(), 1);
  ASSERT_EQ(recorded.removals.size(), 1u) << "one save and reload of the chart, not one more for the hidden objects";
  std::vector<std::int32_t> removed = recorded.removals.front();
  // The order in which the driver lists the rows does not matter here; sorting makes the
  // comparison independent of it.
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::int32_t>{hiddenPoi, hiddenPart, building}))
      << "hidden passages and districts stay for the later steps";
  ASSERT_EQ(recorded.layers.size(), 1u);
  EXPECT_EQ(recorded.layers.front().count, 1) << "the hidden point is in no layer";
}

// The buildings saved are the visible ones at the highest level; each takes
// the scale of the level it is first drawn at unless it has a minimum scale
// of its own, and the largest of them goes with the buildings.
TEST_F(QnmExportDriver, TheBuildingsSavedAndTheirMinimumScales) {
  constexpr std::uint16_t kBuilding = 60060;
  constexpr std::int32_t kLevelAttr = 1703, kLowestLevelAttr = 61230, kScaMinAttr = 133, kHiddenAttr = 1675;
  poi(12, 10);
  const auto building = [this](int level) {
    ChartBuilder b = build();
    const std::int32_t a = b.node(0, 0), c = b.node(900, 900), d = b.node(900, 0);
    const std::int32_t row = b.areaFeature(kBuilding, b.area({b.line({b.edge(a, d), b.edge(d, c), b.edge(c, a)})}));
    b.setInt(row, kLevelAttr, level);
    return row;
  };
  const std::int32_t plain = building(12), ownScale = building(12), fromLower = building(12);
  // These two must not be saved: one is hidden, the other lies below the highest level.
  const std::int32_t hidden = building(12), lower = building(10);
  // Of the three that are saved, this one keeps its 999999, the next takes the scale of level 10
  // where it is first drawn, and the plain one takes that of level 12.
  build().setInt(ownScale, kScaMinAttr, 999999);
  build().setInt(fromLower, kLowestLevelAttr, 10);
  build().setByte(hidden, kHiddenAttr, 1);
  static std::vector<std::int32_t> saved;
  static std::int32_t largest = 0;
  saved.clear();
  ExportSteps steps = recordingSteps();
  steps.saveBuildingCells = [](ConversionJob&, std::int32_t count, const std::int32_t* rows, ToolHeap*, _chart_*,
                               const char*, const char*, int, std::int32_t largestScaMin, std::int32_t, std::int32_t,
                               std::uint32_t, std::string& lines, std::uint32_t, int, _chart_*, bool, std::int32_t) {
    saved.assign(rows, rows + count);
    largest = largestScaMin;
    return lines += "buildings\n", 1;
  };
  m_job.exportSteps = &steps;
  const std::int32_t scale12 = GraphDict_GetLevelScale(graphLibrary(), 12);
  const std::int32_t scale10 = GraphDict_GetLevelScale(graphLibrary(), 10);
  ASSERT_NE(scale12, 0);
  ASSERT_NE(scale10, 0);
  // The rows stay, for what the step gave each building to be read afterwards.
  steps.removeFeaturesAndReload = [](ConversionJob&, _chart_* chart, const char*, ToolHeap*, std::int32_t count,
                                     const std::int32_t* rows, std::uint32_t, const char*) {
    g_recorded->removals.emplace_back(rows, rows + count);
    return chart;
  };
  EXPECT_EQ(save(), 1);
  EXPECT_EQ(saved, (std::vector<std::int32_t>{plain, ownScale, fromLower}));
  // The first element names std::pair so that the list's type can be deduced; the bare braces
  // after it then convert to the same type.
  for (const auto& [row, scale] : {std::pair{plain, scale12}, {ownScale, 999999}, {fromLower, scale10}})
    EXPECT_EQ(ConvNumberAttr(ch_FeatureAt(chart->featureTable, row), kScaMinAttr).value_or(0), scale) << row;
  EXPECT_FALSE(ConvNumberAttr(ch_FeatureAt(chart->featureTable, lower), kScaMinAttr)) << "not at the highest level";
  EXPECT_EQ(largest, std::max({scale12, scale10, 999999}));
}

// A swapped export saves the chart, takes everything but the buildings out
// for their saving and reopens the whole chart afterwards; an export without
// swap keeps every object in place and only the buildings leave.
TEST_F(QnmExportDriver, OnlyASwappedExportTakesTheOtherObjectsOutForTheBuildings) {
  constexpr std::uint16_t kBuilding = 60060;
  for (const bool swap : {false, true}) {
    SCOPED_TRACE(swap ? "swap" : "no swap");
    TearDown();
    recorded = {};
    SetUp();
    const std::int32_t point = poi(12, 10);
    ChartBuilder b = build();
    const std::int32_t a = b.node(0, 0), c = b.node(900, 900), d = b.node(900, 0);
    const std::int32_t building = b.areaFeature(kBuilding, b.area({b.line({b.edge(a, d), b.edge(d, c), b.edge(c, a)})}));
    b.setInt(building, 1703, 12);
    static std::int32_t featuresSeen = 0;
    // The static outlives one round of the loop, so it is reset in case the building step is not
    // reached.
    featuresSeen = 0;
    ExportSteps steps = recordingSteps();
    steps.saveBuildingCells = [](ConversionJob&, std::int32_t, const std::int32_t*, ToolHeap*, _chart_* seen,
                                 const char*, const char*, int, std::int32_t, std::int32_t, std::int32_t, std::uint32_t,
                                 std::string& lines, std::uint32_t, int, _chart_*, bool, std::int32_t) {
      featuresSeen = ch_FeatureCount(seen->featureTable);
      return lines += "buildings\n", 1;
    };
    m_job.exportSteps = &steps;
    EXPECT_EQ(save(swap ? export_options::kSwap : 0), 1);
    std::vector<std::vector<std::int32_t>> expected;
    // Swapped, the point leaves first and the building after its saving, giving two removals;
    // without swap there is only the building's.
    if (swap) expected.push_back({point});
    expected.push_back({building});
    EXPECT_EQ(recorded.removals, expected);
    // The fixture chart holds the description, the point and the building: three features, or two
    // once the swap has taken the point out.
    EXPECT_EQ(featuresSeen, swap ? 2 : 3) << "the buildings are saved beside the description alone when swapped";
    ASSERT_EQ(recorded.layers.size(), 1u);
    EXPECT_EQ(recorded.layers.front().count, 1) << "the point is back for its layer";
  }
}

TEST_F(QnmExportDriver, AFailedSwapSaveBeforeTheLayersCleansUpAndFails) {
  poi(12, 10);
  // The subfolder makes the blocking folder non-empty, so it cannot be cleared away like a single
  // file and the chart copy has nowhere to go.
  fs::create_directories(output + ".wrk/___~~~src.dcf/blocked");  // a folder where the copy should go
  EXPECT_EQ(save(export_options::kSwap), 0);
  EXPECT_TRUE(printedPrefix("***** errorcode="));
  EXPECT_TRUE(recorded.layers.empty());
  EXPECT_EQ(recorded.catalogueCalls, 0);
  EXPECT_TRUE(fs::is_directory(output + ".wrk")) << "a folder that holds files stays";
}

TEST_F(QnmExportDriver, KeepingTheFilesKeepsTheWorkingFolder) {
  poi(12, 10);
  EXPECT_EQ(save(export_options::kKeepDcf), 1);
  EXPECT_TRUE(fs::is_directory(output + ".wrk"));
  EXPECT_TRUE(fs::exists(output + ".wrk/___CellList.dcf")) << "the cell list is saved";
}

TEST_F(QnmExportDriver, ATwelfthLevelEndsTheExport) {
  // One point on each of the levels 1 to 12, which is one level more than the 11 the driver
  // accepts.
  for (int level = 1; level <= 12; ++level) poi(level, 10);
  EXPECT_EQ(save(), 0);
  EXPECT_TRUE(printed("***** more than 11 scale levels in " + output));
}

}  // namespace
