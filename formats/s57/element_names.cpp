#include "formats/s57/element_names.h"

#include <algorithm>
#include <cstring>

#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"

namespace formats::s57 {

namespace {

const ChIdAttrRecord* identifiersOf(const ChTopology* topology, std::uint32_t table) {
  const ChElementTables* tables = topology ? topology->tables : nullptr;
  if (!tables || !(tables->presence & kChHasIdAttrs)) return nullptr;
  return table == kChKindNode ? tables->nodes.idAttrs : tables->edges.idAttrs;
}

std::int32_t elementCount(const ChTopology* topology, std::uint32_t table) {
  return table == kChKindNode ? topology->tables->nodes.count : topology->tables->edges.count;
}

std::uint64_t recordKey(const std::uint8_t* identifier) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kRecordNameBytes; ++i) key |= static_cast<std::uint64_t>(identifier[i]) << (8 * i);
  return key;
}

}  // namespace

ElementNames::ElementNames(const ChTopology* topology) : m_topology(topology) {
  for (std::uint32_t table : {kChKindNode, kChKindEdge}) {
    if (!identifiersOf(topology, table)) continue;
    for (std::int32_t i = 1; i < elementCount(topology, table); ++i) named(table, i);
  }
}

void ElementNames::named(std::uint32_t table, std::int32_t index) {
  const ChIdAttrRecord* identifiers = identifiersOf(m_topology, table);
  if (!identifiers || index <= 0 || index >= elementCount(m_topology, table)) return;
  const std::uint8_t* id = identifiers[index].id;
  Table& names = tableOf(table);
  names.byRecord[recordKey(id)].add(index);
}

std::int32_t ElementNames::find(std::uint32_t table, const std::uint8_t* identifier, std::size_t compareBytes) const {
  if (compareBytes != kRecordNameBytes && compareBytes != kChElementIdSize) {
    const ChIdAttrRecord* record = table == kChKindNode ? ch_FindNodeIdRecord(m_topology, identifier, compareBytes)
                                                        : ch_FindEdgeIdRecord(m_topology, identifier, compareBytes);
    return record ? static_cast<std::int32_t>(record - identifiersOf(m_topology, table)) : 0;
  }
  const ChIdAttrRecord* identifiers = identifiersOf(m_topology, table);
  if (!identifiers || !identifier) return 0;
  const Table& names = tableOf(table);
  const auto found = names.byRecord.find(recordKey(identifier));
  return found == names.byRecord.end() ? 0 : firstMatch(table, found->second, identifier, compareBytes);
}

// A candidate may have died or been renamed since it was indexed.
std::int32_t ElementNames::firstMatch(std::uint32_t table, const detail::LowestFirst& candidates,
                                      const std::uint8_t* identifier, std::size_t compareBytes) const {
  const ChIdAttrRecord* identifiers = identifiersOf(m_topology, table);
  const std::int32_t count = elementCount(m_topology, table);
  const std::int32_t found = candidates.lowest([&](std::int32_t index) {
    return index < count && chart::model::isLiveElement(m_topology, table, index) &&
           std::memcmp(identifiers[index].id, identifier, compareBytes) == 0;
  });
  return found > 0 ? found : 0;
}

}  // namespace formats::s57
