/*
 * Finds nodes and edges by identifier through a hash index instead of a walk over the tables.
 * Construction indexes the elements already present, and later ones are added once their
 * identifier is set. Entries are not removed, so a lookup takes the candidates under the name's
 * key and tests them against the topology as it is now.
 */
#include "formats/s57/element_names.h"

#include <algorithm>
#include <cstring>

#include "chart/model/element_ids.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"

namespace formats::s57 {

namespace {

// Whether the tables hold identifiers for the kind (nodes or edges).
bool hasIdentifiers(const ChTopology* topology, std::uint32_t table) {
  // The topology as a whole is asked before the table of the kind.
  const chart::model::Elements elements(topology);
  if (!elements.hasIdentifiers()) return false;
  return table == kChKindNode ? elements.nodes().hasIdentifiers() : elements.edges().hasIdentifiers();
}

// The element's 10-byte identifier; the kind must have identifiers.
const std::uint8_t* identifierOf(const ChTopology* topology, std::uint32_t table, std::int32_t index) {
  const chart::model::Elements elements(topology);
  return table == kChKindNode ? elements.nodes().identifier(index) : elements.edges().identifier(index);
}

// Index 0 stands for no element, so valid indices run from 1 to the count less one.
std::int32_t elementCount(const ChTopology* topology, std::uint32_t table) {
  return chart::model::Elements(topology).count(table);
}

// Packs the five name bytes into the low 40 bits, first byte lowest: 120, 1, 0, 0, 0 gives 120 +
// 256 = 376. Different names cannot share a key.
std::uint64_t recordKey(const std::uint8_t* identifier) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < kRecordNameBytes; ++i) key |= static_cast<std::uint64_t>(identifier[i]) << (8 * i);
  return key;
}

}  // namespace

ElementNames::ElementNames(const ChTopology* topology) : m_topology(topology) {
  for (std::uint32_t table : {kChKindNode, kChKindEdge}) {
    if (!hasIdentifiers(topology, table)) continue;
    for (std::int32_t i = 1; i < elementCount(topology, table); ++i) named(table, i);
  }
}

// Reads the identifier from the topology, so it must be written there before the call. An index
// out of range is ignored.
void ElementNames::named(std::uint32_t table, std::int32_t index) {
  if (!hasIdentifiers(m_topology, table) || index <= 0 || index >= elementCount(m_topology, table)) return;
  const std::uint8_t* id = identifierOf(m_topology, table, index);
  Table& names = tableOf(table);
  names.byRecord[recordKey(id)].add(index);
}

std::int32_t ElementNames::find(std::uint32_t table, const std::uint8_t* identifier, std::size_t compareBytes) const {
  // The key needs exactly the first five bytes. A ten-byte comparison uses the same key and leaves
  // the other five to the candidate test.
  if (compareBytes != kRecordNameBytes && compareBytes != kChElementIdSize) {
    return chart::model::findElementByIdBytes(m_topology, table, identifier, compareBytes);
  }
  if (!hasIdentifiers(m_topology, table) || !identifier) return 0;
  const Table& names = tableOf(table);
  const auto found = names.byRecord.find(recordKey(identifier));
  return found == names.byRecord.end() ? 0 : firstMatch(table, found->second, identifier, compareBytes);
}

// A candidate may have died or been renamed since it was indexed.
std::int32_t ElementNames::firstMatch(std::uint32_t table, const detail::LowestFirst& candidates,
                                      const std::uint8_t* identifier, std::size_t compareBytes) const {
  const std::int32_t count = elementCount(m_topology, table);
  const std::int32_t found = candidates.lowest([&](std::int32_t index) {
    // The bound is tested first, as the table may have shrunk since indexing and the other two
    // tests read the element's row.
    return index < count && chart::model::isLiveElement(m_topology, table, index) &&
           std::memcmp(identifierOf(m_topology, table, index), identifier, compareBytes) == 0;
  });
  return found > 0 ? found : 0;
}

}  // namespace formats::s57
