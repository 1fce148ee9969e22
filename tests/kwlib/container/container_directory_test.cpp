// The own container's table directory: tables and member regions are checked
// against the file before anything is read.

#include <gtest/gtest.h>

#include <vector>

#include "kwlib/container/container_directory.h"
#include "kwlib/stream/stream_memory.h"

namespace {

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ContainerDirectory, TablesMustLieInsideTheFile) {
  std::vector<std::uint8_t> bytes(kwlib::kContainerDirectorySize, 0);
  putU32(bytes, 40, 108);  // cells at 108, two records of 60 bytes
  putU32(bytes, 44, 2);
  putU32(bytes, 72, 228);  // value table: 95 slots
  putU32(bytes, 76, 95);
  kwlib::ContainerDirectory directory;
  EXPECT_TRUE(kwlib::parseContainerDirectory(bytes.data(), 108, 228 + 380, &directory));
  EXPECT_EQ(directory.tables[2].count, 2u);
  EXPECT_FALSE(kwlib::parseContainerDirectory(bytes.data(), 108, 228 + 379, &directory));
  EXPECT_FALSE(kwlib::parseContainerDirectory(bytes.data(), 107, 1000, &directory));

  putU32(bytes, 76, 0x40000000);  // a count whose byte size wraps 32 bits
  EXPECT_FALSE(kwlib::parseContainerDirectory(bytes.data(), 108, 0xFFFFFFFF, &directory));
  putU32(bytes, 72, 0xFFFFFFF0);  // an empty table may point anywhere
  putU32(bytes, 76, 0);
  EXPECT_TRUE(kwlib::parseContainerDirectory(bytes.data(), 108, 228 + 380, &directory));
}

// Read from a stream, a refused directory leaves the offset of what is wrong.
TEST(ContainerDirectory, RefusalRecordsTheFaultyPair) {
  struct MemoryFile final : kwlib::StreamMemoryBase {
    using StreamMemoryBase::StreamMemoryBase;
    std::uint8_t* ReadAll(std::uint32_t*, bool) override { return nullptr; }
  };
  std::vector<std::uint8_t> bytes(kwlib::kContainerDirectorySize + 100, 0);
  putU32(bytes, 40, 108);  // cells: two records of 60 bytes, beyond the 208 bytes
  putU32(bytes, 44, 2);
  cArray array;
  cArray_Init(&array, 1, 16);
  cArray_Assign(&array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  MemoryFile stream(&array);
  kwlib::ContainerDirectory directory;
  EXPECT_FALSE(kwlib::readContainerDirectory(&stream, &directory));
  EXPECT_EQ(stream.LastFault().kind, kwlib::FaultKind::kBadSize);
  EXPECT_EQ(stream.LastFault().offset, 40u);

  cArray_Assign(&array, kwlib::kContainerDirectorySize - 1, bytes.data());
  EXPECT_FALSE(kwlib::readContainerDirectory(&stream, &directory));
  EXPECT_EQ(stream.LastFault().kind, kwlib::FaultKind::kTruncated);
  EXPECT_EQ(stream.LastFault().offset, 0u);
  cArray_Free(&array);
}

TEST(ContainerDirectory, CellMemberRegions) {
  std::vector<std::uint8_t> cell(60, 0);
  putU32(cell, 32, 1);
  putU32(cell, 44, 1000);
  putU32(cell, 48, 24);
  kwlib::ContainerMember member;
  EXPECT_TRUE(kwlib::containerCellMember(cell.data(), 1024, &member));
  EXPECT_TRUE(member.packed);
  EXPECT_EQ(member.offset, 1000u);
  EXPECT_FALSE(kwlib::containerCellMember(cell.data(), 1023, &member));
  putU32(cell, 44, 0xFFFFFFF0);
  EXPECT_FALSE(kwlib::containerCellMember(cell.data(), 0xFFFFFFFF, &member));
  putU32(cell, 48, 0);
  EXPECT_FALSE(kwlib::containerCellMember(cell.data(), 0xFFFFFFFF, &member));
}

}  // namespace
