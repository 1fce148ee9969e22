// Update record fields beyond those of base cells: VRPC, SGCC, FFPC and FSPC
// (b11,b12,b12: instruction, index + 1, count); a deleted attribute value is
// the single character 0x7F.

#include "formats/s57export/update_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/updates/update_files.h"
#include "formats/s57/coordinate_form.h"
#include "formats/s57export/attribute_fields.h"
#include "formats/s57export/field_bytes.h"
#include "formats/s57log/s57_log.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/path_utils.h"

namespace {

using namespace formats::s57export::detail;

constexpr std::uint8_t kUpdateInsert = 1;
constexpr std::uint8_t kUpdateDelete = 2;
constexpr std::uint8_t kUpdateCancel = 4;
constexpr std::uint8_t kUpdateNewEdition = 5;
// Kinds of held records, not S-57 record names: both sorts of node share kind 1 and are told apart
// by the record name's own kind, 110 for isolated and 120 for connected.
constexpr std::uint8_t kHeldNodeKind = 1;
constexpr std::uint8_t kHeldEdgeKind = 2;
constexpr std::uint8_t kHeldPointSetKind = 34;
constexpr std::uint8_t kHeldFeatureKind = 64;
// As the first index of a coordinate change this means the whole geometry is replaced, so no SGCC
// field is written for it.
constexpr std::uint16_t kEveryPoint = 0xFFFF;
constexpr int kUpdateWriteFailed = 2;

// What the record builders below share during one export. The result is sticky: a failure sets it
// to 2, later successes do not reset it, and writing goes on with the next record.
struct UpdateExport {
  _chart_* chart = nullptr;
  ChFeatureTable* table = nullptr;
  const DictHandle* dictionary = nullptr;
  formats::s57::CoordinateForm coordinates;
  std::uint32_t somf = 10;
  std::uint8_t aall = 0;
  std::uint8_t nall = 1;
  Iso8211File* file = nullptr;
  int result = 0;
};

// Held indexes count from 0 and the file's from 1, so first 4 with count 2 is written as index 5,
// count 2. The every-point mark is handled apart because 0xFFFF + 1 would wrap to 0 in 16 bits.
void putControl(std::string& field, std::uint8_t instruction, std::uint16_t first, std::uint16_t count) {
  putU8(field, instruction);
  putU16(field, static_cast<std::uint16_t>(first == kEveryPoint ? 1 : first + 1));
  putU16(field, count);
}

// A record name takes five bytes, one for the kind and four for the number. The same form serves
// VRID, VRPT and FSPT.
void putName(std::string& field, const ChRecordName& name) {
  putU8(field, name.kind);
  putU32(field, name.number);
}

// S-57 stores Y before X. Both numbers are appended even when the conversion fails, which keeps
// the field's layout intact; the caller has to act on the returned false.
bool putUpdatePoint(const UpdateExport& out, std::string& field, _xy_ point) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  const bool converted = formats::s57::toS57Coordinates(out.coordinates, point, x, y);
  putU32(field, static_cast<std::uint32_t>(y));
  putU32(field, static_cast<std::uint32_t>(x));
  return converted;
}

// Sorts the held attributes into an international and a national field, since each has its own
// text form. Order within each field is that of the held record, and a field without entries is
// not added.
void putAttributes(const UpdateExport& out, Iso8211Record& record, const ChUpdateRecord& held, const char* internationalTag) {
  std::string international;
  std::string national;
  const AttrTextForm internationalForm = attrTextForm(0, out.aall, out.nall);
  const AttrTextForm nationalForm = attrTextForm(300, out.aall, out.nall);
  for (std::uint16_t i = 0; i < held.attrCount; ++i) {
    const ChUpdateAttr& attr = held.attrs[i];
    const bool isNational = isNationalAttrCode(attr.code);
    // An attribute without data, or with a code the dictionary lacks, gets type 0. The type is
    // looked up only for a valid item.
    const std::int16_t item = attr.data ? Dict_AttrItemByCode(attr.code, out.dictionary) : -1;
    const auto type = static_cast<std::uint8_t>(item < 0 ? 0 : Dict_GetAttrType(item, out.dictionary));
    putAttrEntry(isNational ? national : international, isNational ? nationalForm : internationalForm, out.dictionary,
                 attr.code, type, attr.data);
  }
  if (!international.empty()) addAttrField(record, internationalTag, std::move(international), internationalForm);
  if (!national.empty()) addAttrField(record, "NATF", std::move(national), nationalForm);
}

// Adds the fields in the order the format expects: VRID, attributes, node pointers, then
// coordinates. Each control field (VRPC, SGCC) goes directly before the data it governs, and an
// inserted record has none because there is nothing earlier to modify.
void addVectorRecord(UpdateExport& out, Iso8211Record& record, const ChUpdateRecord& held) {
  std::string vrid;
  putName(vrid, held.recordName);
  putU16(vrid, held.version);
  putU8(vrid, held.instruction);
  putField(record, "VRID", vrid);
  // A deletion is complete with the record's name, version and instruction.
  if (held.instruction == kUpdateDelete) return;
  putAttributes(out, record, held, "ATTV");
  // Bits 1 and 2 of the node flags tell which of the two node slots is present; bits 4 and 8 tell
  // whether that slot's node is the beginning or the end of the edge.
  if (held.kind == kHeldEdgeKind && (held.nodeFlags & 3) != 0) {
    const bool first = (held.nodeFlags & 1) != 0;
    const bool second = (held.nodeFlags & 2) != 0;
    if (held.instruction != kUpdateInsert) {
      std::string vrpc;
      // Instruction 3 is "modify". Flags 3 give index 1 and count 2, flags 2 alone give index 2
      // and count 1.
      putU8(vrpc, 3);
      putU16(vrpc, first ? 1 : 2);
      putU16(vrpc, first && second ? 2 : 1);
      putField(record, "VRPC", vrpc);
    }
    std::string vrpt;
    // After the name come orientation, usage, topology and mask. For an edge's nodes only topology
    // has a meaning, 1 for the beginning node and 2 for the end node; 255 is the null value of the
    // others.
    auto pointer = [&vrpt](const ChRecordName& name, bool begin) {
      putName(vrpt, name);
      putU8(vrpt, 255);
      putU8(vrpt, 255);
      putU8(vrpt, begin ? 1 : 2);
      putU8(vrpt, 255);
    };
    if (first) pointer(held.firstSlot, (held.nodeFlags & 4) != 0);
    if (second) pointer(held.secondSlot, (held.nodeFlags & 8) != 0);
    putField(record, "VRPT", vrpt);
  }
  // Zero means the update leaves the geometry alone, so neither a control nor a coordinate field
  // may appear.
  if (held.coordInstruction == 0) return;
  if (held.instruction != kUpdateInsert && held.coordFirst != kEveryPoint) {
    std::string sgcc;
    putControl(sgcc, held.coordInstruction, held.coordFirst, held.coordCount);
    putField(record, "SGCC", sgcc);
  }
  // Deleted points are fully described by the index and count in SGCC.
  if (held.coordInstruction == kUpdateDelete || !held.coords) return;
  std::string points;
  for (std::uint16_t i = 0; i < held.coordCount; ++i) {
    // A point that fails to convert marks the export as failed but does not stop the loop, so the
    // number of points still matches the count in SGCC.
    if (!putUpdatePoint(out, points, held.coords[i])) out.result = kUpdateWriteFailed;
    if (held.kind == kHeldPointSetKind) {
      // Held depths are in hundredths and the file's are multiplied by the sounding factor: 1250
      // with factor 10 becomes 125. The cast through a signed integer keeps negative values, such
      // as drying heights, in two's complement.
      const double depth = held.depths ? held.depths[i] / 100.0 * out.somf : 0.0;
      putU32(points, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(depth))));
    }
  }
  putField(record, held.kind == kHeldPointSetKind ? "SG3D" : "SG2D", points);
}

// Builds FRID, FOID, attributes, links to other features and pointers to vector records, in that
// order. As with vector records, control fields are left out on insertion and a deletion ends
// after the identifying field.
void addFeatureRecord(UpdateExport& out, Iso8211Record& record, const ChUpdateRecord& held) {
  std::string frid;
  putU8(frid, 100);
  putU32(frid, held.recordNumber);
  // Primitive 0 is a feature without geometry, which S-57 codes as 255.
  putU8(frid, held.primitive == 0 ? 255 : held.primitive);
  putU8(frid, held.group);
  putU16(frid, held.classCode);
  putU16(frid, held.version);
  putU8(frid, held.instruction);
  putField(record, "FRID", frid);
  if (held.instruction == kUpdateDelete) return;
  std::string foid;
  putU16(foid, held.featureId.agency);
  putU32(foid, held.featureId.number);
  putU16(foid, held.featureId.subdivision);
  putField(record, "FOID", foid);
  putAttributes(out, record, held, "ATTF");
  // Zero means the links are unchanged. Otherwise FFPC tells where the change applies, and FFPT
  // follows unless the links are being deleted.
  if (held.linkInstruction != 0) {
    if (held.instruction != kUpdateInsert) {
      std::string ffpc;
      putControl(ffpc, held.linkInstruction, held.linkFirst, held.linkTotal);
      putField(record, "FFPC", ffpc);
    }
    if (held.linkInstruction != kUpdateDelete && held.links) {
      std::string ffpt;
      for (std::uint16_t i = 0; i < held.linkTotal; ++i) {
        const ChUpdateLink& link = held.links[i];
        putU16(ffpt, link.id.agency);
        putU32(ffpt, link.id.number);
        putU16(ffpt, link.id.subdivision);
        // Role bits are translated to the S-57 relationship indicator: 1 to peer (3), 2 to slave
        // (2), 4 to master (1). Other values, combinations included, become the null value 255.
        putU8(ffpt, link.role == 1 ? 3 : link.role == 2 ? 2 : link.role == 4 ? 1 : 255);
        // The lone terminator is an empty comment, which each pointer must still carry.
        ffpt += ISO8211_UNIT_TERMINATOR;
      }
      putField(record, "FFPT", ffpt);
    }
  }
  if (held.pointerInstruction != 0) {
    if (held.instruction != kUpdateInsert) {
      std::string fspc;
      putControl(fspc, held.pointerInstruction, held.pointerFirst, held.pointerCount);
      putField(record, "FSPC", fspc);
    }
    if (held.pointerInstruction != kUpdateDelete && held.pointers) {
      std::string fspt;
      for (std::uint16_t i = 0; i < held.pointerCount; ++i) {
        const ChUpdatePointer& pointer = held.pointers[i];
        putName(fspt, pointer.name);
        // Flag 0x10 means the edge is followed in reverse (2) and 0x40 that it is masked (1).
        // Without them the values are forward (1) and shown (2).
        const std::uint8_t ornt = (pointer.flags & 0x10) ? 2 : 1;
        const std::uint8_t mask = (pointer.flags & 0x40) ? 1 : 2;
        // Each pointer needs orientation, usage and mask in this order, whatever the primitive. A
        // line has no usage, so that byte is null.
        if (held.primitive == 2) {
          putU8(fspt, ornt);
          putU8(fspt, 255);
          putU8(fspt, mask);
        } else if (held.primitive == 3) {
          putU8(fspt, ornt);
          // An area edge with 0x20 is an outer boundary cut off by the data limit, usage 3, and
          // takes a null mask. Otherwise 0x80 picks interior (2) over exterior (1): flags 0x90
          // give orientation 2, usage 2, mask 2.
          if (pointer.flags & 0x20) {
            putU8(fspt, 3);
            putU8(fspt, 255);
          } else {
            putU8(fspt, (pointer.flags & 0x80) ? 2 : 1);
            putU8(fspt, mask);
          }
        } else {
          putU8(fspt, 255);
          putU8(fspt, 255);
          putU8(fspt, 255);
        }
      }
      putField(record, "FSPT", fspt);
    }
  }
}

// Tries the wanted identifier first, then 13 and 33, and takes the first one the chart holds. A
// null result makes the export return 1.
const DictHandle* updateDictionary(const ChFeatureTable* table, int identifier) {
  for (int id : {identifier, 13, 33}) {
    const int index = ch_ChartDictionaryIndex(table, id);
    if (index >= 0) return ch_ChartDictionary(table, index);
  }
  std::int32_t first = 0;
  if (ch_UsedDictionaryIds(table, &first) > 0 && first % 10 == 3) {
    const int index = ch_ChartDictionaryIndex(table, first);
    if (index >= 0) return ch_ChartDictionary(table, index);
  }
  return nullptr;
}

// Held dates come in two forms, told apart by size. Up to 29991231 the number is already year,
// month and day; above it, it is seconds since 1970 in UTC, so 1700000000 becomes 20231114.
std::uint32_t issueDate(std::uint32_t stored) {
  if (stored <= 29991231u) return stored;
  const std::time_t when = stored;
  std::tm parts{};
  gmtime_r(&when, &parts);
  return static_cast<std::uint32_t>((parts.tm_year + 1900) * 10000 + (parts.tm_mon + 1) * 100 + parts.tm_mday);
}

}  // namespace

// Settles the dictionary and the update before touching the disk, so a refused request leaves no
// file behind. Then it writes the description record, the held records in passes, and finally
// moves the finished file into place.
int S57_ExportUpdate(_chart_* chart, const char* path, int updateNumber, int dictionaryId, int streamKind,
                     Iso8211Block* block) {
  if (!chart || !path || !chart->featureTable || !chart->featureTable->datasetParams) return -1;
  ChFeatureTable* table = chart->featureTable;
  const int used = ch_UsedDictionaryIds(table, nullptr);
  if (used <= 0) return -1;
  // The first call only counts, the second fills the array, and the resize follows what the second
  // one reports.
  std::vector<std::int32_t> ids(static_cast<std::size_t>(used));
  ids.resize(static_cast<std::size_t>(std::max(ch_UsedDictionaryIds(table, ids.data()), 0)));
  // A single dictionary is taken as it is. Among several, 33 comes before 3, and without either
  // the largest identifier wins: {3, 13, 33} gives 33, {13, 23} gives 23.
  std::int32_t chosen = ids.size() == 1 ? ids.front() : 0;
  if (!chosen && !ids.empty()) {
    chosen = std::find(ids.begin(), ids.end(), 33) != ids.end() ? 33
             : std::find(ids.begin(), ids.end(), 3) != ids.end() ? 3
                                                                 : *std::max_element(ids.begin(), ids.end());
  }
  if (dictionaryId != 0) {
    // Identifiers ending in 3 may stand in for each other, so 13 is accepted where the chart's
    // choice is 33. Any other mismatch is refused.
    if (dictionaryId == chosen || (dictionaryId % 10 == 3 && chosen % 10 == 3)) chosen = dictionaryId;
    else return 1;
  }
  const DictHandle* dictionary = updateDictionary(table, chosen);
  ChUpdateFile* update = ch_FindUpdate(chart, static_cast<std::uint32_t>(updateNumber));
  if (!dictionary || !update || update->recordCount == 0) return 1;
  // An error left from earlier work would otherwise be returned as the reason if creating the file
  // fails.
  S57Log_ClearError();

  char extension[16];
  // The number is padded to three digits: update 7 turns "CELL.000" into "CELL.007".
  std::snprintf(extension, sizeof extension, "%03i", updateNumber);
  std::filesystem::path target(path);
  target.replace_extension(extension);
  const std::string finalPath = target.string();
  // Only a real file is written under a temporary name and renamed; other streams use the final
  // path throughout.
  const bool toFile = streamKind == ISO8211_STREAM_FILE;
  const std::string temporary = toFile ? finalPath + ".tmp" : finalPath;
  Iso8211File file;
  const Iso8211LexicalLevels levels{table->datasetParams->aall, std::min<int>(table->datasetParams->nall, 2)};
  Iso8211_SetDdrTemplate(&levels, ISO8211_TEMPLATE_UPDATE, &file);
  if (Iso8211_Create(&file, temporary.c_str(), streamKind, block) != 0) {
    Iso8211_StreamClose(&file.stream);
    return S57Log_GetError() != 0 ? S57Log_GetError() : 1;
  }
  const ChDatasetParams& base = *table->datasetParams;
  UpdateExport out;
  out.chart = chart;
  out.table = table;
  out.dictionary = dictionary;
  // The factors are those of the chart's data set, which keeps the update in the same units as its
  // base. A stored 0 counts as not set; a sounding factor of 0 would turn every depth into 0.
  out.coordinates = formats::s57::makeCoordinateForm(*chart->projection, base.comf ? base.comf : 1);
  out.somf = base.somf ? base.somf : 10;
  out.aall = base.aall;
  out.nall = base.nall;
  out.file = &file;

  // Whole-update instructions: a cancellation or a new edition is DSID alone.
  const bool whole = update->recordCount == 1 &&
                     (update->updateRecords[0].instruction == kUpdateCancel || update->updateRecords[0].instruction == kUpdateNewEdition);
  // In DSSI order: meta, cartographic, geo, collection, isolated nodes, connected nodes, edges,
  // faces. Sounding sets count among the isolated nodes, and the face count stays 0. The counts
  // are needed before the first record is written, hence this separate walk.
  std::array<std::uint32_t, 8> counts{};
  for (ChUpdateRecord* held = ch_NextHeldUpdateRecord(update, nullptr); held; held = ch_NextHeldUpdateRecord(update, held)) {
    switch (held->kind) {
      case kHeldNodeKind: ++counts[held->recordName.kind == 120 ? 5 : 4]; break;
      case kHeldPointSetKind: ++counts[4]; break;
      case kHeldEdgeKind: ++counts[6]; break;
      case kHeldFeatureKind: {
        const int category = ch_ObjClassCategory(held->classCode, dictionary);
        if (category == 5) ++counts[0];
        else if (category == 4) ++counts[1];
        else if (category == 1) ++counts[2];
        else if (category == 2 || category == 3) ++counts[3];
        break;
      }
      default: break;
    }
  }
  std::string edition = base.edtn ? base.edtn : "";
  // A cancellation is marked by edition 0 and a new edition by the next number, "4" becoming "5".
  // An ordinary update repeats the edition it applies to.
  if (whole && update->updateRecords[0].instruction == kUpdateCancel) edition = "0";
  if (whole && update->updateRecords[0].instruction == kUpdateNewEdition) edition = std::to_string(std::atoi(edition.c_str()) + 1);

  Iso8211Record record;
  Iso8211_StartRecord(&file, &record);
  std::string dsid;
  // The subfields follow in the fixed DSID order, starting with record name 10, record number 1
  // and exchange purpose 2, a revision. Fixed-width ones take no terminator, so their lengths must
  // be exact.
  putU8(dsid, 10);
  putU32(dsid, 1);
  putU8(dsid, 2);
  putU8(dsid, base.intu);
  // Taken from the final path so that the temporary suffix does not get into the data set name.
  std::string dsnm = Tool_FileNamePart(finalPath.c_str());
  for (char& c : dsnm) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  putText(dsid, dsnm.c_str());
  putText(dsid, edition.c_str());
  putText(dsid, std::to_string(updateNumber).c_str());
  // The update application date is left as eight blanks, because the subfield has a fixed width
  // and cannot be dropped.
  dsid += "        ";
  char date[16];
  std::snprintf(date, sizeof date, "%08ld", static_cast<long>(issueDate(update->issueDate)));
  dsid += date;
  const char* sted = Dict_GetExchangeEdition(dictionary);
  // Only an edition beginning with "03." is used, cut to four characters: "03.14" gives "03.1".
  const std::string stedText = sted && std::string(sted).rfind("03.", 0) == 0 ? std::string(sted).substr(0, 4) : "03.0";
  dsid += stedText;
  const std::int32_t prsp = Dict_GetProductSpec(dictionary);
  putU8(dsid, static_cast<std::uint8_t>(prsp > 1 ? prsp : 1));
  const char* product = Dict_GetProductDescription(dictionary);
  putText(dsid, product ? product : "");
  const char* productEdition = Dict_GetProductEdition(dictionary);
  putText(dsid, productEdition && *productEdition ? std::string(productEdition).substr(0, 3).c_str() : "1.0");
  // Without a profile in the dictionary, 2 is written, the S-57 code for the revision profile.
  const std::int32_t profile = Dict_GetReadProfile(dictionary);
  putU8(dsid, static_cast<std::uint8_t>(profile > 0 ? profile : 2));
  putU16(dsid, base.agen);
  putText(dsid, "");
  putField(record, "DSID", dsid);
  if (!whole) {
    std::string dssi;
    // Data structure 2 is chain-node topology.
    putU8(dssi, 2);
    putU8(dssi, base.aall);
    putU8(dssi, std::min<std::uint8_t>(base.nall, 2));
    for (std::uint32_t count : counts) putU32(dssi, count);
    putField(record, "DSSI", dssi);
  }
  if (Iso8211_WriteRecord(&file, &record) != 0) out.result = kUpdateWriteFailed;

  if (!whole) {
    // One walk over the held records. The last member is the record name for nodes and the
    // category for features; the other kinds ignore it.
    struct Pass {
      const char* caption;
      std::uint8_t kind;
      int rcnmOrCategory;
    };
    // Records come before those that point at them: connected nodes before edges, and vector
    // records before features.
    const Pass passes[] = {{"S57 ed.3 ER: Saving 3D geometry", kHeldPointSetKind, 0},
                           {"S57 ed.3 ER: Saving isolated nodes", kHeldNodeKind, 110},
                           {"S57 ed.3 ER: Saving connected nodes", kHeldNodeKind, 120},
                           {"S57 ed.3 ER: Saving edges", kHeldEdgeKind, 0},
                           {"S57 ed.3 ER: Saving meta objects", kHeldFeatureKind, 5},
                           {"S57 ed.3 ER: Saving cartographic objects", kHeldFeatureKind, 4},
                           {"S57 ed.3 ER: Saving geo objects", kHeldFeatureKind, 1},
                           {"S57 ed.3 ER: Saving collection objects", kHeldFeatureKind, 3}};
    for (const Pass& pass : passes) {
      Tool_ProgressBegin(pass.caption, static_cast<int>(update->recordCount));
      for (ChUpdateRecord* held = ch_NextHeldUpdateRecord(update, nullptr); held;
           held = ch_NextHeldUpdateRecord(update, held)) {
        if (held->kind != pass.kind) continue;
        if (pass.kind == kHeldNodeKind && held->recordName.kind != pass.rcnmOrCategory) continue;
        if (pass.kind == kHeldFeatureKind && ch_ObjClassCategory(held->classCode, dictionary) != pass.rcnmOrCategory) continue;
        // The one record object is started afresh for each held record before fields are added.
        Iso8211_StartRecord(&file, &record);
        if (pass.kind == kHeldFeatureKind) addFeatureRecord(out, record, *held);
        else addVectorRecord(out, record, *held);
        if (Iso8211_WriteRecord(&file, &record) != 0) out.result = kUpdateWriteFailed;
      }
    }
    Tool_ProgressEnd();
  }
  // The stream has to be closed before the rename, so that the complete file is what appears under
  // the final name.
  Iso8211_StreamClose(&file.stream);
  if (toFile) {
    std::error_code error;
    std::filesystem::rename(temporary, finalPath, error);
    if (error) return kUpdateWriteFailed;
  }
  return out.result;
}

// Dictionary 0 leaves the choice to the chart, and a file stream needs no memory block.
int S57_ExportUpdateFile(_chart_* chart, const char* path, int updateNumber) {
  return S57_ExportUpdate(chart, path, updateNumber, 0, ISO8211_STREAM_FILE, nullptr);
}
