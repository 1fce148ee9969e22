// The updates a chart holds: appending them and their records, and finding them.

#include <cstring>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_arrays.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "platform/bytes/byte_io.h"

using chart::model::detail::resizeZeroed;

namespace {

// Gives null both for a null chart and for a chart without a feature table, so callers need a
// single test.
ChFeatureTable* tableOf(const _chart_* chart) { return chart ? chart->featureTable : nullptr; }

// Growing the array may move it, so a ChUpdateFile pointer obtained before this call must not be
// used afterwards. The count goes up only after the resize succeeds, which leaves the held updates
// as they were on failure.
ChUpdateFile* appendHeldUpdate(_chart_* chart) {
  ChFeatureTable* table = tableOf(chart);
  if (!table || !resizeZeroed(table->heap, table->heldUpdates, table->heldUpdateCount + 1)) return nullptr;
  ChUpdateFile& update = table->heldUpdates[table->heldUpdateCount++];
  update.form = kChUpdateForm;
  update.chart = chart;
  return &update;
}

}  // namespace

namespace chart::updates {

void dropHeldUpdates(_chart_* chart) {
  ChFeatureTable* table = tableOf(chart);
  if (!table) return;
  if (table->heldUpdates) Tool_HeapFree(table->heap, table->heldUpdates);
  table->heldUpdates = nullptr;
  table->heldUpdateCount = 0;
}

// Truncates by lowering the count and leaves the array allocated: with 5 held, a count of 2 keeps
// the first two. A negative count, or one not below the present count, changes nothing.
void keepHeldUpdates(_chart_* chart, std::int32_t count) {
  ChFeatureTable* table = tableOf(chart);
  if (table && count >= 0 && count < table->heldUpdateCount) table->heldUpdateCount = count;
}

}  // namespace chart::updates

ChUpdateFile* ch_NewHeldUpdate(_chart_* chart) { return appendHeldUpdate(chart); }

// The caller must supply at least kChUpdateHeadBytes readable bytes. The result points just past
// the head, where the caller goes on reading.
const std::uint8_t* ch_StartHeldUpdate(_chart_* chart, const std::uint8_t* head) {
  if (!head) return nullptr;
  platform::bytes::ByteReader in(std::span<const std::uint8_t>(head, kChUpdateHeadBytes));
  const std::uint16_t form = in.u16le();
  // Tested before anything is appended, so a head of another form leaves no entry behind.
  if (form != kChUpdateForm) return nullptr;
  ChUpdateFile* update = appendHeldUpdate(chart);
  if (!update) return nullptr;
  // The reader moves forward with each call, so these reads must stay in the order of the fields
  // in the head.
  update->number = in.u16le();
  update->edition = in.u32le();
  update->issueDate = in.u32le();
  update->payloadLength = in.u32le();
  update->recordCount = in.u32le();
  update->payloadCrc = in.u32le();
  update->reserved = in.u32le();
  update->origin = kChUpdateOriginFile;
  return head + kChUpdateHeadBytes;
}

ChUpdateRecord* ch_AddUpdateRecord(_chart_* chart, std::uint32_t number) {
  ChUpdateFile* update = ch_FindUpdate(chart, number);
  if (!update) return nullptr;
  ToolHeap* heap = chart->featureTable->heap;
  // The resize takes a signed 32-bit count, and one more than 0x7FFFFFFF would overflow it.
  if (update->recordCount >= 0x7FFFFFFF ||
      !resizeZeroed(heap, update->updateRecords, static_cast<std::int32_t>(update->recordCount) + 1)) {
    return nullptr;
  }
  return &update->updateRecords[update->recordCount++];
}

std::int32_t ch_UpdateCount(const _chart_* chart) {
  const ChFeatureTable* table = tableOf(chart);
  return table ? table->heldUpdateCount : 0;
}

// When two held updates share a number, the one appended first is found, and ch_AddUpdateRecord
// then adds to that one.
ChUpdateFile* ch_FindUpdate(_chart_* chart, std::uint32_t number) {
  ChFeatureTable* table = tableOf(chart);
  for (std::int32_t i = 0; table && i < table->heldUpdateCount; ++i) {
    if (table->heldUpdates[i].number == number) return &table->heldUpdates[i];
  }
  return nullptr;
}

// Counts from 1: i = 1 gives updateRecords[0], and 0 is refused. The array is tested as well
// because recordCount may come from a file head.
ChUpdateRecord* ch_UpdateRecord(ChUpdateFile* update, std::uint32_t i) {
  if (!update || i == 0 || i > update->recordCount || !update->updateRecords) return nullptr;
  return &update->updateRecords[i - 1];
}

// Pass null to get the first record, then the record last returned, until null comes back. The
// record must belong to this update, since its position is found by pointer subtraction.
ChUpdateRecord* ch_NextHeldUpdateRecord(ChUpdateFile* update, ChUpdateRecord* record) {
  if (!update || !update->updateRecords || update->recordCount == 0) return nullptr;
  if (!record) return update->updateRecords;
  const auto next = static_cast<std::size_t>(record - update->updateRecords) + 1;
  return next < update->recordCount ? &update->updateRecords[next] : nullptr;
}
