// The Liechtenstein extract loaded as a user loads it, checked against the
// counts osmium gives for it.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "import/osm/osm_load.h"
#include "import/osm/tag_mapping.h"
#include "platform/win/codepage.h"
#include "tests/import/common/import_fixture.h"
#include "tests/import/common/sample_data.h"

namespace {

// The chart is a member and not a local variable, so TearDown closes it even when a failed ASSERT
// leaves the test early.
class OsmLoadRealDataTest : public import_test::ImportTest {
 protected:
  void TearDown() override {
    if (m_chart) Load_CloseChart(m_chart);
    ImportTest::TearDown();
  }
  _chart_* m_chart = nullptr;
};

// An absent attribute gives an empty string, so comparing attribute 102 with "" below checks that
// no problem text is stored.
std::string textOf(const ChFeature* f, int code) {
  std::uint8_t type = 0;
  const std::uint8_t* d = ch_FindAttrValue(ch_GetFeatureAttrList(f), static_cast<std::int16_t>(code), &type);
  return d ? platform::win::utf16ToUtf8(ConvNationalToUtf16(reinterpret_cast<const char*>(d), 1252)) : std::string();
}

TEST_F(OsmLoadRealDataTest, TheExtractLoadsWithTheCountsOsmiumGives) {
  const auto& path = import_test::sampleOsm();
  ASSERT_FALSE(path.empty());
  std::int64_t clock = 0;
  // Returns the time before the step, so the readings are 0 and then 30000, which the log line
  // below shows as 0'30".
  m_job.clockMs = [&clock] { return (clock += 30000) - 30000; };  // the second reading 30 s later
  ASSERT_EQ(LoadOSM(m_job, path.c_str(), &m_chart, 100000, nullptr, nullptr, kOsmDefaultOptions, 0), 1);
  ASSERT_NE(m_chart, nullptr);
  EXPECT_EQ(std::string(m_chart->name), path.string() + ".dcf");
  const std::vector<std::pair<std::string, std::int32_t>> expected = {
      {"Processing OSM I ...", 13556974}, {"Processing OSM II ...", 72967}, {"Processing OSM III ...", 65733},
      {"Processing OSM IV ...", 72854},   {"Processing OSM V ...", 72967}};
  // Only the first five progress phases are compared, title and total; further ones may follow.
  // The size is asserted first because the loop indexes the list.
  ASSERT_GE(m_log.progressStarts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(m_log.progressStarts[i], expected[i]);
  EXPECT_TRUE(m_log.printed(path.string() + " -- OSM loading time 0'30\"")) << m_log.lines.back();
  for (const auto& line : m_log.lines) EXPECT_NE(line.rfind("*****", 0), 0u) << line;

  ChFeatureTable* table = m_chart->featureTable;
  // One walk counts the rows of each class and checks the source of every feature on the way.
  std::map<int, int> classes;
  int descriptors = 0;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    ++classes[ch_GetFeatureCode(f)];
    if (ch_GetFeatureCode(f) == 60870) {
      ++descriptors;
      EXPECT_EQ(textOf(f, 61070), "OpenStreetMap");
    }
    EXPECT_NE(textOf(f, 129), "~X");
  }
  EXPECT_EQ(descriptors, 1);
  EXPECT_EQ(classes[60160], 2737);
  // Coincident OSM nodes never get two chart nodes where edges meet
  // (restriction problems get nodes of their own at via points).
  const ChElementTables& t = *m_chart->topology.tables;
  // A set keeps equal positions once. If two of the counted nodes shared a point, live would
  // exceed the size of the set.
  std::set<std::pair<std::int32_t, std::int32_t>> positions;
  int live = 0;
  for (std::int32_t i = 1; i < t.nodes.count; ++i) {
    // Only live nodes where edges meet are compared; a free-standing node, such as one of a
    // restriction problem, may share a point with another.
    if (!(t.nodes.records[i].flags & kChNodeLive) || !(t.nodes.records[i].flags & kChNodeConnected)) continue;
    ++live;
    positions.insert({t.nodes.records[i].x, t.nodes.records[i].y});
  }
  EXPECT_EQ(static_cast<std::size_t>(live), positions.size());

  // Turn restrictions: relation 106 (no left turn via node 53527) becomes a
  // no-turn line; relation 113 lacks its from way in the extract.
  EXPECT_TRUE(m_log.printed("Restrictions:\r\nApplied - 1"));
  EXPECT_TRUE(m_log.printed("Bad (no 'from') - 1"));
  // Both restrictions have class 1666 and are told apart by their source. The pointers stay null
  // when a relation made no object, which the asserts below catch.
  const ChFeature* applied = nullptr;
  const ChFeature* noFrom = nullptr;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) != 1666) continue;
    if (textOf(f, 129) == "rel=106") applied = f;
    if (textOf(f, 129) == "rel=113") noFrom = f;
  }
  ASSERT_NE(applied, nullptr);
  // Kind 2 is a line and kind 1 a point: the applied restriction is drawn as a line without
  // problem text, the failed one as a point that carries the reason.
  EXPECT_EQ(ch_GetFeatureGeomKind(applied), 2);
  EXPECT_EQ(textOf(applied, 102), "");
  ASSERT_NE(noFrom, nullptr);
  EXPECT_EQ(ch_GetFeatureGeomKind(noFrom), 1);
  EXPECT_EQ(textOf(noFrom, 102), "no 'from' (right only 0-1-1)");

  // Way 308, a primary bridge with layer=1, is raised into 3D.
  const ChFeature* bridge = nullptr;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f))
    if (ch_GetFeatureCode(f) == 60160 && textOf(f, 129) == "way=308") bridge = f;
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(textOf(bridge, 102), "");
  std::uint8_t type = 0;
  const std::uint8_t* priority = ch_FindAttrValue(ch_GetFeatureAttrList(bridge), 1653, &type);
  ASSERT_NE(priority, nullptr);
  // Two bytes with the low one first, so 157 is stored as 157, 0.
  EXPECT_EQ(priority[0] | (priority[1] << 8), 157);
  // The geometry is reached in steps: the feature's reference gives a line record, and each
  // reference in that line gives an edge with its vertices. The cast only fits the function's
  // non-const parameter; nothing is changed.
  const ChElementRef* ref = ch_GetFeatureGeomRef(const_cast<ChFeature*>(bridge));
  ASSERT_NE(ref, nullptr);
  const ChLineRecord& line = t.lines.records[chRefIndex(*ref)];
  int highest = 0;
  for (std::int32_t i = 0; i < line.refCount; ++i) {
    const ChEdgeRecord& edge = t.edges.records[chRefIndex(line.refs[i])];
    // Asserted before the depths are read, and for each edge, so a bridge that is only partly
    // raised fails too.
    ASSERT_TRUE(edge.flags & kChEdge3D);
    for (std::int32_t v = 0; v < edge.vertexCount; ++v) highest = std::max(highest, chEdgeDepths(edge)[v]);
  }
  // The highest vertex must reach exactly 30, while others may be lower, as on the ends of a ramp.
  EXPECT_EQ(highest, 30);
}

}  // namespace
