#pragma once
// The workbench's packed-stream decoder: stored blocks and LZF blocks. A
// packed block of any other method (LZMA, zlib, or a method this program does
// not know) is refused, never decoded as LZF: a block that happened to decode
// to its recorded size would be silently wrong data.

#include <cstdint>

#include "kwlib/packed/lzf_decode.h"
#include "kwlib/packed/packed_stream_format.h"
#include "kwlib/stream/stream.h"

namespace kwlib::workbench {

// Count 0, block buffer of step 1.
void PackedStreamState_Init(PackedStreamState* state);
void PackedStreamState_Free(PackedStreamState* state);
// Rewinds the source and reads the stream header: the total decoded size, or
// 0xFFFFFFFF (-1) when the header is short, damaged or not plausible.
std::uint32_t PackedStream_GetSize(KwStream* source);
// Rewinds the source, reads and checks the stream header and resets the state.
bool PackedStream_Restart(PackedStreamState* state, KwStream* source);
// Rewinds the source and decodes the whole stream into the destination.
bool PackedStream_Decode(KwStream* source, KwStream* destination);
// The next up to n decoded bytes (fewer only at the end of the stream), or -1
// on a format or decoding error. The source is positioned after the stream
// header by PackedStream_Restart.
std::int32_t PackedStream_Read(PackedStreamState* state, KwStream* source, void* buffer, std::uint32_t n);

// The block decoders this program has.
std::unique_ptr<packed::BlockDecoder> makeBlockDecoder(std::uint16_t method);

}  // namespace kwlib::workbench
