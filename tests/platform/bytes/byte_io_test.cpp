#include "platform/bytes/byte_io.h"

#include <gtest/gtest.h>

namespace platform::bytes {
namespace {

TEST(ByteIo, FieldsRoundTripLittleEndian) {
  ByteWriter w;
  w.u8(0xAB);
  w.i16le(-2);
  w.u32le(0x01020304);
  w.f32le(1.5f);
  w.f64le(-0.25);
  w.bytes("xy", 2);
  const auto& data = w.data();
  ASSERT_EQ(data.size(), 1u + 2 + 4 + 4 + 8 + 2);
  EXPECT_EQ(data[3], std::byte{0x04});  // least significant byte first
  EXPECT_EQ(data[6], std::byte{0x01});

  ByteReader r(data);
  EXPECT_EQ(r.u8(), 0xAB);
  EXPECT_EQ(r.i16le(), -2);
  EXPECT_EQ(r.u32le(), 0x01020304u);
  EXPECT_EQ(r.f32le(), 1.5f);
  EXPECT_EQ(r.f64le(), -0.25);
  char text[2];
  r.bytes(text, 2);
  EXPECT_EQ(std::string(text, 2), "xy");
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.remaining(), 0u);
}

// Fixed-offset access at any alignment reads and writes the same bytes as
// the sequential reader and writer.
TEST(ByteIo, LoadAndStoreAtAnyAlignmentMatchTheSequentialFields) {
  std::uint8_t block[13] = {};
  storeU16le(block + 1, 0xBEEF);
  storeU32le(block + 3, 0x89ABCDEF);
  storeF64le(block + 5, -1.75);
  EXPECT_EQ(block[1], 0xEF);
  EXPECT_EQ(block[2], 0xBE);
  EXPECT_EQ(block[3], 0xEF);
  EXPECT_EQ(block[4], 0xCD);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(loadU16le(block + 1), 0xBEEF);
  EXPECT_EQ(loadF64le(block + 5), -1.75);
  storeU32le(block + 9, 0xFFFFFFFE);
  EXPECT_EQ(loadI32le(block + 9), -2);
  EXPECT_EQ(loadU64le(block + 5), ByteReader(std::span<const std::uint8_t>(block + 5, 8)).u64le());

  ByteReader r(std::span<const std::uint8_t>(block, sizeof block));
  r.skip(1);
  EXPECT_EQ(r.u16le(), 0xBEEF);
}

TEST(ByteIo, ShortReadFailsAndStaysFailed) {
  const std::byte data[3] = {std::byte{1}, std::byte{2}, std::byte{3}};
  ByteReader r(data);
  EXPECT_EQ(r.u32le(), 0u);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.u8(), 0u);  // even though a byte is there
  ByteReader s(data);
  EXPECT_TRUE(s.seek(3));
  EXPECT_FALSE(s.seek(4));
  EXPECT_FALSE(s.ok());
  ByteReader t(data);
  t.skip(2);
  EXPECT_EQ(t.u8(), 3u);
  char out[4] = {'a', 'a', 'a', 'a'};
  t.bytes(out, 4);
  EXPECT_EQ(out[0], 0);
}

}  // namespace
}  // namespace platform::bytes
