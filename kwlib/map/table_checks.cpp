/*
 * Checks loaded tables in one pass each, so that stored indices and offsets can be followed
 * afterwards. It changes nothing and stops at the first disagreement.
 */
#include "kwlib/map/map_tables.h"

namespace kwlib::catalog {

bool tablesAgree(const MapTables& t, bool (*isTextSlot)(std::uint32_t slot)) {
  const auto inTexts = [&](std::uint32_t offset) { return textAt(t, offset) != nullptr; };
  const auto inWide = [&](std::uint32_t offset) { return wideAt(t, offset) != nullptr; };
  for (std::uint32_t i = 0; i < t.layers.count; ++i) {
    QnmLayer layer;
    // Layer names are required, so kNoText fails here. The range is added in 32 bits and may end
    // exactly at the table's end: first 3 with count 2 needs 5 groups.
    if (!readLayer(t.layers, i, &layer) || !inTexts(layer.name) || !inWide(layer.wideName) ||
        std::uint32_t(layer.firstGroup) + layer.groupCount > t.groups.count)
      return false;
  }
  for (std::uint32_t i = 0; i < t.groups.count; ++i) {
    QnmCellGroup group;
    if (!readGroup(t.groups, i, &group) || (group.name != kNoText && !inTexts(group.name)) ||
        std::uint32_t(group.firstCell) + group.cellCount > t.cells.count)
      return false;
  }
  for (std::uint32_t i = 0; i < t.cells.count; ++i) {
    QnmCell cell;
    if (!readCell(t.cells, i, &cell) || (cell.name != kNoText && !inTexts(cell.name))) return false;
  }
  for (std::uint32_t i = 0; i < t.nameIndex.count; ++i)
    if (offsetAt(t.nameIndex, i) >= t.cells.count) return false;
  for (std::uint32_t i = 0; i < t.maps.count; ++i)
    if (!inTexts(offsetAt(t.maps, i))) return false;
  // A null predicate skips the value check. Unset slots (-1) pass; other values in text slots must
  // be offsets inside the text pool.
  for (std::uint32_t slot = 0; isTextSlot && slot < t.values.count; ++slot) {
    const std::int32_t value = valueAt(t, slot);
    if (isTextSlot(slot) && value != -1 && !inTexts(static_cast<std::uint32_t>(value))) return false;
  }
  return true;
}

}  // namespace kwlib::catalog
