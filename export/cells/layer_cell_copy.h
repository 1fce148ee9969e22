#pragma once
// The layer cell copy: a group of objects of the export's source chart
// becomes a new cell chart in the cell dictionary (1650), with cell classes,
// the attributes the packaged map keeps, UTF-16 texts, styles, colours and
// road-number labels rewritten, and the objects that would show nothing
// dropped.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/model/chart_handle.h"
#include "codes/paperchart_codes.h"

struct ConversionJob;

inline constexpr int kCellDictionaryId = paper_chart::kDictionaryId;

// A working chart in the cell dictionary under the path, on the source
// chart's projection, with room for the counts; null with the creation's
// message in error.
_chart_* CreateCellWorkChart(const _chart_* source, const char* path, std::int64_t points, std::int64_t lines,
                             std::int64_t areas, std::string& error);
// Ends a working chart's fill mode (the loading marks of its feature table
// and topology) and numbers its objects.
void EndWorkChartFill(_chart_* chart);

// The tables from a source chart's elements to a cell's, for many cells cut
// from one source: as long as the source's element tables, and after each
// cell cleared only where that cell set them. A cell then costs what it
// copies, not the size of the whole source.
// One table, 0 where unset. It is mapped fresh from the system, already zero
// and unwritten, so a copy of a few elements of a large source touches only
// their entries.
class ElementIndexTable {
 public:
  ElementIndexTable() = default;
  ~ElementIndexTable();
  ElementIndexTable(const ElementIndexTable&) = delete;
  ElementIndexTable& operator=(const ElementIndexTable&) = delete;

  // Room for the entries 0 .. last, those set before kept; std::bad_alloc
  // when memory fails.
  void fit(std::int32_t last);
  std::int32_t& operator[](std::size_t index) { return m_entries[index]; }
  std::int32_t* data() { return m_entries; }

 private:
  std::int32_t* m_entries = nullptr;
  std::size_t m_count = 0;
};

struct LayerCellMaps {
  ElementIndexTable nodes, edges, lines, areas;
  std::vector<std::pair<std::uint32_t, std::int32_t>> written;
};

// The cell chart of the objects at the rows, named after the cell path, or
// null (no dictionary 1650, the chart not made, out of memory, or no object
// left). The scale defaults are the layer's: objects repeating them lose
// the attribute. Options read: 0x400 (levels and tag texts kept). Callers
// that cut many cells from one source pass the same maps to each.
_chart_* CopyLayerCell(ConversionJob& job, _chart_* source, const char* cellPath, std::int32_t count,
                       const std::int32_t* rows, std::int32_t minScaleDefault, std::int32_t maxScaleDefault,
                       std::uint32_t options, LayerCellMaps* maps = nullptr);

// A text in the national form of UTF-16: the bytes 27 and 2, the UTF-16
// units (little-endian) and a zero unit.
std::vector<std::uint8_t> NationalTextBytes(std::u16string_view text);

// The 24-bit colour value of a text "#" + hexadecimal digits with red and
// blue exchanged (red in bits 0-7, blue in bits 16-23); false when the text
// does not parse.
bool ColourTextToCellColour(std::u16string_view text, std::int32_t* colour);
