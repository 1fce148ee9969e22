// Pass V of the OpenStreetMap reader: the elements read once more (the
// node run from what pass I kept), now to create nodes, edges, contours,
// areas and objects.

#include "import/osm/detail/osm_reader.h"
#include "import/osm/osm_attributes.h"

namespace osm_detail {

void geometryStart(OsmReader& r, const char* name, const char** attributes) {
  switch (r.pushElement(name)) {
    case kElemNode:
      r.progress.Step();
      r.nodeId = ReadIdAttribute(attributes);
      r.tags.Clear();
      break;
    case kElemWay:
      r.progress.Step();
      r.wayId = ReadIdAttribute(attributes);
      r.nds.clear();
      r.tags.Clear();
      break;
    case kElemNd:
      if (r.depth >= 2 && r.stack[r.depth - 2] == kElemWay) appendWayNd(r, attributes);
      break;
    case kElemRelation:
      r.progress.Step();
      r.relationId = ReadIdAttribute(attributes);
      r.members.clear();
      r.tags.Clear();
      break;
    case kElemMember: appendMember(r, attributes, false); break;
    case kElemTag: AddTagFromAttributes(attributes, r.tags); break;
    default: break;
  }
}

// The node run as geometryStart and geometryEnd read it from the file.
bool replayGeometryNodes(OsmReader& r, std::FILE* file) {
  // Only a tagged node makes objects; the others are counted.
  const bool read = forEachRunNode(
      r, file,
      [&r](const OsmNodeRun::Node*, const OsmNodeRun::Tagged* tagged) {
        r.progress.Step();
        r.nodeId = tagged->id;
        attachNodeObjects(r, r.nodeId);
        r.tags.Clear();
      },
      false, true);
  if (!read) return false;
  r.nodeId = r.nodeRun.lastId;
  // No later reading needs the run's tags: they go before the ways' and
  // relations' geometry grows the chart.
  releaseStorage(r.nodeRun.tagged);
  releaseStorage(r.nodeRun.tagText);
  return true;
}

void geometryEnd(OsmReader& r, const char*) {
  const int kind = r.parentKind();
  r.popElement();
  switch (kind) {
    case kElemNode:
      if (r.tags.Count() > 0) attachNodeObjects(r, r.nodeId);
      r.tags.Clear();
      break;
    case kElemWay: wayGeometryEnd(r); break;
    case kElemRelation:
      checkPutOffContours(r);  // the relations read the ways' contours
      relationGeometryEnd(r);
      break;
    default: break;
  }
}

}  // namespace osm_detail
