// The converter scheme: dictionary and code page, label settings, entries
// as templates with their checks, road speeds and template level ranges.

#include <gtest/gtest.h>

#include <string>

#include "import/polish/polish_scheme.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_node_values.h"
#include "tests/import/polish/polish_fixture.h"

namespace {

using polish_test::compileScheme;

// A scheme is compiled from text, and the tests query its tree for the dictionary name, code page,
// label settings, object templates and road speeds. This scheme mixes good values with faulty ones
// on purpose: an unknown class, an unknown attribute, an overlong list and speed blocks with gaps.
// Template building needs a dictionary to look up classes and attributes, and prints what it
// rejects to the job's log. The speed and level tests need no chart, so they run without the
// fixture.
const char* const kFixtureScheme = R"(
dictionary { string name "city_plan"; int4 version 64003; }
int4 codepage 1250;
first { address_labels { int4 SCAMIN 5000; string rgbnam "#112233"; } }
second { address_labels { int2 justh 1; } }
third { address_labels { real8 fontheight 9.5; int2 justv 0; string rgbnam "#FFFFFF"; } }
poi_2F01 {
  P18060 {
    string OBJNAM { "{{Label}} {{HouseNumber}}" "{{Label}}" };
    byte DSPLST { 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 };
    int4 PRIORT 906;
    real8 FONTHT 7.5;
    byte JUSTH 3;
    int2 level 2;
    string BOGUS "x";
    int4 metric 1;
  }
  wrong { string objcls "NOSUCH"; string OBJNAM "{{Label}}"; }
}
road_speeds {
  road_type_0003 {
    int2 speed 45;
    speed_class_2 { int2 speed 50; int2 road_class_1 70; }
    speed_class_4 { road_class_0 { int2 x 1; } }
  }
  road_type_0004 { int4 speed 80; }
}
)";

class PolishSchemeTest : public polish_test::WorkChartTest {};

TEST_F(PolishSchemeTest, DictionaryCodePageAndLabelSettings) {
  const auto scheme = compileScheme(kFixtureScheme);
  ASSERT_TRUE(scheme);
  // Starts at 0 to show that the call fills it in.
  std::int32_t code = 0;
  EXPECT_EQ(SchemeDictionaryName(&scheme->root, code), "city_plan");
  EXPECT_EQ(code, 64003);
  EXPECT_EQ(SchemeCodePage(&scheme->root), 1250u);

  // Without a dictionary entry the same name and version come back as defaults, while a missing
  // code page gives 0.
  const auto bare = compileScheme("poi_0001 { P18000 { } }");
  code = 0;
  EXPECT_EQ(SchemeDictionaryName(&bare->root, code), "city_plan");
  EXPECT_EQ(code, 64003);
  EXPECT_EQ(SchemeCodePage(&bare->root), 0u);

  const char* colour = "preset";
  double height = 7;
  std::int32_t justH = 3, justV = 2, scaMin = 10000;
  // The three address_labels blocks are merged: SCAMIN comes from the first, justh from the
  // second, and the height, justv and colour from the third. A later block replaces just the
  // values it names, so the 5000 of the first survives.
  EXPECT_EQ(SchemeLabelSettings(&scheme->root, colour, height, justH, justV, scaMin), 1);
  EXPECT_STREQ(colour, "#FFFFFF");  // the last block wins
  EXPECT_DOUBLE_EQ(height, 9.5);
  EXPECT_EQ(justH, 1);
  EXPECT_EQ(justV, 0);
  EXPECT_EQ(scaMin, 5000);

  const auto partial = compileScheme("x { address_labels { int2 justv 1; } }");
  colour = "preset";
  justV = 2;
  // A result of 0 does not mean that nothing was read: justv is still taken over, and the colour,
  // which the block lacks, keeps its preset.
  EXPECT_EQ(SchemeLabelSettings(&partial->root, colour, height, justH, justV, scaMin), 0);
  EXPECT_EQ(justV, 1);
  EXPECT_STREQ(colour, "preset");
}

TEST_F(PolishSchemeTest, EntriesBecomeTemplates) {
  const auto scheme = compileScheme(kFixtureScheme);
  // The count includes the entry with the unknown class; a type without a block counts 0.
  ASSERT_EQ(SchemeEntryCount(&scheme->root, "poi_2F01"), 2);
  EXPECT_EQ(SchemeEntryCount(&scheme->root, "poi_2F02"), 0);
  // The entries sort by the keys of their names; find the good one.
  int good = -1;
  for (int i = 0; i < 2; ++i) {
    ObjTemplate t;
    // The log is emptied and the template made anew for each entry, so what is checked belongs to
    // that entry alone.
    m_log.lines.clear();
    const DictNode* entry = SchemeEntryTemplate(m_job, t, "poi_2F01", &scheme->root, i, m_dictionary);
    // An unknown class gives no entry at all, and the template keeps its -1.
    if (!entry) {
      EXPECT_TRUE(m_log.printed("***** converter scheme: <poi_2F01> contains wrong object class 'NOSUCH'"));
      EXPECT_EQ(t.objectClass, -1);
      continue;
    }
    good = i;
    EXPECT_EQ(t.objectClass, 18060);
    // The level goes into a field of its own and not into the list of small integers.
    EXPECT_EQ(t.levelValue, 2);
    EXPECT_EQ(SchemeEntryMetric(entry), 1);
    // An unknown attribute is reported and dropped, but the rest of the entry is still used.
    EXPECT_TRUE(m_log.printed("***** converter scheme: <poi_2F01>, object class 'P18060' contains wrong attribute BOGUS"));
    ASSERT_EQ(t.byteLists.size(), 1u);
    EXPECT_EQ(t.byteLists[0].first, 17522);
    ASSERT_EQ(t.byteLists[0].second.size(), kObjTemplateValuesMax);
    // The scheme lists 1 to 40, each value equal to its place, so a last value of 31 shows that
    // the first 31 were kept and the other nine cut.
    EXPECT_EQ(t.byteLists[0].second.back(), 31);
    ASSERT_EQ(t.smallIntegers.size(), 2u);  // PRIORT and JUSTH
    ASSERT_EQ(t.doubles.size(), 1u);
    EXPECT_EQ(t.doubles[0].first, 1661);
    EXPECT_DOUBLE_EQ(t.doubles[0].second, 7.5);
    ASSERT_EQ(t.texts.size(), 1u);
    EXPECT_EQ(t.texts[0].first, 17501);
    // The two label patterns stay together in one node with two values, not as two texts.
    EXPECT_EQ(dictionary::countOf(t.texts[0].second), 2);
  }
  EXPECT_GE(good, 0);
}

TEST_F(PolishSchemeTest, UnsupportedAttributeTypesArePrintedAndSkipped) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  // A small dictionary of its own provides an attribute type that the templates do not take:
  // ODDVAL has type 11, NAME the text type 8.
  DictTree* tree = Dict_CompileText(R"(
int4 version 64003;
idcode ListOfAllObjects { THING };
idcode ListOfAllAttributes { ODDVAL NAME };
THING { uint2 dx90code 700; byte geometry { 1 }; idcode group_A { ODDVAL NAME }; }
ODDVAL { uint2 dx90code 900; byte type 11; }
NAME { uint2 dx90code 60010; byte type 8; }
)", message);
  ASSERT_NE(tree, nullptr) << message;
  int error = 0;
  DictHandle* dictionary = Dict_OpenTree(tree, &error);
  ASSERT_NE(dictionary, nullptr);
  const auto scheme = compileScheme(R"(polyline_0010 { THING { real8 ODDVAL 1.5; int4 NAME 12; } })");
  ObjTemplate t;
  // The unsupported attribute costs just itself; the entry still yields a template.
  EXPECT_NE(SchemeEntryTemplate(m_job, t, "polyline_0010", &scheme->root, 0, dictionary), nullptr);
  EXPECT_TRUE(m_log.printed("***** converter scheme: <polyline_0010>, object class 'THING' contains unsupported attribute ODDVAL"));
  EXPECT_TRUE(t.doubles.empty());
  ASSERT_EQ(t.texts.size(), 1u);  // a text type takes any value as a text node
  EXPECT_EQ(t.texts[0].first, 60010);
  Dict_Close(dictionary);
}

TEST(PolishRoadSpeedTest, BuiltInTable) {
  // A miss gives -1, which differs from a table value of 0 as for type 0x47. Road class 4 is the
  // last one accepted, and among the types 0x0B is found while 0x0C is not, although 0x42 and 0x47
  // are found again.
  const struct {
    std::int32_t speedClass;
    std::uint32_t roadType;
    std::int32_t roadClass;
    std::int32_t speed;
  } cases[] = {{3, 0x01, 4, 63}, {9, 0x0B, 0, 40}, {7, 0x0B, 2, 40}, {0, 0x00, 0, 5}, {1, 0x02, 2, 25},
               {6, 0x42, 3, 90}, {2, 0x0A, 4, 30}, {5, 0x47, 1, 0},  {3, 0x01, 5, -1}, {3, 0x0C, 0, -1},
               {-1, 0x01, 0, -1}, {3, 0x01, -1, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(DefaultRoadSpeed(c.speedClass, c.roadType, c.roadClass), c.speed)
        << c.speedClass << " " << c.roadType << " " << c.roadClass;
}

TEST(PolishRoadSpeedTest, SchemeSpeedBlock) {
  const auto scheme = compileScheme(kFixtureScheme);
  // The most exact speed wins: road class 1 in speed class 2 gives 70, another road class there
  // 50, and a speed class without a block the 45 of the type. Speed class 4 has no speed inside,
  // so it gives 45 too. The speed of type 4 is an int4 where the others are int2, and it is
  // expected to be -1, as for a type without a block.
  const struct {
    std::uint32_t roadType;
    std::int32_t speedClass;
    std::int32_t roadClass;
    std::int32_t speed;
  } cases[] = {{3, 2, 1, 70}, {3, 2, 3, 50}, {3, 2, 7, 50}, {3, 5, 0, 45}, {3, 9, 0, 45},
               {3, 4, 0, 45}, {4, 0, 0, -1}, {5, 0, 0, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(SchemeRoadSpeed(c.roadType, &scheme->root, c.speedClass, c.roadClass), c.speed)
        << c.roadType << " " << c.speedClass << " " << c.roadClass;
  const auto noBlock = compileScheme("poi_0001 { P18000 { } }");
  // With no road_speeds block at all the built-in table answers: 63, as in its first case. A block
  // that merely lacks the type gives -1 instead.
  EXPECT_EQ(SchemeRoadSpeed(0x01, &noBlock->root, 3, 4), 63);
}

TEST(PolishTemplateLevelTest, LevelRanges) {
  // Five levels are in use, and -1 fills the rest of the array.
  const std::int32_t bits[10] = {24, 22, 20, 18, 16, -1, -1, -1, -1, -1};
  ObjTemplate plain, valued;
  // The value 20 matches the bits at index 2, which is where the derived range from level 0 ends.
  valued.levelValue = 20;
  const struct {
    std::uint32_t flags;
    const ObjTemplate* t;
    std::int32_t level;
    std::int32_t end;
    std::int32_t offset;
  } cases[] = {
      {0, &plain, 0, 3, 0},         {kPolishFlagBaseOnly, &valued, 1, 1, 0}, {0, &valued, 0, 3, 0},
      {kPolishFlagLevelScales, &valued, 0, 3, 20}, {kPolishFlagDeriveLevels, &valued, 0, 2, 0},
      {kPolishFlagDeriveLevels, &valued, 2, 3, 0},  // level 2 itself is not searched
  };
  for (const auto& c : cases) {
    // Set anew for each case, so that the 20 of the level scales case cannot carry over into the
    // next.
    std::int32_t offset = 0;
    EXPECT_EQ(TemplateLevelEnd(3, c.flags, *c.t, c.level, 5, bits, offset), c.end) << c.flags << " " << c.level;
    EXPECT_EQ(offset, c.offset);
  }
}

}  // namespace
