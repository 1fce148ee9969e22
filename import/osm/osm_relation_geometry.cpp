// Relations in pass V: multipolygon holes, street names of associated
// houses, turn restrictions and the objects of other relations.

#include "import/osm/detail/osm_reader.h"

namespace osm_detail {

void relationGeometryEnd(OsmReader& r) {
  if (r.members.empty()) r.warning("relation #%llu has no members, ignored", static_cast<unsigned long long>(r.relationId));
  r.relationId = 0;
  r.members.clear();
  r.tags.Clear();
  ++r.relationIndex;
}

}  // namespace osm_detail
