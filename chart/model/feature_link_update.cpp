// The S-57 update of feature-to-feature pointers applied to a link list.

#include <algorithm>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"

namespace {

constexpr int kInsertPointers = 1;
constexpr int kDeletePointers = 2;
constexpr int kModifyPointers = 3;

}  // namespace

namespace chart::model {

// C_AGGR and C_ASSO of edition 3 dictionaries hold their members as peers.
std::uint8_t updateLinkRole(ChFeatureTable* table, const ChFeature* record) {
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(record));
  const int code = ch_GetFeatureCode(record);
  // The last digit marks the edition, so versions 3 and 13 both count as edition 3.
  const bool edition3 = Dict_GetVersion(dictionary) % 10 == 3;
  return edition3 && (code == 400 || code == 401) ? kChLinkPeer : kChLinkSlave;
}

}  // namespace chart::model

// Each change goes through insertFeatureLink and removeFeatureLinkAt, which keep the other
// features' lists in step.
int ch_UpdateFeatureLinks(std::int32_t row, int instruction, int index, int n, const std::int32_t* rows,
                          ChFeatureTable* table) {
  if (!table || row < 0 || row >= table->rowCount || index < 1 || n < 1) return -1;
  ChFeature& record = table->records[row];
  const std::uint8_t role = chart::model::updateLinkRole(table, &record);
  // Links of the role first, each group in its old order; positions count
  // within the first group.
  std::uint32_t* list = table->linkLists[row];
  // With the slave role, peer A, slave B, peer C, slave D becomes B, D, A, C and the group has 2
  // links. This precedes the range checks, so a call that returns -1 may still have reordered the
  // list.
  std::uint32_t* firstOther =
      list ? std::stable_partition(list, list + record.linkCount, [role](std::uint32_t entry) { return (entry & role) != 0; })
           : nullptr;
  const auto group = static_cast<int>(list ? firstOther - list : 0);
  const auto first = static_cast<std::uint32_t>(index - 1);
  switch (instruction) {
    case kInsertPointers:
      // One past the group is allowed and inserts behind its last link, in front of the links of
      // other roles.
      if (index > group + 1 || !rows) return -1;
      for (int k = 0, at = 0; k < n; ++k) {
        // The position advances only after a successful insert, so a refused row leaves no gap and
        // the others keep their order.
        if (chart::model::insertFeatureLink(table, row, first + static_cast<std::uint32_t>(at), rows[k], role) == 0) ++at;
      }
      return 0;
    case kDeletePointers:
      if (index + n - 1 > group) return -1;
      // The same position is used each time, because the following links move down after every
      // removal.
      for (int k = 0; k < n; ++k) chart::model::removeFeatureLinkAt(table, row, first);
      return 0;
    case kModifyPointers:
      if (index + n - 1 > group || !rows) return -1;
      for (int k = 0; k < n; ++k) {
        const std::uint32_t at = first + static_cast<std::uint32_t>(k);
        // Removing first and inserting at the same position keeps the remaining links of the group
        // in place.
        chart::model::removeFeatureLinkAt(table, row, at);
        chart::model::insertFeatureLink(table, row, at, rows[k], role);
      }
      return 0;
    // An unknown instruction changes no link, though the list has been reordered by then.
    default: return 0;
  }
}
