// Relations in pass II: the counting run of their tags, and what they need
// from their members (the geometry kinds of member ways, chart nodes for
// admin centres and labels).

#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"

namespace osm_detail {

namespace {

constexpr std::uint32_t kAdministrativeArea = 1;

bool isMultipolygon(const OsmReader& r) { return sameText(r.tags.Find("type"), "multipolygon"); }

// The slot is picked by r.relationIndex, so relations must be finished in the same order in which
// the slots were counted.
std::uint32_t& slotOf(OsmReader& r) {
  if (r.relationIndex >= static_cast<std::int64_t>(r.relationSlots.size()))
    r.fatal("relation #%llu: the file has more relations than its first reading counted",
            static_cast<unsigned long long>(r.relationId));
  return r.relationSlots[static_cast<std::size_t>(r.relationIndex)];
}

// Each known way member gets the low four bits of the slot in bits 4 to 7 of its use field, so
// kind bits 0x2 arrive as 0x20; a multipolygon adds 0x40.
void markMembers(OsmReader& r, std::uint32_t& slot, bool multipolygon) {
  const std::uint32_t objectClass = osmEntryValue(slot);
  int outers = 0;
  for (const OsmMember& member : r.members) {
    if (member.flags & kMemberNode) {
      const bool centre = member.flags & kRoleAdminCentre;
      const bool label = (member.flags & kRoleLabel) && objectClass == kAdministrativeArea;
      if (!centre && !label) continue;
      if (OsmNodeRecord* node = r.findNode(member.id)) {
        // The two bumps give the node two uses from this relation alone, on top of what its ways
        // contribute.
        BumpNodeUse(*node);
        BumpNodeUse(*node);
        ++r.objectsEstimate;
      }
    } else if (member.flags & kMemberWay) {
      if (OsmWayRecord* way = r.findWay(member.id)) way->use |= ((slot & 0x0F) << 4) | (multipolygon ? 0x40u : 0u);
      if (member.flags & kRoleOuter) ++outers;
    }
  }
  // An area relation without any outer way keeps only the low byte of its slot, so its kind bits
  // stay while everything above them is dropped.
  if (objectClass != 0 && (slot & kChKindArea) && outers == 0) slot &= 0xFF;
}

}  // namespace

void relationTablesEnd(OsmReader& r) {
  std::uint32_t& slot = slotOf(r);
  if (r.tags.Count() > 0) {
    const bool multipolygon = isMultipolygon(r);
    std::vector<std::uint32_t> entries;
    const int n = MakeElementObjects(*r.mapping, kOsmKindRelation, entries, "relation", r.relationId, false);
    if (n > 0 && !entries.empty()) {
      r.objectsEstimate += n;
      slot = entries[0];
      // Only the first entry gives the slot its full value; later entries add just their kind
      // bits.
      for (std::size_t i = 1; i < entries.size(); ++i) slot |= osmEntryKind(entries[i]);
      markMembers(r, slot, multipolygon);
    } else if (multipolygon) {
      // A multipolygon that yields no object of its own still marks its ways.
      for (const OsmMember& member : r.members) {
        if (!(member.flags & kMemberWay)) continue;
        if (OsmWayRecord* way = r.findWay(member.id)) way->use |= 0x40;
      }
    }
  }
  // This runs for untagged relations too, because the index has to advance once per relation to
  // stay in step with the slots.
  r.tags.Clear();
  ++r.relationIndex;
}

}  // namespace osm_detail
