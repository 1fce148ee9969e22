// Multipolygon relations of a file of hard cases, loaded with all families on,
// against the areas osmium-tool's area assembler makes of them (counts
// written by tests/data/make/make_osm_area_counts.sh): each relation keeps as
// many outer rings and holes, or stands in the table of known differences
// with the rule that makes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "chart/model/attr_list.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "tests/import/osm/osm_file_fixture.h"

namespace {

using osm_test::OsmFileTest;

struct RingCounts {
  int outers = 0;
  int holes = 0;
  bool operator==(const RingCounts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RingCounts& c) {
  return out << c.outers << " outer(s), " << c.holes << " hole(s)";
}

// relation id -> counts, one "relation outers holes" a line.
std::map<std::uint64_t, RingCounts> assemblerCounts(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::map<std::uint64_t, RingCounts> counts;
  std::uint64_t id = 0;
  RingCounts c;
  while (in >> id >> c.outers >> c.holes) counts[id] = c;
  return counts;
}

std::string sourceOf(ChFeature* f) {
  std::uint8_t type = 0;
  const auto* text = reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), 129, &type));
  return text ? text : "";
}

// Relations where our rings differ from the assembler's on purpose.
struct KnownDifference {
  const char* name;
  std::uint64_t relation;
  RingCounts ours;
  const char* rule;
};

const KnownDifference kDifferences[] = {
    {"TouchingInnerWaysStayTwoHoles", 19, {1, 2},
     "each closed inner way becomes a hole of its own; two that share a side are not merged, while the "
     "assembler drops the shared side and makes one hole of both"},
};

class MultipolygonCasesTest : public OsmFileTest {
 protected:
  // Source of each area object -> its area index.
  std::multimap<std::string, std::int32_t> areasBySource() {
    std::multimap<std::string, std::int32_t> areas;
    for (ChFeature* f = ch_NextFeature(m_chart->featureTable, nullptr); f; f = ch_NextFeature(m_chart->featureTable, f)) {
      const ChElementRef* ref = ch_GetFeatureGeomRef(f);
      if (ref && (chRefBits(*ref) & 0x0F) == kChKindArea) areas.emplace(sourceOf(f), chRefIndex(*ref));
    }
    return areas;
  }

  // The areas of the objects a relation gave.
  RingCounts ours(const std::multimap<std::string, std::int32_t>& areas, std::uint64_t relation) {
    std::set<std::int32_t> found;
    for (auto [it, end] = areas.equal_range("rel=" + std::to_string(relation)); it != end; ++it)
      found.insert(it->second);
    RingCounts c;
    for (const std::int32_t area : found) {
      ++c.outers;
      c.holes += m_chart->topology.tables->areas.records[area].refCount - 1;
    }
    return c;
  }
};

TEST_F(MultipolygonCasesTest, RingsAndHolesMatchTheAreaAssembler) {
  const auto path = kwtest::testDataDir() / "osm" / "multipolygon-cases.osm";
  const auto expected = assemblerCounts(kwtest::testDataDir() / "osm" / "multipolygon-cases-areas.txt");
  ASSERT_EQ(expected.size(), 40u);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(load(text, 0x4 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10, nullptr, "cases.osm", 10000), 1);
  EXPECT_EQ(fatalLine(), "");
  const auto areas = areasBySource();
  for (const auto& [relation, theirs] : expected) {
    const RingCounts mine = ours(areas, relation);
    const auto known = std::find_if(std::begin(kDifferences), std::end(kDifferences),
                                    [&](const KnownDifference& d) { return d.relation == relation; });
    if (known == std::end(kDifferences)) {
      EXPECT_EQ(mine, theirs) << "relation " << relation;
      continue;
    }
    SCOPED_TRACE(std::string(known->name) + ": " + known->rule);
    EXPECT_EQ(mine, known->ours) << "relation " << relation;
    EXPECT_NE(known->ours, theirs) << "relation " << relation << " no longer differs";
  }
}

}  // namespace
