#pragma once
// jChart: the package run-time's compact, read-mostly chart. It keeps the
// topology (nodes, edges with vertices and optional heights, lines and areas
// as element lists), the features with their attributes, the references
// that tie features to elements, and a Mercator projection. Variable-length
// data lives in pools addressed by offsets and every count fits 24 bits, so
// a whole chart can be held in, and read into, one block.
//
// A chart is filled by importing a DCF chart file or by reading its own
// run-time chart file (the cell form of every packaged map), and is written
// back as a run-time chart file. Loads answer the codes of load_context.h.
//
// Records in memory (byte-packed, little-endian; the file's data size
// counts these sizes):
//   node        8  i32 x, i32 y
//   edge        7  u24 vertex count (bit 23: heights), u32 pool offset of the
//                  vertex block: vertices (i32 x, y), heights (i32 each) when
//                  bit 23 is set, then the extreme-index block
//   line        7  u32 pool offset of the element list, u24 count (bit 23:
//                  the line flag); the list: u32 words, extreme-index block
//   area        7  u32 pool offset of the element list, u24 count
//   feature     8  u16 class, u16 attribute count (bits 0-13) and dictionary
//                  slot (bits 14-15), u32 pool offset of the attribute entries
//   attribute   7  u16 code, u8 type, 4 value bytes
//   reference   8  i32 feature + 1 (0 none), u32 element reference
// Node, edge, line, area and reference tables have a placeholder entry 0;
// features are numbered from 0.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "export/package_runtime/detail/chart_bytes.h"
#include "export/package_runtime/geo_mercator.h"
#include "export/package_runtime/load_context.h"

struct ConversionJob;

inline constexpr std::size_t kNodeRecordSize = 8;
inline constexpr std::size_t kEdgeRecordSize = 7;
inline constexpr std::size_t kLineRecordSize = 7;
inline constexpr std::size_t kAreaRecordSize = 7;
inline constexpr std::size_t kFeatureRecordSize = 8;
inline constexpr std::size_t kAttrEntrySize = 7;
inline constexpr std::size_t kReferenceRecordSize = 8;
inline constexpr std::uint32_t kChartCountBits = 0x7FFFFF;
inline constexpr std::uint32_t kChartFlagBit = 0x800000;
inline constexpr std::uint32_t kChartMaxCount = 0xFFFFFF;
inline constexpr std::uint16_t kFeatureAttrCountBits = 0x3FFF;

// Element kinds of a reference and element-word flags.
inline constexpr std::uint32_t kElemNode = 1;
inline constexpr std::uint32_t kElemEdge = 2;
inline constexpr std::uint32_t kElemLine = 4;
inline constexpr std::uint32_t kElemArea = 8;
inline constexpr std::uint32_t kElemReversed = 0x10;
inline constexpr std::uint32_t kElemFromFlaggedLine = 0x80;

// Writer flags of jChart::Save.
inline constexpr std::uint32_t kSaveNegativeHeightsAsZero = 1;
inline constexpr std::uint32_t kSavePriorityMode = 2;
inline constexpr std::uint32_t kSaveAllReferences = 4;

enum class ChartState : std::uint8_t { kEmpty = 0, kImported = 1, kOneBlock = 3, kEditable = 5 };

struct ChartPoint {
  std::int32_t x = 0, y = 0;
  bool operator==(const ChartPoint&) const = default;
};

struct ChartBox {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const ChartBox&) const = default;
};

struct ChartReference {
  std::int32_t featurePlusOne = 0;
  std::uint32_t element = 0;
};

struct ChartAttr {
  std::uint16_t code = 0;
  std::uint8_t type = 0;
  std::uint32_t value = 0;  // the four value bytes, little-endian
};

namespace runtime::detail {
struct ChartStore;
}  // namespace runtime::detail

class jChart {
 public:
  jChart();
  virtual ~jChart();
  jChart(const jChart&) = delete;
  jChart& operator=(const jChart&) = delete;

  // Reads a run-time chart file into separate arrays (state 5).
  virtual int LoadForEdit(const char* path);
  // The common load entry over a file: a run-time chart file (state 3, one
  // block) or a DCF chart file (imported, state 1).
  virtual int Load(const char* path);
  // The same over a member of an open zip archive (minizip's unzFile).
  int LoadMember(void* zip, const char* member);
  // Writes the run-time chart file: 0, 3 on a short write, 4 out of memory.
  // A router grid descriptor (six values) whose column count
  // is not 0 is appended as the grid block.
  int Save(std::FILE* file, std::uint32_t flags, const std::int32_t* grid = nullptr);
  // Releases everything; the chart is empty (state 0) afterwards.
  void Free();

  ChartState State() const;
  std::uint32_t DictionaryCode(int slot) const;
  // Null while the chart is empty.
  const jGeoMercator* Projection() const;

  // Counts include the placeholder entry 0 (features excepted); 0 when the
  // table is absent.
  std::uint32_t NodeCount() const;
  std::uint32_t EdgeCount() const;
  std::uint32_t LineCount() const;
  std::uint32_t AreaCount() const;
  std::uint32_t FeatureCount() const;
  std::uint32_t ReferenceCount() const;
  std::uint32_t NumberCount() const;
  std::uint32_t TextUnits() const;
  std::uint32_t ByteStringBytes() const;

  ChartPoint Node(std::uint32_t node) const;
  std::uint32_t EdgeVertexCount(std::uint32_t edge) const;
  bool EdgeHasHeights(std::uint32_t edge) const;
  ChartPoint EdgeVertex(std::uint32_t edge, std::uint32_t vertex) const;
  std::int32_t EdgeHeight(std::uint32_t edge, std::uint32_t vertex) const;
  ChartBox EdgeBox(std::uint32_t edge) const;
  std::uint32_t LineElementCount(std::uint32_t line) const;
  bool LineFlag(std::uint32_t line) const;
  std::uint32_t LineElement(std::uint32_t line, std::uint32_t k) const;
  ChartBox LineBox(std::uint32_t line) const;
  std::uint32_t AreaElementCount(std::uint32_t area) const;
  std::uint32_t AreaElement(std::uint32_t area, std::uint32_t k) const;
  // The extreme indices stored behind an edge's vertices or a line's words
  // (minimum x, minimum y, maximum x, maximum y); all 0 when none is stored.
  void EdgeExtremes(std::uint32_t edge, std::uint32_t out[4]) const;
  void LineExtremes(std::uint32_t line, std::uint32_t out[4]) const;

  std::uint16_t FeatureClass(std::uint32_t feature) const;
  std::uint32_t FeatureAttrCount(std::uint32_t feature) const;
  int FeatureSlot(std::uint32_t feature) const;
  ChartAttr FeatureAttr(std::uint32_t feature, std::uint32_t n) const;
  // The first attribute of the code; false when the feature has none.
  bool FindAttr(std::uint32_t feature, std::uint16_t code, ChartAttr* out) const;
  // A numeric attribute value by its type (texts, byte strings and numbers
  // from the pool give false).
  static bool AttrInteger(const ChartAttr& attr, std::int64_t* value);

  ChartReference Reference(std::uint32_t reference) const;
  double Number(std::uint32_t index) const;
  // The text at a unit offset of the text pool (up to its terminator).
  std::u16string TextAt(std::uint32_t offset) const;
  // The bytes of the byte-string entry at an offset (its length byte excluded).
  std::span<const std::uint8_t> ByteStringAt(std::uint32_t offset) const;

  // The bytes the arrays occupy in memory as the file format counts them.
  std::uint64_t DataSize() const;

  runtime::detail::ChartStore& Store() { return *m_store; }
  const runtime::detail::ChartStore& Store() const { return *m_store; }

 private:
  std::unique_ptr<runtime::detail::ChartStore> m_store;
};

// The signed change of direction at b, from a→b to b→c, in radians within
// [−π, π]; positive is counter-clockwise. The arctangents are computed in
// single precision.
double TurnAngle(const ChartPoint& a, const ChartPoint& b, const ChartPoint& c);
// Its parts: the direction of the way from one point to another, and the
// turn from an arriving direction to a leaving one.
float TurnDirection(const ChartPoint& from, const ChartPoint& to);
double TurnBetween(float in, float out);
// The single-precision arctangent of y / x that TurnAngle uses.
float RuntimeAtan2(float y, float x);

// The router grid descriptor (columns, rows, minimum x, minimum y, maximum x,
// maximum y) that the router saver publishes in its conversion job while it
// writes a gridded router; the job's cell members are written with it
// (jChart::Save's grid) while its column count is not 0. Null clears it.
void SetRouterGridDescriptor(ConversionJob& job, const std::int32_t* values);
const std::int32_t* RouterGridDescriptor(const ConversionJob& job);
