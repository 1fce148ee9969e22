// The default change recorder: committed feature edits of a tracked chart
// written as object instructions.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/change_log.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/updates/change_recorders.h"
#include "chart/updates/detail/recording.h"
#include "support/dictionary/dict_handle.h"

namespace {

using chart::updates::detail::appendInstruction;
using chart::updates::detail::Instruction;
using chart::updates::detail::InstructionAttr;

constexpr std::uint32_t kFeatureLogKind = 64;
// Byte offset in the format header of the four bytes that completeIdentifier tests.
constexpr std::size_t kPlainFeatureNamesAt = 64;

// The row a deleted feature's identifier pointer stands for: a slot of the
// table, the identifier of an open edit, or the live feature carrying it.
std::int32_t rowOfIdentifier(ChFeatureTable* table, const ChFeatureId* id) {
  // The addresses are compared as integers because the identifier may lie outside the table's
  // array, where comparing the pointers themselves would have no defined order. An identifier
  // three slots past the first gives row 3.
  const auto address = reinterpret_cast<std::uintptr_t>(id);
  const auto first = reinterpret_cast<std::uintptr_t>(table->ids);
  if (table->ids && address >= first && address < first + static_cast<std::uintptr_t>(table->rowCount) * sizeof(ChFeatureId)) {
    return static_cast<std::int32_t>((address - first) / sizeof(ChFeatureId));
  }
  // If the identifier sits inside an open edit, stepping back by the member's offset gives the
  // start of that edit. The guess counts only when editOfRecord recognises it and the edit belongs
  // to this table.
  const auto* candidate = reinterpret_cast<const ChFeature*>(address - offsetof(ChFeatureEdit, id));
  if (const ChFeatureEdit* edit = chart::model::editOfRecord(candidate); edit && edit->table == table) return edit->row;
  // Last resort: a search by the identifier's value. The answer is -1 when no feature carries it.
  const ChFeature* record = ch_FindFeatureById(table, id);
  return record ? ch_FeatureRow(table, record) : -1;
}

// Translates row-based links into links by identifier. A link word holds the target row above its
// low byte: 0x00000502 means row 5 with low byte 0x02. Words without the role bit and rows past
// the table's end are dropped, so the result can be shorter than linkCount. A null list gives no
// links.
std::vector<ChUpdateLink> updateLinks(ChFeatureTable* table, const ChFeature* record, const std::uint32_t* list) {
  std::vector<ChUpdateLink> links;
  const std::uint8_t role = chart::model::updateLinkRole(table, record);
  for (std::uint32_t i = 0; list && i < record->linkCount; ++i) {
    const auto target = static_cast<std::int32_t>(list[i] >> 8);
    if (!(list[i] & role) || target >= table->rowCount) continue;
    links.push_back({static_cast<std::uint8_t>(list[i] & 0xFF), table->ids[target]});
  }
  return links;
}

// A feature without geometry kind bits has no pointers, and its geomRef is not looked at.
std::vector<ChUpdatePointer> pointersOf(_chart_* chart, const ChFeature* record) {
  if (!(record->flags & kChFeatureGeomKindMask)) return {};
  return chart::updates::detail::geometryPointers(&chart->topology, record->geomRef);
}

// Describes the whole pointer list, starting at position 0. Instruction 2, used for the old
// pointers, needs only the range: two pointers give first 0, count 2 and no entries. Other
// instructions carry the pointers as well.
void putPointers(Instruction& out, std::uint8_t instruction, const std::vector<ChUpdatePointer>& pointers) {
  out.fields.pointerInstruction = instruction;
  out.fields.pointerFirst = 0;
  out.fields.pointerCount = static_cast<std::uint16_t>(pointers.size());
  if (instruction != 2) out.pointers = pointers;
}

// Works like putPointers for links: with instruction 2 the total is written but the links
// themselves are left out.
void putLinks(Instruction& out, std::uint8_t instruction, const std::vector<ChUpdateLink>& links) {
  out.fields.linkInstruction = instruction;
  out.fields.linkFirst = 0;
  out.fields.linkTotal = static_cast<std::uint16_t>(links.size());
  if (instruction != 2) out.links = links;
}

// Copies the code and bytes of each value in list order, so the result does not depend on the
// record's list afterwards.
std::vector<InstructionAttr> attributesOf(const ChFeature* record) {
  std::vector<InstructionAttr> attrs;
  chart::model::AttrCursor cursor(ch_GetFeatureAttrList(record));
  while (cursor.next()) attrs.push_back({static_cast<std::uint16_t>(cursor.code()), {cursor.data(), cursor.data() + cursor.length()}});
  return attrs;
}

// Values of the edited list that differ from the old one (or are new), and
// size-0 entries for codes the edit removed.
std::vector<InstructionAttr> changedAttributes(const ChFeature* edited, const ChFeature* old) {
  std::vector<InstructionAttr> changes;
  for (const InstructionAttr& value : attributesOf(edited)) {
    std::uint8_t type = 0;
    const std::uint8_t* before = ch_FindAttrValue(ch_GetFeatureAttrList(old), static_cast<std::int16_t>(value.code), &type);
    // ch_FindAttrValue gives the value's address but not its length. Walking the same list until
    // the cursor stands on that address supplies it.
    chart::model::AttrCursor cursor(ch_GetFeatureAttrList(old));
    std::uint32_t length = 0;
    while (cursor.next()) {
      if (cursor.data() == before) length = cursor.length();
    }
    const bool same = before && length == value.data.size() && std::memcmp(before, value.data.data(), length) == 0;
    // A code that occurs more than once in the edited list is recorded once, with its first
    // differing value.
    const bool repeated = [&] {
      for (const InstructionAttr& change : changes) {
        if (change.code == value.code) return true;
      }
      return false;
    }();
    if (!same && !repeated) changes.push_back(value);
  }
  // Second pass, for removals. With old codes 10 and 11 and edited codes 10 and 12, where 10 is
  // unchanged, the result is 12 with its value and then 11 with no data.
  for (const InstructionAttr& value : attributesOf(old)) {
    if (!ch_FindAttrValue(ch_GetFeatureAttrList(edited), static_cast<std::int16_t>(value.code), nullptr)) {
      changes.push_back({value.code, {}});
    }
  }
  return changes;
}

// Two features without geometry are equal whatever their geomRef holds. Otherwise both the kind
// and the reference must match.
bool sameGeometry(const ChFeature* a, const ChFeature* b) {
  const std::uint32_t kindA = a->flags & kChFeatureGeomKindMask;
  return kindA == (b->flags & kChFeatureGeomKindMask) && (kindA == 0 || a->geomRef == b->geomRef);
}

// Compares the link words in order, so the same links in a different order count as a change. With
// a count of zero the lists are not consulted; with links present, a missing list on either side
// counts as different.
bool sameLinks(const ChFeatureEdit& a, const ChFeatureEdit& b) {
  if (a.record.linkCount != b.record.linkCount) return false;
  return a.record.linkCount == 0 ||
         (a.links && b.links && std::memcmp(a.links, b.links, a.record.linkCount * sizeof(std::uint32_t)) == 0);
}

void recordDeleted(_chart_* chart, const ChFeatureId* id) {
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t row = rowOfIdentifier(table, id);
  if (row < 0) return;
  // The change log gets its entry whether or not updates are being recorded; only the instruction
  // depends on that.
  ch_LogChange(&chart->topology, kFeatureLogKind, row);
  if (!chart::updates::detail::recordingUpdates(&chart->topology)) return;
  const ChFeature* record = ch_FeatureAt(table, row);
  Instruction out = chart::updates::detail::objectInstruction(table, record, row, *id, 2);
  // The deletion carries the version after the feature's present one, so a feature at version 4 is
  // deleted by an instruction with version 5. The record itself keeps its version.
  out.fields.version = static_cast<std::uint16_t>(record->version + 1);
  appendInstruction(&chart->topology, out);
}

// Charts of format type 11 may ask for identifiers made from record numbers.
void completeIdentifier(_chart_* chart, ChFeatureEdit& edit) {
  ChFeatureTable* table = chart->featureTable;
  const std::uint8_t* header = chart->formatHeader;
  if ((table->flags & kChFormatTypeMask) != kChFormatHeaderRecord || !header) return;
  const std::uint8_t* word = header + kPlainFeatureNamesAt;
  // Only four zero bytes let the identifier be replaced; testing them singly avoids any demand on
  // alignment or byte order.
  if (word[0] | word[1] | word[2] | word[3]) return;
  edit.id.agency = table->datasetParams ? table->datasetParams->agen : 0;
  edit.id.number = ch_GetFeatureUserValue(table, edit.row);
  edit.id.subdivision = 0;
  // The table's slot is written along with the edit, because updateLinks reads the identifiers of
  // link targets from the table.
  table->ids[edit.row] = edit.id;
}

void recordCreated(ChFeatureEdit& edit) {
  _chart_* chart = edit.chart;
  ChFeatureTable* table = chart->featureTable;
  ch_LogChange(&chart->topology, kFeatureLogKind, edit.row);
  if (!chart::updates::detail::recordingUpdates(&chart->topology)) return;
  // The identifier and the version must be settled before objectInstruction is called, since both
  // are handed to it, one directly and one within the record.
  completeIdentifier(chart, edit);
  edit.record.version = 1;
  Instruction out = chart::updates::detail::objectInstruction(table, &edit.record, edit.row, edit.id, 1);
  out.attrs = attributesOf(&edit.record);
  out.fields.attrCount = static_cast<std::uint16_t>(out.attrs.size());
  const std::vector<ChUpdatePointer> pointers = pointersOf(chart, &edit.record);
  // Pointer and link fields are filled only when there is something to insert; otherwise they stay
  // as objectInstruction left them.
  if (!pointers.empty()) putPointers(out, 1, pointers);
  const std::vector<ChUpdateLink> links = updateLinks(table, &edit.record, edit.links);
  if (!links.empty()) putLinks(out, 1, links);
  appendInstruction(&chart->topology, out);
}

// A modification: what went (changed attributes, the old pointers and
// links) in one instruction, what came (the new pointers and links) in a
// second, each only when it has something to say.
void recordModified(ChFeatureEdit& edit, const ChFeatureEdit& before, std::uint32_t flags) {
  _chart_* chart = edit.chart;
  ChFeatureTable* table = chart->featureTable;
  ch_LogChange(&chart->topology, kFeatureLogKind, edit.row);
  if (!chart::updates::detail::recordingUpdates(&chart->topology)) return;
  // Only what the commit will write back: attributes with flag 8, geometry
  // with flag 0x20, links always.
  const std::vector<InstructionAttr> attrs =
      (flags & kChEditAttributes) ? changedAttributes(&edit.record, &before.record) : std::vector<InstructionAttr>{};
  const bool geometryChanged = (flags & kChEditGeometry) && !sameGeometry(&edit.record, &before.record);
  const bool linksChanged = !sameLinks(edit, before);
  // An edit that changed nothing still has its log entry from above, but it writes no instruction
  // and leaves the version alone.
  if (attrs.empty() && !geometryChanged && !linksChanged) return;

  // Both sides are collected before anything is written. For parts that did not change the lists
  // stay empty, which keeps them out of the conditions below.
  const std::vector<ChUpdatePointer> oldPointers = geometryChanged ? pointersOf(chart, &before.record) : std::vector<ChUpdatePointer>{};
  const std::vector<ChUpdatePointer> newPointers = geometryChanged ? pointersOf(chart, &edit.record) : std::vector<ChUpdatePointer>{};
  const std::vector<ChUpdateLink> oldLinks = linksChanged ? updateLinks(table, &before.record, before.links) : std::vector<ChUpdateLink>{};
  const std::vector<ChUpdateLink> newLinks = linksChanged ? updateLinks(table, &edit.record, edit.links) : std::vector<ChUpdateLink>{};

  if (!attrs.empty() || !oldPointers.empty() || !oldLinks.empty()) {
    // The version is bumped before the instruction is built from the record, and once for each
    // instruction. Replacing one geometry by another gives two instructions and two bumps, while
    // changing only an attribute gives one of each.
    ch_BumpFeatureVersion(&edit.record);
    Instruction out = chart::updates::detail::objectInstruction(table, &edit.record, edit.row, edit.id, 3);
    out.attrs = attrs;
    out.fields.attrCount = static_cast<std::uint16_t>(attrs.size());
    if (!oldPointers.empty()) putPointers(out, 2, oldPointers);
    if (!oldLinks.empty()) putLinks(out, 2, oldLinks);
    appendInstruction(&chart->topology, out);
  }
  // Attributes are not repeated here, since the first instruction already carried them. A feature
  // that gains its first geometry and changes nothing else has no old pointers, so this is then
  // the only instruction.
  if (!newPointers.empty() || !newLinks.empty()) {
    ch_BumpFeatureVersion(&edit.record);
    Instruction out = chart::updates::detail::objectInstruction(table, &edit.record, edit.row, edit.id, 3);
    if (!newPointers.empty()) putPointers(out, 1, newPointers);
    if (!newLinks.empty()) putLinks(out, 1, newLinks);
    appendInstruction(&chart->topology, out);
  }
}

}  // namespace

// The arguments depend on the operation. For a deletion, told by the low three bits, first is the
// feature's identifier and second the chart. Otherwise first is the open edit and second its state
// before the edit. The answer is 0 in all cases, also when nothing could be recorded.
int ch_RecordFeatureEdit(std::uint32_t operation, void* first, void* second) {
  if (!first) return 0;
  if ((operation & 7) == kChFeatureDeleting) {
    auto* chart = static_cast<_chart_*>(second);
    if (chart && chart->featureTable) recordDeleted(chart, static_cast<const ChFeatureId*>(first));
    return 0;
  }
  auto* edit = static_cast<ChFeatureEdit*>(first);
  if (!edit->chart || !edit->chart->featureTable) return 0;
  // Creation is tested first, so a previous state passed along with it is ignored. An edit that is
  // not a creation and comes without a previous state has nothing to be compared with and is
  // passed over, without a log entry.
  if (operation & kChEditCreated) {
    recordCreated(*edit);
  } else if (second) {
    recordModified(*edit, *static_cast<const ChFeatureEdit*>(second), operation);
  }
  return 0;
}
