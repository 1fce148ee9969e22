// Building the objects of the Polish reader: at an object section's end the
// record's geometry of each level becomes chart objects through the scheme's
// entries for the object's type, repeated over the object's levels, with the
// road attributes of routable lines and the address points.

#include <algorithm>
#include <cstdlib>

#include "chart/geometry/ring_assembly.h"
#include "chart/model/attr_list.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_text.h"
#include "convert/geo_point.h"
#include "convert/inner_point.h"
#include "import/chart_queries.h"
#include "import/polish/detail/polish_reader.h"
#include "import/polish/routing_nodes.h"
#include "support/tool/tool_heap.h"

namespace polish_detail {

namespace {

// These values are compared with the metric of a scheme entry, which says what geometry the entry
// wants. An entry without one has -1 and takes the object's own geometry.
constexpr std::int32_t kMetricPoint = 1;
constexpr std::int32_t kMetricLine = 4;
constexpr std::int32_t kMetricArea = 8;
constexpr std::int32_t kMetricPointInLine = 16;
constexpr std::uint32_t kTypeHouse = 0x6100;
constexpr std::size_t kRouteExtrasMax = 64;
// Marks a speed that neither the scheme nor the class table could give. It is larger than the
// speeds in the table, so a speed the object already has wins the comparison in setRoadAttributes;
// without one, 60 is stored instead.
constexpr std::int32_t kUnknownSpeed = 9999;
constexpr std::int32_t kUnknownSpeedSet = 60;

// Where one level of an object is made.
struct LevelPlace {
  _chart_* chart;
  int level;               // L
  std::int32_t upper;      // U: the larger of EndLevel= and L
  // -1 when the object is shown on no level above this one.
  std::int32_t lastShown;  // S
};

// An EndLevel= above the level decides. Otherwise it is the end of the unbroken run of levels that
// have geometry: with data on levels 0, 1, 2 and 4 and no EndLevel=, level 0 gives 2, while levels
// 2 and 4 give -1.
std::int32_t lastShownLevel(const PolishObjectRecord& record, int level) {
  if (record.endLevel > level) return record.endLevel;
  int shown = -1;
  for (int next = level + 1; next < kPolishLevels && !record.levelGeometry[static_cast<std::size_t>(next)].empty();
       ++next)
    shown = next;
  return shown;
}

// An address needs both the number and the street; either of them alone makes none.
bool hasAddressKeys(const PolishObjectRecord& record) {
  return record.hasKey(PolishKey::kHouseNumber) && record.hasKey(PolishKey::kStreetDesc);
}

// One object of the template at the level; its row or -1.
std::int32_t makeAt(Reader& r, const LevelPlace& place, int level, const ObjTemplate& t, ChElementRef geometry) {
  ChFeature* made = PolishBuildObject(r.dictionary, r.record, place.chart, r.header.codePage, r.schemeCodePage, level,
                                      place.lastShown, t, &geometry, r.flags);
  if (!made) return -1;
  const std::int32_t row = ch_FeatureRow(place.chart->featureTable, made);
  // Noted so that deleteObject can remove the object again; buildObject empties the list before
  // each new object.
  r.objectRows.push_back(row);
  return row;
}

// The template at every level of its range; what was made, level by level.
// An object made by a template: its row and the level it was made at.
struct MadeObject {
  std::int32_t row;
  std::int32_t level;
};

// Makes one object per level, all on the same geometry and all in the chart of place.level: from
// level 0 with an end of 2 there are three. An end below place.level makes nothing. Each row is
// returned with its level because road attributes depend on both.
std::vector<MadeObject> makeOverRange(Reader& r, const LevelPlace& place, const ObjTemplate& t,
                                      ChElementRef geometry) {
  std::int32_t offset = 0;
  const std::int32_t end = TemplateLevelEnd(place.upper, r.flags, t, place.level, r.record.levelsCount,
                                            r.record.levelBits, offset);
  std::vector<MadeObject> rows;
  for (std::int32_t level = place.level; level <= end && level < kPolishLevels; ++level) {
    const std::int32_t row = makeAt(r, place, level, t, geometry);
    // A level at which nothing could be made is passed over, and the levels above it are still
    // tried.
    if (row < 0) continue;
    rows.push_back({row, level});
    if (offset == 0) continue;
    ChFeatureTable* table = place.chart->featureTable;
    // Adds a hundred per unit of offset to the level bits: 24 with an offset of 2 becomes 224. An
    // object without the attribute starts from 0.
    const double bits = ConvNumberAttr(ch_FeatureAt(table, row), city_plan::kAttrLevelBits).value_or(0);
    const std::vector<std::uint8_t> value =
        ConvEncodeNumber(r.dictionary, city_plan::kAttrLevelBits, bits + 100.0 * offset);
    ch_EditSetAttr(ch_FeatureAt(table, row), city_plan::kAttrLevelBits, value.data(), r.dictionary, table,
                   kChSetReplace);
  }
  return rows;
}

std::int32_t newNode(Reader& r, _chart_* chart, _xy_ point) {
  std::int32_t node = 0;
  // Returns 0 on failure, which callers use as the sign for no node. A node that was made is noted
  // in objectNodes for a later deletion.
  if (ch_CreateNode(&chart->topology, &node, point) != 0) return 0;
  r.objectNodes.push_back(node);
  return node;
}

// The node of EntryPoint=, else at the inner point of the element; 0 when
// neither can be had.
std::int32_t pointNodeOf(Reader& r, _chart_* chart, std::uint32_t kind, std::int32_t index) {
  _xy_ point{};
  // An entry point in the record goes before any computed place. It is held in degrees, while the
  // conversion to chart coordinates takes radians.
  if (r.record.hasEntryPoint) {
    if (!ConvGeoToChartPoint(chart, &point,
                             {r.record.entryLat * kDegreesToRadians, r.record.entryLon * kDegreesToRadians}))
      return 0;
  } else if (!GetGeomInnerPoint(kind, index, &chart->topology, &point)) {
    return 0;
  }
  return newNode(r, chart, point);
}

// The node inside a temporary area made of the line.
std::int32_t pointNodeInLine(Reader& r, _chart_* chart, std::int32_t line) {
  // With an entry point no inner point has to be found, so no temporary area is needed.
  if (r.record.hasEntryPoint) return pointNodeOf(r, chart, kChKindLine, line);
  std::int32_t area = 0;
  const ChElementRef ring = chMakeRef(line, 0);
  if (ch_CreateArea(&chart->topology, &area, 1, &ring) != 0) return 0;
  const std::int32_t node = pointNodeOf(r, chart, kChKindArea, area);
  // The area served only to find a point inside the outline. It goes again whether or not a node
  // was made, and the node stays.
  ch_DeleteArea(&chart->topology, area);
  return node;
}

// Builds the name under which the scheme keeps the type, with at least four hexadecimal digits:
// type 0x2A of a point gives "poi_002A", and a longer type such as 0x10F04 keeps all five digits.
std::string typeName(const char* prefix, std::uint32_t type) { return ConvFormat("%s_%04X", prefix, type); }

void listUnknown(Reader& r, const char* kind) {
  // The list keeps one entry per key with the line first recorded, so calling this for every level
  // or area of an object adds nothing new.
  TypeListAdd(r.unknownTypes, ConvFormat("%s 0x%X", kind, r.record.typeCode), r.record.headerLine);
}

// The displayed text of an address of a house point is its number.
void copyNumberToText(Reader& r, _chart_* chart, std::int32_t row) {
  ChFeatureTable* table = chart->featureTable;
  std::uint8_t type = 0;
  const std::uint8_t* number = ch_FindAttrValue(ch_GetRowAttrList(row, table), city_plan::kAttrHouseNumber, &type);
  if (!number) return;
  // The bytes are copied first because number points into the attribute list of the same row that
  // the next call changes.
  const std::vector<std::uint8_t> copy(number, number + chart::model::attrDataLength(type, number));
  ch_EditSetAttr(ch_FeatureAt(table, row), kAttrLabelText, copy.data(), r.dictionary, table, kChSetReplace);
}

// The speed a road gets without KWRoadSpeed=.
std::int32_t speedOfClass(std::int32_t speedClass) {
  static constexpr std::int32_t kSpeeds[] = {5, 20, 40, 60, 80, 90, 110};
  // Class 3 gives 60, for example; a class outside 0 to 6 gives the mark for an unknown speed.
  return speedClass >= 0 && speedClass < 7 ? kSpeeds[speedClass] : kUnknownSpeed;
}

void setRoadAttributes(Reader& r, const LevelPlace& place, std::int32_t row, int madeLevel) {
  ChFeatureTable* table = place.chart->featureTable;
  const PolishObjectRecord& rec = r.record;
  const int options = static_cast<int>(r.flags);
  // Fetches the feature again by its row at each call rather than holding a pointer across the
  // edits of the table.
  const auto number = [&](std::int32_t code, double value) {
    ConvSetObjNumber(r.dictionary, ch_FeatureAt(table, row), code, value, table, options);
  };
  // With a companion file present, HouseNumber= of a road is taken as its external road number.
  // Only the object at the starting level gets it, not the repeats on higher levels.
  if ((r.flags & kPolishFlagExternTurns) && madeLevel == place.level && rec.hasKey(PolishKey::kHouseNumber))
    number(city_plan::kAttrExternalRoadNumber, PolishInteger(rec.keyValue(PolishKey::kHouseNumber), 0));
  if (rec.dirIndicator == 1 || (rec.routeFlags & kPolishRouteOneWay)) number(city_plan::kAttrOneWay, 1);
  // Zero means that the key was not given, so an attribute set by the scheme is left as it is.
  // Only the low byte is stored.
  if (rec.kwRoadClass != 0) number(city_plan::kAttrRoadClass, rec.kwRoadClass & 0xFF);
  if (rec.kwRoadMarker != 0) number(city_plan::kAttrFormOfWay, rec.kwRoadMarker & 0xFF);
  if (rec.routeFlags & kPolishRouteExt) {
    std::vector<std::uint16_t> extras = ConvListAttr(ch_FeatureAt(table, row), city_plan::kAttrAccessRestrictions);
    // Adds the value 1 to the access list unless it is there already or the list has 64 entries.
    // The values set by the scheme are kept in front of it.
    if (extras.empty() || (std::find(extras.begin(), extras.end(), 1) == extras.end() && extras.size() < kRouteExtrasMax)) {
      extras.push_back(1);
      ConvSetObjByteList(r.dictionary, ch_FeatureAt(table, row), city_plan::kAttrAccessRestrictions,
                         std::vector<std::uint8_t>(extras.begin(), extras.end()), table, options);
    }
  }
  // A speed given in the record goes before everything else, including the flag tested below.
  if (rec.hasRoadSpeed) {
    number(city_plan::kAttrSpeed, rec.roadSpeed);
    return;
  }
  // With this flag the speed that the scheme's template gave, or its absence, is left as it is.
  if (r.flags & kPolishFlagRuleSpeed) return;
  std::int32_t speed = SchemeRoadSpeed(rec.typeCode, r.scheme, rec.speedClass, rec.roadClass);
  if (speed < 0) speed = speedOfClass(rec.speedClass);
  const auto own = ConvNumberAttr(ch_FeatureAt(table, row), city_plan::kAttrSpeed);
  // The lower speed wins: an own speed of 50 stays against a computed 60, while 90 is replaced by
  // 60. The test comes before the unknown mark is turned into 60, so that an own speed of 80 is
  // not lowered to it.
  if (own && *own <= speed) return;
  number(city_plan::kAttrSpeed, speed == kUnknownSpeed ? kUnknownSpeedSet : speed);
}

void buildPoints(Reader& r, const LevelPlace& place) {
  const auto& refs = r.record.levelGeometry[static_cast<std::size_t>(place.level)];
  const TypeEntries& entries = entriesOf(r, typeName("poi", r.record.typeCode));
  const bool addressKeys = hasAddressKeys(r.record);
  // Points of an unknown type are still loaded, with the default template. The type is listed for
  // the summary only when placeholders were not asked for.
  if (entries.entries.empty()) {
    for (const ChElementRef node : refs) makeOverRange(r, place, r.defaultPointTemplate, node);
    if (!(r.flags & kPolishFlagPlaceholders)) listUnknown(r, "POI");
  }
  for (auto entry = entries.entries.rbegin(); entry != entries.entries.rend(); ++entry) {
    if (!entry->valid) continue;
    // An address entry of the scheme is used only under the rule flag and at level 0, and is made
    // there once instead of being repeated over the levels. Without the flag the address comes
    // from the reader's own template below.
    if (entry->objTemplate.objectClass == city_plan::kClassAddressPoint) {
      if ((r.flags & kPolishFlagRuleAddress) && place.level == 0 && addressKeys)
        for (const ChElementRef node : refs) makeAt(r, place, 0, entry->objTemplate, node);
      continue;
    }
    for (const ChElementRef node : refs) makeOverRange(r, place, entry->objTemplate, node);
  }
  if ((r.flags & kPolishFlagRuleAddress) || place.level != 0 || !addressKeys) return;
  for (const ChElementRef node : refs) {
    const std::int32_t row = makeAddress(r, place.chart, 0, place.lastShown, chRefIndex(node));
    // Only points of type 0x6100 show the number as their text.
    if (row >= 0 && r.record.typeCode == kTypeHouse) copyNumberToText(r, place.chart, row);
  }
}

// The part edges of a level-0 line get their routing nodes.
void acceptRoutingNodes(Reader& r, _chart_* chart, const std::vector<ChElementRef>& parts) {
  // Part i of the record belongs to edge i of the geometry, so the order of the two lists must
  // stay the same. The second limit stops the loop when there are fewer edges than parts.
  for (int i = 0; i <= r.record.lastPart && i < static_cast<int>(parts.size()); ++i) {
    const auto& list = r.record.parts[static_cast<std::size_t>(i)];
    if (list.empty()) continue;
    if (!AcceptPartNodes(list, chart, chRefIndex(parts[static_cast<std::size_t>(i)]), r.record.roadId))
      r.reportAtLine(ConvSeverity::kError, ConvCode::kObject, "cannot accept nodes");
  }
}

// Joins all parts of the level into one line, then lets each valid entry of the type make its
// objects on that line, on a node or on an area of it. Addresses and house numbers follow after
// the entries, because they can reuse the node made for them.
void buildLines(Reader& r, const LevelPlace& place) {
  ChTopology* topology = &place.chart->topology;
  const auto& parts = r.record.levelGeometry[static_cast<std::size_t>(place.level)];
  std::vector<ChElementRef> refs;
  // Only the index is kept; the low bits of the reference are set to 0 for use as an edge of the
  // new line.
  for (const ChElementRef part : parts) refs.push_back(chMakeRef(chRefIndex(part), 0));
  std::int32_t line = 0;
  if (ch_CreateLine(topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()) != 0) return;
  if (place.level == 0 && r.record.hasRoutingNodes) acceptRoutingNodes(r, place.chart, parts);
  const ChElementRef lineRef = chMakeRef(line, kChKindLine);
  const TypeEntries& entries = entriesOf(r, typeName("polyline", r.record.typeCode));
  if (entries.entries.empty()) {
    if (r.flags & kPolishFlagPlaceholders) makeOverRange(r, place, r.lineTemplate, lineRef);
    else listUnknown(r, "POLYLINE");
  }
  const bool addressKeys = hasAddressKeys(r.record);
  std::int32_t pointNode = 0;
  bool addressMade = false;
  for (const TypeEntries::Entry& entry : entries.entries) {
    if (!entry.valid) continue;
    ChElementRef geometry = lineRef;
    if (entry.metric == kMetricPoint || entry.metric == kMetricPointInLine) {
      // The node is made once and shared by the later point entries, and by the address below. If
      // none could be made, only the entry at hand is skipped and the next point entry tries
      // again.
      if (pointNode == 0) {
        pointNode = entry.metric == kMetricPoint ? pointNodeOf(r, place.chart, kChKindLine, line)
                                                 : pointNodeInLine(r, place.chart, line);
      }
      if (pointNode == 0) continue;
      geometry = chMakeRef(pointNode, kChKindNode);
    } else if (entry.metric == kMetricArea) {
      std::int32_t area = 0;
      const ChElementRef ring = chMakeRef(line, 0);
      if (ch_CreateArea(topology, &area, 1, &ring) != 0) continue;
      geometry = chMakeRef(area, kChKindArea);
    } else if (entry.metric != -1 && entry.metric != kMetricLine) {
      // An entry with a metric that a line cannot serve makes nothing.
      continue;
    }
    if (entry.objTemplate.objectClass == city_plan::kClassAddressPoint) {
      // At most one address per line comes from the scheme: further address entries are passed
      // over once addressMade is set.
      if ((r.flags & kPolishFlagRuleAddress) && place.level == 0 && addressKeys && !addressMade) {
        makeAt(r, place, place.level, entry.objTemplate, geometry);
        addressMade = true;
      }
      continue;
    }
    for (const MadeObject& made : makeOverRange(r, place, entry.objTemplate, geometry)) {
      // The code is read from the object that was made, and only roads get speed, class and
      // direction.
      if (ch_GetFeatureCode(ch_FeatureAt(place.chart->featureTable, made.row)) == city_plan::kClassRoad)
        setRoadAttributes(r, place, made.row, made.level);
    }
  }
  // Makes the reader's own address only if the scheme does not do so and no companion file exists;
  // with such a file HouseNumber= holds a road number and would give a false address.
  if (!(r.flags & (kPolishFlagExternTurns | kPolishFlagRuleAddress)) && place.level == 0 && addressKeys) {
    if (pointNode == 0) pointNode = pointNodeOf(r, place.chart, kChKindLine, line);
    if (pointNode != 0) makeAddress(r, place.chart, 0, place.lastShown, pointNode);
  }
  addLineHouseNumbers(r, place.chart, place.level, place.lastShown);
}

// The areas of the level's rings: assembled when there are several, else one
// area of a line of all ring edges.
std::vector<std::int32_t> areasOfRings(ChTopology* topology, const std::vector<ChElementRef>& rings) {
  std::vector<ChElementRef> refs;
  for (const ChElementRef ring : rings) refs.push_back(chMakeRef(chRefIndex(ring), 0));
  std::vector<std::int32_t> areas;
  if (refs.size() > 1) {
    // Rings are assembled only when there are several. The call gets a copy of the references to
    // work on, since the untouched ones are needed if it fails.
    std::vector<std::int32_t> made(refs.size() + 1, 0);
    std::vector<ChElementRef> work = refs;
    const std::int32_t n = ch_AssembleRings(topology, made.data(), static_cast<std::int32_t>(work.size()), work.data());
    // A negative result counts as no areas, which leads to the single area below.
    areas.assign(made.begin(), made.begin() + std::max<std::int32_t>(n, 0));
  }
  if (!areas.empty()) return areas;
  std::int32_t line = 0, area = 0;
  if (ch_CreateLine(topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()) != 0) return areas;
  const ChElementRef ring = chMakeRef(line, 0);
  if (ch_CreateArea(topology, &area, 1, &ring) != 0) {
    // The line was made only for this area, so it is removed when the area fails and no unused
    // element stays behind.
    ch_DeleteLine(topology, line);
    return areas;
  }
  areas.push_back(area);
  return areas;
}

// A line of all the area's edges, or 0.
std::int32_t lineOfArea(ChTopology* topology, std::int32_t area) {
  std::int32_t count = 0;
  ChElementRef* refs = ch_GetEdgeRefs(topology, area, -1, nullptr, &count);
  if (!refs) return 0;
  // The mask clears the low byte except for bit 0x10: a low byte of 0x14 becomes 0x10, and one of
  // 0x04 becomes 0.
  for (std::int32_t i = 0; i < count; ++i) refs[i] &= ~0xEFu;  // keep the index and the direction
  std::int32_t line = 0;
  const int result = ch_CreateLine(topology, &line, count, refs);
  // The references are the caller's to free. They are released only after the line has been made
  // from them, whatever its result.
  Tool_HeapFree(Tool_ProcessHeap(), refs);
  return result == 0 ? line : 0;
}

// Buildings left out (flag 0x4000): true when a building entry was skipped.
bool buildAreas(Reader& r, const LevelPlace& place, bool& addressMade) {
  ChTopology* topology = &place.chart->topology;
  const std::vector<std::int32_t> areas =
      areasOfRings(topology, r.record.levelGeometry[static_cast<std::size_t>(place.level)]);
  if (areas.empty()) return false;
  const TypeEntries& entries = entriesOf(r, typeName("polygon", r.record.typeCode));
  const bool addressKeys = hasAddressKeys(r.record);
  bool buildingSkipped = false;
  for (auto area = areas.rbegin(); area != areas.rend(); ++area) {
    const ChElementRef areaRef = chMakeRef(*area, kChKindArea);
    // Both start anew for each area, so that entries of one area share a node or an edge line but
    // never use those of another.
    std::int32_t pointNode = 0, edgeLine = 0;
    for (auto entry = entries.entries.rbegin(); entry != entries.entries.rend(); ++entry) {
      if (!entry->valid) continue;
      const std::int32_t objectClass = entry->objTemplate.objectClass;
      // Skips only this entry here, and the others still run. The result tells buildObject that
      // the object has to go as a whole.
      if ((r.flags & kPolishFlagNoBuildings) && (objectClass == 60060 || objectClass == 60030)) {
        buildingSkipped = true;
        continue;
      }
      ChElementRef geometry = areaRef;
      if (entry->metric == kMetricPoint || entry->metric == kMetricPointInLine) {
        // Both point metrics are treated alike: an area already exists, so its inner point can be
        // taken without the temporary area that a line needs.
        if (pointNode == 0) pointNode = pointNodeOf(r, place.chart, kChKindArea, *area);
        if (pointNode == 0) continue;
        geometry = chMakeRef(pointNode, kChKindNode);
      } else if (entry->metric == kMetricLine) {
        if (edgeLine == 0) edgeLine = lineOfArea(topology, *area);
        if (edgeLine == 0) continue;
        geometry = chMakeRef(edgeLine, kChKindLine);
      } else if (entry->metric != -1 && entry->metric != kMetricArea) {
        continue;
      }
      if (objectClass == city_plan::kClassAddressPoint) {
        // addressMade belongs to buildObject and covers all areas of the object, so several rings
        // give one address, not one each.
        if ((r.flags & kPolishFlagRuleAddress) && place.level == 0 && addressKeys && !addressMade) {
          makeAt(r, place, place.level, entry->objTemplate, geometry);
          addressMade = true;
        }
        continue;
      }
      makeOverRange(r, place, entry->objTemplate, geometry);
    }
    if (entries.entries.empty()) {
      if (r.flags & kPolishFlagPlaceholders) makeOverRange(r, place, r.areaTemplate, areaRef);
      else listUnknown(r, "POLYGON");
    }
    if (!(r.flags & kPolishFlagRuleAddress) && place.level == 0 && addressKeys && !addressMade) {
      if (pointNode == 0) pointNode = pointNodeOf(r, place.chart, kChKindArea, *area);
      const std::int32_t row = pointNode ? makeAddress(r, place.chart, 0, place.lastShown, pointNode) : -1;
      if (row >= 0) copyNumberToText(r, place.chart, row);
      // Set only when the address was really made, so that the next area can try if this one had
      // no usable point.
      addressMade = row >= 0;
    }
  }
  return buildingSkipped;
}

// Everything made for the object goes again: its features, its geometry and
// what was built on it.
void deleteObject(Reader& r) {
  for (int level = 0; level < kPolishLevels; ++level) {
    _chart_* chart = r.chartOfLevel(level);
    if (!chart) continue;
    for (const std::int32_t row : r.objectRows) ch_DeleteFeature(chart, row);
  }
  constexpr std::uint32_t kCascade = kChCascadeNodes | kChCascadeLines | kChCascadeAreas;
  for (int level = 0; level < kPolishLevels; ++level) {
    _chart_* chart = r.chartOfLevel(level);
    if (!chart) continue;
    for (const ChElementRef ref : r.record.levelGeometry[static_cast<std::size_t>(level)]) {
      // The features on the element are looked up and deleted before the element itself. The low
      // four bits of the reference give its kind.
      for (const std::int32_t row : ConvElementFeatures(chart, chRefBits(ref) & 0x0F, chRefIndex(ref)))
        ch_DeleteFeature(chart, row);
      ch_DeleteElement(&chart->topology, chRefBits(ref) & 0x0F, chRefIndex(ref), kCascade);
    }
    for (const std::int32_t node : r.objectNodes) ch_DeleteElement(&chart->topology, kChKindNode, node, 0);
  }
}

}  // namespace

// Start and upper level are the same here, so the address is made at this one level and is not
// repeated. The caller supplies the node; the result is the row, or -1.
std::int32_t makeAddress(Reader& r, _chart_* chart, int level, std::int32_t lastShown, std::int32_t node) {
  const LevelPlace place{chart, level, level, lastShown};
  return makeAt(r, place, level, r.addressTemplate, chMakeRef(node, kChKindNode));
}

// Called with the complete record of one object. The lists of rows and nodes are emptied first,
// because they must describe this object alone if it has to be deleted.
void buildObject(Reader& r, Section section) {
  r.objectRows.clear();
  r.objectNodes.clear();
  bool addressMade = false, buildingSkipped = false;
  // With the base-only flag just level 0 is built, even when the record has geometry for more.
  const int levels = (r.flags & kPolishFlagBaseOnly) ? 1 : kPolishLevels;
  for (int level = 0; level < levels; ++level) {
    // A level without data of its own gets no call; it can still be covered by objects repeated
    // upwards from a lower level.
    if (r.record.levelGeometry[static_cast<std::size_t>(level)].empty()) continue;
    _chart_* chart = r.chartOfLevel(level);
    if (!chart) continue;
    // The upper level is never below the starting one: EndLevel=1 seen from level 2 gives 2.
    const LevelPlace place{chart, level, std::max(r.record.endLevel, level), lastShownLevel(r.record, level)};
    // Everything that is neither points nor lines is built as areas. There buildAreas stands to
    // the left of the "or", so it runs on every level even after a building has been skipped.
    if (section == Section::kPoints) buildPoints(r, place);
    else if (section == Section::kLines) buildLines(r, place);
    else buildingSkipped = buildAreas(r, place, addressMade) || buildingSkipped;
  }
  // Waits until all levels are done, because a building entry skipped on one level concerns what
  // was made on the others too.
  if (buildingSkipped) deleteObject(r);
}

}  // namespace polish_detail
