#pragma once
// Decoders of the records inside a coded cell's tables, shared by both
// programs' coded cells ("kwlib/cell/bcm_layout.h" gives the image). Every
// index, offset and count is checked against the table it names: damage
// makes the decode fail, never read outside the table.
//
//   object (9)  0 flags (kind bits 0-3, 0x10 mark, 0x20 box stored, 0x40
//               16-bit box, 0x80 heights)  1-2 count  3-5 reference
//               6-8 attribute offset; nine 0xFF bytes: a void record
//   part (3)    u24 v: bits 0-3 part flags; line (v >> 5) + bit 4 x 2^19
//   line (6)    s (20 bits), flags (high nibble of byte 2), u24 e; with
//               0x40 but not 0x20 (map tool images) the geometry lies at
//               e + 2^24, its first byte the real 0x60 flags and s bits 16-19
//   point       u16 x, u16 y (short coordinates) or u24 x, u24 y
//   line extras per line with heights: u24 first point, one byte, heights
//   geometry    per coded line: stored box, u24 last point, count byte (odd:
//               a second byte follows), the intermediate points
//   attributes  u16 class code, count byte, then per attribute u16 code,
//               type byte and the value

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/cell/bcm_layout.h"
#include "kwlib/cell/difference_code.h"
#include "kwlib/cell/plain_cell_store.h"

namespace kwlib::cell::bcm {

// The stored bytes of a table (a view; nothing is owned).
struct TableBytes {
  const std::uint8_t* data = nullptr;
  std::uint32_t count = 0;
  std::uint32_t itemSize = 1;

  std::uint64_t size() const { return std::uint64_t(count) * itemSize; }
  std::span<const std::uint8_t> bytes() const { return {data, static_cast<std::size_t>(data ? size() : 0)}; }
  // Item i, or null beyond the table.
  const std::uint8_t* item(std::uint32_t i) const {
    return data && i < count ? data + std::size_t(i) * itemSize : nullptr;
  }
};
TableBytes tableOf(const cArray& array);

struct ObjectRecord {
  std::uint8_t flags = 0;
  std::uint32_t kind = 0;
  std::uint16_t count = 0;
  std::uint32_t reference = 0;
  std::uint32_t attributes = 0;
  bool isVoid = false;
};
bool readObject(const TableBytes& objects, std::uint32_t index, ObjectRecord* out);
void putObject(std::uint8_t* out, const ObjectRecord& record);

struct PartReference {
  std::uint32_t line = 0;
  std::uint32_t flags = 0;
};
PartReference decodePartReference(std::uint32_t value);
// Lines up to 2^20 - 1 fit; the flags keep their low four bits.
std::uint32_t encodePartReference(std::uint32_t line, std::uint32_t flags);

struct LineRecord {
  std::uint32_t start = 0;  // point index, or line-extras index with heights
  std::uint32_t flags = 0;  // kLineCoded, kLineBox, kLineShortBox, kLineHeights
  std::uint32_t end = 0;    // point index, or geometry offset of a coded line
  bool isVoid = false;
};
bool readLine(const TableBytes& lines, std::uint32_t index, LineRecord* out);
void putLine(std::uint8_t* out, const LineRecord& record);
// Places the geometry record of a coded line (its bytes in `bytes`, to go at
// `offset` of the geometry stream) in the record. From 2^24 on, the far form
// (map tool images): the record holds the offset less 2^24 and the flag 0x40
// alone, and one byte before the geometry bytes carries the box flags and the
// start's bits 16-19. False when the offset lies beyond that form's reach.
bool placeLineGeometry(std::uint64_t offset, LineRecord& record, std::vector<std::uint8_t>& bytes);

// What decoding lines needs of a cell.
struct CellGeometry {
  TableBytes lines;
  TableBytes points;
  TableBytes geometry;
  TableBytes lineExtras;
  std::uint32_t pointEntrySize = kPointSize;  // 4 with short coordinates
  std::int32_t shift = 0;
  std::int32_t originX = 0;
  std::int32_t originY = 0;

  CellPoint toMap(std::int32_t x, std::int32_t y) const;
};
// The geometry view of a cell's parameter block (shift, origin, short flag).
CellGeometry geometryOf(const CellParams& params);

// A point entry, reduced; false beyond the table (void: all bytes 0xFF).
bool readPoint(const CellGeometry& cell, std::uint32_t index, std::int32_t* x, std::int32_t* y, bool* isVoid);

// The program's reading of a line.
struct LineRules {
  bool farGeometry = false;  // flags 0x40 without 0x20: offset + 2^24, flags in the record
  AbsoluteForm absolute = AbsoluteForm::kWhole;
  bool voidPointsEmpty = false;  // a void first or last point makes the line empty
};

enum class LineStatus { kOk, kFailed, kTooLong };

struct LineShape {
  std::uint32_t flags = 0;  // the record's flags after the far-geometry rule
  std::uint32_t count = 0;  // points
  CellBox box;
  std::uint32_t heightsAt = 0;  // line-extras index of the heights (with kLineHeights)
};

// Decodes a line: its flags, point count and box (stored, or of its points),
// and, with a point array, its points in map coordinates. More points than
// maxPoints give kTooLong (nothing decoded).
LineStatus decodeLine(const CellGeometry& cell, const LineRules& rules, std::uint32_t line, std::uint32_t maxPoints,
                      LineShape* shape, std::vector<CellPoint>* points);
// The heights of a line with kLineHeights (count of the decoded shape).
bool readLineHeights(const CellGeometry& cell, const LineShape& shape, std::vector<std::int16_t>& out);
// A stored box of 8 (16-bit) or 12 (24-bit) bytes at `at`, in map coordinates.
bool readStoredBox(const CellGeometry& cell, std::span<const std::uint8_t> bytes, std::size_t at, bool shortBox,
                   CellBox* box);

// The count code of a coded line: c0, and with c0 odd a second byte.
bool readCountCode(std::span<const std::uint8_t> bytes, std::size_t& at, std::uint32_t* count);

// A triangle list (a value list, as the workbench calls it): the byte 0xFF
// and a u16 count n at `at`; then 3n numbers coded from the first, a u16:
// an odd byte o gives previous + (o as signed byte >> 1), an even one starts
// a u16 whose value >> 1 is the number.
std::optional<std::uint32_t> readTriangleHeader(std::span<const std::uint8_t> bytes, std::size_t at);
bool decodeTriangleNumbers(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t n,
                           std::vector<std::uint16_t>& out);

// The texts of a cell: the alphabet (u16 units) and the pool of 8-bit codes.
struct TextTables {
  TableBytes alphabet;
  TableBytes pool;
};

struct AttributeRules {
  bool typeFifteen = false;  // inline alphabet texts (map tool)
  // Room of the text work: none grows as needed; 0 means no text work (text
  // values are null, counted texts passed over); a fixed room fails an
  // attribute record whose texts do not fit.
  std::optional<std::size_t> textRoom;
};

// Decodes an attribute record at the offset: class code, count and, with an
// item array, every attribute; texts go into the text work, emptied first
// and sized before the first copy so that the texts of one call stay valid.
bool decodeAttributes(const TableBytes& stream, std::uint32_t offset, const TextTables& texts,
                      const AttributeRules& rules, std::uint16_t* classCode, std::uint32_t* count,
                      std::vector<AttributeItem>* items, std::vector<char16_t>& textWork);

// The scale test of an object's record against an unsigned threshold: the
// first one or two attributes coded 132 (passes below the threshold) or 133
// (passes from it), their values read from types 1, 12 and 14 (other types:
// 0 for 132, 0xFFFFFFFF for 133); a record without attributes passes. With
// secondAlways the second attribute is tested whatever the first is;
// otherwise a first attribute of another code passes at once. A record
// that cannot be read fails.
bool passesScale(const TableBytes& stream, std::uint32_t offset, std::uint32_t threshold, bool secondAlways);

// The band of a y value among n equal bands of ymin .. ymax, clamped.
std::uint32_t bandOf(std::int32_t y, std::int32_t ymin, std::int32_t ymax, std::uint32_t n);

// Rows of a spatial grid, u32 values: value 0 of row r is the row's first
// object (kEmptyGridRow: none), value k the number of its leading objects
// that end before row k. Values beyond a row read as 0.
inline constexpr std::uint32_t kEmptyGridRow = 0xFFFFFFFFu;
std::uint32_t gridValue(const TableBytes& grid, std::uint32_t row, std::uint32_t k);

struct GridRun {
  std::uint32_t row = 0;
  std::uint32_t first = 0;     // the row's first object
  std::uint32_t position = 0;  // where the walk starts
  std::uint32_t end = 0;
};
// The run of the first non-empty row from `row` to `last`: its objects from
// the row's first up to the first of the next non-empty row (or `limit`);
// a row before firstRow starts past its objects that end before firstRow.
// False when no non-empty row is left.
bool nextGridRun(const TableBytes& grid, std::uint32_t row, std::uint32_t last, std::uint32_t firstRow,
                 std::uint32_t limit, GridRun* out);

}  // namespace kwlib::cell::bcm
