// The object builder: template texts with placeholders, values by
// dictionary type, road signs, levels, route flags, street labels, the
// source and key texts, and the map descriptor.

#include <gtest/gtest.h>

#include <string>

#include "import/polish/object_builder.h"
#include "import/polish/polish_scheme.h"
#include "tests/import/polish/polish_fixture.h"

namespace {

using polish_test::compileScheme;

// Compiles a small scheme to a template, reads key lines into a record, builds one object from
// both and checks its attributes by code. lines() must come before build(), which uses m_record as
// it then stands. The record keeps its keys from one build to the next, so tests that need a fresh
// start call reset(). The last test skips templates and builds the map descriptor from a header.
class ObjectBuilderTest : public polish_test::WorkChartTest {
 protected:
  // The template of the scheme's only entry of the type node.
  ObjTemplate templateOf(const DictTree* scheme, const char* type) {
    ObjTemplate t;
    // EXPECT is needed here, since a gtest ASSERT cannot return from a function that yields a
    // value.
    EXPECT_NE(SchemeEntryTemplate(m_job, t, type, &scheme->root, 0, m_dictionary), nullptr);
    return t;
  }
  void lines(std::initializer_list<const char*> keyLines) {
    for (const char* line : keyLines) PolishReadObjectKey(m_record, line, m_tables);
  }
  // Returns the row of the new object, or -1 when the builder made none. The default level of -1
  // builds without a level.
  std::int32_t build(const ObjTemplate& t, std::uint32_t flags = 0, std::int32_t level = -1,
                     std::int32_t lastLevel = -1) {
    const std::int32_t n = node(100, 100);
    const ChElementRef geometry = chMakeRef(n, kChKindNode);
    ChFeature* made = PolishBuildObject(m_dictionary, m_record, m_chart, 1252, 0, level, lastLevel, t, &geometry, flags);
    return made ? ch_FeatureRow(table(), made) : -1;
  }

  PolishObjectRecord m_record;
  PolishAddressTables m_tables;
};

TEST_F(ObjectBuilderTest, TemplateTextsAreTriedInOrderAndFilled) {
  const std::string longName(256, 'x');
  // A text is used only when its placeholders have values. Without HouseNumber the first OBJNAM
  // text is passed over and the second gives "Main"; with HouseNumber=5 the first gives "Main 5".
  // The placeholder with the 256-character name and {{Nothing}} match no key, so their attributes
  // stay unset.
  const auto scheme = compileScheme(R"(poi_0001 { P18000 {
    string OBJNAM { "{{Label}} {{HouseNumber}}" "{{Label}}" };
    string NAME2 "{{Label}}-{{LABEL}}";
    string PHONE "{{Zip}}";
    string DSPLST "3; 0, 300,7";
    string PRIORT "";
    string FAX "{{)" + longName + R"(}}";
    string WEBSIT "{{Nothing}}";
    string CATGRY "plain text";
  } })");
  const ObjTemplate t = templateOf(scheme.get(), "poi_0001");
  lines({"Label=Main", "Zip=00-950"});
  const std::int32_t row = build(t);
  ASSERT_GE(row, 0);
  EXPECT_EQ(text(row, 17501), u"Main");
  EXPECT_EQ(text(row, 60020), u"Main-Main");
  EXPECT_EQ(text(row, 17502), u"00-950");
  // Both ';' and ',' separate the items, and of 3, 0, 300 and 7 the values 0 and 300 are dropped.
  EXPECT_EQ(list(row, 17522), (std::vector<std::uint16_t>{3, 7}));
  EXPECT_EQ(number(row, 1653), 0.0);
  EXPECT_FALSE(text(row, 17503));
  EXPECT_FALSE(text(row, 17504));
  EXPECT_EQ(text(row, 61068), u"plain text");
  // The record's type code is written as text even though the template does not mention it.
  EXPECT_EQ(text(row, 17500), u"0x0");

  // Without the reset, the Zip value of the first object would remain and the last check would
  // fail.
  m_record.reset();
  lines({"Label=Main", "HouseNumber=5", "ZIP=00-950"});
  const std::int32_t second = build(t);
  EXPECT_EQ(text(second, 17501), u"Main 5");
  EXPECT_FALSE(text(second, 17502));  // Zip matches its key as written
}

TEST_F(ObjectBuilderTest, AValueHoldingItsOwnPlaceholderIsFilledOnce) {
  const auto scheme = compileScheme(R"(poi_0001 { P18000 { string OBJNAM "<{{Label}}>"; } })");
  // The value contains a placeholder that matches Label whatever its case. Scanning the filled
  // text again would insert the value into itself without end, so it must come out as it stands.
  lines({"Label={{label}}"});
  const std::int32_t row = build(templateOf(scheme.get(), "poi_0001"));
  EXPECT_EQ(text(row, 17501), u"<{{label}}>");
}

TEST_F(ObjectBuilderTest, TextsInTheFileAndSchemeCodePages) {
  const auto scheme = compileScheme("poi_0001 { P18000 { string OBJNAM \"{{Label}} \xE9\"; } }");
  lines({"Label=\xC5\x81\xC3\xB3\x64\xC5\xBA"});  // Łódź in UTF-8
  const ChElementRef geometry = chMakeRef(node(1, 1), kChKindNode);
  // The record is decoded as UTF-8 (65001) and the template text as 1252, where the byte E9 is é.
  // Using one code page for both would spoil one of the two parts.
  ChFeature* made = PolishBuildObject(m_dictionary, m_record, m_chart, 65001, 1252, -1, -1,
                                      templateOf(scheme.get(), "poi_0001"), &geometry, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(text(ch_FeatureRow(table(), made), 17501), u"Łódź é");
}

TEST_F(ObjectBuilderTest, LevelsSignsSourceAndKeyTexts) {
  const auto scheme = compileScheme("polyline_0006 { ROADS { string NAME \"{{Label}}\"; } }");
  // levelBits is indexed by level: the build with level 0 and last level 2 puts 24 in 1703 and 20
  // in 61230.
  m_record.levelBits[0] = 24;
  m_record.levelBits[2] = 20;
  m_record.typeCode = 0x6;
  m_record.headerLine = 41;
  // The third and fourth sign values, 90 and 270, go to 1705 and 1707; the fifth and sixth, 5 and
  // 7, go to 1706 and 1708.
  lines({"Label=High", "RoadSign=1,1,90,270,5,7", "Phone=123"});
  const std::int32_t row =
      build(templateOf(scheme.get(), "polyline_0006"), kPolishFlagSourceRecord | kPolishFlagKeyText, 0, 2);
  ASSERT_GE(row, 0);
  EXPECT_EQ(number(row, 1703), 24.0);
  EXPECT_EQ(number(row, 61230), 20.0);
  EXPECT_EQ(number(row, 1705), 90.0);
  EXPECT_EQ(number(row, 1706), 5.0);
  EXPECT_EQ(number(row, 1707), 270.0);
  EXPECT_EQ(number(row, 1708), 7.0);
  // The number in brackets is the record's headerLine. Texts 129 and 148 come from the two flags,
  // and the later build without flags has no 129.
  EXPECT_EQ(text(row, 129), u"[41] Type=0x6");
  EXPECT_EQ(text(row, 148), u"Label=High; RoadSign=1,1,90,270,5,7; Phone=123");
  EXPECT_EQ(text(row, 17500), u"0x6");
  EXPECT_EQ(m_record.levelObjects[0], 1);
  // A point of interest has no sign attributes; level equal to the last: no 61230.
  const auto poi = compileScheme("poi_0001 { P18000 { } }");
  const std::int32_t point = build(templateOf(poi.get(), "poi_0001"), 0, 2, 2);
  EXPECT_FALSE(number(point, 1705));
  EXPECT_FALSE(number(point, 61230));
  EXPECT_EQ(number(point, 1703), 20.0);
  EXPECT_FALSE(text(point, 129));
}

TEST_F(ObjectBuilderTest, RoadRouteFlagsAndClass) {
  const auto scheme = compileScheme("polyline_0006 { ROADS { } }");
  const ObjTemplate t = templateOf(scheme.get(), "polyline_0006");
  // In the first case only the fourth and seventh switches are 1. The third case, with the fourth
  // at 0, lacks extra 2 but has extra 9 and flag 1, so the fourth gives 2 and the seventh gives
  // both others. The second case shows that the third value enters neither list.
  const struct {
    const char* routeParam;
    std::vector<std::uint16_t> extras;
    std::vector<std::uint16_t> flags;
  } cases[] = {
      {"RouteParam=3,2,0,1,0,0,1,0,0,0,0,0", {2, 9}, {1}},
      {"RouteParam=3,2,1,0,0,0,0,0,0,0,0,0", {}, {}},
      {"RouteParam=3,2,0,0,1,1,1,1,1,1,1,1", {9, 12, 11, 3}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    m_record.reset();
    lines({c.routeParam});
    const std::int32_t row = build(t);
    // Vectors are compared item by item, so the order of the codes matters too.
    EXPECT_EQ(list(row, 17509), c.extras) << c.routeParam;
    EXPECT_EQ(list(row, 61110), c.flags) << c.routeParam;
    EXPECT_EQ(number(row, 61120), 3.0);
  }
}

TEST_F(ObjectBuilderTest, StreetLabelsNeedTheirText) {
  const auto scheme = compileScheme(R"(polyline_00E0 { STRLAB { string TXTVAL "{{Label}}"; } })");
  const ObjTemplate t = templateOf(scheme.get(), "polyline_00E0");
  const std::int32_t liveBefore = ch_FeatureCount(table());
  EXPECT_EQ(build(t), -1);
  // A refused street label must leave no half-made row behind in the table.
  EXPECT_EQ(ch_FeatureCount(table()), liveBefore);
  // The leading ~[0x2f] code sets 1661 to 9; a label without such a code leaves 1661 unset.
  lines({"Label=~[0x2f]12"});
  const std::int32_t row = build(t);
  ASSERT_GE(row, 0);
  EXPECT_DOUBLE_EQ(*number(row, 1661), 9.0);
  m_record.reset();
  lines({"Label=Main"});
  EXPECT_FALSE(number(build(t), 1661));
}

TEST_F(ObjectBuilderTest, DescriptorCarriesTheHeader) {
  PolishHeader header;
  // The literal is split because 'd' is a hex digit and would otherwise be taken into the escape
  // \xF3.
  header.name = "Mapa \xA3\xF3" "d\x9F";  // Łódź in 1250
  header.codePage = 1250;
  header.copyright = "(c) us";
  header.id = 1234;
  header.smallestBits = 18;
  header.hasPointView = true;
  header.viewLat = 51.75;
  header.viewLon = 19.5;
  header.leftSideTraffic = true;
  header.mapKind = 2;
  ChFeature* made = ConvMapDescriptor(m_chart, header);
  ASSERT_NE(made, nullptr);
  const std::int32_t row = ch_FeatureRow(table(), made);
  EXPECT_EQ(ch_GetFeatureCode(made), 60870);
  EXPECT_FALSE(text(row, 60010));
  // With no local name, this name goes to 60020 and 60010 stays unset. The second header has both
  // names and fills both attributes.
  EXPECT_EQ(text(row, 60020), u"Mapa Łód\u017A");
  EXPECT_EQ(text(row, 61070), u"(c) us");
  // Holds a position in a list rather than the code page itself: 1250 gives 1 and 1251 gives 2.
  EXPECT_EQ(number(row, 61069), 1.0);
  EXPECT_EQ(number(row, 61090), 1234.0);
  EXPECT_EQ(number(row, 61080), 18.0);
  EXPECT_EQ(number(row, 61140), 1.0);
  EXPECT_EQ(number(row, 61150), 0.0);
  EXPECT_EQ(number(row, 61160), 51.75);
  EXPECT_EQ(number(row, 61170), 19.5);
  EXPECT_EQ(number(row, 61100), 1.0);
  EXPECT_EQ(number(row, 61220), 2.0);
  EXPECT_FALSE(number(row, 61200));

  PolishHeader plain;
  plain.name = "Plain";
  plain.localName = "Lokalna";
  plain.searchName = "Search";
  plain.codePage = 1251;
  const std::int32_t other = ch_FeatureRow(table(), ConvMapDescriptor(m_chart, plain));
  EXPECT_EQ(text(other, 60010), u"Plain");
  EXPECT_EQ(text(other, 60020), u"Lokalna");
  EXPECT_EQ(text(other, 61320), u"Search");
  EXPECT_EQ(number(other, 61069), 2.0);
  // Header values that were not given leave their attributes unset instead of storing 0.
  EXPECT_FALSE(number(other, 61080));
  EXPECT_FALSE(number(other, 61160));
  EXPECT_EQ(PolishCodePagePosition(m_dictionary, 65001), 11);
  EXPECT_EQ(PolishCodePagePosition(m_dictionary, 0), 0);
}

}  // namespace
