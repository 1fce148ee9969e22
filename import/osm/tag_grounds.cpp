// Lines and areas other than roads and buildings: railways, waters, natural
// features, land use, grounds, structures, barriers, power lines, routes,
// places, boundaries and elevation marks.

#include <string>

#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

constexpr std::uint32_t kLine = kChKindLine;
constexpr std::uint32_t kArea = kChKindArea;

struct GroundRow {
  std::initializer_list<std::string_view> values;
  std::uint32_t objectClass;
  std::uint32_t kind;
  int kindCode;
  int kindValue;
  int level;
  int priority;
};

GroundRule specOf(const GroundRow& row);

// The rule of the first row naming the value, or none.
GroundRule specFrom(std::string_view value, std::initializer_list<GroundRow> rows) {
  for (const GroundRow& row : rows) {
    if (oneOf(value, row.values)) return specOf(row);
  }
  return {};
}

GroundRule specOf(const GroundRow& row) {
  GroundRule rule;
  rule.objectClass = row.objectClass;
  rule.kind = row.kind;
  rule.kindCode = row.kindCode;
  rule.kindValue = row.kindValue;
  rule.level = row.level;
  rule.priority = row.priority;
  return rule;
}

bool hasRealBuilding(const OsmTagList& tags) {
  const char* building = tags.Find("building");
  return building && std::string_view(building) != "no";
}

GroundRule railwaySpec(const OsmTagList& tags, std::string_view v) {
  GroundRule rule;
  const char* tunnel = tags.Find("tunnel");
  if (sameText(v, "abandoned") || (tunnel && std::string_view(tunnel) != "no") || hasRealBuilding(tags)) return rule;
  if (oneOf(v, {"station", "platform"})) return specOf({{}, 60890, kArea, 61310, 9, 24, 53});
  if (oneOf(v, {"tram", "funicular", "miniature"})) return specOf({{}, 60130, kLine, 0, 0, 22, 88});
  return specOf({{}, 10276, kLine, 0, 0, 16, 88});
}

GroundRule waterwaySpec(const OsmTagList& tags, std::string_view v) {
  if (sameText(v, "riverbank")) {
    if (sameText(tags.Find("natural"), "water")) return {};
    return specOf({{}, 60380, kArea, 0, 0, 14, 55});
  }
  if (oneOf(v, {"canal", "river"})) return specOf({{}, 60380, kLine, 0, 0, 16, 55});
  if (oneOf(v, {"ditch", "drain", "stream"})) return specOf({{}, 60380, kLine, 60715, 3, 24, 55});
  return {};
}

GroundRule landuseSpec(std::string_view v) {
  return specFrom(v,
          {{{"allotments"}, 60730, kArea, 60910, 18, 21, 1},
           {{"farmyard"}, 60730, kArea, 60910, 12, 21, 1},
           {{"farm", "farmland"}, 60440, kArea, 60760, 7, 20, 51},
           {{"vineyard"}, 60440, kArea, 60760, 2, 20, 51},
           {{"orchard"}, 60440, kArea, 60760, 6, 20, 51},
           {{"greenhouse_horticulture"}, 60440, kArea, 60760, 6, 22, 40},
           {{"brownfield"}, 60500, kArea, 60710, 14, 18, 35},
           {{"construction"}, 60500, kArea, 60710, 8, 18, 35},
           {{"landfill"}, 60500, kArea, 60710, 13, 18, 35},
           {{"garages"}, 60500, kArea, 60710, 15, 18, 35},
           {{"residential"}, 60500, kArea, 60710, 1, 20, 35},
           {{"retail"}, 60500, kArea, 60710, 3, 20, 35},
           {{"industrial", "port"}, 60500, kArea, 60710, 6, 20, 35},
           {{"military"}, 60500, kArea, 60710, 7, 20, 35},
           {{"commercial"}, 60500, kArea, 60710, 12, 20, 35},
           {{"railway"}, 60500, kArea, 60710, 16, 20, 35},
           {{"basin"}, 60390, kArea, 0, 0, 18, 55},
           {{"reservoir"}, 60390, kArea, 0, 0, 14, 55},
           {{"cemetery"}, 60470, kArea, 0, 0, 22, 66},
           {{"forest", "wood"}, 60450, kArea, 0, 0, 16, 14},
           {{"grass"}, 60420, kArea, 0, 0, 20, 40},
           {{"village_green"}, 60420, kArea, 0, 0, 22, 40},
           {{"meadow", "pasture"}, 60420, kArea, 60740, 2, 20, 40},
           {{"plant_nursery"}, 60430, kArea, 60750, 1, 20, 19},
           {{"quarry"}, 60080, kArea, 60260, 13, 22, 40},
           {{"water_park"}, 60890, kArea, 61310, 8, 24, 53},
           {{"recreation_ground"}, 60890, kArea, 61310, 7, 22, 40}});
}

GroundRule surfaceSpec(std::uint8_t surface, int priority) {
  GroundRule rule = specOf({{}, 60360, kArea, 60225, 0, 20, priority});
  rule.kindList = {surface};
  return rule;
}

GroundRule waterSpec(const OsmTagList& tags) {
  const char* water = tags.Find("water");
  const std::string_view w = water ? water : "";
  if (sameText(w, "canal")) return specOf({{}, 60380, kArea, 0, 0, 16, 55});
  if (sameText(w, "cove")) return specOf({{}, 60370, kArea, 60713, 2, 14, 19});
  if (sameText(w, "lagoon")) return specOf({{}, 60370, kArea, 60713, 2, 16, 19});
  if (sameText(w, "oxbow")) return specOf({{}, 60380, kArea, 0, 0, 18, 55});
  if (oneOf(w, {"pond", "reflecting_pool"})) return specOf({{}, 60390, kArea, 0, 0, 18, 55});
  if (sameText(w, "river")) return specOf({{}, 60380, kArea, 0, 0, 14, 55});
  return specOf({{}, 60390, kArea, 0, 0, 14, 55});
}

GroundRule naturalSpec(const OsmTagList& tags, std::string_view v) {
  if (oneOf(v, {"bare_rock", "rock"})) return surfaceSpec(9, 20);
  if (sameText(v, "beach")) return surfaceSpec(4, 32);
  if (sameText(v, "sand")) return surfaceSpec(4, 20);
  if (sameText(v, "scree")) return surfaceSpec(5, 20);
  if (sameText(v, "mud")) return surfaceSpec(1, 20);
  if (sameText(v, "glacier")) return surfaceSpec(14, 20);
  if (sameText(v, "water")) return waterSpec(tags);
  return specFrom(v,
          {{{"bay"}, 60370, kArea, 60713, 4, 11, 12},
           {{"cliff"}, 60080, kLine, 60260, 15, 20, 20},
           {{"coastline"}, 60210, kLine, 1675, 1, 20, 25},
           {{"fell"}, 60420, kArea, 60740, 5, 20, 40},
           {{"heath"}, 60420, kArea, 60740, 3, 20, 40},
           {{"moor"}, 60420, kArea, 60740, 4, 20, 40},
           {{"grassland"}, 60420, kArea, 0, 0, 20, 40},
           {{"scrub"}, 60430, kArea, 0, 0, 20, 19},
           {{"wetland"}, 60460, kArea, 0, 0, 18, 56},
           {{"wood"}, 60450, kArea, 0, 0, 16, 14}});
}

// A leisure ground and the point of a named one (0 for none).
GroundRule leisureSpec(std::string_view v, std::uint32_t* point) {
  struct LeisureRow {
    GroundRow ground;
    std::uint32_t point;
  };
  const LeisureRow rows[] = {
      {{{"beach_resort"}, 60360, kArea, 60225, 4, 22, 32}, 18137},
      {{{"ice_rink"}, 60890, kArea, 61310, 6, 24, 53}, 18169},
      {{{"garden"}, 60440, kArea, 60760, 1, 24, 51}, 18052},
      {{{"park"}, 60440, kArea, 60760, 4, 24, 51}, 18052},
      {{{"pitch"}, 60890, kArea, 61310, 1, 24, 53}, 0},
      {{{"playground"}, 60890, kArea, 61310, 2, 24, 53}, 0},
      {{{"dog_park"}, 60890, kArea, 61310, 3, 24, 53}, 0},
      {{{"dance"}, 60890, kArea, 61310, 4, 24, 53}, 0},
      {{{"bandstand"}, 60890, kArea, 61310, 5, 24, 53}, 0},
      {{{"miniature_golf"}, 60440, kArea, 60760, 5, 24, 53}, 0},
      {{{"golf_course"}, 60440, kArea, 60760, 5, 22, 51}, 18118},
      {{{"nature_reserve"}, 60730, kLine, 60910, 11, 18, 14}, 0},
      {{{"stadium", "sport_centre", "sport_center"}, 60500, kArea, 60710, 9, 21, 35}, 18124},
      {{{"swimming_pool"}, 60390, kArea, 0, 0, 22, 55}, 18117},
      {{{"summer_camp"}, 60500, kArea, 60710, 5, 21, 35}, 18134},
  };
  for (const LeisureRow& row : rows) {
    if (!oneOf(v, row.ground.values)) continue;
    *point = row.point;
    GroundRule rule = specOf(row.ground);
    if (rule.kindCode == 60225) {
      rule.kindList = {static_cast<std::uint8_t>(rule.kindValue)};
    }
    return rule;
  }
  return {};
}

GroundRule manMadeSpec(const OsmTagList& tags, std::string_view v, double* height) {
  if (sameText(v, "bridge")) return specOf({{}, 60170, kArea, 0, 0, 22, 60});
  if (sameText(v, "cutline")) return specOf({{}, 60320, kArea, 0, 0, 20, 50});
  if (oneOf(v, {"breakwater", "pier"})) return specOf({{}, 60243, kArea, 0, 0, 20, 60});
  if (sameText(v, "pipeline")) {
    return sameText(tags.Find("location"), "overground") ? specOf({{}, 60180, kLine, 0, 0, 20, 60}) : GroundRule{};
  }
  if (oneOf(v, {"tower", "communications_tower", "water_tower", "campanile", "gasometer", "storage_tank", "silo",
                "observatory", "windmill"})) {
    if (hasRealBuilding(tags)) return {};
    const double h = decimalValue(tags.Find("height"), 0);
    *height = h < 0 || h > 999 ? 0 : h;
    GroundRule rule = specOf({{}, 60060, kArea, 17522, 0, 24, 120});
    rule.kindList = {1};
    return rule;
  }
  return {};
}

GroundRule amenitySpec(const OsmTagList& tags, std::string_view v, std::uint32_t* point) {
  if (hasRealBuilding(tags)) return {};
  if (sameText(v, "parking")) {
    const char* access = tags.Find("access");
    if (!(access && std::string_view(access) == "private")) *point = 18015;
    return specOf({{}, 60500, kArea, 60710, 10, 23, 39});
  }
  if (oneOf(v, {"university", "college", "school"})) return specOf({{}, 60500, kArea, 60710, 2, 23, 39});
  if (sameText(v, "hospital")) return specOf({{}, 60500, kArea, 60710, 11, 23, 39});
  if (sameText(v, "swimming_pool")) return specOf({{}, 60390, kArea, 0, 0, 22, 55});
  return {};
}

GroundRule aerowaySpec(std::string_view v) {
  if (sameText(v, "runway")) return specOf({{}, 60880, kArea, 61340, 1, 19, 80});
  if (sameText(v, "taxiway")) return specOf({{}, 60880, kLine, 61340, 2, 21, 80});
  if (sameText(v, "apron")) return specOf({{}, 60880, kArea, 61340, 3, 19, 80});
  if (sameText(v, "aerodrome")) return specOf({{}, 60880, kArea, 61340, 4, 19, 21});
  if (sameText(v, "helipad")) return specOf({{}, 60880, kArea, 61340, 5, 19, 80});
  return {};
}

GroundRule barrierSpec(const OsmTagList& tags, std::string_view v) {
  if (sameText(v, "ditch")) return specOf({{}, 60080, kLine, 60260, 7, 24, 50});
  if (sameText(v, "hedge")) return specOf({{}, 60090, kLine, 60290, 4, 24, 60});
  if (oneOf(v, {"chain", "wood_fence"})) return specOf({{}, 60090, kLine, 60290, 3, 24, 60});
  if (sameText(v, "fence")) {
    const char* type = tags.Find("fence_type");
    int kindValue = 0;
    if (oneOf(type, {"barbed_wire", "bars", "chain_link", "electric", "concrete", "wire"})) kindValue = 2;
    if (oneOf(type, {"chain", "railing", "roundpole", "split_rail", "wood", "metal", "pole"})) kindValue = 3;
    return specOf({{}, 60090, kLine, 60290, kindValue, 24, 60});
  }
  if (sameText(v, "city_wall")) return specOf({{}, 60090, kLine, 60290, 1, 24, 70});
  if (sameText(v, "wall")) return specOf({{}, 60090, kLine, 60290, 1, 24, 65});
  return {};
}

GroundRule powerSpec(const OsmTagList& tags, std::string_view v) {
  if (sameText(v, "line")) return specOf({{}, 60190, kLine, 60505, 1, 22, 70});
  if (sameText(v, "minor_line")) return specOf({{}, 60190, kLine, 60505, 2, 24, 70});
  if (sameText(v, "cable") && sameText(tags.Find("location"), "overground"))
    return specOf({{}, 60190, kLine, 0, 0, 24, 70});
  return {};
}

// The ground object, then the point of a named ground.
int groundWithPoint(OsmMapping& m, const GroundRule& rule, std::uint32_t point, Entries& e, bool create) {
  const int made = makeGroundObject(m, rule, e, create);
  if (made <= 0 || point == 0 || !SelectElementName(m).present) return made;
  const int pointMade = makePointObject(m, point, e, create);
  return pointMade < 0 ? pointMade : made + pointMade;
}

// The place and boundary areas take the place name when there is no name.
void setAreaName(OsmMapping& m, ObjectMaker& maker, std::int32_t row) {
  const ElementName name = SelectElementName(m);
  if (name.present) {
    maker.national(row, 60010, name.main);
    if (!name.second.empty()) maker.national(row, 60020, name.second);
  } else if (const char* placeName = m.tags.Find("place_name")) {
    maker.national(row, 60010, Utf8ToNationalText(placeName));
  }
}

}  // namespace

int handleGroundKey(OsmMapping& m, std::string_view key, Entries& e, bool create) {
  const char* raw = m.tags.Find(key);
  const std::string_view v = raw ? raw : "";
  std::uint32_t point = 0;
  if (key == "railway") return makeGroundObject(m, railwaySpec(m.tags, v), e, create);
  if (key == "waterway") return makeGroundObject(m, waterwaySpec(m.tags, v), e, create);
  if (key == "natural") return makeGroundObject(m, naturalSpec(m.tags, v), e, create);
  if (key == "landuse") return makeGroundObject(m, landuseSpec(v), e, create);
  if (key == "leisure") {
    if (hasRealBuilding(m.tags)) return 0;
    const GroundRule rule = leisureSpec(v, &point);
    return groundWithPoint(m, rule, point, e, create);
  }
  if (key == "man_made") {
    double height = 0;
    const GroundRule rule = manMadeSpec(m.tags, v, &height);
    const std::size_t before = e.size();
    const int made = makeGroundObject(m, rule, e, create);
    if (made > 0 && create && height != 0) ObjectMaker(m).number(static_cast<std::int32_t>(osmEntryValue(e[before])), 17540, height);
    return made;
  }
  if (key == "amenity") {
    const GroundRule rule = amenitySpec(m.tags, v, &point);
    const int made = makeGroundObject(m, rule, e, create);
    if (made <= 0 || point == 0) return made;
    const int pointMade = makePointObject(m, point, e, create);
    return pointMade < 0 ? pointMade : made + pointMade;
  }
  if (key == "aeroway") return makeGroundObject(m, aerowaySpec(v), e, create);
  if (key == "barrier") return makeGroundObject(m, barrierSpec(m.tags, v), e, create);
  if (key == "power") return makeGroundObject(m, powerSpec(m.tags, v), e, create);
  return 0;
}

int handleFerry(OsmMapping& m, Entries& e, bool create) {
  const char* ferry = m.tags.Find("ferry");
  int level = 22;
  if (oneOf(ferry, {"trunk", "primary"})) level = 14;
  else if (sameText(ferry, "secondary")) level = 16;
  else if (sameText(ferry, "tertiary")) level = 20;
  if (!create) {
    e.push_back(osmEntry(60770, kLine));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(60770);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, 61230, level);
  maker.number(row, 1653, level);
  if (m.options & kOsmOptSorind) maker.text(row, 148, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kLine));
  return 1;
}

int handleRoute(OsmMapping& m, Entries& e, bool create) {
  const char* route = m.tags.Find("route");
  int kindValue = 0;
  if (sameText(route, "trolleybus")) kindValue = 1;
  if (sameText(route, "tram")) kindValue = 2;
  if (sameText(route, "bus")) kindValue = 3;
  if (sameText(route, "subway")) kindValue = 4;
  if (sameText(route, "train")) kindValue = 5;
  if (kindValue == 0) return 0;
  if (!create) {
    e.push_back(osmEntry(60240, kLine));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(60240);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, 1675, 1);
  maker.number(row, 60600, kindValue);
  if (const char* ref = m.tags.Find("ref")) maker.national(row, 60010, Utf8ToNationalText(ref));
  const ElementName name = SelectElementName(m);
  if (name.present && name.second != u"~?~") maker.national(row, 60020, name.main);
  if (const char* op = m.tags.Find("operator")) maker.national(row, 116, Utf8ToNationalText(op));
  if (const char* network = m.tags.Find("network")) maker.national(row, 301, Utf8ToNationalText(network));
  if (m.options & kOsmOptSorind) maker.text(row, 148, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kLine));
  return 1;
}

int handleElevation(OsmMapping& m, int kind, Entries& e, bool create) {
  const std::uint32_t geometry = kind == kOsmKindNode ? kChKindNode : kLine;
  if (!create) {
    e.push_back(osmEntry(1669, geometry));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(1669);
  if (row < 0) return kOsmCannotCreate;
  maker.number(row, 17550, decimalValue(m.tags.Find("ele"), 0));
  if (m.options & kOsmOptSorind) maker.text(row, 148, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), geometry));
  return 1;
}

int handlePlaceArea(OsmMapping& m, Entries& e, bool create) {
  const char* place = m.tags.Find("place");
  if (!create) {
    e.push_back(osmEntry(60730, kArea));
    return 1;
  }
  int kindValue = 0, level = 0;
  if (sameText(place, "city")) kindValue = 15, level = 18;
  else if (sameText(place, "town")) kindValue = 16, level = 19;
  else if (sameText(place, "village")) kindValue = 17, level = 20;
  else if (sameText(place, "suburb")) kindValue = 19, level = 20;
  else if (sameText(place, "allotments")) kindValue = 18, level = 21;
  else if (oneOf(place, {"farm", "hamlet", "isolated_dwelling"})) kindValue = 12, level = 21;
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(60730);
  if (row < 0) return kOsmCannotCreate;
  setAreaName(m, maker, row);
  maker.text(row, 300, place ? place : "");
  maker.number(row, 1653, 1);
  if (kindValue != 0) {
    maker.number(row, 60910, kindValue);
    maker.number(row, 61230, level);
  } else {
    maker.number(row, 1675, 1);
  }
  if (m.options & kOsmOptSorind) maker.text(row, 148, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kArea));
  return 1;
}

int handleBoundary(OsmMapping& m, Entries& e, bool create) {
  if (!create) {
    e.push_back(osmEntry(1, kArea));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(1);
  if (row < 0) return kOsmCannotCreate;
  setAreaName(m, maker, row);
  if (const char* adminLevel = m.tags.Find("admin_level")) maker.text(row, 102, adminLevel);
  maker.number(row, 1653, 13);
  maker.number(row, 1675, 1);
  if (m.options & kOsmOptSorind) maker.text(row, 148, TagsToSorindText(m.tags));
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kArea));
  return 1;
}

}  // namespace osm_detail
