#include "kwlib/maptool/cell/cell_cursor.h"

#include <cstring>

#include "kwlib/maptool/cell/bcm_cell.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/maptool/map/qnm_map.h"

namespace kwlib::maptool {
namespace {

// The cell record flags of a map's cell table, or nothing beyond it.
bool cellRecord(const QnmMap* map, std::int32_t cellNumber, catalog::QnmCell* record) {
  return map && cellNumber >= 0 && catalog::readCell(map->tables().cells, static_cast<std::uint32_t>(cellNumber), record);
}

}  // namespace

void MapView_SetCellFrame(MapView* view, const CellParams& p) {
  MapView_SetFrame(view, {p.extent[2], p.extent[3]}, {p.extent[0], p.extent[1]}, p.firstAngle, p.secondAngle,
                   p.thirdAngle, p.scale, p.size);
}

void CellCursor_Init(CellCursor* cursor) {
  MapView_Init(&cursor->view);
  cursor->cell.reset();
  cursor->work.clear();
  cursor->work.reserve(128);
  cursor->complete = 0;
  cursor->catalogueValue = 0;
  cursor->cellNumber = -1;
  cursor->map = nullptr;
}

void CellCursor_Free(CellCursor* cursor) {
  cursor->cell.reset();
  cursor->work.clear();
  cursor->work.shrink_to_fit();
  MapView_Free(&cursor->view);
}

bool CellCursor_LoadMap(KwMapCatalog* catalogue, std::int32_t mapIndex, CellCursor* cursor, std::int32_t cellNumber) {
  cursor->cellNumber = -1;
  if (!catalogue || mapIndex < 0 || mapIndex >= catalogue->Count()) return false;
  QnmMap* map = catalogue->OpenMap(mapIndex);
  if (!map || map->tables().values.count == 0) return false;
  return CellCursor_OpenCell(cursor, 0, map, cellNumber);
}

bool CellCursor_OpenCell(CellCursor* cursor, std::int32_t firstReaderValue, QnmMap* map, std::int32_t cellNumber) {
  cursor->complete = 0;
  if (!map || map->tables().values.count <= 1 || map->Field(kFieldVerFormat) == -1) return false;
  cursor->cell.reset();
  catalog::QnmCell record;
  const bool hasRecord = cellRecord(map, cellNumber, &record);
  const char* name = hasRecord ? catalog::textAt(map->tables(), record.name) : nullptr;
  // The inf-router cell's member is named by the rest of its catalogue name.
  if (name && std::strncmp(name, catalog::kInfRouterPrefix, std::strlen(catalog::kInfRouterPrefix)) == 0)
    name += std::strlen(catalog::kInfRouterPrefix);
  MemberLocation location;
  if (!name || !map->FindMember(&location, name)) return false;
  std::unique_ptr<KwDataCell> cell;
  if (map->Field(kFieldVerFormat) == 1) cell = std::make_unique<CDataCellBcm>();
  else cell = std::make_unique<CDataCell>();
  CellLoadRequest request;
  request.packed = (location.flags & catalog::kCellPacked) != 0;
  request.net = true;
  request.webA = true;
  request.webB = false;
  request.cellTable = hasRecord ? &map->tables().cells : nullptr;
  request.cellIndex = static_cast<std::uint32_t>(cellNumber);
  request.recordFlag = (location.flags & kCellLoadFlag) != 0;
  request.loaderValues[0] = firstReaderValue;
  request.loaderValues[1] = cursor->catalogueValue;
  request.loaderValues[2] = cellNumber;
  request.catalogueValue = cursor->catalogueValue;
  request.name = name;
  request.offset = location.offset;
  request.size = location.size;
  request.reader = map->reader();
  if (!cell->Load(request)) return false;
  MapView_SetCellFrame(&cursor->view, *cell->GetParams());
  cursor->cell = std::move(cell);
  cursor->map = map;
  cursor->cellNumber = cellNumber;
  // A coded cell may have cleared the record's incompleteness while loading.
  const bool recordNow = cellRecord(map, cellNumber, &record);
  cursor->complete = !recordNow || (record.flags & kCellIncomplete) == 0 ? 1 : 0;
  return true;
}

bool CellObjectIter_Open(CellCursor* cursor, CellObjectIter* out, std::int32_t object) {
  if (!cursor->cell || object < 0 || object >= cursor->cell->GetParams()->objectCount ||
      !cursor->cell->ObjectExists(static_cast<std::uint32_t>(object)))
    return false;
  *out = {object, cursor->cell.get(), &cursor->work, -1};
  return true;
}

bool CellObjectIter_Next(const CellObjectIter* iter, CellCursor* cursor, CellObjectIter* out) {
  if (!cursor->cell) return false;
  catalog::QnmCell record;
  if (cellRecord(cursor->map, cursor->cellNumber, &record) && (record.flags & kCellNotLoaded)) return false;
  const std::int32_t count = cursor->cell->GetParams()->objectCount;
  std::int32_t object = iter->object < 0 ? 0 : iter->object + 1;
  while (object < count && !cursor->cell->ObjectExists(static_cast<std::uint32_t>(object))) ++object;
  if (object >= count) return false;
  *out = {object, cursor->cell.get(), &cursor->work, -1};
  return true;
}

bool CellObjectIter_GetAttributes(const CellObjectIter* iter, std::uint16_t* classCode, std::uint32_t* count,
                                  const AttributeItem** first) {
  if (!iter->cell || iter->object < 0 ||
      !iter->cell->GetAttributes(static_cast<std::uint32_t>(iter->object), classCode, count, iter->work, nullptr))
    return false;
  if (first) *first = iter->work->empty() ? nullptr : iter->work->data();
  return true;
}

bool CellObjectIter_SelectPart(CellObjectIter* iter, std::uint32_t part, CellBox* box) {
  CellBox local;
  if (!iter->cell || iter->object < 0 ||
      !iter->cell->GetPartBox(static_cast<std::uint32_t>(iter->object), part, box ? box : &local, nullptr))
    return false;
  iter->part = static_cast<std::int32_t>(part);
  return true;
}

bool CellObjectIter_ReadPart(const CellObjectIter* iter, std::uint32_t* counter, std::uint32_t* line,
                             std::uint32_t* reported, std::uint32_t* partType, CellBox* box, std::uint32_t* count,
                             const CellPoint** points, std::uint32_t* flags) {
  return iter->cell && iter->object >= 0 &&
         iter->cell->NextPart(static_cast<std::uint32_t>(iter->object), counter, line, reported, partType, box, count,
                              points, flags);
}

}  // namespace kwlib::maptool
