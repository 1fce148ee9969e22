#pragma once
// The map tool's packed stream: the writer with LZF, LZMA and zlib, and the
// readers of all three methods (whole streams and piece-wise reading).
// The format is described in "kwlib/packed/packed_stream_format.h".

#include <cstdint>
#include <memory>

#include "kwlib/packed/packed_stream_format.h"
#include "kwlib/stream/stream.h"

namespace kwlib::maptool {

// Block size for "one block holding all the data" (memory and buffer sources).
inline constexpr std::uint32_t kPackedOneBlock = 0xFFFFFFFFu;
// The block size the container writer uses.
inline constexpr std::uint32_t kPackedBlockSize = 500000;

// Packs everything from the source's position to its end: the stream header
// (total = the bytes from the position to the end), then blocks of at most
// blockSize bytes. Method 1 LZF, 2 LZMA (with either, a block that would not
// shrink is stored), 3 zlib; any other method fails after the header. A total of 0 writes the
// header alone.
bool PackedStream_Write(std::uint16_t method, KwStream* source, KwStream* destination, std::uint32_t blockSize);
// Unpacks a whole stream from the source's position into the destination.
bool PackedStream_Read(KwStream* source, KwStream* destination);
// Rewinds, reads and checks the stream header, reports the method and
// prepares the state; a method of 0 is refused.
bool PackedStream_Begin(KwStream* stream, std::uint16_t* outMethod, PackedStreamState* state);
// The next up to n unpacked bytes into the buffer (skipped when it is null):
// the count delivered, -1 on a format error, 0 on a decoder error.
std::int32_t PackedStream_ReadNext(PackedStreamState* state, std::uint16_t method, KwStream* stream, void* buffer,
                                   std::uint32_t n);
// Empty state (no block, empty array of step 4, no decoder).
void PackedStream_InitState(PackedStreamState* state);
// Frees the block and the decoder state.
void PackedStream_FreeState(PackedStreamState* state);

// Method names of the container writer's compression setting ("LZF", "LZMA",
// "ZIP", compared without regard to case): the method, 0 for "NO", -1 for
// an unknown name.
int PackedStream_MethodFromName(const char* name);

// The block decoders this program has.
std::unique_ptr<packed::BlockDecoder> makeBlockDecoder(std::uint16_t method);

}  // namespace kwlib::maptool
