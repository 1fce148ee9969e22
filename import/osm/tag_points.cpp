// Point objects from tagged nodes: points of interest, road points and
// place-name labels.

#include <string>

#include "codes/city_plan_codes.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

struct ValueClass {
  std::uint32_t objectClass;
  std::initializer_list<std::string_view> values;
};

std::uint32_t lookup(std::string_view value, std::initializer_list<ValueClass> table) {
  for (const ValueClass& row : table) {
    if (oneOf(value, row.values)) return row.objectClass;
  }
  return 0;
}

constexpr std::uint32_t kBarrierMarker = city_plan::kClassTurnRestriction;
constexpr std::uint32_t kPlaceLabel = city_plan::kClassPlaceLabel;
constexpr std::uint16_t kSubKindLaundry = 185;
constexpr std::uint16_t kSubKindSauna = 149;
constexpr std::uint16_t kSubKindHelipad = 136;

std::uint32_t officeClass(std::string_view v) {
  return lookup(v, {{18106, {"company"}},
                    {18194, {"employment_agency"}},
                    {18155, {"estate_agent", "real_estate_agent", "realtor"}},
                    {18145, {"insurance"}},
                    {18092, {"lawyer"}},
                    {18249, {"notary"}},
                    {18143, {"travel_agent"}}});
}

std::uint32_t naturalNodeClass(std::string_view v) {
  return lookup(v, {{18240, {"bay"}}, {18244, {"cave_entrance"}}, {18138, {"spring"}}, {18239, {"volcano"}},
                    {18127, {"water"}}, {18129, {"wood"}}});
}

std::uint32_t emergencyClass(std::string_view v) {
  return lookup(v, {{18247, {"ambulance_station"}}, {18047, {"phone"}}});
}

std::uint32_t sportClass(const OsmTagList& tags, std::string_view leisure) {
  const char* sport = tags.Find("sport");
  const std::string_view s = sport ? sport : "";
  if (oneOf(s, {"athletics", "gymnastics"})) return 18170;
  if (sameText(s, "motor")) return 18231;
  if (sameText(s, "scuba_diving")) return 18120;
  if (oneOf(s, {"football", "soccer"})) return 18171;
  if (oneOf(s, {"equestrian", "horse_racing"})) return 18233;
  if (sameText(s, "skating")) return 18169;
  if (sameText(s, "golf")) return 18118;
  if (sameText(s, "surfing")) return 18236;
  if (sameText(s, "tennis")) return 18123;
  if (sameText(s, "canoe")) return 18117;
  if (sameText(s, "multi") || sameText(leisure, "sports_centre")) return 18124;
  return 18126;
}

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

std::uint32_t shopClass(std::string_view v, SubKinds* subKinds) {
  if (oneOf(v, {"laundry", "dry_cleaning"})) {
    if (subKinds) subKinds->codes.push_back(kSubKindLaundry);
    return 18032;
  }
  return lookup(
      v, {{18224, {"alcohol", "beverages"}},
          {18070, {"bakery", "butcher", "cheese", "chocolate", "confectionery", "convenience", "deli", "farm",
                   "greengrocer", "organic", "pasta", "seafood", "fish", "tea"}},
          {18006, {"general", "charity", "second_hand", "variety_store"}},
          {18079, {"department_store", "mall", "supermarket"}},
          {18150, {"baby_goods", "toys"}},
          {18072, {"bag", "boutique", "clothes", "fabric", "shoes"}},
          {18087, {"jewelry"}},
          {18144, {"beauty"}},
          {18227, {"chemist"}},
          {18217, {"hairdresser"}},
          {18086, {"florist"}},
          {18073, {"bathroom_furnishing", "doityourself", "furnace", "garden_centre", "hardware", "houseware", "paint",
                   "candles", "carpet", "curtain", "window_blind"}},
          {18074, {"bed", "furniture", "interior_decoration", "kitchen"}},
          {18081, {"computer", "electronics", "hifi", "radiotechnics", "vacuum_cleaner"}},
          {18082, {"mobile_phone"}},
          {18084, {"bicycle", "dive", "free_flying", "motorcycle", "outdoor", "sports", "weapons"}},
          {18077, {"car"}},
          {18037, {"car_repair"}},
          {18095, {"car_parts"}},
          {18226, {"fishing", "hunting"}},
          {18225, {"books", "anime"}},
          {18085, {"gift"}},
          {18088, {"pet"}},
          {18146, {"funeral_directors"}}});
}

std::uint32_t religionClass(const OsmTagList& tags) {
  const char* religion = tags.Find("religion");
  if (!religion || !*religion) return 18069;
  if (sameText(religion, "christian")) {
    const char* denomination = tags.Find("denomination");
    // "rissian_orthodox" is a misspelling that data carries; the real spelling counts too.
    return denomination && oneOf(denomination, {"orthodox", "greek_orthodox", "rissian_orthodox", "russian_orthodox",
                                                "old_believers"})
               ? 18024
               : 18229;
  }
  if (sameText(religion, "jewish")) return 18026;
  if (sameText(religion, "muslim")) return 18025;
  if (oneOf(religion, {"buddhist", "hindu", "jain", "taoist"})) return 18027;
  return 18069;
}

std::uint32_t amenityClass(const OsmTagList& tags, std::string_view v, SubKinds* subKinds) {
  if (oneOf(v, {"place_of_worship", "chapel"})) return religionClass(tags);
  if (sameText(v, "sauna")) {
    if (subKinds) subKinds->codes.push_back(kSubKindSauna);
    return 18017;
  }
  return lookup(v, {{18029, {"bar", "biergarten", "pub"}},
                    {18004, {"cafe", "ice_cream"}},
                    {18018, {"drinking_water", "water_point"}},
                    {18179, {"fast_food", "food_court"}},
                    {18005, {"restaurant"}},
                    {18223, {"college"}},
                    {18062, {"kindergarten"}},
                    {18012, {"library"}},
                    {18013, {"school"}},
                    {18064, {"university"}},
                    {18243, {"bicycle_rental"}},
                    {18036, {"bus_station"}},
                    {18101, {"car_rental"}},
                    {18039, {"car_wash"}},
                    {18250, {"ev_charging", "charging_station"}},
                    {18237, {"ferry_terminal"}},
                    {18060, {"fuel"}},
                    {18015, {"parking"}},
                    {18184, {"parking_entrance"}},
                    {18131, {"taxi"}},
                    {18089, {"atm"}},
                    {18035, {"bank"}},
                    {18090, {"bureau_de_change"}},
                    {18114, {"clinic"}},
                    {18093, {"dentist"}},
                    {18115, {"doctors"}},
                    {18002, {"hospital"}},
                    {18033, {"pharmacy"}},
                    {18042, {"social_facility"}},
                    {18094, {"veterinary"}},
                    {18023, {"arts_centre"}},
                    {18030, {"cinema"}},
                    {18061, {"fountain"}},
                    {18112, {"nightclub"}},
                    {18028, {"theatre"}},
                    {18048, {"courthouse"}},
                    {18190, {"embassy"}},
                    {18021, {"grave_yard"}},
                    {18170, {"gym"}},
                    {18031, {"marketplace"}},
                    {18045, {"police"}},
                    {18034, {"post_office"}},
                    {18195, {"prison"}},
                    {18044, {"public_building", "register_office"}},
                    {18017, {"shower"}},
                    {18019, {"telephone"}},
                    {18016, {"toilets"}},
                    {18191, {"townhall"}}});
}

std::uint32_t leisureClass(const OsmTagList& tags, std::string_view v) {
  if (oneOf(v, {"pitch", "sports_centre", "stadium"})) return sportClass(tags, v);
  return lookup(v, {{18137, {"beach_resort"}},
                    {18135, {"common"}},
                    {18140, {"fishing"}},
                    {18202, {"garden"}},
                    {18118, {"golf_course"}},
                    {18169, {"ice_rink"}},
                    {18052, {"park"}},
                    {18117, {"swimming_pool"}},
                    {18218, {"water_park"}}});
}

std::uint32_t tourismClass(std::string_view v) {
  // "chalet" and "alpine_hut" are compared exactly.
  if (v == "chalet") return 18007;
  if (v == "alpine_hut") return 18132;
  return lookup(v, {{18139, {"attraction"}},
                    {18055, {"artwork"}},
                    {18008, {"camp_site", "caravan_site"}},
                    {18023, {"gallery"}},
                    {18007, {"hotel", "motel", "guest_house"}},
                    {18132, {"hostel"}},
                    {18245, {"information"}},
                    {18011, {"museum"}},
                    {18009, {"picnic_site"}},
                    {18052, {"theme_park"}},
                    {18053, {"viewpoint"}},
                    {18022, {"zoo"}}});
}

int handlePointKey(OsmMapping& m, std::string_view key, Entries& e, bool create) {
  const char* raw = m.tags.Find(key);
  const std::string_view v = raw ? raw : "";
  SubKinds sub;
  std::uint32_t objectClass = 0;
  int level = 0;
  if (key == "shop") {
    objectClass = shopClass(v, &sub);
  } else if (key == "office") {
    objectClass = officeClass(v);
  } else if (key == "natural") {
    objectClass = naturalNodeClass(v);
  } else if (key == "tourism") {
    objectClass = tourismClass(v);
  } else if (key == "historic") {
    const char* tourism = m.tags.Find("tourism");
    if (oneOf(v, {"monument", "memorial"}) && !(tourism && tourismClass(tourism) == 18055)) objectClass = 18055;
  } else if (key == "emergency") {
    objectClass = emergencyClass(v);
  } else if (key == "leisure") {
    objectClass = leisureClass(m.tags, v);
  } else if (key == "aeroway") {
    if (oneOf(v, {"aerodrome", "helipad"})) {
      objectClass = 18020;
      level = 20;
      if (sameText(v, "helipad")) sub.codes.push_back(kSubKindHelipad);
    }
  } else if (key == "amenity") {
    objectClass = amenityClass(m.tags, v, &sub);
  } else if (key == "railway") {
    if (sameText(v, "subway_entrance")) objectClass = 18166;
    if (oneOf(v, {"station", "platform"})) {
      const char* station = m.tags.Find("station");
      objectClass = station && sameText(station, "subway") ? 18057 : 18130;
    }
    if (sameText(v, "halt")) objectClass = 18174;
    if (objectClass != 0) level = 20;
  }
  return makePointObject(m, objectClass, e, create, sub.codes, level);
}

int handleBorderAndGate(OsmMapping& m, Entries& e, bool create) {
  const char* v = m.tags.Find("barrier");
  std::uint32_t objectClass = 0;
  if (sameText(v, "border_control")) objectClass = 18251;
  if (oneOf(v, {"gate", "lift_gate"})) objectClass = 18937;
  return makePointObject(m, objectClass, e, create);
}

int handleBarrierBlock(OsmMapping& m, Entries& e, bool create) {
  if (!oneOf(m.tags.Find("barrier"), {"block", "bollard", "debris"})) return 0;
  if (!create) {
    e.push_back(osmEntry(kBarrierMarker, kChKindNode));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(kBarrierMarker);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, 1675, 1);
  maker.text(row, 148, std::to_string(row + 1));
  maker.text(row, 102, "## barrier");
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindNode));
  return 1;
}

int handleHighwayNode(OsmMapping& m, Entries& e, bool create) {
  const char* v = m.tags.Find("highway");
  std::uint32_t objectClass = 0;
  if (sameText(v, "traffic_signals")) objectClass = 18164;
  if (sameText(v, "speed_camera")) objectClass = 18059;
  const std::size_t before = e.size();
  const int result = makePointObject(m, objectClass, e, create, {}, 26);
  if (result > 0 && create && objectClass == 18059) {
    const char* maxspeed = m.tags.Find("maxspeed");
    const std::string_view speed = maxspeed ? maxspeed : "";
    if (maxspeed && speed.find("mph") == std::string_view::npos && speed.find("kn") == std::string_view::npos) {
      ObjectMaker(m).number(static_cast<std::int32_t>(osmEntryValue(e[before])), 1709, leadingInteger(maxspeed));
    }
  }
  return result;
}

int handlePlaceNode(OsmMapping& m, Entries& e, bool create) {
  const char* place = m.tags.Find("place");
  const ElementName name = SelectElementName(m);
  std::u16string label = name.main;
  if (!name.present) {
    const char* placeName = m.tags.Find("place_name");
    if (!placeName) return 0;
    label = Utf8ToNationalText(placeName);
  }
  int level = 0;
  double size = 0;
  std::vector<std::uint8_t> display;
  int rank = placeRank(place, &level, &size, &display);
  if (rank == 0) return 0;
  if (const char* adminLevel = m.tags.Find("admin_level")) {
    const long given = leadingInteger(adminLevel);
    if (given >= 1 && given <= 11) rank = static_cast<int>(given);
  }
  if (!create) {
    e.push_back(osmEntry(kPlaceLabel, kChKindNode));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(kPlaceLabel);
  if (row < 0) return kOsmCannotCreate;
  maker.text(row, 300, std::string("place=") + place);
  maker.national(row, 17501, label);
  if (!name.second.empty()) maker.national(row, 60020, name.second);
  maker.number(row, 1653, 500 + rank);
  maker.number(row, 17532, rank);
  maker.number(row, 1666, 3);
  maker.number(row, 1667, 2);
  maker.number(row, 1659, -40.0);
  maker.text(row, 1656, "#353535");
  maker.number(row, 1661, size);
  if (!display.empty()) maker.byteList(row, 1671, display);
  maker.number(row, 61230, level);
  if (m.options & kOsmOptSorind) maker.text(row, 148, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindNode));
  return 1;
}

}  // namespace osm_detail
