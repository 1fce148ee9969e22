/*
 * Finds attributes in the name/value array of one XML start tag and turns them into numeric ids or
 * entries of a tag list. Ids and refs go through the same parser, so a reference compares equal to
 * the id it names. That parser throws OsmStop on a number out of range, so a caller inside an
 * expat callback has to catch it there.
 */
#include "import/osm/osm_attributes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_tag_list.h"

const char* OsmAttribute(const char** attributes, const char* name) {
  if (!attributes) return nullptr;
  for (const char** a = attributes; a[0] && a[1]; a += 2) {
    if (std::strcmp(a[0], name) == 0) return a[1];
  }
  return nullptr;
}

namespace {

// An id beyond the signed 64-bit range: read on, it would wrap onto another
// element's id.
[[noreturn]] void idOutOfRange(const char* start) {
  constexpr std::size_t kShownDigits = 40;
  std::string shown(start, std::min(std::strlen(start), kShownDigits));
  if (shown.size() == kShownDigits) shown += "...";
  throw osm_detail::OsmStop{"id " + shown + " is out of range (ids are signed 64-bit numbers)"};
}

}  // namespace

std::uint64_t OsmParseId(const char* text) {
  if (!text) return 0;
  while (*text == ' ') ++text;
  const char* start = text;
  const bool negative = *text == '-';
  if (negative) ++text;
  constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
  // The negative side reaches one further: -9223372036854775808 fits, 9223372036854775808 does
  // not.
  const std::uint64_t limit = negative ? kLargest + 1 : kLargest;
  std::uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<std::uint64_t>(*text - '0');
    // Tested before multiplying, so value cannot overflow: after 922337203685477580 a positive id
    // may still take a 7, while for an 8 the bound drops to 922337203685477579 and the load stops.
    if (value > (limit - digit) / 10) idOutOfRange(start);
    value = value * 10 + digit;
  }
  // Editors number new objects -1, -2, ...: each keeps an id of its own, its
  // two's complement, which no id of the signed range shares.
  return negative ? ~value + 1 : value;
}

std::uint64_t ReadIdAttribute(const char** attributes) { return OsmParseId(OsmAttribute(attributes, "id")); }

int ReadRefAttribute(const char** attributes, std::uint64_t* id) {
  const char* ref = OsmAttribute(attributes, "ref");
  if (!ref) return 0;
  if (id) *id = OsmParseId(ref);
  return 1;
}

bool AddTagFromAttributes(const char** attributes, OsmTagList& tags) {
  const char* key = OsmAttribute(attributes, "k");
  return AddTag(key, key ? OsmAttribute(attributes, "v") : nullptr, tags);
}

bool AddTag(const char* key, const char* value, OsmTagList& tags) {
  // A skipped pair counts as success, so that callers do not take it for a list that could not
  // grow.
  if (!key || std::strcmp(key, "created_by") == 0) return true;
  return tags.Add(key, value ? value : "");
}
