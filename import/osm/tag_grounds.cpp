// Lines and areas other than roads and buildings: railways, waters, natural
// features, land use, grounds, structures, barriers, power lines, routes,
// places, boundaries and elevation marks.

#include <string>

#include "codes/city_plan_codes.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

// Makes the lines and areas for ground tags, ferries, routes, elevations, places and boundaries.
// handleGroundKey picks a rule for one key, through a small rule function where other tags have a
// say, and passes it to makeGroundObject; a null rule means the element is not wanted under that
// key. Leisure and amenity grounds may add a point, and structures a height. The remaining
// handlers build their rows themselves. This helper runs through several of them: where a building
// tag other than "no" exists, certain grounds are left out because the building handler takes the
// element.
bool hasRealBuilding(const OsmTagList& tags) {
  const char* building = tags.Find("building");
  return building && std::string_view(building) != "no";
}

// Turns a missing tag into empty text, so that the rule lookup and comparisons need no null test.
// The view points at the tag's own text and must not outlive it.
std::string_view valueOf(const OsmTagList& tags, std::string_view key) {
  const char* value = tags.Find(key);
  return value ? value : "";
}

// Refuses abandoned lines, tunnels other than tunnel=no, and railway elements that are also
// buildings. With tunnel=no the line is looked up as usual.
const OsmTagRule* railwayRule(const OsmMapping& m, std::string_view v) {
  const char* tunnel = m.tags.Find("tunnel");
  if (sameText(v, "abandoned") || (tunnel && std::string_view(tunnel) != "no") || hasRealBuilding(m.tags))
    return nullptr;
  return matchRule(m, "railway", v);
}

const OsmTagRule* waterwayRule(const OsmMapping& m, std::string_view v) {
  // An area tagged both ways is left to the natural key, whose step makes the water; otherwise the
  // same water could be made twice. Both keys depend on the same option, so one is not lost by the
  // other being off.
  if (sameText(v, "riverbank") && sameText(m.tags.Find("natural"), "water")) return nullptr;
  return matchRule(m, "waterway", v);
}

const OsmTagRule* naturalRule(const OsmMapping& m, std::string_view v) {
  // Plain water is looked up by the kind of water instead, so natural=water with water=lake asks
  // for the rule of "lake". Without a water tag the empty value is looked up.
  if (sameText(v, "water")) return matchRule(m, "water", valueOf(m.tags, "water"));
  return matchRule(m, "natural", v);
}

const OsmTagRule* manMadeRule(const OsmMapping& m, std::string_view v) {
  const OsmTagRule* rule = matchRule(m, "man_made", v);
  if (!rule) return nullptr;
  // These tests go by the class the rule leads to, not by the tag value, so a new rule with the
  // same class falls under them too. A pipeline needs location=overground; a missing location
  // rules it out.
  if (rule->objectClass == city_plan::kClassPipeline && !sameText(m.tags.Find("location"), "overground"))
    return nullptr;
  if (rule->objectClass == city_plan::kClassBuilding && hasRealBuilding(m.tags)) return nullptr;
  return rule;
}

const OsmTagRule* barrierRule(const OsmMapping& m, std::string_view v) {
  // A fence is looked up by its fence_type, with the empty value when that tag is missing.
  if (sameText(v, "fence")) return matchRule(m, "fence_type", valueOf(m.tags, "fence_type"));
  return matchRule(m, "barrier", v);
}

const OsmTagRule* powerRule(const OsmMapping& m, std::string_view v) {
  // Just the cable depends on the location; other power values go straight to the rules.
  if (sameText(v, "cable") && !sameText(m.tags.Find("location"), "overground")) return nullptr;
  return matchRule(m, "power", v);
}

// The ground object, then the point of a named ground.
int groundWithPoint(OsmMapping& m, const OsmTagRule* rule, Entries& e, bool create) {
  const int made = makeGroundObject(m, rule, e, create);
  // The order of the tests matters: rule may be null, and it is read only after something was made
  // from it. An unnamed ground gets no point.
  if (made <= 0 || rule->pointClass == 0 || !SelectElementName(m).present) return made;
  const int pointMade = makePointObject(m, rule->pointClass, e, create);
  // A failed point replaces the count with the error, though the ground's entry is already in the
  // list.
  return pointMade < 0 ? pointMade : made + pointMade;
}

// A tower and the like carries its height (none out of 0-999 m).
int structureWithHeight(OsmMapping& m, const OsmTagRule* rule, Entries& e, bool create) {
  // Remembers where the ground's entry will land, since the list may already hold entries from
  // earlier keys.
  const std::size_t before = e.size();
  const int made = makeGroundObject(m, rule, e, create);
  // The counting run must stop here, because its entry holds a class and not a row that could take
  // a height.
  if (made <= 0 || !create || rule->objectClass != city_plan::kClassBuilding) return made;
  const double height = decimalValue(m.tags.Find("height"), 0);
  // 0 stands for no height. A tower of 120 m gets the attribute; one given as 1200 is made without
  // it.
  if (height != 0 && !(height < 0 || height > 999)) {
    ObjectMaker(m).number(static_cast<std::int32_t>(osmEntryValue(e[before])), city_plan::kAttrHeight, height);
  }
  return made;
}

// A parking ground gets its point unless the parking is private.
int amenityGround(OsmMapping& m, std::string_view v, Entries& e, bool create) {
  // For a real building the amenity is used in handleBuilding, which takes the building's point
  // from it.
  if (hasRealBuilding(m.tags)) return 0;
  const OsmTagRule* rule = matchRule(m, "amenity", v);
  const int made = makeGroundObject(m, rule, e, create);
  // No name is needed for this point, unlike on leisure grounds. The access test holds for each
  // amenity whose rule has a point, not just for parking.
  if (made <= 0 || rule->pointClass == 0 || valueOf(m.tags, "access") == "private") return made;
  const int pointMade = makePointObject(m, rule->pointClass, e, create);
  return pointMade < 0 ? pointMade : made + pointMade;
}

// The line of a public transport route (a rule with a route kind), with its
// names, or of a ferry route, whose level is also its drawing priority.
int makeRouteObject(OsmMapping& m, const OsmTagRule& rule, Entries& e, bool create) {
  if (!create) {
    e.push_back(osmEntry(rule.objectClass, rule.geometry));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(rule.objectClass);
  if (row < 0) return kOsmCannotCreate;
  // kindCode is itself the attribute code that kindValue is stored under. A rule with 0 there is
  // drawn as a ferry line; the others are hidden.
  if (rule.kindCode != 0) {
    maker.number(row, city_plan::kAttrHiddenMark, 1);
    maker.number(row, rule.kindCode, rule.kindValue);
    // The route's ref takes the place of the main name, which is why the element's name goes into
    // the second name below. Without a ref the main name stays unset.
    if (const char* ref = m.tags.Find("ref"))
      maker.national(row, city_plan::kAttrNameOfLineOrArea, Utf8ToNationalText(ref));
    const ElementName name = SelectElementName(m);
    if (name.present && name.second != u"~?~") maker.national(row, city_plan::kAttrSecondName, name.main);
    if (const char* op = m.tags.Find("operator")) maker.national(row, city_plan::kAttrOperator, Utf8ToNationalText(op));
    if (const char* network = m.tags.Find("network"))
      maker.national(row, city_plan::kAttrNetwork, Utf8ToNationalText(network));
  } else {
    maker.number(row, city_plan::kAttrDisplayLevel, rule.level);
    maker.number(row, city_plan::kAttrDrawingPriority, rule.level);
  }
  if (m.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), rule.geometry));
  return 1;
}

// The place and boundary areas take the place name when there is no name.
void setAreaName(OsmMapping& m, ObjectMaker& maker, std::int32_t row) {
  const ElementName name = SelectElementName(m);
  if (name.present) {
    maker.national(row, city_plan::kAttrNameOfLineOrArea, name.main);
    if (!name.second.empty()) maker.national(row, city_plan::kAttrSecondName, name.second);
  } else if (const char* placeName = m.tags.Find("place_name")) {
    maker.national(row, city_plan::kAttrNameOfLineOrArea, Utf8ToNationalText(placeName));
  }
}

}  // namespace

// Expects a key found by the dispatch and returns the number of objects made, or a negative
// result. Keys without a line of their own, land use and aeroway in that dispatch, go straight to
// the rule table.
int handleGroundKey(OsmMapping& m, std::string_view key, Entries& e, bool create) {
  const std::string_view v = valueOf(m.tags, key);
  if (key == "railway") return makeGroundObject(m, railwayRule(m, v), e, create);
  if (key == "waterway") return makeGroundObject(m, waterwayRule(m, v), e, create);
  if (key == "natural") return makeGroundObject(m, naturalRule(m, v), e, create);
  // A leisure building is skipped because handleBuilding already looks at the leisure tag for its
  // point.
  if (key == "leisure") return hasRealBuilding(m.tags) ? 0 : groundWithPoint(m, matchRule(m, "leisure", v), e, create);
  if (key == "man_made") return structureWithHeight(m, manMadeRule(m, v), e, create);
  if (key == "amenity") return amenityGround(m, v, e, create);
  if (key == "barrier") return makeGroundObject(m, barrierRule(m, v), e, create);
  if (key == "power") return makeGroundObject(m, powerRule(m, v), e, create);
  return makeGroundObject(m, matchRule(m, key, v), e, create);
}

int handleFerry(OsmMapping& m, Entries& e, bool create) {
  // The rule is chosen by the value of the ferry tag, not by route=ferry, which merely led here.
  // Without a matching rule nothing is made and the result is 0.
  const OsmTagRule* rule = matchRule(m, "ferry", valueOf(m.tags, "ferry"));
  return rule ? makeRouteObject(m, *rule, e, create) : 0;
}

int handleRoute(OsmMapping& m, Entries& e, bool create) {
  const OsmTagRule* rule = matchRule(m, "route", valueOf(m.tags, "route"));
  return rule ? makeRouteObject(m, *rule, e, create) : 0;
}

int handleElevation(OsmMapping& m, int kind, Entries& e, bool create) {
  // Ways and relations both get their elevation mark as a line.
  const std::uint32_t geometry = kind == kOsmKindNode ? kChKindNode : kChKindLine;
  if (!create) {
    e.push_back(osmEntry(city_plan::kClassElevationMark, geometry));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(city_plan::kClassElevationMark);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, city_plan::kAttrElevation, decimalValue(m.tags.Find("ele"), 0));
  if (m.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), geometry));
  return 1;
}

int handlePlaceArea(OsmMapping& m, Entries& e, bool create) {
  const char* place = m.tags.Find("place");
  // "place_area" is a table name and not a tag key, so the rules for place areas stand apart under
  // their own key. The rule is fetched before the runs part, so both skip the same places.
  const OsmTagRule* rule = matchRule(m, "place_area", place ? place : "");
  if (!rule) return 0;
  if (!create) {
    e.push_back(osmEntry(rule->objectClass, rule->geometry));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(rule->objectClass);
  if (row < 0) return kOsmCannotCreate;
  setAreaName(m, maker, row);
  maker.text(row, city_plan::kAttrShortTypeCode, place ? place : "");
  // With a priority of 1, a negative layer changes nothing later: layer -1 would give 5, which is
  // not lower.
  maker.number(row, city_plan::kAttrDrawingPriority, 1);
  // A place with a kind is given its type and display level; one without is kept but hidden.
  if (rule->kindValue != 0) {
    maker.number(row, rule->kindCode, rule->kindValue);
    maker.number(row, city_plan::kAttrDisplayLevel, rule->level);
  } else {
    maker.number(row, city_plan::kAttrHiddenMark, 1);
  }
  if (m.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), rule->geometry));
  return 1;
}

int handleBoundary(OsmMapping& m, Entries& e, bool create) {
  // No rule is consulted, so an administrative boundary counts as one area whatever its level or
  // name.
  if (!create) {
    e.push_back(osmEntry(city_plan::kClassAdministrativeArea, kChKindArea));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(city_plan::kClassAdministrativeArea);
  if (row < 0) return kOsmCannotCreate;
  setAreaName(m, maker, row);
  // The level is kept as the text of the tag, without conversion, so a value that is no number is
  // stored too.
  if (const char* adminLevel = m.tags.Find("admin_level")) maker.text(row, city_plan::kAttrInformation, adminLevel);
  maker.number(row, city_plan::kAttrDrawingPriority, 13);
  maker.number(row, city_plan::kAttrHiddenMark, 1);
  if (m.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindArea));
  return 1;
}

}  // namespace osm_detail
