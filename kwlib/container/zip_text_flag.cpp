#include "kwlib/container/detail/zip_text_flag.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace kwlib::detail {

namespace {

// minizip's memory level for deflate.
constexpr int kZipMemLevel = 8;
// zlib flushes a block once it holds this many symbols (literals or
// copies), each at least one input byte, so its first block covers at least
// this many bytes of a longer input. Nothing before the first block can be
// copied, so those bytes are exactly its literals.
constexpr std::size_t kFirstBlockLeast = (std::size_t(1) << (kZipMemLevel + 6)) - 1;

// How zlib's text detection counts a literal: a binary byte anywhere in the
// block makes it binary; otherwise a text byte makes it text; bytes of
// neither kind (BEL, BS, VT, FF, SUB, ESC) leave the verdict binary alone.
enum class ByteKind : std::uint8_t { kNeither, kBinary, kText };

constexpr std::array<ByteKind, 256> byteKinds() {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    const bool binary = b <= 6 || (b >= 14 && b <= 25) || (b >= 28 && b <= 31);
    const bool text = b == 9 || b == 10 || b == 13 || b >= 32;
    kinds[b] = binary ? ByteKind::kBinary : text ? ByteKind::kText : ByteKind::kNeither;
  }
  return kinds;
}
constexpr std::array<ByteKind, 256> kByteKinds = byteKinds();

struct ByteKindsSeen {
  bool binary = false;
  bool text = false;
};

ByteKindsSeen kindsIn(const unsigned char* from, const unsigned char* to, bool stopAtBinary) {
  ByteKindsSeen seen;
  for (const unsigned char* at = from; at != to; ++at) {
    const ByteKind kind = kByteKinds[*at];
    if (kind == ByteKind::kBinary) {
      seen.binary = true;
      if (stopAtBinary) break;
    }
    seen.text |= kind == ByteKind::kText;
  }
  return seen;
}

// Deflates into scratch output, as minizip would, until zlib has flushed
// its first block and so decided.
bool zlibSeesText(const unsigned char* data, std::size_t size, bool* text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, kZipMemLevel, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  std::vector<Bytef> scratch(std::size_t(1) << 16);
  constexpr std::size_t kLargestPiece = std::size_t(1) << 30;
  std::size_t given = 0;
  int code = Z_OK;
  while (code == Z_OK && stream.data_type == Z_UNKNOWN) {
    if (stream.avail_in == 0 && given < size) {
      const std::size_t piece = std::min(kLargestPiece, size - given);
      stream.next_in = const_cast<Bytef*>(data + given);
      stream.avail_in = static_cast<uInt>(piece);
      given += piece;
    }
    stream.next_out = scratch.data();
    stream.avail_out = static_cast<uInt>(scratch.size());
    code = deflate(&stream, given == size ? Z_FINISH : Z_NO_FLUSH);
  }
  const bool decided = stream.data_type != Z_UNKNOWN;
  if (decided) *text = stream.data_type == Z_TEXT;
  deflateEnd(&stream);
  return decided;
}

}  // namespace

bool zipDeflateSeesText(const void* data, std::size_t size, bool* text) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  const std::size_t head = std::min(size, kFirstBlockLeast);
  const ByteKindsSeen early = kindsIn(bytes, bytes + head, true);
  if (early.binary || size == head) {
    *text = !early.binary && early.text;
    return true;
  }
  if (early.text && !kindsIn(bytes + head, bytes + size, true).binary) {
    *text = true;
    return true;
  }
  // Whether the first block reaches the later bytes depends on how well
  // the early ones compress: only zlib knows.
  return zlibSeesText(bytes, size, text);
}

}  // namespace kwlib::detail
