// Buildings with their 3D parts and points of interest, and address points.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "codes/city_plan_codes.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_text.h"

namespace osm_detail {

namespace {

// Turns a building outline or building part into up to three objects: a building area, a part area
// that takes the roof and lowest-level details, and a point when the building is named. Address
// points are made separately by handleAddress. handleBuilding reads the tags first, with
// buildingKind choosing type and point and the small helpers turning roof, height and colour tags
// into values. Those values then feed either the counting branch, which appends classes, or the
// creating branch, which makes rows. Both branches use the same conditions in the order building,
// part, point, so a condition changed in one must be changed in the other.
constexpr std::size_t kColourTextMax = 31;

// The type code of a building value and the point of interest it gives
// when the building is named.
struct BuildingKind {
  // 0 stands for no particular type: handleBuilding then writes no type attribute and looks at the
  // address tags to decide on the display list.
  int type = 0;
  std::uint32_t point = 0;
  // Filled by the amenity and shop lookups along with the point, and handed on to makePointObject
  // when the point is made.
  SubKinds sub;
};

// The point of a named building from what it houses, in the order the
// handlers of a node take the keys: a supermarket or a car dealer mapped on
// its outline is found like one mapped as a node.
std::uint32_t amenityOrLeisure(const OsmMapping& m, SubKinds* sub) {
  // An amenity tag hides leisure even when its value gives no point, because the choice goes by
  // the tag's presence. The shop tag is then still tried, since it depends on the point being 0.
  std::uint32_t point = 0;
  if (const char* amenity = m.tags.Find("amenity"))
    point = amenityClass(m, amenity, sub);
  else if (const char* leisure = m.tags.Find("leisure"))
    point = leisureClass(m, leisure);
  if (point != 0) return point;
  const char* shop = m.tags.Find("shop");
  return shop ? shopClass(m, shop, sub) : 0;
}

// The building types of the rules; a rule without a point takes the point
// from what the building houses. Places of worship, retail buildings and
// plain ones ("yes") look at other tags too.
BuildingKind buildingKind(const OsmMapping& m, std::string_view v) {
  const OsmTagList& tags = m.tags;
  BuildingKind kind;
  // Both helpers fill the shared kind and return a copy of it. This one may also set the sub
  // codes, while fixed leaves them as they were.
  const auto fromAmenity = [&](int type) {
    kind.type = type;
    kind.point = amenityOrLeisure(m, &kind.sub);
    return kind;
  };
  const auto fixed = [&](int type, std::uint32_t point) {
    kind.type = type;
    kind.point = point;
    return kind;
  };
  if (oneOf(v, {"church", "cathedral"})) return fixed(8, religionClass(m));
  if (oneOf(v, {"chapel", "shrine"})) return fixed(71, religionClass(m));
  if (sameText(v, "yes")) {
    // A tourism tag shuts out the aeroway test below, whatever its value. If no tourism branch
    // returns, control drops to fromAmenity(0), so amenity, leisure and shop can still give the
    // point.
    if (const char* tourism = tags.Find("tourism")) {
      if (oneOf(tourism, {"hotel", "motel", "guest_house", "hostel"}) || std::string_view(tourism) == "chalet" ||
          std::string_view(tourism) == "alpine_hut")
        return fixed(25, tourismClass(m, tourism));
      if (oneOf(tourism, {"camp_site", "caravan_site"})) return fixed(7, city_plan::kClassCampSite);
      if (sameText(tourism, "museum")) return fixed(34, city_plan::kClassMuseum);
      // Other tourism values that map to a point keep type 0, so the building is placed on the map
      // by its point but stays untyped.
      if (const std::uint32_t point = tourismClass(m, tourism)) return fixed(0, point);
    } else if (const char* aeroway = tags.Find("aeroway"); aeroway && std::string_view(aeroway) == "terminal") {
      return fromAmenity(66);
    }
    return fromAmenity(0);
  }
  // Retail is settled before the rule table is consulted. The general store steps in both for a
  // missing shop tag and for a shop value without a class.
  if (sameText(v, "retail")) {
    kind.type = 48;
    const char* shop = tags.Find("shop");
    kind.point = shop ? shopClass(m, shop, &kind.sub) : 0;
    if (kind.point == 0) kind.point = city_plan::kClassGeneralStore;
    return kind;
  }
  // A rule with its own point wins over whatever the building houses; without one, amenity,
  // leisure and shop are searched and the rule supplies just the type. A value without a rule ends
  // as type 0 with the same search.
  if (const OsmTagRule* rule = matchRule(m, "building", v)) {
    return rule->pointClass != 0 ? fixed(rule->kindValue, rule->pointClass) : fromAmenity(rule->kindValue);
  }
  return fromAmenity(0);
}

// Gives 0 both for a missing tag and for "flat", so neither calls for a building part. A value
// outside the table gives 1, which does: "gabled" becomes 3, while an unlisted word becomes 1. The
// comparison is exact, including case.
int roofShape(const char* value) {
  if (!value) return 0;
  const std::string_view v(value);
  const struct {
    std::string_view name;
    int shape;
  } shapes[] = {{"flat", 0},  {"dome", 2},  {"gabled", 3},     {"gambrel", 4}, {"half-hipped", 5}, {"hipped", 6},
                {"mansard", 7}, {"onion", 8}, {"pyramidal", 9}, {"round", 10},  {"saltbox", 11},     {"skillion", 12}};
  for (const auto& s : shapes) {
    if (v == s.name) return s.shape;
  }
  return 1;
}

// The fallback of -1 lies outside the accepted 0 to 999, so text that yields it is refused just
// like a negative height. A height of 0 is accepted and counts as given, unlike a level count of
// 0.
std::optional<double> heightOf(const char* value) {
  if (!value) return std::nullopt;
  const double h = decimalValue(value, -1);
  if (h < 0 || h > 999) return std::nullopt;
  return h;
}

// Of the types set directly in buildingKind, 8, 48 and 71 are in this list and 7, 25, 34 and 66
// are not; the others can come from the rules.
bool typeGetsDisplayList(int type) {
  for (const int t : {3, 4, 8, 21, 48, 51, 55, 58, 60, 65, 69, 71, 72}) {
    if (type == t) return true;
  }
  return false;
}

// A colour tag, else the other spelling, else the material.
std::string colourOf(const OsmTagList& tags, std::string_view colour, std::string_view color, std::string_view material) {
  // The first tag present decides, and the material is converted only when neither spelling of the
  // colour exists. An empty result tells handleBuilding to write no colour.
  if (const char* value = tags.Find(colour)) return ColourTagToText(value);
  if (const char* value = tags.Find(color)) return ColourTagToText(value);
  if (const char* value = tags.Find(material)) return MaterialToColour(value);
  return {};
}

}  // namespace

// Six plain names are swapped for fixed colour codes, and other text is passed through, cut to 31
// bytes. Only the whole value is matched: "red" becomes "#ff4040", but "darkred" stays as it is.
std::string ColourTagToText(std::string_view value) {
  const struct {
    std::string_view name;
    const char* text;
  } named[] = {{"black", "#404040"}, {"white", "#f0f0f0"}, {"yellow", "#ffff80"},
               {"red", "#ff4040"},   {"green", "#80ff80"}, {"blue", "#4040ff"}};
  for (const auto& n : named) {
    if (sameText(value, n.name)) return n.text;
  }
  std::string text(value.substr(0, kColourTextMax));
  // Changes the first lower-case "grey" wherever it stands, so "lightgrey" becomes "lightgray".
  // Both spellings have four letters, so the length limit still holds.
  if (const auto at = text.find("grey"); at != std::string::npos) text.replace(at, 4, "gray");
  return text;
}

// Takes the first row that lists the material, so "steel" gives "silver". An unlisted material
// gives empty text, which the caller treats as no colour.
std::string MaterialToColour(std::string_view value) {
  const struct {
    std::initializer_list<std::string_view> materials;
    const char* colour;
  } table[] = {{{"concrete"}, "lightgray"},
               {{"copper"}, "mediumturquoise"},
               {{"eternit"}, "gainsboro"},
               {{"glass", "mirror"}, "lightcyan"},
               {{"gold"}, "gold"},
               {{"grass", "plants"}, "forestgreen"},
               {{"gravel"}, "gray"},
               {{"metal", "steel", "stainless_steel", "tin"}, "silver"},
               {{"mdf"}, "moccasin"},
               {{"roof_tiles", "tile"}, "indianred"},
               {{"shadecloth", "fabric"}, "khaki"},
               {{"plaster"}, "roads"},
               {{"slate"}, "lightslategray"},
               {{"stone"}, "burlywood"},
               {{"sandstone"}, "sandybrown"},
               {{"limestone"}, "palegoldenrod"},
               {{"marble"}, "lightsteelblue"},
               {{"tar_paper"}, "slategray"},
               {{"thatch"}, "wheat"},
               {{"wood"}, "tan"},
               {{"brick"}, "darksalmon"},
               {{"plastic"}, "thistle"}};
  for (const auto& row : table) {
    if (oneOf(value, row.materials)) return row.colour;
  }
  return {};
}

int handleBuilding(OsmMapping& m, std::string_view v, Entries& e, bool create) {
  const OsmTagList& tags = m.tags;
  // The dispatch passes "*" for an element that has building:part and no building tag. Such an
  // element gets no building object, no name and no point.
  const bool isPart = v == "*";
  ElementName name;
  BuildingKind kind;
  if (!isPart) {
    name = SelectElementName(m);
    kind = buildingKind(m, v);
  }
  const long levels = leadingInteger(tags.Find("building:levels"));
  const std::optional<double> height = heightOf(tags.Find("height"));
  const std::string wall = colourOf(tags, "building:colour", "building:color", "building:material");
  const long minLevel = leadingInteger(tags.Find("building:min_level"));
  const char* minHeightText = tags.Find("min_height");
  const double minHeight = decimalValue(minHeightText, 0);
  const int shape = roofShape(tags.Find("roof:shape"));
  const std::string roof = colourOf(tags, "roof:colour", "roof:color", "roof:material");
  // A building carries its own levels, height and wall colour, so these alone ask for a part only
  // when the element is itself a part. For example, height=15 on a building makes one area, and
  // adding roof:shape=gabled makes two. A part with none of these details makes nothing.
  const bool partNeeded = minLevel != 0 || (minHeightText && minHeight != 0) || shape != 0 || !roof.empty() ||
                          (isPart && (height || levels != 0 || !wall.empty()));
  const std::uint32_t point = !isPart && name.present ? kind.point : 0;

  if (!create) {
    int made = 0;
    if (!isPart) e.push_back(osmEntry(city_plan::kClassBuilding, kChKindArea)), ++made;
    if (partNeeded) e.push_back(osmEntry(city_plan::kClassBuildingPart, kChKindArea)), ++made;
    if (point != 0) e.push_back(osmEntry(point, kChKindNode)), ++made;
    return made;
  }
  ObjectMaker maker(m);
  int made = 0;
  if (!isPart) {
    const std::int32_t row = maker.create(city_plan::kClassBuilding);
    if (row < 0) return kOsmCannotCreate;
    if (kind.type != 0) maker.byteList(row, city_plan::kAttrBuildingType, {static_cast<std::uint8_t>(kind.type)});
    // An untyped building gets the display list only when it has neither a house number nor a
    // house name. A typed one gets it by its type, whatever its address.
    if (typeGetsDisplayList(kind.type) ||
        (kind.type == 0 && !tags.Has("addr:housenumber") && !tags.Has("addr:housename")))
      maker.byteList(row, city_plan::kAttrDisplayList, {1});
    // Without a level count, levels are estimated at 3 m each and rounded: 10 m gives 3, 11 m
    // gives 4. The part below gets no such estimate.
    if (levels != 0)
      maker.number(row, city_plan::kAttrBuildingLevels, levels);
    else if (height)
      maker.number(row, city_plan::kAttrBuildingLevels, std::lround(*height / 3));
    if (height) maker.number(row, city_plan::kAttrHeight, *height);
    if (!wall.empty()) maker.text(row, city_plan::kAttrWallColour, wall);
    maker.number(row, city_plan::kAttrDisplayLevel, 24);
    // setCommonAttributes may lower this afterwards for a negative layer, for example from 120 to
    // 5 at layer -1.
    maker.number(row, city_plan::kAttrDrawingPriority, 120);
    if (name.present) {
      maker.national(row, city_plan::kAttrNameOfLineOrArea, name.main);
      if (!name.second.empty()) maker.national(row, city_plan::kAttrSecondName, name.second);
    }
    e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindArea));
    ++made;
  }
  if (partNeeded) {
    const std::int32_t row = maker.create(city_plan::kClassBuildingPart);
    // The building's entry is already in the list at this point. MakeElementObjects reports 0 for
    // the whole element after such a failure.
    if (row < 0) return kOsmCannotCreate;
    if (levels != 0) maker.number(row, city_plan::kAttrBuildingLevels, levels);
    if (height) maker.number(row, city_plan::kAttrHeight, *height);
    if (minLevel != 0) maker.number(row, city_plan::kAttrLowestLevel, minLevel);
    if (minHeightText && minHeight != 0) maker.number(row, city_plan::kAttrLowestHeight, minHeight);
    if (!roof.empty()) maker.text(row, city_plan::kAttrRoofColour, roof);
    if (!wall.empty()) maker.text(row, city_plan::kAttrWallColour, wall);
    // Roof height, angle and direction are read only under a shape other than 0, so they are
    // dropped for a flat or untagged roof.
    if (shape != 0) {
      maker.number(row, city_plan::kAttrRoofShape, shape);
      const double roofHeight = decimalValue(tags.Find("roof:height"), 0);
      const double roofAngle = decimalValue(tags.Find("roof:angle"), 0);
      // One attribute holds either measure, told apart by its sign: a height of 2.5 is stored as
      // 2.5, an angle of 30 as -30. The height wins when both are given.
      if (roofHeight > 0)
        maker.number(row, city_plan::kAttrRoofHeightOrNegativeRoofAngle, roofHeight);
      else if (roofAngle > 0)
        maker.number(row, city_plan::kAttrRoofHeightOrNegativeRoofAngle, -roofAngle);
      const char* direction = tags.Find("roof:direction");
      if (!direction) direction = tags.Find("roof:slope:direction");
      if (direction) maker.number(row, city_plan::kAttrRoofDirection, decimalValue(direction, 0));
    }
    maker.number(row, city_plan::kAttrHiddenMark, 1);
    e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindArea));
    ++made;
  }
  if (point != 0) {
    const int pointMade = makePointObject(m, point, e, create, kind.sub.codes);
    if (pointMade < 0) return pointMade;
    made += pointMade;
  }
  return made;
}

int handleAddress(OsmMapping& m, Entries& e, bool create) {
  // Tests its option here because it is called outside the dispatch, so a switched-off address
  // counts as nothing made and not as disabled.
  if (!(m.options & kOsmOptAddresses)) return 0;
  const char* number = m.tags.Find("addr:housenumber");
  if (!number) number = m.tags.Find("addr:housename");
  if (!number) return 0;
  const std::u16string text = Utf8ToNationalText(number);
  // Tested ahead of the split between the runs, so that a number refused here is neither counted
  // nor created.
  if (HasForeignCharacters(text)) return 0;
  if (!create) {
    e.push_back(osmEntry(city_plan::kClassAddressPoint, kChKindNode));
    return 1;
  }
  ObjectMaker maker(m);
  const std::int32_t row = maker.create(city_plan::kClassAddressPoint);
  if (row < 0) return kOsmCannotCreate;
  maker.national(row, city_plan::kAttrHouseNumber, text);
  maker.national(row, city_plan::kAttrText, text);
  maker.number(row, city_plan::kAttrHorizontalAlignment, 3);
  maker.number(row, city_plan::kAttrVerticalAlignment, 2);
  maker.number(row, city_plan::kAttrFontHeight, 7.0);
  // With a language key set, only that key is read; an address that lacks it gets no street name,
  // even if addr:street is there.
  const char* street = m.streetKey.empty() ? m.tags.Find("addr:street") : m.tags.Find(m.streetKey);
  if (street) {
    std::u16string name = Utf8ToNationalText(street);
    std::replace(name.begin(), name.end(), u'/', u'\\');
    maker.national(row, city_plan::kAttrStreetName, name);
  }
  e.push_back(osmEntry(static_cast<std::uint32_t>(row), kChKindNode));
  return 1;
}

}  // namespace osm_detail
