// Relations in pass V: multipolygon holes punched into the areas of their
// outer ways, street names given to associated houses, turn restrictions
// reduced to coded records or diagnosed problems, and the objects of other
// relations as points, lines or assembled areas.

#include <algorithm>
#include <cstring>
#include <span>

#include "chart/geometry/geometry_checks.h"
#include "chart/geometry/ring_assembly.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_text.h"
#include "convert/inner_point.h"
#include "convert/work_chart.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_chart_lookups.h"
#include "import/osm/osm_road_queries.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

// Limit for each of the from, via and to lists and for the via points; entries beyond it are
// dropped without a message.
constexpr std::size_t kWorkListMax = 128;
constexpr std::uint8_t kLinkRole = 2;
// Added to the edge references in RelationGeometry to remember an inner role. It is this code's
// own bit, so it is cleared before references go to the chart calls that create lines or assemble
// rings.
constexpr std::uint32_t kInnerMark = 0x80;

// The row of a way's first line or area object, or -1.
std::int32_t wayObjectRow(const OsmWayRecord& way) {
  if ((way.object & kOsmWayHasObject) || OsmWayObjectValue(way) == 0) return -1;
  return static_cast<std::int32_t>(OsmWayObjectValue(way));
}

// What the members of one relation give.
struct RelationMembers {
  std::vector<std::int32_t> from, via, to;  // object rows of member ways
  std::vector<_xy_> viaPoints;
  std::vector<std::pair<std::int32_t, bool>> contours;  // line, inner
  std::int32_t adminCentre = 0, label = 0;
  std::uint64_t adminCentreId = 0;
  int missing = 0;
  std::uint64_t firstMissing = 0;
  bool broken = false;
};

void addLimited(std::vector<std::int32_t>& list, std::int32_t value) {
  if (list.size() < kWorkListMax) list.push_back(value);
}

// Sorts the relation's members into what the later steps need: via points and chart nodes from
// member nodes, object rows from the from, via and to ways, and contour lines from the remaining
// ways. Member nodes absent from the node table are skipped silently, while absent ways are
// counted.
RelationMembers collectMembers(OsmReader& r) {
  RelationMembers m;
  for (const OsmMember& member : r.members) {
    if (member.flags & kMemberNode) {
      OsmNodeRecord* node = r.findNode(member.id);
      if (!node) continue;
      if (member.flags & kRoleVia) {
        if (m.viaPoints.size() < kWorkListMax) m.viaPoints.push_back({OsmNodeX(*node), OsmNodeY(*node)});
      } else if (member.flags & kRoleAdminCentre) {
        m.adminCentre = chartNodeOf(r, *node, "relation", r.relationId);
        m.adminCentreId = member.id;
      } else if (member.flags & kRoleLabel) {
        m.label = chartNodeOf(r, *node, "relation", r.relationId);
      }
      continue;
    }
    if (!(member.flags & kMemberWay)) continue;
    OsmWayRecord* way = r.findWay(member.id);
    if (!way) {
      if (m.missing++ == 0) m.firstMissing = member.id;
      continue;
    }
    // The role is compared as a whole here, so a way with a second role bit beside from, via or to
    // is treated as a contour way.
    const std::uint16_t role = member.flags & 0x0FFF;
    if (role == kRoleFrom || role == kRoleVia || role == kRoleTo) {
      const std::int32_t row = wayObjectRow(*way);
      if (row < 0) continue;
      addLimited(role == kRoleFrom ? m.from : (role == kRoleVia ? m.via : m.to), row);
      continue;
    }
    // Tested before the contour, so a broken way marks the relation even when it has no contour
    // line of its own.
    if (way->object & kOsmWayBroken) m.broken = true;
    if (const std::uint32_t line = OsmWayContour(*way)) {
      try {
        m.contours.emplace_back(static_cast<std::int32_t>(line), (member.flags & kRoleInner) != 0);
      } catch (const std::bad_alloc&) {
        // Running out of memory while the list grows is turned into a fatal stop that names the
        // relation, instead of passing on as a bare exception.
        r.fatal("relation #%llu: too many ways (>%d)", idText(r.relationId), static_cast<int>(m.contours.size()));
      }
    }
  }
  if (m.missing > 0 && (r.options & kOsmOptVerbose))
    r.warning("relation #%llu: no %d way(s)%s (e.g. #%llu)", idText(r.relationId), m.missing,
              m.contours.empty() ? " at all" : "", idText(m.firstMissing));
  return m;
}

// ---- Multipolygons ----------------------------------------------------------------------

_xy_ lineFirstPoint(const ChTopology& t, std::int32_t line) {
  const chart::model::Elements elements(&t);
  // A reversed reference runs its edge backwards, so the line then starts at the edge's end node.
  // The line must have at least one reference.
  const ChElementRef first = elements.lines()[line].refs()[0];
  const chart::model::EdgeRow edge = elements.edges()[chRefIndex(first)];
  const std::int32_t node = (first & kChRefReversed) ? edge.endNode() : edge.beginNode();
  return elements.nodes()[node].position();
}

bool lineClosed(ChTopology& t, std::int32_t line) {
  // The flag is read after ch_CheckLine has run on the line, through a fresh view of the topology;
  // keep this order.
  ch_CheckLine(&t, line);
  return (chart::model::Elements(&t).lines()[line].flags() & kChElemClosedRing) != 0;
}

// Gathers closed rings from the inner ways and adds each to an area of an outer way that contains
// it. Inner contours that are closed serve as they are; the edges of open ones are pooled and
// chained into new lines. Rings that fit no area are left unused.
void punchHoles(OsmReader& r) {
  ChTopology& t = r.chart->topology;
  std::vector<std::int32_t> rings;
  std::vector<ChElementRef> pieces;
  int pieceCount = 0;
  for (const OsmMember& member : r.members) {
    // The flags must match exactly, so a member with a further bit set is passed over.
    if (member.flags != (kMemberWay | kRoleInner)) continue;
    const OsmWayRecord* way = r.findWay(member.id);
    const std::int32_t line = way ? static_cast<std::int32_t>(OsmWayContour(*way)) : 0;
    if (line == 0) continue;
    if (lineClosed(t, line)) {
      rings.push_back(line);
    } else {
      ++pieceCount;
      const std::span<const ChElementRef> refs = chart::model::Elements(&t).lines()[line].refs();
      pieces.insert(pieces.end(), refs.begin(), refs.end());
    }
  }
  // A single open contour cannot close by itself, so chaining starts at two.
  if (pieceCount >= 2) {
    std::int32_t at = 0;
    const auto total = static_cast<std::int32_t>(pieces.size());
    while (at < total) {
      // The run is the number of leading references that were chained. The lower bound of 1 keeps
      // the loop moving when nothing chains: of 5 references, a run of 3 makes the next search
      // start at index 3 with 2 left.
      const std::int32_t run = std::max(ch_ChainEdgeRefs(&t, total - at, pieces.data() + at), 1);
      if (run > 1 && ChainIsClosed(pieces.data() + at, run, r.chart)) {
        std::int32_t line = 0;
        if (ch_CreateLine(&t, &line, run, pieces.data() + at) != 0) r.fatal("relation #%llu: cannat add line", idText(r.relationId));
        if (lineClosed(t, line)) rings.push_back(line);
      }
      at += run;
    }
  }
  if (rings.empty()) return;
  for (const OsmMember& member : r.members) {
    if (member.flags != (kMemberWay | kRoleOuter)) continue;
    const OsmWayRecord* way = r.findWay(member.id);
    if (!way || OsmWayContour(*way) == 0) continue;
    const std::int32_t row = wayObjectRow(*way);
    ChFeature* object = row >= 0 ? ch_FeatureAt(r.chart->featureTable, row) : nullptr;
    const ChElementRef* ref = object ? ch_GetFeatureGeomRef(object) : nullptr;
    if (!ref || DefaultObjectClass(object) != 0 || (chRefBits(*ref) & 0x0F) != kChKindArea) continue;
    const std::int32_t area = chRefIndex(*ref);
    // One point of the ring decides whether it lies in the area. A ring leaves the list once it is
    // added, so it goes into one area at most, the first that takes it in member order; the others
    // are tried against the next outer way.
    for (auto it = rings.begin(); it != rings.end();) {
      if (ch_PointInArea(&t, area, lineFirstPoint(t, *it)) > 0 && ch_AddAreaRing(&t, area, kChKindLine, *it) == 0) {
        it = rings.erase(it);
      } else {
        ++it;
      }
    }
  }
}

// ---- Associated streets --------------------------------------------------------------------

OsmAddressIndex& addressIndex(OsmReader& r) {
  OsmAddressIndex& index = r.addressIndex;
  if (index.built) return index;
  ChFeatureTable* table = r.chart->featureTable;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) != 60020) continue;
    std::uint8_t type = 0;
    const auto* source =
        reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(f), city_plan::kAttrSourceRecord, &type));
    // The length test must come before the reading of the number, which starts at the fifth
    // character.
    if (!source || std::strlen(source) < 4) continue;
    const std::uint64_t id = std::strtoull(source + 4, nullptr, 10);
    if (std::strncmp(source, "nod=", 4) == 0) index.nodes.emplace_back(id, ch_FeatureRow(table, f));
    if (std::strncmp(source, "way=", 4) == 0) index.ways.emplace_back(id, ch_FeatureRow(table, f));
  }
  // Sorted for the binary search in associateStreet; rows with the same id come in rising order.
  std::sort(index.nodes.begin(), index.nodes.end());
  std::sort(index.ways.begin(), index.ways.end());
  index.built = true;
  return index;
}

// Equal without regard to ASCII case over 255 characters.
bool sameStreet(std::u16string_view a, std::u16string_view b) {
  a = a.substr(0, 255);
  b = b.substr(0, 255);
  if (a.size() != b.size()) return false;
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The relation's own name wins. Without one, the name comes from the 60160 objects of its street
// members, and must be the same for them all apart from case. An empty result, for no name or for
// two different ones, makes associateStreet give up.
std::u16string streetNameOf(OsmReader& r, ObjectMaker& maker) {
  const ElementName name = SelectElementName(*r.mapping);
  if (name.present) return name.main.substr(0, 256);
  std::u16string street;
  for (const OsmMember& member : r.members) {
    if (member.flags != (kMemberWay | kRoleStreet)) continue;
    const OsmWayRecord* way = r.findWay(member.id);
    const std::int32_t row = way ? wayObjectRow(*way) : -1;
    if (row < 0 || ch_GetFeatureCode(ch_FeatureAt(r.chart->featureTable, row)) != 60160 ||
        !maker.has(row, city_plan::kAttrStreetName))
      continue;
    std::uint8_t type = 0;
    const auto* stored = reinterpret_cast<const char*>(
        ch_FindAttrValue(ch_GetRowAttrList(row, r.chart->featureTable), city_plan::kAttrStreetName, &type));
    const std::u16string found = ConvNationalToUtf16(stored, 1252);
    if (street.empty()) {
      street = found;
    } else if (!sameStreet(street, found)) {
      if (r.options & kOsmOptVerbose) r.warning("relation #%llu: multiply associated street ", idText(r.relationId));
      return {};
    }
  }
  return street;
}

void associateStreet(OsmReader& r) {
  ObjectMaker maker(*r.mapping);
  std::u16string street = streetNameOf(r, maker);
  if (street.empty()) return;
  // Done before the comparison with the old names below, so that both sides are in the stored
  // form.
  std::replace(street.begin(), street.end(), u'/', u'\\');
  OsmAddressIndex& index = addressIndex(r);
  for (const OsmMember& member : r.members) {
    if (!(member.flags & kRoleHouse)) continue;
    const bool isNode = member.flags & kMemberNode;
    if (!isNode && !(member.flags & kMemberWay)) continue;
    const auto& table = isNode ? index.nodes : index.ways;
    // INT32_MIN sorts before the rows, so the search lands on the lowest row filed under this id.
    const auto at = std::lower_bound(table.begin(), table.end(), std::make_pair(member.id, INT32_MIN));
    if (at == table.end() || at->first != member.id) continue;
    // The old name must be read before the write below, which replaces it whether or not the two
    // differ.
    if (r.options & kOsmOptVerbose) {
      std::uint8_t type = 0;
      const auto* old = reinterpret_cast<const char*>(
          ch_FindAttrValue(ch_GetRowAttrList(at->second, r.chart->featureTable), city_plan::kAttrStreetName, &type));
      if (old && ConvNationalToUtf16(old, 1252) != street)
        r.warning("relation #%llu: associated street conflicts in %s #%llu", idText(r.relationId), isNode ? "node" : "way",
                  idText(member.id));
    }
    maker.national(at->second, city_plan::kAttrStreetName, street);
  }
}

// ---- Turn restrictions -------------------------------------------------------------------------

void linkTo(OsmReader& r, std::int32_t row, const std::vector<std::int32_t>& rows) {
  // The object is not linked to itself, and a pair that already has this role is left alone.
  for (const std::int32_t other : rows) {
    if (other != row && !ch_GetLinkRole(row, other, kLinkRole, r.chart->featureTable))
      ch_AddFeatureLink(row, other, kLinkRole, r.chart->featureTable);
  }
}

// Puts the object on a new node at the point, or on the node of another object.
void placeObject(OsmReader& r, std::int32_t row, const _xy_* point, std::int32_t anchorRow) {
  std::int32_t node = 0;
  // The point goes before the anchor row. With neither, the object stays without geometry.
  if (point) {
    const int result = ch_CreateNode(&r.chart->topology, &node, *point);
    if (result != 0) r.fatal("cannot create node, errorcode=%d", result);
  } else if (anchorRow >= 0) {
    node = ObjectAnchorNode(r.chart, anchorRow);
    if (node == 0) r.fatal("cannot get node of object[%d]", anchorRow + 1);
  } else {
    return;
  }
  const ChElementRef ref = chMakeRef(node, kChKindNode);
  const int result = ch_SetFeatureGeometry(ch_FeatureAt(r.chart->featureTable, row), 1, &ref, r.chart);
  if (result != 0) r.fatal("LB_AddObjGeometry - %d", result);
}

// Makes the relation's objects from its tags and returns the row of the first. When none comes
// out, a diagnosed problem stops the load, while an ordinary restriction is given up with a
// warning and -1.
std::int32_t restrictionObject(OsmReader& r, bool problem) {
  std::vector<std::uint32_t> entries;
  MakeElementObjects(*r.mapping, kOsmKindRelation, entries, "relation", r.relationId, true);
  if (entries.empty() || osmEntryValue(entries[0]) == 0) {
    if (problem) r.fatal("relation #%llu: cannot create noturn", idText(r.relationId));
    r.warning("relation #%llu: cannot create noturn", idText(r.relationId));
    return -1;
  }
  return static_cast<std::int32_t>(osmEntryValue(entries[0]));
}

// Records a restriction that cannot be coded: raises the counter of its sort, writes the reason
// into an object, places that object at the point or the anchor, and links it to the rows of the
// members involved.
void problem(OsmReader& r, std::int32_t& counter, const std::string& text, const _xy_* point, std::int32_t anchorRow,
             const std::vector<std::vector<std::int32_t>*>& linked) {
  ++counter;
  const std::int32_t row = restrictionObject(r, true);
  ObjectMaker(*r.mapping).text(row, city_plan::kAttrInformation, text);
  placeObject(r, row, point, anchorRow);
  for (const auto* rows : linked) linkTo(r, row, *rows);
}

std::string edgeList(const std::vector<std::int32_t>& edges) {
  std::string text;
  // Each number brings its own leading space, so {12, 7} gives " 12 7" and can follow "#F"
  // directly.
  for (const std::int32_t e : edges) text += " " + std::to_string(e);
  return text;
}

// The cases are tried in a fixed order: via ways, no from, no to, one from with one to, and the
// rest as multiplied. Because via ways come first, such a relation without a from way is reported
// as complex and not as noFrom.
void restrictionRecord(OsmReader& r, std::uint32_t restrictionClass, RelationMembers& m) {
  const char* name = RestrictionText(restrictionClass);
  const _xy_* firstVia = m.viaPoints.empty() ? nullptr : &m.viaPoints[0];
  const int viaPoints = static_cast<int>(m.viaPoints.size());
  auto& c = r.restrictions;
  if (!m.via.empty()) {
    std::vector<std::int32_t> chain, toEdges;
    std::int32_t junction = 0;
    const bool only = restrictionClass & 1;
    // Chaining is tried for one from way, one to way and a class with bit 0 clear; otherwise
    // junction stays 0 and the relation becomes a complex problem.
    if (!only && m.from.size() == 1 && m.to.size() == 1)
      junction = ChainViaLines(r.chart, m.from[0], m.to[0], m.via, chain, toEdges);
    if (junction == 0 || chain.empty() || toEdges.empty()) {
      const int total = static_cast<int>(m.from.size() + m.via.size() + m.to.size());
      // One from way, two via ways, one to way and no via point give "complex of 4 ways (name
      // 1-2/0-1)", with the class text as name.
      problem(r, c.complex,
              ConvFormat("complex of %d ways (%s %d-%d/%d-%d)", total, name, static_cast<int>(m.from.size()),
                         static_cast<int>(m.via.size()), viaPoints, static_cast<int>(m.to.size())),
              firstVia, firstVia ? -1 : m.via[0], {&m.from, &m.via, &m.to});
      return;
    }
    const std::int32_t row = restrictionObject(r, false);
    if (row < 0) return;
    // The last edge of the chain is written after #F and the others after #V. The test above
    // guarantees that the chain is not empty, which the end minus one needs. A chain of 5, 6, 9
    // with to edge 12 ends the text with "1 1 2 #F 9 #T 12 #V 5 6".
    const std::vector<std::int32_t> viaEdges(chain.begin(), chain.end() - 1);
    ObjectMaker(*r.mapping)
        .text(row, city_plan::kAttrInformation,
              ConvFormat("## %llu %d %d %d %d 1 1 %d #F %d #T %d #V", idText(r.relationId), m.via.back(), m.to[0],
                         static_cast<int>(restrictionClass), junction, static_cast<int>(viaEdges.size()), chain.back(),
                         toEdges[0]) +
                  edgeList(viaEdges));
    return;
  }
  if (m.from.empty()) {
    // With no via point and no to way there is nothing to stand on, and the object stays unplaced.
    problem(r, c.noFrom, ConvFormat("no 'from' (%s %d-%d-%d)", name, 0, viaPoints, static_cast<int>(m.to.size())), firstVia,
            firstVia || m.to.empty() ? -1 : m.to[0], {&m.to});
    return;
  }
  if (m.to.empty()) {
    problem(r, c.noTo, ConvFormat("no 'to' (%s %d-%d-%d)", name, static_cast<int>(m.from.size()), viaPoints, 0), firstVia,
            firstVia ? -1 : m.from[0], {&m.from});
    return;
  }
  if (m.from.size() == 1 && m.to.size() == 1) {
    std::vector<std::int32_t> fromEdges, toEdges;
    const std::int32_t junction = FindLineConnections(r.chart, m.from[0], m.to[0], m.viaPoints, fromEdges, toEdges);
    if (junction == 0) {
      problem(r, c.noConnection, ConvFormat("no proper connection (%s)", name), firstVia, firstVia ? -1 : m.from[0],
              {&m.from, &m.to});
      return;
    }
    const std::int32_t row = restrictionObject(r, false);
    if (row < 0) return;
    // The last three numbers count the #F, #T and #V edges, as in the record with via ways; the
    // last is 0 because there are none here. From edge 4 with to edges 8 and 9 gives "1 2 0 #F 4
    // #T 8 9".
    std::string text = ConvFormat("## %llu %d %d %d %d %d %d 0", idText(r.relationId), m.from[0], m.to[0],
                                  static_cast<int>(restrictionClass), junction, static_cast<int>(fromEdges.size()),
                                  static_cast<int>(toEdges.size()));
    if (!fromEdges.empty()) text += " #F" + edgeList(fromEdges);
    if (!toEdges.empty()) text += " #T" + edgeList(toEdges);
    ObjectMaker(*r.mapping).text(row, city_plan::kAttrInformation, text);
    return;
  }
  // Two from ways, one via point and one to way read "multiplied (name 2-1-1)".
  problem(r, c.multiplied,
          ConvFormat("multiplied (%s %d-%d-%d)", name, static_cast<int>(m.from.size()), viaPoints, static_cast<int>(m.to.size())),
          firstVia, firstVia ? -1 : m.from[0], {&m.from, &m.to});
}

// ---- Other relations ---------------------------------------------------------------------------

class RelationGeometry {
 public:
  // Collects the edges of the contours in two rounds, outer before inner; markedInner depends on
  // that order. The geometry itself is made later, when an object first asks for it, and then
  // shared by the relation's other objects.
  RelationGeometry(OsmReader& r, RelationMembers& m) : m_r(r), m_m(m), m_maker(*r.mapping) {
    for (const bool inner : {false, true}) {
      for (const auto& [line, isInner] : m.contours) {
        if (isInner != inner) continue;
        for (const ChElementRef ref : chart::model::Elements(&r.chart->topology).lines()[line].refs())
          m_refs.push_back(ref | (inner ? kInnerMark : 0));
      }
    }
    m_whole = !m.contours.empty() && !m.broken;
    // A label node is preferred to the admin centre; 0 means that neither was found and givePoint
    // must look for a point.
    m_pointNode = m.label != 0 ? m.label : m.adminCentre;
  }

  // Gives each object geometry of the kind in its entry. The shared line, areas and point are kept
  // in members between the calls, so several objects of one relation do not create them twice.
  void give(std::vector<std::uint32_t>& entries) {
    for (const std::uint32_t entry : entries) {
      const auto row = static_cast<std::int32_t>(osmEntryValue(entry));
      switch (osmEntryKind(entry)) {
        case kChKindNode: givePoint(row); break;
        case kChKindLine: giveLine(row); break;
        case kChKindArea: giveAreas(row); break;
        default: noGeometry(row); break;
      }
    }
  }

 private:
  void attach(std::int32_t row, ChElementRef ref) {
    ChFeature* f = ch_FeatureAt(m_r.chart->featureTable, row);
    // Present geometry is unlinked first, so the new reference replaces it and does not come on
    // top of it.
    if (ch_GetFeatureGeomRef(f)) ch_UnlinkFeatureGeometry(f, nullptr, m_r.chart);
    const int result = ch_SetFeatureGeometry(f, 1, &ref, m_r.chart);
    if (result != 0) m_r.fatal("relation #%llu: LB_AddObjGeometry - %d", idText(m_r.relationId), result);
  }
  void noGeometry(std::int32_t row) { m_maker.text(row, city_plan::kAttrSourceRecord, "~X"); }

  std::int32_t allEdgesLine() {
    // Made at the first request and reused after that. Without edges the result stays 0, which is
    // no line, so callers must make sure that there are some.
    if (m_line == 0 && !m_refs.empty()) {
      std::vector<ChElementRef> plain(m_refs);
      for (ChElementRef& ref : plain) ref &= ~kInnerMark;
      const int result = ch_CreateLine(&m_r.chart->topology, &m_line, static_cast<std::int32_t>(plain.size()), plain.data());
      if (result != 0) m_r.fatal("relation #%llu: cannot create contour, errorcode %d", idText(m_r.relationId), result);
    }
    return m_line;
  }

  const std::vector<std::int32_t>& areas() {
    if (!m_assembled && m_whole) {
      // Set before the work, so that a result without areas is remembered too and the rings are
      // not assembled again. A relation that is not whole gets here never and sees an empty list.
      m_assembled = true;
      std::vector<ChElementRef> refs(m_refs);
      for (ChElementRef& ref : refs) ref &= ~kInnerMark;
      std::vector<std::int32_t> made(refs.size() + 2);
      const std::int32_t n = ch_AssembleRings(&m_r.chart->topology, made.data(), static_cast<std::int32_t>(refs.size()), refs.data());
      // A negative count from the assembly is taken as no areas.
      m_areas.assign(made.begin(), made.begin() + std::max(n, 0));
      dropAreasWithMisplacedInnerEdges();
    }
    return m_areas;
  }

  bool markedInner(std::int32_t edge) const {
    // The first reference to the edge decides. As outer references come first, an edge used by
    // both an outer and an inner way counts as outer.
    for (const ChElementRef ref : m_refs)
      if (chRefIndex(ref) == edge) return (ref & kInnerMark) != 0;
    return false;
  }

  std::vector<std::int32_t> ringEdges(ChElementRef ring) const {
    // A ring reference names either a single edge or a line of edges; both come back as edge
    // indices without direction.
    if (chRefBits(ring) & kChKindEdge) return {chRefIndex(ring)};
    std::vector<std::int32_t> edges;
    for (const ChElementRef ref : chart::model::Elements(&m_r.chart->topology).lines()[chRefIndex(ring)].refs())
      edges.push_back(chRefIndex(ref));
    return edges;
  }

  // Compares the roles with the rings actually assembled. An area whose first ring contains an
  // edge marked inner is dropped; an unmarked edge in its second ring brings just a warning. Rings
  // after the second are not examined.
  void dropAreasWithMisplacedInnerEdges() {
    bool anyInner = false;
    for (const ChElementRef ref : m_refs) anyInner = anyInner || (ref & kInnerMark);
    if (!anyInner) return;
    const chart::model::AreaTable areaTable = chart::model::Elements(&m_r.chart->topology).areas();
    // Runs from the back so that an erase does not shift the areas still to be visited.
    for (std::size_t i = m_areas.size(); i-- > 0;) {
      const chart::model::AreaRow area = areaTable[m_areas[i]];
      bool dropped = false;
      for (const std::int32_t edge : ringEdges(area.refs()[0])) {
        if (!markedInner(edge)) continue;
        if (m_r.options & kOsmOptVerbose)
          m_r.warning("relation #%llu: external edge[%d] marked as internal, whole area ignored", idText(m_r.relationId), edge);
        m_areas.erase(m_areas.begin() + static_cast<std::ptrdiff_t>(i));
        dropped = true;
        break;
      }
      if (dropped || area.refCount() < 2) continue;
      for (const std::int32_t edge : ringEdges(area.refs()[1])) {
        if (markedInner(edge)) continue;
        if (m_r.options & kOsmOptVerbose)
          m_r.warning("relation #%llu: internal edge[%d] not marked", idText(m_r.relationId), edge);
        break;
      }
    }
  }

  void givePoint(std::int32_t row) {
    // The call of areas() in this condition also fills m_areas, whose first entry is used below.
    // The node made from that area's inner point is kept, so later point objects share it.
    if (m_pointNode == 0 && m_whole && !areas().empty()) {
      _xy_ point{};
      std::int32_t node = 0;
      const int result = GetGeomInnerPoint(kChKindArea, m_areas[0], &m_r.chart->topology, &point)
                             ? ch_CreateNode(&m_r.chart->topology, &node, point)
                             : 1;
      if (result != 0) m_r.fatal("relation #%llu: cannot create COG node, errorcode=%d", idText(m_r.relationId), result);
      m_pointNode = node;
    }
    if (m_pointNode == 0) {
      m_r.warning("relation #%llu: no COG metric", idText(m_r.relationId));
      noGeometry(row);
      return;
    }
    attach(row, chMakeRef(m_pointNode, kChKindNode));
  }

  // Works for a broken relation too, since it needs edges and not closed rings.
  void giveLine(std::int32_t row) {
    if (m_refs.empty()) {
      noGeometry(row);
      return;
    }
    attach(row, chMakeRef(allEdgesLine(), kChKindLine));
  }

  bool classAllowsLines(std::int32_t row) const {
    return ClassGeometryKinds(m_r.dictionary, ch_GetFeatureCode(ch_FeatureAt(m_r.chart->featureTable, row))) & kChKindLine;
  }

  // Stands in for areas that could not be made; the mark is left off when the object's class
  // allows lines.
  void hiddenLine(std::int32_t row, bool hide) {
    attach(row, chMakeRef(allEdgesLine(), kChKindLine));
    if (hide) m_maker.number(row, city_plan::kAttrHiddenMark, 1);
  }

  std::int32_t copyOf(std::int32_t row) {
    ChFeature* copy = ConvCopyObject(m_r.chart->featureTable, m_r.dictionary, row, 1);
    if (!copy) m_r.fatal("relation #%llu: cannot duplicate object", idText(m_r.relationId));
    return ch_FeatureRow(m_r.chart->featureTable, copy);
  }

  void unusedEdgesAsLines(std::int32_t row) {
    std::vector<ChElementRef> unused;
    for (const ChElementRef ref : m_refs) {
      bool used = false;
      // Reads m_areas directly, so areas() must have run before.
      for (const std::int32_t area : m_areas) used = used || AreaUsesEdge(m_r.chart, area, chRefIndex(ref));
      if (!used) unused.push_back(ref & ~kInnerMark);
    }
    // The leftover edges are cut into lines of at most 256, each on its own marked copy of the
    // object: 600 edges give 256, 256 and 88. A piece that cannot be made into a line is skipped.
    for (std::size_t at = 0; at < unused.size(); at += 256) {
      const auto n = static_cast<std::int32_t>(std::min<std::size_t>(256, unused.size() - at));
      std::int32_t line = 0;
      if (ch_CreateLine(&m_r.chart->topology, &line, n, unused.data() + at) != 0) continue;
      const std::int32_t copy = copyOf(row);
      attach(copy, chMakeRef(line, kChKindLine));
      m_maker.number(copy, city_plan::kAttrHiddenMark, 1);
    }
  }

  // Falls back in steps: a relation that is not whole gives a marked line of its edges if unknowns
  // are kept, and otherwise no geometry; a whole one without areas gives a line if its class
  // allows lines or unknowns are kept. Otherwise the areas are handed out.
  void giveAreas(std::int32_t row) {
    const bool keep = m_r.options & kOsmOptUnknowns;
    if (!m_whole) {
      if (keep && !m_refs.empty()) hiddenLine(row, true);
      else noGeometry(row);
      return;
    }
    const std::vector<std::int32_t>& made = areas();
    if (made.empty()) {
      const bool lines = classAllowsLines(row);
      if (lines || keep) hiddenLine(row, !lines);
      else noGeometry(row);
      return;
    }
    // Comes before the object gets its area, so the copies for leftover edges are taken from the
    // object without it.
    if (keep) unusedEdgesAsLines(row);
    if (ch_GetFeatureCode(ch_FeatureAt(m_r.chart->featureTable, row)) == 1 && m_m.adminCentreId != 0) {
      std::u16string label;
      if (FindNodeLabelName(m_r.chart, row, m_m.adminCentreId, label)) {
        m_maker.text(row, city_plan::kAttrNetwork, ConvFormat("nod=%llu", idText(m_m.adminCentreId)));
        m_maker.national(row, city_plan::kAttrOperator, label);
      }
    }
    attach(row, chMakeRef(made[0], kChKindArea));
    // An object holds one area, so three areas take the object itself and two copies. The copies
    // are made after the label texts were written to the original.
    for (std::size_t i = 1; i < made.size(); ++i) attach(copyOf(row), chMakeRef(made[i], kChKindArea));
  }

  // Both references must outlive this object; otherRelation uses it within one statement.
  OsmReader& m_r;
  RelationMembers& m_m;
  ObjectMaker m_maker;
  // Edges of the contours, outer first, the inner ones carrying kInnerMark.
  std::vector<ChElementRef> m_refs;
  bool m_whole = false;
  std::int32_t m_pointNode = 0;
  std::int32_t m_line = 0;
  bool m_assembled = false;
  std::vector<std::int32_t> m_areas;
};

void otherRelation(OsmReader& r, RelationMembers& m) {
  std::vector<std::uint32_t> entries;
  MakeElementObjects(*r.mapping, kOsmKindRelation, entries, "relation", r.relationId, true);
  // A fatal text left by the object making stops the load before geometry is given to its entries.
  if (!r.mapping->fatalText.empty()) r.fatal("%s", r.mapping->fatalText.c_str());
  RelationGeometry(r, m).give(entries);
}

}  // namespace

// Closes one relation: punches holes or names houses by its type, then builds its objects if its
// slot asks for them, and last clears the state for the next relation.
void relationGeometryEnd(OsmReader& r) {
  if (r.members.empty()) {
    r.warning("relation #%llu has no members, ignored", idText(r.relationId));
  } else {
    if (r.relationIndex >= static_cast<std::int64_t>(r.relationSlots.size()))
      r.fatal("relation #%llu: the file has more relations than its first reading counted", idText(r.relationId));
    const std::uint32_t slot = r.relationSlots[static_cast<std::size_t>(r.relationIndex)];
    const char* type = r.tags.Find("type");
    // These two steps change objects of the members and so do not depend on the relation's slot.
    if (sameText(type, "multipolygon")) punchHoles(r);
    if (sameText(type, "associatedstreet")) associateStreet(r);
    // A zero low byte means that no object is wanted, and the members are not collected.
    if ((slot & 0xFF) != 0) {
      RelationMembers members = collectMembers(r);
      const std::uint32_t objectClass = osmEntryValue(slot);
      if (objectClass & kOsmRestrictionMark) restrictionRecord(r, objectClass, members);
      else if (slot > 255) otherRelation(r, members);
    }
  }
  // Runs for relations without members too. The index must rise for each relation, or the
  // following ones would read the wrong slot; members and tags left behind would be taken for the
  // next relation's.
  r.relationId = 0;
  r.members.clear();
  r.tags.Clear();
  ++r.relationIndex;
}

}  // namespace osm_detail
