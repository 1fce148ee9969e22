#include "import/osm/osm_attributes.h"

#include <cstring>

#include "import/osm/osm_tag_list.h"

const char* OsmAttribute(const char** attributes, const char* name) {
  if (!attributes) return nullptr;
  for (const char** a = attributes; a[0] && a[1]; a += 2) {
    if (std::strcmp(a[0], name) == 0) return a[1];
  }
  return nullptr;
}

std::uint64_t OsmParseId(const char* text) {
  std::uint64_t value = 0;
  if (!text) return 0;
  while (*text == ' ') ++text;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + static_cast<std::uint64_t>(*text - '0');
  return value;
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
  if (!key || std::strcmp(key, "created_by") == 0) return true;
  return tags.Add(key, value ? value : "");
}
