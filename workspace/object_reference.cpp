#include "workspace/object_reference.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "support/geodesy/angle_text.h"

namespace {

constexpr int kNode = 1;
constexpr int kEdge = 2;
constexpr int kFeature = 64;

ChElementRef Ref(std::int32_t index, int kind) { return static_cast<ChElementRef>(index) << 8 | static_cast<ChElementRef>(kind); }

// Reads a decimal number at pos (digits only); moves pos past it.
std::optional<std::uint64_t> ReadNumber(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::uint64_t value = 0;
  while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
    value = value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    if (value > 0xFFFFFFFFULL) return std::nullopt;
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

bool Expect(std::string_view text, std::size_t& pos, char wanted) {
  if (pos >= text.size() || text[pos] != wanted) return false;
  ++pos;
  return true;
}

// A record identity after '[': a kind ("vi", "vc", "ve" or a number below
// 256), '-' and the record number, as the ten identifier bytes.
std::optional<std::array<std::uint8_t, 10>> ReadRecordIdentity(std::string_view text, std::size_t pos) {
  std::uint8_t kind = 0;
  if (text.substr(pos, 2) == "vi") {
    kind = kChRecordIsolatedNode;
    pos += 2;
  } else if (text.substr(pos, 2) == "vc") {
    kind = kChRecordConnectedNode;
    pos += 2;
  } else if (text.substr(pos, 2) == "ve") {
    kind = kChRecordEdge;
    pos += 2;
  } else {
    const auto number = ReadNumber(text, pos);
    if (!number || *number >= 256) return std::nullopt;
    kind = static_cast<std::uint8_t>(*number);
  }
  if (!Expect(text, pos, '-')) return std::nullopt;
  const auto record = ReadNumber(text, pos);
  if (!record) return std::nullopt;
  std::array<std::uint8_t, 10> identifier{};
  identifier[0] = kind;
  for (int byte = 0; byte < 4; ++byte) identifier[1 + byte] = static_cast<std::uint8_t>(*record >> (8 * byte));
  return identifier;
}

std::optional<ChElementRef> FeatureRef(ChFeatureTable* table, const ChFeature* record) {
  if (!record) return std::nullopt;
  return Ref(ch_FeatureRow(table, record), kFeature);
}

// "[??-<number>-<subdivision>": the one live feature of an agency without
// acronym with that number and subdivision.
std::optional<ChElementRef> UnnamedAgencyRef(std::string_view text, std::size_t pos, ChFeatureTable* table) {
  const auto number = ReadNumber(text, pos);
  if (!number || !Expect(text, pos, '-')) return std::nullopt;
  const auto subdivision = ReadNumber(text, pos);
  if (!subdivision || *subdivision > 0xFFFF) return std::nullopt;
  std::optional<ChElementRef> found;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const std::int32_t row = ch_FeatureRow(table, record);
    const ChFeatureId* id = ch_GetFeatureId(table, row);
    if (!id || id->number != *number || id->subdivision != *subdivision) continue;
    const char* acronym = ch_AgencyAcronym(id->agency);
    if (acronym && std::strcmp(acronym, "??") != 0) continue;
    if (found) return std::nullopt;  // two or more: no reference
    found = Ref(row, kFeature);
  }
  return found;
}

// "[<agency>-<number>-<subdivision>": the agency by acronym, else as a number.
std::optional<ChElementRef> FeatureIdRef(std::string_view text, std::size_t pos, ChFeatureTable* table) {
  const std::size_t dash = text.find('-', pos);
  if (dash == std::string_view::npos) return std::nullopt;
  std::string acronym(text.substr(pos, dash - pos));
  std::transform(acronym.begin(), acronym.end(), acronym.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  int agency = acronym.size() == 2 ? ch_AgencyCode(acronym.c_str()) : -1;
  if (agency < 0) {
    std::size_t at = 0;
    const auto number = ReadNumber(acronym, at);
    if (!number || at != acronym.size() || *number > 0xFFFF) return std::nullopt;
    agency = static_cast<int>(*number);
  }
  pos = dash + 1;
  const auto number = ReadNumber(text, pos);
  if (!number || !Expect(text, pos, '-')) return std::nullopt;
  const auto subdivision = ReadNumber(text, pos);
  if (!subdivision || *subdivision > 0xFFFF) return std::nullopt;
  const ChFeatureId id{static_cast<std::uint16_t>(agency), static_cast<std::uint32_t>(*number),
                       static_cast<std::uint16_t>(*subdivision), 0};
  return FeatureRef(table, ch_FindFeatureById(table, &id));
}

// "[<ten bytes>]" of an edition 2 data set: the identifier's bytes as written,
// upper-cased (the text was lower-cased for the markers).
std::optional<ChElementRef> Edition2IdRef(std::string_view original, std::size_t pos, ChFeatureTable* table) {
  const std::size_t close = original.find(']', pos);
  if (close == std::string_view::npos) return std::nullopt;
  std::array<char, kChFeatureIdBytes> bytes{};
  const std::size_t length = std::min(close - pos, kChFeatureIdBytes);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(original[pos + i])));
  const ChFeatureId id = ch_FeatureIdFromBytes(bytes);
  return FeatureRef(table, ch_FindFeatureById(table, &id));
}

std::optional<ChElementRef> TopologyRef(std::string_view text, std::size_t pos, const ChTopology* topology,
                                        bool nodeFirst) {
  const auto identifier = ReadRecordIdentity(text, pos);
  if (!identifier) return std::nullopt;
  if (nodeFirst) {
    if (const std::int32_t node = ch_FindNodeById(topology, identifier->data()); node > 0) return Ref(node, kNode);
  }
  if (const std::int32_t edge = ch_FindEdgeById(topology, identifier->data()); edge > 0) return Ref(edge, kEdge);
  return std::nullopt;
}

std::optional<ChElementRef> MarkedRef(std::string_view original, const std::string& text, _chart_* chart,
                                      bool& marked) {
  marked = true;
  if (const std::size_t at = text.find("node ["); at != std::string::npos)
    return TopologyRef(text, at + 6, &chart->topology, true);
  if (const std::size_t at = text.find("edge ["); at != std::string::npos)
    return TopologyRef(text, at + 6, &chart->topology, false);
  ChFeatureTable* table = chart->featureTable;
  if (const std::size_t at = text.find("[fe-"); at != std::string::npos) {
    std::size_t pos = at + 4;
    const auto value = ReadNumber(text, pos);
    if (!value || !table) return std::nullopt;
    return FeatureRef(table, ch_FindFeatureByUserValue(table, static_cast<std::uint32_t>(*value)));
  }
  if (const std::size_t at = text.find("[?\?-"); at != std::string::npos)
    return table ? UnnamedAgencyRef(text, at + 4, table) : std::nullopt;
  if (const std::size_t at = text.find('['); at != std::string::npos) {
    if (!table) return std::nullopt;
    if (ch_DictionaryById(2)) {
      if (const auto ref = Edition2IdRef(original, at + 1, table)) return ref;
    }
    // Agencies by number need no dictionary; acronyms come from the edition 3 list.
    return FeatureIdRef(text, at + 1, table);
  }
  marked = false;
  return std::nullopt;
}

// Two blank-separated angles: latitude, then longitude.
bool ReadTwoAngles(std::string_view text, GeodGeoPoint& point) {
  std::istringstream words{std::string(text)};
  std::string first, second, rest;
  if (!(words >> first >> second) || (words >> rest)) return false;
  double lat = 0, lon = 0;
  if (Geod_ParseAngle(first.c_str(), &lat) != 0 || Geod_ParseAngle(second.c_str(), &lon) != 0) return false;
  point = {lat, lon};
  return true;
}

}  // namespace

int ParseObjectReference(std::string_view original, GeodGeoPoint* point, _chart_* chart, ChElementRef* element) {
  std::string text(original);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  bool marked = false;
  if (chart) {
    if (const auto ref = MarkedRef(original, text, chart, marked)) {
      if (element) *element = *ref;
      return kObjectReferenceElement;
    }
  } else {
    marked = text.find('[') != std::string::npos;
  }
  if (marked || !point) return kObjectReferenceNone;
  return ReadTwoAngles(original, *point) ? kObjectReferencePoint : kObjectReferenceNone;
}
