// Roads from highway ways and the values of turn-restriction relations.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "codes/city_plan_codes.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

// One row per highway value, with the defaults that handleRoad combines with the tags: speed gives
// way to maxspeed, while form and access are merged with what the tags add.
struct RoadClass {
  std::string_view value;
  int roadClass;         // named class; the unnamed one below when it differs
  int unnamedClass;
  int speed;             // -1: by track grade
  int level;
  int priority;
  const char* code;
  int form;              // form of way, 0 none
  int access;            // access code, 0 none
};

// The order of the rows has no effect, since roadClassOf compares whole values. A "service" road
// shows the two classes: 4 with a name, 5 without.
constexpr RoadClass kRoadClasses[] = {
    {"motorway", 16, 16, 90, 10, 120, "mw", 0, 0},
    {"motorway_link", 3, 3, 60, 20, 114, "mwl", 3, 0},
    {"trunk", 19, 19, 90, 10, 120, "tu", 0, 0},
    {"trunk_link", 3, 3, 60, 20, 114, "tul", 3, 0},
    {"primary", 20, 20, 80, 10, 117, "r1", 0, 0},
    {"primary_link", 3, 3, 50, 20, 111, "r1l", 3, 0},
    {"secondary", 10, 10, 70, 15, 115, "r2", 0, 0},
    {"secondary_link", 3, 3, 40, 20, 111, "r2l", 3, 0},
    {"tertiary", 11, 11, 60, 16, 115, "r3", 0, 0},
    {"tertiary_link", 3, 3, 30, 22, 111, "r3l", 3, 0},
    {"bus_guideway", 3, 3, 5, 22, 115, "bg", 0, 4},
    {"unclassified", 4, 4, 40, 22, 115, "un", 0, 0},
    {"residential", 3, 3, 40, 22, 113, "re", 0, 0},
    {"living_street", 4, 5, 10, 22, 88, "ls", 0, 0},
    {"service", 4, 5, 10, 0, 88, "sv", 0, 0},
    {"track", 12, 13, -1, 24, 100, "ta", 0, 0},
    {"road", 13, 13, -1, 0, 90, "rd", 0, 0},
    {"cycleway", 6, 6, 5, 24, 85, "cy", 0, 0},
    {"pedestrian", 14, 14, 5, 24, 85, "pd", 0, 0},
    {"footway", 14, 14, 5, 24, 85, "fw", 0, 0},
    {"steps", 14, 14, 5, 24, 85, "sp", 0, 0},
    {"path", 14, 14, 5, 24, 81, "pt", 0, 0},
    {"bridleway", 14, 14, 5, 24, 81, "bw", 0, 0},
    {"raceway", 14, 14, 5, 24, 81, "rw", 0, 0},
    {"proposed", 15, 15, 5, 24, 81, "pp", 0, 0},
    {"construction", 15, 15, 5, 24, 81, "ct", 0, 0},
};

const RoadClass* roadClassOf(std::string_view value) {
  for (const RoadClass& row : kRoadClasses) {
    if (sameText(value, row.value)) return &row;
  }
  return nullptr;
}

// The tags of a road as the handler collects them.
struct RoadTags {
  // These pointers refer to the text of the tag list, which therefore must not change while the
  // road is being built.
  const char* name = nullptr;
  const char* intName = nullptr;
  const char* englishName = nullptr;
  const char* ref = nullptr;
  const char* intRef = nullptr;
  bool named = false;
  // 1 is one-way along the line and 2 against it. An explicit 0 differs from -1: it keeps
  // handleRoad from making a motorway one-way by default.
  int oneway = -1;  // -1 not given
  int maxSpeed = 0;
  // For the two directions -1 means not given, so a tagged 0 counts; for the total, 0 stands for
  // both cases.
  long lanes = 0, lanesForward = -1, lanesBackward = -1;
  std::vector<std::uint8_t> access;
  std::vector<std::uint8_t> permissions;
  int form = 0;
  int weight = 0, width = 0, length = 0, height = 0;
  long trackGrade = 0;
  int layer = 0;
  std::string sorind;
};

// The lowest form code wins whatever the tag order: a link road (3) that is a roundabout (1) ends
// as 1, and a ford (15) yields to both.
void addForm(RoadTags& road, int form) {
  if (road.form == 0 || form < road.form) road.form = form;
}

int maxSpeedOf(const char* value) {
  const long number = leadingInteger(value);
  const std::string_view text(value);
  double speed = static_cast<double>(number);
  // Converts to km/h: "30 mph" is 48.28 and becomes 48. Text without a number, such as "none",
  // gives 0, which handleRoad treats as no limit given.
  if (text.find("mph") != std::string_view::npos) speed *= 1.609344;
  else if (text.find("knots") != std::string_view::npos) speed *= 1.852;
  const long rounded = std::lround(speed);
  return rounded < 0 ? 0 : static_cast<int>(rounded);
}

// A dimension in 16 bits, or 0 when it does not fit the positive range.
int dimensionOf(const char* value, double factor) {
  const double number = decimalValue(value, 0) * factor;
  const long rounded = std::lround(number);
  const auto stored = static_cast<std::int16_t>(rounded);
  return stored > 0 ? stored : 0;
}

// Sorts one tag into road. A key it doesn't know goes to sorind; at first sight it is also
// recorded in m.unknownHighwayKeys, with a warning in verbose mode. The set belongs to the mapping
// and outlives the road, so later roads take the short branch at the top without a second warning.
void readRoadTag(OsmMapping& m, const char* key, const char* value, RoadTags& road) {
  const std::string_view k(key);
  const auto pair = [&] { road.sorind += std::string(key) + "=" + value + ";"; };
  if (m.unknownHighwayKeys.count(key)) {
    pair();
  } else if (k == "name") {
    road.name = value;
    road.named = true;
  } else if (k == "int_name") {
    road.intName = value;
    road.named = true;
  } else if (k == "name:en") {
    road.englishName = value;
    road.named = true;
  } else if (k == "oneway") {
    road.oneway = value[0] == 'y' ? 1 : (std::strcmp(value, "-1") == 0 ? 2 : 0);
  } else if (k == "maxspeed") {
    road.maxSpeed = maxSpeedOf(value);
  } else if (k == "ref") {
    road.ref = value;
  } else if (k == "int_ref") {
    road.intRef = value;
  } else if (k == "lanes:forward") {
    road.lanesForward = leadingInteger(value);
  } else if (k == "lanes:backward") {
    road.lanesBackward = leadingInteger(value);
  } else if (k == "lanes") {
    road.lanes = leadingInteger(value);
  } else if (k == "junction") {
    if (sameText(value, "roundabout")) {
      addForm(road, 1);
      road.oneway = 1;
    }
  } else if (k == "access") {
    if (sameText(value, "destination")) road.access.push_back(1);
    // Both values close the road to the four kinds of traffic that the motorcar, motorcycle,
    // bicycle and foot branches code as 9, 10, 11 and 12. Duplicates do no harm, since
    // sortedUnique removes them.
    if (oneOf(value, {"no", "private"})) road.access.insert(road.access.end(), {9, 10, 11, 12});
  } else if (k == "toll") {
    if (sameText(value, "yes")) road.access.push_back(2);
  } else if (k == "ice_road" || k == "winter_road") {
    if (sameText(value, "yes")) road.access.push_back(7);
  } else if (k == "ford") {
    if (sameText(value, "yes")) addForm(road, 15);
  } else if (k == "motorcar") {
    if (sameText(value, "no")) road.access.push_back(9);
  } else if (k == "motorcycle") {
    if (sameText(value, "no")) road.access.push_back(10);
  } else if (k == "motor_vehicle") {
    if (sameText(value, "no")) road.access.insert(road.access.end(), {9, 10});
  } else if (k == "hgv") {
    if (sameText(value, "no")) road.access.push_back(3);
  } else if (k == "foot") {
    if (sameText(value, "no")) road.access.push_back(12);
    if (sameText(value, "yes")) road.permissions.push_back(2);
  } else if (k == "bicycle") {
    if (sameText(value, "no")) road.access.push_back(11);
    if (sameText(value, "yes")) road.permissions.push_back(3);
  } else if (k == "maxweight") {
    // Tonnes become kilograms here and metres become centimetres below: a weight of "7.5" is
    // stored as 7500, a height of "3.5" as 350.
    road.weight = dimensionOf(value, 1000);
  } else if (k == "maxwidth") {
    road.width = dimensionOf(value, 100);
  } else if (k == "maxlength") {
    road.length = dimensionOf(value, 100);
  } else if (k == "maxheight") {
    road.height = dimensionOf(value, 100);
  } else if (k == "tracktype") {
    if (std::strncmp(value, "grade", 5) == 0) {
      // Reads the digit after the prefix: "grade3" gives 3 and, being at least 2, adds permission
      // 1.
      road.trackGrade = leadingInteger(value + 5);
      if (road.trackGrade >= 2) road.permissions.push_back(1);
    }
  } else if (k == "tunnel") {
    if (sameText(value, "yes")) road.permissions.push_back(4);
  } else if (k == "layer") {
    road.layer = static_cast<std::int16_t>(leadingInteger(value));
  } else {
    if (m.options & kOsmOptVerbose) OsmWarning(m, "unknown highway attribute '%s'", key);
    m.unknownHighwayKeys.insert(key);
    pair();
  }
}

// unique removes equal neighbours only, so the sort has to come first: 9, 10, 11, 12, 9 becomes 9,
// 10, 11, 12.
std::vector<std::uint8_t> sortedUnique(std::vector<std::uint8_t> codes) {
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

// Joins the road numbers behind a slash and strips spaces: ref "A 1" with int_ref "E 30" gives
// "/A1,E30".
std::string routeText(const RoadTags& road) {
  if (!road.ref && !road.intRef) return {};
  std::string text = "/";
  if (road.ref) text += road.ref;
  if (road.ref && road.intRef) text += ",";
  if (road.intRef) text += road.intRef;
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

// The road label of step 7; sets the second name on the way.
std::u16string roadLabel(ObjectMaker& maker, std::int32_t row, const RoadTags& road) {
  const std::string route = routeText(road);
  if (!road.named && route.empty()) return {};
  std::u16string label = road.name ? Utf8ToNationalText(road.name) : std::u16string();
  if (label.empty() || HasForeignCharacters(label)) {
    const char* alternative = road.intName ? road.intName : road.englishName;
    if (alternative) {
      maker.national(row, city_plan::kAttrSecondName, label);
      label = Utf8ToNationalText(alternative);
    } else if (!label.empty()) {
      maker.national(row, city_plan::kAttrSecondName, u"~?~");
    }
  }
  // A slash marks where the route begins, so slashes in the name become backslashes before the
  // route is added: "Oak/Elm" with ref "B 2" gives "Oak\Elm/B2".
  std::replace(label.begin(), label.end(), u'/', u'\\');
  if (!route.empty()) {
    const std::size_t keep = label.size();
    label += Utf8ToNationalText(route);
    // Tests the route alone, because the name before it may hold foreign characters that were
    // kept; a foreign route is cut off again.
    if (HasForeignCharacters(std::u16string_view(label).substr(keep))) label.resize(keep);
  }
  return label;
}

// The drawing of the line styles of plain lines.
const char* lineStyleText(std::int32_t lineStyle) {
  switch (lineStyle) {
    case 11:
      return "##r787878";
    case 12:
      return "#rb2beb2 w120 p300:200";
    default:
      return nullptr;
  }
}

// Makes the object through makeGroundObject, then adds a drawing text for kinds 11 and 12. By then
// the first maker has written its values, and e[before] is the new entry, holding a row.
int plainLine(OsmMapping& m, Entries& e, bool create, const OsmTagRule& rule) {
  const std::size_t before = e.size();
  const int result = makeGroundObject(m, &rule, e, create);
  const char* style = lineStyleText(rule.kindValue);
  if (result > 0 && create && style) {
    ObjectMaker(m).text(static_cast<std::int32_t>(osmEntryValue(e[before])), city_plan::kAttrPresentationText, style);
  }
  return result;
}

}  // namespace

// A road without a name whose value has an unnamed_highway rule becomes a plain line. Otherwise
// the run without create reports kClassRoad, and the creating run collects the tags, combines them
// with the kRoadClasses row and writes the attributes. One maker holds them until the function
// returns.
int handleRoad(OsmMapping& m, Entries& e, bool create) {
  const char* highway = m.tags.Find("highway");
  const std::string_view v = highway ? highway : "";
  const bool nameOrLanguageName = m.tags.Has("name") || (!m.nameKey.empty() && m.tags.Has(m.nameKey));
  if (!nameOrLanguageName) {
    if (const OsmTagRule* rule = matchRule(m, "unnamed_highway", v)) return plainLine(m, e, create, *rule);
  }
  if (!create) {
    e.push_back(osmEntry(city_plan::kClassRoad, kChKindLine));
    return 1;
  }
  RoadTags road;
  road.sorind = "highway=" + std::string(v) + ";";
  for (std::size_t i = 0; i < m.tags.Count(); ++i) {
    // highway already opens sorind, and readRoadTag would take it for an unknown key.
    if (std::strcmp(m.tags.KeyAt(i), "highway") != 0) readRoadTag(m, m.tags.KeyAt(i), m.tags.ValueAt(i), road);
  }
  const RoadClass* row = roadClassOf(v);
  if (!row) return 0;
  ObjectMaker maker(m);
  const std::int32_t object = maker.create(city_plan::kClassRoad);
  if (object < 0) return kOsmCannotCreate;
  if ((m.options & kOsmOptSorind) && !road.sorind.empty()) maker.text(object, city_plan::kAttrSourceTags, road.sorind);
  const std::u16string label = roadLabel(maker, object, road);
  if (!label.empty()) maker.national(object, city_plan::kAttrStreetName, label);

  int oneway = road.oneway;
  if (oneway < 0) oneway = sameText(v, "motorway") ? 1 : 0;
  if (oneway == 1 || oneway == 2) maker.number(object, city_plan::kAttrOneWay, oneway);
  int speed = row->speed;
  // Tracks and "road" have no fixed speed: grades 1 and 2 give 10, other or missing grades give 5.
  if (speed < 0) speed = road.trackGrade >= 1 && road.trackGrade <= 2 ? 10 : 5;
  // A given limit is stored as the maximum and also replaces the class speed: residential has 40,
  // but with maxspeed 30 both attributes are 30.
  if (road.maxSpeed != 0) {
    maker.number(object, city_plan::kAttrMaximumSpeed, road.maxSpeed);
    speed = road.maxSpeed;
  }
  const struct {
    int code;
    int value;
  } dimensions[] = {{city_plan::kAttrMaximumWeight, road.weight},
                      {city_plan::kAttrMaximumWidth, road.width},
                      {city_plan::kAttrMaximumLength, road.length},
                      {city_plan::kAttrMaximumHeight, road.height}};
  for (const auto& d : dimensions) {
    if (d.value > 0) maker.number(object, d.code, d.value);
  }
  maker.text(object, city_plan::kAttrShortTypeCode, row->code);
  // named covers name, int_name and name:en, so a service road with a ref alone gets the unnamed
  // class 5.
  maker.number(object, city_plan::kAttrRoadClass, road.named ? row->roadClass : row->unnamedClass);
  maker.number(object, city_plan::kAttrSpeed, speed);

  // A direction's own tag wins, and a missing one is worked out from the total: lanes 3 with 1
  // backward leaves 2 forward, and lanes 3 with 2 forward leaves 1 backward. With lanes alone the
  // whole number goes to forward.
  long forward = road.lanesForward >= 0 ? road.lanesForward : road.lanes - std::max(road.lanesBackward, 0L);
  long backward = road.lanesBackward >= 0 ? road.lanesBackward
                                          : (road.lanes > 0 && road.lanesForward >= 0 ? road.lanes - road.lanesForward : 0);
  if (forward > 0) maker.number(object, city_plan::kAttrLanesForward, forward);
  if (backward > 0) maker.number(object, city_plan::kAttrLanesBackward, backward);

  // The class defaults must join before the lists and the form are written below: a motorway_link
  // adds form 3, a bus_guideway access code 4.
  if (row->access != 0) road.access.push_back(static_cast<std::uint8_t>(row->access));
  if (row->form != 0) addForm(road, row->form);
  if (!road.permissions.empty()) maker.byteList(object, city_plan::kAttrPermissions, sortedUnique(road.permissions));
  if (!road.access.empty()) maker.byteList(object, city_plan::kAttrAccessRestrictions, sortedUnique(road.access));
  if (road.form != 0) maker.number(object, city_plan::kAttrFormOfWay, road.form);
  if (row->level != 0) maker.number(object, city_plan::kAttrDisplayLevel, row->level);
  if (road.layer != 0) maker.text(object, city_plan::kAttrInformation, "layer=" + std::to_string(road.layer));
  maker.number(object, city_plan::kAttrDrawingPriority, row->priority);
  e.push_back(osmEntry(static_cast<std::uint32_t>(object), kChKindLine));
  return 1;
}

// The run without create puts the restriction code itself into the entry, for RestrictionText to
// read; the creating run puts in the row of a hidden object. An unknown value gives
// kOsmSwitchedOff in both runs, with a warning in the creating one if verbose.
int handleRestriction(OsmMapping& m, Entries& e, bool create) {
  const char* value = m.tags.Find("restriction");
  const std::string_view v = value ? value : "";
  int only = -1;
  std::string_view manoeuvre;
  if (v.substr(0, 5) == "only_") {
    only = 1;
    manoeuvre = v.substr(5);
  } else if (v.substr(0, 3) == "no_") {
    only = 0;
    manoeuvre = v.substr(3);
  }
  int code = 0;
  if (only >= 0) {
    if (sameText(manoeuvre, "left_turn")) code = 2;
    if (sameText(manoeuvre, "right_turn")) code = 4;
    if (sameText(manoeuvre, "straight_on")) code = 8;
    if (sameText(manoeuvre, "u_turn")) code = 16;
    // The low bit tells an order from a ban: "no_left_turn" stays 2, "only_left_turn" becomes 3.
    if (code != 0) code |= only;
  }
  if (code == 0) {
    if (create && (m.options & kOsmOptVerbose)) {
      if (only == 1) OsmWarning(m, "unknown restriction 'only_%s'", std::string(manoeuvre).c_str());
      else if (only == 0) OsmWarning(m, "unknown restriction 'no_%s'", std::string(manoeuvre).c_str());
      else OsmWarning(m, "unknown restriction '%s'", value ? value : "");
    }
    return kOsmSwitchedOff;
  }
  if (!create) {
    e.push_back(osmEntry(kOsmRestrictionMark | static_cast<std::uint32_t>(code), kChKindLine));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(city_plan::kClassTurnRestriction);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, city_plan::kAttrHiddenMark, 1);
  maker.text(row, city_plan::kAttrSourceTags, std::to_string(row + 1));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindLine));
  return 1;
}

}  // namespace osm_detail
