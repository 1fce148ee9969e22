// Parsing updates into held updates with their records.

#include <cstring>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/updates/detail/instruction_form.h"
#include "chart/updates/update_files.h"
#include "platform/bytes/byte_io.h"

namespace {

using chart::updates::detail::Instruction;

// An empty vector gives null without allocating, so null alone does not mean failure;
// storeInstruction compares it with the source's emptiness. The elements are copied with memcpy,
// so T must be trivially copyable.
template <class T>
T* heapArray(ToolHeap* heap, const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  auto* copy = static_cast<T*>(Tool_HeapAlloc(heap, values.size() * sizeof(T)));
  if (copy) std::memcpy(copy, values.data(), values.size() * sizeof(T));
  return copy;
}

// Moves the parsed arrays onto the table heap and fills the record.
bool storeInstruction(ToolHeap* heap, const Instruction& parsed, ChUpdateRecord& record) {
  // Copied first because it overwrites the entire record; done later, it would wipe the array
  // pointers set below.
  record = parsed.fields;
  if (!parsed.attrs.empty()) {
    // Zeroed so that, when one attribute's data cannot be allocated, the entries after it hold
    // null pointers instead of garbage.
    record.attrs = static_cast<ChUpdateAttr*>(Tool_HeapAllocFlags(heap, parsed.attrs.size() * sizeof(ChUpdateAttr),
                                                                  TOOL_HEAP_ZERO_MEMORY));
    if (!record.attrs) return false;
    for (std::size_t i = 0; i < parsed.attrs.size(); ++i) {
      const auto& attr = parsed.attrs[i];
      record.attrs[i].code = attr.code;
      record.attrs[i].size = static_cast<std::uint16_t>(attr.data.size());
      record.attrs[i].data = heapArray(heap, attr.data);
      if (!attr.data.empty() && !record.attrs[i].data) return false;
    }
  }
  record.pointers = heapArray(heap, parsed.pointers);
  record.links = heapArray(heap, parsed.links);
  record.coords = heapArray(heap, parsed.coords);
  record.depths = heapArray(heap, parsed.depths);
  return (parsed.pointers.empty() || record.pointers) && (parsed.links.empty() || record.links) &&
         (parsed.coords.empty() || record.coords) && (parsed.depths.empty() || record.depths);
}

// Parses the instructions of one held update from its payload.
bool parsePayload(_chart_* chart, ChUpdateFile* update, const std::uint8_t* payload, const std::uint8_t* end) {
  const std::uint32_t number = update->number;
  const std::uint32_t count = update->recordCount;
  // The declared count is saved before this reset; the loop runs by that copy, whatever happens to
  // the field while records are added.
  update->recordCount = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    payload = ch_ParseUpdateRecord(chart, number, payload, end);
    if (!payload) return false;
  }
  return true;
}

}  // namespace

// Returns the position just past the instruction, which parsePayload passes back in as the next
// start, or null on failure. The instruction is parsed in full before a record is added, so
// malformed bytes add none.
const std::uint8_t* ch_ParseUpdateRecord(_chart_* chart, std::uint32_t number, const std::uint8_t* instruction,
                                         const std::uint8_t* end) {
  if (!chart || !chart->featureTable || !instruction || !end || end < instruction) return nullptr;
  Instruction parsed;
  const std::span<const std::uint8_t> bytes(instruction, static_cast<std::size_t>(end - instruction));
  if (!chart::updates::detail::parseInstruction(bytes, parsed)) return nullptr;
  ChUpdateRecord* record = ch_AddUpdateRecord(chart, number);
  if (!record || !storeInstruction(chart->featureTable->heap, parsed, *record)) return nullptr;
  return instruction + parsed.bytes;
}

// Returns 0 when the updates were parsed, 1 when firstNumber is not the next number expected
// (nothing is parsed then), and -1 for bad arguments or a failed update.
int ch_ParseUpdates(_chart_* chart, std::int32_t count, const std::uint8_t* buffer, std::size_t size,
                    std::uint32_t firstNumber) {
  if (!chart || !chart->featureTable || firstNumber == 0) return -1;
  if (firstNumber != ch_NextUpdateNumber(chart->featureTable)) return 1;
  std::size_t at = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    // The offset never exceeds size, so the subtraction cannot wrap: with size 100 and offset 90,
    // the head must fit in 10 bytes.
    bool ok = buffer && size - at >= kChUpdateHeadBytes;
    const std::uint8_t* payload = ok ? ch_StartHeldUpdate(chart, buffer + at) : nullptr;
    ChUpdateFile* update = payload ? ch_FindUpdate(chart, firstNumber + static_cast<std::uint32_t>(i)) : nullptr;
    // The declared length is held against the bytes left after the head before it is used to form
    // the payload's end.
    ok = update && update->payloadLength <= size - at - kChUpdateHeadBytes &&
         parsePayload(chart, update, payload, payload + update->payloadLength);
    if (!ok) {
      chart::updates::dropHeldUpdates(chart);
      return -1;
    }
    // Advances by the declared length, not by what the records used up, so spare bytes at a
    // payload's end do not shift the next head.
    at += kChUpdateHeadBytes + update->payloadLength;
  }
  return 0;
}
