/*
 * Pins the byte layout of the search header in its full 368-byte form and its 216-byte workbench
 * form. A sample header is written to a buffer, single fields are checked at fixed offsets, and
 * the buffer is read back. The header's own size is stored at offset 20, and that is how a reader
 * tells the two forms apart.
 */
#include "kwlib/search/search_header.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/bytes/byte_io.h"

namespace {

// Mostly distinct values, so that a field written to another's place shows up. The header size
// isn't set here; its default is the full form, as the 368 expected at offset 20 shows.
SearchHeader sampleHeader() {
  SearchHeader h;
  h.version = 13;
  h.hourStamp = 0x1234;
  h.mapVersion = 7;
  h.mapSubVersion = 8;
  h.language = 0x7275;
  h.checksum = 0xCAFEBABE;
  h.kind = kSearchKindObject;
  h.largestRecord = 900;
  h.south = -12.5;
  h.west = 3.25;
  h.north = 44.75;
  h.east = 179.5;
  h.columns = 32;
  h.rows = 16;
  h.flags = 3;
  h.regions = {368, 2};
  h.nameIndex = {400, 9};
  h.recordArea = {500, 77};
  h.houseBlockBuffer = 4096;
  h.streetPositions = {600, 5};
  h.objectCells = {700, 4, 40};
  h.minuteStamp = 0x01020304;
  h.extraItems = {800, 3, 12};
  h.packedBase = 1000;
  h.packedLength = 2000;
  h.packedWord = 1;
  h.alphabet = {900, 40, 2};
  // Tables are 12 bytes apart: table 4 stands at 320 and table 7 at 320 + 3 * 12 = 356, so table 7
  // ends exactly with the header at 368.
  h.objectTables[4] = {1100, 6, 14};
  h.objectTables[7] = {1200, 1, 14};
  return h;
}

TEST(SearchHeader, FieldsStandAtTheirOffsetsAndRoundTrip) {
  std::vector<std::uint8_t> bytes(kSearchHeaderBytes);
  SearchHeader_Write(sampleHeader(), bytes.data(), kSearchHeaderBytes);
  using platform::bytes::loadU16le;
  using platform::bytes::loadU32le;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ESWK");
  // Plain references take 8 bytes, offset and count; those with an item size take 12, with the
  // size last, as in 700 at 164 and 40 at 172.
  struct Case {
    std::uint32_t offset, width, value;
  } cases[] = {{4, 2, 13},      {6, 2, 0x1234}, {8, 2, 7},       {10, 2, 8},     {12, 2, 0x7275}, {16, 4, 0xCAFEBABE},
               {20, 4, 368},    {24, 4, 4},     {28, 4, 900},    {64, 2, 32},    {66, 2, 16},     {68, 4, 3},
               {72, 4, 368},    {76, 4, 2},     {112, 4, 400},   {136, 4, 500},  {140, 4, 77},    {152, 4, 4096},
               {156, 4, 600},   {160, 4, 5},    {164, 4, 700},   {172, 4, 40},   {188, 4, 0x01020304},
               {192, 4, 800},   {200, 4, 12},   {224, 4, 1000},  {228, 4, 2000}, {232, 4, 1},     {260, 4, 900},
               {268, 4, 2},     {320, 4, 1100}, {328, 4, 14},    {356, 4, 1200}};
  for (const Case& c : cases)
    EXPECT_EQ(c.width == 2 ? loadU16le(bytes.data() + c.offset) : loadU32le(bytes.data() + c.offset), c.value)
        << c.offset;
  // The four bounds are doubles from offset 32 on, in the order south, west, north, east.
  EXPECT_EQ(platform::bytes::loadF64le(bytes.data() + 32), -12.5);
  EXPECT_EQ(platform::bytes::loadF64le(bytes.data() + 56), 179.5);
  SearchHeader read;
  ASSERT_TRUE(SearchHeader_Read(bytes.data(), kSearchHeaderBytes, &read));
  // Comparing the rewritten bytes covers all stored fields at once, without comparing the structs
  // member by member.
  std::vector<std::uint8_t> again(kSearchHeaderBytes);
  SearchHeader_Write(read, again.data(), kSearchHeaderBytes);
  EXPECT_EQ(again, bytes);
}

TEST(SearchHeader, TheWorkbenchFormKeepsTheFirst216Bytes) {
  std::vector<std::uint8_t> bytes(kSearchHeaderWorkbenchBytes);
  SearchHeader header = sampleHeader();
  // The size must be set in the header as well as passed to the writer, because the stored value
  // is what names the form later.
  header.headerSize = kSearchHeaderWorkbenchBytes;
  SearchHeader_Write(header, bytes.data(), kSearchHeaderWorkbenchBytes);
  SearchHeader read;
  ASSERT_TRUE(SearchHeader_Read(bytes.data(), kSearchHeaderWorkbenchBytes, &read));
  EXPECT_EQ(read.headerSize, 216u);
  // The item size of the extra items lies at 200 to 203, inside the short form. The packed base at
  // 224 and the alphabet at 260 lie outside and read as 0.
  EXPECT_EQ(read.extraItems.itemSize, 12u);
  EXPECT_EQ(read.packedBase, 0u) << "beyond the 216 bytes";
  EXPECT_EQ(read.alphabet.count, 0u);
  EXPECT_FALSE(SearchHeader_Read(bytes.data(), 215, &read));
  // The stored header size tells the form.
  EXPECT_EQ(SearchHeader_StoredForm(bytes.data(), kSearchHeaderWorkbenchBytes), kSearchHeaderWorkbenchBytes);
  EXPECT_EQ(SearchHeader_StoredForm(bytes.data(), 215), 0u);
  platform::bytes::storeU32le(bytes.data() + 20, kSearchHeaderBytes);
  // The result is the size the header states, although only 216 bytes are given here. A caller
  // must still make sure that the longer form is really present.
  EXPECT_EQ(SearchHeader_StoredForm(bytes.data(), kSearchHeaderWorkbenchBytes), kSearchHeaderBytes);
  bytes[3] = 'X';
  EXPECT_FALSE(SearchHeader_Read(bytes.data(), kSearchHeaderWorkbenchBytes, &read));
}

}  // namespace
