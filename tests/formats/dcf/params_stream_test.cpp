/*
 * Parameter streams are written, read back and compared byte by byte. A stream is a fixed record
 * followed by zero-terminated texts, and each text slot of the record holds the offset of its
 * text, or zero when there is none. In memory the texts are held apart from the record bytes.
 * Shorter and "Pasp" records are built by hand to check that they are brought into the same
 * record, and damaged offsets and ends must be refused.
 */
#include "formats/dcf/params_stream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using formats::dcf::kParamsRecordSize;
using formats::dcf::kParamsTextOffsets;
using formats::dcf::StoredParams;
using Bytes = std::vector<std::uint8_t>;

// The top byte is widened to unsigned before the shift: as a plain int, a value of 128 or more
// shifted by 24 would not fit.
std::uint32_t u32At(const Bytes& bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

StoredParams sampleParams() {
  StoredParams params;
  // The pattern makes neighbouring bytes differ, so a shifted copy is noticed.
  for (std::size_t i = 0; i < kParamsRecordSize; ++i) params.bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Offsets exist only in the written stream. The slots are zero in memory, and the reader must
  // clear them again for the round trip to compare equal.
  for (std::size_t offset : kParamsTextOffsets) std::memset(params.bytes.data() + offset, 0, 4);
  std::memset(params.bytes.data() + 160, 0, 24);
  const char* texts[] = {"US5WA22M.000", "40", "4", "psdn", "2.0", "comment", "dspm comment", "second", "third", "first"};
  for (std::size_t i = 0; i < kParamsTextOffsets.size(); ++i) params.texts[i] = texts[i];
  return params;
}

// The first text starts right behind the record and each next one after the previous text and its
// zero: "US5WA22M.000" has 12 characters, so the second starts 13 bytes later.
TEST(DcfParamsStream, TextsFollowTheRecordInFieldOrder) {
  const StoredParams params = sampleParams();
  const Bytes stream = formats::dcf::writeParamsStream(params);
  std::size_t expected = kParamsRecordSize;
  for (std::size_t i = 0; i < kParamsTextOffsets.size(); ++i) {
    EXPECT_EQ(u32At(stream, kParamsTextOffsets[i]), expected) << kParamsTextOffsets[i];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.data() + expected)), *params.texts[i]);
    expected += params.texts[i]->size() + 1;
  }
  EXPECT_EQ(stream.size(), expected);
  EXPECT_EQ(Bytes(stream.begin() + 46, stream.begin() + 48), Bytes(params.bytes.begin() + 46, params.bytes.begin() + 48));

  StoredParams read;
  ASSERT_TRUE(formats::dcf::readParamsStream(stream, read));
  EXPECT_EQ(read.bytes, params.bytes);
  EXPECT_EQ(read.texts, params.texts);
  // Writing what was read must give the same stream, so repeated saving changes nothing.
  EXPECT_EQ(formats::dcf::writeParamsStream(read), stream);
}

TEST(DcfParamsStream, AbsentTextsHaveOffsetZero) {
  StoredParams params = sampleParams();
  for (auto& text : params.texts) text.reset();
  params.texts[2] = "0";
  const Bytes stream = formats::dcf::writeParamsStream(params);
  // The single text "0" adds two bytes, the character and its zero. Zero can stand for "absent"
  // because no text can start inside the record.
  EXPECT_EQ(stream.size(), kParamsRecordSize + 2);
  EXPECT_EQ(u32At(stream, 6), 0u);
  EXPECT_EQ(u32At(stream, 14), kParamsRecordSize);
  StoredParams read;
  ASSERT_TRUE(formats::dcf::readParamsStream(stream, read));
  EXPECT_EQ(read.texts, params.texts);
}

TEST(DcfParamsStream, TheOlder160ByteFormKeepsItsTail) {
  // 160 bytes of record, the texts right behind: the u32 at 160 is text bytes.
  Bytes stream(160, 0);
  stream[46] = 0x26;
  putU32(stream, 6, 160);
  const std::string name = "OLDCHART";
  stream.insert(stream.end(), name.begin(), name.end());
  stream.push_back(0);
  StoredParams read;
  ASSERT_TRUE(formats::dcf::readParamsStream(stream, read));
  EXPECT_EQ(read.texts[0], name);
  EXPECT_EQ(read.bytes[46], 0x26);
  // The text begins at 160, where the longer record has further fields. Those must be zero and not
  // the letters of the name.
  for (std::size_t i = 160; i < kParamsRecordSize; ++i) EXPECT_EQ(read.bytes[i], 0) << i;
}

TEST(DcfParamsStream, PaspFieldsMoveIntoTheRecord) {
  // The "Pasp" record has two lengths, and the 24 bytes from 144 on exist only in the longer one.
  for (bool older : {false, true}) {
    SCOPED_TRACE(older);
    Bytes pasp(older ? 144 : 168);
    // No byte of the pattern is zero or occurs twice, so a field copied from the wrong place, or
    // not at all, shows up.
    for (std::size_t i = 0; i < pasp.size(); ++i) pasp[i] = static_cast<std::uint8_t>(i + 1);
    // Text slots of the record come from Pasp 2-5 (DSNM) and 40-43 (COMT).
    putU32(pasp, 2, static_cast<std::uint32_t>(pasp.size()));
    putU32(pasp, 40, 0);
    // The remaining text slots would otherwise hold pattern bytes, which the reader would take for
    // offsets.
    for (std::size_t slot : {6u, 10u, 14u, 29u, 33u, 98u, 120u}) putU32(pasp, slot, 0);
    if (!older) putU32(pasp, 144, 0);
    const std::string name = "PASPCELL";
    pasp.insert(pasp.end(), name.begin(), name.end());
    pasp.push_back(0);

    StoredParams read;
    ASSERT_TRUE(formats::dcf::readPaspStream(pasp, read));
    EXPECT_EQ(read.texts[0], name);
    struct Move {
      std::size_t from, to, length;
    };
    // The distance grows along the record: 4 at the start (Pasp 18 goes to 22), 8 from Pasp 38 on,
    // 12 from Pasp 124 on, and 16 for the tail checked below. Text slots are left out, as their
    // offsets become texts.
    const Move moves[] = {{0, 4, 1},   {1, 5, 1},   {18, 22, 8},  {26, 30, 2},  {28, 32, 1},  {37, 41, 1},
                          {38, 46, 2}, {44, 48, 35}, {79, 87, 19}, {102, 110, 18}, {124, 136, 20}};
    for (const Move& m : moves) {
      for (std::size_t k = 0; k < m.length; ++k) EXPECT_EQ(read.bytes[m.to + k], pasp[m.from + k]) << m.to + k;
    }
    // Nothing of "Pasp" lands in 83-86 and 156-159.
    for (std::size_t gap : {83u, 84u, 85u, 86u, 156u, 157u, 158u, 159u}) EXPECT_EQ(read.bytes[gap], 0) << gap;
    for (std::size_t i = 160; i < kParamsRecordSize; ++i) EXPECT_EQ(read.bytes[i], older ? 0 : pasp[i - 16]) << i;
  }
}

TEST(DcfParamsStream, DamagedStreamsAreRefused) {
  const Bytes good = formats::dcf::writeParamsStream(sampleParams());
  struct Case {
    const char* name;
    Bytes stream;
  };
  Bytes pastEnd = good;
  // The size itself is the first offset past the end, so this is the smallest value that must be
  // refused.
  putU32(pastEnd, 10, static_cast<std::uint32_t>(good.size()));
  Bytes unterminated = good;
  // The stream ends with the zero of the last text; replacing it leaves that text running off the
  // end.
  unterminated.back() = 'x';
  const Case cases[] = {
      {"shorter than the record", Bytes(good.begin(), good.begin() + 150)},
      {"text offset past the end", pastEnd},
      {"last text without terminator", unterminated},
  };
  for (const Case& c : cases) {
    StoredParams read;
    EXPECT_FALSE(formats::dcf::readParamsStream(c.stream, read)) << c.name;
  }
  StoredParams read;
  // 100 bytes are fewer than the 144 of the shorter "Pasp" record.
  EXPECT_FALSE(formats::dcf::readPaspStream(Bytes(100), read));
}

}  // namespace
