#include "formats/s57/feature_keys.h"

#include <algorithm>

#include "chart/model/feature_table.h"

namespace formats::s57 {

namespace {

bool isLiveRow(const ChFeatureTable& table, std::int32_t row) {
  return row >= 0 && row < table.rowCount && (table.records[row].flags & kChFeatureLive) != 0;
}

}  // namespace

std::size_t FeatureKeys::IdHash::operator()(const ChFeatureId& id) const {
  std::uint64_t key = (static_cast<std::uint64_t>(id.number) << 32) | (static_cast<std::uint64_t>(id.agency) << 16) |
                      id.subdivision;
  key ^= static_cast<std::uint64_t>(id.extra) * 0x9e3779b97f4a7c15ull;
  key ^= key >> 29;
  key *= 0xbf58476d1ce4e5b9ull;
  return static_cast<std::size_t>(key ^ (key >> 32));
}

FeatureKeys::FeatureKeys(ChFeatureTable* table) : m_table(table) { indexAll(); }

void FeatureKeys::indexAll() {
  m_byUserValue.clear();
  m_byId.clear();
  m_values.clear();
  m_valueCounts.clear();
  if (!m_table) return;
  for (std::int32_t row = 0; row < m_table->rowCount; ++row) {
    follow(row);
    if (isLiveRow(*m_table, row)) noted(row);
  }
}

void FeatureKeys::countValue(std::uint32_t value, int change) {
  if (value == 0) return;
  std::int32_t& count = m_valueCounts[value];
  count += change;
  if (count <= 0) m_valueCounts.erase(value);
}

// Takes the row's current user value into the counts.
void FeatureKeys::follow(std::int32_t row) {
  if (m_values.size() < static_cast<std::size_t>(m_table->rowCount)) {
    m_values.resize(static_cast<std::size_t>(m_table->rowCount), 0);  // grown rows start at 0
  }
  const std::uint32_t value = m_table->userValues ? m_table->userValues[row] : 0;
  std::uint32_t& seen = m_values[static_cast<std::size_t>(row)];
  if (seen == value) return;
  countValue(seen, -1);
  countValue(value, 1);
  seen = value;
}

ChFeature* FeatureKeys::create(std::uint16_t classCode, DictHandle* dictionary) {
  if (!m_table) return nullptr;
  const bool valued = m_table->userValues != nullptr;
  ChFeature* feature = valued ? ch_CreateFeatureAfter(classCode, m_table, dictionary, largestUserValue())
                              : ch_CreateFeature(classCode, m_table, dictionary);
  if (!valued && m_table->userValues) {
    indexAll();  // the table numbered all its rows
  } else if (m_table->rowCount > 0) {
    follow(m_table->rowCount - 1);  // takes in rows the table grew by
  }
  if (feature) noted(ch_FeatureRow(m_table, feature));
  return feature;
}

void FeatureKeys::noted(std::int32_t row) {
  if (!m_table || row < 0 || row >= m_table->rowCount) return;
  follow(row);
  if (const std::uint32_t value = m_values[static_cast<std::size_t>(row)]; value != 0) {
    m_byUserValue[value].add(row);
  }
  m_byId[m_table->ids[row]].add(row);
}

ChFeature* FeatureKeys::byUserValue(std::uint32_t key) const {
  if (!m_table || key == 0 || !m_table->userValues) return nullptr;
  const auto found = m_byUserValue.find(key);
  if (found == m_byUserValue.end()) return nullptr;
  const std::int32_t row = found->second.lowest(
      [&](std::int32_t at) { return isLiveRow(*m_table, at) && m_table->userValues[at] == key; });
  return row >= 0 ? &m_table->records[row] : nullptr;
}

ChFeature* FeatureKeys::byId(const ChFeatureId& id) const {
  if (!m_table) return nullptr;
  const auto found = m_byId.find(id);
  if (found == m_byId.end()) return nullptr;
  const std::int32_t row =
      found->second.lowest([&](std::int32_t at) { return isLiveRow(*m_table, at) && m_table->ids[at] == id; });
  return row >= 0 ? &m_table->records[row] : nullptr;
}

}  // namespace formats::s57
