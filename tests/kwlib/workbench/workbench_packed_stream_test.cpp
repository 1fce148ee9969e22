// The workbench's packed-stream decoder: stored and LZF blocks, piece-wise
// reading, and refusal of everything it cannot decode.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/workbench/kwlib.h"
#include "tests/kwlib/packed_fixture.h"

namespace {

using kwtest::PackedBuilder;

struct Source {
  explicit Source(const std::string& bytes) {
    cArray_Init(&array, 1, 16);
    cArray_Assign(&array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  }
  ~Source() { cArray_Free(&array); }
  cArray array;
  KwStreamMemory stream{&array};
};

bool decode(const std::string& bytes, std::string* out) {
  Source source(bytes);
  cArray result;
  cArray_Init(&result, 1, 16);
  KwStreamMemory destination(&result);
  const bool ok = PackedStream_Decode(&source.stream, &destination);
  out->assign(static_cast<const char*>(result.items ? result.items : ""), result.count);
  cArray_Free(&result);
  return ok;
}

TEST(WorkbenchPackedStream, StoredAndLzfBlocks) {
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
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer + 3, 3), 3);
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer + 6, 10), 3);
  EXPECT_EQ(std::string(buffer), "helloaaaa");
  EXPECT_EQ(PackedStream_Read(&state, &source.stream, buffer, 10), 0);
  PackedStreamState_Free(&state);
}

TEST(WorkbenchPackedStream, EmptyStream) {
  std::string out = "x";
  EXPECT_TRUE(decode(PackedBuilder(0).bytes(), &out));
  EXPECT_EQ(out, "");
}

TEST(WorkbenchPackedStream, RefusesWhatItCannotRead) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"flags 0", PackedBuilder(5, 1, 0).stored("hello").bytes()},
      {"bad magic", "WKPQ" + PackedBuilder(5).stored("hello").bytes().substr(4)},
      {"short header", PackedBuilder(5).bytes().substr(0, 11)},
      {"missing block", PackedBuilder(5).bytes()},
      {"short stored block", PackedBuilder(5).stored("hello").bytes().substr(0, 28)},
      {"block overshoots the total", PackedBuilder(4).stored("hello").bytes()},
      {"bad block magic", PackedBuilder(5).raw("WKPX\x05\0\0\0\0\0\0\0hello").bytes()},
      {"damaged LZF", PackedBuilder(4).packed(4, std::string("\x20\x00", 2)).bytes()},
      {"LZF decodes short", PackedBuilder(5).packed(5, kwtest::lzfFourA()).bytes()},
      {"LZF block of a zlib stream", PackedBuilder(4, 3).packed(4, kwtest::lzfFourA()).bytes()},
      {"LZF block of an LZMA stream", PackedBuilder(4, 2).packed(4, kwtest::lzfFourA()).bytes()},
      {"unknown method", PackedBuilder(4, 9).packed(4, kwtest::lzfFourA()).bytes()},
      {"total beyond what the data can hold", PackedBuilder(0xFFFFFFF0u).stored("hello").bytes()},
      {"block larger than its packed data allows", PackedBuilder(100000).packed(100000, kwtest::lzfFourA()).bytes()},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_FALSE(decode(c.bytes, &out)) << c.name;

    Source source(c.bytes);
    PackedStreamState state;
    PackedStreamState_Init(&state);
    char buffer[64];
    const bool begun = PackedStream_Restart(&state, &source.stream);
    std::int32_t total = 0, count = 0;
    while (begun && (count = PackedStream_Read(&state, &source.stream, buffer, sizeof buffer)) > 0) total += count;
    // Piece-wise reading fails too, or ends early without inventing bytes.
    EXPECT_TRUE(!begun || count < 0 || total < 5 || std::string(c.name) == "block overshoots the total") << c.name;
    PackedStreamState_Free(&state);
  }
}

TEST(WorkbenchPackedStream, StoredBlocksReadWhateverTheMethod) {
  // Only packed blocks need a decoder; stored ones of any stream are plain.
  std::string out;
  ASSERT_TRUE(decode(PackedBuilder(5, 3).stored("hello").bytes(), &out));
  EXPECT_EQ(out, "hello");
}

}  // namespace
