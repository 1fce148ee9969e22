/*
 * Finds features by user value and by identifier while a cell loads, and hands the engine the
 * largest user value when a feature is made. Two hash maps lead from a key to the rows it was
 * noted on; beside them, the last seen value of each row and a count per value keep the largest at
 * hand. A changed key leaves its old entry in the map, so both lookups test their candidates
 * against the table. A row is found under a new key only after it has been noted.
 */
#include "formats/s57/feature_keys.h"

#include <algorithm>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"

namespace formats::s57 {

namespace {

bool isLiveRow(const ChFeatureTable& table, std::int32_t row) { return chart::model::FeatureRows(&table).isLive(row); }

}  // namespace

std::size_t FeatureKeys::IdHash::operator()(const ChFeatureId& id) const {
  // The three parts fill separate bits: number 1, agency 2 and subdivision 3 give
  // 0x0000000100020003. The steps after that spread them, so that identifiers differing only in
  // the high half still differ in the low bits.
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
  for (std::int32_t row = 0; row < chart::model::FeatureRows(m_table).rowCount(); ++row) {
    // Rows that are not live are followed too, so their values count towards the largest, but they
    // are not entered for lookup.
    follow(row);
    if (isLiveRow(*m_table, row)) noted(row);
  }
}

void FeatureKeys::countValue(std::uint32_t value, int change) {
  if (value == 0) return;
  std::int32_t& count = m_valueCounts[value];
  count += change;
  // Values that no row holds must leave the map, because largestUserValue takes its last key.
  if (count <= 0) m_valueCounts.erase(value);
}

// Takes the row's current user value into the counts.
void FeatureKeys::follow(std::int32_t row) {
  const chart::model::FeatureRows rows(m_table);
  if (m_values.size() < static_cast<std::size_t>(rows.rowCount())) {
    m_values.resize(static_cast<std::size_t>(rows.rowCount()), 0);  // grown rows start at 0
  }
  const std::uint32_t value = rows.userValue(row);
  std::uint32_t& seen = m_values[static_cast<std::size_t>(row)];
  // Makes repeated calls harmless. When a row goes from 7 to 9, the count of 7 drops by one and
  // that of 9 rises by one.
  if (seen == value) return;
  countValue(seen, -1);
  countValue(value, 1);
  seen = value;
}

ChFeature* FeatureKeys::create(std::uint16_t classCode, DictHandle* dictionary) {
  if (!m_table) return nullptr;
  const chart::model::FeatureRows rows(m_table);
  // Asked before the call, because creating a feature may itself give the table its user values;
  // the cached largest is passed on only when there are values already.
  const bool valued = rows.hasUserValues();
  ChFeature* feature = valued ? ch_CreateFeatureAfter(classCode, m_table, dictionary, largestUserValue())
                              : ch_CreateFeature(classCode, m_table, dictionary);
  if (!valued && rows.hasUserValues()) {
    indexAll();  // the table numbered all its rows
  } else if (rows.rowCount() > 0) {
    follow(rows.rowCount() - 1);  // takes in rows the table grew by
  }
  if (feature) noted(ch_FeatureRow(m_table, feature));
  return feature;
}

void FeatureKeys::noted(std::int32_t row) {
  if (!m_table || !chart::model::FeatureRows(m_table).contains(row)) return;
  follow(row);
  // Rows are added and not taken out. Several rows may share a key, and the lookups then give the
  // lowest one that still fits.
  if (const std::uint32_t value = m_values[static_cast<std::size_t>(row)]; value != 0) {
    m_byUserValue[value].add(row);
  }
  if (const ChFeatureId* id = chart::model::FeatureRows(m_table).id(row)) m_byId[*id].add(row);
}

ChFeature* FeatureKeys::byUserValue(std::uint32_t key) const {
  const chart::model::FeatureRows rows(m_table);
  if (!m_table || key == 0 || !rows.hasUserValues()) return nullptr;
  const auto found = m_byUserValue.find(key);
  if (found == m_byUserValue.end()) return nullptr;
  // An entry may be out of date, so the row must be live and still hold the key.
  const std::int32_t row = found->second.lowest(
      [&](std::int32_t at) { return rows.isLive(at) && rows.userValue(at) == key; });
  return row >= 0 ? ch_FeatureAt(m_table, row) : nullptr;
}

ChFeature* FeatureKeys::byId(const ChFeatureId& id) const {
  if (!m_table) return nullptr;
  const auto found = m_byId.find(id);
  if (found == m_byId.end()) return nullptr;
  const chart::model::FeatureRows rows(m_table);
  const std::int32_t row = found->second.lowest([&](std::int32_t at) { return rows.isLive(at) && *rows.id(at) == id; });
  return row >= 0 ? ch_FeatureAt(m_table, row) : nullptr;
}

}  // namespace formats::s57
