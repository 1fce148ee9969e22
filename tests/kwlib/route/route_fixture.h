// Stored route-index parts written field by field from their layouts, for the
// readers' tests: the cache (".nch") and the route graph ("Router.ndx"). They
// use only the test's own byte writer, never the library's writers.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/bytes/byte_io.h"

namespace routefixture {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(const platform::bytes::ByteWriter& writer) {
  Bytes bytes;
  for (std::byte b : writer.data()) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

struct Identity {
  std::uint32_t uniqueId = 0x1234;
  std::uint16_t version = 3;
  std::uint16_t subVersion = 1;
  std::uint32_t edgeCount = 0;
};

inline void putIdentity(platform::bytes::ByteWriter& out, const Identity& identity) {
  out.u32le(identity.uniqueId);
  out.u16le(identity.version);
  out.u16le(identity.subVersion);
  out.u32le(identity.edgeCount);
}

// A source cache of six edge slots: direction records, attribute words (edge
// 4 indirect through extra record 1), two extra records, a blob, a scale,
// access bytes for kinds 1 and 3, restriction bits 2 and 5.
struct StoredCache {
  std::uint32_t magic = 0x4141434E;
  std::uint16_t outerFormat = 4;
  Identity identity;
  std::uint32_t edges = 6;
  std::uint32_t lengthLimit = 500;
  std::uint32_t formatVersion = 8;
  std::vector<std::uint8_t> dir{0, 0, 0, 3, 5, 0x10, 7, 0, 0x40, 0, 9, 0x20, 11, 13, 0, 3, 3, 0};
  std::vector<std::uint32_t> attr{0, 0x05000001, 0x0C080002, 0x00100003, 0x80000001, 0x09000005};
  std::vector<std::uint8_t> extraRecords{0xAA, 0, 0, 0, 1, 2, 3, 0x04, 0, 0x10, 0x05, 4, 5, 6};
  std::vector<std::uint8_t> blob{9, 8, 7};
  double scale = 2.5;
  std::uint32_t accessMask = 0x0A;  // kinds 1 and 3
  std::uint32_t bitCount = 6;
  std::vector<std::uint8_t> bits{0x24};  // edges 2 and 5
  std::uint32_t rows = 2, columns = 6;
  std::vector<std::uint8_t> matrix{0x06, 0x28};  // kind 1: edges 1, 2; kind 3: edges 3, 5
  std::vector<std::uint8_t> summary{0, 1, 1, 0, 2, 1, 1, 3, 1, 0, 4, 1, 1, 5, 1, 1, 0xFF};

  Bytes write() const {
    platform::bytes::ByteWriter out;
    out.u32le(magic);
    out.u16le(outerFormat);
    putIdentity(out, identity);
    out.u32le(edges);
    out.u32le(static_cast<std::uint32_t>(extraRecords.size() / 7));
    out.u32le(static_cast<std::uint32_t>(blob.size()));
    out.u32le(lengthLimit);
    out.u32le(formatVersion);
    out.bytes(dir.data(), dir.size());
    for (std::uint32_t word : attr) out.u32le(word);
    out.bytes(extraRecords.data(), extraRecords.size());
    out.bytes(blob.data(), blob.size());
    if (formatVersion >= 5) {
      out.f64le(scale);
      out.u32le(accessMask);
      out.u32le(bitCount);
      out.bytes(bits.data(), bits.size());
      if (accessMask != 0) {
        out.u32le(rows);
        out.u32le(columns);
        out.bytes(matrix.data(), matrix.size());
      }
      if (formatVersion >= 8) out.bytes(summary.data(), summary.size());
    }
    return bytesOf(out);
  }
};

// A stored route graph: texts, header and the arrays of E edges and T turns.
struct StoredGraph {
  bool partTag = true;
  std::uint16_t text1 = 0, text2 = 0, text3 = 0;
  std::uint16_t version = 3, subVersion = 1;
  std::uint32_t edges = 0, turns = 0;
  std::vector<std::uint32_t> aux, classes, lengths, ranges, turnWords;  // turnWords: T + 5

  Bytes write() const {
    platform::bytes::ByteWriter out;
    if (partTag) out.u16le(3);
    for (std::uint16_t length : {text1, text2, text3}) {
      out.u16le(length);
      out.zeros(length);
    }
    out.u16le(version);
    out.u16le(subVersion);
    out.u32le(0xDEADBEEF);
    out.u16le(0xBEEF);
    out.u32le(edges);
    out.u32le(turns);
    for (const auto* words : {&aux, &classes, &lengths, &ranges, &turnWords})
      for (std::uint32_t word : *words) out.u32le(word);
    return bytesOf(out);
  }
};

}  // namespace routefixture
