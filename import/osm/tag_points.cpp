// Point objects from tagged nodes: points of interest, road points and
// place-name labels.

#include <string>

#include "codes/city_plan_codes.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

// The class of the table's rule for the value, its sub-kind added (0 for no rule).
std::uint32_t pointClass(const OsmMapping& m, std::string_view table, std::string_view value, SubKinds* subKinds) {
  const OsmTagRule* rule = matchRule(m, table, value);
  if (!rule) return 0;
  // A rule whose kind belongs to another attribute, or a caller passing null, yields the class
  // alone. The rule's level is dropped as well; handlePointKey keeps it through byRule for aeroway
  // and railway.
  if (subKinds && rule->kindCode == city_plan::kAttrSubKinds)
    subKinds->codes.push_back(static_cast<std::uint16_t>(rule->kindValue));
  return rule->objectClass;
}

// The sport tag decides the class, an absent one being looked up as empty text. Without a matching
// rule the leisure value decides: "sports_centre" gets its own class, while pitch and stadium
// share the sports ground.
std::uint32_t sportClass(const OsmMapping& m, std::string_view leisure) {
  const char* sport = m.tags.Find("sport");
  if (const std::uint32_t found = pointClass(m, "sport", sport ? sport : "", nullptr)) return found;
  return sameText(leisure, "sports_centre") ? city_plan::kClassSportsCentre : city_plan::kClassSportsGroundP18126;
}

// Returns the rank that handlePlaceNode turns into the label's priority, or 0 for a place that
// gets no label. The three outputs are set in either case and mean nothing with rank 0.
int placeRank(std::string_view place, int* level, double* size, std::vector<std::uint8_t>* display) {
  if (sameText(place, "city") || sameText(place, "town")) {
    const bool city = sameText(place, "city");
    *level = 11;
    *size = city ? 10.0 : 8.0;
    *display = {1, 5};
    return city ? 6 : 8;
  }
  *level = 19;
  *size = 7.0;
  *display = {5};
  if (oneOf(place, {"village", "hamlet", "allotments", "isolated_dwelling"})) return 9;
  if (oneOf(place, {"suburb", "quarter", "neighbourhood"})) return 10;
  return 0;
}

}  // namespace

std::uint32_t shopClass(const OsmMapping& m, std::string_view v, SubKinds* subKinds) {
  return pointClass(m, "shop", v, subKinds);
}

std::uint32_t religionClass(const OsmMapping& m) {
  const char* religion = m.tags.Find("religion");
  const std::string_view r = religion ? religion : "";
  // A Christian building is first looked up by denomination; one without a rule there falls
  // through to "christian" in the religion table.
  if (sameText(r, "christian")) {
    const char* denomination = m.tags.Find("denomination");
    if (const std::uint32_t found = pointClass(m, "denomination", denomination ? denomination : "", nullptr))
      return found;
  }
  return pointClass(m, "religion", r, nullptr);
}

std::uint32_t amenityClass(const OsmMapping& m, std::string_view v, SubKinds* subKinds) {
  if (oneOf(v, {"place_of_worship", "chapel"})) return religionClass(m);
  return pointClass(m, "amenity_point", v, subKinds);
}

std::uint32_t leisureClass(const OsmMapping& m, std::string_view v) {
  if (oneOf(v, {"pitch", "sports_centre", "stadium"})) return sportClass(m, v);
  return pointClass(m, "leisure_point", v, nullptr);
}

std::uint32_t tourismClass(const OsmMapping& m, std::string_view v) {
  // "chalet" and "alpine_hut" are compared exactly.
  if (v == "chalet") return city_plan::kClassHotel;
  if (v == "alpine_hut") return city_plan::kClassHostel;
  return pointClass(m, "tourism", v, nullptr);
}

// The rule of a railway node: a subway's station or platform has its own.
const OsmTagRule* railwayPointRule(const OsmMapping& m, std::string_view v) {
  const OsmTagRule* rule = matchRule(m, "railway_point", v);
  if (rule && rule->objectClass == city_plan::kClassRailwayStation) {
    const char* station = m.tags.Find("station");
    // A match in the station table replaces the whole rule, level included; without a match the
    // railway rule stays.
    if (const OsmTagRule* subway = matchRule(m, "station", station ? station : "")) return subway;
  }
  return rule;
}

// Turns the value of one key into a class, sub-kinds and a level, and leaves the entry or object
// to makePointObject. The class stays 0 when no rule fits, and the result is then 0. The level is
// filled for aeroway and railway alone.
int handlePointKey(OsmMapping& m, std::string_view key, Entries& e, bool create) {
  const char* raw = m.tags.Find(key);
  const std::string_view v = raw ? raw : "";
  SubKinds sub;
  std::uint32_t objectClass = 0;
  int level = 0;
  const auto byRule = [&](const OsmTagRule* rule) {
    if (!rule) return;
    objectClass = rule->objectClass;
    level = rule->level;
    if (rule->kindCode == city_plan::kAttrSubKinds) sub.codes.push_back(static_cast<std::uint16_t>(rule->kindValue));
  };
  if (key == "natural") {
    objectClass = pointClass(m, "natural_point", v, &sub);
  } else if (key == "tourism") {
    objectClass = tourismClass(m, v);
  } else if (key == "historic") {
    const char* tourism = m.tags.Find("tourism");
    objectClass = pointClass(m, "historic", v, &sub);
    // A node whose tourism and historic tags lead to the same class would yield two objects when
    // both keys are handled, so the historic one is given up.
    if (tourism && tourismClass(m, tourism) == objectClass) objectClass = 0;
  } else if (key == "leisure") {
    objectClass = leisureClass(m, v);
  } else if (key == "aeroway") {
    byRule(matchRule(m, "aeroway_point", v));
  } else if (key == "amenity") {
    objectClass = amenityClass(m, v, &sub);
  } else if (key == "railway") {
    byRule(railwayPointRule(m, v));
  } else {
    objectClass = pointClass(m, key, v, &sub);  // shop, office, emergency
  }
  return makePointObject(m, objectClass, e, create, sub.codes, level);
}

int handleBorderAndGate(OsmMapping& m, Entries& e, bool create) {
  const char* v = m.tags.Find("barrier");
  return makePointObject(m, pointClass(m, "barrier_point", v ? v : "", nullptr), e, create);
}

int handleBarrierBlock(OsmMapping& m, Entries& e, bool create) {
  const char* v = m.tags.Find("barrier");
  const OsmTagRule* rule = matchRule(m, "barrier_block", v ? v : "");
  if (!rule) return 0;
  if (!create) {
    e.push_back(osmEntry(rule->objectClass, rule->geometry));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(rule->objectClass);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, city_plan::kAttrHiddenMark, 1);
  // Here kAttrSourceTags holds the object's own number counted from 1, not the source tags: row 0
  // stores "1".
  maker.text(row, city_plan::kAttrSourceTags, std::to_string(row + 1));
  maker.text(row, city_plan::kAttrInformation, "## barrier");
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), rule->geometry));
  return 1;
}

int handleHighwayNode(OsmMapping& m, Entries& e, bool create) {
  const char* v = m.tags.Find("highway");
  const OsmTagRule* rule = matchRule(m, "highway_point", v ? v : "");
  if (!rule) return 0;
  // makePointObject appends at the end, so this index finds its entry again.
  const std::size_t before = e.size();
  const int result = makePointObject(m, rule->objectClass, e, create, {}, rule->level);
  if (result > 0 && create && rule->objectClass == city_plan::kClassSpeedCamera) {
    const char* maxspeed = m.tags.Find("maxspeed");
    const std::string_view speed = maxspeed ? maxspeed : "";
    // The limit is stored without a unit, so values in mph or knots are left out: "50" stores 50,
    // "30 mph" stores nothing.
    if (maxspeed && speed.find("mph") == std::string_view::npos && speed.find("kn") == std::string_view::npos) {
      // The entry holds a row because create is set. The maker inside makePointObject has already
      // flushed, and this temporary one has written the limit by the end of the statement.
      ObjectMaker(m).number(static_cast<std::int32_t>(osmEntryValue(e[before])), city_plan::kAttrCameraSpeedLimit,
                            leadingInteger(maxspeed));
    }
  }
  return result;
}

int handlePlaceNode(OsmMapping& m, Entries& e, bool create) {
  const char* place = m.tags.Find("place");
  const ElementName name = SelectElementName(m);
  std::u16string label = name.main;
  // place_name stands in when none of the three name tags exists; without it the node gets no
  // label.
  if (!name.present) {
    const char* placeName = m.tags.Find("place_name");
    if (!placeName) return 0;
    label = Utf8ToNationalText(placeName);
  }
  int level = 0;
  double size = 0;
  std::vector<std::uint8_t> display;
  int rank = placeRank(place, &level, &size, &display);
  // An unsupported place ends here, so admin_level cannot bring it back.
  if (rank == 0) return 0;
  if (const char* adminLevel = m.tags.Find("admin_level")) {
    const long given = leadingInteger(adminLevel);
    // admin_level replaces the rank but leaves level, size and display as the place gave them. A
    // value outside 1 to 11, or text without a number, which reads as 0, changes nothing.
    if (given >= 1 && given <= 11) rank = static_cast<int>(given);
  }
  if (!create) {
    e.push_back(osmEntry(city_plan::kClassPlaceLabel, kChKindNode));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(city_plan::kClassPlaceLabel);
  if (row < 0) return kOsmCannotCreate;
  maker.text(row, city_plan::kAttrShortTypeCode, std::string("place=") + place);
  maker.national(row, city_plan::kAttrName, label);
  if (!name.second.empty()) maker.national(row, city_plan::kAttrSecondName, name.second);
  // A city with rank 6 gets priority 506 and a village 509; with admin_level 2 the city gets 502.
  maker.number(row, city_plan::kAttrDrawingPriority, 500 + rank);
  maker.number(row, city_plan::kAttrPlaceRank, rank);
  maker.number(row, city_plan::kAttrHorizontalAlignment, 3);
  maker.number(row, city_plan::kAttrVerticalAlignment, 2);
  maker.number(row, city_plan::kAttrTextOffset, -40.0);
  maker.text(row, city_plan::kAttrTextColour, "#353535");
  maker.number(row, city_plan::kAttrFontHeight, size);
  if (!display.empty()) maker.byteList(row, city_plan::kAttrTextFlags, display);
  maker.number(row, city_plan::kAttrDisplayLevel, level);
  if (m.options & kOsmOptSorind) maker.text(row, city_plan::kAttrSourceTags, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindNode));
  return 1;
}

}  // namespace osm_detail
