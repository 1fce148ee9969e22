// The tag mapping: dispatch and common attributes, points, other lines and
// areas, buildings and address points. Every case runs dry and creating.

#include <gtest/gtest.h>

#include "tests/import/osm/osm_mapping_fixture.h"

// The reader's rules and tests/data/osm/added_tag_rule.txt (made by the build).
const OsmTagRules& AddedOsmTagRules();

namespace {

using osm_test::Made;
using osm_test::MappingTest;
using osm_test::Tags;

// Unknowns are not part of this set: the default objects below appear only once kOsmOptUnknowns is
// added.
constexpr std::uint32_t kAll = osm_test::kAllFamilies;
constexpr int kNode = kOsmKindNode;
constexpr int kWay = kOsmKindWay;
constexpr int kRelation = kOsmKindRelation;

// An element can come out empty for two reasons, a family switched off or no rule matching, and
// only the second may fall back to a default object.
TEST_F(MappingTest, DispatchGatesAndDefaultObjects) {
  int dry = 0;
  // The shop is recognised but its family is off. The unknowns option must not turn it into a
  // default point, in the dry run or the creating one.
  EXPECT_TRUE(run(kNode, {{"shop", "bakery"}}, (kAll & ~kOsmOptPoi) | kOsmOptUnknowns, nullptr, &dry).empty());
  EXPECT_EQ(dry, 0);  // the element yields no entries
  {
    // The object list is empty in either case, so classification is called directly to see the
    // return code that tells a switched-off element from an unmatched one.
    OsmTagList list;
    list.Add("shop", "bakery");
    OsmMapping mapping(m_job, list, (kAll & ~kOsmOptPoi) | kOsmOptUnknowns);
    std::vector<std::uint32_t> entries;
    EXPECT_EQ(ClassifyElementTags(mapping, kNode, entries, false), kOsmSwitchedOff);
  }
  const auto area = run(kWay, {{"area", "yes"}}, kAll | kOsmOptUnknowns);
  ASSERT_EQ(area.size(), 1u);
  EXPECT_EQ(area[0].objectClass, 500);
  EXPECT_EQ(area[0].kind, kChKindArea);
  EXPECT_EQ(integer(area[0].row, 1675), 1);
  const auto line = run(kWay, {{"note", "x"}}, kAll | kOsmOptUnknowns | kOsmOptSorind);
  ASSERT_EQ(line.size(), 1u);
  EXPECT_EQ(line[0].objectClass, 501);
  // With the sorind option the source tags are kept as key=value pairs, each closed by a
  // semicolon, even for a default object.
  EXPECT_EQ(text(line[0].row, 148), "note=x;");
  // The same tags as the first area above, without the unknowns option, give nothing.
  EXPECT_TRUE(run(kWay, {{"area", "yes"}}, kAll).empty());
  EXPECT_EQ(classes(run(kNode, {{"foo", "bar"}}, kAll | kOsmOptUnknowns)), std::vector<int>{502});
  EXPECT_EQ(classes(run(kRelation, {{"type", "site"}}, kAll | kOsmOptUnknowns)), std::vector<int>{500});
  EXPECT_TRUE(run(kWay, {{"building:part", "no"}}, kAll).empty());
}

// The negative cases equal the distance of the layer from -6: -2 gives 4, -6 gives 0 and -7 gives
// 1. Layers 0 and 2 leave the road's own 115 untouched.
TEST_F(MappingTest, NegativeLayersSinkLinesAndAreas) {
  const struct {
    const char* layer;
    std::int64_t priority;
  } cases[] = {{"-2", 4}, {"-7", 1}, {"-6", 0}, {"2", 115}, {"0", 115}};
  for (const auto& c : cases) {
    const auto road = run(kWay, {{"highway", "secondary"}, {"layer", c.layer}});
    ASSERT_EQ(road.size(), 1u) << c.layer;
    EXPECT_EQ(integer(road[0].row, 1653), c.priority) << c.layer;
  }
  // A lower class priority stays.
  const auto park = run(kWay, {{"landuse", "allotments"}, {"layer", "-2"}});
  // Layer -2 alone would give 4, as for the road above, but that would raise this area from 1, so
  // the smaller number wins.
  EXPECT_EQ(integer(park[0].row, 1653), 1);
}

TEST_F(MappingTest, CommonAttributesAndNames) {
  // The blanks around the name are part of the case: the stored text must be trimmed, with the
  // accented letter intact.
  const auto cafe = run(kNode, {{"amenity", "cafe"}, {"name", "  Café Vaduz "}, {"phone", "+423 1"}}, kAll | kOsmOptSorind);
  ASSERT_EQ(cafe.size(), 1u);
  EXPECT_EQ(integer(cafe[0].row, 1703), 26);
  EXPECT_EQ(text(cafe[0].row, 129), "nod=123");
  EXPECT_EQ(text(cafe[0].row, 17501), "Café Vaduz");
  EXPECT_EQ(text(cafe[0].row, 17502), "+423 1");
  EXPECT_EQ(integer(cafe[0].row, 1653), 906);
  // The prefix of attribute 129 follows the element kind, so a node, a way and a relation with the
  // same number, 123, stay distinguishable.
  const auto way = run(kWay, {{"landuse", "forest"}});
  EXPECT_EQ(text(way[0].row, 129), "way=123");
  const auto relation = run(kRelation, {{"landuse", "forest"}});
  EXPECT_EQ(text(relation[0].row, 129), "rel=123");

  // A name in another script moves to 60020 when name:en or int_name can supply the main label in
  // 60010. With neither, the original stays in 60010 and 60020 gets the marker ~?~ instead.
  const auto english = run(kWay, {{"landuse", "forest"}, {"name", "森林"}, {"name:en", "Forest"}});
  EXPECT_EQ(text(english[0].row, 60010), "Forest");
  EXPECT_EQ(text(english[0].row, 60020), "森林");
  const auto rejected = run(kWay, {{"landuse", "forest"}, {"name", "森林"}});
  EXPECT_EQ(text(rejected[0].row, 60010), "森林");
  EXPECT_EQ(text(rejected[0].row, 60020), "~?~");
  const auto international = run(kWay, {{"landuse", "forest"}, {"name", "森林"}, {"int_name", "Shinrin"}});
  EXPECT_EQ(text(international[0].row, 60010), "Shinrin");
  EXPECT_EQ(text(international[0].row, 60020), "森林");
}

// Whole class lists are compared, so a case fails on an extra object as well as on a missing one;
// an empty list means the tags must make nothing.
TEST_F(MappingTest, PointObjects) {
  const struct {
    const char* name;
    Tags tags;
    std::vector<int> classes;
  } cases[] = {
      {"pitch canoe", {{"leisure", "pitch"}, {"sport", "canoe"}}, {18117}},
      {"sports centre without sport", {{"leisure", "sports_centre"}}, {18124}},
      {"Chalet is no hotel", {{"tourism", "Chalet"}}, {}},
      {"chalet", {{"tourism", "chalet"}}, {18007}},
      {"HOTEL", {{"tourism", "HOTEL"}}, {18007}},
      {"memorial and artwork", {{"historic", "memorial"}, {"tourism", "artwork"}}, {18055}},
      {"memorial alone", {{"historic", "memorial"}}, {18055}},
      {"worship without religion", {{"amenity", "place_of_worship"}}, {18069}},
      {"russian orthodox", {{"amenity", "place_of_worship"}, {"religion", "christian"}, {"denomination", "russian_orthodox"}}, {18024}},
      {"misspelt orthodox", {{"amenity", "place_of_worship"}, {"religion", "christian"}, {"denomination", "rissian_orthodox"}}, {18024}},
      {"other christian", {{"amenity", "place_of_worship"}, {"religion", "christian"}}, {18229}},
      {"unknown shop", {{"shop", "nonsense"}}, {}},
      {"border control", {{"barrier", "border_control"}}, {18251}},
      {"subway station", {{"railway", "station"}, {"station", "subway"}}, {18057}},
      {"traffic signals", {{"highway", "traffic_signals"}}, {18164}},
  };
  // Matching of letter case differs by value: HOTEL is accepted, Chalet is not. Memorial plus
  // artwork makes one object, not two. Both orthodox spellings reach 18024, other Christian places
  // 18229, and a place of worship without a religion falls back to 18069.
  for (const auto& c : cases) EXPECT_EQ(classes(run(kNode, c.tags)), c.classes) << c.name;

  const auto laundry = run(kNode, {{"shop", "laundry"}});
  ASSERT_EQ(laundry.size(), 1u);
  // The attribute is read as raw bytes, so its presence is checked before indexing. It holds
  // 16-bit numbers with the low byte first: bytes 1, 0, 185, 0 read as 1 and 185.
  const std::uint8_t* subKinds = value(laundry[0].row, 20000);
  ASSERT_NE(subKinds, nullptr);
  EXPECT_EQ(subKinds[0] | (subKinds[1] << 8), 1);
  EXPECT_EQ(subKinds[2] | (subKinds[3] << 8), 185);
}

// A label needs a text and a known place value: the hamlet without a name and the named island
// both yield nothing.
TEST_F(MappingTest, PlaceLabels) {
  const auto city = run(kNode, {{"place", "city"}, {"name", "Vaduz"}, {"admin_level", "4"}});
  ASSERT_EQ(city.size(), 1u);
  EXPECT_EQ(city[0].objectClass, 1667);
  EXPECT_EQ(integer(city[0].row, 17532), 4);
  EXPECT_EQ(integer(city[0].row, 1653), 504);
  EXPECT_EQ(integer(city[0].row, 61230), 11);
  EXPECT_EQ(real(city[0].row, 1661), 10.0);
  EXPECT_EQ(bytes(city[0].row, 1671), (std::vector<int>{1, 5}));
  EXPECT_EQ(text(city[0].row, 300), "place=city");
  EXPECT_EQ(text(city[0].row, 1656), "#353535");
  // Level 4 above is stored as it is, while 12 comes out as 6, so the attribute is not a plain
  // copy of the tag.
  const auto twelve = run(kNode, {{"place", "city"}, {"name", "Vaduz"}, {"admin_level", "12"}});
  EXPECT_EQ(integer(twelve[0].row, 17532), 6);
  // With no name tag, place_name supplies the label, which is enough for the object to be made.
  const auto byPlaceName = run(kNode, {{"place", "hamlet"}, {"place_name", "Steg"}});
  EXPECT_EQ(text(byPlaceName[0].row, 17501), "Steg");
  EXPECT_TRUE(run(kNode, {{"place", "hamlet"}}).empty());
  EXPECT_TRUE(run(kNode, {{"place", "island"}, {"name", "X"}}).empty());
}

TEST_F(MappingTest, RoadPointsAndBarriers) {
  // A camera takes a plain number but leaves the limit out when a unit follows. Roads differ:
  // there 50 mph is converted to 80.
  const auto camera = run(kNode, {{"highway", "speed_camera"}, {"maxspeed", "30 mph"}});
  ASSERT_EQ(camera.size(), 1u);
  EXPECT_FALSE(has(camera[0].row, 1709));
  EXPECT_EQ(integer(camera[0].row, 61230), 26);
  const auto metric = run(kNode, {{"highway", "speed_camera"}, {"maxspeed", "80"}});
  EXPECT_EQ(integer(metric[0].row, 1709), 80);
  const auto bollard = run(kNode, {{"barrier", "bollard"}});
  ASSERT_EQ(bollard.size(), 1u);
  // Barriers share marker class 1666 with turn restrictions; the text in 102 tells this one to be
  // a barrier.
  EXPECT_EQ(bollard[0].objectClass, 1666);
  EXPECT_EQ(text(bollard[0].row, 102), "## barrier");
  // Attribute 148 of a marker holds its own row number counted from one, so row 0 is written as
  // "1". Restriction markers follow the same rule.
  EXPECT_EQ(text(bollard[0].row, 148), std::to_string(bollard[0].row + 1));
  EXPECT_EQ(integer(bollard[0].row, 1675), 1);
  EXPECT_FALSE(has(bollard[0].row, 1653));
}

// The cases pin which tag wins when several match: riverbank with water, or a tower that is also a
// building, makes a single area. Some tags add a point to the area, such as a name on a park.
TEST_F(MappingTest, LinesAndAreas) {
  const struct {
    const char* name;
    int kind;
    Tags tags;
    std::vector<int> classes;
  } cases[] = {
      {"rail in a tunnel", kWay, {{"railway", "rail"}, {"tunnel", "yes"}}, {}},
      {"rail not in a tunnel", kWay, {{"railway", "rail"}, {"tunnel", "no"}}, {10276}},
      {"riverbank and water", kWay, {{"waterway", "riverbank"}, {"natural", "water"}}, {60390}},
      {"lagoon", kWay, {{"natural", "water"}, {"water", "Lagoon"}}, {60370}},
      {"unnamed park", kWay, {{"leisure", "park"}}, {60440}},
      {"named park", kWay, {{"leisure", "park"}, {"name", "Park"}}, {60440, 18052}},
      {"private parking", kWay, {{"amenity", "parking"}, {"access", "private"}}, {60500}},
      {"Private parking", kWay, {{"amenity", "parking"}, {"access", "Private"}}, {60500, 18015}},
      {"tower building", kWay, {{"man_made", "tower"}, {"building", "yes"}}, {60060}},
      {"bus route without unknowns", kRelation, {{"route", "bus"}}, {}},
      {"bus route", kRelation, {{"route", "bus"}, {"ref", "11"}}, {60240}},
      {"fence", kWay, {{"barrier", "fence"}, {"fence_type", "wood"}}, {60090}},
      {"cliff", kWay, {{"natural", "cliff"}}, {60080}},
      {"ferry", kWay, {{"route", "ferry"}, {"ferry", "primary"}}, {60770}},
      {"boundary", kRelation, {{"boundary", "administrative"}, {"admin_level", "2"}}, {1}},
  };
  for (const auto& c : cases) {
    // The option set hangs on the case name: only the exact text "bus route" runs with unknowns
    // on. Renaming that case would change its options and so its expected result.
    const std::uint32_t options = std::string(c.name) == "bus route" ? (kAll | kOsmOptUnknowns) : kAll;
    // Access values are compared with case: "private" suppresses the parking point, "Private" does
    // not. A tunnel hides the rail line, but tunnel=no does not count as one.
    EXPECT_EQ(classes(run(c.kind, c.tags, options)), c.classes) << c.name;
  }
  {
    // A bus route without the unknowns option makes no object, yet it must report 0 and not
    // kOsmSwitchedOff, since no disabled family is the reason.
    OsmTagList list;
    list.Add("route", "bus");
    OsmMapping mapping(m_job, list, kAll);
    std::vector<std::uint32_t> entries;
    EXPECT_EQ(ClassifyElementTags(mapping, kRelation, entries, false), 0);  // not switched off
  }
  // A height of 1200 is dropped instead of being stored or cut to a limit; the tower itself is
  // still made.
  const auto tower = run(kWay, {{"man_made", "tower"}, {"height", "1200"}});
  ASSERT_EQ(tower.size(), 1u);
  EXPECT_FALSE(has(tower[0].row, 17540));
  EXPECT_EQ(bytes(tower[0].row, 17522), std::vector<int>{1});
  // A place on a way takes the area class 60730, not the label class 1667 that a city node gets,
  // and carries neither 60910 nor 61230.
  const auto locality = run(kWay, {{"place", "locality"}, {"name", "Ried"}});
  ASSERT_EQ(locality.size(), 1u);
  EXPECT_EQ(locality[0].objectClass, 60730);
  EXPECT_EQ(integer(locality[0].row, 1675), 1);
  EXPECT_FALSE(has(locality[0].row, 60910));
  EXPECT_FALSE(has(locality[0].row, 61230));
  const auto rock = run(kWay, {{"natural", "bare_rock"}});
  EXPECT_EQ(bytes(rock[0].row, 60225), std::vector<int>{9});
  // The coastline must stay a line, whatever the areas made from other natural values.
  const auto coast = run(kWay, {{"natural", "coastline"}});
  EXPECT_EQ(integer(coast[0].row, 1675), 1);
  EXPECT_EQ(coast[0].kind, kChKindLine);
}

TEST_F(MappingTest, Buildings) {
  // One way yields two objects, the building first and its point second. Each has the name under
  // its own attribute: 60010 on the area, 17501 on the point.
  const auto hotel = run(kWay, {{"building", "yes"}, {"name", "Grand"}, {"tourism", "hotel"}});
  ASSERT_EQ(classes(hotel), (std::vector<int>{60060, 18007}));
  EXPECT_EQ(bytes(hotel[0].row, 60190), std::vector<int>{25});
  EXPECT_EQ(text(hotel[0].row, 60010), "Grand");
  EXPECT_EQ(text(hotel[1].row, 17501), "Grand");

  // A shop mapped on its outline is found like one mapped as a node; an
  // amenity the mapping knows goes first, an unnamed building gets no point.
  const struct {
    // The name must stay second in each case that expects a point, because the loop below takes
    // tags[1] as the expected label.
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<int> classes;
  } shops[] = {
      {{{"building", "yes"}, {"name", "Billa"}, {"shop", "supermarket"}}, {60060, 18079}},
      {{{"building", "commercial"}, {"name", "Auto Mayer"}, {"shop", "car"}}, {60060, 18077}},
      {{{"building", "warehouse"}, {"name", "Hornbach"}, {"shop", "doityourself"}}, {60060, 18073}},
      {{{"building", "yes"}, {"name", "Lidl"}, {"shop", "supermarket"}, {"amenity", "parking"}}, {60060, 18015}},
      {{{"building", "yes"}, {"shop", "supermarket"}}, {60060}},
  };
  for (const auto& shop : shops) {
    const auto made = run(kWay, shop.tags);
    ASSERT_EQ(classes(made), shop.classes) << shop.tags[1].second;
    // The unnamed building makes one object, so there is no point to check; its tags[1] is the
    // shop tag and serves just as the failure message.
    if (made.size() > 1) {
      EXPECT_EQ(text(made[1].row, 17501), shop.tags[1].second);
    }
  }

  // Without a name the church stays a building with type 8 and gets no point of worship.
  const auto church = run(kWay, {{"building", "church"}});
  ASSERT_EQ(classes(church), std::vector<int>{60060});
  EXPECT_EQ(bytes(church[0].row, 60190), std::vector<int>{8});
  EXPECT_EQ(bytes(church[0].row, 17522), std::vector<int>{1});
  // Once named, the point follows the religion tag, not the building value: a church building
  // tagged muslim becomes 18025.
  EXPECT_EQ(classes(run(kWay, {{"building", "church"}, {"name", "Moschee"}, {"religion", "muslim"}})),
            (std::vector<int>{60060, 18025}));

  // Garages get no building type but do get the 17522 flag, as the unnamed church above does.
  const auto garages = run(kWay, {{"building", "garages"}});
  EXPECT_FALSE(has(garages[0].row, 60190));
  EXPECT_EQ(bytes(garages[0].row, 17522), std::vector<int>{1});
  // A house number removes that flag. Addresses are switched off here, which shows that the tag
  // decides and not the address object made from it.
  const auto numbered = run(kWay, {{"building", "garages"}, {"addr:housenumber", "3"}}, kAll & ~kOsmOptAddresses);
  EXPECT_FALSE(has(numbered[0].row, 17522));

  // A height of 9 gives both 9.0 in 17540 and the derived 3 in 17516. At 1500 the height is
  // rejected, and the derived value goes with it.
  const auto house = run(kWay, {{"building", "house"}, {"height", "9"}});
  EXPECT_EQ(integer(house[0].row, 17516), 3);
  EXPECT_EQ(real(house[0].row, 17540), 9.0);
  const auto tall = run(kWay, {{"building", "house"}, {"height", "1500"}});
  EXPECT_FALSE(has(tall[0].row, 17516));
  EXPECT_FALSE(has(tall[0].row, 17540));

  const auto part = run(kWay, {{"building:part", "yes"}, {"roof:shape", "gabled"}});
  ASSERT_EQ(classes(part), std::vector<int>{60063});
  EXPECT_EQ(integer(part[0].row, 17544), 3);
  EXPECT_EQ(integer(part[0].row, 1675), 1);
  // Roof shapes are compared with case: "gabled" gives 3, while "Gabled" is not recognised and
  // gives 1.
  const auto capital = run(kWay, {{"building:part", "yes"}, {"roof:shape", "Gabled"}});
  EXPECT_EQ(integer(capital[0].row, 17544), 1);

  // A roof tag on a whole building adds a second object of the building part class 60063. The wall
  // colour goes on the first object and the roof material on the second, so the checks below
  // depend on this order.
  const auto coloured = run(kWay, {{"building", "yes"}, {"building:colour", "darkgrey"}, {"roof:material", "plaster"}});
  ASSERT_EQ(classes(coloured), (std::vector<int>{60060, 60063}));
  EXPECT_EQ(text(coloured[0].row, 17518), "darkgray");
  EXPECT_EQ(text(coloured[1].row, 17547), "roads");
  // The angle of a hipped roof is stored negated, so 30 becomes -30.
  const auto hipped = run(kWay, {{"building", "yes"}, {"roof:shape", "hipped"}, {"roof:angle", "30"}});
  ASSERT_EQ(hipped.size(), 2u);
  EXPECT_EQ(real(hipped[1].row, 17543), -30.0);
  // The spelling building:color works as well as building:colour, and black is replaced by the
  // dark grey #404040.
  const auto black = run(kWay, {{"building", "yes"}, {"building:color", "Black"}});
  EXPECT_EQ(text(black[0].row, 17518), "#404040");
}

TEST_F(MappingTest, AddressPoints) {
  // A way with nothing but address tags still makes its address point. The house number is written
  // to two attributes, and the slash in the street becomes a backslash, as in road names.
  const auto address = run(kWay, {{"addr:housenumber", "12a"}, {"addr:street", "Aeulestrasse/Nord"}}, kAll);
  ASSERT_EQ(address.size(), 1u);
  EXPECT_EQ(address[0].objectClass, 60020);
  EXPECT_EQ(text(address[0].row, 60040), "12a");
  EXPECT_EQ(text(address[0].row, 1668), "12a");
  EXPECT_EQ(text(address[0].row, 60030), "Aeulestrasse\\Nord");
  EXPECT_EQ(integer(address[0].row, 1703), 26);
  EXPECT_EQ(text(address[0].row, 129), "way=123");
  EXPECT_EQ(real(address[0].row, 1661), 7.0);
  // The address entry comes after the others.
  const auto both = run(kWay, {{"addr:housenumber", "1"}, {"building", "house"}});
  EXPECT_EQ(classes(both), (std::vector<int>{60060, 60020}));

  // With language "de" the plain addr:street is not stored, and only the key with the language
  // suffix fills the street. The address point is made either way.
  const auto german = run(kNode, {{"addr:housenumber", "1"}, {"addr:street", "Main"}}, kAll, "de");
  EXPECT_FALSE(has(german[0].row, 60030));
  const auto localised = run(kNode, {{"addr:housenumber", "1"}, {"addr:street:de", "Haupt"}}, kAll, "de");
  EXPECT_EQ(text(localised[0].row, 60030), "Haupt");
  // A house number in a script that cannot be used makes no object at all, instead of a point
  // without a number.
  EXPECT_TRUE(run(kNode, {{"addr:housenumber", "番地"}}).empty());
  EXPECT_TRUE(run(kNode, {{"addr:housenumber", "1"}}, kAll & ~kOsmOptAddresses).empty());
}

// The rule of tests/data/osm/added_tag_rule.txt, built into a second table:
// the rule file alone adds it, the reader's own rules stay as they were.
TEST_F(MappingTest, RuleAddedInRuleFileTakesEffect) {
  // The same tags run against both tables. Making nothing here first proves that the added rule,
  // and not a built-in one, produces the area below.
  const Tags flowerbed = {{"landuse", "flowerbed"}};
  EXPECT_TRUE(run(kWay, flowerbed).empty());

  // The fixture's later runs use this table. The change stays within this test, since googletest
  // builds a new fixture object for each one.
  m_rules = &AddedOsmTagRules();
  const auto added = run(kWay, flowerbed);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].objectClass, 60440);
  EXPECT_EQ(added[0].kind, kChKindArea);
  EXPECT_EQ(integer(added[0].row, 60760), 1);
  EXPECT_EQ(integer(added[0].row, 61230), 22);
  EXPECT_EQ(integer(added[0].row, 1653), 51);
  // Rules that were there before must still match in the second table, for ways and nodes alike.
  EXPECT_EQ(classes(run(kWay, {{"landuse", "forest"}})), std::vector<int>{60450});
  EXPECT_EQ(classes(run(kNode, {{"shop", "bakery"}})), std::vector<int>{18070});
}

}  // namespace
