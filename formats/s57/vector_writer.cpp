// Fields written per vector record:
//   node:          VRID {110 or 120, RCID, RVER, RUIN 1}, ATTV, SG2D (one point)
//   edge:          VRID {130, ...}, ATTV, VRPT {begin node, 255, 255, TOPI 1, 255}
//                  {end node, 255, 255, TOPI 2, 255}, SG2D (inner vertices only)
//   sounding set:  VRID {110, ...}, ATTV, SG3D (every point, VE3D = depth ÷ 10)
// ATTV: per attribute ATTL (b12), the value text and a unit terminator.

#include "formats/s57/vector_writer.h"

#include <cmath>
#include <string>
#include <vector>

#include "chart/model/element_attrs.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_view.h"
#include "formats/s57/detail/s57_constants.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"
#include "support/tool/text_utils.h"

namespace formats::s57 {

namespace {

// Serialises elements of a chart's topology into ISO 8211 records. The three S57_Write functions
// put the name first, then the attributes, then pointers or coordinates, building each field as a
// byte string that addField closes and attaches. An element's own record and the pointers to it
// both take their name from vectorRecordName, which is what lets an edge's VRPT be matched with
// node records. A coordinate that cannot be converted does not stop the writing; it only turns the
// returned bool false.
constexpr std::uint32_t kNodeNameBase = 0x78000000;
constexpr std::uint32_t kEdgeNameBase = 0x82000000;
// Separate bases keep generated names apart, which matters because nodes and sounding sets may
// both carry RCNM 110. The index is OR-ed in, so it must stay below 0x02000000 to leave the bits
// of all three bases intact.
constexpr std::uint32_t kSoundingNameBase = 0x6E000000;
constexpr int kEnumerationType = 1;
constexpr int kDepthDivisor = 10;  // chart depths are centimetres, SOMF 10
constexpr std::size_t kValueTextSize = 4096;
constexpr std::size_t kLongestAttribute = 65536;  // an element attribute holds at most 65535 bytes

void putB11(std::string& field, std::uint8_t value) { field += static_cast<char>(value); }
void putB12(std::string& field, std::uint16_t value) {
  field += static_cast<char>(value & 0xFF);
  field += static_cast<char>(value >> 8);
}
// Lowest byte first, as in putB12: 0x78000005 is written as 05 00 00 78.
void putB14(std::string& field, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) field += static_cast<char>(value >> (8 * i));
}

// The terminator is appended before the size is taken, so the length passed on includes it. The
// field is taken by value because it is altered here.
void addField(Iso8211Record& record, const char* tag, std::string field) {
  field += ISO8211_FIELD_TERMINATOR;
  Iso8211_AddField(&record, tag, static_cast<std::int64_t>(field.size()), field.data());
}

std::string nameBytes(const RecordName& name) {
  std::string bytes;
  putB11(bytes, name.rcnm);
  putB14(bytes, name.rcid);
  return bytes;
}

void addVrid(Iso8211Record& record, const RecordName& name) {
  std::string field = nameBytes(name);
  putB12(field, name.rver);
  putB11(field, 1);
  addField(record, "VRID", field);
}

// The value text of an attribute as ATTV carries it.
std::string attributeText(const DictHandle* dictionary, std::uint32_t code, const std::uint8_t* data,
                          std::uint32_t length) {
  // An attribute unknown to the dictionary yields empty text; its ATTL and unit terminator are
  // still written by the caller.
  const std::int16_t item = Dict_AttrItemByCode(static_cast<int>(code), dictionary);
  if (item < 0) return {};
  // Enumerations are held as one byte, and an attribute without data counts as value 0.
  if (Dict_GetAttrType(item, dictionary) == kEnumerationType) return enumValueText(dictionary, item, length > 0 ? data[0] : 0);
  char text[kValueTextSize];
  Dict_FormatValue(text, item, dictionary, data, sizeof text);
  Tool_TrimText(text, TOOL_TRIM_LEADING | TOOL_TRIM_TRAILING);
  char normalised[kValueTextSize];
  return Tool_NormalizeNumberText(text, normalised);
}

void S57_EncodeVectorAttrs(const VectorWriter& writer, Iso8211Record& record, std::uint32_t kind, std::int32_t index) {
  // With no dictionary or no attributes the record gets no ATTV field at all, rather than an empty
  // one.
  if (!writer.dictionary || ch_GetElementAttrCount(writer.topology, kind, index) == 0) return;
  std::string field;
  std::vector<std::uint8_t> data(kLongestAttribute);
  const std::uint8_t* cursor = nullptr;
  std::uint32_t code = 0;
  std::uint32_t length = 0;
  // A null cursor starts the walk and a null result ends it. The same buffer is refilled on the
  // way, so each value must be turned into text before the next step.
  while ((cursor = ch_NextElementAttr(writer.topology, kind, index, cursor, &code, &length, data.data())) != nullptr) {
    putB12(field, static_cast<std::uint16_t>(code));
    field += attributeText(writer.dictionary, code, data.data(), length);
    field += ISO8211_UNIT_TERMINATOR;
  }
  addField(record, "ATTV", field);
}

// Writes y before x. On failure nothing is appended, so the field is then short by a whole
// coordinate pair.
bool putPoint(const VectorWriter& writer, std::string& field, _xy_ point) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  if (!toS57Coordinates(writer.coordinates, point, x, y)) return false;
  putB14(field, static_cast<std::uint32_t>(y));
  putB14(field, static_cast<std::uint32_t>(x));
  return true;
}

// One pointer takes 5 + 4 = 9 bytes, so the two of an edge make 18 before the terminator.
void addPointer(std::string& field, const RecordName& node, std::uint8_t topi) {
  field += nameBytes(node);
  putB11(field, detail::kNotRelevant);
  putB11(field, detail::kNotRelevant);
  putB11(field, topi);
  putB11(field, detail::kNotRelevant);
}

}  // namespace

std::string enumValueText(const DictHandle* dictionary, std::int16_t item, int value) {
  const int codes = Dict_GetListCount(DICT_KEY_VALUE_CODES, item, dictionary);
  if (codes > 0) {
    // Values count from 1 and codes from 0: value 3 reads entry 2. Zero or a value past the list
    // has no code and gives empty text.
    const char* text = value >= 1 && value <= codes ? Dict_GetValueCode(value - 1, item, dictionary) : nullptr;
    return text ? text : "";
  }
  // Without codes only the upper end is checked: in a list of four, 3 gives "3" and 5 gives
  // nothing.
  return value <= Dict_GetListCount(DICT_KEY_VALUES, item, dictionary) ? std::to_string(value) : "";
}

// A stored identifier is used only if its RCNM suits the requested kind; an edge element stored
// under 110 fits as a sounding set but not as an edge. Otherwise the name is made from the index
// with version 0, so edge 5 becomes 130 with 0x82000005. The result depends on the element alone,
// apart from asPointer, so repeated calls agree.
RecordName vectorRecordName(const ChTopology* topology, VectorKind kind, std::int32_t index, bool asPointer) {
  std::uint8_t id[kChElementIdSize] = {};
  const std::uint32_t idKind = kind == VectorKind::kNode ? kChKindNode : kChKindEdge;
  const bool stored = ch_GetElementId(topology, idKind, index, id) == CH_OK;
  const std::uint8_t rcnm = id[0];
  const bool fits = stored && (kind == VectorKind::kNode ? rcnm == kChRecordIsolatedNode || rcnm == kChRecordConnectedNode
                               : kind == VectorKind::kEdge ? rcnm == kChRecordEdge
                                                           : rcnm == kChRecordIsolatedNode);
  if (fits) {
    return RecordName{rcnm,
                      static_cast<std::uint32_t>(id[1] | id[2] << 8 | id[3] << 16) |
                          static_cast<std::uint32_t>(id[4]) << 24,
                      static_cast<std::uint16_t>(id[5] | id[6] << 8)};
  }
  const auto number = static_cast<std::uint32_t>(index);
  switch (kind) {
    case VectorKind::kEdge: return RecordName{kChRecordEdge, number | kEdgeNameBase, 0};
    case VectorKind::kSoundingSet: return RecordName{kChRecordIsolatedNode, number | kSoundingNameBase, 0};
    case VectorKind::kNode: break;
  }
  // A pointer always says 120 here, while the node's own record follows its flag. The two match
  // only if kChNodeConnected is set on nodes where edges end.
  const bool connected = (chart::model::Elements(topology).nodes()[index].flags() & kChNodeConnected) != 0;
  return RecordName{asPointer || connected ? kChRecordConnectedNode : kChRecordIsolatedNode, number | kNodeNameBase, 0};
}

bool S57_WriteNodeRecord(const VectorWriter& writer, Iso8211Record& record, std::int32_t node) {
  addVrid(record, vectorRecordName(writer.topology, VectorKind::kNode, node));
  S57_EncodeVectorAttrs(writer, record, kChKindNode, node);
  std::string field;
  const bool converted = putPoint(writer, field, chart::model::Elements(writer.topology).nodes()[node].position());
  addField(record, "SG2D", field);
  return converted;
}

bool S57_WriteEdgeRecord(const VectorWriter& writer, Iso8211Record& record, std::int32_t edge) {
  addVrid(record, vectorRecordName(writer.topology, VectorKind::kEdge, edge));
  S57_EncodeVectorAttrs(writer, record, kChKindEdge, edge);
  const chart::model::EdgeRow edgeRecord = chart::model::Elements(writer.topology).edges()[edge];
  std::string pointers;
  addPointer(pointers, vectorRecordName(writer.topology, VectorKind::kNode, edgeRecord.beginNode(), true), 1);
  addPointer(pointers, vectorRecordName(writer.topology, VectorKind::kNode, edgeRecord.endNode(), true), 2);
  addField(record, "VRPT", pointers);
  // With two vertices or fewer there is nothing between the end nodes, so SG2D is left out and no
  // conversion can fail.
  if (edgeRecord.vertexCount() <= 2) return true;
  const std::span<const _xy_> vertices = edgeRecord.vertices();
  std::string field;
  bool converted = true;
  for (std::size_t i = 1; i + 1 < vertices.size(); ++i) {
    // putPoint stands first so that it runs even after a failure; the other way round, one bad
    // point would suppress those after it. With five vertices the loop writes 1, 2 and 3.
    converted = putPoint(writer, field, vertices[i]) && converted;
  }
  addField(record, "SG2D", field);
  return converted;
}

// Point sets are stored as edges, hence the edge index and edge attributes. The depths must be as
// many as the vertices, since both are read with the same index.
bool S57_WriteSoundingRecord(const VectorWriter& writer, Iso8211Record& record, std::int32_t edge) {
  addVrid(record, vectorRecordName(writer.topology, VectorKind::kSoundingSet, edge));
  S57_EncodeVectorAttrs(writer, record, kChKindEdge, edge);
  const chart::model::EdgeRow edgeRecord = chart::model::Elements(writer.topology).edges()[edge];
  const std::span<const _xy_> vertices = edgeRecord.vertices();
  const std::int32_t* depths = edgeRecord.depths().data();
  std::string field;
  bool converted = true;
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    converted = putPoint(writer, field, vertices[i]) && converted;
    // Dividing as double and rounding keeps the nearest step: 1234 gives 123, 125 gives 13 and
    // -125 gives -13, halves going away from zero.
    putB14(field, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(depths[i] / double{kDepthDivisor}))));
  }
  addField(record, "SG3D", field);
  return converted;
}

}  // namespace formats::s57
