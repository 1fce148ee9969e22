#pragma once
// The tables of a plain cell, shared by both programs' CDataCell: the cell
// file (read by "kwlib/cell/cell_file.h") kept compact, with the geometry in
// the smallest of three forms:
//   16-bit    u16 points relative to the origin, in units of 2^shift, when
//             the cell's extent fits 16 bits after shifting (and the program
//             allows it);
//   coded     byte-coded differences, for cells of 50000 vertices or more;
//   plain     i32 points with the low shift bits cleared.
// Every number, index and offset taken from the file is checked against the
// tables it names, so a damaged cell fails to load.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "kwlib/cell/cell_file.h"
#include "kwlib/cell/cell_params.h"
#include "kwlib/stream/fault.h"

namespace kwlib::cell {

struct CellPoint {
  std::int32_t x = 0, y = 0;
};
struct CellBox {
  std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Widens the box to cover the other one, or takes it when it is the first.
void widenCellBox(CellBox& box, const CellBox& other, bool first);
// The box of the points (a zero box for none).
CellBox boxOfPoints(std::span<const CellPoint> points);

enum class PointForm { kShort, kPlain, kCoded };

inline constexpr std::uint32_t kNoBox = 0xFFFF;
inline constexpr std::uint32_t kEdgeHeightsBit = 0x80000000u;
inline constexpr std::uint32_t kFirstPointBits = 0x0FFFFFFF;
inline constexpr std::uint32_t kLevelShift = 28;
inline constexpr std::uint32_t kLevelBits = 0x70000000u;
inline constexpr std::uint32_t kStoredBoxMinimum = 101;
inline constexpr std::uint64_t kCodedFromVertices = 50000;
inline constexpr std::int32_t kHiddenFeature = -1;
inline constexpr std::uint32_t kFeatureHeightsBit = 0x80000000u;

// Kinds of a decoded attribute (the same for both programs' plain cells).
enum AttributeKind : std::int32_t {
  kAttributeNone = 0,      // a type the cell does not read
  kAttributeInteger = 1,
  kAttributeWord = 2,      // the 32-bit word as stored (type 21)
  kAttributeNumber = 3,
  kAttributeText = 4,      // zero-terminated text of the text pool
  kAttributeCounted = 6,   // u16 length, then the units
};

struct AttributeItem {
  std::uint16_t code = 0;
  std::int32_t kind = kAttributeNone;
  std::int32_t integer = 0;
  std::uint32_t word = 0;
  double number = 0;
  const char16_t* text = nullptr;
};

inline constexpr std::uint32_t kMaxCellAttributes = 255;

// What the two programs decide differently while a cell loads.
struct PlainCellRules {
  // Chooses the shift from the parameters (extent, scale, size set): fills
  // params.shift and tells whether the 16-bit form may be used. False stops
  // the load (the program's own error).
  std::function<bool(CellParams& params, bool* allowShort)> chooseShift;
  // The workbench refuses any projection kind other than 1.
  bool mercatorOnly = true;
  // Edges flagged with heights in the main part: the map tool reads 12-byte
  // points (x, y, height), the workbench the vertices followed by heights.
  bool twelveBytePoints = false;
  // The map tool records the 16-bit form in the parameter block.
  bool markShortCoordinates = false;
};

struct EdgeRecord {
  std::uint32_t word = 0;  // first point (or height entry), level bits 28-30, bit 31 heights
  std::uint16_t count = 0;
  std::uint16_t box = kNoBox;
};

struct ObjectRecord {
  std::uint32_t feature = 0xFFFFFFFFu;  // feature-store offset; -1 hidden; bit 31 runs over heights
  std::uint32_t element = 0;            // kind bits 0-3, 0x10 reversed, number from bit 8
};

class PlainCellStore final : public CellHandler {
 public:
  bool load(std::span<const std::uint8_t> data, const PlainCellRules& rules, StreamFault* fault);
  void clear();

  const CellParams& params() const { return m_params; }
  CellParams& params() { return m_params; }
  PointForm form() const { return m_form; }
  std::uint32_t edgeCount() const { return static_cast<std::uint32_t>(m_edges.size()); }
  std::uint32_t lineCount() const { return static_cast<std::uint32_t>(m_lines.size()); }
  std::uint32_t areaCount() const { return static_cast<std::uint32_t>(m_areas.size()); }
  std::uint32_t objectCount() const { return static_cast<std::uint32_t>(m_objects.size()); }
  std::uint32_t nodeCount() const { return m_nodeCount; }

  bool node(std::uint32_t n, CellPoint* out) const;
  const EdgeRecord* edge(std::uint32_t e) const { return e && e < m_edges.size() ? &m_edges[e] : nullptr; }
  EdgeRecord* edge(std::uint32_t e) { return e && e < m_edges.size() ? &m_edges[e] : nullptr; }
  // The edge's points in the cell's output units into out (replaced).
  bool edgePoints(std::uint32_t e, std::vector<CellPoint>& out) const;
  bool edgeBox(std::uint32_t e, CellBox* box) const;
  // Element words of a line (edges) or an area (lines; edges with bit value 2).
  std::span<const std::uint32_t> lineWords(std::uint32_t l) const;
  std::span<const std::uint32_t> areaWords(std::uint32_t a) const;
  bool lineBox(std::uint32_t l, CellBox* box) const;
  const ObjectRecord* object(std::uint32_t o) const { return o < m_objects.size() ? &m_objects[o] : nullptr; }
  ObjectRecord* object(std::uint32_t o) { return o < m_objects.size() ? &m_objects[o] : nullptr; }
  // A feature at a store offset: class code, attribute count and entries.
  bool feature(std::uint32_t offset, std::uint16_t* classCode, std::uint32_t* count,
               std::span<const std::uint8_t>* entries) const;
  const std::int16_t* edgeHeights(std::uint32_t e) const;
  // Decodes a feature's attributes into items; byte strings are widened into
  // text work, which is emptied first and sized before the first copy, so
  // all copies of one call stay valid together. False for a feature that
  // cannot be read, more than 255 attributes or a text offset outside its pool.
  bool decodeAttributes(std::uint32_t featureOffset, std::uint16_t* classCode, std::uint32_t* count,
                        std::vector<AttributeItem>* items, std::vector<char16_t>& textWork) const;
  std::span<const double> numbers() const { return m_numbers; }
  std::span<const char16_t> texts() const { return m_texts; }
  std::span<const std::uint8_t> byteStrings() const { return m_byteStrings; }
  const std::int32_t* grid() const { return m_hasGrid ? m_grid : nullptr; }
  // Bytes held by the tables read from the file.
  std::uint64_t memorySize() const;

  // CellHandler
  bool header(const CellHeader& header) override;
  bool numbers(std::span<const std::uint8_t> doubles, std::uint32_t count) override;
  bool texts(std::span<const std::uint8_t> units, std::uint32_t count) override;
  bool byteStrings(std::span<const std::uint8_t> bytes) override;
  bool projection(const CellProjection& projection) override;
  bool nodes(std::span<const std::uint8_t> points, std::uint32_t count) override;
  bool beginEdges(std::uint32_t count, std::uint64_t vertices, std::uint32_t largest) override;
  bool edge(std::uint32_t i, std::span<const std::uint8_t> vertices, std::uint32_t n, bool heightsInMain,
            const ExtremeIndices& extremes) override;
  bool beginLines(std::uint32_t count, std::uint64_t words) override;
  bool line(std::uint32_t i, std::span<const std::uint8_t> words, std::uint32_t n, bool flag,
            const ExtremeIndices& extremes) override;
  bool beginAreas(std::uint32_t count) override;
  bool area(std::uint32_t i, std::span<const std::uint8_t> words, std::uint32_t n) override;
  bool beginFeatures(std::uint32_t count) override;
  bool feature(std::uint32_t i, std::uint16_t classCode, std::uint16_t countAndSlot,
               std::span<const std::uint8_t> entries) override;
  bool references(std::span<const std::uint8_t> records, std::uint32_t count) override;
  bool heights(std::uint32_t edge, std::span<const std::uint8_t> heights, std::uint32_t n) override;
  bool grid(const std::int32_t (&values)[6]) override;

 private:
  CellPoint fromFile(std::int32_t x, std::int32_t y) const;
  void appendCoded(const std::vector<CellPoint>& points);
  bool finish();

  const PlainCellRules* m_rules = nullptr;
  CellParams m_params;
  PointForm m_form = PointForm::kPlain;
  bool m_allowShort = false;
  std::vector<double> m_numbers;
  std::vector<char16_t> m_texts;
  std::vector<std::uint8_t> m_byteStrings;
  std::uint32_t m_nodeCount = 0;
  std::vector<std::uint16_t> m_shortPoints;  // x, y pairs
  std::vector<CellPoint> m_points;
  // The points of the edge being read; kept to spare an allocation per edge.
  std::vector<CellPoint> m_edgeWork;
  std::vector<std::uint8_t> m_coded;
  std::vector<EdgeRecord> m_edges;
  std::vector<CellBox> m_edgeBoxes;
  std::vector<std::uint32_t> m_elementWords;
  struct LineRecord {
    std::uint32_t first = 0, count = 0;
    CellBox box;
  };
  std::vector<LineRecord> m_lines;
  struct AreaRecord {
    std::uint32_t first = 0, count = 0;
  };
  std::vector<AreaRecord> m_areas;
  std::vector<std::uint8_t> m_features;
  std::vector<std::uint32_t> m_featureOffsets;
  std::vector<std::uint16_t> m_featureClasses;
  std::vector<ObjectRecord> m_objects;
  // Per edge with heights: the edge's former first-point word and where its
  // heights begin; the edge word then holds bit 31 and the entry's number.
  struct HeightEntry {
    std::uint32_t formerWord = 0;
    std::uint32_t first = 0;
  };
  std::vector<HeightEntry> m_heightEntries;
  std::vector<std::int16_t> m_heightValues;
  bool m_anyHeights = false;
  std::int32_t m_lowest = 0, m_highest = 0;
  bool m_hasGrid = false;
  std::int32_t m_grid[6] = {};
};

// The display level (scale class) of an object's box: the first j whose
// table value exceeds (x1 - x0 + y1 - y0) / size x scale, else 7; the levels'
// table values are 100, 200, 300, 500, 800, 1200, 2500, 4294967295.
inline constexpr std::uint32_t kSizeClassTable[8] = {100, 200, 300, 500, 800, 1200, 2500, 4294967295u};
std::uint32_t sizeClassOf(const CellBox& box, const CellParams& params);

// The scale filter of both object walks over an object's attributes: none
// passes; a first 132 must be below the threshold and a first 133 not below
// it, and a second 132 or 133 after them is tested the same way (unsigned).
bool passesScaleFilter(std::span<const AttributeItem> items, std::uint32_t threshold);

// Objects of these classes are hidden (their feature reference is -1).
bool isHiddenClass(std::uint16_t classCode);

// The coded point form: a first vertex as two 24-bit values, then per
// coordinate a 7-bit difference (|d| <= 62), 0x80 + a 14-bit difference
// (|d| <= 8190) or 0xC0 and a new 24-bit value. Exposed for tests.
void encodeCodedPoints(const std::vector<CellPoint>& relative, std::vector<std::uint8_t>& out);
// Decodes n points from the bytes (relative values); false when they run out.
bool decodeCodedPoints(std::span<const std::uint8_t> bytes, std::uint32_t n, std::vector<CellPoint>& out);

}  // namespace kwlib::cell
