// Road-attribute updates applied to a street chart in 'city_plan' through a
// router chart in the cell dictionary built over the same geometry.

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "export/update/road_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "chart/model/element_users.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/conv_text.h"
#include "export/route_index/feature_attrs.h"
#include "export/update/update_matching.h"
#include "platform/ui/message_box.h"
#include "tests/export/route_index/router_chart_kit.h"
#include "tests/export/update/update_file_writer.h"

namespace {

namespace fs = std::filesystem;
using export_route::FeatureAttrInt;
using export_update::ApplyRoadUpdate;
using updatefixture::UpdateFileWriter;

// Stands in for the program around the update and records what it is told. The position text is
// built from its arguments, such as " -- 0@5", so that tests can compare whole printed lines. A
// set counts as empty unless its number is in busySets.
struct RecordingHost : export_update::RoadUpdateHost {
  std::vector<std::string> lines;
  std::set<int> busySets;
  std::vector<std::pair<int, std::vector<std::int32_t>>> queried;
  void print(const std::string& line) override { lines.push_back(line); }
  std::string edgePositionText(int mode, _chart_*, std::int32_t edge) override {
    return " -- " + std::to_string(mode) + "@" + std::to_string(edge);
  }
  bool queriedSetEmpty(int set) override { return busySets.count(set) == 0; }
  void addRemoveQueried(const std::vector<std::int32_t>& rows, int set) override { queried.emplace_back(set, rows); }
  // Matches a whole line exactly, including a trailing "\r\n" where the update prints one. Neither
  // order nor repetition is checked.
  bool printed(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

class RoadUpdate : public router_kit::RouterKit {
 protected:
  void SetUp() override {
    RouterKit::SetUp();
    // The process number in the folder name keeps test processes that run at the same time from
    // overwriting each other's files.
    folder = fs::temp_directory_path() / ("road_update_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    streets = streetChart();
    router = routerChart(47, 47, "router.dcf");
  }
  void TearDown() override {
    fs::remove_all(folder);
    RouterKit::TearDown();
  }

  _chart_* streetChart(const char* name = "streets.dcf") { return workChart(export_kit::kCityPlanId, name); }

  // A street of class 60160 at level 1 over signed edges of the street chart.
  std::int32_t street(const std::vector<std::int32_t>& edges, std::int32_t level = 1) {
    export_kit::ChartBuilder build(streets, cityPlan());
    const std::int32_t row = build.lineFeature(60160, build.line(edges));
    build.setInt(row, 1703, level);
    return row;
  }
  void setStreetByte(std::int32_t row, std::int16_t code, std::uint8_t value) {
    export_kit::ChartBuilder(streets, cityPlan()).setByte(row, code, value);
  }
  void setStreetList(std::int32_t row, std::int16_t code, const std::vector<std::uint8_t>& values) {
    export_kit::ChartBuilder(streets, cityPlan()).setBytes(row, code, values);
  }

  // The same chain of edges in both charts: nodes at x = 0, 1000, ... on y = 0.
  void chain(int edges, std::vector<std::int32_t>* streetEdges, std::vector<std::int32_t>* routerEdges) {
    std::int32_t ps = node(streets, 0, 0), pr = node(router, 0, 0);
    for (int k = 1; k <= edges; ++k) {
      const std::int32_t ns = node(streets, 1000 * k, 0), nr = node(router, 1000 * k, 0);
      streetEdges->push_back(edge(streets, ps, ns));
      routerEdges->push_back(edge(router, pr, nr));
      ps = ns;
      pr = nr;
    }
  }

  int apply(const UpdateFileWriter& file, _chart_* subRouter = nullptr, std::uint32_t flags = 0xFF) {
    const fs::path path = folder / "update.bin";
    const std::vector<std::uint8_t> bytes = file.bytes();
    // The stream is a temporary that is destroyed at the end of this statement. The file is
    // therefore flushed and closed before ApplyRoadUpdate opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return ApplyRoadUpdate(&host, streets, router, subRouter, path.string(), flags);
  }

  // The default of -999 tells a missing attribute from a stored zero, which a closed road really
  // has.
  std::int64_t attr(std::int32_t row, std::int16_t code, std::int64_t absent = -999) {
    std::int64_t value = 0;
    return FeatureAttrInt(ch_FeatureAt(streets->featureTable, row), code, &value) ? value : absent;
  }

  // Other features can lie on the same edge, such as the no-passages of class 1666, so rows are
  // filtered by the street class. At most 256 rows are fetched, far more than these charts put on
  // one edge.
  std::vector<std::int32_t> streetRowsOn(std::int32_t edge) {
    std::uint32_t rows[256];
    const std::int32_t count = ch_CopyElementFeatures(streets, kChKindEdge, edge, rows, 256);
    std::vector<std::int32_t> out;
    for (std::int32_t k = 0; k < count; ++k)
      if (ch_GetFeatureCode(ch_FeatureAt(streets->featureTable, static_cast<std::int32_t>(rows[k]))) == 60160)
        out.push_back(static_cast<std::int32_t>(rows[k]));
    return out;
  }

  fs::path folder;
  _chart_* streets = nullptr;
  _chart_* router = nullptr;
  RecordingHost host;
};

TEST_F(RoadUpdate, ASpeedGoesToTheMatchedEdgeSplitOffItsStreet) {
  std::vector<std::int32_t> s, r;
  chain(5, &s, &r);
  // One street covers all five edges and the speed is for the middle one, so the street has to be
  // split to keep the speed off its neighbours.
  const std::int32_t row = street({s[0], s[1], s[2], s[3], s[4]});
  UpdateFileWriter file;
  // Router edge number above the low byte, speed in it: edge 3 at 60 would be 3 * 256 + 60 = 828.
  file.speeds = {static_cast<std::uint32_t>(r[2]) << 8 | 60};
  ASSERT_EQ(apply(file), 1);
  const std::vector<std::int32_t> onEdge = streetRowsOn(s[2]);
  // A count of one also shows that the original street has let go of the edge.
  ASSERT_EQ(onEdge.size(), 1u);
  EXPECT_NE(onEdge[0], row) << "the edge went to a copy of the street";
  EXPECT_EQ(attr(onEdge[0], 60407), 60);
  EXPECT_EQ(attr(row, 60407), -999) << "the rest of the street keeps no speed";
  EXPECT_EQ(streetRowsOn(s[0]), std::vector<std::int32_t>{row});
  // The message names the router's edge, and the feature by its row counted from 1, hence the + 1.
  EXPECT_TRUE(host.printed("60km/h [" + std::to_string(r[2]) + "] -> #" + std::to_string(onEdge[0] + 1) + " -- 0@" +
                           std::to_string(r[2])));
  EXPECT_TRUE(host.printed("Speeds changed: 1 of 1\r\n"));
  ASSERT_EQ(host.queried.size(), 1u);
  EXPECT_EQ(host.queried[0].first, 0);
  // The set receives the copy that got the speed and not the original row, even though that row
  // lost an edge.
  EXPECT_EQ(host.queried[0].second, std::vector<std::int32_t>{onEdge[0]});
}

TEST_F(RoadUpdate, PairedSpeedsActForBothDirectionsAndSingleOnesNeedAOneWay) {
  std::vector<std::int32_t> s, r;
  chain(3, &s, &r);
  const std::int32_t twoWay = street({s[0]});
  const std::int32_t oneWay = street({s[1]});
  // In 1704 the value 1 is one-way along the street as drawn and 2 is one-way against it.
  setStreetByte(oneWay, 1704, 1);
  const std::int32_t other = street({s[2]});
  const auto edgeBits = [&](int k) { return static_cast<std::uint32_t>(r[static_cast<std::size_t>(k)]) << 8; };
  UpdateFileWriter file;
  // Bits 30 and 31 name the direction a speed is for. Two records with the same speed for one
  // edge, one per bit, act as a speed for both directions. On the one-way street the 70 with bit
  // 31 is used, and the 20 with bit 30 is reported as ignored.
  file.speeds = {edgeBits(0) | 50 | 1u << 30, edgeBits(0) | 50 | 1u << 31,  // one speed, both directions
                 edgeBits(1) | 70 | 1u << 31, edgeBits(1) | 20 | 1u << 30,  // along the one-way, and against it
                 edgeBits(2) | 40 | 1u << 31};
  ASSERT_EQ(apply(file), 1);
  EXPECT_EQ(attr(twoWay, 60407), 50);
  // The row is looked up through the edge, so this check does not depend on whether the street was
  // split.
  EXPECT_EQ(attr(streetRowsOn(s[1])[0], 60407), 70);
  EXPECT_TRUE(host.printed("* splitted traffic on [" + std::to_string(r[1]) + "], ignored -- 0@" + std::to_string(r[1])));
  EXPECT_EQ(attr(other, 60407), -999) << "a two-way street takes no one-direction speed";
}

TEST_F(RoadUpdate, AClosedOneWayAddsASpeedOfZeroForBothDirections) {
  std::vector<std::int32_t> s, r;
  chain(2, &s, &r);
  const std::int32_t row = street({s[1]});
  // Drawn against its edge, so that a one-way given relative to the edge has to be turned round
  // for the street.
  const std::int32_t back = street({-s[0]});
  UpdateFileWriter file;
  // The low byte 0 closes both directions and 1 leaves the forward one open.
  file.oneWays = {static_cast<std::uint32_t>(r[1]) << 8 | 0, static_cast<std::uint32_t>(r[0]) << 8 | 1};
  ASSERT_EQ(apply(file), 1);
  // The closure is stored as a speed of 0 and not as a missing one, which attr would return as
  // -999.
  EXPECT_EQ(attr(row, 60407), 0);
  EXPECT_TRUE(host.printed("* both directions closed on [" + std::to_string(r[1]) + "] -- 0@" + std::to_string(r[1])));
  EXPECT_EQ(attr(back, 1704), 2) << "forward on a street drawn against its edge";
  // The closed edge counts as changed although it got a speed and no one-way value.
  EXPECT_TRUE(host.printed("OneWays changed: 2 of 2\r\n"));
}

TEST_F(RoadUpdate, ListFlagsAreAddedAndRemoved) {
  std::vector<std::int32_t> s, r;
  chain(3, &s, &r);
  const std::int32_t restricted = street({s[0]});
  setStreetList(restricted, 17509, {3, 9});
  const std::int32_t plain = street({s[1]});
  const std::int32_t marked = street({s[2]});
  UpdateFileWriter file;
  // The low byte 0 takes the value 1 out of list 17509 and 1 puts it in. The first record meets a
  // street without a list, the second creates one.
  file.noTransit = {static_cast<std::uint32_t>(r[1]) << 8 | 0, static_cast<std::uint32_t>(r[2]) << 8 | 1};
  file.restrictions = {static_cast<std::uint32_t>(r[0])};  // every vehicle bit clear: all removed
  ASSERT_EQ(apply(file), 1);
  const std::uint8_t* data = nullptr;
  std::uint8_t type = 0;
  EXPECT_FALSE(export_route::FeatureAttrListBytes(ch_FeatureAt(streets->featureTable, restricted), 17509, &data, &type))
      << "the emptied list is removed";
  EXPECT_FALSE(export_route::FeatureAttrListBytes(ch_FeatureAt(streets->featureTable, plain), 17509, &data, &type))
      << "removing from no list changes nothing";
  EXPECT_TRUE(export_route::FeatureAttrListHas(ch_FeatureAt(streets->featureTable, marked), 17509, 1));
  // The count includes the removal that found no list, so it tells how many records were carried
  // out and not how many attributes differ.
  EXPECT_TRUE(host.printed("No transits changed: 2 of 2\r\n"));
}

TEST_F(RoadUpdate, ARouterEdgeEqualToTwoStreetEdgesChangesBoth) {
  const std::int32_t a = node(streets, 0, 0), b = node(streets, 1000, 0);
  // Both edges run between the same nodes with the same shape, so geometry cannot tell them apart.
  // The single router edge must reach both streets.
  const std::int32_t first = edge(streets, a, b), second = edge(streets, a, b);
  const std::int32_t one = street({first}), two = street({second});
  const std::int32_t routed = edge(router, node(router, 0, 0), node(router, 1000, 0));
  UpdateFileWriter file;
  file.markers = {static_cast<std::uint32_t>(routed) << 8 | 3};
  ASSERT_EQ(apply(file), 1);
  EXPECT_EQ(attr(one, 1697), 3);
  EXPECT_EQ(attr(two, 1697), 3);
}

TEST_F(RoadUpdate, ARouterEdgeCutFromAStreetEdgeOrHoldingOneMatchesIt) {
  const std::int32_t a = node(streets, 0, 0), c = node(streets, 2000, 0), d = node(streets, 2500, 0);
  const std::int32_t long1 = edge(streets, a, c, {_xy_{1000, 0}});
  const std::int32_t short1 = edge(streets, c, d);
  const std::int32_t longRow = street({long1}), shortRow = street({short1});
  // The router's edges: the first 1500 units of the long edge (cut by a grid
  // line), and one edge over the short street edge and beyond.
  const std::int32_t cut = edge(router, node(router, 0, 0), node(router, 1500, 0), {_xy_{1000, 0}});
  // This edge runs from 1800 to 3000 and holds the short street edge, 2000 to 2500, whole. It also
  // overlaps the long edge from 1800 to 2000, yet the long street is expected to keep its 5:
  // sharing a stretch at one end is not a match.
  const std::int32_t over = edge(router, node(router, 1800, 0), node(router, 3000, 0), {_xy_{2000, 0}, _xy_{2500, 0}});
  UpdateFileWriter file;
  file.roadTypes = {static_cast<std::uint32_t>(cut) << 8 | 5, static_cast<std::uint32_t>(over) << 8 | 6};
  ASSERT_EQ(apply(file), 1);
  EXPECT_EQ(attr(longRow, 17508), 5);
  EXPECT_EQ(attr(shortRow, 17508), 6);
}

TEST_F(RoadUpdate, NoPassagesAreAddedBetweenJoiningEdgesAndDeletedAgain) {
  std::vector<std::int32_t> s, r;
  chain(2, &s, &r);
  // Two separate streets that meet at x = 1000, which is where the no-passage has to lead from one
  // edge to the other.
  street({s[0]});
  street({s[1]});
  UpdateFileWriter file;
  // Format 1 has no deletion count, so the pair can only be an addition.
  file.format = 1;
  file.noPassageValues = {static_cast<std::uint32_t>(r[0]), static_cast<std::uint32_t>(r[1])};
  file.oneWays = {static_cast<std::uint32_t>(r[0]) << 8 | 3};
  file.end = UpdateFileWriter::End::kAfterOneWays;
  ASSERT_EQ(apply(file), 1) << "a format-1 file ending after its one-ways";
  EXPECT_TRUE(host.printed("NoPassage added: 1 of 1\r\n"));
  std::int32_t noPassage = -1;
  // The new feature's row is not returned by the update, so the table is walked for class 1666.
  // The starting value of -1 makes the assertion fail when nothing was added.
  for (ChFeature* f = ch_NextFeature(streets->featureTable, nullptr); f; f = ch_NextFeature(streets->featureTable, f))
    if (ch_GetFeatureCode(f) == 1666) noPassage = ch_FeatureRow(streets->featureTable, f);
  ASSERT_GE(noPassage, 0);
  // The same level 1 that street() wrote on both streets.
  EXPECT_EQ(attr(noPassage, 1703), 1);
  EXPECT_EQ(attr(noPassage, 1675), 1);
  const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(streets->featureTable, noPassage));
  ASSERT_NE(ref, nullptr);
  // The feature refers to a line, and the line to its edges in travel order. Each reference packs
  // the edge index together with a direction flag, so the index has to be extracted before it is
  // compared.
  const ChLineRecord& line = streets->topology.tables->lines.records[chRefIndex(*ref)];
  ASSERT_EQ(line.refCount, 2);
  EXPECT_EQ(chRefIndex(line.refs[0]), s[0]);
  EXPECT_EQ(line.refs[0] & kChRefReversed, 0u) << "t1 = s2: no flags";
  EXPECT_EQ(chRefIndex(line.refs[1]), s[1]);

  host.lines.clear();
  UpdateFileWriter remove;
  // The same pair again, now in the writer's default format 3, which does store a deletion count.
  // With deletions = 1 the pair is removed and not added a second time.
  remove.noPassageValues = file.noPassageValues;
  remove.deletions = 1;
  ASSERT_EQ(apply(remove), 1);
  EXPECT_TRUE(host.printed("NoPassages deleted: 1 of 1\r\n"));
  // Deletion clears the live flag and leaves the row in the table, so the row number can still be
  // used here.
  EXPECT_EQ(ch_FeatureAt(streets->featureTable, noPassage)->flags & kChFeatureLive, 0u);
}

// The two edges must form a path, A then B, through the shared node, and 0x10 marks an edge walked
// backwards. For "same end", 1-2 and 3-2 meet at 2: A runs forward and B back, so only B is
// flagged. For "start to end", 1-2 and 3-1 meet at 1, so both are walked backwards. When the edges
// share both ends the geometry leaves two answers, and the inputs a and b choose between them: a
// loop joins at 2 when plain and at 1 when A is against.
TEST_F(RoadUpdate, TheJunctionRule) {
  struct Case {
    const char* name;
    std::int32_t s1, t1, s2, t2;
    bool a, b;
    bool joined;
    std::uint32_t flagA, flagB;
  } cases[] = {
      {"parallel, B against", 1, 2, 1, 2, false, true, true, 0, 0x10},
      {"parallel", 1, 2, 1, 2, true, true, true, 0x10, 0},
      {"loop of two, plain", 1, 2, 2, 1, false, false, true, 0, 0},
      {"loop of two, against", 1, 2, 2, 1, true, false, true, 0x10, 0x10},
      {"same end", 1, 2, 3, 2, false, false, true, 0, 0x10},
      {"same start", 1, 2, 1, 3, false, false, true, 0x10, 0},
      {"start to end", 1, 2, 3, 1, false, false, true, 0x10, 0x10},
      {"end to start", 1, 2, 2, 3, false, false, true, 0, 0},
      {"apart", 1, 2, 3, 4, false, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    const export_update::Junction j = export_update::JoinEdges(c.s1, c.t1, c.s2, c.t2, c.a, c.b);
    EXPECT_EQ(j.joined, c.joined) << c.name;
    EXPECT_EQ(j.flagA, c.flagA) << c.name;
    EXPECT_EQ(j.flagB, c.flagB) << c.name;
  }
}

TEST_F(RoadUpdate, FailuresStopWithTheirMessage) {
  std::vector<std::int32_t> s, r;
  chain(1, &s, &r);
  street({s[0]});
  UpdateFileWriter wrong;
  // The router chart has a single edge, so number 99 cannot be resolved and the whole update stops
  // with 0.
  wrong.markers = {99u << 8 | 1};
  EXPECT_EQ(apply(wrong), 0);
  EXPECT_TRUE(host.printed("*** wrong [99]"));
  UpdateFileWriter whole;
  const std::vector<std::uint8_t> bytes = whole.bytes();
  const fs::path cut = folder / "cut.bin";
  // Nine bytes hold the format (4), the chart version (2) and three of the four bytes of the speed
  // count, so the file ends inside a number.
  std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 9);
  EXPECT_EQ(ApplyRoadUpdate(&host, streets, router, nullptr, cut.string(), 0), 0);
  EXPECT_TRUE(host.printed("*** error reading file " + cut.string()));
  EXPECT_EQ(ApplyRoadUpdate(&host, streets, router, nullptr, (folder / "none.bin").string(), 0), 0);
  EXPECT_TRUE(host.printed("*** cannot open file " + (folder / "none.bin").string()));
  // The unreadable file is passed again on purpose. That the dictionary message appears shows the
  // charts are checked before the file's contents can stop the run.
  EXPECT_EQ(ApplyRoadUpdate(&host, router, router, nullptr, cut.string(), 0), 0);
  EXPECT_TRUE(host.printed("*** chart router.dcf has wrong dictionary (only 64003 required)"));
  EXPECT_EQ(ApplyRoadUpdate(&host, streets, streets, nullptr, cut.string(), 0), 0);
  EXPECT_TRUE(host.printed("*** chart streets.dcf has wrong dictionary (only 1650 required)"));
  // It has the right dictionary but no features, so it passes the dictionary check and fails the
  // one for streets.
  _chart_* empty = streetChart("empty.dcf");
  EXPECT_EQ(ApplyRoadUpdate(&host, empty, router, nullptr, cut.string(), 0), 0);
  EXPECT_TRUE(host.printed("*** chart empty.dcf has no streets"));
}

TEST_F(RoadUpdate, SubRouterSectionsWithoutASubRouterWarnAndTouchedRowsFindAFreeSet) {
  std::vector<std::int32_t> s, r;
  chain(1, &s, &r);
  const std::int32_t row = street({s[0]});
  std::vector<std::string> boxes;
  // The presenter keeps a reference to the local list of boxes, so it has to be replaced before
  // this test ends.
  platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    boxes.push_back(request.text);
    return platform::ui::kIdOk;
  });
  // Sets 0 and 1 report that they are in use, so the touched rows must go to set 2.
  host.busySets = {0, 1};
  UpdateFileWriter file;
  file.markers = {static_cast<std::uint32_t>(r[0]) << 8 | 2};
  file.subOneWays = {1u << 8 | 1};
  // EXPECT and not ASSERT, so that a failure here still reaches the line that resets the
  // presenter. The missing sub-router gives a warning only: the result is 1 and the marker is
  // still applied to the street.
  EXPECT_EQ(apply(file), 1);
  platform::ui::setMessageBoxPresenter({});
  EXPECT_TRUE(host.printed("** SubRouter not found"));
  EXPECT_EQ(boxes, std::vector<std::string>{"SubRouter required but not found"});
  ASSERT_EQ(host.queried.size(), 1u);
  EXPECT_EQ(host.queried[0].first, 2) << "the first empty set";
  EXPECT_EQ(host.queried[0].second, std::vector<std::int32_t>{row});
}

}  // namespace
