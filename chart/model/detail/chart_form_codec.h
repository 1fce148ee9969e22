#pragma once
// The compact encodings of the stored chart form: variable-length counts,
// delta-coded point streams and depth records.
//
// Variable-length count (values below 2^30): w = v * 4 with the byte count k
// in its two low bits (k - 1), then the k low bytes of w, least significant
// first; k is 1 for w <= 0xFF, 2 for w <= 0xFFFF, 3 for w <= 0xFFFFFF, else 4.
//
// Point stream: points relative to the one before (the first to a given
// start point), in groups of 1 to 64. A group is a header byte, bits 7-2 the
// number of points - 1 and bits 1-0 the mode, then its points: mode 1 two
// signed bytes dx, dy; mode 2 two signed 16-bit dx, dy; mode 0 absolute i32
// x, y. Mode 3 does not exist. The writer takes mode 1 when both 32-bit
// differences are within 126, mode 2 within 32766, else mode 0, and starts a
// group whenever the mode changes and after 64 points.
//
// Depth record: h = z / 100 (towards zero), r = |z - 100 h|. First byte: bits
// 7-1 r, bit 0 set when a signed 16-bit hundreds field follows instead of an
// unsigned byte. The byte is used for 0 <= h <= 255; a z of -99 to -1 takes
// the 16-bit field with the mark 32767. Only h from -32768 to 32766 can be stored.

#include <cstddef>
#include <cstdint>

#include "chart/model/chart_types.h"
#include "chart/model/detail/byte_io.h"

namespace chart::model::detail {

inline constexpr std::uint32_t kMaxVarCount = (1u << 30) - 1;
inline constexpr std::size_t kMaxVarCountBytes = 4;

// Writes v (at most kMaxVarCount) to out; returns the bytes written.
std::size_t putVarCount(std::uint8_t* out, std::uint32_t v);
// Reads a count; 0 with the reader failed when the bytes run out.
std::uint32_t readVarCount(ByteReader& reader);

// The most bytes a stream of count points can take: a mode-0 group of one
// point for each (1 + 8 bytes).
inline std::size_t pointStreamMaxBytes(std::size_t count) { return 9 * count; }

// Encodes count points, point(i) for i in 0..count-1, relative to start into
// out (room for pointStreamMaxBytes(count)); returns the bytes written.
template <class PointAt>
std::size_t encodePointStream(std::uint8_t* out, _xy_ start, std::int32_t count, PointAt point);

// Decodes count points relative to start, handing each to sink(i, point).
// False (reader failed) for a mode-3 group, a group longer than the points
// still due, or a stream that runs past the block.
template <class Sink>
bool decodePointStream(ByteReader& reader, _xy_ start, std::int32_t count, Sink sink);

// True when z survives a depth record.
bool depthStorable(std::int32_t z);
// Writes the depth record of a storable z; returns the bytes written (2 or 3).
std::size_t putDepth(std::uint8_t* out, std::int32_t z);
std::int32_t readDepth(ByteReader& reader);

// ---- Implementation of the template -----------------------------------------

enum PointMode : std::uint8_t { kModeAbsolute = 0, kModeByte = 1, kModeWord = 2 };
inline constexpr std::int32_t kMaxGroupPoints = 64;

// 32-bit differences, as the stored form defines them: they wrap, and the
// reader wraps the same way, so every point comes back exactly.
inline std::int32_t wrappedDiff(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

inline PointMode pointMode(_xy_ previous, _xy_ point) {
  const std::int32_t dx = wrappedDiff(point.x, previous.x);
  const std::int32_t dy = wrappedDiff(point.y, previous.y);
  if (dx >= -126 && dx <= 126 && dy >= -126 && dy <= 126) return kModeByte;
  if (dx >= -32766 && dx <= 32766 && dy >= -32766 && dy <= 32766) return kModeWord;
  return kModeAbsolute;
}

template <class PointAt>
std::size_t encodePointStream(std::uint8_t* out, _xy_ start, std::int32_t count, PointAt point) {
  // One pass: each point's mode is worked out once, and a group's header is
  // filled in when the group ends.
  std::uint8_t* at = out;
  std::uint8_t* header = nullptr;
  std::int32_t groupPoints = 0;
  PointMode groupMode = kModeAbsolute;
  _xy_ previous = start;
  for (std::int32_t i = 0; i < count; ++i) {
    const _xy_ p = point(i);
    const PointMode mode = pointMode(previous, p);
    if (!header || mode != groupMode || groupPoints == kMaxGroupPoints) {
      if (header) *header = static_cast<std::uint8_t>(((groupPoints - 1) << 2) | groupMode);
      header = at++;
      groupMode = mode;
      groupPoints = 0;
    }
    ++groupPoints;
    const std::int32_t dx = wrappedDiff(p.x, previous.x);
    const std::int32_t dy = wrappedDiff(p.y, previous.y);
    if (mode == kModeByte) {
      *at++ = static_cast<std::uint8_t>(dx);
      *at++ = static_cast<std::uint8_t>(dy);
    } else if (mode == kModeWord) {
      platform::bytes::storeU16le(at, static_cast<std::uint16_t>(dx));
      platform::bytes::storeU16le(at + 2, static_cast<std::uint16_t>(dy));
      at += 4;
    } else {
      platform::bytes::storeU32le(at, static_cast<std::uint32_t>(p.x));
      platform::bytes::storeU32le(at + 4, static_cast<std::uint32_t>(p.y));
      at += 8;
    }
    previous = p;
  }
  if (header) *header = static_cast<std::uint8_t>(((groupPoints - 1) << 2) | groupMode);
  return static_cast<std::size_t>(at - out);
}

inline std::int32_t addWrapped(std::int32_t a, std::int32_t d) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(d));
}

template <class Sink>
bool decodePointStream(ByteReader& reader, _xy_ start, std::int32_t count, Sink sink) {
  _xy_ previous = start;
  std::int32_t i = 0;
  while (i < count) {
    const std::uint8_t header = reader.u8();
    const std::int32_t groupPoints = (header >> 2) + 1;
    const std::uint8_t mode = header & 3u;
    if (!reader.ok() || mode == 3 || groupPoints > count - i) {
      reader.fail();
      return false;
    }
    // A group's bytes are taken at once: a block that ends inside it is
    // refused before any of its points is handed on.
    const std::size_t width = mode == kModeByte ? 2 : mode == kModeWord ? 4 : 8;
    const std::uint8_t* at = reader.bytes(width * static_cast<std::size_t>(groupPoints));
    if (!at) return false;
    for (std::int32_t k = 0; k < groupPoints; ++k, at += width) {
      _xy_ p{};
      if (mode == kModeByte) {
        p = {addWrapped(previous.x, static_cast<std::int8_t>(at[0])), addWrapped(previous.y, static_cast<std::int8_t>(at[1]))};
      } else if (mode == kModeWord) {
        p = {addWrapped(previous.x, static_cast<std::int16_t>(platform::bytes::loadU16le(at))),
             addWrapped(previous.y, static_cast<std::int16_t>(platform::bytes::loadU16le(at + 2)))};
      } else {
        p = {platform::bytes::loadI32le(at), platform::bytes::loadI32le(at + 4)};
      }
      sink(i++, p);
      previous = p;
    }
  }
  return true;
}

}  // namespace chart::model::detail
