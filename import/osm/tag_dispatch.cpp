// The dispatch of the tag mapping: which keys are looked at, in which order,
// under which load options, and what every object made from an element gets.

#include <algorithm>
#include <string>
#include <string_view>

#include "convert/conv_text.h"

#include "codes/city_plan_codes.h"
#include "import/osm/detail/tag_handlers.h"

namespace {

using namespace std::string_view_literals;
using osm_detail::Entries;
// Decides which handlers see an element's tags and finishes the objects they make.
// MakeElementObjects is the outer call: it makes the address point, runs the node or the way and
// relation dispatch, adds a default object if nothing came of it, and in the creating run stamps
// the source on the new rows. Within a dispatch, DispatchRun adds up what the handlers made and
// remembers failures and switched-off keys. The keys are not exclusive, so one element can yield
// several objects, in the order the keys are tried. The option tests sit mostly here, while the
// handlers decide on the tag values.
constexpr int kOsmSourceKind = 26;

// Runs one dispatch step: a present key whose option is off counts as
// disabled; otherwise the handler's result is collected.
class DispatchRun {
 public:
  explicit DispatchRun(OsmMapping& mapping) : m_mapping(mapping) {}

  bool present(std::string_view key) const { return m_mapping.tags.Has(key); }
  // Returns false when the dispatch must end (a negative handler result).
  template <typename Handler>
  bool step(bool enabled, Handler handler) {
    // The handler is passed as a callable, so a switched-off key does no work and appends no
    // entries.
    ++m_present;
    if (!enabled) {
      ++m_disabled;
      // A disabled key does not end the dispatch; later keys may have their options on.
      return true;
    }
    const int result = handler();
    // The failure is kept for result(), which the caller must return at once. Carrying on would
    // run more handlers after an object could not be made.
    if (result < 0) {
      m_result = result;
      return false;
    }
    m_made += result;
    return true;
  }
  // A step that never counts as switched off; false when the dispatch must end.
  bool extra(int result) {
    if (result < 0) {
      m_result = result;
      return false;
    }
    m_made += result;
    return true;
  }
  // A failure outranks objects made, and objects made outrank switched-off keys. With one key off
  // and another making 1 object the result is 1; with one key off and nothing made it is -1. 0
  // remains for elements without a known key and for those whose handlers made nothing, and only
  // this 0 leads to a default object.
  int result() const {
    if (m_result < 0) return m_result;
    if (m_made > 0) return m_made;
    return m_disabled > 0 ? kOsmSwitchedOff : 0;
  }

 private:
  OsmMapping& m_mapping;
  int m_present = 0;
  int m_disabled = 0;
  int m_made = 0;
  int m_result = 0;
};

// One matching bit is enough, so a mask of two options, as used for places, passes when either is
// on.
bool has(const OsmMapping& m, std::uint32_t option) { return (m.options & option) != 0; }

int dispatchNode(OsmMapping& m, Entries& e, bool create) {
  DispatchRun run(m);
  if (run.present("place") &&
      !run.step(has(m, kOsmOptBorders | kOsmOptOthers), [&] { return osm_detail::handlePlaceNode(m, e, create); }))
    return run.result();
  // The barrier key takes two steps under different options. With roads on and points of interest
  // off, the first handler runs and the second counts as disabled.
  if (run.present("barrier")) {
    if (!run.step(has(m, kOsmOptRoads), [&] { return osm_detail::handleBarrierBlock(m, e, create); }))
      return run.result();
    if (!run.step(has(m, kOsmOptPoi), [&] { return osm_detail::handleBorderAndGate(m, e, create); }))
      return run.result();
  }
  if (run.present("highway") &&
      !run.step(has(m, kOsmOptRoads), [&] { return osm_detail::handleHighwayNode(m, e, create); }))
    return run.result();
  // Views, so that no key is measured per element.
  for (const std::string_view key : {"railway"sv, "natural"sv, "amenity"sv, "aeroway"sv, "leisure"sv, "emergency"sv,
                                     "tourism"sv, "historic"sv, "office"sv, "shop"sv}) {
    if (run.present(key) &&
        !run.step(has(m, kOsmOptPoi), [&] { return osm_detail::handlePointKey(m, key, e, create); }))
      return run.result();
  }
  // The result can be ignored because result() follows directly and reports a failure itself. A
  // mark made here counts as made, so the node gets no default object.
  if (has(m, kOsmOptUnknowns) && run.present("ele")) run.extra(osm_detail::handleElevation(m, kOsmKindNode, e, create));
  return run.result();
}

// These three values go with the waters option; woods, beaches and the like fall under the general
// one.
std::uint32_t naturalOption(const char* value) {
  return osm_detail::oneOf(value, {"bay", "coastline", "water"}) ? kOsmOptWaters : kOsmOptOthers;
}

int dispatchWayOrRelation(OsmMapping& m, int kind, Entries& e, bool create) {
  DispatchRun run(m);
  if (kind == kOsmKindWay && run.present("highway")) {
    if (!run.step(has(m, kOsmOptRoads), [&] { return osm_detail::handleRoad(m, e, create); })) return run.result();
  }
  if (kind == kOsmKindRelation && run.present("restriction")) {
    if (!run.step(has(m, kOsmOptRoads), [&] { return osm_detail::handleRestriction(m, e, create); }))
      return run.result();
  }
  // Kept for two places: the ferry test here and the other routes near the end, which are tried
  // only with the unknowns option.
  const char* route = m.tags.Find("route");
  if (route && osm_detail::sameText(route, "ferry") &&
      !run.step(has(m, kOsmOptRoads), [&] { return osm_detail::handleFerry(m, e, create); }))
    return run.result();
  const char* boundary = m.tags.Find("boundary");
  if (boundary && osm_detail::sameText(boundary, "administrative") &&
      !run.step(has(m, kOsmOptBorders), [&] { return osm_detail::handleBoundary(m, e, create); }))
    return run.result();
  if (run.present("place") &&
      !run.step(has(m, kOsmOptBorders | kOsmOptOthers), [&] { return osm_detail::handlePlaceArea(m, e, create); }))
    return run.result();
  const char* building = m.tags.Find("building");
  // building:part is looked at only without a building tag, so an element with both is handled as
  // a building. The "*" is the mark by which handleBuilding knows a part.
  if (!building) {
    const char* part = m.tags.Find("building:part");
    if (part && std::string_view(part) != "no") building = "*";
  }
  if (building &&
      !run.step(has(m, kOsmOptBuildings), [&] { return osm_detail::handleBuilding(m, building, e, create); }))
    return run.result();
  for (const std::string_view key : {"railway"sv, "waterway"sv, "natural"sv, "landuse"sv, "leisure"sv, "man_made"sv,
                                     "amenity"sv, "aeroway"sv, "barrier"sv, "power"sv}) {
    const char* value = m.tags.Find(key);
    if (!value) continue;
    // Railways and amenities of ways and relations come under the general option here, while on
    // nodes the same keys need the points of interest option.
    std::uint32_t option = kOsmOptOthers;
    if (key == "waterway") option = kOsmOptWaters;
    if (key == "natural") option = naturalOption(value);
    if (!run.step(has(m, option), [&] { return osm_detail::handleGroundKey(m, key, e, create); })) return run.result();
  }
  if (has(m, kOsmOptUnknowns)) {
    // Ferries are left out because their own step above has dealt with them, even if that step was
    // switched off.
    if (route && !osm_detail::sameText(route, "ferry") && !run.extra(osm_detail::handleRoute(m, e, create)))
      return run.result();
    if (m.tags.Has("ele")) run.extra(osm_detail::handleElevation(m, kind, e, create));
  }
  return run.result();
}

int makeDefaultObject(OsmMapping& m, int kind, Entries& e, bool create) {
  std::uint32_t objectClass = 0, geometry = 0;
  switch (kind) {
    case kOsmKindNode:
      objectClass = city_plan::kClassUnmappedPoint;
      geometry = kChKindNode;
      break;
    case kOsmKindWay: {
      // A way becomes an area only by area=yes; whether it is closed plays no part. A relation is
      // taken as an area without looking at its tags.
      const char* area = m.tags.Find("area");
      const bool isArea = area && osm_detail::sameText(area, "yes");
      objectClass = isArea ? city_plan::kClassUnmappedArea : city_plan::kClassUnmappedLine;
      geometry = isArea ? kChKindArea : kChKindLine;
      break;
    }
    case kOsmKindRelation:
      objectClass = city_plan::kClassUnmappedArea;
      geometry = kChKindArea;
      break;
    // An unexpected kind is noticed only here: the dispatch treats whatever is not a node as a way
    // or relation.
    default:
      m.fatalText = "wrong osmtype: " + std::to_string(kind);
      return kOsmCannotCreate;
  }
  if (!create) {
    e.push_back(osmEntry(objectClass, geometry));
    return 1;
  }
  osm_detail::ObjectMaker maker(m);
  const std::int32_t row = maker.create(objectClass);
  if (row < 0) {
    m.fatalText = "cannot create objects";
    return kOsmCannotCreate;
  }
  // The default object keeps the raw tags only when the option asks for it and there is at least
  // one tag to keep.
  if ((m.options & kOsmOptSorind) && m.tags.Count() > 0)
    maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(m.tags));
  maker.number(row, city_plan::kAttrHiddenMark, 1);
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), geometry));
  return 1;
}

// Source kind, source record and the layer priority of lines and areas.
void setCommonAttributes(OsmMapping& m, const Entries& e, std::size_t from, const char* elementName,
                         std::uint64_t id) {
  // Needs entries of the creating run, where the upper bits are rows; in the counting run they are
  // classes. Starting at from leaves the entries of earlier elements alone.
  osm_detail::ObjectMaker maker(m);
  // "way=123": the element's name cut to three letters (made for every
  // object, so not through printf).
  const std::string source = std::string(std::string_view(elementName).substr(0, 3)) + "=" + std::to_string(id);
  const long layer = osm_detail::leadingInteger(m.tags.Find("layer"));
  for (std::size_t i = from; i < e.size(); ++i) {
    const auto row = static_cast<std::int32_t>(osmEntryValue(e[i]));
    const std::uint32_t kind = osmEntryKind(e[i]);
    // The priority is read before the other values are held back (they do
    // not touch it), so all of the object's values go in one go.
    const bool lowered = (kind == kChKindLine || kind == kChKindArea) && layer < 0;
    // INT32_MAX stands in for a missing priority, so an object without one takes the computed
    // value below.
    const std::int32_t present = lowered ? maker.integer(row, city_plan::kAttrDrawingPriority, INT32_MAX) : 0;
    maker.hold(row);
    maker.number(row, city_plan::kAttrLevelBits, kOsmSourceKind);
    maker.text(row, city_plan::kAttrSourceRecord, source);
    if (lowered) {
      // Layer -1 gives 5 and layer -5 gives 1. The value is written only if it is below the
      // present one: a boundary at 13 drops to 5, a place area at 1 stays.
      const std::int32_t sum = static_cast<std::int32_t>(layer) + 6;
      const std::int32_t priority = sum < 0 ? 1 : sum;
      if (priority < present) maker.number(row, city_plan::kAttrDrawingPriority, priority);
    }
  }
}

}  // namespace

int ClassifyElementTags(OsmMapping& mapping, int kind, std::vector<std::uint32_t>& entries, bool create) {
  return kind == kOsmKindNode ? dispatchNode(mapping, entries, create)
                              : dispatchWayOrRelation(mapping, kind, entries, create);
}

int MakeElementObjects(OsmMapping& mapping, int kind, std::vector<std::uint32_t>& entries, const char* elementName,
                       std::uint64_t id, bool create) {
  // The list may already hold other entries; this mark separates this element's own for the
  // attributes and the returned count.
  const std::size_t start = entries.size();
  // Collected separately because the address is made first but its entry goes last, behind those
  // of the dispatch.
  Entries address;
  if (osm_detail::handleAddress(mapping, address, create) < 0) {
    mapping.fatalText = "cannot create objects";
    return 0;
  }
  const int result = ClassifyElementTags(mapping, kind, entries, create);
  // Only a failed creation stops here. A result of -1 passes through, so a switched-off element
  // gets no default object but keeps its address point.
  if (result == kOsmCannotCreate) {
    // A more exact text set by a handler is kept.
    if (mapping.fatalText.empty()) mapping.fatalText = "cannot create objects";
    return 0;
  }
  // The address does not count towards the result: a node with just a house number gets a default
  // point and an address point when both options are on.
  if (result == 0 && (mapping.options & kOsmOptUnknowns)) {
    if (makeDefaultObject(mapping, kind, entries, create) < 0) return 0;
  }
  // Joined before the common attributes are set, so that the address row gets its source record
  // too.
  entries.insert(entries.end(), address.begin(), address.end());
  if (create) setCommonAttributes(mapping, entries, start, elementName, id);
  return static_cast<int>(entries.size() - start);
}
