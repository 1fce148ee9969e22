// Entry and exit points: the boundary bands, the records of road parts that
// end on them, their stored form, and the packed member table that moves the
// entry/exit data to the front of an online container.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "kwlib/map/map_records.h"
#include "kwlib/map/map_tables.h"
#include "kwlib/maptool/map/container_writer.h"
#include "kwlib/maptool/map/qnm_map.h"
#include "maptool/entry_exits.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/route/route_chain.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"

namespace {

namespace mt = kwlib::maptool;
using maptool::EntryExitRecord;
using maptool::RoadPart;

// The boundary runs north along x = 0 from y = 0 to y = 100000.
std::vector<maptool::BoundaryBand> bands(std::int32_t halfWidth = maptool::kBandHalfWidth) {
  return maptool::EntryExit_Bands({{0, 0}, {0, 100000}}, halfWidth, 65536);
}

RoadPart part(std::vector<IntPoint> points, std::int32_t edge = 7, std::uint16_t roadType = 3) {
  RoadPart p;
  p.points = std::move(points);
  p.edge = edge;
  p.roadType = roadType;
  return p;
}

std::vector<EntryExitRecord> recordsOf(const RoadPart& road, std::int32_t convertedBy = 0,
                                       const std::set<std::int32_t>& turning = {}) {
  std::vector<EntryExitRecord> records;
  maptool::AddEntryExit(&records, road, bands(), convertedBy,
                        [&](std::int32_t edge) { return turning.count(edge) != 0; });
  return records;
}

TEST(EntryExits, BandsHoldThePointsNearTheBoundaryOnly) {
  const auto b = bands();
  for (const IntPoint inside : {IntPoint{100, 50000}, IntPoint{-4000, 50000}, IntPoint{0, -4000}, IntPoint{4000, 104000}})
    EXPECT_TRUE(maptool::InBoundaryBand(b, inside)) << inside.x << "," << inside.y;
  for (const IntPoint outside : {IntPoint{4400, 50000}, IntPoint{-4400, 50000}, IntPoint{0, -4400}, IntPoint{0, 104400}})
    EXPECT_FALSE(maptool::InBoundaryBand(b, outside)) << outside.x << "," << outside.y;
  // The narrower band of maps converted by a newer tool.
  EXPECT_FALSE(maptool::InBoundaryBand(bands(maptool::kBandHalfWidthNarrow), {3000, 50000}));
  // The latitude factor widens a north-south band in longitude.
  const auto wide = maptool::EntryExit_Bands({{0, 0}, {0, 100000}}, maptool::kBandHalfWidth, 2 * 65536);
  EXPECT_TRUE(maptool::InBoundaryBand(wide, {8000, 50000}));
  EXPECT_FALSE(maptool::InBoundaryBand(wide, {9000, 50000}));
  EXPECT_TRUE(maptool::EntryExit_Bands({{5, 5}}, 10, 65536).empty());
}

TEST(EntryExits, RoadPartsEndingOnTheBoundary) {
  // Both ends on the boundary: two records flagged with bit 15.
  auto records = recordsOf(part({{100, 1000}, {20000, 1000}, {20000, 5000}, {0, 5000}}));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].edge, 7);
  EXPECT_EQ(records[0].position, 0.0f);
  EXPECT_EQ(records[0].pointIndex, 0);
  EXPECT_EQ(records[0].direction, 0x8000 | 90);  // eastwards
  EXPECT_EQ(records[0].x, 100);
  EXPECT_EQ(records[0].roadType, 3);
  EXPECT_EQ(records[1].edge, -7);
  EXPECT_EQ(records[1].position, 1.0f);
  EXPECT_EQ(records[1].pointIndex, 3);
  // Westwards into the end: 270 degrees within the direction table's rounding.
  EXPECT_EQ(records[1].direction & 0x8000, 0x8000);
  EXPECT_NEAR(records[1].direction & 0x7FFF, 270, 1);
  EXPECT_EQ(records[1].x, 0);
  EXPECT_EQ(records[1].y, 5000);

  // Only the end on the boundary; a northward last segment.
  records = recordsOf(part({{30000, 1000}, {1000, 1000}, {1000, 2000}}));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].edge, -7);
  EXPECT_EQ(records[0].direction, 0);

  // Neither end, and a part of one point.
  EXPECT_TRUE(recordsOf(part({{30000, 1000}, {40000, 1000}})).empty());
  EXPECT_TRUE(recordsOf(part({{0, 1000}})).empty());
}

TEST(EntryExits, RepeatedEndPointsAndTurnsDependOnTheConvertingTool) {
  // "#convertedBy:" 0: a start repeated three times is taken from its third
  // point, so the direction is that of the first real segment.
  const RoadPart repeated = part({{0, 1000}, {0, 1000}, {0, 1000}, {20000, 1000}, {30000, 1000}});
  auto records = recordsOf(repeated);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].direction, 90);
  EXPECT_EQ(records[0].pointIndex, 0);
  // Otherwise the repeated point is a zero vector: no direction.
  records = recordsOf(repeated, 1);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].direction, 0xFFFF);
  // A part of one point repeated is no part.
  EXPECT_TRUE(recordsOf(part({{0, 1000}, {0, 1000}})).empty());

  // With "#convertedBy:" set, a road end that has turns gives no record.
  const RoadPart across = part({{0, 1000}, {20000, 1000}, {0, 2000}});
  EXPECT_EQ(recordsOf(across, 1, {-7}).size(), 1u);
  EXPECT_EQ(recordsOf(across, 1, {-7})[0].edge, -7);
  EXPECT_EQ(recordsOf(across, 1, {7}).size(), 1u);
  EXPECT_EQ(recordsOf(across, 1, {7})[0].edge, 7);
  EXPECT_TRUE(recordsOf(across, 1, {7, -7}).empty());
  EXPECT_EQ(recordsOf(across, 0, {7, -7}).size(), 2u);
}

TEST(EntryExits, TurnsOfADirectedEdgeComeFromItsTurnWord) {
  // The chain fixture: only edge 1 driven along has turns (three).
  const RouteMapIdentity identity{0x1234, 3, 1, 0};
  const std::string bytes = routefixture::chainTurnData(identity);
  ASSERT_FALSE(bytes.empty());
  jRgNdxDataXi turns(nullptr);
  KwIo::CBinStreamReadMemBuf stream(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  ASSERT_TRUE(turns.load(&stream, true, identity));
  EXPECT_TRUE(maptool::HasTurns(turns, 1));
  for (const std::int32_t edge : {-1, 2, -2, 5, -5, 6, -6, 0, 100})
    EXPECT_FALSE(maptool::HasTurns(turns, edge)) << edge;
}

TEST(EntryExits, RoadTypesAndRepeatedRecords) {
  for (std::uint32_t type = 0; type <= 21; ++type) {
    const bool expected = (type >= 1 && type <= 5) || (type >= 8 && type <= 13) || (type >= 16 && type <= 20);
    EXPECT_EQ(maptool::EntryExit_IsRoadType(type), expected) << type;
  }
  EXPECT_FALSE(maptool::EntryExit_IsRoadType(65535));
  // The same end of the same edge at the same place is recorded once.
  std::vector<EntryExitRecord> records;
  const auto noTurns = [](std::int32_t) { return false; };
  maptool::AddEntryExit(&records, part({{0, 1000}, {20000, 1000}}), bands(), 0, noTurns);
  maptool::AddEntryExit(&records, part({{0, 1000}, {20000, 3000}}, -7), bands(), 0, noTurns);
  maptool::AddEntryExit(&records, part({{0, 1000}, {20000, 3000}}, 8), bands(), 0, noTurns);
  EXPECT_EQ(records.size(), 2u);
}

TEST(EntryExits, StoredForm) {
  EntryExitRecord record;
  record.x = -5;
  record.y = 70000;
  record.edge = -12;
  record.position = 1.0f;
  record.roadType = 16;
  record.pointIndex = 4;
  record.direction = 0x8000 | 359;
  const std::vector<std::uint8_t> bytes = maptool::EntryExit_Bytes({record, EntryExitRecord{}});
  ASSERT_EQ(bytes.size(), 28u + 2 * 32u);
  using platform::bytes::loadU16le;
  using platform::bytes::loadU32le;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "PMWK");
  EXPECT_EQ(loadU16le(bytes.data() + 4), 1);
  EXPECT_EQ(loadU32le(bytes.data() + 20), 28u);
  EXPECT_EQ(loadU32le(bytes.data() + 24), 2u);
  const std::uint8_t* r = bytes.data() + 28;
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(r)), -5);
  EXPECT_EQ(loadU32le(r + 4), 70000u);
  EXPECT_EQ(static_cast<std::int32_t>(loadU32le(r + 8)), -12);
  EXPECT_EQ(loadU32le(r + 12), 0x3F800000u);
  EXPECT_EQ(loadU16le(r + 16), 16);
  EXPECT_EQ(loadU16le(r + 24), 4);
  EXPECT_EQ(loadU16le(r + 26), 0x8000 | 359);
  for (std::size_t at : {18u, 20u, 28u}) EXPECT_EQ(r[at], 0) << at;
}

// A written ".kwnet" whose entry/exit member points at data appended at
// the end of the file.
struct OnlineContainer {
  kwtest::TempFolder folder;
  std::string path;
  std::string entries;

  bool write(std::size_t entryBytes) {
    kwtest::CatalogText text;
    text.key("#verFormat:", "0").key("#title:", "Kit");
    text.extent(56, 37, 55, 38, 55.5, 37.5, 50000);
    for (int i = 0; i < 12; ++i) text.cell("c" + std::to_string(i) + ".qnm", 56, 37, 55, 38);
    const std::string qnm = (folder.path() / "m.qnm").string();
    std::vector<std::pair<std::string, std::string>> members = {{"Catalog", text.text()}};
    for (int i = 0; i < 12; ++i) members.push_back({"c" + std::to_string(i) + ".qnm", "cell"});
    if (!kwtest::makeZip(qnm, members)) return false;
    mt::QnmMap map;
    if (!map.Open(qnm.c_str(), nullptr, nullptr, nullptr)) return false;
    // Without a cell converter the cells are dropped; their records stay.
    mt::ContainerWriteOptions options;
    options.net = true;
    cStdFile file;
    cStdFile_Init(&file);
    bool allCells = false;
    const bool ok = mt::CreateContainerFile(nullptr, &file, map, true, false) &&
                    mt::WriteContainer(map, options, &file, &allCells, nullptr);
    path = cStdFile_GetPath(&file);
    cStdFile_Close(&file);
    cStdFile_Free(&file);
    entries.clear();
    for (std::size_t i = 0; i < entryBytes; ++i) entries.push_back(static_cast<char>('a' + i % 26));
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << entries;
    return ok && out.good();
  }

  // The container read back, its entry/exit member pointed at the appended
  // bytes, and the member table packed.
  bool changeCellTable() {
    mt::QnmMap map;
    int error = 0;
    kwlib::catalog::QnmCell record;
    std::uint32_t number = 0;
    if (!map.OpenContainer(nullptr, nullptr, path.c_str(), &error) ||
        !kwlib::catalog::findNamedCell(map.tables(), "m.ent", &record, &number))
      return false;
    record.memberOffset = static_cast<std::uint32_t>(std::filesystem::file_size(path) - entries.size());
    record.memberSize = static_cast<std::uint32_t>(entries.size());
    cStdFile file;
    cStdFile_Init(&file);
    const bool ok = kwlib::catalog::writeCell(map.tables().cells, number, record) &&
                    cStdFile_OpenUpdate(&file, path.c_str()) && maptool::ChangeCellTable(&map, &file, number);
    cStdFile_Close(&file);
    cStdFile_Free(&file);
    return ok;
  }
};

TEST(EntryExits, PackedMemberTableMovesTheEntryData) {
  OnlineContainer container;
  ASSERT_TRUE(container.write(100));
  const std::string before = kwtest::readFile(container.path);
  const auto* head = reinterpret_cast<const std::uint8_t*>(before.data());
  const std::uint32_t tableAt = platform::bytes::loadU32le(head + 40);
  const std::uint32_t members = platform::bytes::loadU32le(head + 44);
  EXPECT_TRUE(container.changeCellTable());

  const std::string after = kwtest::readFile(container.path);
  const auto* data = reinterpret_cast<const std::uint8_t*>(after.data());
  using platform::bytes::loadU32le;
  EXPECT_EQ(loadU32le(data + 40), 0xFFFFFFFFu);
  EXPECT_EQ(loadU32le(data + 44), members);
  EXPECT_EQ(loadU32le(data + 88) & 0x0C, 0x0Cu);
  EXPECT_EQ(loadU32le(data + 112), tableAt);
  const std::uint32_t packed = loadU32le(data + 116);
  EXPECT_LT(packed + 100, members * 60);
  EXPECT_EQ(loadU32le(data + 120), tableAt + packed);
  EXPECT_EQ(loadU32le(data + 124), 100u);
  EXPECT_EQ(loadU32le(data + 92), tableAt + packed + 100);
  EXPECT_EQ(after.substr(tableAt + packed, 100), container.entries);
  EXPECT_EQ(after.size(), before.size());

  // The container still opens, through its packed table.
  mt::QnmMap again;
  int error = 0;
  ASSERT_TRUE(again.OpenContainer(nullptr, nullptr, container.path.c_str(), &error)) << error;
  EXPECT_EQ(again.tables().cells.count, members);
}

TEST(EntryExits, PackedTableThatFreesTooLittleRoomFails) {
  OnlineContainer container;
  ASSERT_TRUE(container.write(5000));
  EXPECT_FALSE(container.changeCellTable());
}

}  // namespace
