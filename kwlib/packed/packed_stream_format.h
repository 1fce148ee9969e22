#pragma once
// The packed stream "WKPZ" that the map tool writes and both programs read:
//
//   stream header, 12 bytes        block header, 12 bytes
//   0  4  magic "WKPZ"             0  4  magic "WKPZ"
//   4  4  total decoded size       4  4  decoded size of the block (raw)
//   8  2  packing method           8  4  packed size; 0: the block is stored
//  10  2  flags, bit 0 set                and raw plain bytes follow
//
// then blocks until their raw sizes add up to the total; little-endian.
// Methods: 1 LZF, 2 LZMA, 3 zlib (one zlib stream across all blocks).
//
// This is the part both programs share: the header codec, the block loop of
// a whole-stream decode and of piece-wise reading, and the checks of every
// size taken from the data. Which methods a program decodes is its own
// business: each passes a factory of block decoders
// ("kwlib/workbench/packed_stream.h", "kwlib/maptool/packed_stream.h").

#include <cstdint>
#include <memory>

#include "kwlib/array/c_array.h"
#include "kwlib/stream/stream.h"

namespace kwlib::packed {

inline constexpr std::uint32_t kHeaderSize = 12;
inline constexpr std::uint16_t kMethodLzf = 1;
inline constexpr std::uint16_t kMethodLzma = 2;
inline constexpr std::uint16_t kMethodZlib = 3;

struct StreamHeader {
  std::uint32_t total = 0;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
};

struct BlockHeader {
  std::uint32_t raw = 0;
  std::uint32_t packed = 0;
};

// Magic and flag bit 0.
bool parseStreamHeader(const std::uint8_t* bytes, StreamHeader* header);
bool parseBlockHeader(const std::uint8_t* bytes, BlockHeader* header);
void putStreamHeader(std::uint8_t* bytes, std::uint32_t total, std::uint16_t method);
void putBlockHeader(std::uint8_t* bytes, std::uint32_t raw, std::uint32_t packed);

// Results of a block decode and of a piece-wise read.
enum class Fault { kNone, kFormat, kDecoder };

// Decodes the packed blocks of one stream, in order. One decoder serves one
// stream (zlib keeps its state from block to block).
class BlockDecoder {
 public:
  virtual ~BlockDecoder() = default;
  // Decodes the packed bytes into exactly raw bytes at out. toComeAfter is
  // the number of decoded bytes of the stream after this block.
  virtual Fault decode(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out, std::uint32_t raw,
                       std::uint32_t toComeAfter) = 0;
  // The most bytes one packed byte can decode to: sizes beyond it are damage
  // and are refused before anything is allocated.
  virtual std::uint32_t maxExpansion() const = 0;
};

// The decoder of a method, or null when the program does not decode it (a
// packed block of that method is then refused; stored blocks still read).
using DecoderFactory = std::unique_ptr<BlockDecoder> (*)(std::uint16_t method);

// Reads and checks the stream header from the source's position; also
// refuses a total that the source's bytes cannot decode to.
bool readStreamHeader(KwStream* source, DecoderFactory factory, StreamHeader* header);

// Decodes a whole stream from the source's position into the destination
// (Reset with the total, then MapWrite and Flush per block).
bool decodeStream(KwStream* source, KwStream* destination, DecoderFactory factory);

}  // namespace kwlib::packed

// The state of piece-wise reading: the decoded block and how much of it is
// still to hand out, the decoded bytes of the stream still to come, and the
// method's decoder.
struct PackedStreamState {
  std::uint32_t left = 0;  // bytes of the current block not yet handed out
  cArray block;            // the current block decoded
  std::uint32_t toCome = 0;
  std::uint16_t method = 0;
  std::unique_ptr<kwlib::packed::BlockDecoder> decoder;
};

namespace kwlib::packed {

// Empty state (block buffer with the given grow step).
void initState(PackedStreamState* state, std::uint32_t step);
void freeState(PackedStreamState* state);
// Rewinds the source, reads and checks the stream header and resets the state.
bool beginReading(PackedStreamState* state, KwStream* source, DecoderFactory factory, StreamHeader* header);
// Delivers up to n decoded bytes (skipped when buffer is null). The count
// delivered (less than n only at the end of the stream), or -1 with the fault
// in *fault.
std::int32_t readNext(PackedStreamState* state, KwStream* source, void* buffer, std::uint32_t n, Fault* fault);

}  // namespace kwlib::packed
