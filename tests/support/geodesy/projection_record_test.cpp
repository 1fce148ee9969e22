/*
 * Pins the stored form of a projection record, 464 bytes, against a golden file. goldenRecord
 * builds in memory what the file holds, so that writing it must give the file's bytes and reading
 * the file must give its fields. Further tests send patterned bytes through a read and a write,
 * pass input that is too short or too long, and look at the reserved bytes of a freshly
 * initialised record.
 */
#include "tests/common/test_paths.h"
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "support/geodesy/gauss_kruger.h"
#include "support/geodesy/projection.h"

namespace {

std::vector<std::byte> readGolden(const char* name) {
  std::ifstream in(kwtest::testDataDir().string() + "/geodesy/" + name, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration. Binary mode matters as well, since newline translation would alter the bytes.
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

// The record that tests/data/make/make_projection_golden.py writes.
GeodProjection goldenRecord() {
  GeodProjection r;
  r.code = kGeodCodeSg;
  geodSetDatum(&r, "PUK");
  // This must follow geodSetDatum, which fills both copies of the datum. Two different texts make
  // a mix-up of the copies visible.
  r.initDatum = {'W', '8', '4'};
  r.centreLat = 0.97;
  r.centreLon = 0.65;
  r.originA = 6180836415.229;
  r.originB = 500000000.0;
  // Each eight-byte slot holds its own offset plus a half, 48.5 at 48 up to 312.5 at 312, so a
  // slot written to the wrong place shows up as a wrong value.
  for (int offset = 48; offset < 320; offset += 8) r.params.setF64(offset, offset + 0.5);
  // The integer set next covers four of the slot's eight bytes. Without this zero the other four
  // would keep part of the 80.5 from the loop.
  r.params.setF64(80, 0.0);
  r.params.setU32(80, 6);
  r.params.setF64(112, 0.0);
  r.params.setU32(112, 1);
  r.params.setU32(116, 7);
  r.shiftLat = 1e-6;
  r.shiftLon = -2e-6;
  r.window = {-10, 20, 3000, -4000};
  r.scale = 50000.0;
  r.unitsPerMm = 10.0;
  r.rotation = 0.25;
  r.initCode = kGeodCodeMU;
  r.initCentreLat = 0.96;
  r.initCentreLon = 0.64;
  r.geoBounds = {1.0, -2.0, 0.5, -1.5};
  r.initScale = 25000.0;
  r.initParam = 0.5;
  return r;
}

}  // namespace

TEST(GeodProjectionRecord, CodesAreTwoLettersFirstTimes256) {
  EXPECT_EQ(kGeodCodeSg, 0x5367u);
  EXPECT_EQ(kGeodCodeMU, 0x4D55u);
  EXPECT_EQ(kGeodCodeRm, 0x526Du);
  EXPECT_EQ(kGeodCodeMc, 0x4D63u);
  EXPECT_EQ(kGeodCode2m, 0x326Du);
  // 'S' is 83 and 'd' is 100, so the code is 83 · 256 + 100 = 21348.
  EXPECT_EQ(kGeodCodeSd, 21348u);
  EXPECT_EQ(kGeodCode2d, 12900u);
}

TEST(GeodProjectionRecord, WritesTheStoredLayoutFieldByField) {
  const std::vector<std::byte> golden = readGolden("projection_record.bin");
  ASSERT_EQ(golden.size(), kGeodProjectionSize);
  const auto written = geodWriteProjection(goldenRecord());
  ASSERT_EQ(written.size(), 464u);
  for (std::size_t i = 0; i < golden.size(); ++i) ASSERT_EQ(written[i], golden[i]) << "byte " << i;
  // "Sg" is 67 53 00 00 on disk.
  EXPECT_EQ(written[0], std::byte{0x67});
  EXPECT_EQ(written[1], std::byte{0x53});
  EXPECT_EQ(written[2], std::byte{0});
  EXPECT_EQ(written[3], std::byte{0});
}

TEST(GeodProjectionRecord, ReadsBackToTheSameFieldsAndBytes) {
  const std::vector<std::byte> golden = readGolden("projection_record.bin");
  GeodProjection r;
  ASSERT_TRUE(geodReadProjection(golden, &r));
  const GeodProjection expected = goldenRecord();
  EXPECT_EQ(r.code, kGeodCodeSg);
  EXPECT_EQ(geodDatumText(r), "PUK");
  EXPECT_EQ(r.params.u32(80), 6u);
  EXPECT_EQ(r.params.u32(112), 1u);
  EXPECT_EQ(r.params.u32(116), 7u);
  EXPECT_EQ(r.params.f64(48), 48.5);
  EXPECT_EQ(r.params.f64(312), 312.5);
  EXPECT_EQ(r.window, expected.window);
  EXPECT_EQ(r.initCode, kGeodCodeMU);
  EXPECT_EQ(r.geoBounds, expected.geoBounds);
  EXPECT_EQ(r.initParam, 0.5);
  const auto again = geodWriteProjection(r);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), golden.begin()));
}

TEST(GeodProjectionRecord, KeepsReservedBytesAndUnknownCodesOfStoredRecords) {
  std::vector<std::byte> bytes(kGeodProjectionSize);
  // The pattern puts non-zero values into the reserved bytes, so a writer that cleared them would
  // be caught. Bytes 4 to 9, the datum, become 159, 196, 233, 14, 51 and 88: no zero ends the text
  // early.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i * 37 + 11);
  GeodProjection r;
  ASSERT_TRUE(geodReadProjection(bytes, &r));
  const auto again = geodWriteProjection(r);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin()));
  // A datum without its terminating zero is read up to its six bytes only.
  EXPECT_EQ(geodDatumText(r).size(), 6u);
}

TEST(GeodProjectionRecord, ShortInputIsAnErrorAndClearsTheRecord) {
  const std::vector<std::byte> golden = readGolden("projection_record.bin");
  for (std::size_t size : {std::size_t{0}, std::size_t{4}, kGeodProjectionSize - 1}) {
    // The record starts out filled so that clearing it can be seen. Four bytes would be enough for
    // the code, yet the code too must come back as 0.
    GeodProjection r = goldenRecord();
    EXPECT_FALSE(geodReadProjection(std::span<const std::byte>(golden.data(), size), &r)) << size;
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.scale, 0.0);
  }
  // Bytes after the record belong to whoever stored it.
  std::vector<std::byte> longer = golden;
  longer.push_back(std::byte{0xFF});
  GeodProjection r;
  EXPECT_TRUE(geodReadProjection(longer, &r));
  EXPECT_EQ(r.code, kGeodCodeSg);
}

TEST(GeodProjectionRecord, InitialisedRecordLeavesReservedBytesZero) {
  GeodProjection r;
  const double cm = 0.6806784082777885;
  ASSERT_EQ(Geod_InitGaussKruger(0.97, 0.65, &cm, nullptr, nullptr, 50000, 10, "PUK", 0, 0, &r), 0);
  const auto bytes = geodWriteProjection(r);
  for (std::size_t i : {10, 11, 12, 13, 14, 15, 380, 381, 382, 383, 432, 439}) EXPECT_EQ(bytes[i], std::byte{0}) << i;
  // The datum is cut to five characters in both copies.
  geodSetDatum(&r, "ABCDEFG");
  EXPECT_EQ(geodDatumText(r), "ABCDE");
  const auto cut = geodWriteProjection(r);
  // The two copies start at bytes 4 and 456; each has room for five characters and the closing
  // zero.
  EXPECT_EQ(cut[4 + 5], std::byte{0});
  EXPECT_EQ(cut[456 + 4], std::byte{'E'});
  EXPECT_EQ(cut[456 + 5], std::byte{0});
}
