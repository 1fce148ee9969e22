#pragma once
// Block encoders and decoders of the three packing methods. LZF through
// liblzf, LZMA through the LZMA SDK (level 9 with the dictionary fitted to
// the block, otherwise the encoder's defaults; 5 property bytes in front, no
// size header and no end marker) and zlib (level 9, 15-bit window, one zlib
// stream across the blocks of a stream).

#include <cstdint>
#include <memory>

#include "kwlib/packed/packed_stream_format.h"

namespace kwlib::maptool::codecs {

// Packs one block into out (capacity bytes). The packed size, 0 when the
// block is to be stored, or -1 on an error.
class BlockEncoder {
 public:
  virtual ~BlockEncoder() = default;
  // last: no data follows this block.
  virtual std::int64_t encode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                              std::uint32_t capacity, std::uint32_t blockSize, bool last) = 0;
};

// Null for a method this program cannot write.
std::unique_ptr<BlockEncoder> makeBlockEncoder(std::uint16_t method);

}  // namespace kwlib::maptool::codecs
