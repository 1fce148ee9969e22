#include "kwlib/packed/packed_stream_format.h"

#include <algorithm>
#include <cstring>

#include "kwlib/stream/decode_bound.h"
#include "kwlib/stream/stream_buffer.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::packed {
namespace {

constexpr std::uint8_t kMagic[4] = {'W', 'K', 'P', 'Z'};

// The source's position for a fault record; 0 when it cannot tell.
std::uint64_t faultOffset(KwStream* source) {
  const std::uint32_t position = source->Tell();
  return position == kStreamFailure ? 0 : position;
}

std::uint32_t expansionOf(const BlockDecoder* decoder) { return decoder ? decoder->maxExpansion() : 1; }

// A packed block whose raw size its packed bytes cannot yield is damage.
bool plausibleBlock(const BlockHeader& block, const BlockDecoder* decoder) {
  return std::uint64_t(block.raw) <= std::uint64_t(block.packed) * expansionOf(decoder);
}

// The total must be reachable from the bytes the source holds (headers count
// generously as data). A source that does not know its size is not checked.
bool plausibleTotal(KwStream* source, std::uint32_t total, const BlockDecoder* decoder) {
  const std::uint32_t size = source->GetSize();
  if (size == kStreamFailure || size < kHeaderSize) return true;
  return std::uint64_t(total) <= std::uint64_t(size) * expansionOf(decoder);
}

// Reads exactly 12 bytes; 0 when the source delivered none (the end), 1 on
// success, -1 for a short read.
int readHeaderBytes(KwStream* source, std::uint8_t* bytes) {
  const std::int32_t count = source->Read(bytes, kHeaderSize);
  if (count == 0) return 0;
  return count == static_cast<std::int32_t>(kHeaderSize) ? 1 : -1;
}

// Takes exactly n bytes from the source in place; null when fewer came.
const std::uint8_t* takeBytes(KwStream* source, std::uint32_t n) {
  std::int32_t count = 0;
  const std::uint8_t* bytes = source->MapRead(n, &count);
  if (!bytes || count < 0 || static_cast<std::uint32_t>(count) != n) return nullptr;
  return bytes;
}

// Decodes one block's data into out (raw bytes); a fault is recorded on the
// source at the block's data.
Fault decodeBlock(KwStream* source, const BlockHeader& block, BlockDecoder* decoder, std::uint8_t* out,
                  std::uint32_t toComeAfter) {
  const std::uint64_t at = faultOffset(source);
  if (block.packed == 0) {
    const std::uint8_t* bytes = block.raw ? takeBytes(source, block.raw) : nullptr;
    if (block.raw && !bytes) {
      source->RecordStreamFault(FaultKind::kTruncated, at);
      return Fault::kFormat;
    }
    if (block.raw) std::memcpy(out, bytes, block.raw);
    return Fault::kNone;
  }
  if (!decoder) {
    source->RecordStreamFault(FaultKind::kNoDecoder, at);
    return Fault::kDecoder;
  }
  if (!plausibleBlock(block, decoder)) {
    source->RecordStreamFault(FaultKind::kBadSize, at - kHeaderSize + 8);
    return Fault::kFormat;
  }
  const std::uint8_t* bytes = takeBytes(source, block.packed);
  if (!bytes) {
    source->RecordStreamFault(FaultKind::kTruncated, at);
    return Fault::kFormat;
  }
  const Fault fault = decoder->decode(bytes, block.packed, out, block.raw, toComeAfter);
  if (fault != Fault::kNone) source->RecordStreamFault(FaultKind::kUndecodable, at);
  return fault;
}

// Reads and checks the next block header against the decoded bytes still to
// come; 0 at the end of the source, 1 with the header, -1 (fault recorded)
// when it is short, damaged or overshoots.
int nextBlockHeader(KwStream* source, std::uint32_t toCome, const BlockDecoder* decoder, BlockHeader* block) {
  const std::uint64_t at = faultOffset(source);
  std::uint8_t bytes[kHeaderSize];
  const int got = readHeaderBytes(source, bytes);
  if (got <= 0) {
    if (got < 0) source->RecordStreamFault(FaultKind::kTruncated, at);
    return got;
  }
  if (!parseBlockHeader(bytes, block)) {
    source->RecordStreamFault(FaultKind::kBadMagic, at);
    return -1;
  }
  // A block that overshoots the total is damage; so is a packed size that
  // cannot yield the block (checked before any room is made).
  if (block->raw > toCome) {
    source->RecordStreamFault(FaultKind::kBadSize, at + 4);
    return -1;
  }
  if (block->packed && decoder && !plausibleBlock(*block, decoder)) {
    source->RecordStreamFault(FaultKind::kBadSize, at + 8);
    return -1;
  }
  return 1;
}

}  // namespace

bool parseStreamHeader(const std::uint8_t* bytes, StreamHeader* header) {
  platform::bytes::ByteReader in(std::span(bytes, kHeaderSize));
  if (std::memcmp(in.bytes(4), kMagic, 4) != 0) return false;
  header->total = in.u32le();
  header->method = in.u16le();
  header->flags = in.u16le();
  return (header->flags & 1) != 0;
}

bool parseBlockHeader(const std::uint8_t* bytes, BlockHeader* header) {
  platform::bytes::ByteReader in(std::span(bytes, kHeaderSize));
  if (std::memcmp(in.bytes(4), kMagic, 4) != 0) return false;
  header->raw = in.u32le();
  header->packed = in.u32le();
  return true;
}

void putStreamHeader(std::uint8_t* bytes, std::uint32_t total, std::uint16_t method) {
  platform::bytes::BytePutter out(bytes);
  out.bytes(kMagic, 4);
  out.u32le(total);
  out.u16le(method);
  out.u16le(1);
}

void putBlockHeader(std::uint8_t* bytes, std::uint32_t raw, std::uint32_t packed) {
  platform::bytes::BytePutter out(bytes);
  out.bytes(kMagic, 4);
  out.u32le(raw);
  out.u32le(packed);
}

bool readStreamHeader(KwStream* source, DecoderFactory factory, StreamHeader* header) {
  const std::uint64_t at = faultOffset(source);
  std::uint8_t bytes[kHeaderSize];
  if (readHeaderBytes(source, bytes) != 1) {
    source->RecordStreamFault(FaultKind::kTruncated, at);
    return false;
  }
  if (!parseStreamHeader(bytes, header)) {
    source->RecordStreamFault(FaultKind::kBadMagic, at);
    return false;
  }
  const std::unique_ptr<BlockDecoder> decoder = factory ? factory(header->method) : nullptr;
  if (!plausibleTotal(source, header->total, decoder.get())) {
    source->RecordStreamFault(FaultKind::kBadSize, at + 4);
    return false;
  }
  // Nothing larger than the decode bound is made room for, whatever the
  // stream's bytes could yield.
  const std::uint64_t bound = DecodeBound();
  if (header->total <= bound) return true;
  source->RecordStreamOverBound(at + 4, header->total, bound);
  return false;
}

bool decodeStream(KwStream* source, KwStream* destination, DecoderFactory factory) {
  StreamHeader header;
  if (!readStreamHeader(source, factory, &header)) return false;
  std::unique_ptr<BlockDecoder> decoder = factory ? factory(header.method) : nullptr;
  if (!destination->Reset(header.total)) return false;
  std::uint32_t remaining = header.total;
  while (remaining != 0) {
    BlockHeader block;
    const std::uint64_t at = faultOffset(source);
    const int got = nextBlockHeader(source, remaining, decoder.get(), &block);
    if (got == 0) source->RecordStreamFault(FaultKind::kTruncated, at);
    if (got != 1) return false;
    if (block.packed && !decoder) {
      source->RecordStreamFault(FaultKind::kNoDecoder, at);
      return false;
    }
    std::uint8_t* out = nullptr;
    if (!destination->MapWrite(block.raw, &out) || (block.raw && !out)) return false;
    if (decodeBlock(source, block, decoder.get(), out, remaining - block.raw) != Fault::kNone) return false;
    if (!destination->Flush()) return false;
    remaining -= block.raw;
  }
  return true;
}

void initState(PackedStreamState* state, std::uint32_t step) {
  state->left = 0;
  state->toCome = 0;
  state->method = 0;
  state->decoder.reset();
  cArray_Init(&state->block, 1, step);
}

void freeState(PackedStreamState* state) {
  cArray_Free(&state->block);
  state->left = 0;
  state->toCome = 0;
  state->decoder.reset();
}

bool beginReading(PackedStreamState* state, KwStream* source, DecoderFactory factory, StreamHeader* header) {
  state->left = 0;
  state->toCome = 0;
  state->decoder.reset();
  if (!source->Rewind() || !readStreamHeader(source, factory, header)) return false;
  state->method = header->method;
  state->toCome = header->total;
  state->decoder = factory ? factory(header->method) : nullptr;
  return true;
}

std::int32_t readNext(PackedStreamState* state, KwStream* source, void* buffer, std::uint32_t n, Fault* fault) {
  *fault = Fault::kNone;
  auto* to = static_cast<std::uint8_t*>(buffer);
  std::uint32_t delivered = 0;
  n = std::min(n, 0x7FFFFFFFu);
  while (delivered < n) {
    if (state->left == 0) {
      // The stream ends with its last block; bytes behind it are not read.
      if (state->toCome == 0) break;
      BlockHeader block;
      const int got = nextBlockHeader(source, state->toCome, state->decoder.get(), &block);
      if (got == 0) break;
      if (got < 0) {
        *fault = Fault::kFormat;
        return -1;
      }
      std::uint8_t* room = detail::bufferRoom(&state->block, block.raw);
      if (block.raw && !room) {
        *fault = Fault::kFormat;
        return -1;
      }
      const Fault result = decodeBlock(source, block, state->decoder.get(), room, state->toCome - block.raw);
      if (result != Fault::kNone) {
        *fault = result;
        return -1;
      }
      state->left = block.raw;
      state->toCome -= block.raw;
      if (block.raw == 0) continue;
    }
    const std::uint32_t take = std::min(state->left, n - delivered);
    if (to) std::memcpy(to + delivered, static_cast<std::uint8_t*>(state->block.items) + (state->block.count - state->left), take);
    state->left -= take;
    delivered += take;
  }
  return static_cast<std::int32_t>(delivered);
}

}  // namespace kwlib::packed
