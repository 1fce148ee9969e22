// Record fields written:
//   DSID (b11,b14,2b11,3A,2A(8),R(4),b11,2A,b11,b12,A) and DSSI (3b11,8b14)
//   DSPM (b11,b14,3b11,b14,4b11,2b14,A)
//   FRID (b11,b14,2b11,2b12,b11), FOID (b12,b14,b12), ATTF/NATF (b12 and
//   value texts), FFPT (LNAM 8 bytes, RIND b11, COMT A), FSPT (NAME 5 bytes,
//   ORNT, USAG, MASK b11).

#include "formats/s57export/cell_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/dataset_params.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "formats/s57/coordinate_form.h"
#include "formats/s57/vector_writer.h"
#include "formats/s57catalog/s57_catalog.h"
#include "formats/s57export/attribute_fields.h"
#include "formats/s57export/cell_params.h"
#include "formats/s57export/field_bytes.h"
#include "formats/s57export/update_writer.h"
#include "chart/updates/update_files.h"
#include "formats/s57log/s57_log.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/national_text.h"
#include "support/tool/options.h"
#include "support/tool/path_utils.h"
#include "support/tool/text_utils.h"
#include "support/tool/tool_heap.h"

namespace {

using namespace formats::s57export::detail;
using formats::s57::RecordName;
using formats::s57::VectorKind;

constexpr int kOptionWriteCatalogue = 4;
constexpr int kOptionCartographic = 12;
constexpr int kOptionFallbackAgency = 3;
constexpr int kOptionUpdates = 19;
constexpr int kOptionReadme = 20;
constexpr int kProgressEvery = 100;
constexpr int kCategoryGeo = 1;
constexpr int kCategoryCollection = 3;
constexpr int kCategoryCartographic = 4;
constexpr int kCategoryMeta = 5;
// Roles as they stand in the low byte of a feature link word. The RIND values written to FFPT
// differ: 2 for a slave, 3 for a peer.
constexpr std::uint8_t kLinkSlave = 2;
constexpr std::uint8_t kLinkPeer = 1;
// FRID takes 255 where the chart holds 0 for the geometry kind or the group.
constexpr std::uint8_t kNoPrimitiveOrGroup = 255;
constexpr std::uint32_t kRefTruncatedMark = 0x20;
constexpr std::uint32_t kRefMaskedMark = 0x40;
constexpr std::size_t kTextSize = 4096;
constexpr int kWriteFailed = 2;

// Zero padding keeps the date at the eight characters DSID reserves for it; an unset date of 0
// becomes "00000000".
std::string dateText(std::uint32_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%08ld", static_cast<long>(date));
  return text;
}

// S57_ExportCell calls this twice: first to take up the room at the head of the file, then to
// overwrite it with the final counts. Both calls must give the same number of bytes, so nothing of
// variable length in params or the dictionary may change in between.
void S57_EncodeDsidDssi(Iso8211Record& record, const ChDatasetParams& params, const DictHandle* dictionary) {
  std::string dsid;
  putU8(dsid, 10);
  putU32(dsid, 1);
  putU8(dsid, params.expp);
  putU8(dsid, params.intu);
  std::string dsnm = params.dsnm ? params.dsnm : "";
  for (char& c : dsnm) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  putText(dsid, dsnm.c_str());
  putText(dsid, params.edtn);
  putText(dsid, params.updn);
  dsid += dateText(params.uadt);
  dsid += dateText(params.isdt);
  const char* edition = dictionary ? Dict_GetExchangeEdition(dictionary) : nullptr;
  // The edition is a fixed field of four characters: a longer text is cut, and a shorter or absent
  // one is replaced whole by "03.1".
  std::string sted = edition && std::strlen(edition) >= 4 ? std::string(edition, 4) : std::string("03.1");
  dsid += sted;
  // Null dictionary, 0 and negative values all end up as 1, as with the write profile below.
  const std::int32_t prsp = dictionary ? Dict_GetProductSpec(dictionary) : -1;
  putU8(dsid, static_cast<std::uint8_t>(prsp > 0 ? prsp : 1));
  const char* product = dictionary ? Dict_GetProductDescription(dictionary) : nullptr;
  putText(dsid, product ? product : "");
  // A catalogue without a product edition leaves the cell's own (the edition
  // read, or the one the cell's parameters were prepared with).
  const char* productEdition = dictionary ? Dict_GetProductEdition(dictionary) : nullptr;
  if (!productEdition || !*productEdition) productEdition = params.pred && *params.pred ? params.pred : "2.0";
  putText(dsid, productEdition);
  const std::int32_t profile = dictionary ? Dict_GetWriteProfile(dictionary) : -1;
  putU8(dsid, static_cast<std::uint8_t>(profile > 0 ? profile : 1));
  putU16(dsid, params.agen);
  putText(dsid, params.comt);
  putField(record, "DSID", dsid);
  std::string dssi;
  putU8(dssi, 2);
  putU8(dssi, params.aall);
  putU8(dssi, std::min<std::uint8_t>(params.nall, 2));
  // Each count takes a full 32-bit field whatever its value, which is what lets the second
  // encoding fit exactly over the first.
  for (std::uint32_t count : params.recordCounts) putU32(dssi, count);
  putField(record, "DSSI", dssi);
}

// An unset hdat is changed to 2 in the caller's record as well as in the field. The units that
// default to 1 below are only written that way and stay 0 in params.
void S57_EncodeDspm(Iso8211Record& record, ChDatasetParams& params) {
  if (params.hdat == 0) params.hdat = 2;
  std::string dspm;
  putU8(dspm, 20);
  putU32(dspm, 2);
  putU8(dspm, params.hdat);
  putU8(dspm, params.vdat);
  putU8(dspm, params.sdat);
  putU32(dspm, params.cscl);
  putU8(dspm, params.duni ? params.duni : 1);
  putU8(dspm, params.huni ? params.huni : 1);
  putU8(dspm, params.puni ? params.puni : 1);
  putU8(dspm, 1);
  putU32(dspm, params.comf);
  // The same sounding factor that S57_PrepareCellParams stores in somf; the two have to change
  // together.
  putU32(dspm, 10);
  putText(dspm, params.dspmComment);
  putField(record, "DSPM", dspm);
}

// State shared by the functions that write one cell. The pointers are borrowed from
// S57_ExportCell, which fills them before the first record and keeps the file and parameters alive
// until the last one.
struct CellExport {
  _chart_* chart = nullptr;
  ChFeatureTable* table = nullptr;
  const DictHandle* dictionary = nullptr;
  formats::s57::VectorWriter vectors;
  ChDatasetParams* params = nullptr;
  Iso8211File* file = nullptr;
  int result = 0;
};

// A failed write is remembered and does not stop the export. Later successes leave the code in
// place, and S57_ExportCell looks at it once all records have been through here.
void writeRecord(CellExport& cell, Iso8211Record& record) {
  if (Iso8211_WriteRecord(cell.file, &record) != 0) cell.result = kWriteFailed;
}

// A feature's identifier is written as it was read, its agency included:
// updates find features by it, and a cell's features may come from other
// agencies than the cell. Only a feature without one gets one made, of the
// cell's agency.
std::string S57_EncodeFoid(CellExport& cell, std::int32_t row, const ChFeature* feature) {
  // FFPT pointers to a feature are built by this function too, so it has to give the same bytes
  // for a row each time it is asked within one export. Otherwise a pointer would name a feature
  // that the cell does not contain.
  std::string out;
  const ChFeatureId* stored = ch_GetFeatureId(cell.table, row);
  // One part other than zero is enough for the stored identifier to count as present.
  const bool any = stored && (stored->agency || stored->number || stored->subdivision || stored->extra);
  if (any) {
    putU16(out, stored->agency);
    putU32(out, stored->number);
    putU16(out, stored->subdivision);
  } else {
    // The made identifier is the agency, the class code as the number and the row plus one as the
    // subdivision. Row 6 of class 42 becomes agency, 42, 7; the row tells features of one class
    // apart.
    putU16(out, cell.params->agen ? cell.params->agen : static_cast<std::uint16_t>(Tool_GetOption(kOptionFallbackAgency)));
    putU32(out, chart::model::FeatureRow(feature).classCode());
    putU16(out, static_cast<std::uint16_t>(row + 1));
  }
  return out;
}

std::string recordNameBytes(const RecordName& name) {
  std::string out;
  putU8(out, name.rcnm);
  putU32(out, name.rcid);
  return out;
}

// One FSPT entry: five bytes of record name followed by three single bytes. A value of 255 means
// that the attribute does not apply.
void putSpatial(std::string& field, const RecordName& name, std::uint8_t ornt, std::uint8_t usag, std::uint8_t mask) {
  field += recordNameBytes(name);
  putU8(field, ornt);
  putU8(field, usag);
  putU8(field, mask);
}

// Turns the mark bits of an edge reference into ORNT, USAG and MASK. A reversed and masked edge of
// an inner ring (usage 2) gives 2, 2, 1; an unmarked edge of the outer ring gives 1, 1, 2.
void putEdgeRef(CellExport& cell, std::string& field, ChElementRef ref, std::uint8_t usage) {
  const RecordName name = formats::s57::vectorRecordName(&cell.chart->topology, VectorKind::kEdge, chRefIndex(ref));
  const std::uint8_t ornt = (ref & kChRefReversed) ? 2 : 1;
  // A truncated boundary edge gets usage 3 in place of its ring's usage, and its masked mark is
  // not consulted. Edges of a line come with usage 255 and skip this branch.
  if (usage != 255 && (ref & kRefTruncatedMark)) {
    putSpatial(field, name, ornt, 3, 255);
    return;
  }
  putSpatial(field, name, ornt, usage, (ref & kRefMaskedMark) ? 1 : 2);
}

// Flattens the feature's geometry into pointers to nodes, edges or sounding sets, since the
// chart's lines and areas have no vector record of their own here. An empty result means no
// geometry, and the caller then leaves the field out.
std::string S57_EncodeFspt(CellExport& cell, ChFeature* feature) {
  std::string field;
  const int kind = ch_GetFeatureGeomKind(feature);
  ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
  if (kind == 0 || !geometry) return field;
  const ChTopology* topology = &cell.chart->topology;
  const chart::model::Elements elements(topology);
  const ChElementRef ref = *geometry;
  const std::uint32_t bits = chRefBits(ref);
  const std::int32_t index = chRefIndex(ref);
  if (bits == kChKindNode) {
    putSpatial(field, formats::s57::vectorRecordName(topology, VectorKind::kNode, index), 255, 255, 255);
  } else if ((bits & 0x0F) == kChKindEdge) {
    // A 3D edge is written as a sounding record, so the pointer must name that kind, and
    // orientation has no meaning for it.
    const bool sounding = (bits & kChRef3D) != 0;
    putSpatial(field, formats::s57::vectorRecordName(topology, sounding ? VectorKind::kSoundingSet : VectorKind::kEdge, index),
               sounding ? 255 : 1, 255, 255);
  } else if (bits == kChKindLine) {
    for (const ChElementRef edge : elements.lines()[index].refs()) putEdgeRef(cell, field, edge, 255);
  } else if (bits == kChKindArea) {
    const std::span<const ChElementRef> rings = elements.areas()[index].refs();
    for (std::size_t r = 0; r < rings.size(); ++r) {
      const ChElementRef ring = rings[r];
      // The first reference of an area is its outer ring and the others are holes: three
      // references give usages 1, 2, 2.
      const std::uint8_t usage = r == 0 ? 1 : 2;
      // A ring is either one closed edge held directly or a line whose edges are listed in turn;
      // all edges of such a line share the ring's usage.
      if (ring & kChKindEdge) {
        putEdgeRef(cell, field, ring, usage);
        continue;
      }
      for (const ChElementRef edge : elements.lines()[chRefIndex(ring)].refs()) putEdgeRef(cell, field, edge, usage);
    }
  }
  return field;
}

// Writes one feature as a single record, its fields in the order FRID, FOID, ATTF, NATF, FFPT,
// FSPT. Fields with nothing in them are left out from ATTF on. The category matters only for the
// choice of links that go into FFPT.
void S57_WriteFeatureRecord(CellExport& cell, std::int32_t row, ChFeature* feature, int category) {
  Iso8211Record record;
  Iso8211_StartRecord(cell.file, &record);
  std::string frid;
  putU8(frid, 100);
  // The feature's user value serves as the record number if it has one, otherwise its row does.
  const std::uint32_t user = ch_GetFeatureUserValue(cell.table, row);
  putU32(frid, user != 0 ? user : static_cast<std::uint32_t>(row));
  const int kind = ch_GetFeatureGeomKind(feature);
  putU8(frid, kind == 0 ? kNoPrimitiveOrGroup : static_cast<std::uint8_t>(kind));
  const int group = ch_GetFeatureTG(feature);
  putU8(frid, group == 0 ? kNoPrimitiveOrGroup : static_cast<std::uint8_t>(group));
  const std::uint16_t classCode = chart::model::FeatureRow(feature).classCode();
  putU16(frid, classCode);
  putU16(frid, feature->version);
  // Update instruction 1 is an insertion; a base cell holds nothing else.
  putU8(frid, 1);
  putField(record, "FRID", frid);
  putField(record, "FOID", S57_EncodeFoid(cell, row, feature));

  std::string attf;
  std::string natf;
  // The form depends only on whether a code is national and on the two levels, so it is settled
  // once per record. Code 0 stands for the ordinary attributes and 300 for the national ones.
  const AttrTextForm internationalForm = attrTextForm(0, cell.params->aall, cell.params->nall);
  const AttrTextForm nationalForm = attrTextForm(300, cell.params->aall, cell.params->nall);
  const std::uint8_t* cursor = ch_FirstRecordAttrValue(feature);
  int attributes = 0;
  if (const ChAttrList* list = chart::model::FeatureRow(feature).attributes()) {
    // The packed list: u32 size, u16 count, then the values.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(list);
    // The count is put together from two bytes, low byte first: bytes 2 and 1 give 2 + 256 = 258.
    attributes = bytes[4] | bytes[5] << 8;
  }
  for (int a = 0; a < attributes && cursor; ++a) {
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    std::uint8_t type = 0;
    const std::uint8_t* next = ch_ReadAttrValue(cursor, &code, &data, &length, &type);
    // Null data must not reach putAttrEntry, which would write it as the delete mark of update
    // files.
    if (!data) break;
    const bool national = isNationalAttrCode(static_cast<std::uint16_t>(code));
    // Values keep their stored order within each field. The form has to belong to the field
    // chosen, because it also decides the width of the terminators.
    putAttrEntry(national ? natf : attf, national ? nationalForm : internationalForm, cell.dictionary,
                 static_cast<std::uint16_t>(code), type, data);
    cursor = next;
  }
  if (!attf.empty()) addAttrField(record, "ATTF", std::move(attf), internationalForm);
  if (!natf.empty()) addAttrField(record, "NATF", std::move(natf), nationalForm);

  std::string ffpt;
  if (const std::uint32_t* links = ch_GetFeatureLinks(feature, cell.table)) {
    for (std::uint32_t i = 0; i < chart::model::FeatureRow(feature).linkCount(); ++i) {
      const std::uint32_t word = links[i];
      // The low eight bits of a link word are the role and the upper 24 the row of the other
      // feature: 0x00000502 is a slave in row 5.
      const auto role = static_cast<std::uint8_t>(word & 0xFF);
      const auto other = static_cast<std::int32_t>(word >> 8);
      // Slaves are written for every category. Peers are written only by the collection that
      // gathers them, so a geo object with a peer link gets no pointer from it.
      if (role != kLinkSlave && !(role == kLinkPeer && category == kCategoryCollection)) continue;
      ChFeature* target = ch_FeatureAt(cell.table, other);
      if (!target) continue;
      ffpt += S57_EncodeFoid(cell, other, target);
      putU8(ffpt, role == kLinkSlave ? 2 : 3);
      // The comment of the pointer is empty, so its terminator is all there is of it.
      ffpt += ISO8211_UNIT_TERMINATOR;
    }
  }
  if (!ffpt.empty()) putField(record, "FFPT", ffpt);
  const std::string fspt = S57_EncodeFspt(cell, feature);
  if (!fspt.empty()) putField(record, "FSPT", fspt);
  writeRecord(cell, record);
  // The passes that do not follow links set the mark only here; S57_WriteFeatureTree has set it
  // already.
  chart::model::FeatureRowWriter(feature).setWriterMark();
}

// Writes the slaves of a feature before the feature itself, to any depth. A master in row 4 with
// slaves in rows 7 and 9 gives the order 7, 9, 4 and adds 3 to the counter. When the caller's row
// loop comes to 7 later, the mark makes it return at once.
void S57_WriteFeatureTree(CellExport& cell, std::int32_t row, ChFeature* feature, int category, std::uint32_t& counter) {
  if (!feature) return;
  chart::model::FeatureRowWriter writer(feature);
  if (writer.hasWriterMark()) return;
  // Checked before the mark is set, so a slave of another category stays unmarked and can still be
  // written by its own pass.
  if (ch_ObjClassCategory(chart::model::FeatureRow(feature).classCode(), cell.dictionary) != category) return;
  writer.setWriterMark();  // marked first: a master/slave cycle ends here
  if (const std::uint32_t* links = ch_GetFeatureLinks(feature, cell.table)) {
    // The link words are copied, so the loop does not lean on the link array while the recursion
    // works on other features.
    const std::vector<std::uint32_t> words(links, links + chart::model::FeatureRow(feature).linkCount());
    for (std::uint32_t word : words) {
      if ((word & 0xFF) != kLinkSlave) continue;
      const auto other = static_cast<std::int32_t>(word >> 8);
      S57_WriteFeatureTree(cell, other, ch_FeatureAt(cell.table, other), category, counter);
    }
  }
  S57_WriteFeatureRecord(cell, row, feature, category);
  ++counter;
}

// Accepts features whose dictionary version ends in 3, such as 3 and 33; version 31 is refused.
// The export passes, the marking of geometry and the count of omitted objects all use this test
// and so agree on what belongs to the cell.
bool writtenDictionary(const ChFeature* feature, const ChFeatureTable* table) {
  const chart::model::FeatureRow record(feature);
  if (!record.hasClass()) return false;
  const DictHandle* dictionary = ch_ChartDictionary(table, record.dictIndex());
  return dictionary && Dict_GetVersion(dictionary) % 10 == 3;
}

bool writesCartographic() { return Tool_GetOption(kOptionCartographic) != 0; }

// The live cartographic features of written dictionaries, by the category
// the dictionary gives (the export's own, or each feature's when null).
int cartographicFeatures(ChFeatureTable* table, const DictHandle* dictionary) {
  int count = 0;
  const chart::model::FeatureRows rows(table);
  for (const std::int32_t row : rows.liveRows()) {
    const chart::model::FeatureRow feature = rows[row];
    if (!writtenDictionary(ch_FeatureAt(table, row), table)) continue;
    // Without an export dictionary each feature is judged by its own, since the same class code
    // may be sorted differently in another one.
    const DictHandle* own = dictionary ? dictionary : ch_ChartDictionary(table, feature.dictIndex());
    if (ch_ObjClassCategory(feature.classCode(), own) == kCategoryCartographic) ++count;
  }
  return count;
}

// Says in the S-57 log what the save left out.
void reportLeftOut(int count) {
  char line[160];
  std::snprintf(line, sizeof line, "%d cartographic object%s not written: option 12 (Write cartographic objects) is off",
                count, count == 1 ? "" : "s");
  S57Log_PrintLine(line);
}


// The elements a written feature points to: directly, through a line, or
// through the rings of an area; connected nodes also through written edges.
struct WrittenElements {
  // Indexed by element number. Element numbers start at 1, so entry 0 stays unset.
  std::vector<bool> nodes;
  std::vector<bool> edges;
};

void markEdgeRef(const ChTopology& topology, WrittenElements& marks, ChElementRef ref) {
  const std::int32_t edge = chRefIndex(ref);
  // Index 0 and numbers beyond the edge table are passed over without a mark.
  if (edge > 0 && edge < static_cast<std::int32_t>(marks.edges.size())) marks.edges[static_cast<std::size_t>(edge)] = true;
  (void)topology;
}

void markLine(const ChTopology& topology, WrittenElements& marks, std::int32_t line) {
  const chart::model::LineTable lines = chart::model::Elements(&topology).lines();
  if (!lines.contains(line)) return;
  for (const ChElementRef edge : lines[line].refs()) markEdgeRef(topology, marks, edge);
}

// Finds the vector records the cell needs, so that geometry used only by omitted features is not
// written. The first loop marks what the written features refer to; the second adds the end nodes
// of the marked edges and must come after it, when all edges are known.
WrittenElements writtenElements(_chart_* chart, const ChFeatureTable* table, const DictHandle* dictionary) {
  const ChTopology& topology = chart->topology;
  WrittenElements marks;
  const chart::model::Elements elements(&topology);
  // At least one entry is kept, so the vectors exist even for a chart without elements.
  marks.nodes.assign(static_cast<std::size_t>(std::max(elements.nodes().count(), 1)), false);
  marks.edges.assign(static_cast<std::size_t>(std::max(elements.edges().count(), 1)), false);
  if (!elements.present()) return marks;
  const bool cartographic = writesCartographic();
  const chart::model::FeatureRows rows(table);
  for (const std::int32_t row : rows.liveRows()) {
    ChFeature* feature = ch_FeatureAt(const_cast<ChFeatureTable*>(table), row);
    if (!writtenDictionary(feature, table)) continue;
    // This filter has to match the one on the passes in S57_ExportCell. Were it stricter, features
    // would point to records that are not in the file; were it looser, unused geometry would be
    // written.
    if (!cartographic && ch_ObjClassCategory(rows[row].classCode(), dictionary) == kCategoryCartographic) continue;
    const ChElementRef* geometry = ch_GetFeatureGeomRef(feature);
    if (ch_GetFeatureGeomKind(feature) == 0 || !geometry) continue;
    const std::uint32_t bits = chRefBits(*geometry);
    const std::int32_t index = chRefIndex(*geometry);
    if (bits == kChKindNode) {
      if (index > 0 && index < static_cast<std::int32_t>(marks.nodes.size())) marks.nodes[static_cast<std::size_t>(index)] = true;
    } else if ((bits & 0x0F) == kChKindEdge) {
      markEdgeRef(topology, marks, *geometry);
    } else if (bits == kChKindLine) {
      markLine(topology, marks, index);
    } else if (bits == kChKindArea && elements.areas().contains(index)) {
      for (const ChElementRef ring : elements.areas()[index].refs()) {
        if (ring & kChKindEdge) markEdgeRef(topology, marks, ring);
        else markLine(topology, marks, chRefIndex(ring));
      }
    }
  }
  for (std::size_t e = 1; e < marks.edges.size(); ++e) {
    if (!marks.edges[e]) continue;
    const chart::model::EdgeRow edge = elements.edges()[static_cast<std::int32_t>(e)];
    // Soundings bring in no end nodes.
    if (edge.is3D()) continue;
    if (edge.beginNode() > 0) marks.nodes[static_cast<std::size_t>(edge.beginNode())] = true;
    if (edge.endNode() > 0) marks.nodes[static_cast<std::size_t>(edge.endNode())] = true;
  }
  return marks;
}
}  // namespace

// Writes a chart as one base cell: the header records, then vector records, then features, and at
// the end the header again with the true counts. After that the cell, its update files and the
// catalogue are dealt with. Returns 0 on success and -1 when the path, chart, feature table or
// parameters are missing, or when an update file fails; other values report catalogue, stream or
// write failures.
int S57_ExportCell(const char* path, _chart_* chart, int dictionaryId, int streamKind, Iso8211Block* block) {
  if (!path || !chart || !chart->featureTable || !chart->featureTable->datasetParams) return -1;
  ChFeatureTable* table = chart->featureTable;
  // A dictionary id other than 0 selects the 3.1 form of the exchange set.
  S57Catalog* catalog = dictionaryId ? S57Cat_CreateExchangeSet31(path) : S57Cat_CreateExchangeSet30(path);
  DictHandle* dictionary = nullptr;
  for (int i = 0; DictHandle* candidate = ch_DictionaryAt(i); ++i) {
    // The loop runs on after a hit, so the last dictionary of that version is the one used.
    if (Dict_GetVersion(candidate) == dictionaryId) dictionary = candidate;
  }
  if (!catalog || !dictionary) {
    S57Cat_Free(catalog);
    return S57Log_GetError();
  }
  ChDatasetParams& params = *table->datasetParams;
  // The name must be replaced before the parameters are prepared, because usage band and a missing
  // agency are taken from it. From here on the chart carries the name of the file it is saved to.
  if (params.dsnm) Tool_HeapFree(Tool_ProcessHeap(), params.dsnm);
  params.dsnm = Tool_HeapStrDup(Tool_ProcessHeap(), Tool_FileNamePart(path));
  S57_PrepareCellParams(chart, &params, dictionary);
  // Errors left from earlier work are dropped here, so a code read after a failed creation below
  // belongs to this export.
  S57Log_ClearError();

  const bool toFile = streamKind == ISO8211_STREAM_FILE;
  // A file is built under the name with ".tmp" added and takes its real name after the stream is
  // closed. Other stream kinds use the path as given.
  const std::string temporary = toFile ? std::string(path) + ".tmp" : std::string(path);
  Iso8211File file;
  // The levels declared in the file's leading record must be those the attribute fields are
  // encoded with, so both come from the prepared parameters.
  const Iso8211LexicalLevels levels{params.aall, std::min<int>(params.nall, 2)};
  Iso8211_SetDdrTemplate(&levels, ISO8211_TEMPLATE_CELL, &file);
  if (Iso8211_Create(&file, temporary.c_str(), streamKind, block) != 0) {
    Iso8211_StreamClose(&file.stream);
    S57Cat_Free(catalog);
    return S57Log_GetError() != 0 ? S57Log_GetError() : 1;
  }
  CellExport cell;
  cell.chart = chart;
  cell.table = table;
  cell.dictionary = dictionary;
  cell.params = &params;
  cell.file = &file;
  cell.vectors.topology = &chart->topology;
  cell.vectors.dictionary = dictionary;
  // Uses the factor settled by S57_PrepareCellParams, the same one that DSPM declares to readers.
  cell.vectors.coordinates = formats::s57::makeCoordinateForm(*chart->projection, params.comf);

  // Position and counter are kept from before the first record, for writing that record over again
  // at the end.
  const std::int64_t firstAt = Iso8211_StreamTell(&file.stream);
  const std::int32_t firstCounter = file.recordCounter;
  Iso8211Record record;
  Iso8211_StartRecord(&file, &record);
  S57_EncodeDsidDssi(record, params, dictionary);
  writeRecord(cell, record);
  Iso8211_StartRecord(&file, &record);
  S57_EncodeDspm(record, params);
  writeRecord(cell, record);

  // Slots follow the order of the counts in DSSI: meta, cartographic, geo and collection features,
  // then isolated nodes together with sounding sets, connected nodes, edges, and a last one that
  // stays 0.
  std::array<std::uint32_t, 8> counts{};
  ChTopology& topology = chart->topology;
  const WrittenElements written = writtenElements(chart, table, dictionary);
  const chart::model::Elements elements(&topology);
  const std::int32_t edgeCount = elements.edges().count();
  const std::int32_t nodeCount = elements.nodes().count();
  Tool_ProgressBegin("S57 ed.3: Saving 3D geometry", edgeCount);
  for (std::int32_t e = 1; e < edgeCount; ++e) {
    const chart::model::EdgeRow edge = elements.edges()[e];
    if (!edge.isLive() || !edge.is3D() || !written.edges[static_cast<std::size_t>(e)]) continue;
    Iso8211_StartRecord(&file, &record);
    formats::s57::S57_WriteSoundingRecord(cell.vectors, record, e);
    writeRecord(cell, record);
    ++counts[4];
  }
  Tool_ProgressBegin("S57 ed.3: Saving isolated nodes", nodeCount);
  // Two runs over the same nodes, isolated ones first and connected ones second, each counted in
  // its own slot. All nodes come before the edges that name them.
  for (int connected = 0; connected < 2; ++connected) {
    if (connected) Tool_ProgressBegin("S57 ed.3: Saving connected nodes", nodeCount);
    for (std::int32_t n = 1; n < nodeCount; ++n) {
      const chart::model::NodeRow node = elements.nodes()[n];
      if (!node.isLive() || ((node.flags() & kChNodeConnected) != 0) != (connected != 0) ||
          !written.nodes[static_cast<std::size_t>(n)]) {
        continue;
      }
      if (n % kProgressEvery == 0) Tool_ProgressSet(n);
      Iso8211_StartRecord(&file, &record);
      formats::s57::S57_WriteNodeRecord(cell.vectors, record, n);
      writeRecord(cell, record);
      ++counts[connected ? 5 : 4];
    }
  }
  Tool_ProgressBegin("S57 ed.3: Saving edges", edgeCount);
  for (std::int32_t e = 1; e < edgeCount; ++e) {
    const chart::model::EdgeRow edge = elements.edges()[e];
    // 3D edges have been written as soundings above and must not appear twice.
    if (!edge.isLive() || edge.is3D() || !written.edges[static_cast<std::size_t>(e)]) continue;
    if (e % kProgressEvery == 0) Tool_ProgressSet(e);
    Iso8211_StartRecord(&file, &record);
    formats::s57::S57_WriteEdgeRecord(cell.vectors, record, e);
    writeRecord(cell, record);
    ++counts[6];
  }

  // Marks left from an earlier run would make S57_WriteFeatureTree skip features as already
  // written.
  ch_ClearWriterMarks(table);
  // One run over the features: the category it writes, the slot of counts it adds to, and whether
  // slaves are written ahead of their masters.
  struct Pass {
    const char* caption;
    int category;
    int counter;
    bool tree;
  };
  // Collections come last, after the geo objects they may point to.
  const Pass passes[] = {{"S57 ed.3: Saving meta objects", kCategoryMeta, 0, false},
                         {"S57 ed.3: Saving cartographic objects", kCategoryCartographic, 1, false},
                         {"S57 ed.3: Saving geo objects", kCategoryGeo, 2, true},
                         {"S57 ed.3: Saving collection objects", kCategoryCollection, 3, true}};
  for (const Pass& pass : passes) {
    if (pass.category == kCategoryCartographic && !writesCartographic()) continue;
    Tool_ProgressBegin(pass.caption, ch_FeatureCount(table));
    const chart::model::FeatureRows rows(table);
    for (const std::int32_t row : rows.liveRows()) {
      ChFeature* feature = ch_FeatureAt(table, row);
      if (!writtenDictionary(feature, table)) continue;
      if (pass.tree) {
        // The counter is passed on because one call may write several features, or none if the row
        // has been written as a slave.
        S57_WriteFeatureTree(cell, row, feature, pass.category, counts[static_cast<std::size_t>(pass.counter)]);
      } else if (ch_ObjClassCategory(rows[row].classCode(), dictionary) == pass.category) {
        S57_WriteFeatureRecord(cell, row, feature, pass.category);
        ++counts[static_cast<std::size_t>(pass.counter)];
      }
    }
  }
  counts[7] = 0;
  for (std::size_t i = 0; i < counts.size(); ++i) params.recordCounts[i] = counts[i];
  // With the counter put back, the header record is started from the same state as the first time.
  file.recordCounter = firstCounter;
  Iso8211_StartRecord(&file, &record);
  S57_EncodeDsidDssi(record, params, dictionary);
  const std::int64_t end = Iso8211_StreamTell(&file.stream);
  // Overwrites the first record in place. Only the fixed-width counts differ from the first
  // version, so the record keeps its length and the one behind it stays intact.
  Iso8211_StreamSeek(&file.stream, firstAt, SEEK_SET);
  writeRecord(cell, record);
  Iso8211_StreamSeek(&file.stream, end, SEEK_SET);
  Tool_ProgressEnd();
  ch_ClearWriterMarks(table);
  // The stream has to be closed before the rename, as Windows does not rename a file that is held
  // open this way.
  Iso8211_StreamClose(&file.stream);
  if (toFile) {
    std::error_code error;
    // With an error code the rename reports failure by value and does not throw, so the catalogue
    // can be freed before returning.
    std::filesystem::rename(temporary, path, error);
    if (error) {
      S57Cat_Free(catalog);
      return kWriteFailed;
    }
  }

  int result = cell.result;
  if (!writesCartographic()) {
    if (const int leftOut = cartographicFeatures(table, dictionary)) reportLeftOut(leftOut);
  }
  const auto& bounds = chart->projection->geoBounds;
  // The two corners of the bounds may come in either order; the catalogue gets the smaller values
  // first, then the larger.
  const double area[4] = {std::min(bounds[0], bounds[2]), std::min(bounds[1], bounds[3]), std::max(bounds[0], bounds[2]),
                          std::max(bounds[1], bounds[3])};
  if (toFile && S57Cat_AddFile(catalog, path, S57CAT_FILE_CELL, ".Cell file.", area) != 0) result = 1;
  if (Tool_GetOption(kOptionUpdates) != 0 && toFile) {
    // The held updates that follow the cell, each as an update file beside it.
    const int first = params.updn ? std::atoi(params.updn) + 1 : 1;
    // Updates must follow without a gap. With 4, 5 and 7 held, the loop writes 4 and 5 and ends at
    // the absent 6.
    for (int number = first; ch_FindUpdate(chart, static_cast<std::uint32_t>(number)); ++number) {
      if (S57_ExportUpdateFile(chart, path, number) != 0) {
        S57Cat_Free(catalog);
        return -1;
      }
      char extension[16];
      // Three digits with leading zeros replace the cell's extension: update 4 beside "NAME.000"
      // becomes "NAME.004".
      std::snprintf(extension, sizeof extension, "%03i", number);
      const std::string updatePath = std::filesystem::path(path).replace_extension(extension).string();
      if (S57Cat_AddFile(catalog, updatePath.c_str(), S57CAT_FILE_CELL, ".Update file.", area) != 0) result = 1;
    }
  }
  // The catalogue is written only if all went well so far, so a failed record or entry leaves it
  // unwritten.
  if (result == 0 && Tool_GetOption(kOptionWriteCatalogue) != 0) {
    if (Tool_GetOption(kOptionReadme) != 0) {
      const std::string readme = std::filesystem::path(path).parent_path().append("README.TXT").string();
      if (S57Cat_AddFile(catalog, readme.c_str(), S57CAT_FILE_TEXT, "", nullptr) != 0) result = 1;
    }
    if (result == 0) result = S57Cat_Write(catalog);
  }
  S57Cat_Free(catalog);
  return result;
}

// Picks the dictionary to save with and passes the chart to S57_ExportCell as a file. Returns -1
// if the chart uses no dictionary and 1 if the requested one does not suit it.
int S57_ExportChart(_chart_* chart, const char* path, int dictionaryId) {
  if (!chart || !chart->featureTable || !chart->featureTable->datasetParams) return -1;
  // The first call, without an array, only asks for the number of ids; the second fills the array,
  // which is then cut to what was really delivered.
  const int count = ch_UsedDictionaryIds(chart->featureTable, nullptr);
  if (count <= 0) return -1;
  std::vector<std::int32_t> ids(static_cast<std::size_t>(count));
  const int used = ch_UsedDictionaryIds(chart->featureTable, ids.data());
  ids.resize(static_cast<std::size_t>(std::max(used, 0)));
  if (ids.empty()) return -1;
  std::int32_t chosen = ids.size() == 1 ? ids.front() : 0;
  if (!chosen) {
    const bool has33 = std::find(ids.begin(), ids.end(), 33) != ids.end();
    const bool has3 = std::find(ids.begin(), ids.end(), 3) != ids.end();
    // With several dictionaries 33 is preferred, then 3, then the highest id: 3 and 31 give 3,
    // while 30 and 31 give 31.
    chosen = has33 ? 33 : has3 ? 3 : *std::max_element(ids.begin(), ids.end());
  }
  if (dictionaryId != 0) {
    // A request may replace the choice by another version that also ends in 3, so a chart using 3
    // can be saved with 33. A request of 0 leaves the choice alone.
    if (dictionaryId == chosen || (dictionaryId % 10 == 3 && chosen % 10 == 3)) chosen = dictionaryId;
    else return 1;
  }
  if (chosen == 0) return -1;
  return S57_ExportCell(path, chart, chosen, ISO8211_STREAM_FILE, nullptr);
}

// Tells how many cartographic objects a save would omit under the present options, 0 when option
// 12 is on. No export dictionary is known at this point, so each feature is sorted by its own.
int S57_CartographicLeftOut(const _chart_* chart) {
  if (!chart || !chart->featureTable || writesCartographic()) return 0;
  return cartographicFeatures(chart->featureTable, nullptr);
}
