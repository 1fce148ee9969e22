// The member "address" as the export writes it: address points of the
// source grouped by the router street they name, keyed by its row + 1, with
// trimmed house numbers, their positions in radians and ranges placed before
// their end house; the results without streets or matching addresses.

#include "export/addresses/address_member_writer.h"

#include <gtest/gtest.h>

#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "export/addresses/address_streets.h"
#include "kwlib/search/address_member.h"
#include "support/geodesy/projection_ops.h"
#include "tests/export/kit/export_kit.h"
#include "tests/kwlib/test_support.h"

namespace {

using export_kit::ChartBuilder;

// Checks the path of house numbers from a source chart into the written address member and back
// out through the member's reader. PlaceHouseRanges() is tested alone on plain texts first; the
// fixture then builds a router chart with streets and a source chart with address points, and
// SaveAddresses() joins the two by street name. The fixture's rows vector collects the points as
// they are created and is what the writer is given, so addresses must be added before the call.
std::vector<std::string> textsOf(const std::vector<AddressMemberHouse>& houses) {
  std::vector<std::string> texts;
  for (const AddressMemberHouse& house : houses) texts.push_back(house.text);
  return texts;
}

// The end of a range is the text after ">", and the first unused house with exactly that text
// moves behind it. In the last case the first "5" goes behind "1->5" and the second behind "3->5",
// so a house serves one range only. Other houses keep their relative order.
TEST(HouseRanges, EachRangeIsFollowedByItsEndHouse) {
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"1->9", "9"}, {"1->9", "9"}},
      {{"1->9", "3", "9"}, {"1->9", "9", "3"}},
      {{"9", "1->9"}, {"1->9", "9"}},              // an end house before its range moves behind it
      {{"1->9", "3"}, {"1->9", "3"}},              // no house 9: in place
      {{"1>9", "3", "9"}, {"1>9", "3", "9"}},      // no "-" or "=" before ">": no range
      {{"2=>6", "4", "6"}, {"2=>6", "6", "4"}},
      {{"1->9", "9->11", "9"}, {"1->9", "9", "9->11"}},  // a range is no end house
      {{"5", "1->5", "3->5", "5"}, {"1->5", "5", "3->5", "5"}},
  };
  for (const Case& c : cases) {
    std::vector<AddressMemberHouse> houses;
    for (const std::string& text : c.in) houses.push_back({0, 0, text});
    PlaceHouseRanges(&houses);
    EXPECT_EQ(textsOf(houses), c.out) << ::testing::PrintToString(c.in);
  }
}

class AddressMemberTest : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    router = workChart(export_kit::kPaperChartId, "router.dcf");
    source = workChart(export_kit::kCityPlanId, "source.dcf");
    output = (folder.path() / "address").string();
  }

  std::int32_t street(const std::u16string& name, bool tagged = true) {
    ChartBuilder b(router, paperChart());
    // All streets share the same segment, so nothing but the name and the mark can distinguish
    // them for the writer.
    const std::int32_t row = b.lineFeature(1652, b.line({b.edge(b.node(0, 0), b.node(100, 0))}));
    b.setWideText(row, 102, name);
    if (tagged) b.setText(row, 148, "#");
    return row;
  }
  std::int32_t address(std::int32_t x, std::int32_t y, const std::string& street, const std::string& house) {
    ChartBuilder b(source, cityPlan());
    const std::int32_t row = b.pointFeature(60020, b.node(x, y));
    b.setText(row, 60040, house);
    b.setText(row, 60030, street);
    // Rows keep the order of creation, which lets a test pick a point again by its position in the
    // vector.
    rows.push_back(row);
    return row;
  }
  std::vector<std::uint8_t> written() {
    const std::string text = kwtest::readFile(output);
    return {text.begin(), text.end()};
  }

  kwtest::TempFolder folder;
  _chart_* router = nullptr;
  _chart_* source = nullptr;
  std::string output;
  std::vector<std::int32_t> rows;
};

TEST_F(AddressMemberTest, HousesByStreetKeyWithPositionsAndPlacedRanges) {
  // A street without addresses comes first. It must get no entry, and it keeps the row-based keys
  // apart from the entries' positions in the member.
  street(u"Unused");
  const std::int32_t bridge = street(u"Bridge Street");
  const std::int32_t main = street(u"Main");
  address(1000, 2000, "Main", "1->9");
  address(1100, 2000, "Main", "3");
  // The blanks must be trimmed before ranges are placed, otherwise " 9 " would not match the end
  // of "1->9" and would stay behind "3".
  address(1200, 2000, "Main", " 9 ");
  address(3000, 0, "Bridge Street", "5");
  address(0, 0, "Nowhere Lane", "7");
  const std::int32_t point = rows[3];
  ASSERT_EQ(SaveAddresses(m_job, source, rows, 1252, output, router), kAddressesSaved);
  EXPECT_EQ(m_record.lines, std::vector<std::string>{"* warning: 1 addresses have no streets (e.g. Nowhere Lane)"});

  const std::vector<std::uint8_t> bytes = written();
  std::vector<AddressMemberEntry> entries;
  ASSERT_TRUE(AddressMember_ReadEntries(bytes, &entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, static_cast<std::uint32_t>(bridge) + 1) << "keys in increasing order";
  EXPECT_EQ(entries[1].key, static_cast<std::uint32_t>(main) + 1);
  EXPECT_EQ(entries[0].offset, 0u);
  EXPECT_EQ(entries[1].offset, entries[0].size);
  // One house takes 8 bytes for its two 4-byte coordinates and 2 for the one-digit text.
  EXPECT_EQ(entries[0].size, 8u + 2u);
  // The member is a 6-byte head, 12 bytes for each of the two entries, then the house blocks.
  // Offsets count from the first block, which is why the first entry's offset is 0.
  EXPECT_EQ(bytes.size(), 6u + 2 * 12 + entries[0].size + entries[1].size);
  const std::vector<AddressMemberHouse> mainHouses = AddressMember_Houses(bytes, 2, entries[1]);
  EXPECT_EQ(textsOf(mainHouses), (std::vector<std::string>{"1->9", "9", "3"})) << "trimmed, the range's end behind it";
  const std::vector<AddressMemberHouse> bridgeHouses = AddressMember_Houses(bytes, 2, entries[0]);
  ASSERT_EQ(bridgeHouses.size(), 1u);
  GeodGeoPoint geo{};
  // The expected position is computed from the node as the chart stores it, through the source
  // chart's own projection, so the narrowed floats can be compared for exact equality.
  const _xy_ node =
      chart::model::Elements(&source->topology).nodes()[AddressPointNode(source, ch_FeatureAt(source->featureTable, point))]
          .position();
  ASSERT_EQ(Geod_PlaneToGeo(GeodXY{double(node.x), double(node.y)}, &geo, *source->projection), 0);
  EXPECT_EQ(bridgeHouses[0].latitude, static_cast<float>(geo.lat));
  EXPECT_EQ(bridgeHouses[0].longitude, static_cast<float>(geo.lon));
  // An independent check of the unit: 47 degrees is about 0.82 radians, so a value left in degrees
  // would fail.
  EXPECT_NEAR(bridgeHouses[0].latitude, 47 * 3.141592653589793 / 180, 0.01);
}

TEST_F(AddressMemberTest, ResultsWithoutStreetsOrMatchingAddresses) {
  address(0, 0, "Main", "1");
  // Without the mark the line does not count as a street, even though its name matches the
  // address, so the result is "no streets" and not "none".
  street(u"Main", false);  // a name but no street mark
  EXPECT_EQ(SaveAddresses(m_job, source, rows, 1252, output, router), kAddressesNoStreets);
  // Now a marked street exists, but its name differs from the address's, which moves the result on
  // to kAddressesNone.
  street(u"High Street");
  // The warning goes to the job the writer is given, not to the kit's.
  std::vector<std::string> lines;
  ConversionJob job;
  job.print = [&lines](const char* line) {
    lines.emplace_back(line);
    return 0;
  };
  EXPECT_EQ(SaveAddresses(job, source, rows, 1252, output, router), kAddressesNone);
  EXPECT_EQ(lines, std::vector<std::string>{"* warning: 1 addresses have no streets (e.g. Main)"});
  // Also proves that the earlier call without streets, which did use the kit's job, printed no
  // warning.
  EXPECT_TRUE(m_record.lines.empty());
  EXPECT_EQ(SaveAddresses(m_job, source, rows, 1252, output, router), kAddressesNone);
  EXPECT_TRUE(m_record.printed("* warning: 1 addresses have no streets (e.g. Main)"));
  EXPECT_EQ(SaveAddresses(m_job, source, {}, 1252, output, router), kAddressesNone) << "no addresses";
  // Checked after all four calls: none of these results leaves an output file behind.
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
