// The text flag of a deflated member: the verdict zlib reaches deflating the
// bytes as minizip does, whether the bytes decide it or zlib must be asked.

#include "kwlib/container/detail/zip_text_flag.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/kwlib/zip_fixture.h"

namespace {

// zlib's own verdict: the whole input deflated as minizip feeds it.
bool zlibVerdict(const std::string& bytes) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<Bytef> out(1 << 16);
  std::size_t given = 0;
  int code = Z_OK;
  while (code == Z_OK) {
    if (stream.avail_in == 0) {
      const std::size_t piece = std::min<std::size_t>(16384, bytes.size() - given);
      stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + given));
      stream.avail_in = static_cast<uInt>(piece);
      given += piece;
    }
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    code = deflate(&stream, given == bytes.size() ? Z_FINISH : Z_NO_FLUSH);
  }
  EXPECT_EQ(code, Z_STREAM_END);
  const bool text = stream.data_type == Z_TEXT;
  deflateEnd(&stream);
  return text;
}

// Letters in no order: text whose every symbol is a literal, so zlib's
// first block ends soon after its least length.
std::string lettersInNoOrder(std::size_t n) {
  std::string letters = kwtest::noiseBytes(n, 77);
  for (char& c : letters) c = static_cast<char>('a' + static_cast<unsigned char>(c) % 26);
  return letters;
}

std::string withByteAt(std::string bytes, std::size_t at, char byte) {
  bytes[at] = byte;
  return bytes;
}

TEST(ZipTextFlagTest, GivesZlibsVerdict) {
  // The first block of a longer input holds at least this many bytes.
  constexpr std::size_t kLeast = 16383;
  const std::string grayBytes = "\x07\x08\x0b\x0c\x1a\x1b";
  std::string grayNoise = kwtest::noiseBytes(300000, 5);
  for (char& c : grayNoise) c = grayBytes[static_cast<unsigned char>(c) % grayBytes.size()];
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  };
  std::vector<Case> cases;
  // Added one by one: a braced list of these trips a false bounds warning.
  const auto add = [&](const char* name, std::string bytes, bool text) { cases.push_back({name, std::move(bytes), text}); };
  add("empty", "", false);
  add("one letter", "x", true);
  add("only bytes of neither kind", grayBytes, false);
  add("one binary byte among text", "a\tb\r\n\x1f", false);
  add("a binary byte first", '\0' + kwtest::textBytes(100000), false);
  add("text", kwtest::textBytes(200000), true);
  add("a binary byte last within the least", withByteAt(kwtest::textBytes(100000), kLeast - 1, '\x01'), false);
  add("a binary byte as the least's last", withByteAt(kwtest::textBytes(kLeast), kLeast - 1, '\x01'), false);
  add("text as long as the least", kwtest::textBytes(kLeast), true);
  add("text that compresses well, binary after the least",
       withByteAt(kwtest::textBytes(300000), 100000, '\0'), false);
  add("text that hardly compresses, binary far after the least",
       withByteAt(lettersInNoOrder(200000), 150000, '\0'), true);
  add("text that hardly compresses, binary just after the least",
       withByteAt(lettersInNoOrder(200000), kLeast, '\0'), false);
  add("runs of neither kind, then text", std::string(40000, '\x1b') + kwtest::textBytes(50000), true);
  add("neither kind, text far after the first block", grayNoise + "x", false);
  add("neither kind as long as the least, then a letter", withByteAt(std::string(kLeast + 1, '\x07'), kLeast, 'x'), true);
  for (const Case& c : cases) {
    bool text = !c.text;
    ASSERT_TRUE(kwlib::detail::zipDeflateSeesText(c.bytes.data(), c.bytes.size(), &text)) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(zlibVerdict(c.bytes), c.text) << c.name << ": zlib's own verdict";
  }
}

}  // namespace
