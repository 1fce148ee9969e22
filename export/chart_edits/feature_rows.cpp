#include "export/chart_edits/feature_rows.h"

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "convert/conv_callbacks.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::uint32_t kDeleteUnusedElement = 15;

bool liveRow(const ChFeatureTable& table, std::int32_t row) {
  return row >= 0 && row < table.rowCount && (table.records[row].flags & kChFeatureLive);
}

void removeLinks(ChFeatureTable* table, std::int32_t row) {
  ChFeature& record = table->records[row];
  while (record.linkCount != 0 && table->linkLists[row]) {
    const std::uint32_t entry = table->linkLists[row][0];
    const int status = ch_RemoveFeatureLink(row, static_cast<std::int32_t>(entry >> 8),
                                            static_cast<std::uint8_t>(entry & 0xFF), table);
    if (status != 0 && status != 2) break;
  }
}

// A block of this object alone is freed; a shared one loses a user.
void releaseBlock(ChFeatureTable* table, ChAttrBlock* block, std::uint32_t* useCounts) {
  if (!block) return;
  const std::int32_t index = static_cast<std::int32_t>(block - table->blocks);
  const bool shared = useCounts ? useCounts[index] > 1 : ch_IsAttrBlockShared(table, block) != 0;
  if (shared) {
    if (useCounts) --useCounts[index];
    if (std::uint32_t* stored = chart::model::storedUseCount(table, block); stored && *stored > 0) --*stored;
    return;
  }
  if (useCounts) useCounts[index] = 0;
  if (block->list) Tool_HeapFree(table->heap, block->list);
  *block = ChAttrBlock{};
  if (index < table->freeBlockHint) table->freeBlockHint = index;
}

}  // namespace

std::uint32_t* CountAttrBlockUse(ToolHeap* heap, const ChFeatureTable* table) {
  if (!heap || !table || table->blockCount <= 0) return nullptr;
  auto* counts =
      static_cast<std::uint32_t*>(Tool_HeapCalloc(heap, static_cast<std::size_t>(table->blockCount), sizeof(std::uint32_t)));
  if (!counts) return nullptr;
  for (std::int32_t row = 0; row < table->rowCount; ++row) {
    const ChFeature& record = table->records[row];
    if (!(record.flags & kChFeatureLive) || !record.block) continue;
    const std::ptrdiff_t index = record.block - table->blocks;
    if (index >= 0 && index < table->blockCount) ++counts[index];
  }
  return counts;
}

int DeleteFeatureRows(ConversionJob& job, std::int32_t count, _chart_* chart, const std::int32_t* rows,
                      std::uint32_t* useCounts) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || !rows) return 0;
  int result = 0;
  for (std::int32_t k = count - 1; k >= 0; --k) {
    ConvProgressStep(job);
    const std::int32_t row = rows[k];
    if (!liveRow(*table, row)) continue;
    ChFeature& record = table->records[row];
    const bool hadGeometry = (record.flags & kChFeatureGeomKindMask) != 0;
    const ChElementRef geometry = record.geomRef;
    if (hadGeometry) ch_UnlinkFeatureGeometry(&record, nullptr, chart);
    removeLinks(table, row);
    releaseBlock(table, record.block, useCounts);
    if (row < table->freeRowHint) table->freeRowHint = row;
    table->ids[row] = ChFeatureId{};
    record = ChFeature{};
    --table->liveCount;
    if (hadGeometry)
      result = ch_DeleteElement(&chart->topology, geometry & 0x0F, chRefIndex(geometry), kDeleteUnusedElement);
  }
  ++table->changeCounter;
  return result;
}

int GetAttr20000List(const ChFeature* object, const ChFeatureTable* table, std::uint16_t out[256]) {
  if (!object || !table) return 0;
  const DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(object));
  const std::uint8_t* data =
      ch_GetFeatureAttr(object, static_cast<std::int16_t>(kValueListAttr), dictionary, nullptr, nullptr);
  if (!data) return 0;
  std::uint32_t n = platform::bytes::loadU16le(data);
  if (n > static_cast<std::uint32_t>(kValueListMost)) n = kValueListMost;
  out[0] = static_cast<std::uint16_t>(n);
  for (std::uint32_t i = 0; i < n; ++i) out[i + 1] = platform::bytes::loadU16le(data + 2 + 2 * i);
  return kValueListAttr;
}
