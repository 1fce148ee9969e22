// The chart editor's source index and protected flag on the elements of its
// edit chart. They reuse the identifier record (nodes, edges) and the side
// record (lines, areas): an edit chart is never stored, so the S-57 identity
// those bytes carry elsewhere has no meaning there.


#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "platform/bytes/byte_io.h"

namespace {

// Side records keep the flag where identifier records have it.
constexpr std::size_t kSideFlagAt = kChElementIdSize;
static_assert(kSideFlagAt < kChSideRecordSize);

// Where the two marks of an element sit.
struct Marks {
  std::uint8_t* source = nullptr;  // 4 bytes
  std::uint8_t* flag = nullptr;
};

// The marks of a live element; none (with the status) otherwise.
Marks markBytes(const ChTopology* topology, std::uint32_t kind, std::int32_t index, int* status) {
  ChElementTables* t = topology ? topology->tables : nullptr;
  if (!t || !(t->presence & kChHasIdAttrs)) {
    *status = CH_BAD_TABLES;
    return {};
  }
  const std::uint32_t table = chart::model::tableKind(kind);
  if (table == 0) {
    *status = CH_WRONG_KIND;
    return {};
  }
  *status = chart::model::checkElementIndex(topology, table, index);
  if (*status != CH_OK) return {};
  switch (table) {
    case kChKindNode: return {t->nodes.idAttrs[index].id, &t->nodes.idAttrs[index].flag};
    case kChKindEdge: return {t->edges.idAttrs[index].id, &t->edges.idAttrs[index].flag};
    case kChKindLine: return {t->lines.side[index].bytes, &t->lines.side[index].bytes[kSideFlagAt]};
    default: return {t->areas.side[index].bytes, &t->areas.side[index].bytes[kSideFlagAt]};
  }
}

}  // namespace

int ch_SetSourceIndex(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t source) {
  int status = CH_OK;
  if (const Marks marks = markBytes(topology, kind, index, &status); marks.source) {
    platform::bytes::storeU32le(marks.source, source);
  }
  return status;
}

int ch_GetSourceIndex(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint32_t* source) {
  int status = CH_OK;
  const Marks marks = markBytes(topology, kind, index, &status);
  if (source) *source = marks.source ? platform::bytes::loadU32le(marks.source) : 0;
  return status;
}

int ch_SetProtectedFlag(ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t flag) {
  int status = CH_OK;
  if (const Marks marks = markBytes(topology, kind, index, &status); marks.flag) *marks.flag = flag;
  return status;
}

int ch_GetProtectedFlag(const ChTopology* topology, std::uint32_t kind, std::int32_t index, std::uint8_t* flag) {
  int status = CH_OK;
  const Marks marks = markBytes(topology, kind, index, &status);
  if (flag) *flag = marks.flag ? *marks.flag : 0;
  return status;
}

std::int32_t ch_FindBySourceIndex(const ChTopology* topology, std::uint32_t kind, std::uint32_t source) {
  const ChElementTables* t = topology ? topology->tables : nullptr;
  const std::uint32_t table = chart::model::tableKind(kind);
  if (!t || !(t->presence & kChHasIdAttrs) || table == 0 || source == 0) return 0;
  std::int32_t count = 0;
  switch (table) {
    case kChKindNode: count = t->nodes.count; break;
    case kChKindEdge: count = t->edges.count; break;
    case kChKindLine: count = t->lines.count; break;
    default: count = t->areas.count; break;
  }
  // Mirrors made later sit higher, and the newest mirror of a source wins.
  for (std::int32_t index = count - 1; index >= 1; --index) {
    std::uint32_t found = 0;
    if (ch_GetSourceIndex(topology, table, index, &found) == CH_OK && found == source) return index;
  }
  return 0;
}
