// DX90 records: "0001" holds the five-digit record number, the next field
// the 10-character name; SOPT holds two 12-character node pointers (name,
// "B" or "E", "N"); SG2D and SG3D hold degrees (and depths) as texts
// separated by unit terminators; OBID is name, FOCP, SOCP, FTYP and the
// object acronym (20 bytes with the terminator); OBPT holds 12-character
// pointers.

#include "formats/s57/dx90_records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_ids.h"
#include "chart/model/element_marks.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_row_writes.h"
#include "chart/model/feature_table.h"
#include "formats/s57/cell_loader.h"
#include "formats/s57/feature_attributes.h"
#include "formats/s57/feature_geometry.h"
#include "formats/s57/vector_attributes.h"
#include "formats/s57/s57_messages.h"
#include "formats/s57log/s57_log.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/host_callbacks.h"
#include "support/tool/path_utils.h"

namespace {

using formats::s57::CellContext;
namespace s57 = formats::s57;

constexpr double kDx90RadiansPerDegree = 0.017453292519943295;
constexpr std::size_t kDx90NameLength = 10;
// The 10-character name plus two single-letter flags.
constexpr std::size_t kDx90PointerLength = 12;
constexpr std::size_t kDx90FeatureFieldLength = 20;
constexpr int kDx90ProgressEvery = 100;
constexpr std::uint8_t kDx90NoGroup = 255;
constexpr std::uint8_t kDx90ConnectedFlag = 8;
constexpr int kMsgDx90BadFocp = 50;
constexpr int kMsgDx90BadSocp = 51;
constexpr int kMsgDx90BadFtyp = 52;
constexpr int kMsgDx90IllegalFtyp = 53;
constexpr int kMsgDx90BadGroup = 57;
constexpr int kMsgDx90BadCoordinate = 66;
constexpr int kMsgDx90NoSopt = 71;
constexpr int kMsgDx90NoObpt = 94;
constexpr int kMsgDx90UnexpectedRecord = 95;
constexpr int kMsgDx90BadName = 429;

// Nodes made for edges without SOPT. The count belongs to the process, not to a cell, and starts
// again with each cell's edge pass, so it must be asked for before the next cell is read.
int g_madeNodes = 0;

// Reads the second directory entry by position, at most 10 bytes of it, and cuts at a terminator
// so that a short name does not carry one along. A record with a single field gives an empty name.
std::string dx90Name(const Iso8211Record& record) {
  if (record.entries.size() < 2) return std::string();
  const Iso8211DirEntry& entry = record.entries[1];
  const auto length = static_cast<std::size_t>(std::max<std::int64_t>(entry.length, 0));
  std::string name(reinterpret_cast<const char*>(record.fieldBytes(entry)), std::min(length, kDx90NameLength));
  const std::size_t end = name.find_first_of("\x1e\x1f");
  return end == std::string::npos ? name : name.substr(0, end);
}

// The number needs no trimming, since strtoul stops at the field terminator. A record without
// fields gives 0.
std::uint32_t dx90RecordNumber(const Iso8211Record& record) {
  if (record.entries.empty()) return 0;
  const Iso8211DirEntry& entry = record.entries[0];
  std::string text(reinterpret_cast<const char*>(record.fieldBytes(entry)),
                   static_cast<std::size_t>(std::max<std::int64_t>(entry.length, 0)));
  return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
}

// The text of a field without its field terminator, or none.
bool dx90FieldText(const Iso8211Record& record, const char* tag, std::string& text) {
  const Iso8211DirEntry* entry = Iso8211_FindField(tag, &record);
  if (!entry) return false;
  text.assign(reinterpret_cast<const char*>(record.fieldBytes(*entry)),
              static_cast<std::size_t>(std::max<std::int64_t>(entry->length, 0)));
  if (!text.empty() && text.back() == ISO8211_FIELD_TERMINATOR) text.pop_back();
  return true;
}

// The loop ends when nothing is left after a unit terminator, so a closing one adds no empty
// value. An empty value between two terminators is kept, and the tuples stay in step.
std::vector<std::string> dx90Values(const std::string& text) {
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(ISO8211_UNIT_TERMINATOR, start);
    values.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return values;
}

// The number may be followed by spaces but by nothing else: "12.5 " passes, "12.5N" does not.
bool dx90Number(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  return end && *end == '\0';
}

// Names shorter than the identifier are filled up with zero bytes and longer ones are cut, the
// same way for elements being named and for pointers being looked up; the lookups depend on that.
std::array<std::uint8_t, kChElementIdSize> dx90Identifier(const std::string& name) {
  std::array<std::uint8_t, kChElementIdSize> id{};
  std::copy_n(name.begin(), std::min(name.size(), id.size()), id.begin());
  return id;
}

// A feature's name is its identifier's bytes.
ChFeatureId dx90FeatureId(const std::string& name) {
  // A feature's own identifier and the targets of its links both go through here, so that equal
  // names give equal identifiers.
  std::array<char, kChFeatureIdBytes> bytes{};
  std::copy_n(name.begin(), std::min(name.size(), bytes.size()), bytes.begin());
  return ch_FeatureIdFromBytes(bytes);
}

// Reports at once and clears the message, so that a later dx90ReportPending for the same record
// does not report it again.
void dx90Report(const CellContext& cell, const Iso8211Record& record, int code, const std::string& text, int check) {
  S57Log_SetError(code, text.empty() ? nullptr : text.c_str(), check);
  S57Log_Report(cell.fileName.c_str(), record.fileOffset, S57LOG_KIND_RECORD_ID, dx90RecordNumber(record), -1, 0);
  S57Log_ClearError();
}

// For messages that helpers have left pending; does nothing when there is none. The pending
// message has to be reported before the next step, or it could be taken for that step's.
void dx90ReportPending(const CellContext& cell, const Iso8211Record& record) {
  if (S57Log_GetError() == 0) return;
  S57Log_Report(cell.fileName.c_str(), record.fileOffset, S57LOG_KIND_RECORD_ID, dx90RecordNumber(record), -1, 0);
  S57Log_ClearError();
}

// Latitude and longitude texts (and depths) to chart points; false with 65,
// 66 or 67 pending.
bool dx90Points(const CellContext& cell, const std::string& text, bool withDepth, std::vector<_xy_>& points,
                std::vector<std::int32_t>& depths) {
  // Points and depths are appended as they are converted, so after a failure the vectors may hold
  // the tuples before the bad one. Callers drop the record in that case.
  const std::vector<std::string> values = dx90Values(text);
  const std::size_t tuple = withDepth ? 3 : 2;
  // An empty text fails here, so success means at least one point; S57_Dx90SpatialRecord relies on
  // this when it takes the first and last point.
  if (values.empty() || values.size() % tuple != 0) {
    S57Log_SetError(s57::kMsgBadCoordinateCount, nullptr, 0);
    return false;
  }
  for (std::size_t i = 0; i < values.size(); i += tuple) {
    double lat = 0, lon = 0;
    if (!dx90Number(values[i], lat) || !dx90Number(values[i + 1], lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) {
      S57Log_SetError(kMsgDx90BadCoordinate, nullptr, 0);
      return false;
    }
    _xy_ point{};
    // The conversion takes radians. A position the chart cannot represent is treated like an
    // unreadable one.
    if (S57_GeoToChart(cell.chart, &point, lat * kDx90RadiansPerDegree, lon * kDx90RadiansPerDegree) != 0) {
      S57Log_SetError(kMsgDx90BadCoordinate, nullptr, 0);
      return false;
    }
    points.push_back(point);
    if (withDepth) {
      double depth = 0;
      if (!dx90Number(values[i + 2], depth)) {
        S57Log_SetError(s57::kMsgBadDepth, nullptr, 0);
        return false;
      }
      // Hundredths are rounded down, not to the nearest as in S57_ReadCoords3D: 12.345 becomes
      // 1234 and -12.345 becomes -1235.
      depths.push_back(static_cast<std::int32_t>(std::floor(depth * 100.0)));
    }
  }
  return true;
}

void dx90NameElement(CellContext& cell, std::uint32_t kind, std::int32_t index, const std::string& name, bool connected) {
  const auto id = dx90Identifier(name);
  // The name has to be entered first, because the flag below is set on the entry that a search for
  // this name returns. A search result of 0 means that no entry was found.
  s57::nameCellElement(cell, kind, index, id.data());
  if (!connected) return;
  const std::uint32_t table = kind == kChKindNode ? kChKindNode : kChKindEdge;
  if (const std::int32_t named = s57::findNamedElement(cell, table, id.data(), kChElementIdSize)) {
    chart::model::setIdentifierFlag(cell.topology, table, named, kDx90ConnectedFlag);
  }
}

// A connected node "XX___%05u" at a point, for an edge without node pointers; 0 when it fails.
std::int32_t dx90MadeNode(CellContext& cell, _xy_ point) {
  // Gives an edge without SOPT a node to end on. The node gets a made-up name, so that it is
  // entered like one read from the file.
  std::int32_t index = 0;
  const int result = ch_CreateConnectedNode(cell.topology, &index, point);
  if (result != CH_OK) {
    // The engine's result is added to a base number, so the message number tells which engine
    // error occurred. Edges and point sets have bases of their own.
    S57Log_SetError(s57::kMsgNodeEngineBase + result, nullptr, 0);
    return 0;
  }
  char name[16];
  // Keeping the index to 16 bits holds it to five digits, and with the five characters in front
  // the name has the usual 10: index 42 gives "XX___00042".
  std::snprintf(name, sizeof name, "XX___%05u", static_cast<unsigned>(static_cast<std::uint16_t>(index)));
  dx90NameElement(cell, kChKindNode, index, name, true);
  ++g_madeNodes;
  return index;
}

// Node indices in the chart; 0 stands for no node.
struct Dx90EdgeEnds {
  std::int32_t begin = 0;
  std::int32_t end = 0;
};

// SOPT of an edge; false with the message pending.
bool dx90EdgeEnds(const CellContext& cell, const std::string& text, Dx90EdgeEnds& ends) {
  // Two pointers of 12 characters make 24. The names start at 0 and 12, the end letters stand at
  // 10 and 22, and the "N" at 11 and 23; the exact length makes all these positions valid.
  if (text.size() != 2 * kDx90PointerLength) {
    S57Log_SetError(s57::kMsgBadVectorPointer, text.c_str(), 22);
    return false;
  }
  const std::string first = text.substr(0, kDx90NameLength);
  const std::string second = text.substr(kDx90PointerLength, kDx90NameLength);
  const char firstEnd = text[kDx90NameLength];
  const char secondEnd = text[kDx90PointerLength + kDx90NameLength];
  if (first.rfind("SN", 0) != 0 || (firstEnd != 'B' && firstEnd != 'E') || text[kDx90NameLength + 1] != 'N') {
    S57Log_SetError(s57::kMsgNotConnectedNode, text.c_str(), 0);
    return false;
  }
  // The second pointer must name the other end, so that an edge has exactly one beginning and one
  // end.
  if (second.rfind("SN", 0) != 0 || (secondEnd != 'B' && secondEnd != 'E') || text[2 * kDx90PointerLength - 1] != 'N' ||
      secondEnd == firstEnd) {
    S57Log_SetError(s57::kMsgBadVectorPointer, second.c_str(), 0);
    return false;
  }
  // Works only when the nodes have already been loaded, which is why S57_ReadDx90Cell runs the
  // node pass before the edge pass.
  const std::int32_t firstNode = s57::findNamedNode(cell, dx90Identifier(first).data());
  if (firstNode == 0) {
    S57Log_SetError(s57::kMsgMissingNode, first.c_str(), 0);
    return false;
  }
  // A closed edge begins and ends at the same node, so one lookup is enough.
  const std::int32_t secondNode = second == first ? firstNode : s57::findNamedNode(cell, dx90Identifier(second).data());
  if (secondNode == 0) {
    S57Log_SetError(s57::kMsgMissingNode, second.c_str(), 0);
    return false;
  }
  // The pointers may come in either order; the letters decide, so "E" first and "B" second makes
  // the second node the beginning.
  ends.begin = firstEnd == 'B' ? firstNode : secondNode;
  ends.end = firstEnd == 'B' ? secondNode : firstNode;
  return true;
}

// Takes only the points between the end nodes, and an empty list makes an edge without points in
// between. Returns the new edge's index, or 0 with a message pending.
std::int32_t dx90MakeEdge(CellContext& cell, const Dx90EdgeEnds& ends, const std::vector<_xy_>& inner, const std::string& name) {
  std::int32_t index = 0;
  const int result = ch_CreateEdge(cell.topology, &index, ends.begin, ends.end, static_cast<std::int32_t>(inner.size()),
                                   inner.empty() ? nullptr : inner.data(), nullptr);
  if (result != CH_OK) {
    S57Log_SetError(s57::kMsgEdgeEngineBase + result, name.c_str(), 0);
    return 0;
  }
  dx90NameElement(cell, kChKindEdge, index, name, false);
  return index;
}

// Runs one handler over the whole file. It rewinds first, so that passes can follow one another on
// the same open file, and each handler picks out the record types it wants.
void dx90Pass(CellContext& cell, Iso8211File& file, const char* caption, std::int64_t size,
              void (*each)(CellContext&, const Iso8211Record&)) {
  char title[600];
  std::snprintf(title, sizeof title, "%s -- %s", caption, cell.fileName.c_str());
  Tool_ProgressBegin(title, static_cast<int>(size));
  Iso8211_Rewind(&file);
  Iso8211Record record;
  for (int n = 1; Iso8211_ReadRecord(&file, &record); ++n) {
    // Progress is the byte position in the file measured against its size, and is shown only on
    // every hundredth record.
    if (n % kDx90ProgressEvery == 0) Tool_ProgressSet(static_cast<int>(Iso8211_StreamTell(&file.stream)));
    if (record.damaged) continue;  // reported where it was read; its fields cannot be trusted
    each(cell, record);
  }
  Tool_ProgressEnd();
}

// Only this pass reports records of an unexpected type. The other two pass over them silently, so
// that each is reported once and not three times.
void dx90NodesOfRecord(CellContext& cell, const Iso8211Record& record) {
  const std::string name = dx90Name(record);
  if (name.rfind("SP", 0) != 0 && name.rfind("SN", 0) != 0 && name.rfind("SE", 0) != 0 && name.rfind("FE", 0) != 0) {
    dx90Report(cell, record, kMsgDx90UnexpectedRecord, name, 0);
    return;
  }
  if (name.rfind("SP", 0) == 0 || name.rfind("SN", 0) == 0) S57_Dx90SpatialRecord(cell, record);
}

void dx90EdgesOfRecord(CellContext& cell, const Iso8211Record& record) {
  if (dx90Name(record).rfind("SE", 0) == 0) S57_Dx90SpatialRecord(cell, record);
}

void dx90FeaturesOfRecord(CellContext& cell, const Iso8211Record& record) {
  if (dx90Name(record).rfind("FE", 0) == 0) S57_Dx90FeatureRecord(cell, record);
}

struct Dx90FileCloser {
  void operator()(Iso8211File* file) const { Iso8211_Close(file); }
};

}  // namespace

int S57_Dx90MadeNodes() { return g_madeNodes; }

std::uint16_t S57_ObjectCodeByAcronym(const char* acronym, const DictHandle* dictionary) {
  const std::int16_t item = Dict_FindObjectByAcronym(acronym, dictionary);
  // The dictionary search gives a negative item for an unknown acronym; 0xFFFF then stands for no
  // code, and callers must test for it.
  return item < 0 ? 0xFFFF : static_cast<std::uint16_t>(Dict_GetItemCode(item, dictionary));
}

std::uint16_t S57_AttrCodeByAcronym(const char* acronym, const DictHandle* dictionary) {
  const std::int16_t item = Dict_FindAttrByAcronym(acronym, dictionary);
  return item < 0 ? 0xFFFF : static_cast<std::uint16_t>(Dict_GetItemCode(item, dictionary));
}

// Makes one chart element from a spatial record: a node, an edge or a set of points with depths.
// The index stays 0 until an element exists, and it decides at the end whether attributes are
// read.
void S57_Dx90SpatialRecord(CellContext& cell, const Iso8211Record& record) {
  const std::string name = dx90Name(record);
  const char kindLetter = name.size() > 1 ? name[1] : '\0';
  if (name.empty() || name[0] != 'S' || (kindLetter != 'E' && kindLetter != 'N' && kindLetter != 'P')) {
    dx90Report(cell, record, kMsgDx90BadName, name, 0);
    return;
  }
  const bool edge = kindLetter == 'E';
  std::string sopt;
  const bool hasSopt = dx90FieldText(record, "SOPT", sopt);
  // Only edges point to nodes, so a node record with SOPT is dropped whole.
  if (hasSopt && !edge) {
    dx90Report(cell, record, s57::kMsgPointerFromNode, "", 0);
    return;
  }
  Dx90EdgeEnds ends;
  // The end nodes are settled before any geometry is read, so an edge with bad pointers leaves
  // nothing behind in the chart.
  if (hasSopt && !dx90EdgeEnds(cell, sopt, ends)) {
    dx90ReportPending(cell, record);
    return;
  }
  std::string text;
  std::vector<_xy_> points;
  std::vector<std::int32_t> depths;
  std::int32_t index = 0;
  std::uint32_t kind = kChKindNode;
  // SG2D comes first: a record that has it is never searched for SG3D.
  if (dx90FieldText(record, "SG2D", text)) {
    if (!dx90Points(cell, text, false, points, depths)) {
      dx90ReportPending(cell, record);
      return;
    }
    if (edge) {
      kind = kChKindEdge;
      // With SOPT the end nodes come from the pointers, and all points of the field lie between
      // them.
      if (hasSopt) {
        index = dx90MakeEdge(cell, ends, points, name);
      } else {
        dx90Report(cell, record, kMsgDx90NoSopt, name, 0);
        // Without SOPT the first and last points become nodes and only the rest stay with the
        // edge: five points give two nodes and three inner points, two points give no inner ones.
        ends.begin = dx90MadeNode(cell, points.front());
        // The second node is not attempted when the first failed, so the message of the first
        // stays pending and is reported below.
        ends.end = ends.begin ? dx90MadeNode(cell, points.back()) : 0;
        if (ends.begin && ends.end) {
          const std::vector<_xy_> inner = points.size() > 2 ? std::vector<_xy_>(points.begin() + 1, points.end() - 1)
                                                            : std::vector<_xy_>();
          index = dx90MakeEdge(cell, ends, inner, name);
        }
      }
    } else if (points.size() == 1) {
      // "SN" records become connected nodes that edges can end on; "SP" records become nodes of
      // their own.
      const bool connected = kindLetter == 'N';
      const int result = connected ? ch_CreateConnectedNode(cell.topology, &index, points[0])
                                   : ch_CreateNode(cell.topology, &index, points[0]);
      if (result != CH_OK) {
        S57Log_SetError(s57::kMsgNodeEngineBase + result, name.c_str(), 0);
        index = 0;
      } else {
        dx90NameElement(cell, kChKindNode, index, name, connected);
      }
    }
  } else if (dx90FieldText(record, "SG3D", text)) {
    if (!dx90Points(cell, text, true, points, depths)) {
      dx90ReportPending(cell, record);
      return;
    }
    // All positions of an SG3D field form one element, with one depth for each point in the same
    // order.
    kind = kChKind3DEdge;
    const int result = ch_CreateEdge3D(cell.topology, &index, static_cast<std::int32_t>(points.size()), points.data(), depths.data());
    if (result != CH_OK) {
      S57Log_SetError(s57::kMsgPointSetEngineBase + result, name.c_str(), 0);
      index = 0;
    } else {
      dx90NameElement(cell, kChKind3DEdge, index, name, false);
    }
  } else if (edge && hasSopt) {
    kind = kChKindEdge;
    // An edge with pointers but no coordinates joins its two nodes directly.
    index = dx90MakeEdge(cell, ends, {}, name);
  } else {
    S57Log_SetError(s57::kMsgNoGeometry, nullptr, 23);
  }
  // Reports what making the element left pending before the attributes are read, which can set
  // messages of their own.
  dx90ReportPending(cell, record);
  if (index != 0 && cell.dictionary) {
    for (const Iso8211DirEntry& entry : record.entries) {
      if (!Iso8211_IsTag(entry.tag, "ATTS")) continue;
      // A record may have several ATTS fields, and each is read. Whatever is not a node goes in as
      // an edge, point sets with depths included.
      s57::S57_VectorAttributes(cell, cell.dictionary, record, entry, kind == kChKindNode ? kChKindNode : kChKindEdge, index);
      dx90ReportPending(cell, record);
    }
  }
}

// Makes one feature from an "FE" record. Faults found before the feature is created drop the
// record; from then on the feature stays in the table, even when its pointers turn out to be
// missing or malformed.
void S57_Dx90FeatureRecord(CellContext& cell, const Iso8211Record& record) {
  const Iso8211DirEntry* field = record.entries.size() > 1 ? &record.entries[1] : nullptr;
  // The exact length and the closing terminator are tested first, because everything below reads
  // the field at fixed positions. A negative length turns into a huge unsigned one and fails as
  // well.
  if (!field || static_cast<std::size_t>(field->length) != kDx90FeatureFieldLength ||
      record.fieldBytes(*field)[kDx90FeatureFieldLength - 1] != ISO8211_FIELD_TERMINATOR) {
    dx90Report(cell, record, s57::kMsgBadFrid, "", 0);
    return;
  }
  const char* bytes = reinterpret_cast<const char*>(record.fieldBytes(*field));
  const std::string name(bytes, kDx90NameLength);
  const char focp = bytes[10];
  const char socp = bytes[11];
  const char ftyp = bytes[12];
  const std::string acronym(bytes + 13, 6);
  // The tests are chained, so only the first wrong letter is reported.
  int code = 0;
  if (focp != 'C' && focp != 'S' && focp != 'X') code = kMsgDx90BadFocp;
  else if (socp != 'N' && socp != 'S') code = kMsgDx90BadSocp;
  else if (ftyp != 'N' && ftyp != 'A' && ftyp != 'L' && ftyp != 'P') code = kMsgDx90BadFtyp;
  else if (ftyp == 'N' && focp == 'S') code = kMsgDx90IllegalFtyp;
  if (code != 0) {
    dx90Report(cell, record, code, "", 0);
    return;
  }
  const std::uint16_t classCode = S57_ObjectCodeByAcronym(acronym.c_str(), cell.dictionary);
  // An object class that the dictionary does not know ends the record here, before a feature is
  // created.
  if (classCode == 0xFFFF) return;
  // The third character of the name is the group, a digit or "_" for none: '3' is stored as 3 and
  // "_" as 255. The name is always 10 characters long here, so the position exists.
  const char group = name[2];
  if (group != '_' && (group < '0' || group > '9')) {
    dx90Report(cell, record, kMsgDx90BadGroup, "", 0);
    return;
  }
  ChFeatureTable* table = cell.chart->featureTable;
  ChFeature* feature = ch_CreateFeature(classCode, table, const_cast<DictHandle*>(cell.dictionary));
  if (!feature) {
    dx90Report(cell, record, s57::kMsgInternalError, "", 0);
    return;
  }
  // Categories 2 and 3 are collections. They have no geometry of their own, and their OBPT names
  // other features instead of spatial elements.
  const int category = ch_ObjClassCategory(classCode, cell.dictionary);
  const bool collection = category == 2 || category == 3;
  if (collection && focp == 'S') dx90Report(cell, record, kMsgDx90BadFocp, "", 0);
  std::uint32_t geometryKind = kChGeomNone;
  if (!collection) {
    geometryKind = ftyp == 'A' ? kChGeomArea : ftyp == 'L' ? kChGeomLine : ftyp == 'P' ? kChGeomPoint : kChGeomNone;
  }
  chart::model::FeatureRowWriter(feature).setGeometryKind(geometryKind);
  ch_SetFeatureTG(feature, group == '_' ? kDx90NoGroup : static_cast<std::uint8_t>(group - '0'));
  const std::int32_t row = ch_FeatureRow(table, feature);
  // Links find their target by this identifier, so it is set before the pointers are read.
  if (ChFeatureId* id = ch_GetFeatureId(table, row)) *id = dx90FeatureId(name);
  for (const Iso8211DirEntry& entry : record.entries) {
    if (Iso8211_IsTag(entry.tag, "ATTF")) s57::S57_FeatureAttributes(cell, feature, record, entry, false);
  }
  std::string pointers;
  if (!dx90FieldText(record, "OBPT", pointers)) {
    dx90Report(cell, record, kMsgDx90NoObpt, "", 0);
    return;
  }
  if (collection) {
    // An OBPT that is empty or not made of whole 12-character pointers gives no links at all.
    if (pointers.size() < kDx90PointerLength || pointers.size() % kDx90PointerLength != 0) {
      dx90Report(cell, record, s57::kMsgBadFeaturePointers, "", 0);
      return;
    }
    for (std::size_t at = 0; at < pointers.size(); at += kDx90PointerLength) {
      const char a = pointers[at + kDx90NameLength];
      const char b = pointers[at + kDx90NameLength + 1];
      // Wrong flags are reported, but the pointer is still followed, since its name can be read
      // without them.
      if (a != 'N' || b != 'N') {
        char text[32];
        std::snprintf(text, sizeof text, "%s%c%c", pointers.substr(at, kDx90NameLength).c_str(), a, b);
        dx90Report(cell, record, s57::kMsgBadOrientationOrUsage, text, 0);
      }
      // The link is queued with the target's identifier instead of its row, so it can name a
      // feature that comes later in the file.
      s57::PendingLink link;
      link.sourceRow = row;
      link.target = dx90FeatureId(pointers.substr(at, kDx90NameLength));
      link.rind = 0;
      if (cell.pendingLinks) cell.pendingLinks->push_back(link);
    }
  } else {
    s57::S57_FeatureGeometry(cell, feature, record);
  }
  dx90ReportPending(cell, record);
}

// Loads a cell in three passes over one open file: nodes, then the edges that end on them, then
// features, when all elements have been made and named. Bad records are reported and skipped, so 0
// means that the file was read through, not that every record was used; 1 means no name or no
// file.
int S57_ReadDx90Cell(CellContext& cell, const S57Catalog& catalog, const char* fileName) {
  if (!fileName) return 1;
  const std::string path = catalog.folder + fileName;
  std::unique_ptr<Iso8211File, Dx90FileCloser> file(Iso8211_OpenFile(path.c_str()));
  if (!file) {
    // No record has been read yet, so the report goes out with -1 in place of an offset. Clearing
    // it keeps it from being reported again later.
    S57Log_Report(fileName, -1, S57LOG_KIND_PLAIN, 0, -1, 0);
    S57Log_ClearError();
    return 1;
  }
  std::int64_t size = 0;
  if (const auto found = platform::win::findExisting(path)) {
    std::error_code error;
    // The size serves only the progress display, so an error here is taken without an exception
    // and does not stop the load.
    size = static_cast<std::int64_t>(std::filesystem::file_size(*found, error));
  }
  std::string upper = Tool_FileNamePart(fileName);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Set before the first pass, because the progress titles and every report take the file name
  // from the cell.
  cell.fileName = upper;
  cell.dx90 = true;
  dx90Pass(cell, *file, "DX90: Loading nodes", size, dx90NodesOfRecord);
  // Nodes are made only in the edge pass, so the count starts here.
  g_madeNodes = 0;
  dx90Pass(cell, *file, "DX90: Loading edges", size, dx90EdgesOfRecord);
  dx90Pass(cell, *file, "DX90: Loading objects", size, dx90FeaturesOfRecord);
  return 0;
}
