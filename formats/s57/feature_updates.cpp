// FRID, FOID, ATTF/NATF, FSPC/FSPT and FFPC/FFPT of an S-57 update record
// into a held update record of the chart. FSPC and FFPC (b11,b12,b12):
// update instruction, index of the first pointer, number of pointers.

#include <cstdio>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/updates/update_run_index.h"
#include "chart/updates/update_files.h"
#include "formats/s57/attribute_values.h"
#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57/update_context.h"
#include "formats/s57log/s57_log.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/tool_heap.h"

namespace formats::s57 {

namespace {

constexpr std::uint8_t kFeatureRecordName = 100;
// RCNM 1 byte, RCID 4, PRIM 1, GRUP 1, OBJL 2, RVER 2 and RUIN 1 make 12, and the field terminator
// makes 13.
constexpr std::size_t kFeatureIdLength = 13;
// AGEN 2 bytes, FIDN 4 and FIDS 2 make 8, plus the field terminator.
constexpr std::size_t kFeatureObjectIdLength = 9;
constexpr std::size_t kUpdateControlLength = 6;
// RCNM 1 byte, the record number 4, then ORNT, USAG and MASK with 1 each.
constexpr std::size_t kSpatialPointerLength = 8;
// One link has 9 fixed bytes (2 + 4 + 2 + 1) and a comment text; an empty comment still needs one
// terminator, hence 10.
constexpr std::size_t kShortestLinkField = 10;
constexpr std::uint32_t kLastFeatureRcid = 4294967294u;
constexpr std::uint32_t kReservedIdNumber = 4294967294u;
constexpr std::uint16_t kReservedIdSubdivision = 65534;
constexpr std::uint8_t kPrimitiveNone = 255;
constexpr std::uint8_t kLineFeature = 2;
// The same numbers serve RUIN and the instruction byte of FSPC and FFPC, so all three are stored
// in the held record without conversion.
constexpr std::uint8_t kHeldInsert = 1;
constexpr std::uint8_t kHeldDelete = 2;
constexpr std::uint8_t kHeldModify = 3;
constexpr std::uint8_t kHeldFeatureKind = 64;
// Mark bytes of held spatial pointers.
constexpr std::uint8_t kMarkNode = 1;
constexpr std::uint8_t kMarkEdge = 2;
// The flags below are bits that are or-ed onto the node or edge value, so they must stay clear of
// the two low bits.
constexpr std::uint8_t kMarkReversed = 0x10;
constexpr std::uint8_t kMarkTruncated = 0x20;
constexpr std::uint8_t kMarkMasked = 0x40;
constexpr std::uint8_t kMarkInterior = 0x80;
constexpr std::uint8_t kUpdateIsolatedNode = 110;
constexpr std::uint8_t kUpdateConnectedNode = 120;
constexpr std::uint8_t kUpdateEdgeName = 130;
// ORNT, USAG and MASK of spatial pointers.
constexpr std::uint8_t kOrientForward = 1;
constexpr std::uint8_t kOrientReverse = 2;
constexpr std::uint8_t kUsageExterior = 1;
constexpr std::uint8_t kUsageInterior = 2;
constexpr std::uint8_t kUsageTruncated = 3;
constexpr std::uint8_t kMaskMask = 1;
constexpr std::uint8_t kMaskShow = 2;

std::string formatted(const char* format, unsigned long a, unsigned long b = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// Passed to checkFieldTags, which only reports a refused tag: a record with a foreign field is
// still read.
bool updateFieldAllowed(const std::string& tag) {
  return Iso8211_IsTag(tag, "FRID") || Iso8211_IsTag(tag, "FOID") || Iso8211_IsTag(tag, "ATTF") ||
         Iso8211_IsTag(tag, "NATF") || Iso8211_IsTag(tag, "FFPC") || Iso8211_IsTag(tag, "FFPT") ||
         Iso8211_IsTag(tag, "FSPC") || Iso8211_IsTag(tag, "FSPT");
}

// Without the field the numbers stay zero, so callers test present before they use any of them.
struct UpdateControl {
  bool present = false;
  std::uint8_t instruction = 0;
  std::uint16_t index = 0;
  std::uint16_t count = 0;
};

// FSPC or FFPC: false (message 54 with the tag pending) for another length.
bool readUpdateControl(const Iso8211Record& record, const char* tag, UpdateControl& control) {
  const Iso8211DirEntry* field = Iso8211_FindField(tag, &record);
  // A missing field is no error here. Whether one was needed depends on RUIN and on the pointer
  // fields, which the caller knows.
  if (!field) return true;
  // The three values take 1 + 2 + 2 = 5 bytes, so either accepted length holds them whole and the
  // reads below stay inside the field.
  if (static_cast<std::size_t>(field->length) != kUpdateControlLength + 1 &&
      static_cast<std::size_t>(field->length) != kUpdateControlLength) {
    S57Log_SetError(kMsgBadFrid, tag, 0);
    return false;
  }
  FieldReader reader(record.fieldBytes(*field), kUpdateControlLength);
  control.present = true;
  control.instruction = reader.b11();
  control.index = reader.b12();
  control.count = reader.b12();
  return true;
}

// The mark byte of one FSPT pointer; false ends the record (the message is pending).
bool spatialMark(std::uint8_t rcnm, std::uint8_t ornt, std::uint8_t usag,
                 std::uint8_t mask, std::uint8_t primitive, std::uint8_t& mark) {
  // A node takes neither orientation, usage nor mask, and a violation ends the record. For an
  // edge, bad values only leave a message pending and the pointer is kept, so after true the
  // caller still has to report what is pending.
  if (rcnm == kUpdateIsolatedNode || rcnm == kUpdateConnectedNode) {
    if (ornt != detail::kNotRelevant || usag != detail::kNotRelevant) {
      S57Log_SetError(kMsgBadOrientationOrUsage, nullptr, 10);
      return false;
    }
    if (mask != detail::kNotRelevant) {
      S57Log_SetError(kMsgBadMask, nullptr, 10);
      return false;
    }
    mark = kMarkNode;
    return true;
  }
  if (rcnm != kUpdateEdgeName) {
    S57Log_SetError(kMsgBadSpatialName, nullptr, 0);
    return false;
  }
  // For an area edge with ORNT 2, USAG 2 and MASK 1 the mark grows from 0x02 to 0x12, 0x92 and
  // finally 0xD2.
  mark = kMarkEdge;
  if (ornt == kOrientReverse) mark |= kMarkReversed;
  else if (ornt != kOrientForward) S57Log_SetError(kMsgBadOrientationOrUsage, nullptr, 9);
  // Usage tells exterior from interior boundaries, which a line does not have: anything but "not
  // relevant" is reported and no usage bit is set.
  if (primitive == kLineFeature) {
    if (usag != detail::kNotRelevant) S57Log_SetError(kMsgBadOrientationOrUsage, nullptr, 9);
  } else if (usag == kUsageInterior) {
    mark |= kMarkInterior;
  } else if (usag == kUsageTruncated) {
    mark |= kMarkTruncated;
  } else if (usag != kUsageExterior) {
    S57Log_SetError(kMsgBadOrientationOrUsage, nullptr, 88);
  }
  if (mask == kMaskMask) mark |= kMarkMasked;
  else if (mask != kMaskShow && mask != detail::kNotRelevant) S57Log_SetError(kMsgBadMask, nullptr, 9);
  // Tested last and only while no message is pending, so that it does not take the place of an
  // earlier finding on the same pointer.
  if (usag == kUsageTruncated && mask != detail::kNotRelevant && S57Log_GetError() == 0) {
    S57Log_SetError(kMsgTruncatedWithMask, nullptr, 515);
  }
  return true;
}

}  // namespace

// The field is a run of attribute codes, each followed by a terminated value. A value that cannot
// be converted is skipped, because its end is known by then; an unknown code or a value without an
// end gives up the rest of the field. Attributes stored before that stay in the held record.
void readUpdateAttributes(UpdateContext& update, ChUpdateRecord* held, const Iso8211Record& record,
                          const Iso8211DirEntry& field, bool national, int recordKind, std::uint32_t recordId) {
  ChFeatureTable* table = update.chart->featureTable;
  // Only NATF can hold two-byte characters, and only when the base cell's NALL is above 1; the
  // update's own NALL is not consulted here.
  const bool wide = national && update.nall > 1;
  const std::uint8_t* bytes = record.fieldBytes(field);
  const auto length = static_cast<std::size_t>(field.length);
  const std::size_t terminator = wide ? 2 : 1;
  std::size_t at = 0;
  auto report = [&](int code, const std::string& text, int check) {
    reportAtUpdateRecord(update, record, recordKind, recordId, code, text, check);
  };
  // What remains at the end is the field terminator, one unit wide: 1 byte in narrow text, 2 in
  // wide. Reading it as the start of another attribute would fail every well-formed field.
  while (at < length && length - at > terminator) {
    if (length - at < 2) {
      report(kMsgValueWithoutEnd, "", 0);
      return;
    }
    // Low byte first: the bytes 2C 01 give code 300.
    const std::uint16_t code = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
    at += 2;
    const std::int16_t item = Dict_AttrItemByCode(code, update.dictionary);
    if (item < 0) {
      report(kMsgUnknownAttribute, formatted("bin.%u", code), 33);
      return;
    }
    std::string text;
    if (!takeTerminatedValue(bytes, length, at, wide, text)) {
      report(kMsgValueWithoutEnd, "", 0);
      return;
    }
    std::vector<std::uint8_t> value;
    ValueResult result = ValueResult::kStored;
    // An empty text does not remove the attribute. It sets it to the dictionary's null value,
    // while removal comes from the parser as kDelete.
    if (text.empty()) {
      value.assign(64, 0);
      Dict_SetNullValue(item, update.dictionary, value.data());
    } else {
      result = S57_ParseAttrValue(update.dictionary, item, ValueText{text, wide, recordKind == S57LOG_KIND_FEATURE, true}, value);
    }
    // The position already stands past this value's terminator, so the next attribute can be read
    // as usual.
    if (result == ValueResult::kRefused) {
      char name[16];
      std::snprintf(name, sizeof name, "bin.%u", static_cast<unsigned>(code));
      char detail[32];
      std::snprintf(detail, sizeof detail, "%6s:", name);
      report(kMsgValueNotConverted, detail + text, 0);
      continue;
    }
    // A removal is held as a null pointer with count 0, which keeps it distinct from an attribute
    // set to the null value above.
    const bool remove = result == ValueResult::kDelete;
    const int added = ch_UpdateRecordSetAttr(held, static_cast<std::int16_t>(code), remove ? nullptr : value.data(),
                                             remove ? 0 : 1, table);
    // A positive result is reported as a repeated attribute and reading goes on; a negative one
    // ends the field.
    if (added > 0) {
      report(kMsgAttributeTwiceInUpdate, formatted("bin.%u", code), 8);
    } else if (added < 0) {
      report(kMsgInternalError, "", 0);
      return;
    }
  }
}

// Works in stages: FRID and class, the held record, the match with the base feature, FOID,
// attributes, spatial pointers, feature pointers. Broken structure returns early, while a mismatch
// with the base cell is only reported. An early return after the record was added leaves it in the
// held update with the parts filled so far.
void S57_FeatureUpdate(UpdateContext& update, const Iso8211Record& record) {
  UpdateRecordReport report(update, record);
  report.checkFieldTags(updateFieldAllowed, kMsgBadFeatureFieldTag);
  const Iso8211DirEntry* frid = Iso8211_FindField("FRID", &record);
  if (!frid || static_cast<std::size_t>(frid->length) < kFeatureIdLength) {
    report(kMsgBadFrid, "", 0);
    return;
  }
  FieldReader reader(record.fieldBytes(*frid), kFeatureIdLength);
  if (reader.b11() != kFeatureRecordName) {
    report(kMsgBadRecordName, "FE", 32);
    return;
  }
  const std::uint32_t rcid = reader.b14();
  const std::uint8_t prim = reader.b11();
  const std::uint8_t grup = reader.b11();
  const std::uint16_t objl = reader.b12();
  const std::uint16_t rver = reader.b12();
  const std::uint8_t ruin = reader.b11();
  // Must follow the reading of RCID: from here on messages name the feature instead of the file's
  // record id.
  report.placeAt(S57LOG_KIND_FEATURE, rcid);
  // Reported only; the record is still held under this number.
  if (rcid == detail::kRcidZero || rcid == kLastFeatureRcid) report(kMsgOutOfRange, "RCID", 5);
  if (ruin < kHeldInsert || ruin > kHeldModify) report(kMsgBadFeatureInstruction, formatted(" bin.%i", ruin), 0);
  if (!Dict_IsObjectCode(objl, update.dictionary)) {
    report(kMsgUnknownClass, formatted("Code: %i", objl), 545);
    return;
  }
  ChFeatureTable* table = update.chart->featureTable;
  ChUpdateFile* file = heldUpdate(update);
  // Taken before the new record is added, so that the search for earlier records stops short of
  // it. Taken afterwards, an insert could find itself and be reported as a duplicate.
  const std::uint32_t position = file ? file->recordCount : 0;
  ChUpdateRecord* held = ch_AddUpdateRecord(update.chart, update.number);
  if (!held) {
    report(kMsgInternalError, "", 0);
    return;
  }
  held->instruction = ruin;
  held->kind = kHeldFeatureKind;
  held->dictionaryId = update.dictionaryId;
  held->recordNumber = rcid;
  held->primitive = prim == kPrimitiveNone ? 0 : prim;
  held->group = grup;
  held->version = rver;
  held->classCode = objl;

  // The feature the record changes: in the base cell, or inserted by an earlier record.
  chart::updates::RunIndex* index = chart::updates::RunIndex::serving(table);
  // The index is used when one serves this table, otherwise the table itself is searched.
  ChFeature* base = index ? index->byUserValue(rcid) : ch_FindFeatureByUserValue(table, rcid);
  const bool inserted = update.earlier.contains(update.chart, update.number, kHeldFeatureKind, rcid, position, kHeldInsert);
  if (ruin == kHeldInsert) {
    if (base || inserted) {
      // If RCID 500 was deleted by an earlier record, inserting it again counts as reuse; without
      // such a delete it counts as a clash. Either way the insert stays held.
      if (update.earlier.contains(update.chart, update.number, kHeldFeatureKind, rcid, position, kHeldDelete)) {
        report(kMsgRcidReused, "", 0);
      } else {
        report(kMsgRcidExists, "", 0);
      }
    }
  } else if (!base && !inserted) {
    report(kMsgNoOriginalRecord, "", 32);
  } else if (base && (!chart::model::FeatureRow(base).hasClass() || chart::model::FeatureRow(base).classCode() != objl ||
                      ch_GetFeatureTG(base) != grup ||
                      chart::model::FeatureRow(base).geometryKind() !=
                          (prim == kPrimitiveNone ? kChGeomNone : chart::model::geometryKindBits(prim)))) {
    report(kMsgUpdateDoesNotMatch, "different FRID", 32);
    // Dropping the feature skips the FOID comparison below, which would otherwise be made against
    // one that already failed to match.
    base = nullptr;
  }

  const Iso8211DirEntry* foid = Iso8211_FindField("FOID", &record);
  // A delete is expected to carry no FOID, whereas an insert or modify cannot go on without one.
  if (foid && ruin == kHeldDelete) {
    report(kMsgUnexpectedFoid, "", 36);
  } else if (ruin != kHeldDelete) {
    if (!foid || static_cast<std::size_t>(foid->length) < kFeatureObjectIdLength) {
      report(kMsgBadFrid, "", 0);
      return;
    }
    FieldReader idReader(record.fieldBytes(*foid), kFeatureObjectIdLength);
    ChFeatureId id{};
    id.agency = idReader.b12();
    id.number = idReader.b14();
    id.subdivision = idReader.b12();
    // The range, agency and identity checks run only against a base feature that passed the FRID
    // match. None of them stops the record, and the identifier is stored as read.
    if (base) {
      const ChFeatureId* current = ch_GetFeatureId(table, ch_FeatureRow(table, base));
      // A feature of another agency than the cell's keeps its own in updates.
      const bool ownAgency = id.agency == update.agency || (current && current->agency == id.agency);
      if (id.agency == 0) report(kMsgBadAgency, formatted("%05u", id.agency), 7);
      else if (!ownAgency) report(kMsgAgencyInUpdate, formatted("%05u", id.agency), 85);
      if (id.number == 0 || id.number == kReservedIdNumber) report(kMsgOutOfRange, "FIDN", 7);
      if (id.subdivision == 0 || id.subdivision == kReservedIdSubdivision) report(kMsgOutOfRange, "FIDS", 7);
      if (current && !(current->agency == id.agency && current->number == id.number &&
                       current->subdivision == id.subdivision)) {
        report(kMsgUpdateDoesNotMatch, "different FOID", 92);
      }
    }
    held->featureId = id;
  }

  // Fields are taken in record order, and one that breaks off does not keep the following ones
  // from being read.
  for (const Iso8211DirEntry& entry : record.entries) {
    if (Iso8211_IsTag(entry.tag, "ATTF") || Iso8211_IsTag(entry.tag, "NATF")) {
      readUpdateAttributes(update, held, record, entry, Iso8211_IsTag(entry.tag, "NATF"), S57LOG_KIND_FEATURE, rcid);
    }
  }

  // Spatial pointers.
  UpdateControl spatial;
  if (!readUpdateControl(record, "FSPC", spatial)) {
    report.reportSet();
    return;
  }
  // On an insert the control field is reported and then disregarded: each later use of its
  // instruction or index also tests RUIN.
  if (spatial.present && ruin == kHeldInsert) report(kMsgUnexpectedFspc, "", 0);
  std::vector<ChUpdatePointer> pointers;
  bool anyPointerField = false;
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!Iso8211_IsTag(entry.tag, "FSPT")) continue;
    anyPointerField = true;
    const auto length = static_cast<std::size_t>(entry.length);
    // A valid length is 8 per pointer plus the terminator, so 17 bytes hold two. The test for zero
    // keeps length - 1 from wrapping around.
    if (length < 1 || (length - 1) % kSpatialPointerLength != 0) {
      report(kMsgBadFeaturePointers, "", 0);
      return;
    }
    FieldReader pointer(record.fieldBytes(entry), length);
    for (std::size_t n = 0; n < (length - 1) / kSpatialPointerLength; ++n) {
      const std::uint8_t rcnm = pointer.b11();
      const std::uint32_t number = pointer.b14();
      const std::uint8_t ornt = pointer.b11();
      const std::uint8_t usag = pointer.b11();
      const std::uint8_t mask = pointer.b11();
      std::uint8_t mark = 0;
      if (!spatialMark(rcnm, ornt, usag, mask, prim, mark)) {
        report.reportSet();
        return;
      }
      // Clears what spatialMark left for an accepted edge, so that the check for the next pointer
      // starts with no message pending.
      report.reportPending();
      pointers.push_back(ChUpdatePointer{ChRecordName{rcnm, number}, mark});
    }
  }
  // Only an insert may list pointers without saying where they go, since it has no earlier list to
  // change.
  if (anyPointerField && !spatial.present && ruin != kHeldInsert) {
    report(kMsgFsptWithoutFspc, "", 0);
    return;
  }
  // A delete of pointers names them by index and count only: it carries no FSPT.
  if (spatial.present && ruin != kHeldInsert && spatial.instruction != kHeldDelete && pointers.size() != spatial.count) {
    report(kMsgSpatialCountDiffers, "NSPT", 29);
  }
  if (anyPointerField || spatial.present) {
    held->pointerInstruction = spatial.present && ruin != kHeldInsert ? spatial.instruction : kHeldInsert;
    // The file counts pointers from 1 and the held record from 0: index 3 becomes 2, and 0 stays
    // 0.
    held->pointerFirst = spatial.present && ruin != kHeldInsert && spatial.index > 0
                             ? static_cast<std::uint16_t>(spatial.index - 1) : 0;
    // Deleting two pointers from index 3 is held as first 2, count 2 and no pointer array. When
    // pointers were read, their real number wins over the count the field states.
    held->pointerCount = static_cast<std::uint16_t>(pointers.empty() && spatial.present ? spatial.count : pointers.size());
    if (!pointers.empty()) {
      // The vector ends with this function, so the held record gets its own copy on the feature
      // table's heap.
      held->pointers = static_cast<ChUpdatePointer*>(Tool_HeapMemDup(table->heap, pointers.data(), pointers.size() * sizeof(ChUpdatePointer)));
      if (!held->pointers) {
        report(kMsgInternalError, "", 0);
        return;
      }
    }
  }

  // Feature pointers.
  UpdateControl linking;
  if (!readUpdateControl(record, "FFPC", linking)) {
    report.reportSet();
    return;
  }
  if (linking.present && ruin == kHeldInsert) report(kMsgUnexpectedFfpc, "", 0);
  std::vector<ChUpdateLink> links;
  bool anyLinkField = false;
  for (const Iso8211DirEntry& entry : record.entries) {
    if (!Iso8211_IsTag(entry.tag, "FFPT")) continue;
    anyLinkField = true;
    const auto length = static_cast<std::size_t>(entry.length);
    if (length < kShortestLinkField) {
      report(kMsgBadFeaturePointerField, "", 0);
      return;
    }
    FieldReader pointer(record.fieldBytes(entry), length);
    // Links vary in length because of their comment, so their number cannot be worked out from the
    // field length. One last byte is the field terminator.
    while (pointer.ok() && pointer.remaining() > 1) {
      ChUpdateLink link{};
      link.id.agency = pointer.b12();
      link.id.number = pointer.b14();
      link.id.subdivision = pointer.b12();
      const std::uint8_t rind = pointer.b11();
      // The comment is not kept, but it has to be read to reach the next link.
      pointer.text();
      if (!pointer.ok()) {
        report(kMsgBadFeaturePointerField, "", 0);
        return;
      }
      // Values other than 2 and 3 are reported and then held with role 1, the same as 2.
      if (rind != 2 && rind != 3) report(kMsgBadRind, formatted("bin.%i", rind), 0);
      link.role = rind == 3 ? 2 : 1;
      links.push_back(link);
    }
  }
  if (anyLinkField && !linking.present && ruin != kHeldInsert) {
    report(kMsgFfptWithoutFfpc, "", 0);
    return;
  }
  if (linking.present && ruin != kHeldInsert && linking.instruction != kHeldDelete && links.size() != linking.count) {
    report(kMsgLinkCountDiffers, "NOPT", 29);
  }
  if (anyLinkField || linking.present) {
    held->linkInstruction = linking.present && ruin != kHeldInsert ? linking.instruction : kHeldInsert;
    // Index, count and missing-pointer cases follow the same rules as for the spatial pointers
    // above.
    held->linkFirst = linking.present && ruin != kHeldInsert && linking.index > 0
                          ? static_cast<std::uint16_t>(linking.index - 1) : 0;
    held->linkTotal = static_cast<std::uint16_t>(links.empty() && linking.present ? linking.count : links.size());
    if (!links.empty()) {
      held->links = static_cast<ChUpdateLink*>(Tool_HeapMemDup(table->heap, links.data(), links.size() * sizeof(ChUpdateLink)));
      if (!held->links) report(kMsgInternalError, "", 0);
    }
  }
}

}  // namespace formats::s57
