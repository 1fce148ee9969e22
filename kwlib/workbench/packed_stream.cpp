/*
 * Supplies the shared packed-stream code with this program's block decoders. Reading in pieces
 * takes PackedStream_Restart and then PackedStream_Read with the same state and source.
 * PackedStream_GetSize and PackedStream_Decode rewind the source themselves, so calling either
 * between two reads moves the position the next read depends on.
 */
#include "kwlib/workbench/packed_stream.h"

namespace kwlib::workbench {
namespace {

class LzfDecoder final : public packed::BlockDecoder {
 public:
  packed::Fault decode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t raw,
                       std::uint32_t) override {
    // A block that yields another size than the recorded one is a format fault, not a short
    // result.
    return Lzf_Decode(in, length, out, raw) == raw ? packed::Fault::kNone : packed::Fault::kFormat;
  }
  std::uint32_t maxExpansion() const override { return kLzfMaxExpansion; }
};

}  // namespace

std::unique_ptr<packed::BlockDecoder> makeBlockDecoder(std::uint16_t method) {
  if (method == packed::kMethodLzf) return std::make_unique<LzfDecoder>();
  return nullptr;
}

void PackedStreamState_Init(PackedStreamState* state) { packed::initState(state, 1); }

void PackedStreamState_Free(PackedStreamState* state) { packed::freeState(state); }

std::uint32_t PackedStream_GetSize(KwStream* source) {
  packed::StreamHeader header;
  if (!source->Rewind() || !packed::readStreamHeader(source, &makeBlockDecoder, &header)) return kStreamFailure;
  return header.total;
}

bool PackedStream_Restart(PackedStreamState* state, KwStream* source) {
  packed::StreamHeader header;
  return packed::beginReading(state, source, &makeBlockDecoder, &header);
}

bool PackedStream_Decode(KwStream* source, KwStream* destination) {
  return source->Rewind() && packed::decodeStream(source, destination, &makeBlockDecoder);
}

std::int32_t PackedStream_Read(PackedStreamState* state, KwStream* source, void* buffer, std::uint32_t n) {
  packed::Fault fault = packed::Fault::kNone;
  // The kind of fault stays here; the caller sees just the return value.
  return packed::readNext(state, source, buffer, n, &fault);
}

}  // namespace kwlib::workbench
