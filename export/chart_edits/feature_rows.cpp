/*
 * Deletes many features in one go and reads the value list of one attribute. DeleteFeatureRows
 * removes each row first and then asks for the deletion of its geometry element, raising the
 * table's change counter once at the end; GetAttr20000List only reads.
 */
#include "export/chart_edits/feature_rows.h"

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_bulk_writes.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "convert/conv_callbacks.h"
#include "platform/bytes/byte_io.h"
#include "support/tool/tool_heap.h"

namespace {

constexpr std::uint32_t kDeleteUnusedElement = 15;

}  // namespace

int DeleteFeatureRows(ConversionJob& job, std::int32_t count, _chart_* chart, const std::int32_t* rows,
                      std::uint32_t* useCounts) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  if (!table || !rows) return 0;
  const chart::model::FeatureRows features(table);
  int result = 0;
  for (std::int32_t k = count - 1; k >= 0; --k) {
    ConvProgressStep(job);
    const std::int32_t row = rows[k];
    // A row that is no longer live is skipped, so a row listed twice is deleted once.
    if (!features.isLive(row)) continue;
    const bool hadGeometry = features[row].hasGeometry();
    // Taken before the row is deleted, because the element to delete afterwards can't be read from
    // a deleted row.
    const ChElementRef geometry = features[row].geometry();
    chart::model::deleteRowQuietly(chart, row, useCounts);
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
  // The data holds a 16-bit little-endian count, then the values: value 0 lies at byte 2, value 1
  // at byte 4. The cut to 255 keeps count and values within the 256 entries of out.
  std::uint32_t n = platform::bytes::loadU16le(data);
  if (n > static_cast<std::uint32_t>(kValueListMost)) n = kValueListMost;
  out[0] = static_cast<std::uint16_t>(n);
  for (std::uint32_t i = 0; i < n; ++i) out[i + 1] = platform::bytes::loadU16le(data + 2 + 2 * i);
  return kValueListAttr;
}
