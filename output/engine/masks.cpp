// Mask polygons from borders into attribute 1688 and from attribute 1688
// into the engine's named pools.

#include "output/engine/masks.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/edge_crossing.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_tables.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/temporary_elements.h"
#include "chart/algorithms/edge_splitting.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "output/core/style_lookup.h"
#include "output/engine/pc_output.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_node_values.h"

namespace output {

namespace {

// The class's attribute list in its dictionary ("group_S").
constexpr std::uint32_t kClassAttributesKey = 0x1A7FF6B5;
// A colour entry's list of member colours.
constexpr std::uint32_t kColourMembersKey = 0x1599A343;
// Outlines this small or smaller in both directions mask nothing.
constexpr std::int32_t kSmallestMaskSide = 10;

// CollectFeatureMasks uses this fixed list of classes, while UpdateMaskAttribute asks the
// dictionary whether the class lists the attribute. A new masking class has to pass both tests.
bool isMaskingClass(int objectClass) {
  return objectClass == kClassSymbol || objectClass == kClassTextObject || objectClass == kClassSounding;
}

// The first point of the edge a line or ring reference starts with.
bool firstEdgePoint(const ChTopology* topology, ChElementRef ref, _xy_* point) {
  // The edge bit alone tells an edge reference from a line reference, so a caller holding a line
  // index must pass a reference without that bit. The point is written only when the result is
  // true.
  std::int32_t edge = chRefIndex(ref);
  if (!(ref & kChKindEdge)) {  // a line: its first edge
    if (!chart::model::isLiveElement(topology, kChKindLine, edge)) return false;
    const chart::model::LineRow line = chart::model::Elements(topology).lines()[edge];
    if (line.refCount() < 1) return false;
    edge = chRefIndex(line.refs()[0]);
  }
  if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) return false;
  const chart::model::EdgeRow record = chart::model::Elements(topology).edges()[edge];
  if (record.vertexCount() < 1) return false;
  *point = record.vertices()[0];
  return true;
}

// An object class the dictionary does not know has a negative item and counts as not listing the
// attribute.
bool classListsMaskAttribute(const DictHandle* dictionary, int objectClass) {
  const std::int16_t item = Dict_ObjectItemByCode(objectClass, dictionary);
  if (item < 0) return false;
  const int count = Dict_GetListCount(kClassAttributesKey, item, dictionary);
  for (int n = 0; n < count; ++n) {
    if (Dict_GetItemCode(Dict_GetListRef(kClassAttributesKey, n, item, dictionary), dictionary) ==
        static_cast<std::uint16_t>(kAttrMaskPolygons))
      return true;
  }
  return false;
}

const DictNode* colourEntry(const GraphDict_t* dict, const std::string& name) {
  const DictTree* tree = GraphDict_Tree(dict);
  if (!tree) return nullptr;
  return dictionary::childOf(dictionary::childOf(&tree->root, graphdict::kColoursKey), Dict_NameKey(name.c_str()));
}

// Keeps the order of first appearance and compares names byte by byte. CollectFeatureMasks depends
// on the names being distinct, or one polygon would enter the same pool twice.
void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The colours a feature masks before member lists are expanded: its colour
// attribute, else the colours of its symbol's parts.
std::vector<std::string> ownMaskColours(_chart_* chart, ChFeature* feature, const GraphDict_t* dict) {
  std::vector<std::string> names;
  char text[kStyleNameSize];
  // A colour attribute settles the matter alone: the parts of the symbol are then not looked at.
  if (GetAttrTextAnsi(kAttrColour, feature, text, kAttrTextSize)) {
    names.emplace_back(text);
    return names;
  }
  // Strings and soundings stop here with an empty list, so without a colour attribute they add
  // nothing to the pools.
  if (ch_GetFeatureCode(feature) != kClassSymbol || !GetAttrTextAnsi(kAttrDrawingStyle, feature, text, sizeof text) ||
      !*text || !dict)
    return names;
  InlineDescription description;
  const DictNode* symbol =
      ResolveStyle(text, chart->featureTable, feature, StyleSection::kSymbols, dict, description);
  for (int part = GraphDict_GetPartCount(symbol, dict) - 1; part >= 0; --part) {
    char name[kAttrTextSize] = "";
    GraphColour colour;
    colour.name = name;
    colour.nameSize = sizeof name;
    // A part's colour counts only when the dictionary has an entry for it. A name from the colour
    // attribute is returned above without this test.
    if (GraphDict_GetElemColor(GraphDict_GetPart(part, symbol, dict), dict, &colour) && colourEntry(dict, name))
      addOnce(names, name);
  }
  return names;
}

// Colours with a member list stand for their members.
std::vector<std::string> expandMemberColours(const std::vector<std::string>& names, const GraphDict_t* dict) {
  std::vector<std::string> expanded;
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    const DictNode* members = dictionary::childOf(colourEntry(dict, *name), kColourMembersKey);
    const int count = members ? dictionary::countOf(members) : 0;
    // A colour without members, or without an entry, stands for itself.
    if (count == 0) {
      addOnce(expanded, *name);
      continue;
    }
    // The tree needs no null test here, because colourEntry found the members through it.
    const DictTree* tree = GraphDict_Tree(dict);
    const DictNode* colours = dictionary::childOf(&tree->root, graphdict::kColoursKey);
    for (int n = 0; n < count; ++n) {
      // Members are held as integer keys into the colours. A key that is missing, leads to no
      // colour or leads to one without a name is skipped, so a list of such keys yields nothing,
      // not even the group's own name.
      const auto key = dictionary::integerAt(members, n);
      const DictNode* member = key ? dictionary::childOf(colours, static_cast<std::uint32_t>(*key)) : nullptr;
      if (member && member->name) addOnce(expanded, member->name);
    }
  }
  return expanded;
}

// Needs the pools sorted by name and then kind, and keeps them so. With pools (CYAN, 1) and (RED,
// 1), adding (CYAN, 2) finds the position of RED, sees that it differs and inserts between the
// two. pointTotal must grow with each area added, so that it stays the sum of the areas' point
// counts.
void addToPool(std::vector<CutterAreaPool>& pools, const std::string& name, std::int32_t kind,
               const CutterArea& area) {
  // Serves as the search key first and becomes the new pool if none matches.
  CutterAreaPool probe;
  probe.name = name;
  probe.kind = kind;
  const auto found = std::lower_bound(pools.begin(), pools.end(), probe);
  if (found != pools.end() && found->name == name && found->kind == kind) {
    found->areas.push_back(area);
    found->pointTotal += static_cast<std::int32_t>(area.points.size());
    return;
  }
  probe.areas.push_back(area);
  probe.pointTotal = static_cast<std::int32_t>(area.points.size());
  // Inserting may move the other pools, so pointers, references and iterators into the vector must
  // not be kept across calls.
  pools.insert(found, std::move(probe));
}

// A closed outline of the border as a scratch area; -1 when it is too small
// or cannot be made.
std::int32_t scratchAreaOf(ChTopology* topology, const StringBorder& border) {
  std::vector<_xy_> points;
  for (const PointD& p : border.points)
    points.push_back(_xy_{static_cast<std::int32_t>(std::trunc(p.x)), static_cast<std::int32_t>(std::trunc(p.y))});
  // The extremes below are dereferenced, which an empty list would not allow.
  if (points.empty()) return -1;
  const auto [xmin, xmax] = std::minmax_element(points.begin(), points.end(),
                                                [](const _xy_& a, const _xy_& b) { return a.x < b.x; });
  const auto [ymin, ymax] = std::minmax_element(points.begin(), points.end(),
                                                [](const _xy_& a, const _xy_& b) { return a.y < b.y; });
  // Both sides must be small for the outline to be dropped: 10 by 10 goes, 11 by 3 stays. The
  // differences are taken in 64 bits because two far apart 32-bit coordinates could overflow.
  if (std::int64_t{xmax->x} - xmin->x <= kSmallestMaskSide && std::int64_t{ymax->y} - ymin->y <= kSmallestMaskSide)
    return -1;
  std::int32_t node = 0, edge = 0, line = 0, area = 0;
  if (ch_CreateNode(topology, &node, points.front()) != CH_OK) return -1;
  // The edge starts and ends at the same node, which closes the outline. The first point is held
  // by the node, so only the others are passed: a border of four points gives one node and three
  // edge points.
  if (ch_CreateEdge(topology, &edge, node, node, static_cast<std::int32_t>(points.size()) - 1, points.data() + 1,
                    nullptr) != CH_OK)
    return -1;
  const ChElementRef edgeRef = chMakeRef(edge, 0);
  if (ch_CreateLine(topology, &line, 1, &edgeRef) != CH_OK) return -1;
  const ChElementRef lineRef = chMakeRef(line, 0);
  if (ch_CreateArea(topology, &area, 1, &lineRef) != CH_OK) return -1;
  return area;
}

// Unites the areas while that lowers their number.
std::vector<std::int32_t> uniteAreas(_chart_* chart, std::vector<std::int32_t> areas) {
  // Each pair is split once, before the first union: four areas make six calls.
  for (std::size_t i = 0; i < areas.size(); ++i)
    for (std::size_t j = i + 1; j < areas.size(); ++j) ch_SplitAreaEdges(chart, areas[i], areas[j]);
  while (areas.size() > 1) {
    // ch_UnionAreas is not told the size of this buffer, so it must have room for whatever the
    // call writes. Three areas give 28 places.
    std::vector<std::int32_t> united(areas.size() * 4 + 16);
    const std::int32_t count = ch_UnionAreas(&chart->topology, static_cast<std::int32_t>(areas.size()), areas.data(),
                                             united.data());
    // A failed round, or one that does not lower the number, is discarded and the areas from
    // before it are kept. Since each accepted round is strictly smaller, the loop ends: four areas
    // may become two, and if the next round gives two again, the first two are returned.
    if (count <= 0 || static_cast<std::size_t>(count) >= areas.size()) break;
    united.resize(static_cast<std::size_t>(count));
    areas = std::move(united);
  }
  return areas;
}

// Reads only the area's first ring; further rings do not reach the mask. An area that is not live
// or has no ring gives an empty polygon, which MaskPolygonsOfBorders then drops.
MaskPolygon firstRingOffsets(const ChTopology* topology, std::int32_t area, _xy_ anchor) {
  if (!chart::model::isLiveElement(topology, kChKindArea, area)) return {};
  const chart::model::AreaRow record = chart::model::Elements(topology).areas()[area];
  if (record.refCount() < 1) return {};
  const ChElementRef ring = record.refs()[0];
  std::int32_t room = 0;
  // A ring may be a single edge or a line of edges, and the two have different sources for their
  // point count.
  if (ring & kChKindEdge) {
    const std::int32_t edge = chRefIndex(ring);
    if (!chart::model::isLiveElement(topology, kChKindEdge, edge)) return {};
    room = chart::model::Elements(topology).edges()[edge].vertexCount();
  } else {
    room = ch_LinePointCount(topology, chRefIndex(ring));
  }
  if (room <= 0) return {};
  std::vector<_xy_> points(static_cast<std::size_t>(room) + 1);
  const std::int32_t count = ch_GetRingPoints(topology, ring, points.data());
  MaskPolygon offsets;
  for (std::int32_t i = 0; i < count; ++i)
    offsets.push_back(MaskOffset{points[static_cast<std::size_t>(i)].x - anchor.x,
                                 points[static_cast<std::size_t>(i)].y - anchor.y});
  return offsets;
}

// Gives 1 only when the attribute was there and its deletion succeeded, so UpdateMaskAttribute can
// return this result as its own.
int removeMaskAttribute(_chart_* chart, ChFeature* feature) {
  if (!FindFeatureAttr(feature, kAttrMaskPolygons)) return 0;
  ChFeatureTable* table = chart->featureTable;
  return ch_EditDeleteAttr(feature, kAttrMaskPolygons, ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature)),
                           table) == CH_OK
             ? 1
             : 0;
}

}  // namespace

bool GetFeatureAnchor(const _chart_* chart, ChFeature* feature, _xy_* anchor) {
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!chart || !geometry) return false;
  const ChTopology* topology = &chart->topology;
  const std::int32_t index = chRefIndex(*geometry);
  // The low four bits of the reference hold the kind of geometry. The anchor is set only on a true
  // result, so callers must not read it otherwise.
  switch (*geometry & 0xF) {
    case kChKindNode:
      if (!chart::model::isLiveElement(topology, kChKindNode, index)) return false;
      *anchor = chart::model::Elements(topology).nodes()[index].position();
      return true;
    case kChKindLine:
      // The reference is rebuilt without its kind bits, as firstEdgePoint would otherwise test
      // them for the edge bit.
      return firstEdgePoint(topology, chMakeRef(index, 0), anchor);
    case kChKindArea: {
      if (!chart::model::isLiveElement(topology, kChKindArea, index)) return false;
      const chart::model::AreaRow area = chart::model::Elements(topology).areas()[index];
      // The ring reference is passed on unchanged, because its edge bit says whether the ring is
      // an edge or a line.
      return area.refCount() >= 1 && firstEdgePoint(topology, area.refs()[0], anchor);
    }
    default:
      return false;
  }
}

// Everything that can fail is done before the first pool is touched, so a feature adds all its
// masks or none. Two polygons in three colours give a result of 6.
int CollectFeatureMasks(PCOutputI&, _chart_* chart, std::int32_t row, std::vector<CutterAreaPool>& pools,
                        bool clipsCut) {
  ChFeature* feature = chart && chart->featureTable ? ch_FeatureAt(chart->featureTable, row) : nullptr;
  if (!feature || !isMaskingClass(ch_GetFeatureCode(feature))) return 0;
  std::optional<int> kind = AttrByte(FindFeatureAttr(feature, kAttrMaskKind));
  // Rewriting the kind here is enough to send the polygons to the cut pools, since addToPool files
  // them by this value. Kinds other than clip pass unchanged.
  if (clipsCut && kind == kMaskClip) kind = kMaskCut;
  const AttrValue stored = FindFeatureAttr(feature, kAttrMaskPolygons);
  if (!kind || !stored) return 0;
  // The digits as stored, to the terminator or the end of the value: long
  // masks are not cut to a text buffer.
  const auto* begin = reinterpret_cast<const char*>(stored.data);
  const std::string text(begin, std::find(begin, begin + stored.length, '\0'));
  _xy_ anchor;
  if (!GetFeatureAnchor(chart, feature, &anchor)) return 0;
  const GraphDict_t* dict = GetChartOutputObject(chart);
  const std::vector<std::string> names = expandMemberColours(ownMaskColours(chart, feature, dict), dict);
  std::vector<MaskPolygon> polygons;
  if (names.empty() || !ParseMaskText(text.c_str(), &polygons)) return 0;
  int added = 0;
  for (const MaskPolygon& polygon : polygons) {
    // Turns the stored offsets back into chart coordinates: with the anchor at (1000, 2000), the
    // offset (-5, 7) becomes (995, 2007). The anchor is converted to double first, so the sum
    // cannot overflow an integer.
    CutterArea area;
    area.anchor = anchor;
    for (const MaskOffset& offset : polygon)
      area.AddPoint(static_cast<double>(anchor.x) + offset.dx, static_cast<double>(anchor.y) + offset.dy);
    // The order of the names does not affect the result, because they are distinct and addToPool
    // sorts. Each pool gets its own copy of the area.
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
      addToPool(pools, *name, *kind, area);
      ++added;
    }
  }
  return added;
}

// The chart must not be null. Each border becomes a scratch area, the areas are united, and the
// outlines are copied out as offsets. There must be no return between beginning and ending the
// temporary elements, or the scratch elements would stay in the topology.
std::vector<MaskPolygon> MaskPolygonsOfBorders(_chart_* chart, _xy_ anchor, const StringBorders& borders) {
  ChTopology* topology = &chart->topology;
  ChTemporaryScope scope;
  if (!ch_BeginTemporaryElements(topology, &scope)) return {};
  std::vector<std::int32_t> areas;
  for (const StringBorder& border : borders) {
    const std::int32_t area = scratchAreaOf(topology, border);
    if (area >= 0) areas.push_back(area);
  }
  if (areas.size() > 1) areas = uniteAreas(chart, std::move(areas));
  std::vector<MaskPolygon> polygons;
  for (auto area = areas.rbegin(); area != areas.rend(); ++area) {
    MaskPolygon offsets = firstRingOffsets(topology, *area, anchor);
    // Fewer than three points enclose nothing.
    if (offsets.size() > 2) polygons.push_back(std::move(offsets));
  }
  // The area numbers lose their meaning here, so the offsets have to be read before this call.
  ch_EndTemporaryElements(topology, scope);
  return polygons;
}

// The counterpart of CollectFeatureMasks: it writes the text which that function later parses. A
// class that does not list the attribute is left alone, but once that test is passed, a missing
// kind, anchor, border or polygon removes the old masks, so outdated ones are not drawn.
int UpdateMaskAttribute(PCOutputI& engine, _chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  ChFeature* feature = table ? ch_FeatureAt(table, row) : nullptr;
  if (!feature) return 0;
  DictHandle* dictionary = ch_ChartDictionary(table, ch_GetFeatureDictIndex(feature));
  if (!classListsMaskAttribute(dictionary, ch_GetFeatureCode(feature))) return 0;
  _xy_ anchor;
  if (!FindFeatureAttr(feature, kAttrMaskKind) || !GetFeatureAnchor(chart, feature, &anchor))
    return removeMaskAttribute(chart, feature);
  StringBorders borders;
  engine.GetStringBorder(chart, row, &borders);
  if (borders.empty()) return removeMaskAttribute(chart, feature);
  const std::vector<MaskPolygon> polygons = MaskPolygonsOfBorders(chart, anchor, borders);
  if (polygons.empty()) return removeMaskAttribute(chart, feature);
  const std::string text = FormatMaskText(polygons);
  // The text holds offsets, so CollectFeatureMasks places the polygons at whatever anchor the
  // feature has when it is read.
  return ch_EditSetAttr(feature, kAttrMaskPolygons, text.c_str(), dictionary, table, kChSetReplace) == CH_OK ? 1 : 0;
}

}  // namespace output
