#pragma once
// The rules of the tag mapping, as data: tables of rows, each naming the tag
// values it applies to and the object it makes. The build makes the reader's
// own table from data/osm_tags/osm_tag_rules.txt; the handlers keep only the
// dispatch and the conditions on other tags.

#include <cstdint>
#include <span>
#include <string_view>

struct OsmTagRule {
  std::uint32_t objectClass;
  std::uint32_t geometry;  // 1 point, 4 line, 8 area; 0 where the handler decides
  std::uint16_t kindCode;  // the attribute that tells the kind, or 0
  std::int32_t kindValue;
  bool kindIsList;     // the kind attribute holds a list of bytes
  std::int32_t level;  // display level, 0 for none
  std::int32_t priority;
  std::uint32_t pointClass;                  // the point of a named ground, or 0
  std::span<const std::string_view> values;  // "*" stands for any value
};

struct OsmTagRuleTable {
  std::string_view name;
  std::span<const OsmTagRule> rules;
};

struct OsmTagRules {
  std::span<const OsmTagRuleTable> tables;

  // The first row of the table that names the value (ASCII case ignored) or
  // "*"; null when there is none, or no such table.
  const OsmTagRule* Match(std::string_view table, std::string_view value) const;
};

// The reader's own rules.
const OsmTagRules& BuiltInOsmTagRules();
