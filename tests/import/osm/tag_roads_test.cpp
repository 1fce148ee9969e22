// Roads from highway ways, and the values of turn-restriction relations.

#include <gtest/gtest.h>

#include "tests/import/osm/osm_mapping_fixture.h"

namespace {

using osm_test::MappingTest;
using osm_test::Tags;

// Each case checks one attribute of one road. Several tag sets appear twice because they affect
// two attributes, such as lanes=3 with one backward giving 2 in 17510 and 1 in 17533.
TEST_F(MappingTest, RoadAttributes) {
  const struct {
    const char* name;
    Tags tags;
    int code;
    // An empty value demands that the attribute is absent, which differs from a stored 0.
    std::optional<std::int64_t> value;
  } cases[] = {
      {"motorway with oneway=no", {{"highway", "motorway"}, {"oneway", "no"}}, 1704, std::nullopt},
      {"motorway alone", {{"highway", "motorway"}}, 1704, 1},
      {"oneway=-1", {{"highway", "residential"}, {"oneway", "-1"}}, 1704, 2},
      {"oneway=yes", {{"highway", "residential"}, {"oneway", "yes"}}, 1704, 1},
      {"50 mph", {{"highway", "primary"}, {"maxspeed", "50 mph"}}, 17534, 80},
      {"50 mph speed", {{"highway", "primary"}, {"maxspeed", "50 mph"}}, 60407, 80},
      {"10 knots", {{"highway", "primary"}, {"maxspeed", "10 knots"}}, 17534, 19},
      {"no maximum", {{"highway", "primary"}, {"maxspeed", "none"}}, 17534, std::nullopt},
      {"default speed stays", {{"highway", "primary"}, {"maxspeed", "none"}}, 60407, 80},
      {"lanes forward", {{"highway", "primary"}, {"lanes", "3"}, {"lanes:backward", "1"}}, 17510, 2},
      {"lanes backward", {{"highway", "primary"}, {"lanes", "3"}, {"lanes:backward", "1"}}, 17533, 1},
      {"lanes alone", {{"highway", "primary"}, {"lanes", "2"}}, 17510, 2},
      {"lanes alone no backward", {{"highway", "primary"}, {"lanes", "2"}}, 17533, std::nullopt},
      {"maxweight 40 does not fit", {{"highway", "primary"}, {"maxweight", "40"}}, 17511, std::nullopt},
      {"maxweight 3.5", {{"highway", "primary"}, {"maxweight", "3.5"}}, 17511, 3500},
      {"roundabout link", {{"highway", "motorway_link"}, {"junction", "roundabout"}}, 1697, 1},
      {"link", {{"highway", "motorway_link"}}, 1697, 3},
      {"road class", {{"highway", "secondary"}}, 17508, 10},
      {"unnamed service", {{"highway", "service"}}, 17508, 5},
      {"named service", {{"highway", "service"}, {"name", "Hof"}}, 17508, 4},
      {"track grade 2", {{"highway", "track"}, {"tracktype", "grade2"}}, 60407, 10},
      {"track grade 4", {{"highway", "track"}, {"tracktype", "grade4"}}, 60407, 5},
      {"named bridleway", {{"highway", "bridleway"}, {"name", "Reitweg"}}, 17508, 14},
  };
  for (const auto& c : cases) {
    // Speeds are converted and rounded to whole km/h: 50 mph is 80.47 and gives 80, 10 knots is
    // 18.52 and gives 19. Weights are stored in thousandths, so 3.5 becomes 3500, while 40 would
    // need 40000 and is left out.
    const auto road = run(kOsmKindWay, c.tags);
    ASSERT_EQ(classes(road), std::vector<int>{60160}) << c.name;
    // Explicit tags override what the class implies: a motorway is one-way by itself but not with
    // oneway=no, and a roundabout replaces the link value 3 by 1. A name can change the class too,
    // as with service roads, 5 without and 4 with.
    EXPECT_EQ(integer(road[0].row, c.code), c.value) << c.name;
  }
}

TEST_F(MappingTest, RoadListsLabelsAndUnknownKeys) {
  const auto privateRoad = run(kOsmKindWay, {{"highway", "residential"}, {"access", "private"}});
  EXPECT_EQ(bytes(privateRoad[0].row, 17509), (std::vector<int>{9, 10, 11, 12}));
  // The toll code 2 comes before the four access codes although the mapping gathers them from
  // different tags; the comparison is by order, so the list has to stay ascending.
  const auto toll = run(kOsmKindWay, {{"highway", "residential"}, {"toll", "yes"}, {"access", "private"}});
  EXPECT_EQ(bytes(toll[0].row, 17509), (std::vector<int>{2, 9, 10, 11, 12}));
  const auto path = run(kOsmKindWay, {{"highway", "path"}, {"foot", "yes"}, {"tracktype", "grade3"}, {"tunnel", "yes"}});
  EXPECT_EQ(bytes(path[0].row, 17537), (std::vector<int>{1, 2, 4}));

  // The label joins the name and the references with a slash and separates the references by
  // commas, dropping their blanks: "A 1" and "E 45" become "/A1,E45".
  const auto main = run(kOsmKindWay, {{"highway", "primary"}, {"name", "Main St"}, {"ref", "A 1"}, {"int_ref", "E 45"}});
  EXPECT_EQ(text(main[0].row, 60030), "Main St/A1,E45");
  // A slash inside the name would look like that separator, so it is turned into a backslash.
  const auto slash = run(kOsmKindWay, {{"highway", "primary"}, {"name", "Ober/Unter"}});
  EXPECT_EQ(text(slash[0].row, 60030), "Ober\\Unter");
  // The label takes name:en when the name is in another script, and the original text is kept
  // beside it in 60020.
  const auto foreign = run(kOsmKindWay, {{"highway", "primary"}, {"name", "本町"}, {"name:en", "Honcho"}});
  EXPECT_EQ(text(foreign[0].row, 60030), "Honcho");
  EXPECT_EQ(text(foreign[0].row, 60020), "本町");
  const auto layered = run(kOsmKindWay, {{"highway", "primary"}, {"layer", "1"}});
  EXPECT_EQ(text(layered[0].row, 102), "layer=1");
  EXPECT_EQ(text(layered[0].row, 300), "r1");
  EXPECT_EQ(integer(layered[0].row, 61230), 10);

  // Verbose brings the warnings into the log, and sorind keeps the source tags in 148; both are
  // checked below.
  const std::uint32_t options = osm_test::kAllFamilies | kOsmOptVerbose | kOsmOptSorind;
  const auto first = run(kOsmKindWay, {{"highway", "residential"}, {"surface", "asphalt"}}, options);
  const auto second = run(kOsmKindWay, {{"highway", "residential"}, {"surface", "gravel"}}, options);
  int warnings = 0;
  // The log spans both runs, and each matching line adds one to the count.
  for (const auto& line : m_log.lines) warnings += line.find("unknown highway attribute 'surface'") != std::string::npos;
  // Each run uses a fresh mapping, so each warns once; within one load it is once.
  EXPECT_EQ(warnings, 2);
  // An attribute reported as unknown is not lost: it still appears in the kept source tags.
  EXPECT_EQ(text(first[0].row, 148), "highway=residential;surface=asphalt;");
  EXPECT_EQ(text(second[0].row, 148), "highway=residential;surface=gravel;");
}

// Some highway values become a line of class 501 with its own drawing style. A bridleway does so
// only without a name; a named one is a road, as RoadAttributes checks.
TEST_F(MappingTest, PlainLinesInsteadOfRoads) {
  const auto bridleway = run(kOsmKindWay, {{"highway", "bridleway"}});
  ASSERT_EQ(classes(bridleway), std::vector<int>{501});
  EXPECT_EQ(text(bridleway[0].row, 1655), "##r787878");
  EXPECT_EQ(integer(bridleway[0].row, 17538), 11);
  EXPECT_EQ(integer(bridleway[0].row, 1653), 80);
  const auto construction = run(kOsmKindWay, {{"highway", "construction"}});
  ASSERT_EQ(classes(construction), std::vector<int>{501});
  EXPECT_EQ(text(construction[0].row, 1655), "#rb2beb2 w120 p300:200");
  int dry = 0;
  // A value no road class knows: counted as a road, made as nothing.
  OsmTagList list;
  // The mapping is called directly so that the two counts can differ: the dry run reports 1 and
  // the creating run 0. This is the one difference the comparison over the whole extract allows
  // for.
  list.Add("highway", "bus_stop");
  OsmMapping mapping(m_job, list, osm_test::kAllFamilies);
  mapping.chart = m_chart;
  mapping.dictionary = m_dictionary;
  std::vector<std::uint32_t> entries;
  dry = MakeElementObjects(mapping, kOsmKindWay, entries, "way", 1, false);
  EXPECT_EQ(dry, 1);
  // The creating call starts from an empty list, as the dry one did, so the dry entry cannot mix
  // with its result.
  entries.clear();
  EXPECT_EQ(MakeElementObjects(mapping, kOsmKindWay, entries, "way", 1, true), 0);
}

TEST_F(MappingTest, UnknownKeysAreWarnedOncePerLoad) {
  OsmTagList list;
  // The mapping sits outside the loop because it remembers which keys were reported; a new one for
  // each element would warn three times.
  OsmMapping mapping(m_job, list, osm_test::kAllFamilies | kOsmOptVerbose);
  mapping.chart = m_chart;
  mapping.dictionary = m_dictionary;
  for (int i = 0; i < 3; ++i) {
    // The mapping was built over this list, so the next element's tags are put into the same
    // object.
    list.Clear();
    list.Add("highway", "residential");
    list.Add("smoothness", "good");
    std::vector<std::uint32_t> entries;
    MakeElementObjects(mapping, kOsmKindWay, entries, "way", 1, true);
  }
  int warnings = 0;
  for (const auto& line : m_log.lines) warnings += line.find("unknown highway attribute 'smoothness'") != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

// Codes come in pairs, the "no" form even and the "only" form one higher, as 16 and 17 for
// u-turns. Letter case is ignored after the prefix but not in it: "no_Left_Turn" gives 2,
// "No_left_turn" is unknown.
TEST_F(MappingTest, RestrictionValues) {
  const struct {
    const char* value;
    std::uint32_t code;  // 0: unknown
  } cases[] = {{"no_left_turn", 2},     {"only_left_turn", 3}, {"no_right_turn", 4},  {"only_right_turn", 5},
               {"no_straight_on", 8},   {"only_straight_on", 9}, {"no_u_turn", 16},    {"only_u_turn", 17},
               {"no_Left_Turn", 2},     {"No_left_turn", 0},   {"no_entry", 0},       {"", 0}};
  for (const auto& c : cases) {
    OsmTagList list;
    list.Add("restriction", c.value);
    // The extra name and the unknowns option tempt the mapping to make a default object; an
    // unknown restriction must report switched off instead.
    list.Add("name", "ignored when unknown");
    OsmMapping mapping(m_job, list, osm_test::kAllFamilies | kOsmOptUnknowns);
    std::vector<std::uint32_t> entries;
    const int result = ClassifyElementTags(mapping, kOsmKindRelation, entries, false);
    if (c.code == 0) {
      EXPECT_EQ(result, kOsmSwitchedOff) << c.value;
    } else {
      ASSERT_EQ(entries.size(), 1u) << c.value;
      // The mark is combined with the code in the entry's value, which keeps a restriction apart
      // from a plain object class.
      EXPECT_EQ(osmEntryValue(entries[0]), kOsmRestrictionMark | c.code) << c.value;
    }
  }
  EXPECT_STREQ(RestrictionText(kOsmRestrictionMark | 2), "no left");
  EXPECT_STREQ(RestrictionText(kOsmRestrictionMark | 17), "u-turn only");
  // 5 is the code of only_right_turn, but without the mark it is not taken for a restriction, so
  // the text is empty.
  EXPECT_STREQ(RestrictionText(5), "");
  // The creating run turns the restriction into a marker of line kind whose 148 holds its own row
  // number counted from one.
  const auto marker = run(kOsmKindRelation, {{"restriction", "no_left_turn"}});
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_EQ(marker[0].kind, kChKindLine);
  EXPECT_EQ(text(marker[0].row, 148), std::to_string(marker[0].row + 1));
  EXPECT_EQ(integer(marker[0].row, 1675), 1);
}

}  // namespace
