// The address tool's chart side: display names with their place suffix,
// the group of addresses sharing a name, and Accept's copy of a street's
// name and place attributes.

#include <cstring>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "editor/address_streets.h"
#include "tests/editor/address_plan.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {
namespace {

// The fixture writes features straight into the chart's feature table under the dictionary from
// address_plan.h, and the tests hand the row numbers to the editor functions. Data goes in through
// object(), which returns a row, and comes back through text(), which reads the attribute from the
// table again, so a check sees what was stored. Both use plan, so SetUp must have run before
// either is called.
class AddressStreetsTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    plan = addDictionary(kAddressPlanSource);
    ASSERT_NE(plan, nullptr);
  }
  // An object of the class with the attributes (code, text).
  std::int32_t object(std::uint16_t classCode, std::vector<std::pair<int, const char*>> texts) {
    // The helper returns a value, and gtest's ASSERT macros need a void function, so its checks
    // are EXPECT ones and don't stop the test.
    ChFeature* record = ch_CreateFeature(classCode, chart->featureTable, plan);
    EXPECT_NE(record, nullptr);
    for (const auto& [code, text] : texts)
      EXPECT_EQ(ch_EditSetAttr(record, static_cast<std::int16_t>(code), text, plan, chart->featureTable, 2), 0) << code;
    return ch_FeatureRow(chart->featureTable, record);
  }
  std::string text(std::int32_t row, int code) {
    const std::uint8_t* value =
        ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, row), static_cast<std::int16_t>(code), plan, nullptr, nullptr);
    // The marker keeps a removed attribute apart from one stored as empty text.
    return value ? reinterpret_cast<const char*>(value) : "<absent>";
  }
  DictHandle* plan = nullptr;
};

TEST_F(AddressStreetsTest, DisplayNamesCarryThePlaceAndItsFirstDetail) {
  struct Case {
    std::uint16_t classCode;
    std::vector<std::pair<int, const char*>> texts;
    const char* name;
  };
  // The third case sets 61064 before 61062 and still shows "Mitte", so the detail is chosen by
  // code and not by the order of setting. The last two show that a road prefers 60030 and falls
  // back to 60010.
  const Case cases[] = {
      {city_plan::kClassAddressPoint, {{60030, "Landstrasse"}}, "Landstrasse"},
      {city_plan::kClassAddressPoint, {{60030, "Landstrasse"}, {61063, "Vaduz"}}, "Landstrasse (Vaduz)"},
      {city_plan::kClassAddressPoint,
       {{60030, "Landstrasse"}, {61063, "Vaduz"}, {61064, "FL"}, {61062, "Mitte"}},
       "Landstrasse (Vaduz Mitte)"},
      {city_plan::kClassAddressPoint, {{60010, "Only a name"}}, ""},  // addresses are named by 60030 only
      {city_plan::kClassRoad, {{60010, "Aeulestrasse"}}, "Aeulestrasse"},
      {city_plan::kClassRoad, {{60010, "Other"}, {60030, "Aeulestrasse"}}, "Aeulestrasse"},
  };
  for (const Case& c : cases) EXPECT_EQ(editor::AddressDisplayName(chart, object(c.classCode, c.texts)), c.name);
}

TEST_F(AddressStreetsTest, AGroupIsEveryAddressOfTheSameName) {
  // Only a and b may match. The second address has no 61063, so its display name is plain
  // "Landstrasse", and the road has the right name but the wrong class.
  const std::int32_t a = object(city_plan::kClassAddressPoint, {{60030, "Landstrasse"}, {61063, "Vaduz"}});
  object(city_plan::kClassAddressPoint, {{60030, "Landstrasse"}});
  const std::int32_t b = object(city_plan::kClassAddressPoint, {{60030, "Landstrasse"}, {61063, "Vaduz"}});
  object(city_plan::kClassRoad, {{60030, "Landstrasse"}, {61063, "Vaduz"}});
  EXPECT_EQ(editor::ObjectsNamed(chart, city_plan::kClassAddressPoint, "Landstrasse (Vaduz)"),
            (std::vector<std::int32_t>{a, b}));
  EXPECT_TRUE(editor::ObjectsNamed(chart, city_plan::kClassAddressPoint, "").empty());
}

TEST_F(AddressStreetsTest, AcceptCopiesTheNameAndPlaceOrRemovesThePlace) {
  // The address starts with 61063, 61065 and 61064 but no 61062, so one copy has to overwrite,
  // remove and add.
  const std::int32_t address = object(city_plan::kClassAddressPoint,
                                      {{60030, "Landstr."}, {61063, "Schaan"}, {61065, "Oberland"}, {61064, "FL"}});
  const std::int32_t placed =
      object(city_plan::kClassRoad, {{60010, "Landstrasse"}, {61063, "Vaduz"}, {61062, "Mitte"}});
  ASSERT_TRUE(editor::CopyStreetToAddresses(chart, placed, {address}));
  EXPECT_EQ(text(address, 60030), "Landstrasse");  // 60010 when the street has no 60030
  EXPECT_EQ(text(address, 61063), "Vaduz");
  EXPECT_EQ(text(address, 61062), "Mitte");
  EXPECT_EQ(text(address, 61065), "<absent>");  // the street lacks it
  EXPECT_EQ(text(address, 61064), "<absent>");

  // With no 61063 on the street, only the address's own 61063 goes. Above, where the street had
  // one, the missing 61065 was removed as well.
  const std::int32_t other =
      object(city_plan::kClassAddressPoint, {{60030, "Au"}, {61063, "Schaan"}, {61065, "Oberland"}});
  const std::int32_t bare = object(city_plan::kClassRoad, {{60030, "Austrasse"}});
  ASSERT_TRUE(editor::CopyStreetToAddresses(chart, bare, {other}));
  EXPECT_EQ(text(other, 60030), "Austrasse");
  EXPECT_EQ(text(other, 61063), "<absent>");
  EXPECT_EQ(text(other, 61065), "Oberland");  // details stay without a place on the street

  // A street with neither 60030 nor 60010 is refused, and the address keeps the name from the copy
  // before.
  const std::int32_t nameless = object(city_plan::kClassRoad, {});
  EXPECT_FALSE(editor::CopyStreetToAddresses(chart, nameless, {other}));
  EXPECT_EQ(text(other, 60030), "Austrasse");
}

}  // namespace
}  // namespace editor_test
