// Looking rules up in the tag mapping's tables.

#include "import/osm/osm_tag_rules.h"

#include "import/osm/detail/tag_handlers.h"

namespace {

bool names(const OsmTagRule& rule, std::string_view value) {
  for (const std::string_view listed : rule.values) {
    if (listed == "*" || osm_detail::sameText(value, listed)) return true;
  }
  return false;
}

}  // namespace

const OsmTagRule* OsmTagRules::Match(std::string_view table, std::string_view value) const {
  for (const OsmTagRuleTable& candidate : tables) {
    if (candidate.name != table) continue;
    // Rows are tried in table order, so a "*" row hides every row after it.
    for (const OsmTagRule& rule : candidate.rules) {
      if (names(rule, value)) return &rule;
    }
    // The first table of that name decides: a later one with the same name is not read.
    return nullptr;
  }
  return nullptr;
}
