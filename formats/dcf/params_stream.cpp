// Data-set parameter record, 184 bytes (little-endian), as the streams hold it:
//
//   offset width  field                 offset width  field
//   0      u32    RCID                  51     8×u32  NOMR NOCR NOGR NOLR NOIN NOCN NOED NOFA
//   4      u8     EXPP                  83     u32    DSPM RCID
//   5      u8     INTU                  87     u32    CSCL
//   6      u32    DSNM text offset      91     u32    COMF
//   10     u32    EDTN text offset      95     u32    SOMF
//   14     u32    UPDN text offset      99     7×u8   HDAT VDAT SDAT DUNI HUNI PUNI COUN
//   18     u32    UADT YYYYMMDD         106    u32    DSPM COMT text offset
//   22     u32    ISDT YYYYMMDD         110    4      reserved
//   26     4      STED                  114    2×u32  DX90 dates
//   30     3      PRSP                  122    6      reserved
//   33     u32    PSDN text offset      128    u32    DX90 first text offset
//   37     u32    PRED text offset      132    u32    DX90 second text offset
//   41     u8     PROF                  136    4      reserved
//   42     u32    COMT text offset      140    2×f32  DX90 reals
//   46     u16    AGEN                  148    8      reserved
//   48     3×u8   DSTR AALL NALL        156    u32    DX90 third text offset
//                                       160    24     reserved (older forms: see below)
//
// The texts follow the record, zero-terminated, in the order of
// kParamsTextOffsets; absent ones are skipped and their slot holds 0.
//
// Older forms: a "DSPM" whose u32 at 160 is not 0 is 160 bytes long (bytes
// 160-183 count as zero). "Pasp" is a 168-byte record laid out as the table
// kPaspMoves gives (144 bytes when its u32 at 144 is not 0).

#include "formats/dcf/params_stream.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes/byte_io.h"

namespace formats::dcf {

namespace {

constexpr std::size_t kOlderDspmSize = 160;
constexpr std::size_t kPaspSize = 168;
constexpr std::size_t kOlderPaspSize = 144;

// Where each run of "Pasp" bytes lands in the 184-byte record.
struct PaspMove {
  std::size_t from;
  std::size_t to;
  std::size_t length;
};
constexpr std::array<PaspMove, 15> kPaspMoves = {{
    {0, 4, 1},    {1, 5, 1},    {2, 6, 24},    {26, 30, 2},    {28, 32, 1},
    {29, 33, 4},  {33, 37, 4},  {37, 41, 1},   {38, 46, 2},    {40, 42, 4},
    {44, 48, 35}, {79, 87, 23}, {102, 110, 20}, {122, 130, 2}, {124, 136, 20},
}};
// Bytes 144-167 of "Pasp" go to 160-183 (all of them zero in the older form).
constexpr PaspMove kPaspTail = {144, 160, 24};

std::uint32_t loadU32(const std::uint8_t* bytes) {
  platform::bytes::ByteReader reader(std::span<const std::uint8_t>(bytes, 4));
  return reader.u32le();
}

void storeU32(std::uint8_t* bytes, std::uint32_t value) { platform::bytes::BytePutter(bytes).u32le(value); }

// Resolves the text slots of the record against the stream; false when one
// points outside it or to a text without terminator.
bool takeTexts(std::span<const std::uint8_t> stream, StoredParams& params) {
  for (std::size_t i = 0; i < kParamsTextCount; ++i) {
    std::uint8_t* slot = params.bytes.data() + kParamsTextOffsets[i];
    const std::uint32_t offset = loadU32(slot);
    storeU32(slot, 0);
    params.texts[i].reset();
    if (offset == 0) continue;
    if (offset >= stream.size()) return false;
    const auto* start = stream.data() + offset;
    const auto* end = std::find(start, stream.data() + stream.size(), std::uint8_t{0});
    if (end == stream.data() + stream.size()) return false;
    params.texts[i] = std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
  }
  return true;
}

}  // namespace

std::vector<std::uint8_t> writeParamsStream(const StoredParams& params) {
  std::vector<std::uint8_t> stream(params.bytes.begin(), params.bytes.end());
  for (std::size_t i = 0; i < kParamsTextCount; ++i) {
    std::uint8_t* slot = stream.data() + kParamsTextOffsets[i];
    if (!params.texts[i]) {
      storeU32(slot, 0);
      continue;
    }
    storeU32(slot, static_cast<std::uint32_t>(stream.size()));
    stream.insert(stream.end(), params.texts[i]->begin(), params.texts[i]->end());
    stream.push_back(0);
  }
  return stream;
}

bool readParamsStream(std::span<const std::uint8_t> stream, StoredParams& params) {
  params = StoredParams{};
  if (stream.size() < kOlderDspmSize) return false;
  const bool older = stream.size() < kParamsRecordSize || loadU32(stream.data() + kOlderDspmSize) != 0;
  std::memcpy(params.bytes.data(), stream.data(), older ? kOlderDspmSize : kParamsRecordSize);
  return takeTexts(stream, params);
}

bool readPaspStream(std::span<const std::uint8_t> stream, StoredParams& params) {
  params = StoredParams{};
  if (stream.size() < kOlderPaspSize) return false;
  for (const PaspMove& move : kPaspMoves) std::memcpy(params.bytes.data() + move.to, stream.data() + move.from, move.length);
  const bool older = stream.size() < kPaspSize || loadU32(stream.data() + kOlderPaspSize) != 0;
  if (!older) std::memcpy(params.bytes.data() + kPaspTail.to, stream.data() + kPaspTail.from, kPaspTail.length);
  return takeTexts(stream, params);
}

}  // namespace formats::dcf
