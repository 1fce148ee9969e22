/*
 * Packs a stream into a header followed by blocks, and unpacks it again whole or piece by piece.
 * The writer cuts the source into pieces and hands them to one encoder, which lives for the whole
 * call because zlib carries its state from block to block. The readers leave the parsing to the
 * packed namespace and supply makeBlockDecoder to it. Piece-wise reading keeps its place in a
 * PackedStreamState, passed from PackedStream_InitState through Begin and ReadNext to FreeState.
 */
#include "kwlib/maptool/packed_stream.h"

#include <cstring>

#include "kwlib/array/array_ops.h"
#include "kwlib/array/c_array.h"
#include "kwlib/maptool/packed_codecs.h"
#include "kwlib/text/text.h"

namespace kwlib::maptool {
namespace {

constexpr std::uint64_t kEncoderMargin = 1024;

// A packedSize of 0 means a stored block: data must then point at the raw bytes, and raw of them
// are written.
bool writeHeaderAndData(KwStream* destination, std::uint32_t raw, std::uint32_t packedSize,
                        const std::uint8_t* data) {
  std::uint8_t header[packed::kHeaderSize];
  packed::putBlockHeader(header, raw, packedSize);
  return destination->Write(header, packed::kHeaderSize) && destination->Write(data, packedSize ? packedSize : raw);
}

}  // namespace

bool PackedStream_Write(std::uint16_t method, KwStream* source, KwStream* destination, std::uint32_t blockSize) {
  const std::uint32_t size = source->GetSize(), position = source->Tell();
  // A position beyond the size would wrap the unsigned subtraction below into a huge total.
  if (size == kStreamFailure || position == kStreamFailure || position > size) return false;
  const std::uint32_t total = size - position;
  std::uint8_t header[packed::kHeaderSize];
  packed::putStreamHeader(header, total, method);
  if (!destination->Write(header, packed::kHeaderSize)) return false;
  // Leaves before the method is looked up, so an empty source succeeds with any method.
  if (total == 0) return true;

  std::unique_ptr<codecs::BlockEncoder> encoder = codecs::makeBlockEncoder(method);
  if (!encoder) return false;
  // With 1200000 bytes and a blockSize of 500000, full pieces give blocks of 500000, 500000 and
  // 200000.
  if (blockSize == kPackedOneBlock || blockSize == 0 || blockSize > total) blockSize = total;
  cArray output;
  cArray_Init(&output, 1, 4);
  // Twice the block and a fixed margin: LZMA and zlib add headers that
  // outgrow a doubled room for blocks of a few bytes.
  const std::uint64_t capacity = std::uint64_t(blockSize) * 2 + kEncoderMargin;
  // The array takes a 32-bit count, so a block above 2147483128 bytes fails here, with the header
  // already written.
  auto* out = capacity > 0xFFFFFFF0u ? nullptr
                                     : static_cast<std::uint8_t*>(kwlib::detail::arrayAddMany(
                                           &output, static_cast<std::uint32_t>(capacity), nullptr, nullptr));
  bool ok = out != nullptr;
  std::uint32_t consumed = 0;
  while (ok) {
    std::int32_t count = 0;
    const std::uint8_t* piece = source->MapRead(blockSize, &count);
    // An early end leaves ok true; the comparison with total after the loop catches it.
    if (!piece || count == 0) break;
    if (count < 0) {
      ok = false;
      break;
    }
    const auto length = static_cast<std::uint32_t>(count);
    consumed += length;
    // consumed already includes this piece, so the final one is flagged as last and zlib can end
    // its stream.
    const std::int64_t packedSize =
        encoder->encode(piece, length, out, static_cast<std::uint32_t>(capacity), blockSize, consumed >= total);
    ok = packedSize >= 0 && writeHeaderAndData(destination, length, static_cast<std::uint32_t>(packedSize),
                                                packedSize ? out : piece);
  }
  cArray_Free(&output);
  // The header promised total bytes: a source that delivered another amount
  // produced a stream no reader could trust.
  return ok && consumed == total;
}

bool PackedStream_Read(KwStream* source, KwStream* destination) {
  return packed::decodeStream(source, destination, &makeBlockDecoder);
}

bool PackedStream_Begin(KwStream* stream, std::uint16_t* outMethod, PackedStreamState* state) {
  packed::StreamHeader header;
  if (!packed::beginReading(state, stream, &makeBlockDecoder, &header)) return false;
  if (outMethod) *outMethod = header.method;
  // outMethod is set before this refusal, so the caller can still see the 0.
  return header.method != 0;
}

std::int32_t PackedStream_ReadNext(PackedStreamState* state, std::uint16_t, KwStream* stream, void* buffer,
                                   std::uint32_t n) {
  packed::Fault fault = packed::Fault::kNone;
  const std::int32_t count = packed::readNext(state, stream, buffer, n, &fault);
  if (count >= 0) return count;
  return fault == packed::Fault::kDecoder ? 0 : -1;
}

void PackedStream_InitState(PackedStreamState* state) { packed::initState(state, 4); }

void PackedStream_FreeState(PackedStreamState* state) { packed::freeState(state); }

// The 0 for "NO" has no encoder: PackedStream_Write fails with it unless the source is empty.
int PackedStream_MethodFromName(const char* name) {
  if (!name) return -1;
  if (str_Compare(name, "LZF", false, nullptr) == 0) return packed::kMethodLzf;
  if (str_Compare(name, "LZMA", false, nullptr) == 0) return packed::kMethodLzma;
  if (str_Compare(name, "ZIP", false, nullptr) == 0) return packed::kMethodZlib;
  if (str_Compare(name, "NO", false, nullptr) == 0) return 0;
  return -1;
}

}  // namespace kwlib::maptool
