// The object record: storing and reading key lines, the address tables,
// part lists and heights.

#include <gtest/gtest.h>

#include <string>

#include "chart/model/detail/element_rows.h"
#include "import/polish/polish_lists.h"
#include "import/polish/polish_record.h"

namespace {

// The value of a city is the number of its region, and that of a region the number of its country:
// 12 leads to region 4 and on to country 1. Region 5 gets no value, so the chain from city 13
// breaks there. A name has to be added before it is looked up, since the result of the find is
// used at once.
PolishAddressTables addressTables() {
  PolishAddressTables tables;
  NumberedNameAdd(tables.countries, 1, "Poland");
  NumberedNameAdd(tables.regions, 4, "Mazowieckie");
  NumberedNameFind(tables.regions, 4)->value = 1;
  NumberedNameAdd(tables.regions, 5, "Nowhere");
  NumberedNameAdd(tables.cities, 12, "Warszawa");
  NumberedNameFind(tables.cities, 12)->value = 4;
  NumberedNameAdd(tables.cities, 13, "Lonely");
  NumberedNameFind(tables.cities, 13)->value = 5;  // region without country
  return tables;
}

TEST(PolishRecordTest, KeyLinesAreTrimmedAndIndexedWithoutRegardToCase) {
  PolishObjectRecord record;
  const PolishAddressTables tables;
  PolishReadObjectKey(record, "LABEL=   Main Street  \r\n", tables);
  PolishReadObjectKey(record, "streetdesc=\tHigh  ", tables);
  PolishReadObjectKey(record, "Zip=00-950", tables);
  PolishReadObjectKey(record, "Type=0x2f01", tables);
  PolishReadObjectKey(record, "EndLevel=3", tables);
  // Five lines were read but three are kept: Type= and EndLevel= go into their fields and take no
  // place in the list.
  ASSERT_EQ(record.keyLines.size(), 3u);
  // The key keeps the spelling of the file; blanks after the equals sign and blanks and line ends
  // at the tail are removed.
  EXPECT_EQ(record.keyLines[0], "LABEL=Main Street");
  EXPECT_STREQ(record.keyValue(PolishKey::kLabel), "Main Street");
  EXPECT_STREQ(record.keyValue(PolishKey::kStreetDesc), "High");
  EXPECT_FALSE(record.hasKey(PolishKey::kHouseNumber));
  EXPECT_EQ(record.typeCode, 0x2F01u);
  // Without Levels= every EndLevel= becomes -1.
  EXPECT_EQ(record.endLevel, -1);
  // With the number of levels known, EndLevel= is limited to the last one: 7 becomes 4 - 1 = 3,
  // while 2 stays as it is.
  record.levelsCount = 4;
  PolishReadObjectKey(record, "EndLevel=7", tables);
  EXPECT_EQ(record.endLevel, 3);
  PolishReadObjectKey(record, "EndLevel=2", tables);
  EXPECT_EQ(record.endLevel, 2);
}

TEST(PolishRecordTest, LinesThatDoNotFitGoOnlyToTheFurtherLines) {
  PolishObjectRecord record;
  const PolishAddressTables tables;
  // "RouteParam=" has 11 characters, and 11 + 501 = 512 is one more than a stored line may have.
  // The key is one that would normally be parsed, so the untouched speed class shows that an
  // overlong line is skipped altogether.
  const std::string longLine = "RouteParam=" + std::string(501, '1');  // 512 characters
  PolishReadObjectKey(record, longLine, tables);
  EXPECT_TRUE(record.keyLines.empty());
  EXPECT_EQ(record.furtherLines.size(), 1u);
  EXPECT_EQ(record.speedClass, -1);  // not parsed
  const std::string fits = "Text=" + std::string(506, 'x');  // 511 characters
  PolishReadObjectKey(record, fits, tables);
  EXPECT_EQ(record.keyLines.size(), 1u);
  // 31 more lines next to the Text= line fill the 32 places exactly.
  for (int i = 1; i < 32; ++i) PolishReadObjectKey(record, "Key" + std::to_string(i) + "=v", tables);
  EXPECT_EQ(record.keyLines.size(), 32u);
  PolishReadObjectKey(record, "Label=late", tables);
  EXPECT_EQ(record.keyLines.size(), 32u);
  EXPECT_EQ(record.furtherLines.back(), "Label=late");
  // A line that found no place is not indexed either, so looking up the label behaves as if the
  // file had none.
  EXPECT_FALSE(record.hasKey(PolishKey::kLabel));
  record.reset();
  EXPECT_TRUE(record.keyLines.empty());
  EXPECT_TRUE(record.furtherLines.empty());
}

TEST(PolishRecordTest, CityIndexBecomesTheNamesOfCityRegionAndCountry) {
  const PolishAddressTables tables = addressTables();
  PolishObjectRecord record;
  PolishReadObjectKey(record, "CityIdx=12", tables);
  // One index line turns into three stored lines, and the index itself is not kept.
  ASSERT_EQ(record.keyLines.size(), 3u);
  EXPECT_STREQ(record.keyValue(PolishKey::kCityName), "Warszawa");
  EXPECT_STREQ(record.keyValue(PolishKey::kRegionName), "Mazowieckie");
  EXPECT_STREQ(record.keyValue(PolishKey::kCountryName), "Poland");

  PolishObjectRecord lonely;
  PolishReadObjectKey(lonely, "CityIdx=13", tables);
  // Region 5 has a name, but without a country behind it neither region nor country is stored.
  ASSERT_EQ(lonely.keyLines.size(), 1u);
  EXPECT_STREQ(lonely.keyValue(PolishKey::kCityName), "Lonely");
  EXPECT_FALSE(lonely.hasKey(PolishKey::kRegionName));

  PolishObjectRecord unknown;
  PolishReadObjectKey(unknown, "CityIdx=99", tables);
  ASSERT_EQ(unknown.keyLines.size(), 1u);
  // An index that is not in the table stays as the plain line.
  EXPECT_EQ(unknown.keyLines[0], "CityIdx=99");

  PolishObjectRecord nearlyFull;
  // 31 lines leave one free place. The names are stored city first, so the city takes it and the
  // region finds none.
  for (int i = 0; i < 31; ++i) PolishReadObjectKey(nearlyFull, "K" + std::to_string(i) + "=v", tables);
  PolishReadObjectKey(nearlyFull, "CityIdx=12", tables);
  EXPECT_EQ(nearlyFull.keyLines.size(), 32u);
  EXPECT_STREQ(nearlyFull.keyValue(PolishKey::kCityName), "Warszawa");
  EXPECT_FALSE(nearlyFull.hasKey(PolishKey::kRegionName));
}

TEST(PolishRecordTest, RoadKeysAreReadFromTheirLines) {
  PolishObjectRecord record;
  const PolishAddressTables tables;
  for (const char* line : {"RouteParams=4,2,1,0,0,0,1", "RouteParamExt=1", "RoadID=77", "KWRoadSpeed=55",
                           "KWRoadClass=3", "KWRoadMarker=21", "Numbers1=0,O,1,9,E,2,8", "DirIndicator=1",
                           "RoadSign=1,0,90,0,5,0", "EntryPoint=(52.5,21.25)"})
    PolishReadObjectKey(record, line, tables);
  EXPECT_EQ(record.speedClass, 4);
  EXPECT_EQ(record.roadClass, 2);
  // The fields after the two classes are 1,0,0,0,1, which sets bits 0 and 4. The extension bit
  // comes from a line of its own and is added to them.
  EXPECT_EQ(record.routeFlags, 0x1u | 0x10u | kPolishRouteExt);
  EXPECT_STREQ(record.keyValue(PolishKey::kRouteParam), "4,2,1,0,0,0,1");
  EXPECT_EQ(record.roadId, 77);
  EXPECT_TRUE(record.hasRoadSpeed);
  EXPECT_EQ(record.roadSpeed, 55);
  EXPECT_EQ(record.kwRoadClass, 3);
  EXPECT_EQ(record.kwRoadMarker, 21);
  EXPECT_TRUE(record.hasHouseNumbers);
  EXPECT_EQ(record.dirIndicator, 1);
  EXPECT_EQ(record.signDirections[0], 90);
  EXPECT_EQ(record.signNumbers[0], 5);
  EXPECT_TRUE(record.hasEntryPoint);
  EXPECT_DOUBLE_EQ(record.entryLon, 21.25);
  // A later EntryPoint= that cannot be read withdraws the earlier one, so the record does not go
  // on with a stale position.
  PolishReadObjectKey(record, "EntryPoint=nowhere", tables);
  EXPECT_FALSE(record.hasEntryPoint);
  // RoadSign= without six numbers is only stored.
  PolishObjectRecord other;
  PolishReadObjectKey(other, "RoadSign=1,0,90", tables);
  EXPECT_EQ(other.signDirections[0], kPolishNoSignDirection);
  EXPECT_EQ(other.keyLines.size(), 1u);
}

TEST(PolishRecordTest, PartsHoldNodesAndHeightsInPointOrder) {
  PolishObjectRecord record;
  RecordAddNode(record, 4, 7);  // no part opened yet: ignored
  EXPECT_FALSE(record.hasRoutingNodes);
  // A part must be opened before nodes or heights can be added to it; the call returns 1 while
  // there is room.
  ASSERT_EQ(PolishNextPart(record), 1);
  RecordAddNode(record, 0, 1);
  RecordAddNode(record, 9, 2);
  // Point 3 lies between the entries for 0 and 9, so it is inserted there without a node. The
  // height for point 9 joins the node's existing entry, which is why three entries remain.
  RecordAddHeight(record, 0, 3, 130);
  RecordAddHeight(record, 0, 9, 150);
  RecordAddHeight(record, 0, 12, 170);  // beyond every entry: not kept
  const auto& part = record.parts[0];
  ASSERT_EQ(part.size(), 3u);
  EXPECT_EQ(part[1].point, 3);
  EXPECT_EQ(part[1].node, kPolishNoNode);
  EXPECT_EQ(part[1].height, 130);
  EXPECT_EQ(part[2].height, 150);
  EXPECT_EQ(part[0].height, kPolishNoHeight);
  // Starts at 1 because one part is already open; after the loop the limit of 256 is reached.
  for (int i = 1; i < kPolishPartsMax; ++i) ASSERT_EQ(PolishNextPart(record), 1);
  EXPECT_EQ(PolishNextPart(record), 0);  // the 257th
  record.reset();
  EXPECT_EQ(record.lastPart, -1);
  // After a reset parts[0] can still be read; its list is emptied and no part counts as open.
  EXPECT_TRUE(record.parts[0].empty());
}

TEST(PolishListsTest, TypeListKeepsTheFirstLineOfAKeySorted) {
  PolishTypeList list;
  TypeListAdd(list, "POI 0x2F00", 120);
  TypeListAdd(list, "POI 0x2F00", 300);
  TypeListAdd(list, "POLYGON 0x13", 50);
  // Anything from an equals sign on is cut off the key before the line number is added, so "=9"
  // gives way to "=7".
  TypeListAdd(list, "POI 0x1000=9", 7);
  ASSERT_EQ(list.entries.size(), 3u);
  EXPECT_EQ(list.entries[0], "POI 0x1000=7");
  EXPECT_EQ(list.entries[1], "POI 0x2F00=120");
  EXPECT_EQ(list.entries[2], "POLYGON 0x13=50");
  // Keys are cut to 240 characters before the line number is added, so the number survives. K
  // sorts before P, which puts this entry first.
  TypeListAdd(list, std::string(300, 'K'), 1);
  std::string cut(240, 'K');
  cut.append("=1");
  EXPECT_EQ(list.entries.front(), cut);
  TypeListFree(list);
  EXPECT_TRUE(list.entries.empty());
}

}  // namespace
