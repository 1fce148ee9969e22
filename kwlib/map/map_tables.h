#pragma once
// The tables of an open packaged map that both programs keep (the records are
// described in "kwlib/map/map_records.h"), their text pools and value table,
// and the builder that turns the cell section of a catalogue into layers,
// cell groups and cells.

#include <cstdint>
#include <string>
#include <string_view>

#include "kwlib/array/c_array.h"
#include "kwlib/map/map_records.h"

namespace kwlib::catalog {

struct MapTables {
  cArray layers;     // QnmLayer, step 50
  cArray groups;     // QnmCellGroup, step 256
  cArray cells;      // QnmCell, step 512
  cArray nameIndex;  // u32 cell numbers sorted by name (containers only)
  cArray texts;      // zero-terminated bytes, step 10000
  cArray wide;       // zero-terminated UTF-16, step 10000
  cArray values;     // i32 value table
  cArray fonts;      // u32 text offsets of "#font:" lines
  cArray stars;      // u32 text offsets of "#*" lines
  cArray maps;       // u32 text offsets of "#$" lines

  MapTables();
  ~MapTables();
  MapTables(const MapTables&) = delete;
  MapTables& operator=(const MapTables&) = delete;
};

// Empties the layer, group, cell, name-index, text and wide tables.
void emptyCatalogTables(MapTables& tables);
// The value table as count slots of -1.
bool resetValues(MapTables& tables, std::uint32_t count);

std::int32_t valueAt(const MapTables& tables, std::uint32_t slot);
bool setValue(MapTables& tables, std::uint32_t slot, std::int32_t value);
bool hasValue(const MapTables& tables, std::uint32_t slot);

// Appends the text and its terminator to the text pool; its byte offset, or
// kNoText when the pool cannot grow.
std::uint32_t addText(MapTables& tables, std::string_view text);
// Appends a UTF-16 text and its terminator to the wide pool; its unit offset.
std::uint32_t addWide(MapTables& tables, std::u16string_view text);
// The zero-terminated text at an offset of the text pool, or null when the
// offset is outside the pool or the pool's last byte is no terminator.
const char* textAt(const MapTables& tables, std::uint32_t offset);
const char16_t* wideAt(const MapTables& tables, std::uint32_t offset);
// textAt, but only where a text begins (at 0 or after a terminator).
const char* textStartAt(const MapTables& tables, std::uint32_t offset);
// Appends an offset to one of the u32 lists.
bool appendOffset(cArray& list, std::uint32_t offset);
std::uint32_t offsetAt(const cArray& list, std::uint32_t i);

// The cell of that name by binary search of the name index (letter case
// ignored, as the container writer sorted it); its number goes to *index.
bool findNamedCell(const MapTables& tables, const char* name, QnmCell* cell, std::uint32_t* index);

// Every stored offset and index of loaded tables against the tables it
// points into (a container's tables are data): layer, group and cell names,
// group and cell ranges, the name index, the map list, and the values of the
// slots the predicate names as texts. A cell may have no name (-1).
bool tablesAgree(const MapTables& tables, bool (*isTextSlot)(std::uint32_t slot));

// The slots or fields of the information-router cell (a cell whose name
// begins "@*&"): its member name, its priority and its cell number.
struct InfRouterSlots {
  std::uint32_t name, priority, cell;
};
inline constexpr char kInfRouterPrefix[] = "@*&";
// Records the cell; the name after the prefix becomes the member name unless
// one is set, which must then be the same ignoring letter case (false if not).
bool takeInfRouterCell(MapTables& tables, const InfRouterSlots& slots, std::string_view cellName,
                       std::int32_t priority, std::uint32_t cell);
// The midpoint of two values, without overflow.
std::int32_t middleOf(std::int32_t a, std::int32_t b);

// One cell line as read.
struct CellLine {
  std::string_view name;
  Box box;
  std::int32_t firstScale = 0;
  std::int32_t secondScale = -1;
  std::int32_t priority = 0;
  std::uint32_t flags = 0;
  std::int32_t areaHeight = 0;
};

// Builds one layer block after another: the layer record, its runs of cells
// with equal scale integers and priority (cell groups, named by the common
// beginning of their cells' names) and the cells. More groups or cells than
// the 16-bit fields of the records can index fail.
class CellSectionBuilder {
 public:
  explicit CellSectionBuilder(MapTables& tables) : m_tables(tables) {}

  bool beginLayer(std::uint32_t name, std::uint32_t wideName, bool visible, bool poi);
  // Appends the cell (and a group when its scale triple changes); the cell's
  // index in the cells table goes to *cellIndex.
  bool addCell(const CellLine& line, std::uint32_t* cellIndex);
  // Closes the last group and stores the layer record.
  bool endLayer();

 private:
  bool closeGroup();

  MapTables& m_tables;
  QnmLayer m_layer;
  std::uint32_t m_layerIndex = 0;
  bool m_haveGroup = false;
  QnmCellGroup m_group;
  std::uint32_t m_groupIndex = 0;
  std::string m_firstName;
  std::size_t m_prefixLength = 0;
};

// Group and cell indices are stored in 16 bits.
inline constexpr std::uint32_t kMaxIndexed = 0xFFFF;

}  // namespace kwlib::catalog
