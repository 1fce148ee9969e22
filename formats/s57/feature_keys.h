#pragma once
// Features by record number and by identifier while a cell loads. The chart
// engine finds a feature by either, and picks the next user value, by
// walking every row; a cell checks each new feature's record number and
// identifier against those before it, so a load would be quadratic in its
// features. The index keeps, for each key, the rows it was seen on (lowest
// first) and checks each candidate as the engine would (live, key still
// equal), so it gives the engine's answers as long as every feature made or
// renamed during the load is made through `create` and passed to `noted`.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "chart/model/feature_types.h"
#include "formats/s57/detail/lowest_first.h"

class DictHandle;

namespace formats::s57 {

class FeatureKeys {
 public:
  // Indexes the rows the table holds already.
  explicit FeatureKeys(ChFeatureTable* table);

  // A new feature as ch_CreateFeature makes it (the same row, block and
  // user value), entered in the index; null when that fails.
  ChFeature* create(std::uint16_t classCode, DictHandle* dictionary);
  // After the row's identifier or user value was set.
  void noted(std::int32_t row);

  // As ch_FindFeatureByUserValue and ch_FindFeatureById.
  ChFeature* byUserValue(std::uint32_t key) const;
  ChFeature* byId(const ChFeatureId& id) const;

 private:
  struct IdHash {
    std::size_t operator()(const ChFeatureId& id) const;
  };
  void indexAll();
  void follow(std::int32_t row);
  void countValue(std::uint32_t value, int change);
  std::uint32_t largestUserValue() const { return m_valueCounts.empty() ? 0 : m_valueCounts.rbegin()->first; }

  ChFeatureTable* m_table;
  // The keys' entries, two for nearly every feature of the load, come from
  // one pool that goes with the index: they are only dropped all at once.
  std::pmr::monotonic_buffer_resource m_keyPool;
  std::pmr::unordered_map<std::uint32_t, detail::LowestFirst> m_byUserValue{&m_keyPool};
  std::pmr::unordered_map<ChFeatureId, detail::LowestFirst, IdHash> m_byId{&m_keyPool};
  // Every row's user value as last seen, and how many rows hold each
  // non-zero value: the largest gives the next user value.
  std::vector<std::uint32_t> m_values;
  std::map<std::uint32_t, std::int32_t> m_valueCounts;
};

}  // namespace formats::s57
