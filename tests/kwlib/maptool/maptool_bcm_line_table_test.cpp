// The line table of a cell conversion, read back with the coded cells'
// line decoder.

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/bcm_records.h"
#include "kwlib/maptool/cell/bcm_line_table.h"

namespace {

namespace bcm = kwlib::maptool::bcm;
namespace records = kwlib::cell::bcm;
using kwlib::cell::CellPoint;

class BcmLineTable : public ::testing::Test {
 protected:
  BcmLineTable() {
    cArray_Init(&lines, 6, 64);
    cArray_Init(&points, 4, 64);
    cArray_Init(&geometry, 1, 256);
    cArray_Init(&extras, 2, 64);
    tables = {&lines, &points, &geometry, &extras, true, 20};
  }
  ~BcmLineTable() override {
    for (cArray* a : {&lines, &points, &geometry, &extras}) cArray_Free(a);
  }
  std::vector<CellPoint> line(std::size_t n, std::int32_t x0) {
    std::vector<CellPoint> p;
    for (std::size_t i = 0; i < n; ++i) p.push_back({x0 + static_cast<std::int32_t>(i * 3), 100 + static_cast<std::int32_t>(i % 5)});
    ends.add(static_cast<std::uint32_t>(p.front().x), static_cast<std::uint32_t>(p.front().y));
    ends.add(static_cast<std::uint32_t>(p.back().x), static_cast<std::uint32_t>(p.back().y));
    return p;
  }
  records::LineStatus decode(std::uint32_t index, records::LineShape* shape, std::vector<CellPoint>* out,
                             records::LineRules rules = {}) {
    records::CellGeometry cell;
    cell.lines = records::tableOf(lines);
    cell.points = records::tableOf(points);
    cell.geometry = records::tableOf(geometry);
    cell.lineExtras = records::tableOf(extras);
    cell.pointEntrySize = 4;
    return records::decodeLine(cell, rules, index, 100000, shape, out);
  }

  std::vector<std::int16_t> heightsOf(const records::LineShape& shape) {
    records::CellGeometry cell;
    cell.lineExtras = records::tableOf(extras);
    std::vector<std::int16_t> read;
    EXPECT_TRUE(records::readLineHeights(cell, shape, read));
    return read;
  }

  cArray lines, points, geometry, extras;
  bcm::LineTables tables;
  bcm::SharedPointList ends;
};

TEST_F(BcmLineTable, LinesDecodeAsTheyWereGiven) {
  const auto two = line(2, 10), twenty = line(20, 500), twentyOne = line(21, 1000), shared = line(3, 10);
  ends.sort();
  ASSERT_TRUE(bcm::appendZeroLine(&lines));
  ASSERT_TRUE(bcm::appendLine(tables, ends, two, {}));
  EXPECT_EQ(geometry.count, 0u);  // two points: no geometry bytes
  ASSERT_TRUE(bcm::appendLine(tables, ends, twenty, {}));
  ASSERT_TRUE(bcm::appendLine(tables, ends, twentyOne, {}));
  std::vector<std::int16_t> heights(3);
  for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = static_cast<std::int16_t>(-5 + 7 * static_cast<int>(i));
  ASSERT_TRUE(bcm::appendLine(tables, ends, shared, heights));
  ASSERT_TRUE(bcm::appendLine(tables, ends, std::vector<CellPoint>{{1, 1}}, {}));  // too short: a zero record
  ASSERT_EQ(lines.count, 6u);

  records::LineShape shape;
  std::vector<CellPoint> out;
  const std::vector<CellPoint>* given[] = {&two, &twenty, &twentyOne, &shared};
  const std::uint32_t flags[] = {0, 0x10, 0x70, 0x90};
  for (std::uint32_t i = 0; i < 4; ++i) {
    ASSERT_EQ(decode(i + 1, &shape, &out), records::LineStatus::kOk) << i;
    EXPECT_EQ(shape.flags, flags[i]) << i;
    ASSERT_EQ(out.size(), given[i]->size()) << i;
    for (std::size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k].x, (*given[i])[k].x) << i << " " << k;
      EXPECT_EQ(out[k].y, (*given[i])[k].y) << i << " " << k;
    }
  }
  // The 3-point line starts where the 2-point line starts: one point entry.
  EXPECT_EQ(points.count, 7u);  // eight ends, one shared
  ASSERT_EQ(decode(4, &shape, &out), records::LineStatus::kOk);
  EXPECT_EQ(heightsOf(shape), heights);
  records::LineRecord zero;
  ASSERT_TRUE(records::readLine(records::tableOf(lines), 5, &zero));
  EXPECT_EQ(zero.start, 0u);
  EXPECT_EQ(zero.end, 0u);
}

// A cell whose geometry stream already holds 2^24 bytes (filled here, not
// stored) writes the lines after them in the far form, which the map tool's
// reading decodes whole: with and without a box, with heights and without.
TEST_F(BcmLineTable, LinesPastTwoToTheTwentyFourthBytesTakeTheFarForm) {
  const auto below = line(20, 500), plain = line(20, 600), boxed = line(21, 1000), raised = line(3, 2000);
  ends.sort();
  const std::vector<std::uint8_t> filler(records::kFarGeometry - 4, 0);
  ASSERT_NE(cArray_InsertN(&geometry, 0, static_cast<std::uint32_t>(filler.size()), filler.data()), nullptr);
  ASSERT_TRUE(bcm::appendZeroLine(&lines));
  ASSERT_TRUE(bcm::appendLine(tables, ends, below, {}));  // begins below 2^24, ends beyond
  ASSERT_GE(geometry.count, records::kFarGeometry);
  ASSERT_TRUE(bcm::appendLine(tables, ends, plain, {}));
  ASSERT_TRUE(bcm::appendLine(tables, ends, boxed, {}));
  const std::vector<std::int16_t> heights{3, -4, 5};
  ASSERT_TRUE(bcm::appendLine(tables, ends, raised, heights));

  records::LineRules mapTool;
  mapTool.farGeometry = true;
  const struct {
    const std::vector<CellPoint>* given;
    std::uint32_t storedFlags;  // in the line record
    std::uint32_t flags;        // as decoded
  } cases[] = {
      {&below, 0x10, 0x10}, {&plain, 0x50, 0x10}, {&boxed, 0x50, 0x70}, {&raised, 0xD0, 0x90},
  };
  for (std::uint32_t i = 0; i < std::size(cases); ++i) {
    records::LineRecord record;
    ASSERT_TRUE(records::readLine(records::tableOf(lines), i + 1, &record));
    EXPECT_EQ(record.flags, cases[i].storedFlags) << i;
    records::LineShape shape;
    std::vector<CellPoint> out;
    ASSERT_EQ(decode(i + 1, &shape, &out, mapTool), records::LineStatus::kOk) << i;
    EXPECT_EQ(shape.flags, cases[i].flags) << i;
    ASSERT_EQ(out.size(), cases[i].given->size()) << i;
    for (std::size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k].x, (*cases[i].given)[k].x) << i << " " << k;
      EXPECT_EQ(out[k].y, (*cases[i].given)[k].y) << i << " " << k;
    }
    if (i == 3) {
      EXPECT_EQ(heightsOf(shape), heights);
    }
  }
  // The far form reaches 2^25 - 1 bytes; beyond it a line does not fit.
  records::LineRecord record;
  record.flags = records::kLineCoded;
  std::vector<std::uint8_t> bytes{1, 2, 3};
  EXPECT_TRUE(records::placeLineGeometry(2 * std::uint64_t(records::kFarGeometry) - 1, record, bytes));
  EXPECT_EQ(record.end, records::kFarGeometry - 1);
  EXPECT_FALSE(records::placeLineGeometry(2 * std::uint64_t(records::kFarGeometry), record, bytes));
}

TEST_F(BcmLineTable, LineEndsOutsideTheListFail) {
  ends.add(1, 1);
  ends.sort();
  EXPECT_FALSE(bcm::appendLine(tables, ends, std::vector<CellPoint>{{1, 1}, {2, 2}}, {}));
  EXPECT_FALSE(bcm::appendLine(tables, ends, std::vector<CellPoint>{{-1, 1}, {1, 1}}, {}));
}

}  // namespace
