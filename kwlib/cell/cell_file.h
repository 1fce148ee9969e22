#pragma once
// The reader of a plain cell: the run-time chart file that the packaged-map
// export writes as a cell member. Both programs' plain cells are built from
// it; the reader checks every count, size and index against the bytes and
// hands out one section after another to a handler, which keeps what it
// needs in its own compact form.
//
//   offset size
//    0   4   magic 0x6274, 256 (the u32 0x01006274)
//    4   4   size word        8  32  filler (never read)
//   40   2   version 337     42   2  sub-version (2: extension blocks follow)
//   44  16   four dictionary codes
//   60   3   key field: mask M XOR kCellFileKey
//   63   3   number count, then the numbers (f64)
//        4   text pool size in UTF-16 units, then the units
//        3   byte-string pool size, then the bytes
//        6   datum name (first four bytes masked as one u32)
//       24   centre latitude, centre longitude (radians), scale (f64)
//        1   projection kind (1 Mercator; then main latitude, pixel size)
//       32   window x0, y0, x1, y1 (f64)
//        3   node count (node 0 included), then nodes 1.. (i32 x, y)
//        3   edge count, then per edge a u24 (bits 0-22 vertex count, bit 23
//            heights follow the vertices), the vertices, the heights (i32),
//            the extreme-index block of the vertices
//        3   line count, then per line a u24 (count, bit 23 line flag), the
//            element words (edges; with bit value 2 clear the map tool may
//            read a nested line) and the extreme-index block of the elements
//        3   area count, then per area a u24 count and the element words
//        3   feature count, then per feature u16 class, u16 count (bits
//            0-13) and slot, 7-byte attribute entries
//        3   reference count, then references 1.. (i32 feature + 1, u32 element)
//        2   sub-version 2: extension block count; each block u32 payload
//            size, u32 kind, payload (1 heights, 2 router grid)
//
// Counts are stored XOR M (three bytes, four for the text pool size); each
// double has both 32-bit halves XOR M. Little-endian throughout.

#include <cstddef>
#include <cstdint>
#include <span>

#include "kwlib/stream/fault.h"

namespace kwlib::cell {

inline constexpr std::uint32_t kCellMagic = 0x01006274;
inline constexpr std::uint16_t kCellVersion = 337;
inline constexpr std::uint32_t kCountBits = 0x7FFFFF;
inline constexpr std::uint32_t kHeightsFlag = 0x800000;
inline constexpr std::uint32_t kMaxEdgeVertices = 0xFFFE;
inline constexpr std::uint32_t kMaxElements = 4095;
inline constexpr std::uint32_t kAttributeEntrySize = 7;
inline constexpr std::uint32_t kHeightsBlock = 1;
inline constexpr std::uint32_t kGridBlock = 2;

struct CellHeader {
  std::uint16_t subversion = 0;
  std::uint32_t dictionary[4] = {};
  std::uint32_t mask = 0;
};

struct CellProjection {
  std::uint8_t datum[6] = {};
  double centreLatitude = 0, centreLongitude = 0, scale = 0;
  std::uint8_t kind = 0;
  double mainLatitude = 0, pixelSize = 0;
  double window[4] = {};
};

// The extreme-index block of a list: the indices of the items with the
// smallest x, smallest y, largest x and largest y (all 0 when the list
// stores none).
struct ExtremeIndices {
  std::uint32_t index[4] = {};
  bool stored = false;
};

// The size of the extreme-index block of a list of n items.
std::uint32_t extremeBlockSize(std::uint32_t n, bool edge);

// One section at a time; returning false stops the read (the handler's
// failure, e.g. a limit of its own or memory).
class CellHandler {
 public:
  virtual ~CellHandler() = default;
  virtual bool header(const CellHeader& header) = 0;
  // The pools in file order; texts are UTF-16LE units.
  virtual bool numbers(std::span<const std::uint8_t> doubles, std::uint32_t count) = 0;
  virtual bool texts(std::span<const std::uint8_t> units, std::uint32_t count) = 0;
  virtual bool byteStrings(std::span<const std::uint8_t> bytes) = 0;
  virtual bool projection(const CellProjection& projection) = 0;
  // Nodes 1..count-1 as i32 pairs.
  virtual bool nodes(std::span<const std::uint8_t> points, std::uint32_t count) = 0;
  // Before the edges: their count (edge 0 included), the total number of
  // vertices and the largest vertex count of one edge.
  virtual bool beginEdges(std::uint32_t count, std::uint64_t vertices, std::uint32_t largest) = 0;
  // Edge i (from 1): the bytes of its n vertices (8n; with heightsInMain
  // 12n, which the workbench reads as the vertices followed by i32 heights
  // and the map tool as 12-byte points) and its extreme indices.
  virtual bool edge(std::uint32_t i, std::span<const std::uint8_t> vertices, std::uint32_t n, bool heightsInMain,
                    const ExtremeIndices& extremes) = 0;
  virtual bool beginLines(std::uint32_t count, std::uint64_t words) = 0;
  virtual bool line(std::uint32_t i, std::span<const std::uint8_t> words, std::uint32_t n, bool flag,
                    const ExtremeIndices& extremes) = 0;
  virtual bool beginAreas(std::uint32_t count) = 0;
  virtual bool area(std::uint32_t i, std::span<const std::uint8_t> words, std::uint32_t n) = 0;
  virtual bool beginFeatures(std::uint32_t count) = 0;
  virtual bool feature(std::uint32_t i, std::uint16_t classCode, std::uint16_t countAndSlot,
                       std::span<const std::uint8_t> entries) = 0;
  virtual bool references(std::span<const std::uint8_t> records, std::uint32_t count) = 0;
  // Extension kind 1, one edge: the signed heights as stored (u16 each).
  virtual bool heights(std::uint32_t edge, std::span<const std::uint8_t> heights, std::uint32_t n) = 0;
  virtual bool grid(const std::int32_t (&values)[6]) = 0;
};

// Reads the whole file. False, with the fault's kind and offset, when the
// file is damaged, its version is not 337, an element, feature or edge number
// or a size is out of range, or the handler stops.
bool readCellFile(std::span<const std::uint8_t> data, CellHandler& handler, StreamFault* fault);

}  // namespace kwlib::cell
