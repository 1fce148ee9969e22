// The element store: tag list, node and way records, progress counter and
// row reservation.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>
#include <iterator>

#include "chart/model/feature_table.h"
#include "convert/conv_callbacks.h"
#include "convert/work_chart.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_attributes.h"
#include "import/osm/osm_progress.h"
#include "import/osm/osm_records.h"
#include "import/osm/osm_tag_list.h"
#include "tests/import/common/import_fixture.h"

namespace {

TEST(OsmTagListTest, CreatedByNeverEntersItsCapitalisedSpellingDoes) {
  OsmTagList tags;
  const char* dropped[] = {"k", "created_by", "v", "JOSM", nullptr};
  const char* kept[] = {"k", "Created_by", "v", "JOSM", nullptr};
  const char* keyless[] = {"v", "x", nullptr};
  EXPECT_TRUE(AddTagFromAttributes(dropped, tags));
  EXPECT_TRUE(AddTagFromAttributes(keyless, tags));
  EXPECT_EQ(tags.Count(), 0u);
  EXPECT_TRUE(AddTagFromAttributes(kept, tags));
  EXPECT_STREQ(tags.Find("Created_by"), "JOSM");
  EXPECT_EQ(tags.Find("created_by"), nullptr);
  const char* noValue[] = {"k", "empty", nullptr};
  AddTagFromAttributes(noValue, tags);
  EXPECT_STREQ(tags.Find("empty"), "");
}

// An element of many tags: the entries grow as a multiple of what they
// hold, so the list is copied a dozen times, not at every step of 256
// (which made a million tags on one node take a minute).
TEST(OsmTagListTest, ManyTagsOnOneElementGrowTheListAFewTimes) {
  OsmTagList tags;
  int growths = 0;
  for (int i = 0; i < 200000; ++i) {
    const std::size_t before = tags.EntryCapacity();
    ASSERT_TRUE(tags.Add("k" + std::to_string(i), "v"));
    growths += tags.EntryCapacity() != before;
  }
  EXPECT_LE(growths, 16);
  EXPECT_STREQ(tags.Find("k199999"), "v");
}

TEST(OsmTagListTest, GrowsInStepsAndFindsAfterEveryChange) {
  OsmTagList tags;
  tags.Add("a", "1");
  EXPECT_EQ(tags.EntryCapacity(), 256u);
  for (int i = 0; i < 300; ++i) tags.Add("key" + std::to_string(i), std::to_string(i));
  EXPECT_EQ(tags.EntryCapacity(), 512u);
  EXPECT_STREQ(tags.Find("key299"), "299");
  tags.Add("late", "x");  // a find after an add sorts again
  EXPECT_STREQ(tags.Find("late"), "x");
  EXPECT_STREQ(tags.KeyAt(0), "a");
  EXPECT_EQ(tags.KeyAt(tags.Count()), nullptr);
  tags.Add("same", "one");
  tags.Add("same", "two");
  const std::string found = tags.Find("same");
  EXPECT_TRUE(found == "one" || found == "two");
  tags.Clear();
  EXPECT_EQ(tags.Count(), 0u);
  EXPECT_EQ(tags.Find("a"), nullptr);
}

// Keys alike in their first and last byte and their length, or a prefix of
// one another, are told apart; the empty key is a key like any other; a
// cleared list finds nothing it held. Short lists are searched in order,
// longer ones through their sorted copy: both are asked.
TEST(OsmTagListTest, KeysAlikeAreToldApart) {
  for (const std::size_t others : {std::size_t{0}, OsmTagList::kSearchedInOrder}) {
    OsmTagList tags;
    for (std::size_t i = 0; i < others; ++i) tags.Add("other" + std::to_string(i), "o");
    tags.Add("name", "N");
    tags.Add("building", "yes");
    tags.Add("", "blank");
    const struct {
      const char* key;
      const char* value;  // null: not found
    } cases[] = {{"name", "N"},          {"nome", nullptr},    {"nae", nullptr}, {"name:de", nullptr},
                 {"building", "yes"},    {"buildin", nullptr}, {"bUilding", nullptr},
                 {"", "blank"},          {"n", nullptr},       {"highway", nullptr}};
    for (const auto& c : cases) {
      const char* found = tags.Find(c.key);
      if (c.value) {
        EXPECT_STREQ(found, c.value) << c.key << " beside " << others;
      } else {
        EXPECT_EQ(found, nullptr) << c.key << " beside " << others;
      }
    }
    tags.Add("nome", "O");
    EXPECT_STREQ(tags.Find("nome"), "O");
    EXPECT_STREQ(tags.Find("name"), "N");
    tags.Clear();
    for (const auto& c : cases) EXPECT_EQ(tags.Find(c.key), nullptr) << c.key;
    tags.Add("nome", "P");
    EXPECT_EQ(tags.Find("name"), nullptr);
    EXPECT_STREQ(tags.Find("nome"), "P");
  }
}

// An element that repeats a key (two tag lines with one k) gives the value
// of the first of them while its list is short, as the sorted copy of so
// few entries did: which value an object takes must not change.
TEST(OsmTagListTest, ARepeatedKeyOfAShortListGivesItsFirstValue) {
  for (std::size_t size = 2; size <= OsmTagList::kSearchedInOrder; ++size) {
    OsmTagList tags;
    for (std::size_t i = 0; i + 2 < size; ++i)
      tags.Add((i % 2 ? "highway" : "name") + std::to_string(i), "x");
    tags.Add("name", "first");
    tags.Add("name", "second");
    EXPECT_STREQ(tags.Find("name"), "first") << size;
  }
}

TEST(OsmTagListTest, ALongFirstTagFitsThePool) {
  OsmTagList tags;
  const std::string longValue(300, 'v');
  ASSERT_TRUE(tags.Add("description", longValue));
  EXPECT_EQ(tags.Find("description"), longValue);
  EXPECT_GE(tags.PoolCapacity(), longValue.size() + 13);
  const std::string huge(5000, 'w');
  ASSERT_TRUE(tags.Add("note", huge));
  EXPECT_EQ(tags.Find("note"), huge);
  EXPECT_EQ(tags.Find("description"), longValue);
}

TEST(OsmRecordsTest, UseStatesAndFieldWidths) {
  const struct {
    int before;
    int after;
  } states[] = {{0, 1}, {1, 3}, {2, 3}, {3, 3}};
  for (const auto& s : states) {
    OsmNodeRecord node;
    ASSERT_TRUE(SetNodePosition(node, -5, 7));
    if (s.before & 1) node.x |= kOsmUseMark;
    if (s.before & 2) node.y |= kOsmUseMark;
    BumpNodeUse(node);
    EXPECT_EQ(OsmNodeUse(node), s.after) << s.before;
    EXPECT_EQ(OsmNodeX(node), -5);
    EXPECT_EQ(OsmNodeY(node), 7);
  }
  OsmNodeRecord node;
  node.x = kOsmUseMark;
  EXPECT_TRUE(SetNodePosition(node, 0x3FFFFFFF, -0x40000000));
  EXPECT_EQ(OsmNodeUse(node), 1);
  EXPECT_EQ(OsmNodeX(node), 0x3FFFFFFF);
  EXPECT_EQ(OsmNodeY(node), -0x40000000);
  EXPECT_FALSE(SetNodePosition(node, 0x40000000, 0));
  EXPECT_FALSE(SetNodePosition(node, 0, -0x40000001));
  EXPECT_EQ(OsmNodeX(node), 0x3FFFFFFF);

  node.link = 10;
  node.next = 20;
  EXPECT_EQ(SameNeighbours(node, 10, 20), 1);
  EXPECT_EQ(SameNeighbours(node, 20, 10), 1);
  EXPECT_EQ(SameNeighbours(node, 10, 21), 0);

  OsmWayRecord way;
  way.object = 0x02;  // broken
  EXPECT_TRUE(SetWayObject(way, 60160));
  EXPECT_EQ(OsmWayObjectValue(way), 60160u);
  EXPECT_EQ(way.object & 0x03u, 0x03u);
  EXPECT_TRUE(SetWayObject(way, 0));
  EXPECT_EQ(way.object & 0x03u, 0x02u);
  EXPECT_FALSE(SetWayObject(way, 0x1000000));
  EXPECT_TRUE(SetWayContour(way, 0xFFFFFF));
  EXPECT_FALSE(SetWayContour(way, 0x1000000));
}

TEST(OsmRecordsTest, OrdersByUnsignedIdAndByPosition) {
  OsmNodeRecord low, high;
  low.id = 5;
  high.id = 0x100000000ull;
  EXPECT_LT(CompareById(low, high), 0);
  EXPECT_GT(CompareById(high, low), 0);
  SetNodePosition(low, 3, 9);
  SetNodePosition(high, 3, 2);
  high.y |= kOsmUseMark;  // marks are left out
  EXPECT_GT(CompareNodePositions(low, high), 0);
  SetNodePosition(high, 3, 9);
  EXPECT_EQ(CompareNodePositions(low, high), 0);
}

// Ids are signed 64-bit numbers; a negative one keeps its two's complement,
// which no id of the range shares, and one beyond the range stops the load.
TEST(OsmAttributesTest, IdsAndRefs) {
  const char* node[] = {"id", "9223372036854775807", "lat", "1", nullptr};
  EXPECT_EQ(ReadIdAttribute(node), 9223372036854775807ull);
  const char* negative[] = {"id", "-9223372036854775808", nullptr};
  EXPECT_EQ(ReadIdAttribute(negative), 9223372036854775808ull);
  EXPECT_EQ(OsmParseId("-5"), 18446744073709551611ull);
  for (const char* beyond : {"9223372036854775808", "18446744073709551615", "18446744073709551617",
                             "-9223372036854775809", "123456789012345678901234567890"})
    EXPECT_THROW(OsmParseId(beyond), osm_detail::OsmStop) << beyond;
  const char* none[] = {"ID", "5", nullptr};
  EXPECT_EQ(ReadIdAttribute(none), 0u);
  std::uint64_t ref = 0;
  const char* nd[] = {"ref", "4294967301", nullptr};
  EXPECT_EQ(ReadRefAttribute(nd, &ref), 1);
  EXPECT_EQ(ref, 4294967301ull);
  EXPECT_EQ(ReadRefAttribute(none, &ref), 0);
}

std::vector<std::pair<std::string, std::int32_t>> g_starts;
int g_steps = 0;
int recordStart(const char* caption, std::int32_t total) {
  g_starts.emplace_back(caption, total);
  return 0;
}
int recordStep() { return ++g_steps; }

TEST(OsmProgressTest, LargeTotalsAreScaledDown) {
  ConversionJob job;
  job.progressStart = recordStart;
  job.progressStep = recordStep;
  OsmProgress progress(job);
  const std::uint64_t total = (1ull << 32) + 5;
  OsmProgressStart(progress, "Processing OSM I ...", total);
  ASSERT_EQ(g_starts.size(), 1u);
  EXPECT_EQ(static_cast<std::uint64_t>(g_starts[0].second), total / 4);
  for (int i = 0; i < 12; ++i) OsmProgressStep(progress);
  EXPECT_EQ(g_steps, 3);
  // The divisor stays for the next pass.
  OsmProgressStart(progress, "Processing OSM II ...", 100);
  EXPECT_EQ(g_starts[1].second, 25);
}

class ReserveRowsTest : public import_test::ImportTest {};

TEST_F(ReserveRowsTest, RowsComeInWholeStepsAboveTheCount) {
  ASSERT_NE(cityPlan(), nullptr);
  std::string error;
  _chart_* chart = ConvCreateWorkChart(47, 9, 47, 10000, 1000, 64003, 0, 0, 0, 0, "rows.dcf", error);
  ASSERT_NE(chart, nullptr) << error;
  ASSERT_EQ(ReserveObjectRows(chart->featureTable, 256), 1);
  EXPECT_EQ(chart->featureTable->rowCount, 512);
  ASSERT_EQ(ReserveObjectRows(chart->featureTable, 255), 1);
  EXPECT_EQ(chart->featureTable->rowCount, 256);
  EXPECT_EQ(ch_FeatureCount(chart->featureTable), 0);
  Load_CloseChart(chart);
}

}  // namespace

namespace osm_store_lookup_test {

// The node table is looked up by id, the record after the last one found
// tried first: whatever the spread of the ids (even, in far apart clusters as
// in copies of one file, growing fast, near the top of 64 bits) and the order
// of the lookups, every id is found where it is and an id between two is not.
TEST(OsmNodeLookupTest, EveryIdIsFoundWhateverTheirSpread) {
  ConversionJob job;
  osm_detail::OsmReader reader(job, 0);
  const auto clusters = [](std::uint64_t i) { return (i / 1000) * 10000000000ull + 1 + (i % 1000) * 3; };
  const auto growing = [](std::uint64_t i) { return i * i * i + i; };
  const auto nearTop = [](std::uint64_t i) { return 0xFFFFFFFFFFFF0000ull + i * 2; };
  const auto even = [](std::uint64_t i) { return 7 + i * 5; };
  const std::function<std::uint64_t(std::uint64_t)> spreads[] = {even, clusters, growing, nearTop};
  for (std::size_t s = 0; s < std::size(spreads); ++s) {
    for (const std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(17), std::size_t(5000)}) {
      reader.nodes.assign(count, OsmNodeRecord{});
      for (std::size_t i = 0; i < count; ++i) reader.nodes[i].id = spreads[s](i);
      // Looked up in an order that the guess of the next record never serves.
      for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = (k * 7919) % count;
        const std::uint64_t id = reader.nodes[i].id;
        EXPECT_EQ(reader.findNode(id), &reader.nodes[i]) << s << " " << count << " " << i;
        if (i + 1 < count && reader.nodes[i + 1].id > id + 1) {
          EXPECT_EQ(reader.findNode(id + 1), nullptr) << s << " " << i;
        }
      }
      if (count > 0) {
        EXPECT_EQ(reader.findNode(reader.nodes.front().id - 1), nullptr) << s;
        EXPECT_EQ(reader.findNode(reader.nodes.back().id + 1), nullptr) << s;
      }
    }
  }
}

// The search outward from a starting index answers as a halving of the
// whole table would, from every start (before, inside and past the table)
// and for every id: present, repeated, in a gap, below and above them all.
TEST(OsmNodeLookupTest, TheSearchFromAStartFindsWhatTheWholeTableSearchFinds) {
  const std::vector<std::vector<std::uint64_t>> tables = {
      {}, {5}, {5, 5, 5}, {2, 4, 4, 9, 10, 10, 10, 15, 40, 41, 100, 100, 101, 250, 251, 252, 600}};
  for (const auto& ids : tables) {
    osm_detail::OsmNodeTable nodes(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) nodes[i].id = ids[i];
    for (std::size_t near = 0; near <= ids.size() + 2; ++near) {
      for (std::uint64_t id = 0; id <= 610; ++id) {
        const auto expected = static_cast<std::size_t>(std::lower_bound(ids.begin(), ids.end(), id) - ids.begin());
        ASSERT_EQ(osm_detail::firstNodeNotBelow(nodes, id, near), expected)
            << ids.size() << " nodes, from " << near << ", id " << id;
      }
    }
  }
}

// Nodes at one position link to the first of them in the table (the others'
// `next` is its index + 1): groups of one to seven nodes, shuffled through a
// table long enough that groups fall across the ranges the threads take.
TEST(OsmTwinNodesTest, NodesAtOnePositionLinkToTheFirstOnAnyNumberOfThreads) {
  constexpr std::size_t kCount = 200000;
  std::vector<std::pair<std::int32_t, std::int32_t>> positions;
  for (std::int32_t group = 0; positions.size() < kCount; ++group) {
    for (std::int32_t k = 0; k <= group % 7 && positions.size() < kCount; ++k)
      positions.emplace_back(group % 1000 - 500, group / 1000 - 100);
  }
  std::vector<std::size_t> slot(kCount);
  for (std::size_t i = 0; i < kCount; ++i) slot[i] = (i * 7919) % kCount;  // 7919 is prime to kCount
  std::map<std::pair<std::int32_t, std::int32_t>, std::size_t> first;
  for (std::size_t i = 0; i < kCount; ++i) {
    const auto at = first.emplace(positions[i], slot[i]).first;
    at->second = std::min(at->second, slot[i]);
  }
  for (const unsigned threads : {1u, 4u}) {
    ConversionJob job;
    osm_detail::OsmReader reader(job, 0);
    reader.threads = threads;
    reader.nodes.assign(kCount, OsmNodeRecord{});
    for (std::size_t i = 0; i < kCount; ++i)
      ASSERT_TRUE(SetNodePosition(reader.nodes[slot[i]], positions[i].first, positions[i].second));
    for (std::size_t i = 0; i < kCount; ++i) {
      OsmNodeRecord& node = reader.nodes[i];
      node.link = node.next = 99;  // left by an earlier pass
      for (std::size_t use = 0; use < i % 3; ++use) BumpNodeUse(node);
    }
    osm_detail::linkTwinNodes(reader);
    std::size_t linked = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
      const std::size_t head = first.at(positions[i]);
      const OsmNodeRecord& node = reader.nodes[slot[i]];
      ASSERT_EQ(node.next, slot[i] == head ? 0u : head + 1) << threads << " threads, node " << slot[i];
      ASSERT_EQ(node.link, 0u);
      linked += node.next != 0;
    }
    EXPECT_EQ(linked, kCount - first.size());
  }
}

}  // namespace osm_store_lookup_test
