/*
 * Checks how ReadRoadUpdate turns the bytes of a road update into a RoadUpdate structure and a
 * list of printed header lines. A single fixture with records in each section is written to bytes
 * by UpdateFileWriter and read back, first whole, then under each format number, then cut at each
 * possible length. The tests share no state, because each builds its own file and result. The
 * expected values depend on the records in fullFile, so a change there must be carried into the
 * tests.
 */
#include "export/update/road_update_file.h"

#include <gtest/gtest.h>

#include "tests/export/update/update_file_writer.h"

namespace {

using export_update::ReadRoadUpdate;
using export_update::RoadUpdateFile;
using export_update::UpdateReadResult;
using updatefixture::UpdateFileWriter;

UpdateFileWriter fullFile() {
  UpdateFileWriter file;
  // In these words the edge number sits above the low byte, which holds the value: 7u << 8 | 50 is
  // edge 7 with 50. The speeds also use the top bits as flags.
  file.speeds = {7u << 8 | 50, 8u << 8 | 30 | 1u << 31};
  // Six values make three pairs. With deletions = 1 the first pair, 1 and 2, is deleted and the
  // other two are added.
  file.noPassageValues = {1, 2, 3, 4 | 1u << 24, 5, 6 | 1u << 25};
  file.deletions = 1;
  file.oneWays = {9u << 8 | 1};
  file.markers = {3u << 8 | 2};
  file.roadTypes = {4u << 8 | 7};
  file.noTransit = {5u << 8 | 1};
  file.paidRoad = {6u << 8};
  file.subOneWays = {2u << 8 | 3};
  // Going by the expectations below, flags 0 puts a pair among the deletions, and the other values
  // used here, 9, 2 and 3, put it among the additions. A negative edge comes out as its absolute
  // number with bit 24 set, and bit 25 marks a router edge: -3 with flags 9 gives 3 | 1u << 24 |
  // 1u << 25.
  file.subPairs = {{-3, 4, 1 | 0x08}, {5, -6, 0}, {7, 8, 2}, {9, 10, 1 | 0x02}, {11, 12, 0}};
  file.skipped = {0xEE, 0xEE, 0xEE};
  file.badRoad = {10u << 8 | 2};
  file.speedLimits = {{11, 60, 40}};
  // The layout is turned round here: the edge is in the low 24 bits and the vehicle bits are in
  // the top byte.
  file.restrictions = {12u | 0x15u << 24};
  return file;
}

TEST(RoadUpdateFile, EverySectionIsRead) {
  RoadUpdateFile update;
  std::vector<std::string> printed;
  ASSERT_EQ(ReadRoadUpdate(fullFile().bytes(), &update, &printed), UpdateReadResult::kRead);
  EXPECT_EQ(printed, (std::vector<std::string>{"Update format: 3", "Chart version: 12", "Update date: 05.03.2021"}));
  EXPECT_EQ(update.speeds.size(), 2u);
  ASSERT_EQ(update.deletions.size(), 1u);
  EXPECT_EQ(update.deletions[0].from, 1u);
  ASSERT_EQ(update.additions.size(), 2u);
  EXPECT_EQ(update.additions[0].to, 4u | 1u << 24);
  EXPECT_EQ(update.additions[1].to, 6u | 1u << 25);
  EXPECT_EQ(update.oneWays, std::vector<std::uint32_t>{9u << 8 | 1});
  EXPECT_EQ(update.markers.size(), 1u);
  EXPECT_EQ(update.subOneWays.size(), 1u);
  // Sub-router pairs: deletions first, each group in file order; negative
  // edges entered against them, router edges marked by the flags.
  ASSERT_EQ(update.subDeletions.size(), 2u);
  EXPECT_EQ(update.subDeletions[0].from, 5u);
  EXPECT_EQ(update.subDeletions[0].to, 6u | 1u << 24);
  EXPECT_EQ(update.subDeletions[1].from, 11u);
  ASSERT_EQ(update.subAdditions.size(), 3u);
  EXPECT_EQ(update.subAdditions[0].from, 3u | 1u << 24 | 1u << 25);
  EXPECT_EQ(update.subAdditions[0].to, 4u);
  EXPECT_EQ(update.subAdditions[1].from, 7u) << "an addition within the sub-router";
  EXPECT_EQ(update.subAdditions[1].to, 8u);
  EXPECT_EQ(update.subAdditions[2].to, 10u | 1u << 25);
  EXPECT_EQ(update.badRoad.size(), 1u) << "the skipped block is passed over";
  ASSERT_EQ(update.speedLimits.size(), 1u);
  EXPECT_EQ(update.speedLimits[0].edge, 11u);
  EXPECT_EQ(update.speedLimits[0].forward, 60);
  EXPECT_EQ(update.speedLimits[0].backward, 40);
  ASSERT_EQ(update.restrictions.size(), 1u);
  EXPECT_EQ(update.restrictions[0].edge, 12u);
  EXPECT_EQ(update.restrictions[0].bits, 0x15);
}

TEST(RoadUpdateFile, FormatsDecideTheChartVersionAndTheDeletionGroup) {
  struct Case {
    std::uint32_t format;
    std::size_t deletions, additions;
    // Format 1 stores no deletion count, so all three pairs become additions. The chart version is
    // stored from format 3 on, which gives the third printed line.
    std::size_t printed;
  } cases[] = {{1, 0, 3, 2}, {2, 1, 2, 2}, {3, 1, 2, 3}};
  for (const Case& c : cases) {
    UpdateFileWriter file = fullFile();
    file.format = c.format;
    RoadUpdateFile update;
    std::vector<std::string> printed;
    ASSERT_EQ(ReadRoadUpdate(file.bytes(), &update, &printed), UpdateReadResult::kRead) << c.format;
    EXPECT_EQ(update.deletions.size(), c.deletions) << c.format;
    EXPECT_EQ(update.additions.size(), c.additions) << c.format;
    EXPECT_EQ(printed.size(), c.printed) << c.format;
  }
}

TEST(RoadUpdateFile, OnlyTheTwoAllowedEndsMayCutTheFile) {
  UpdateFileWriter file = fullFile();
  const std::vector<std::uint8_t> whole = file.bytes();
  // The two allowed lengths are measured from the writer's own shortened files, so they follow the
  // fixture when its sections grow.
  file.end = UpdateFileWriter::End::kAfterOneWays;
  const std::size_t afterOneWays = file.bytes().size();
  file.end = UpdateFileWriter::End::kAfterDate;
  const std::size_t afterDate = file.bytes().size();
  for (std::size_t size = 0; size < whole.size(); ++size) {
    RoadUpdateFile update;
    std::vector<std::string> printed;
    const auto result = ReadRoadUpdate(std::vector<std::uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size)),
                                       &update, &printed);
    const bool allowed = size == afterOneWays || size == afterDate;
    EXPECT_EQ(result, allowed ? UpdateReadResult::kRead : UpdateReadResult::kShort) << size;
    if (size == afterOneWays) {
      EXPECT_EQ(update.oneWays.size(), 1u);
      EXPECT_EQ(update.date, 0u);
      EXPECT_TRUE(update.markers.empty());
    }
  }
  // A count larger than the file never allocates for it.
  std::vector<std::uint8_t> bad = whole;
  // Bytes 0 to 3 are the format and 4 to 5 the chart version, so the speed count starts at byte 6.
  // Setting its three low bytes claims 16,777,215 words.
  bad[6] = bad[7] = bad[8] = 0xFF;
  RoadUpdateFile update;
  std::vector<std::string> printed;
  EXPECT_EQ(ReadRoadUpdate(bad, &update, &printed), UpdateReadResult::kShort);
}

}  // namespace
