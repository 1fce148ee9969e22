#include "app/console_links.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"

namespace app {
namespace {

constexpr std::size_t kLongestLine = 1024;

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

std::optional<ElementLink> FeatureLink(ChFeatureTable* table, const ChFeature* record) {
  if (!record) return std::nullopt;
  return ElementLink{kElementFeature, ch_FeatureRow(table, record)};
}

// "[??-<number>-<subdivision>": the one live feature of an agency without
// acronym with that number and subdivision.
std::optional<ElementLink> UnnamedAgencyLink(std::string_view text, std::size_t pos, ChFeatureTable* table) {
  const auto number = ReadNumber(text, pos);
  if (!number || !Expect(text, pos, '-')) return std::nullopt;
  const auto subdivision = ReadNumber(text, pos);
  if (!subdivision || *subdivision > 0xFFFF) return std::nullopt;
  std::optional<ElementLink> found;
  for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record)) {
    const std::int32_t row = ch_FeatureRow(table, record);
    const ChFeatureId* id = ch_GetFeatureId(table, row);
    if (!id || id->number != *number || id->subdivision != *subdivision) continue;
    const char* acronym = ch_AgencyAcronym(id->agency);
    if (acronym && std::strcmp(acronym, "??") != 0) continue;
    if (found) return std::nullopt;  // two or more: no link
    found = ElementLink{kElementFeature, row};
  }
  return found;
}

// "[<agency>-<number>-<subdivision>": the agency by acronym, else as a number.
std::optional<ElementLink> FeatureIdLink(std::string_view text, std::size_t pos, ChFeatureTable* table) {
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
  return FeatureLink(table, ch_FindFeatureById(table, &id));
}

std::optional<ElementLink> TopologyLink(std::string_view text, std::size_t pos, const ChTopology* topology,
                                        bool nodeFirst) {
  const auto identifier = ReadRecordIdentity(text, pos);
  if (!identifier) return std::nullopt;
  if (nodeFirst) {
    if (const std::int32_t node = ch_FindNodeById(topology, identifier->data()); node > 0)
      return ElementLink{kElementNode, node};
  }
  if (const std::int32_t edge = ch_FindEdgeById(topology, identifier->data()); edge > 0)
    return ElementLink{kElementEdge, edge};
  return std::nullopt;
}

}  // namespace

std::optional<ElementLink> ParseElementLink(std::string_view line, _chart_* chart) {
  if (!chart) return std::nullopt;
  std::string text(line);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (const std::size_t at = text.find("node ["); at != std::string::npos)
    return TopologyLink(text, at + 6, &chart->topology, true);
  if (const std::size_t at = text.find("edge ["); at != std::string::npos)
    return TopologyLink(text, at + 6, &chart->topology, false);
  ChFeatureTable* table = chart->featureTable;
  if (const std::size_t at = text.find("[fe-"); at != std::string::npos) {
    std::size_t pos = at + 4;
    const auto value = ReadNumber(text, pos);
    if (!value || !table) return std::nullopt;
    return FeatureLink(table, ch_FindFeatureByUserValue(table, static_cast<std::uint32_t>(*value)));
  }
  if (const std::size_t at = text.find("[?\?-"); at != std::string::npos)
    return table ? UnnamedAgencyLink(text, at + 4, table) : std::nullopt;
  if (const std::size_t at = text.find('['); at != std::string::npos)
    return table ? FeatureIdLink(text, at + 1, table) : std::nullopt;
  return std::nullopt;
}

std::optional<std::string> UpdateSourceAbove(const std::vector<std::string>& lines, std::size_t line) {
  for (std::size_t above = std::min(line, lines.size()); above-- > 0;) {
    const std::string text = lines[above].substr(0, kLongestLine);
    if (text.rfind("End of Update #", 0) == 0) return std::nullopt;
    int number = 0;
    int consumed = 0;
    if (std::sscanf(text.c_str(), "Update #%d of <%n", &number, &consumed) != 1 || consumed == 0) continue;
    const std::size_t close = text.find('>', static_cast<std::size_t>(consumed));
    if (close == std::string::npos) continue;
    return text.substr(static_cast<std::size_t>(consumed), close - static_cast<std::size_t>(consumed));
  }
  return std::nullopt;
}

}  // namespace app
