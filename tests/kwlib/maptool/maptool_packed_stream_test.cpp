// The map tool's packed-stream writer and readers, the workbench's decoder on
// what the map tool writes, and the block payloads checked with the reference
// libraries.

#include <gtest/gtest.h>
#include <lzf.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "chart/model/detail/feature_rows.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/stream/decode_bound.h"
#include "kwlib/workbench/packed_stream.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/packed_fixture.h"
#include "tests/kwlib/zip_fixture.h"

using kwlib::maptool::kPackedBlockSize;
using kwlib::maptool::kPackedOneBlock;
using kwlib::maptool::KwStreamBuff;
using kwlib::maptool::KwStreamMemory;
using kwlib::maptool::PackedStream_Begin;
using kwlib::maptool::PackedStream_FreeState;
using kwlib::maptool::PackedStream_InitState;
using kwlib::maptool::PackedStream_MethodFromName;
using kwlib::maptool::PackedStream_Read;
using kwlib::maptool::PackedStream_ReadNext;
using kwlib::maptool::PackedStream_Write;

namespace {

// Packs text and noise with LZF, LZMA and zlib, looks at the blocks, and reads the streams back
// whole, in pieces and through the workbench decoder. pack produces a stream, blocksOf cuts it up
// without decoding, and the read helpers turn it back into a string. Bytes lends a string to the
// memory streams as a cArray. Piece-wise reading keeps its place in a PackedStreamState and needs
// a fixed order: InitState, Begin, ReadNext until it gives 0 or less, then FreeState, which is due
// even when Begin refuses. Further tests feed in damaged streams and headers that claim too much.
struct Bytes {
  Bytes() { cArray_Init(&array, 1, 64); }
  // Delegates first, so that the array is initialised before cArray_Assign fills it.
  explicit Bytes(const std::string& content) : Bytes() {
    cArray_Assign(&array, static_cast<std::uint32_t>(content.size()), content.data());
  }
  ~Bytes() { cArray_Free(&array); }
  std::string str() const { return std::string(static_cast<const char*>(array.items ? array.items : ""), array.count); }
  cArray array;
};

// Methods 1, 2 and 3 are LZF, LZMA and zlib; blockSize counts the input bytes that go into a
// block. A failed write is reported by EXPECT_TRUE, but the helper still returns what reached the
// array, so later checks in the test run on it.
std::string pack(std::uint16_t method, const std::string& data, std::uint32_t blockSize) {
  // The streams get pointers to these arrays, so the arrays are declared first and outlive them.
  Bytes source(data), packed;
  KwStreamMemory in(&source.array), out(&packed.array);
  EXPECT_TRUE(PackedStream_Write(method, &in, &out, blockSize));
  return packed.str();
}

struct Block {
  // raw is the decoded length of the block. packed is the length of its compressed data, or 0 if
  // the block is stored as it is, in which case data holds the plain bytes.
  std::uint32_t raw, packed;
  std::string data;
};

// Splits a stream by its length fields alone. The first block header is at 12, after the stream
// header, and takes 12 bytes itself, with raw at offset 4 and packed at 8. A stored block of 60000
// bytes thus puts the next header at 12 + 12 + 60000 = 60024. Fewer than 12 bytes at the end are
// ignored, and the four bytes at the start of a block header are not looked at.
std::vector<Block> blocksOf(const std::string& stream) {
  std::vector<Block> blocks;
  auto u32 = [&](std::size_t at) { return platform::bytes::loadU32le(stream.data() + at); };
  for (std::size_t at = 12; at + 12 <= stream.size();) {
    Block b{u32(at + 4), u32(at + 8), {}};
    const std::size_t n = b.packed ? b.packed : b.raw;
    b.data = stream.substr(at + 12, n);
    blocks.push_back(b);
    at += 12 + n;
  }
  return blocks;
}

std::string readWithMapTool(const std::string& stream) {
  Bytes source(stream), result;
  KwStreamMemory in(&source.array), out(&result.array);
  EXPECT_TRUE(PackedStream_Read(&in, &out));
  return result.str();
}

// Hands the result back through ok and does not expect success, because refusal is the right
// outcome for blocks packed with LZMA or zlib. On failure the string holds whatever reached the
// array up to then.
std::string readWithWorkbench(const std::string& stream, bool* ok) {
  Bytes source(stream), result;
  KwStreamMemory in(&source.array), out(&result.array);
  *ok = kwlib::workbench::PackedStream_Decode(&in, &out);
  return result.str();
}

std::string readInPieces(const std::string& stream, std::uint32_t piece) {
  Bytes source(stream);
  KwStreamMemory in(&source.array);
  PackedStreamState state;
  PackedStream_InitState(&state);
  std::uint16_t method = 0;
  EXPECT_TRUE(PackedStream_Begin(&in, &method, &state));
  std::string result;
  std::vector<char> buffer(piece);
  for (;;) {
    // A count above 0 may be smaller than piece, so exactly count bytes are taken over; 0 is the
    // end and a negative count a failure. Both leave the loop, since a reader that keeps failing
    // would otherwise hold it forever.
    const std::int32_t count = PackedStream_ReadNext(&state, method, &in, buffer.data(), piece);
    EXPECT_GE(count, 0);
    if (count <= 0) break;
    result.append(buffer.data(), static_cast<std::size_t>(count));
  }
  PackedStream_FreeState(&state);
  return result;
}

TEST(MapToolPackedStream, EveryMethodRoundTrips) {
  // With blocks of 500000 bytes this gives 500000 + 500000 + 200000, so the last block is a partly
  // filled one.
  const std::string data = kwtest::textBytes(1200000);
  for (std::uint16_t method : {1, 2, 3}) {
    const std::string stream = pack(method, data, kPackedBlockSize);
    const std::vector<Block> blocks = blocksOf(stream);
    ASSERT_EQ(blocks.size(), 3u) << method;
    EXPECT_EQ(blocks[0].raw, 500000u);
    EXPECT_EQ(blocks[1].raw, 500000u);
    EXPECT_EQ(blocks[2].raw, 200000u);
    EXPECT_LT(stream.size(), data.size() / 4) << method;
    EXPECT_EQ(readWithMapTool(stream), data) << method;
    // 7 does not divide 500000 (71428 pieces leave 4 bytes), so the pieces fall out of step with
    // the block ends.
    EXPECT_EQ(readInPieces(stream, 7).size(), data.size()) << method;
    EXPECT_EQ(readInPieces(stream, 4096), data) << method;
    bool ok = false;
    const std::string decoded = readWithWorkbench(stream, &ok);
    // The workbench reads LZF streams; it refuses the other methods rather
    // than misreading them.
    EXPECT_EQ(ok, method == 1) << method;
    if (method == 1) {
      EXPECT_EQ(decoded, data);
    }
  }
}

TEST(MapToolPackedStream, EmptyAndOneBlockStreams) {
  const std::string empty = pack(1, "", kPackedBlockSize);
  ASSERT_EQ(empty.size(), 12u);
  EXPECT_EQ(empty.substr(0, 4), "WKPZ");
  EXPECT_EQ(readWithMapTool(empty), "");

  const std::string data = kwtest::textBytes(70000);
  const std::string one = pack(3, data, kPackedOneBlock);
  EXPECT_EQ(blocksOf(one).size(), 1u);
  EXPECT_EQ(readWithMapTool(one), data);

  // Blocks of a few bytes pack with every method, though zlib output is then
  // longer than twice the input (LZMA stores them).
  for (std::uint16_t method : {1, 2, 3})
    for (const std::string tiny : {"a", "abc", "0123456789"})
      EXPECT_EQ(readWithMapTool(pack(method, tiny, kPackedOneBlock)), tiny) << method << " " << tiny;

  // A fixed block takes the output of a one-block stream.
  std::string target(data.size(), '\0');
  Bytes source(one);
  KwStreamMemory in(&source.array);
  KwStreamBuff out(target.data(), static_cast<std::uint32_t>(target.size()));
  EXPECT_TRUE(PackedStream_Read(&in, &out));
  EXPECT_EQ(target, data);
}

TEST(MapToolPackedStream, IncompressibleLzfBlocksAreStored) {
  const std::string noise = kwtest::noiseBytes(100000);
  const std::string stream = pack(1, noise, 60000);
  const std::vector<Block> blocks = blocksOf(stream);
  ASSERT_EQ(blocks.size(), 2u);
  // A packed length of 0 marks the block as stored, although the stream was written with method 1,
  // so a reader has to decide block by block.
  EXPECT_EQ(blocks[0].packed, 0u);
  EXPECT_EQ(blocks[0].data, noise.substr(0, 60000));
  EXPECT_EQ(readWithMapTool(stream), noise);
  bool ok = false;
  EXPECT_EQ(readWithWorkbench(stream, &ok), noise);
  EXPECT_TRUE(ok);
}

TEST(MapToolPackedStream, LzmaBlocksThatWouldNotShrinkAreStored) {
  // One byte more than a block: 60000 of text plus this noise makes blocks of 60000, 60000 and 1,
  // and the single byte must be stored as well.
  const std::string noise = kwtest::noiseBytes(60001), text = kwtest::textBytes(120000);
  const struct {
    const char* name;
    std::string data;
    std::vector<bool> stored;
  } cases[] = {
      {"one byte", "x", {true}},
      {"noise of exactly the block size", noise.substr(0, 60000), {true}},
      {"first block stored, the rest packed", noise.substr(0, 60000) + text, {true, false, false}},
      {"packed, then stored up to a last byte", text.substr(0, 60000) + noise, {false, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string stream = pack(2, c.data, 60000);
    const std::vector<Block> blocks = blocksOf(stream);
    ASSERT_EQ(blocks.size(), c.stored.size());
    bool allStored = true;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      EXPECT_EQ(blocks[i].packed == 0, c.stored[i]) << i;
      allStored = allStored && c.stored[i];
    }
    EXPECT_EQ(readWithMapTool(stream), c.data);
    EXPECT_EQ(readInPieces(stream, 7), c.data);
    // The workbench decodes no LZMA, but reads a stream whose blocks are all
    // stored.
    bool ok = false;
    const std::string decoded = readWithWorkbench(stream, &ok);
    EXPECT_EQ(ok, allStored);
    if (allStored) {
      EXPECT_EQ(decoded, c.data);
    }
  }
}

// Another encoder's block whose 4 KiB dictionary is far smaller than the
// block: the dictionary only bounds the distances, the block still decodes.
TEST(MapToolPackedStream, LzmaBlockWithASmallDictionaryDecodes) {
  const std::string data = kwtest::textBytes(100000);
  lzma_options_lzma options;
  // liblzma returns true here when the preset is not supported, hence ASSERT_FALSE.
  ASSERT_FALSE(lzma_lzma_preset(&options, 6));
  options.dict_size = 4096;
  // With flags 0 the encoder writes no end marker; it gets the exact size instead, and a reader
  // must take the end from the raw length in the block header.
  options.ext_flags = 0;
  lzma_set_ext_size(options, data.size());
  const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_stream zs = LZMA_STREAM_INIT;
  ASSERT_EQ(lzma_raw_encoder(&zs, filters), LZMA_OK);
  std::string packed(data.size(), '\0');
  zs.next_in = reinterpret_cast<const uint8_t*>(data.data());
  zs.avail_in = data.size();
  zs.next_out = reinterpret_cast<uint8_t*>(packed.data());
  zs.avail_out = packed.size();
  ASSERT_EQ(lzma_code(&zs, LZMA_FINISH), LZMA_STREAM_END);
  packed.resize(packed.size() - zs.avail_out);
  lzma_end(&zs);
  // lc 3, lp 0, pb 2 and the dictionary size.
  const std::string properties("\x5D\x00\x10\x00\x00", 5);
  // In the properties above, the first byte is (pb * 5 + lp) * 9 + lc = (2 * 5 + 0) * 9 + 3 = 93,
  // or 0x5D; the other four hold 4096, lowest byte first. They go in front of the raw data as part
  // of the block.
  const std::string stream =
      kwtest::PackedBuilder(static_cast<std::uint32_t>(data.size()), 2)
          .packed(static_cast<std::uint32_t>(data.size()), properties + packed)
          .bytes();
  EXPECT_EQ(readWithMapTool(stream), data);
  EXPECT_EQ(readInPieces(stream, 7), data);
}

TEST(MapToolPackedStream, LzfBlocksMatchLiblzf) {
  const std::string data = kwtest::textBytes(200000);
  const std::vector<Block> blocks = blocksOf(pack(1, data, 100000));
  ASSERT_EQ(blocks.size(), 2u);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    std::string reference(blocks[i].raw, '\0'), ours(blocks[i].raw, '\0');
    // A stored block would hold plain text, which the LZF decoders below cannot take.
    ASSERT_NE(blocks[i].packed, 0u);
    EXPECT_EQ(lzf_decompress(blocks[i].data.data(), blocks[i].packed, reference.data(), blocks[i].raw), blocks[i].raw);
    EXPECT_EQ(Lzf_Decode(blocks[i].data.data(), blocks[i].packed, ours.data(), blocks[i].raw), blocks[i].raw);
    EXPECT_EQ(ours, reference);
    EXPECT_EQ(ours, data.substr(i * 100000, 100000));
  }
}

TEST(MapToolPackedStream, ZlibBlocksFormOneZlibStream) {
  const std::string data = kwtest::textBytes(150000);
  const std::string stream = pack(3, data, 50000);
  const std::vector<Block> blocks = blocksOf(stream);
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(static_cast<unsigned char>(blocks[0].data[0]), 0x78);  // zlib header, 15-bit window
  // The zlib header belongs to the whole stream, so later blocks go on with deflate data where the
  // block before stopped. Each then depends on what came before it, and the blocks have to be
  // decoded in order with one inflater.
  EXPECT_NE(static_cast<unsigned char>(blocks[1].data[0]), 0x78);

  // zlib itself inflates the blocks' data joined together.
  const std::string joined = blocks[0].data + blocks[1].data + blocks[2].data;
  std::string inflated(data.size(), '\0');
  uLongf length = static_cast<uLongf>(inflated.size());
  // uncompress returns Z_OK when the stream comes to its proper end, so this also shows that the
  // last block finishes the stream and its checksum. length goes in as the room available and
  // comes out as the bytes written.
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                       reinterpret_cast<const Bytef*>(joined.data()), static_cast<uLong>(joined.size())),
            Z_OK);
  EXPECT_EQ(inflated, data);

  // The second block cannot be decoded without the first.
  const std::string alone = kwtest::PackedBuilder(50000, 3).packed(50000, blocks[1].data).bytes();
  Bytes source(alone), result;
  KwStreamMemory in(&source.array), out(&result.array);
  EXPECT_FALSE(PackedStream_Read(&in, &out));
}

TEST(MapToolPackedStream, LzmaBlocksDecodeWithLiblzma) {
  const std::string data = kwtest::textBytes(120000);
  const std::vector<Block> blocks = blocksOf(pack(2, data, 60000));
  ASSERT_EQ(blocks.size(), 2u);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& block = blocks[i];
    ASSERT_GT(block.packed, 5u);
    // 5 property bytes (lc 3, lp 0, pb 2, and the dictionary of level 9
    // reduced to fit the block: 64 KiB for 60000 bytes), then raw LZMA data
    // without a size header and without an end marker.
    EXPECT_EQ(static_cast<unsigned char>(block.data[0]), 0x5D);
    EXPECT_EQ(block.data.substr(1, 4), std::string("\x00\x00\x01\x00", 4));
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    // With a null allocator liblzma takes the options from malloc, so they are released with free
    // at the end of the pass.
    ASSERT_EQ(lzma_properties_decode(&filters[0], nullptr, reinterpret_cast<const uint8_t*>(block.data.data()), 5),
              LZMA_OK);
    // The extended LZMA1 decoder takes a known size in place of an end marker.
    filters[0].id = LZMA_FILTER_LZMA1EXT;
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    options->ext_flags = 0;
    options->ext_size_low = block.raw;
    options->ext_size_high = 0;
    lzma_stream zs = LZMA_STREAM_INIT;
    ASSERT_EQ(lzma_raw_decoder(&zs, filters), LZMA_OK);
    std::string out(block.raw, '\0');
    zs.next_in = reinterpret_cast<const uint8_t*>(block.data.data()) + 5;
    zs.avail_in = block.packed - 5;
    zs.next_out = reinterpret_cast<uint8_t*>(out.data());
    zs.avail_out = out.size();
    EXPECT_EQ(lzma_code(&zs, LZMA_FINISH), LZMA_STREAM_END);
    lzma_end(&zs);
    free(filters[0].options);
    EXPECT_EQ(out, data.substr(i * 60000, 60000));
  }
}

TEST(MapToolPackedStream, ReadersRefuseDamage) {
  // Three blocks of 10000 bytes, from which two of the cases are cut. Byte 40 lies 16 bytes into
  // the first block's zlib data, after 12 bytes of stream header and 12 of block header, so the
  // headers stay intact and the fault comes from decoding.
  const std::string good = pack(3, kwtest::textBytes(30000), 10000);
  using kwlib::FaultKind;
  const struct {
    const char* name;
    std::string bytes;
    FaultKind kind;
  } cases[] = {
      {"flags 0", kwtest::PackedBuilder(5, 1, 0).stored("hello").bytes(), FaultKind::kBadMagic},
      {"truncated zlib stream", good.substr(0, good.size() - 3), FaultKind::kTruncated},
      {"flipped zlib byte", good.substr(0, 40) + char(good[40] ^ 0x55) + good.substr(41), FaultKind::kUndecodable},
      {"damaged LZMA", kwtest::PackedBuilder(100, 2).packed(100, std::string("\x5D\0\0\0\x04garbage", 12)).bytes(),
       FaultKind::kUndecodable},
      {"unknown method", kwtest::PackedBuilder(4, 7).packed(4, kwtest::lzfFourA()).bytes(), FaultKind::kNoDecoder},
  };
  for (const auto& c : cases) {
    Bytes source(c.bytes), result;
    KwStreamMemory in(&source.array), out(&result.array);
    EXPECT_FALSE(PackedStream_Read(&in, &out)) << c.name;
    EXPECT_EQ(in.LastFault().kind, c.kind) << c.name << ": " << kwlib::describeFault(in.LastFault());

    Bytes again(c.bytes);
    KwStreamMemory stream(&again.array);
    PackedStreamState state;
    PackedStream_InitState(&state);
    std::uint16_t method = 0;
    char buffer[4096];
    // Begin may already refuse; then nothing is read, but the state still has to be freed.
    if (PackedStream_Begin(&stream, &method, &state)) {
      std::int32_t count;
      std::uint32_t total = 0;
      while ((count = PackedStream_ReadNext(&state, method, &stream, buffer, sizeof buffer)) > 0) total += count;
      EXPECT_LE(count, 0) << c.name;
      EXPECT_LT(total, 30000u) << c.name;
    }
    PackedStream_FreeState(&state);
  }
}

TEST(MapToolPackedStream, PieceWiseReadingNeedsAMethod) {
  Bytes source(kwtest::PackedBuilder(5, 0).stored("hello").bytes());
  KwStreamMemory stream(&source.array);
  PackedStreamState state;
  PackedStream_InitState(&state);
  // Begin overwrites this 9 with the stream's method 0 even though it refuses the stream.
  std::uint16_t method = 9;
  EXPECT_FALSE(PackedStream_Begin(&stream, &method, &state));
  EXPECT_EQ(method, 0);
  PackedStream_FreeState(&state);
}

TEST(MapToolPackedStream, MethodNames) {
  EXPECT_EQ(PackedStream_MethodFromName("lzf"), 1);
  EXPECT_EQ(PackedStream_MethodFromName("LZMA"), 2);
  EXPECT_EQ(PackedStream_MethodFromName("Zip"), 3);
  EXPECT_EQ(PackedStream_MethodFromName("no"), 0);
  EXPECT_EQ(PackedStream_MethodFromName("gzip"), -1);
  Bytes source("abc"), packed;
  KwStreamMemory in(&source.array), out(&packed.array);
  EXPECT_FALSE(PackedStream_Write(9, &in, &out, 100));
}

}  // namespace

namespace {

// Streams decode within the process-wide bound; beyond it they are refused
// before any room is made, with the size and the bound in the fault.
TEST(MapToolPackedStream, DecodedSizesBeyondTheBoundAreRefusedBeforeAnyRoomIsMade) {
  const std::string data(3u << 20, 'z');
  for (std::uint16_t method : {1, 2, 3}) {
    const std::string stream = pack(method, data, 1u << 20);
    {
      // Holds inside these braces: the scope's end puts the default bound back, after which the
      // same stream decodes. The data are 3 MiB against a bound of 2 MiB.
      kwlib::DecodeBoundScope bound(2u << 20);
      Bytes source(stream), result;
      KwStreamMemory in(&source.array), out(&result.array);
      EXPECT_FALSE(PackedStream_Read(&in, &out)) << method;
      EXPECT_EQ(result.array.capacity, 0u) << method;
      EXPECT_EQ(in.LastFault().kind, kwlib::FaultKind::kOverBound) << method;
      const std::string text = kwlib::describeFault(in.LastFault());
      EXPECT_NE(text.find(std::to_string(3u << 20)), std::string::npos) << text;
      EXPECT_NE(text.find(std::to_string(2u << 20)), std::string::npos) << text;

      Bytes again(stream);
      KwStreamMemory pieces(&again.array);
      PackedStreamState state;
      PackedStream_InitState(&state);
      std::uint16_t found = 0;
      // The piece-wise reader refuses at Begin, before a caller could ask for data.
      EXPECT_FALSE(PackedStream_Begin(&pieces, &found, &state)) << method;
      PackedStream_FreeState(&state);
    }
    EXPECT_EQ(kwlib::DecodeBound(), kwlib::kDefaultDecodeBound);
    EXPECT_EQ(readWithMapTool(stream), data) << method;
  }
}

// A header that claims far more than its blocks hold reserves only what
// arrives, and a piece-wise reader holds one block at a time.
TEST(MapToolPackedStream, RoomGrowsWithTheDataThatArrives) {
  // Leaves out the 12-byte stream header, since PackedBuilder writes a new one with the false
  // total.
  const std::string block = pack(2, std::string(4096, 'q'), 4096).substr(12);  // one LZMA block
  // Enough bytes behind the block that LZMA could yield the total from them.
  const std::string lying = kwtest::PackedBuilder(600u << 20, 2).raw(block).raw(std::string(40000, 'x')).bytes();
  Bytes source(lying), result;
  KwStreamMemory in(&source.array), out(&result.array);
  EXPECT_FALSE(PackedStream_Read(&in, &out));  // no second block
  // The x bytes after the block are read as the next block header, so the fault is a bad mark and
  // not a truncation.
  EXPECT_EQ(in.LastFault().kind, kwlib::FaultKind::kBadMagic);
  // A refused stream can leave output behind: the first block was written before the second
  // failed.
  EXPECT_EQ(result.array.count, 4096u);
  EXPECT_LE(result.array.capacity, 32u << 20);

  const std::string data(5u << 20, 'p');
  const std::string stream = pack(3, data, 1u << 20);
  Bytes again(stream);
  KwStreamMemory pieces(&again.array);
  PackedStreamState state;
  PackedStream_InitState(&state);
  std::uint16_t method = 0;
  ASSERT_TRUE(PackedStream_Begin(&pieces, &method, &state));
  std::vector<char> buffer(100);
  std::size_t total = 0;
  for (std::int32_t count; (count = PackedStream_ReadNext(&state, method, &pieces, buffer.data(), 100)) > 0;) {
    total += static_cast<std::size_t>(count);
    // The stream decodes to 5 MiB, but the state has no need to hold more than one 1 MiB block,
    // with 4096 bytes allowed on top.
    EXPECT_LE(state.block.capacity, (1u << 20) + 4096);
  }
  EXPECT_EQ(total, data.size());
  PackedStream_FreeState(&state);
}

}  // namespace
