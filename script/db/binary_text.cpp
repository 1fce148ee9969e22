/*
 * Converts byte arrays to the printable BLOB text and back, one 32-bit word per group of four
 * bytes. The encoder writes a count character first, then passes each zero-padded group to
 * EncodeBinaryWord. The decoder rebuilds the words, refuses malformed input, and at the end cuts
 * off the padding that the count character announced.
 */
#include "script/db/binary_text.h"

#include "platform/bytes/byte_io.h"

namespace script::db {
namespace {

constexpr char kFirstDigit = 38;   // '&'
constexpr char kLastDigit = 122;   // 'z'
constexpr std::size_t kDigitsPerWord = 5;

bool isDigit(char c) { return c >= kFirstDigit && c <= kLastDigit; }

}  // namespace

std::string EncodeBinaryWord(std::uint32_t word) {
  std::string digits;
  do {
    digits.push_back(static_cast<char>(kFirstDigit + word % 85));
    word /= 85;
  } while (word != 0);
  // Fewer than five digits need an end mark; "#" lies below "&", so it cannot be taken for a
  // digit. Five digits end by their count alone.
  if (digits.size() < kDigitsPerWord) digits.push_back('#');
  return digits;
}

std::string EncodeBinaryText(std::span<const std::uint8_t> bytes) {
  const std::size_t tail = bytes.size() % 4;
  // 52 is the character "4", so a tail of 3 bytes gives "1", the number of padding bytes to drop.
  std::string text(1, static_cast<char>(tail == 0 ? '0' : 52 - tail));
  text.reserve(bytes.size() + bytes.size() / 4 + 8);
  for (std::size_t at = 0; at < bytes.size(); at += 4) {
    std::uint8_t group[4] = {};
    for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) group[i] = bytes[at + i];
    platform::bytes::ByteReader in(std::span<const std::uint8_t>(group, 4));
    text += EncodeBinaryWord(in.u32le());
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> DecodeBinaryText(std::string_view text) {
  text = text.substr(0, text.find('\0'));  // the stored text ends with a zero byte
  if (text.empty() || text[0] < '0' || text[0] > '3') return std::nullopt;
  const std::size_t missing = static_cast<std::size_t>(text[0] - '0');
  platform::bytes::ByteWriter out;
  std::size_t at = 1;
  while (at < text.size()) {
    std::uint64_t word = 0, scale = 1;
    std::size_t digits = 0;
    for (; digits < kDigitsPerWord && at < text.size() && isDigit(text[at]); ++digits, ++at) {
      word += static_cast<std::uint64_t>(text[at] - kFirstDigit) * scale;
      scale *= 85;
    }
    // Five digits can reach 85^5 - 1 = 4437053124, more than 32 bits hold, so the sum is kept in
    // 64 bits and checked here.
    if (digits == 0 || word > 0xFFFFFFFFu) return std::nullopt;
    if (digits < kDigitsPerWord) {
      if (at >= text.size() || text[at] != '#') return std::nullopt;
      ++at;
    }
    out.u32le(static_cast<std::uint32_t>(word));
  }
  std::vector<std::byte> bytes = out.take();
  if (bytes.size() < missing || (bytes.empty() && missing != 0)) return std::nullopt;
  bytes.resize(bytes.size() - missing);
  std::vector<std::uint8_t> result(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) result[i] = static_cast<std::uint8_t>(bytes[i]);
  return result;
}

}  // namespace script::db
