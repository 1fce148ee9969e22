// Writing held update records back into instruction form.

#include "chart/updates/update_encoding.h"

#include <cstring>
#include <new>

#include "chart/model/chart_handle.h"
#include "chart/updates/detail/instruction_form.h"

namespace {

using chart::updates::detail::Instruction;

// The instruction a held record stands for, its arrays copied.
Instruction instructionOf(const ChUpdateRecord& record) {
  Instruction out;
  out.fields = record;
  for (std::uint16_t i = 0; record.attrs && i < record.attrCount; ++i) {
    const ChUpdateAttr& attr = record.attrs[i];
    out.attrs.push_back({attr.code, attr.data ? std::vector<std::uint8_t>(attr.data, attr.data + attr.size)
                                              : std::vector<std::uint8_t>{}});
  }
  if (record.pointers) out.pointers.assign(record.pointers, record.pointers + record.pointerCount);
  if (record.links) out.links.assign(record.links, record.links + record.linkTotal);
  if (record.coords) out.coords.assign(record.coords, record.coords + record.coordCount);
  if (record.depths) out.depths.assign(record.depths, record.depths + record.coordCount);
  return out;
}

// A node modify that inserts or deletes points, starts past the first, moves
// more than one point or carries depths can only be said as a 3D edge.
bool needsPointSetLayout(const ChUpdateRecord& record) {
  if (record.kind != chart::updates::detail::kKindNode || record.instruction != chart::updates::detail::kModify) {
    return false;
  }
  return record.coordInstruction == 1 || record.coordInstruction == 2 || record.coordFirst != 0 ||
         record.coordCount > 1 || record.depths != nullptr;
}

}  // namespace

std::size_t ch_EncodeUpdateRecord(_chart_*, ChUpdateRecord* record, std::vector<std::uint8_t>& out) {
  if (!record) return out.size();
  if (needsPointSetLayout(*record)) record->kind = chart::updates::detail::kKind3DEdge;
  const std::vector<std::uint8_t> body = chart::updates::detail::encodeInstructionBody(instructionOf(*record));
  if (record->length == 0) record->length = static_cast<std::uint16_t>(body.size());
  out.push_back(record->instruction);
  out.push_back(record->kind);
  out.push_back(static_cast<std::uint8_t>(body.size()));
  out.push_back(static_cast<std::uint8_t>(body.size() >> 8));
  out.insert(out.end(), body.begin(), body.end());
  return out.size();
}

std::uint8_t* ch_EncodeUpdate(_chart_* chart, ChUpdateFile* update, std::size_t* length) {
  if (!chart || !update || !chart->topology.elementHeap) return nullptr;
  std::vector<std::uint8_t> payload;
  try {
    for (std::uint32_t i = 0; update->updateRecords && i < update->recordCount; ++i) {
      ch_EncodeUpdateRecord(chart, &update->updateRecords[i], payload);
    }
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Each record's length and its head; the block grows with what is written,
  // however large one record is.
  if (update->payloadLength == 0) update->payloadLength = static_cast<std::uint32_t>(payload.size());
  auto* block = static_cast<std::uint8_t*>(Tool_HeapAlloc(chart->topology.elementHeap, payload.size()));
  if (!block) return nullptr;
  if (!payload.empty()) std::memcpy(block, payload.data(), payload.size());
  if (length) *length = payload.size();
  return block;
}
