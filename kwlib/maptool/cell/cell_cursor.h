#pragma once
// The map tool's cell cursor: a map view set to the current cell, the cell
// (owned; plain or coded by the map's format value) and the work array of
// attribute records, with an object iterator over the loaded cell.

#include <cstdint>
#include <memory>
#include <vector>

#include "kwlib/maptool/cell/data_cell.h"
#include "kwlib/maptool/view/map_view.h"

namespace kwlib::maptool {

class KwMapCatalog;
class QnmMap;

struct CellCursor {
  MapView view;
  std::unique_ptr<KwDataCell> cell;
  std::vector<AttributeItem> work;
  std::uint32_t complete = 0;
  std::int32_t catalogueValue = 0;
  std::int32_t cellNumber = -1;
  const QnmMap* map = nullptr;
};

struct CellObjectIter {
  std::int32_t object = -1;
  KwDataCell* cell = nullptr;
  std::vector<AttributeItem>* work = nullptr;
  std::int32_t part = -1;
};

// Cell-record flag bits: 12 the cell is not fully loaded; 12 to 14 any
// incompleteness; 13 passed on to the cell's load.
inline constexpr std::uint32_t kCellNotLoaded = 0x1000;
inline constexpr std::uint32_t kCellIncomplete = 0x7000;
inline constexpr std::uint32_t kCellLoadFlag = 0x2000;

// Sets a view to a cell: its box as the device rectangle, its angles, scale
// and unit size.
void MapView_SetCellFrame(MapView* view, const CellParams& params);

void CellCursor_Init(CellCursor* cursor);
void CellCursor_Free(CellCursor* cursor);
bool CellCursor_LoadMap(KwMapCatalog* catalogue, std::int32_t mapIndex, CellCursor* cursor, std::int32_t cellNumber);
bool CellCursor_OpenCell(CellCursor* cursor, std::int32_t firstReaderValue, QnmMap* map, std::int32_t cellNumber);
bool CellObjectIter_Open(CellCursor* cursor, CellObjectIter* out, std::int32_t object);
// From -1 the walk starts at 0; objects that do not exist are passed over.
bool CellObjectIter_Next(const CellObjectIter* iter, CellCursor* cursor, CellObjectIter* out);
bool CellObjectIter_GetAttributes(const CellObjectIter* iter, std::uint16_t* classCode, std::uint32_t* count,
                                  const AttributeItem** first);
bool CellObjectIter_SelectPart(CellObjectIter* iter, std::uint32_t part, CellBox* box);
bool CellObjectIter_ReadPart(const CellObjectIter* iter, std::uint32_t* counter, std::uint32_t* line,
                             std::uint32_t* reported, std::uint32_t* partType, CellBox* box, std::uint32_t* count,
                             const CellPoint** points, std::uint32_t* flags);

}  // namespace kwlib::maptool
