/*
 * Moves through the cells of a map and the objects of a cell. A cell is loaded first, which also
 * sets the view's frame; an iterator is then opened on an object, and a part must be selected
 * before its runs are read. Iterators borrow the cursor's cell and its attribute buffer, so they
 * own nothing and hold good only while that cell stays loaded.
 */
#include "kwlib/workbench/cell/cell_cursor.h"

#include <cstring>

#include "kwlib/workbench/map/map_set.h"
#include "kwlib/workbench/map/qnm_map.h"

namespace kwlib::workbench {

void CellCursor_Init(CellCursor* cursor) {
  MapView_Init(&cursor->view, false);
  cursor->work.reserve(128);
  CellCursor_Reset(cursor);
}

// Zeroing the block makes the next cell with a non-zero block set the view's frame again; the view
// itself is not touched here.
void CellCursor_Reset(CellCursor* cursor) {
  cursor->cell = nullptr;
  cursor->work.clear();
  cursor->mapIndex = -1;
  cursor->slot = -1;
  cursor->mapSet = nullptr;
  std::memset(cursor->params, 0, sizeof cursor->params);
}

void CellCursor_Clear(CellCursor* cursor) {
  cursor->work.shrink_to_fit();
  CellCursor_Reset(cursor);
}

void CellCursor_Free(CellCursor* cursor) {
  CellCursor_Clear(cursor);
  MapView_Free(&cursor->view);
}

// A failed load drops the old cell but keeps the parameter block, so a later cell with the same
// frame still skips the view update.
int CellCursor_LoadCell(CellCursor* cursor, QnmMap* map, const char* member) {
  KwDataCell* cell = nullptr;
  if (!map || map->CellCache().GetCell(member, &cell) < 0) {
    cursor->cell = nullptr;
    return 0;
  }
  CellCursor_SetCell(cursor, cell);
  return 1;
}

void CellCursor_SetCell(CellCursor* cursor, KwDataCell* cell) {
  cursor->cell = cell;
  std::uint8_t block[cell::kCellParamsSize];
  cell::writeCellParams(cell->GetParameters(), block);
  // The written blocks are compared as bytes, so a change in any stored parameter counts, not only
  // in the frame values passed on below.
  if (std::memcmp(block, cursor->params, sizeof block) != 0) {
    std::memcpy(cursor->params, block, sizeof block);
    const cell::CellParams& p = cell->GetParameters();
    MapView_SetFrame(&cursor->view, p.firstAngle, p.secondAngle, p.thirdAngle, static_cast<std::uint32_t>(p.scale),
                     static_cast<std::uint32_t>(p.size));
  }
}

int CellCursor_LoadSlotCell(CellCursor* cursor, MapSet* set, std::int32_t mapIndex, std::uint32_t slot) {
  QnmValue value;
  // A slot that holds no text leaves the earlier cell loaded, while a failed load on the next line
  // drops it. The map index, set and slot change only on success.
  if (!MapSet_GetValue(set, mapIndex, slot, &value) || value.kind != kValueText) return 0;
  if (!CellCursor_LoadCell(cursor, MapSet_GetMap(set, mapIndex), value.text)) return 0;
  cursor->mapIndex = mapIndex;
  cursor->mapSet = set;
  cursor->slot = static_cast<std::int32_t>(slot);
  return 1;
}

int CellCursor_GetParameters(const CellCursor* cursor, std::uint8_t* out) {
  if (!cursor->cell) return 0;
  std::memcpy(out, cursor->params, sizeof cursor->params);
  return 1;
}

namespace {

std::uint32_t objectCountOf(const CellCursor* cursor) {
  return cursor->cell ? static_cast<std::uint32_t>(cursor->cell->GetParameters().objectCount) : 0;
}

// Part -1 means none selected, which CellObjectIter_NextPart refuses.
void fillIter(CellCursor* cursor, std::uint32_t object, CellObjectIter* out) {
  *out = {object, cursor->cell, &cursor->work, -1};
}

}  // namespace

int CellObjectIter_Open(CellCursor* cursor, std::uint32_t object, CellObjectIter* out) {
  if (!cursor->cell || object >= objectCountOf(cursor) || !cursor->cell->IsObject(object)) return 0;
  fillIter(cursor, object, out);
  return 1;
}

int CellCursor_NextObject(CellCursor* cursor, std::int32_t* object, CellObjectIter* out) {
  if (!cursor->cell) return 0;
  // 64 bits keep the step past the largest 32-bit number from overflowing. An object of 4 resumes
  // the search at 5.
  std::int64_t n = *object < 0 ? 0 : std::int64_t(*object) + 1;
  const std::uint32_t count = objectCountOf(cursor);
  while (n < count && !cursor->cell->IsObject(static_cast<std::uint32_t>(n))) ++n;
  *object = static_cast<std::int32_t>(n);
  if (n >= count) return 0;
  fillIter(cursor, static_cast<std::uint32_t>(n), out);
  return 1;
}

// The outputs are written even on failure, when the kind tells why the result is 0. A box that the
// cell leaves unset comes back null.
int CellObjectIter_GetInfo(const CellObjectIter* iter, std::int32_t* kind, std::uint32_t* partCount, CellPoint* centre,
                           const CellBox** box) {
  std::uint32_t parts = 0, flag = 0;
  CellPoint point;
  const CellBox* boxRef = nullptr;
  const int result = iter->cell ? iter->cell->GetObjectInfo(iter->object, &parts, &point, &boxRef, &flag) : 0;
  if (kind) *kind = result;
  if (partCount) *partCount = parts;
  if (centre) *centre = point;
  if (box) *box = boxRef;
  return result >= 1 && result <= 3 ? 1 : 0;
}

// The items land in the cursor's shared buffer, so reading attributes through another iterator of
// the same cursor overwrites what first points to.
int CellObjectIter_GetAttributes(const CellObjectIter* iter, std::uint16_t* classCode, std::uint32_t* count,
                                 const AttributeItem** first) {
  if (!iter->cell || !iter->work || !iter->cell->GetAttributes(iter->object, classCode, count, iter->work)) return 0;
  if (first) *first = iter->work->empty() ? nullptr : iter->work->data();
  return 1;
}

// A refused part leaves the earlier selection in force.
int CellObjectIter_SelectPart(CellObjectIter* iter, std::uint32_t part, CellBox* box, std::uint32_t* state) {
  if (!iter->cell || !iter->cell->SelectPart(iter->object, part, box)) return 0;
  if (state) *state = 0;
  iter->part = static_cast<std::int32_t>(part);
  return 1;
}

int CellObjectIter_NextPart(const CellObjectIter* iter, std::uint32_t* counter, std::uint32_t* edge,
                            std::uint32_t* flags, CellBox* box, std::uint32_t* count, const CellPoint** points,
                            const std::int16_t** heights) {
  if (!iter->cell || iter->part < 0) return 0;
  std::uint32_t edgeNumber = 0;
  if (!iter->cell->NextRun(iter->object, static_cast<std::uint32_t>(iter->part), counter, &edgeNumber, flags, box,
                           count, points))
    return 0;
  if (edge) *edge = edgeNumber;
  // Heights may be null for an edge that has none; the call still succeeds.
  if (heights) *heights = iter->cell->GetEdgeHeights(edgeNumber);
  return 1;
}

}  // namespace kwlib::workbench
