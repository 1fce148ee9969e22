// The shared point list and the point table of a cell conversion.

#include <gtest/gtest.h>

#include "kwlib/array/c_array.h"
#include "kwlib/maptool/cell/bcm_point_table.h"

namespace {

namespace bcm = kwlib::maptool::bcm;

struct PointTable {
  explicit PointTable(std::uint16_t itemSize) { cArray_Init(&table, itemSize, 64); }
  ~PointTable() { cArray_Free(&table); }
  cArray table;
};

TEST(BcmPointTable, LineEndsShareAnEntryPointObjectsGetTheirOwn) {
  bcm::SharedPointList list;
  list.add(10, 20);
  list.add(5, 7);
  list.add(10, 20);
  list.add(10, 3);
  list.sort();
  EXPECT_EQ(list.size(), 3u);
  PointTable points(4);
  EXPECT_EQ(list.lineEndIndex(&points.table, true, 10, 20), 0);
  EXPECT_EQ(list.lineEndIndex(&points.table, true, 10, 20), 0);  // the second line end at the same place
  EXPECT_EQ(list.lineEndIndex(&points.table, true, 5, 7), 1);
  EXPECT_EQ(list.lineEndIndex(&points.table, true, 6, 7), -1);  // not collected
  EXPECT_EQ(list.pointObjectIndex(&points.table, true, 10, 3), 2);
  EXPECT_EQ(list.pointObjectIndex(&points.table, true, 10, 3), 3);  // two point objects, two entries
  ASSERT_EQ(points.table.count, 4u);
  const auto* bytes = static_cast<const std::uint8_t*>(points.table.items);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[2], 20);
  EXPECT_EQ(bytes[4], 5);
}

TEST(BcmPointTable, LongCoordinatesAndLimits) {
  bcm::SharedPointList list;
  list.add(0x123456, 0x10000);
  list.add(1, 1);
  list.sort();
  PointTable points(6);
  ASSERT_EQ(list.lineEndIndex(&points.table, false, 0x123456, 0x10000), 0);
  const auto* bytes = static_cast<const std::uint8_t*>(points.table.items);
  EXPECT_EQ(bytes[0], 0x56);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0x00);
  EXPECT_EQ(bytes[5], 0x01);
  bcm::SharedPointList wide;
  wide.add(0x123456, 0x10000);
  wide.sort();
  PointTable shortPoints(4);
  EXPECT_EQ(wide.lineEndIndex(&shortPoints.table, true, 0x123456, 0x10000), -1);  // does not fit 16 bits

  // The 2^20th line end is refused; point objects go on to 2^24.
  PointTable full(4);
  cArray_Assign(&full.table, bcm::kLinePointLimit, nullptr);
  EXPECT_EQ(list.lineEndIndex(&full.table, true, 1, 1), -1);
  EXPECT_EQ(list.pointObjectIndex(&full.table, true, 1, 1), static_cast<std::int32_t>(bcm::kLinePointLimit));
}

}  // namespace
