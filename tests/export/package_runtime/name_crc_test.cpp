/*
 * Checks the buffer checksum against known values and zlib's crc32, and then the name hash against
 * the buffer checksum of the 64 bytes that a name is reduced to.
 */
#include "export/package_runtime/name_crc.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The standard check value of CRC-32 (ISO-HDLC): "123456789" gives 0xCBF43926.
TEST(NameCrc, BufferChecksumIsTheStandardCrc32) {
  EXPECT_EQ(Crc32Buffer("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32Buffer("", 0), 0u);
  std::mt19937 random(3);
  for (std::size_t length : {1u, 7u, 64u, 4096u, 100001u}) {
    std::vector<unsigned char> data(length);
    for (unsigned char& byte : data) byte = static_cast<unsigned char>(random());
    EXPECT_EQ(Crc32Buffer(data.data(), data.size()), crc32(0, data.data(), static_cast<uInt>(data.size())));
  }
}

TEST(NameCrc, NamesHashTheirUpperCasedFirst64Characters) {
  // The rest of the array is zero, which is how a shorter name is filled up: "abc" hashes as A, B,
  // C and 61 zero bytes.
  unsigned char abc[64] = {'A', 'B', 'C'};
  EXPECT_EQ(NameCrc32("abc"), Crc32Buffer(abc, 64));
  EXPECT_EQ(NameCrc32("ABC"), NameCrc32("abc"));
  EXPECT_NE(NameCrc32("abd"), NameCrc32("abc"));
  const std::string longName(64, 'x');
  // Both names agree in their first 64 characters, so the different ends must not count.
  EXPECT_EQ(NameCrc32((longName + "tail").c_str()), NameCrc32((longName + "other").c_str()));
  EXPECT_EQ(NameCrc32(longName.c_str()), NameCrc32(std::string(64, 'X').c_str()));
  // Letters beyond ASCII keep their bytes (code page 1251 "я" and "Я" differ).
  EXPECT_NE(NameCrc32("\xFF"), NameCrc32("\xDF"));
  EXPECT_EQ(NameCrc32(""), Crc32Buffer(std::vector<unsigned char>(64).data(), 64));
}

}  // namespace
