// The coded cells' shared record decoders: far geometry offsets, void
// records, the two programs' scale filters and the band of a y value.

#include "kwlib/cell/bcm_records.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

namespace rec = kwlib::cell::bcm;
using RecordBytes = std::vector<std::uint8_t>;

void putRecordLe(RecordBytes& out, std::uint64_t value, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

rec::TableBytes tableOver(const RecordBytes& bytes, std::uint32_t itemSize) {
  return {bytes.data(), static_cast<std::uint32_t>(bytes.size() / itemSize), itemSize};
}

// A line whose geometry record lies 2^24 bytes or more into the stream: its
// record carries 0x40 without 0x20, and the record's first byte holds the
// real flags (a 16-bit box) and the high nibble of the start point.
TEST(BcmRecords, FarGeometryOffsets) {
  RecordBytes points;
  for (std::uint32_t i = 0; i < 0x10001; ++i) putRecordLe(points, i == 0x10000 ? 0x00050004 : 0, 4);
  RecordBytes geometry(std::size_t(1) << 24, 0);
  const std::uint32_t at = 100;
  geometry.resize(std::size_t(1) << 24 | at);
  geometry.push_back(0x20 | 0x40 | 0x1);  // the start point is 0x10000 (bit 16 from this nibble)
  for (std::uint32_t v : {1, 2, 30, 40}) putRecordLe(geometry, v, 2);
  putRecordLe(geometry, 0x10000, 3);  // the last point
  geometry.push_back(2);              // one intermediate point
  geometry.push_back(0x05);
  geometry.push_back(0x7F);
  RecordBytes lines(6, 0);
  rec::putLine(lines.data() + 0, {0, 0, 0, false});
  RecordBytes line(6);
  rec::putLine(line.data(), {0x0000, rec::kLineCoded | rec::kLineShortBox, at, false});
  lines.insert(lines.end(), line.begin(), line.end());
  rec::CellGeometry cell;
  cell.pointEntrySize = 4;
  cell.points = tableOver(points, 4);
  cell.geometry = tableOver(geometry, 1);
  cell.lines = tableOver(lines, 6);
  std::vector<kwlib::cell::CellPoint> out;
  rec::LineShape shape;
  const rec::LineRules mapTool{true, kwlib::cell::AbsoluteForm::kLow24, true};
  ASSERT_EQ(rec::decodeLine(cell, mapTool, 1, 100, &shape, &out), rec::LineStatus::kOk);
  EXPECT_EQ(shape.flags, rec::kLineCoded | rec::kLineBox | rec::kLineShortBox);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].x, 4);
  EXPECT_EQ(out[0].y, 5);
  EXPECT_EQ(out[1].x, 9);
  EXPECT_EQ(out[1].y, 4);
  EXPECT_EQ(shape.box.x1, 30);
  // A reader without far offsets reads the record at e itself: zeros there
  // make no geometry record of this line.
  const rec::LineRules workbench{false, kwlib::cell::AbsoluteForm::kWhole, false};
  ASSERT_EQ(rec::decodeLine(cell, workbench, 1, 100, &shape, &out), rec::LineStatus::kOk);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(rec::decodeLine(cell, mapTool, 1, 2, &shape, &out), rec::LineStatus::kTooLong);
}

TEST(BcmRecords, VoidRecords) {
  RecordBytes objects(9, 0xFF), lines(12, 0xFF), points(12, 0xFF);
  rec::ObjectRecord object;
  ASSERT_TRUE(rec::readObject(tableOver(objects, 9), 0, &object));
  EXPECT_TRUE(object.isVoid);
  EXPECT_FALSE(rec::readObject(tableOver(objects, 9), 1, &object));
  rec::putLine(lines.data(), {0, 0, 1, false});  // line 0 from point 0 to point 1: both void
  rec::CellGeometry cell;
  cell.pointEntrySize = 6;
  cell.points = tableOver(points, 6);
  cell.lines = tableOver(lines, 6);
  std::vector<kwlib::cell::CellPoint> out;
  rec::LineShape shape;
  ASSERT_EQ(rec::decodeLine(cell, {true, kwlib::cell::AbsoluteForm::kLow24, true}, 0, 10, &shape, &out),
            rec::LineStatus::kOk);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(shape.count, 0u);
  EXPECT_EQ(rec::decodeLine(cell, {}, 1, 10, &shape, &out), rec::LineStatus::kFailed);  // a void line
}

TEST(BcmRecords, ScaleFilters) {
  const auto record = [](std::vector<std::pair<std::uint16_t, std::int32_t>> attributes, std::uint8_t type) {
    RecordBytes out;
    putRecordLe(out, 1, 2);
    out.push_back(static_cast<std::uint8_t>(attributes.size()));
    for (const auto& [code, value] : attributes) {
      putRecordLe(out, code, 2);
      out.push_back(type);
      putRecordLe(out, static_cast<std::uint32_t>(value), type == 1 ? 4 : type == 12 ? 2 : type == 14 ? 1 : 3);
    }
    return out;
  };
  const struct {
    RecordBytes bytes;
    std::uint32_t threshold;
    bool secondAlways, passes;
  } cases[] = {
      {record({{133, 5000}}, 1), 5000, true, true},
      {record({{133, 5000}}, 1), 5001, true, false},
      {record({{132, 5000}}, 12), 5001, true, true},
      {record({{132, 5000}}, 12), 5000, true, false},
      {record({{132, -1}}, 14), 5000, true, false},           // -1 read as a signed byte: all bits set
      {record({{132, 7}}, 4), 5000, true, true},              // other types: 0 for 132
      {record({{133, 7}}, 4), 5000, true, true},              // and 0xFFFFFFFF for 133
      {record({{9, 1}, {133, 5000}}, 1), 6000, true, false},  // the map tool tests the second either way
      {record({{9, 1}, {133, 5000}}, 1), 6000, false, true},  // the workbench passes a first other code
      {record({{132, 1}, {133, 5000}}, 1), 6000, false, false},
      {record({}, 1), 1, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rec::passesScale(tableOver(c.bytes, 1), 0, c.threshold, c.secondAlways), c.passes)
        << c.threshold << " " << c.secondAlways;
  const RecordBytes truncated = {1, 0, 1, 133, 0, 1, 0x88};
  EXPECT_FALSE(rec::passesScale(tableOver(truncated, 1), 0, 5, true));
}

TEST(BcmRecords, BandsOfY) {
  const struct {
    std::int32_t y, low, high;
    std::uint32_t n, band;
  } cases[] = {{0, 0, 4000, 40, 0},
               {99, 0, 4000, 40, 0},
               {100, 0, 4000, 40, 1},
               {-5, 0, 4000, 40, 0},
               {4000, 0, 4000, 40, 39},
               {INT32_MAX, 0, 4000, 40, 39},
               {INT32_MIN, INT32_MIN, INT32_MAX, 256, 0},
               {5, 7, 7, 40, 0}};
  for (const auto& c : cases) EXPECT_EQ(rec::bandOf(c.y, c.low, c.high, c.n), c.band) << c.y;
}

}  // namespace
