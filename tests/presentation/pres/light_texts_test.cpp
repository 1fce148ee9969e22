// Light descriptions read from light features of the S-57 catalogue, and
// the lines of the lights before a light at its node.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart/model/cross_refs.h"
#include "chart/model/detail/feature_rows.h"
#include "formats/registry/display_groups.h"
#include "presentation/draw/label_placement.h"
#include "presentation/pres/pres_framework.h"
#include "tests/presentation/pres/pres_fixture.h"
#include "tests/chart/feature_fixture.h"
#include "tests/formats/s57/s57_dictionary.h"

namespace {

using chart::test::AttrValue;

// The eight bytes of the double as they lie in memory, the form in which attribute values of type
// 3 are handed to setList.
std::vector<std::uint8_t> real(double value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// The same for a four-byte integer, used with type 6.
std::vector<std::uint8_t> integer(std::int32_t value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Puts every light it makes on one shared node and registers it there as a user. The order in
// which a test calls light() is therefore part of its input: it decides which lights come before
// another.
class LightTextsTest : public chart::test::FeatureFixture {
 protected:
  LightTextsTest() {
    m_s57 = const_cast<DictHandle*>(s57_test::s57Dictionary());
    EXPECT_NE(m_s57, nullptr);
    m_node = node(100, 100);
    m_context.flags = PRES_FLAG_OTHER_TEXTS;
    // The tests call the text procedures without the dispatcher, so the order and group are set
    // here once.
    Pres_SetOrder(&m_context, 9600, "Navigational aids");
  }
  // A light on the node (a user of it, in the order made).
  ChFeature* light(const std::vector<AttrValue>& values, std::uint16_t classCode = 75) {
    ChFeature* record = ch_CreateFeature(classCode, table, m_s57);
    setList(record, values);
    // The old kind bits are cleared before 1, a point, is put in; otherwise the two kinds would
    // mix.
    record->flags = (record->flags & ~kChFeatureGeomKindMask) | 1;
    record->geomRef = chMakeRef(m_node, kChKindNode);
    // The node lists its users by feature row. Without this entry the light would refer to the
    // node, but a search through the node's users would not meet it.
    EXPECT_EQ(ch_AddFeatureUser(&chart->topology, kChKindNode, m_node,
                                static_cast<std::uint32_t>(ch_FeatureRow(table, record))),
              CH_OK);
    return record;
  }

  // The text lies in a local buffer, so it is returned as a string copy. ignoreSingle set to 1
  // leaves out a CATLIT stored as a single value.
  std::string description(const ChFeature* feature, int ignoreSingle = 0) {
    char text[PRES_LIGHT_TEXT_SIZE];
    return Pres_FeatureLightDescription(feature, table, text, sizeof text, ignoreSingle);
  }

  DictHandle* m_s57 = nullptr;
  std::int32_t m_node = 0;
  // Must stay above the two references below: members are initialised in the order of declaration,
  // and both bind to parts of this holder.
  pres_test::PresContextHolder m_holder{chart};
  PresTables& m_tables = m_holder.tables;
  PresContext& m_context = m_holder.context;
};

TEST_F(LightTextsTest, DescriptionsFromTheFeaturesAttributes) {
  // Each value is an attribute number, a type and its bytes. Lists (type 2) begin with their
  // count, so {1, 3} is one colour, 3, which gives the R. Attribute 110 with the value 2 puts the
  // leading 2 in "2Fl(3)R10s5M".
  const ChFeature* flashing = light({{107, 1, {2}},
                                     {141, 8, chart::test::text("(3)")},
                                     {75, 2, {1, 3}},
                                     {142, 3, real(10)},
                                     {178, 3, real(5)},
                                     {110, 6, integer(2)}});
  EXPECT_EQ(description(flashing), "2Fl(3)R10s5M");
  const ChFeature* occulting = light({{107, 1, {8}}, {75, 2, {2, 1, 3}}, {95, 3, real(12.5)}, {149, 2, {1, 7}}});
  EXPECT_EQ(description(occulting), "Oc.WR12.5m(temp)");
  // CATLIT stored as one value instead of a list: not described, unless asked to leave it out.
  const ChFeature* single = light({{37, 1, {1}}, {107, 1, {1}}});
  EXPECT_EQ(description(single), "");
  EXPECT_EQ(description(single, 1), "F.");
  const ChFeature* directional = light({{37, 2, {2, 1, 19}}, {107, 1, {1}}});
  EXPECT_EQ(description(directional), "Dir(hor)F.");
}

TEST_F(LightTextsTest, DirectionalLightsAndTheirBearings) {
  double bearing = 0;
  // Starts at -1, a value the call does not set, so the check for 1 shows that it was really
  // written.
  int hasBearing = -1;
  EXPECT_EQ(Pres_DirectionalLight(table, light({{37, 2, {1, 1}}, {117, 3, real(45)}}), &bearing, &hasBearing), 1);
  EXPECT_EQ(hasBearing, 1);
  EXPECT_EQ(bearing, 45);
  // CATLIT 16 counts as directional too. Without attribute 117 the result is still 1 but
  // hasBearing is 0, so a caller must test that before using the bearing.
  EXPECT_EQ(Pres_DirectionalLight(table, light({{37, 2, {1, 16}}}), &bearing, &hasBearing), 1);
  EXPECT_EQ(hasBearing, 0);
  EXPECT_EQ(Pres_DirectionalLight(table, light({{37, 2, {1, 5}}}), &bearing, &hasBearing), 0);
  // The same attributes on class 5 give 0: the class is tested as well as CATLIT.
  EXPECT_EQ(Pres_DirectionalLight(table, light({{37, 2, {1, 1}}}, 5), &bearing, &hasBearing), 0);
}

TEST_F(LightTextsTest, TheThirdLightAtANodeGoesBelowTheLinesBeforeIt) {
  light({{37, 2, {1, 1}}, {117, 3, real(90)}, {107, 1, {1}}});  // a line for its text, one for its bearing
  light({{107, 1, {2}}});
  light({{107, 1, {1}}}, 9);  // not a light: no line
  // Its text must clear three lines: two for the directional light with a bearing, one for the
  // flashing light and none for class 9.
  ChFeature* third = light({{107, 1, {4}}, {75, 2, {1, 4}}});
  int before = -1;
  ASSERT_EQ(Pres_LightsBefore(&m_context, third, &before), 1);
  EXPECT_EQ(before, 3);
  ASSERT_EQ(Pres_LightDescriptionText(third, &m_context), m_context.words);
  ASSERT_EQ(m_context.wordCount, 1);
  const auto record = pres_test::recordOf<LabelTextRecord>(&m_tables, m_context.words[0]);
  // The line count goes straight into the vertical offset.
  EXPECT_EQ(record.dy, 3);
  EXPECT_EQ(record.dx, 2);
  EXPECT_EQ(record.colour, 2u);
  EXPECT_STREQ(Draw_GetTextString(&m_tables, record.stringWord), "Q.G");

  // Not on a node: not described.
  ChFeature* loose = light({{107, 1, {1}}});
  // Only the kind changes; the index is still that of the node, so the refusal comes from the kind
  // of the reference.
  loose->geomRef = chMakeRef(m_node, kChKindEdge);
  EXPECT_EQ(Pres_LightsBefore(&m_context, loose, &before), 0);
  // The word of the third light is still counted, so the list is emptied before the next call.
  m_context.wordCount = 0;
  EXPECT_EQ(Pres_LightDescriptionText(loose, &m_context), nullptr);
}

}  // namespace
