#pragma once
// The workbench's cell cursor: loads one cell of a map at a time through the
// map's cell cache, keeps a map view set to the cell's frame, and hands out
// object iterators that read kinds, boxes, parts, runs and attributes.

#include <cstdint>
#include <vector>

#include "kwlib/cell/cell_params.h"
#include "kwlib/workbench/cell/data_cell.h"
#include "kwlib/workbench/view/map_view.h"

namespace kwlib::workbench {

class QnmMap;

struct MapSet;

struct CellCursor {
  MapView view;
  KwDataCell* cell = nullptr;  // belongs to the map's cell cache (or to the caller of CellCursor_SetCell)
  std::vector<AttributeItem> work;
  std::int32_t mapIndex = -1;
  MapSet* mapSet = nullptr;
  std::int32_t slot = -1;
  std::uint8_t params[cell::kCellParamsSize] = {};
};

struct CellObjectIter {
  std::uint32_t object = 0;
  KwDataCell* cell = nullptr;
  std::vector<AttributeItem>* work = nullptr;
  std::int32_t part = -1;
};

void CellCursor_Init(CellCursor* cursor);
void CellCursor_Reset(CellCursor* cursor);
void CellCursor_Clear(CellCursor* cursor);
void CellCursor_Free(CellCursor* cursor);
// Loads the member's cell; the view's frame is set again only when the
// cell's parameter block differs from the last one.
int CellCursor_LoadCell(CellCursor* cursor, QnmMap* map, const char* member);
// Points the cursor at a cell the caller keeps (one opened outside any map's
// cache), its view set as CellCursor_LoadCell sets it.
void CellCursor_SetCell(CellCursor* cursor, KwDataCell* cell);
// Loads the cell named by a text slot of a map of the set.
int CellCursor_LoadSlotCell(CellCursor* cursor, MapSet* set, std::int32_t mapIndex, std::uint32_t slot);
int CellCursor_GetParameters(const CellCursor* cursor, std::uint8_t* out);
int CellObjectIter_Open(CellCursor* cursor, std::uint32_t object, CellObjectIter* out);
// From -1 the walk starts at object 0; refused objects are passed over.
int CellCursor_NextObject(CellCursor* cursor, std::int32_t* object, CellObjectIter* out);
int CellObjectIter_GetInfo(const CellObjectIter* iter, std::int32_t* kind, std::uint32_t* partCount, CellPoint* centre,
                           const CellBox** box);
int CellObjectIter_GetAttributes(const CellObjectIter* iter, std::uint16_t* classCode, std::uint32_t* count,
                                 const AttributeItem** first);
int CellObjectIter_SelectPart(CellObjectIter* iter, std::uint32_t part, CellBox* box, std::uint32_t* state);
int CellObjectIter_NextPart(const CellObjectIter* iter, std::uint32_t* counter, std::uint32_t* edge,
                            std::uint32_t* flags, CellBox* box, std::uint32_t* count, const CellPoint** points,
                            const std::int16_t** heights);

}  // namespace kwlib::workbench
