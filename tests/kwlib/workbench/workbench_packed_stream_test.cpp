// The workbench's packed-stream decoder: stored and LZF blocks, piece-wise
// reading, and refusal of everything it cannot decode.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/workbench/kwlib.h"
#include "tests/kwlib/packed_fixture.h"

using kwlib::workbench::KwStreamMemory;
using kwlib::workbench::PackedStream_Decode;
using kwlib::workbench::PackedStream_GetSize;
using kwlib::workbench::PackedStream_Read;
using kwlib::workbench::PackedStream_Restart;
using kwlib::workbench::PackedStreamState_Free;
using kwlib::workbench::PackedStreamState_Init;

namespace {

using kwtest::PackedBuilder;

// Feeds hand-built packed streams to the decoder by two routes that have to agree. The decode
// helper unpacks a whole stream into a memory array, while piece-wise reading goes through a state
// that is initialised, restarted on the source, read until a count of 0 or less, and freed. Source
// owns the packed bytes and offers them as a memory stream. A refusal is recorded on that source
// stream, so the tests look there for the kind of damage and its offset.
struct Source {
  explicit Source(const std::string& bytes) {
    cArray_Init(&array, 1, 16);
    cArray_Assign(&array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  }
  ~Source() { cArray_Free(&array); }
  cArray array;
  // Takes the array's address before the constructor's body fills the array, so array has to be
  // declared first and must stay in place as long as the stream is used.
  KwStreamMemory stream{&array};
};

// Hands back whatever was unpacked even when decoding fails, so a caller has to look at the result
// before it trusts out.
bool decode(const std::string& bytes, std::string* out) {
  Source source(bytes);
  cArray result;
  cArray_Init(&result, 1, 16);
  KwStreamMemory destination(&result);
  const bool ok = PackedStream_Decode(&source.stream, &destination);
  // An empty result may have no buffer at all, and a string cannot be assigned from a null
  // pointer, even for zero characters.
  out->assign(static_cast<const char*>(result.items ? result.items : ""), result.count);
  cArray_Free(&result);
  return ok;
}

TEST(WorkbenchPackedStream, StoredAndLzfBlocks) {
  // The total of 9 counts unpacked bytes: five stored ones and the four that the LZF block expands
  // to.
  const std::string stream = PackedBuilder(9).stored("hello").packed(4, kwtest::lzfFourA()).bytes();
  std::string out;
  ASSERT_TRUE(decode(stream, &out));
  EXPECT_EQ(out, "helloaaaa");

  Source source(stream);
  EXPECT_EQ(PackedStream_GetSize(&source.stream), 9u);
  PackedStreamState state;
  PackedStreamState_Init(&state);
  ASSERT_TRUE(PackedStream_Restart(&state, &source.stream));
  char buffer[16] = {};
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer, 3), 3);
  // Crosses from the stored block into the packed one: the first read gave "hel", this one gives
  // "loa", and the next asks for ten but gets the last "aaa".
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer + 3, 3), 3);
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer + 6, 10), 3);
  EXPECT_EQ(std::string(buffer), "helloaaaa");
  // The end is reported as 0 and not as an error, even when asked again.
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer, 10), 0);
  PackedStreamState_Free(&state);
}

TEST(WorkbenchPackedStream, EmptyStream) {
  // Starts non-empty, so the check below shows that an empty result replaces the old text.
  std::string out = "x";
  EXPECT_TRUE(decode(PackedBuilder(0).bytes(), &out));
  EXPECT_EQ(out, "");
}

// Each refusal leaves its reason on the source: the kind of damage and the
// offset of the field or block where it was found.
TEST(WorkbenchPackedStream, RefusesWhatItCannotRead) {
  using kwlib::FaultKind;
  const struct {
    const char* name;
    std::string bytes;
    FaultKind kind;
    // The stream header takes 12 bytes, with the total at 4. The first block then has its magic at
    // 12, its unpacked size at 16, its packed size at 20 and its data at 24.
    std::uint64_t offset;
  } cases[] = {
      {"flags 0", PackedBuilder(5, 1, 0).stored("hello").bytes(), FaultKind::kBadMagic, 0},
      {"bad magic", "WKPQ" + PackedBuilder(5).stored("hello").bytes().substr(4), FaultKind::kBadMagic, 0},
      {"short header", PackedBuilder(5).bytes().substr(0, 11), FaultKind::kTruncated, 0},
      {"missing block", PackedBuilder(5).bytes(), FaultKind::kTruncated, 12},
      {"short stored block", PackedBuilder(5).stored("hello").bytes().substr(0, 28), FaultKind::kTruncated, 24},
      {"block overshoots the total", PackedBuilder(4).stored("hello").bytes(), FaultKind::kBadSize, 16},
      {"bad block magic", PackedBuilder(5).raw(std::string("WKPX\x05\0\0\0\0\0\0\0hello", 17)).bytes(), FaultKind::kBadMagic, 12},
      {"damaged LZF", PackedBuilder(4).packed(4, std::string("\x20\x00", 2)).bytes(), FaultKind::kUndecodable, 24},
      {"LZF decodes short", PackedBuilder(5).packed(5, kwtest::lzfFourA()).bytes(), FaultKind::kUndecodable, 24},
      {"LZF block of a zlib stream", PackedBuilder(4, 3).packed(4, kwtest::lzfFourA()).bytes(), FaultKind::kNoDecoder,
       12},
      {"LZF block of an LZMA stream", PackedBuilder(4, 2).packed(4, kwtest::lzfFourA()).bytes(),
       FaultKind::kNoDecoder, 12},
      {"unknown method", PackedBuilder(4, 9).packed(4, kwtest::lzfFourA()).bytes(), FaultKind::kNoDecoder, 12},
      {"total beyond what the data can hold", PackedBuilder(0xFFFFFFF0u).stored("hello").bytes(), FaultKind::kBadSize,
       4},
      {"block larger than its packed data allows", PackedBuilder(2000).packed(2000, kwtest::lzfFourA()).bytes(),
       FaultKind::kBadSize, 20},
  };
  for (const auto& c : cases) {
    Source whole(c.bytes);
    cArray result;
    cArray_Init(&result, 1, 16);
    KwStreamMemory destination(&result);
    EXPECT_FALSE(PackedStream_Decode(&whole.stream, &destination)) << c.name;
    cArray_Free(&result);
    EXPECT_EQ(whole.stream.LastFault().kind, c.kind) << c.name << ": " << kwlib::describeFault(whole.stream.LastFault());
    EXPECT_EQ(whole.stream.LastFault().offset, c.offset) << c.name;

    // A second source over the same bytes starts at the beginning and carries no fault from the
    // whole decode.
    Source source(c.bytes);
    PackedStreamState state;
    PackedStreamState_Init(&state);
    char buffer[64];
    const bool begun = PackedStream_Restart(&state, &source.stream);
    // A count of 0 ends the loop at the end of the data and a negative one at an error; total
    // keeps only the bytes really delivered.
    std::int32_t total = 0, count = 0;
    while (begun && (count = PackedStream_Read(&state, &source.stream, buffer, sizeof buffer)) > 0) total += count;
    // Piece-wise reading fails too, with the same reason, or ends early
    // without inventing bytes.
    EXPECT_TRUE(!begun || count < 0 || total < 5 || std::string(c.name) == "block overshoots the total") << c.name;
    // Reading that simply ended early is not compared, as there may be no fault to compare.
    if (!begun || count < 0) {
      EXPECT_EQ(source.stream.LastFault().kind, c.kind) << c.name;
    }
    PackedStreamState_Free(&state);
  }
}

TEST(WorkbenchPackedStream, FaultsNameTheStream) {
  // Three of five bytes arrive; the second block is missing.
  Source source(PackedBuilder(5).stored("hel").bytes());
  source.stream.SetFaultName("cells/A1.bin");
  cArray result;
  cArray_Init(&result, 1, 16);
  KwStreamMemory destination(&result);
  EXPECT_FALSE(PackedStream_Decode(&source.stream, &destination));
  cArray_Free(&result);
  // 27 is the 12-byte stream header, the 12-byte block header and the three stored bytes, which is
  // where the second block should begin.
  EXPECT_EQ(kwlib::describeFault(source.stream.LastFault()), "cells/A1.bin: truncated data at byte 27");
}

TEST(WorkbenchPackedStream, StoredBlocksReadWhateverTheMethod) {
  // Only packed blocks need a decoder; stored ones of any stream are plain.
  std::string out;
  // Method 3 is the one whose packed block is refused above for want of a decoder.
  ASSERT_TRUE(decode(PackedBuilder(5, 3).stored("hello").bytes(), &out));
  EXPECT_EQ(out, "hello");
}

}  // namespace
