/*
 * Fills and reads the in-memory tables of a map. Records refer to each other by index and to their
 * texts by pool offset, so a reference does not depend on where a table's memory lies. A name
 * lookup goes from the sorted name index to a cell number, then to the cell record and its text.
 * CellSectionBuilder expects beginLayer, addCell for the lines in order, then endLayer; it keeps
 * the open layer and group in members and writes them over records it appended earlier.
 */
#include "kwlib/map/map_tables.h"

#include <algorithm>
#include <cstring>

#include "kwlib/array/array_ops.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::catalog {

// The item sizes set here are the ones the accessors test before they compute an address: 4 in
// valueAt and offsetAt, 1 in textAt, 2 in wideAt.
MapTables::MapTables() {
  cArray_Init(&layers, kLayerSize, 50);
  cArray_Init(&groups, kGroupSize, 256);
  cArray_Init(&cells, kCellSize, 512);
  cArray_Init(&nameIndex, 4, 1);
  cArray_Init(&texts, 1, 10000);
  cArray_Init(&wide, 2, 10000);
  cArray_Init(&values, 4, 1);
  cArray_Init(&fonts, 4, 256);
  cArray_Init(&stars, 4, 256);
  cArray_Init(&maps, 4, 256);
}

// A table added to the constructor must be listed here too. Copying is deleted because two owners
// would free the same items.
MapTables::~MapTables() {
  for (cArray* table : {&layers, &groups, &cells, &nameIndex, &texts, &wide, &values, &fonts, &stars, &maps})
    cArray_Free(table);
}

// The value table and the font, star and map lists keep their contents, so text offsets still held
// there no longer refer to the texts they were taken from.
void emptyCatalogTables(MapTables& tables) {
  for (cArray* table : {&tables.layers, &tables.groups, &tables.cells, &tables.nameIndex, &tables.texts, &tables.wide})
    cArray_Empty(table);
}

// A count of 0 succeeds with an empty table; otherwise success depends on the fill getting its
// memory.
bool resetValues(MapTables& tables, std::uint32_t count) {
  cArray_Empty(&tables.values);
  return count == 0 || cArray_AssignFilled(&tables.values, count) != nullptr;
}

// The result -1 stands both for an unset slot and for a slot outside the table, and hasValue
// relies on that.
std::int32_t valueAt(const MapTables& tables, std::uint32_t slot) {
  if (slot >= tables.values.count || tables.values.itemSize != 4) return -1;
  return platform::bytes::loadI32le(static_cast<const std::uint8_t*>(tables.values.items) + 4 * std::size_t(slot));
}

// The table never grows here: resetValues must have made the slot first. Storing -1 makes the slot
// unset again.
bool setValue(MapTables& tables, std::uint32_t slot, std::int32_t value) {
  if (slot >= tables.values.count || tables.values.itemSize != 4) return false;
  platform::bytes::storeU32le(static_cast<std::uint8_t*>(tables.values.items) + 4 * std::size_t(slot),
                              static_cast<std::uint32_t>(value));
  return true;
}

bool hasValue(const MapTables& tables, std::uint32_t slot) { return valueAt(tables, slot) != -1; }

// Texts are not shared: adding the same text twice gives two offsets. In an empty pool "ab" gets
// offset 0 and the next text offset 3, since the terminator takes one byte.
std::uint32_t addText(MapTables& tables, std::string_view text) {
  std::uint32_t offset = 0;
  auto* at = static_cast<char*>(
      detail::arrayAddMany(&tables.texts, static_cast<std::uint32_t>(text.size()) + 1, nullptr, &offset));
  if (!at) return kNoText;
  std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  return offset;
}

std::uint32_t addWide(MapTables& tables, std::u16string_view text) {
  std::uint32_t offset = 0;
  auto* at = static_cast<char16_t*>(
      detail::arrayAddMany(&tables.wide, static_cast<std::uint32_t>(text.size()) + 1, nullptr, &offset));
  if (!at) return kNoText;
  std::copy(text.begin(), text.end(), at);
  at[text.size()] = u'\0';
  return offset;
}

// A zero in the pool's last byte bounds a string read from any offset inside it. The offset test
// also rules out an empty pool, so count - 1 cannot wrap.
const char* textAt(const MapTables& tables, std::uint32_t offset) {
  const cArray& pool = tables.texts;
  if (!pool.items || pool.itemSize != 1 || offset >= pool.count) return nullptr;
  const auto* bytes = static_cast<const char*>(pool.items);
  return bytes[pool.count - 1] == '\0' ? bytes + offset : nullptr;
}

// With "ab" and "cd" in the pool, offsets 0 and 3 are accepted and 1 is refused, though textAt
// takes all three. The byte before is read only when the offset is not 0.
const char* textStartAt(const MapTables& tables, std::uint32_t offset) {
  const char* text = textAt(tables, offset);
  return text && (offset == 0 || text[-1] == '\0') ? text : nullptr;
}

const char16_t* wideAt(const MapTables& tables, std::uint32_t offset) {
  const cArray& pool = tables.wide;
  if (!pool.items || pool.itemSize != 2 || offset >= pool.count) return nullptr;
  const auto* units = static_cast<const char16_t*>(pool.items);
  return units[pool.count - 1] == u'\0' ? units + offset : nullptr;
}

bool appendOffset(cArray& list, std::uint32_t offset) {
  auto* at = static_cast<std::uint8_t*>(detail::arrayAddMany(&list, 1, nullptr, nullptr));
  if (!at) return false;
  platform::bytes::storeU32le(at, offset);
  return true;
}

std::uint32_t offsetAt(const cArray& list, std::uint32_t i) {
  if (i >= list.count || list.itemSize != 4) return kNoText;
  return platform::bytes::loadU32le(static_cast<const std::uint8_t*>(list.items) + 4 * std::size_t(i));
}

// The cell name must be at least as long as the prefix, as substr throws otherwise.
bool takeInfRouterCell(MapTables& tables, const InfRouterSlots& slots, std::string_view cellName,
                       std::int32_t priority, std::uint32_t cell) {
  const std::string_view name = cellName.substr(std::strlen(kInfRouterPrefix));
  // Priority and cell number are overwritten on each call, before the name is compared, so they
  // hold the latest cell even when the result is false.
  setValue(tables, slots.priority, priority);
  setValue(tables, slots.cell, static_cast<std::int32_t>(cell));
  // After "@*&Main" has set "Main", "@*&MAIN" agrees and "@*&Side" gives false.
  if (hasValue(tables, slots.name)) {
    const char* named = textAt(tables, static_cast<std::uint32_t>(valueAt(tables, slots.name)));
    return named && std::strlen(named) == name.size() &&
           str_Compare(named, std::string(name).c_str(), false, nullptr) == 0;
  }
  const std::uint32_t offset = addText(tables, name);
  return offset != kNoText && setValue(tables, slots.name, static_cast<std::int32_t>(offset));
}

// The sum is formed in 64 bits, and the division rounds toward zero: 3 and 4 give 3, -3 and -4
// give -3.
std::int32_t middleOf(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>((std::int64_t(a) + std::int64_t(b)) / 2);
}

// The search keeps the candidates in [low, high). *cell serves as scratch space for each probe, so
// it may hold another cell's record after a false result; *index is written only on a match.
bool findNamedCell(const MapTables& tables, const char* name, QnmCell* cell, std::uint32_t* index) {
  std::uint32_t low = 0, high = tables.nameIndex.count;
  while (name && low < high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const std::uint32_t number = offsetAt(tables.nameIndex, middle);
    // An index entry that names no cell ends the search, since there is nothing to compare and no
    // way to pick a half.
    if (!readCell(tables.cells, number, cell)) return false;
    // A member without a name (-1) sorts as the empty name.
    const char* cellName = cell->name == kNoText ? "" : textAt(tables, cell->name);
    if (!cellName) return false;
    const int order = str_Compare(name, cellName, false, nullptr);
    if (order == 0) {
      if (index) *index = number;
      return true;
    }
    if (order < 0) high = middle;
    else low = middle + 1;
  }
  return false;
}

bool CellSectionBuilder::beginLayer(std::uint32_t name, std::uint32_t wideName, bool visible, bool poi) {
  // The next group's number must fit the 16-bit firstGroup: 65535 passes, 65536 does not.
  if (m_tables.groups.count > kMaxIndexed) return false;
  m_layer = QnmLayer{};
  m_layer.name = name;
  m_layer.wideName = wideName;
  m_layer.firstGroup = static_cast<std::uint16_t>(m_tables.groups.count);
  m_layer.visible = visible ? 1 : 0;
  m_layer.poi = poi ? 1 : 0;
  m_layerIndex = m_tables.layers.count;
  // Without an open group the first cell starts a new one, even if its triple equals that of the
  // previous layer's last group.
  m_haveGroup = false;
  // The record is appended now to fix its index; group count and box are still empty and reach the
  // table in endLayer.
  return appendLayer(m_tables.layers, m_layer);
}

bool CellSectionBuilder::addCell(const CellLine& line, std::uint32_t* cellIndex) {
  const std::uint32_t index = m_tables.cells.count;
  if (index > kMaxIndexed) return false;
  // Only the open group is compared, so lines with triples A, A, B, A make three groups. This
  // keeps the cells of a group consecutive, as firstCell and cellCount require.
  const bool sameTriple = m_haveGroup && line.firstScale == m_group.firstScale &&
                          line.secondScale == m_group.secondScale && line.priority == m_group.priority;
  if (sameTriple) {
    if (m_group.cellCount == kMaxIndexed) return false;
    ++m_group.cellCount;
    m_group.box.widen(line.box);
    // The common prefix can only shrink: after "N50E010" the name "N50E020" cuts it from 7 to 5
    // characters, and "N51" then to 2.
    std::size_t shared = 0;
    while (shared < m_prefixLength && shared < line.name.size() && m_firstName[shared] == line.name[shared]) ++shared;
    m_prefixLength = shared;
  } else {
    // The old group must be stored before m_group and m_groupIndex are replaced, because
    // closeGroup writes through both.
    if (m_haveGroup && !closeGroup()) return false;
    if (m_tables.groups.count > kMaxIndexed || m_layer.groupCount == kMaxIndexed) return false;
    m_group = QnmCellGroup{};
    m_group.firstScale = line.firstScale;
    m_group.secondScale = line.secondScale;
    m_group.priority = line.priority;
    m_group.box = line.box;
    m_group.firstCell = static_cast<std::uint16_t>(index);
    m_group.cellCount = 1;
    m_groupIndex = m_tables.groups.count;
    if (!appendGroup(m_tables.groups, m_group)) return false;
    m_haveGroup = true;
    ++m_layer.groupCount;
    m_firstName.assign(line.name);
    m_prefixLength = m_firstName.size();
  }
  QnmCell cell;
  cell.name = addText(m_tables, line.name);
  if (cell.name == kNoText) return false;
  cell.box = line.box;
  cell.areaHeight = line.areaHeight;
  cell.flags = line.flags;
  cell.priority = line.priority;
  if (!appendCell(m_tables.cells, cell)) return false;
  m_layer.box.widen(line.box);
  *cellIndex = index;
  // The group is stored again after each cell so that its count and box in the table keep up; its
  // name follows in closeGroup.
  return writeGroup(m_tables.groups, m_groupIndex, m_group);
}

// Cells with no common beginning leave the name at kNoText, which tablesAgree accepts for a group.
bool CellSectionBuilder::closeGroup() {
  if (m_prefixLength != 0) {
    m_group.name = addText(m_tables, std::string_view(m_firstName).substr(0, m_prefixLength));
    if (m_group.name == kNoText) return false;
  }
  m_haveGroup = false;
  return writeGroup(m_tables.groups, m_groupIndex, m_group);
}

// The last group has no following cell to close it, so it is closed here before the layer's final
// count and box are stored.
bool CellSectionBuilder::endLayer() {
  if (m_haveGroup && !closeGroup()) return false;
  return writeLayer(m_tables.layers, m_layerIndex, m_layer);
}

}  // namespace kwlib::catalog
