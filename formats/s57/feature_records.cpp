// FRID (b11,b14,2b11,2b12,b11): RCNM 100, RCID, PRIM, GRUP, OBJL, RVER, RUIN.
// FOID (b12,b14,b12): AGEN, FIDN, FIDS.

#include "formats/s57/feature_records.h"

#include <cstdio>
#include <string>

#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_table.h"
#include "formats/s57/detail/s57_constants.h"
#include "formats/s57/feature_attributes.h"
#include "formats/s57/feature_geometry.h"
#include "formats/s57/feature_links.h"
#include "formats/s57/field_reader.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"
#include "support/dictionary/dict_handle.h"

namespace formats::s57 {

namespace {

constexpr std::uint8_t kFeatureName = 100;
// The FRID layout has 1 + 4 + 2 + 4 + 1 = 12 bytes, and the field terminator makes 13; the length
// must match exactly.
constexpr std::size_t kFridLength = 13;
// AGEN, FIDN and FIDS take 2 + 4 + 2 = 8 bytes, and the terminator makes 9. Here a longer field is
// accepted.
constexpr std::size_t kFoidLength = 9;
// This and the next two values are reported as out of range, as 0 is, but they do not stop the
// record.
constexpr std::uint32_t kReservedFeatureRcid = 4294967293u;
constexpr std::uint32_t kReservedFidn = 4294967294u;
constexpr std::uint16_t kReservedFids = 65534;
constexpr std::uint8_t kNoPrimitive = 255;

struct Frid {
  std::uint32_t rcid = 0;
  std::uint8_t prim = 0;
  std::uint8_t grup = 0;
  std::uint16_t objl = 0;
  std::uint16_t rver = 0;
  std::uint8_t ruin = 0;
};

bool allowedFeatureField(const std::string& tag) {
  return Iso8211_IsTag(tag, "FRID") || Iso8211_IsTag(tag, "FOID") || Iso8211_IsTag(tag, "ATTF") ||
         Iso8211_IsTag(tag, "NATF") || Iso8211_IsTag(tag, "FFPT") || Iso8211_IsTag(tag, "FSPT");
}

std::string printed(const char* format, std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Where messages about the record point: its RCID once known, else the value of 0001.
struct RecordPlace {
  int kind = S57LOG_KIND_RECORD_ID;
  std::uint32_t id = 0;
};

void reportAt(const CellContext& cell, const Iso8211Record& record, const RecordPlace& place, int code,
              const std::string& text, int checkNumber) {
  reportAtRecord(cell, record, place.kind, place.id, code, text, checkNumber);
}

// Maps an object class category to its counter in the cell. Categories 2 and 3 share one, and -1
// means that the feature is not counted.
int categoryCounter(int category) {
  switch (category) {
    case 5: return kNomr;
    case 4: return kNocr;
    case 1: return kNogr;
    case 2:
    case 3: return kNolr;
    default: return -1;
  }
}

// FOID: the identifier, checked against the cell; false without a FOID.
bool readFoid(CellContext& cell, const Iso8211Record& record, const RecordPlace& place, ChFeature* feature,
              const Frid& frid) {
  const Iso8211DirEntry* field = Iso8211_FindField("FOID", &record);
  // A field that is too short is treated like a missing one.
  if (!field || static_cast<std::size_t>(field->length) < kFoidLength) return false;
  FieldReader reader(record.fieldBytes(*field), static_cast<std::size_t>(field->length));
  ChFeatureId id{};
  id.agency = reader.b12();
  id.number = reader.b14();
  id.subdivision = reader.b12();
  ChFeatureTable* table = cell.chart->featureTable;
  // The checks from here to the slot only report: an identifier that is out of range, used twice
  // or of another agency is still stored.
  if (id.agency == 0) reportAt(cell, record, place, kMsgBadAgency, printed("%05u", id.agency), 7);
  if (id.number == 0 || id.number == kReservedFidn) reportAt(cell, record, place, kMsgOutOfRange, "FIDN", 7);
  if (id.subdivision == 0 || id.subdivision == kReservedFids) {
    reportAt(cell, record, place, kMsgOutOfRange, "FIDS", 7);
  }
  // Looked up before the identifier is stored and noted, as the feature would otherwise find
  // itself.
  if (findFeatureById(cell, id)) {
    reportAt(cell, record, place, kMsgIdNotUnique, printed("%05u-%010lu-%05u", id.agency, id.number, id.subdivision), 503);
  }
  if (id.agency != cell.agency) {
    reportAt(cell, record, place, kMsgAgencyDiffers,
             printed("[DSID.AGEN]:%05u, [FOID]:%05u-%010lu-%05u", cell.agency, id.agency, id.number, id.subdivision), 0);
  }
  const std::int32_t row = ch_FeatureRow(table, feature);
  ChFeatureId* slot = ch_FeatureIdSlot(table, row);
  if (!slot) {
    reportAt(cell, record, place, kMsgInternalError, "", 0);
    return true;
  }
  *slot = id;
  // An RCID of 0 leaves the user value that the feature got when it was created.
  if (frid.rcid != 0 && ch_SetFeatureUserValue(feature, table, frid.rcid) != 0) {
    reportAt(cell, record, place, kMsgInternalError, "", 0);
  }
  // Must come after both writes: the index reads identifier and user value from the row, and later
  // records are checked for duplicates against it.
  notedFeature(cell, row);
  return true;
}

}  // namespace

// Checks the record header, creates the feature, and then adds identifier, attributes, geometry
// and links in that order. Findings are reported as they come; the early returns mark the points
// where the rest cannot be used.
void S57_FeatureRecord(CellContext& cell, const Iso8211Record& record) {
  RecordPlace place;
  if (!record.entries.empty() && record.entries[0].length >= 2) {
    const std::uint8_t* id = record.fieldBytes(record.entries[0]);
    // Low byte first: the bytes 02 01 give 258. Until FRID is read, this is the only number a
    // message can give for the record.
    place.id = static_cast<std::uint32_t>(id[0] | id[1] << 8);
  }
  // Starts at 1 because entry 0 is the record identifier field read above. A foreign tag is
  // reported, and the record is still used.
  for (std::size_t i = 1; i < record.entries.size(); ++i) {
    if (!allowedFeatureField(record.entries[i].tag)) {
      reportAt(cell, record, place, kMsgBadFeatureFieldTag, "field tag " + record.entries[i].tag.substr(0, 4), 0);
    }
  }
  const Iso8211DirEntry* field = Iso8211_FindField("FRID", &record);
  if (!field || static_cast<std::size_t>(field->length) != kFridLength) {
    reportAt(cell, record, place, kMsgBadFrid, "", 0);
    return;
  }
  FieldReader reader(record.fieldBytes(*field), kFridLength);
  if (reader.b11() != kFeatureName) {
    reportAt(cell, record, place, kMsgBadRecordName, "FE", 4);
    return;
  }
  // The reader moves forward with each call, so these reads must keep the order of the FRID
  // layout.
  Frid frid;
  frid.rcid = reader.b14();
  frid.prim = reader.b11();
  frid.grup = reader.b11();
  frid.objl = reader.b12();
  frid.rver = reader.b12();
  frid.ruin = reader.b11();
  place = RecordPlace{S57LOG_KIND_FEATURE, frid.rcid};
  if (frid.rcid == detail::kRcidZero || frid.rcid == kReservedFeatureRcid) {
    reportAt(cell, record, place, kMsgOutOfRange, "RCID", 5);
  }
  // Must come before the feature is created: a new feature gets the next user value, which may
  // equal this RCID, and the check would then find the feature itself.
  if (frid.rcid != 0 && findFeatureByUserValue(cell, frid.rcid)) {
    reportAt(cell, record, place, kMsgNameNotUnique, printed("FE-%010ld", frid.rcid), 3);
  }
  if (frid.ruin < 1 || frid.ruin > 3) reportAt(cell, record, place, kMsgBadFeatureInstruction, printed(" bin.%i", frid.ruin), 0);
  // Returns before anything is created, so a feature of unknown class leaves no row and is not
  // counted.
  if (!Dict_IsObjectCode(frid.objl, cell.dictionary)) {
    reportAt(cell, record, place, kMsgUnknownClass, printed("Code: %i", frid.objl), 545);
    return;
  }
  ChFeature* feature = createCellFeature(cell, frid.objl);
  if (!feature) {
    reportAt(cell, record, place, kMsgInternalError, "", 0);
    return;
  }
  ch_SetFeatureTG(feature, frid.grup);
  // The writer keeps the primitive's geometry-kind bits only.
  chart::model::FeatureRowWriter(feature).setGeometryKind(frid.prim == kNoPrimitive ? 0u : frid.prim);
  feature->version = frid.rver;
  if (cell.baseCell && frid.rver != 1) reportAt(cell, record, place, kMsgBadVersion, printed("RVER: %i", frid.rver), 35);
  const bool identified = readFoid(cell, record, place, feature, frid);
  // Counted after readFoid but whatever its result, so a feature without a usable FOID is in the
  // counts as well.
  if (const int counter = categoryCounter(ch_ObjClassCategory(frid.objl, cell.dictionary)); counter >= 0) {
    ++cell.counts[static_cast<std::size_t>(counter)];
  }
  // Such a feature stays in the table with its class, group and version, but gets no attributes,
  // geometry or links.
  if (!identified) return;
  // Fields are taken in record order, and each ATTF or NATF field is handled by a call of its own.
  for (const Iso8211DirEntry& entry : record.entries) {
    if (Iso8211_IsTag(entry.tag, "ATTF") || Iso8211_IsTag(entry.tag, "NATF")) S57_FeatureAttributes(cell, feature, record, entry, Iso8211_IsTag(entry.tag, "NATF"));
  }
  // When the geometry fails, the feature keeps its attributes, but its pointers to other features
  // are not collected.
  if (!S57_FeatureGeometry(cell, feature, record)) return;
  S57_FeatureLinks(cell, feature, record);
}

}  // namespace formats::s57
