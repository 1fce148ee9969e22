// The street search of a map of the catalogue: the road edges of its routing
// cell sorted by name, consecutive edges of one name forming a street, each
// street measured through the cell's map view, then the records and the file.

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "codes/paperchart_codes.h"
#include "kwlib/maptool/cell/cell_cursor.h"
#include "kwlib/maptool/cell/cell_polyline.h"
#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/search/street_split.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_data.h"
#include "maptool/streets/street_builder.h"

namespace mt = kwlib::maptool;

namespace {

constexpr std::uint16_t kNameAttribute = paper_chart::kAttrInformation;
constexpr std::uint16_t kRoadAttribute = paper_chart::kAttrSourceTags;
constexpr std::uint16_t kClassAttribute = paper_chart::kAttrRoadType;
constexpr std::uint16_t kTownAttribute = paper_chart::kAttrTownOfRoad;
constexpr std::size_t kOldStreetEdges = 2048;
constexpr std::size_t kNewStreetEdges = 2560;
constexpr std::uint32_t kMainTownField = 14;

// The text of an attribute (pool text or counted bytes), or empty.
std::u16string attributeText(const mt::AttributeItem& item) {
  if (item.text == nullptr) return {};
  if (item.kind == kwlib::cell::kAttributeText) return item.text;
  if (item.kind == kwlib::cell::kAttributeCounted) return std::u16string(item.text + 1, item.text[0]);
  return {};
}

struct RoadEdge {
  std::uint32_t object = 0;
  std::u16string name, town;
  std::int32_t roadClass = 0;
};

// The object's attributes when it is a road edge of a street: a name (102)
// and a road attribute (148) beginning with "#". Items is the caller's
// buffer, kept from object to object.
bool roadEdge(mt::KwDataCell* cell, std::uint32_t object, RoadEdge* edge, std::vector<mt::AttributeItem>* items) {
  std::uint32_t count = 0;
  if (!cell->GetAttributes(object, nullptr, &count, items, nullptr)) return false;
  bool road = false;
  *edge = RoadEdge{object, {}, {}, 0};
  for (const mt::AttributeItem& item : *items) {
    if (item.code == kNameAttribute) edge->name = attributeText(item);
    if (item.code == kRoadAttribute) road = attributeText(item).starts_with(u"#");
    if (item.code == kClassAttribute && item.kind == kwlib::cell::kAttributeInteger) edge->roadClass = item.integer;
    if (item.code == kTownAttribute) edge->town = attributeText(item);
  }
  return road && !edge->name.empty();
}

mt::CellPoint halfway(const std::vector<mt::CellPoint>& line) {
  if (line.empty()) return {};
  double total = 0;
  for (std::size_t k = 1; k < line.size(); ++k) total += std::hypot(double(line[k].x) - line[k - 1].x, double(line[k].y) - line[k - 1].y);
  double left = total / 2;
  for (std::size_t k = 1; k < line.size(); ++k) {
    const double step = std::hypot(double(line[k].x) - line[k - 1].x, double(line[k].y) - line[k - 1].y);
    if (step >= left && step > 0) {
      const double t = left / step;
      return {static_cast<std::int32_t>(std::llround(line[k - 1].x + t * (double(line[k].x) - line[k - 1].x))),
              static_cast<std::int32_t>(std::llround(line[k - 1].y + t * (double(line[k].y) - line[k - 1].y)))};
    }
    left -= step;
  }
  return line.back();
}

mt::IntPoint32 toGeo(const mt::MapView& view, std::int32_t x, std::int32_t y) {
  mt::IntPoint32 geo;
  mt::MapView_DeviceToGeoPoint(&view, {x, y}, &geo);
  return geo;
}

// Box and reference point of a street's edges (the representative edge: the
// last with an address entry, else the first).
StreetExtents BuildStreetGroup(mt::CellCursor* cursor, const std::vector<RoadEdge>& edges,
                      const std::vector<std::int32_t>& itemAddress, std::int32_t* address) {
  std::int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
  const RoadEdge* representative = &edges.front();
  *address = -1;
  for (const RoadEdge& edge : edges) {
    const mt::CellBox* box = nullptr;
    if (cursor->cell->GetObjectInfo(edge.object, nullptr, nullptr, &box, nullptr, nullptr) != mt::kClassNone && box) {
      minX = std::min({minX, box->x0, box->x1});
      maxX = std::max({maxX, box->x0, box->x1});
      minY = std::min({minY, box->y0, box->y1});
      maxY = std::max({maxY, box->y0, box->y1});
    }
    if (edge.object < itemAddress.size() && itemAddress[edge.object] >= 0) {
      representative = &edge;
      *address = itemAddress[edge.object];
    }
  }
  StreetExtents e;
  if (minX <= maxX) {
    const mt::IntPoint32 southWest = toGeo(cursor->view, minX, maxY), northEast = toGeo(cursor->view, maxX, minY);
    e.westLon = southWest.x;
    e.southLat = southWest.y;
    e.eastLon = northEast.x;
    e.northLat = northEast.y;
  }
  const mt::CellPoint middle = halfway(mt::Cell_ObjectPolyline(cursor->cell.get(), representative->object));
  const mt::IntPoint32 reference = toGeo(cursor->view, middle.x, middle.y);
  e.refLon = reference.x;
  e.refLat = reference.y;
  return e;
}

// The first and the last point of every part of the edge that has points.
template <typename Visit>
void forEachPartEnd(mt::CellCursor* cursor, std::uint32_t object, Visit visit) {
  std::uint32_t counter = 0, line = 0, reported = 0, type = 0, count = 0, flags = 0;
  const mt::CellPoint* points = nullptr;
  mt::CellBox box;
  while (cursor->cell->NextPart(object, &counter, &line, &reported, &type, &box, &count, &points, &flags)) {
    if (count == 0) continue;
    visit(points[0]);
    visit(points[count - 1]);
  }
}

std::u16string decimal(std::size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

// A group of more edges than a street takes as several streets of its name
// (told in the log), edges that share an end kept together.
void splitLargeGroups(mt::CellCursor* cursor, std::size_t limit, std::vector<std::vector<RoadEdge>>* groups,
                      std::u16string* log) {
  std::vector<std::vector<RoadEdge>> out;
  for (std::vector<RoadEdge>& group : *groups) {
    if (group.size() <= limit) {
      out.push_back(std::move(group));
      continue;
    }
    std::vector<std::vector<StreetEnd>> ends(group.size());
    for (std::size_t k = 0; k < group.size(); ++k)
      forEachPartEnd(cursor, group[k].object,
                     [&](const mt::CellPoint& end) { ends[k].push_back(StreetEnd{end.x, end.y}); });
    const std::vector<std::vector<std::uint32_t>> streets = SplitLargeStreet(ends, limit);
    *log += u"The street '" + group.front().name + u"' of " + decimal(group.size()) + u" edges is split into " +
            decimal(streets.size()) + u" streets.\r\n";
    for (const std::vector<std::uint32_t>& positions : streets) {
      out.emplace_back();
      for (const std::uint32_t k : positions) out.back().push_back(std::move(group[k]));
    }
  }
  *groups = std::move(out);
}

// Old layout: where an edge of another street ends at a vertex of the street.
void findJunctions(mt::CellCursor* cursor, const std::vector<std::vector<RoadEdge>>& groups,
                   std::vector<StreetInput>* streets) {
  std::multimap<std::pair<std::int32_t, std::int32_t>, std::uint32_t> ends;
  for (std::uint32_t s = 0; s < groups.size(); ++s)
    for (const RoadEdge& edge : groups[s])
      forEachPartEnd(cursor, edge.object, [&](const mt::CellPoint& end) { ends.insert({{end.x, end.y}, s}); });
  for (std::uint32_t s = 0; s < groups.size(); ++s) {
    std::vector<bool> taken(groups.size(), false);
    for (const RoadEdge& edge : groups[s])
      for (const mt::CellPoint& vertex : mt::Cell_ObjectPolyline(cursor->cell.get(), edge.object)) {
        auto [first, last] = ends.equal_range({vertex.x, vertex.y});
        for (auto it = first; it != last; ++it) {
          if (it->second == s || taken[it->second]) continue;
          taken[it->second] = true;
          const mt::IntPoint32 point = toGeo(cursor->view, vertex.x, vertex.y);
          (*streets)[s].junctions.push_back({it->second, point.x, point.y});
        }
      }
  }
}

std::u16string catalogueText(mt::KwMapCatalog* catalog, std::int32_t mapIndex, std::uint32_t field,
                             std::uint32_t codePage) {
  mt::CatalogRecord record;
  if (!catalog->GetMemberInfo(mapIndex, &record, field)) return {};
  if (record.kind == mt::kRecordWide && record.wide) return record.wide;
  if (record.kind == mt::kRecordText && record.text) return SearchText_Wide(codePage, record.text);
  return {};
}

std::uint16_t lowWordOr(mt::KwMapCatalog* catalog, std::int32_t mapIndex, std::uint32_t field) {
  mt::CatalogRecord record;
  if (!catalog->GetMemberInfo(mapIndex, &record, field) || record.kind != mt::kRecordNumber) return 0xFFFF;
  return static_cast<std::uint16_t>(record.number);
}

}  // namespace

std::int32_t BuildStreetSearch(StreetSearchBuilder* builder, bool newLayout, mt::KwMapCatalog* catalog,
                               std::int32_t mapIndex, const char* outputPath, const char*,
                               std::uint16_t languageCode) {
  // The house-text switch is the caller's (the map conversion's build flag).
  const bool normaliseHouses = builder->normaliseHouses;
  StreetSearchBuilder_Init(builder, newLayout);
  builder->normaliseHouses = normaliseHouses;
  builder->status = kStreetFailed;
  mt::CatalogRecord codePage;
  if (!catalog->GetMemberInfo(mapIndex, &codePage, mt::kFieldCodePage) || codePage.kind != mt::kRecordNumber)
    return builder->status;
  builder->codePage = static_cast<std::uint32_t>(codePage.number);
  mt::QnmMap* map = catalog->OpenMap(mapIndex);
  mt::CellCursor cursor;
  mt::CellCursor_Init(&cursor);
  if (map == nullptr || !mt::CellCursor_LoadMap(catalog, mapIndex, &cursor, map->Field(mt::kFieldInfRouterMember))) {
    mt::CellCursor_Free(&cursor);
    return builder->status = kStreetCellFailed;
  }
  builder->status = kStreetOk;
  if (!StreetSearch_SetMainTown(builder, catalogueText(catalog, mapIndex, kMainTownField, builder->codePage),
                                catalogueText(catalog, mapIndex, mt::kFieldDefTown, builder->codePage))) {
    mt::CellCursor_Free(&cursor);
    return builder->status = kStreetTooManyRegions;
  }
  const auto items = static_cast<std::uint32_t>(std::max(cursor.cell->GetParams()->objectCount, 0));
  std::string address;
  const bool hasAddress = KwMapCatalog_ReadMember(catalog, mapIndex, "address", &address);
  std::vector<std::int32_t> itemAddress;
  const std::int32_t read = ReadAddressMember(
      builder, hasAddress ? reinterpret_cast<const std::uint8_t*>(address.data()) : nullptr, address.size(), items,
      &itemAddress);
  if (read < 0) {
    mt::CellCursor_Free(&cursor);
    return builder->status = read;
  }
  builder->status = read;
  // Road edges in name order; consecutive edges of one name form a street,
  // one of more edges than a street takes several.
  std::vector<std::vector<RoadEdge>> groups;
  cursor.cell->SortByAttribute(kNameAttribute);
  std::uint32_t position = 0;
  std::vector<mt::AttributeItem> attributes;
  for (std::int32_t object; (object = cursor.cell->NextSorted(&position)) >= 0;) {
    RoadEdge edge;
    if (!roadEdge(cursor.cell.get(), static_cast<std::uint32_t>(object), &edge, &attributes)) continue;
    const bool same = !groups.empty() &&
                      (newLayout ? wstr_CompareSkippingAlternates(groups.back().front().name.c_str(), edge.name.c_str()) == 0
                                 : groups.back().front().name == edge.name);
    if (!same) groups.emplace_back();
    groups.back().push_back(std::move(edge));
  }
  splitLargeGroups(&cursor, newLayout ? kNewStreetEdges : kOldStreetEdges, &groups, &builder->log);
  std::vector<StreetInput> streets;
  for (const std::vector<RoadEdge>& group : groups) {
    StreetInput street;
    street.name = group.front().name;
    street.roadClass = group.front().roadClass;
    street.linkedTown = group.front().town;
    street.extents = BuildStreetGroup(&cursor, group, itemAddress, &street.address);
    streets.push_back(std::move(street));
  }
  if (!newLayout) findJunctions(&cursor, groups, &streets);
  mt::CellCursor_Free(&cursor);
  if (StreetSearch_MakeRecords(builder, streets) < 0) return builder->status;
  return StreetSearch_Write(builder, streets, outputPath, languageCode, lowWordOr(catalog, mapIndex, mt::kFieldVersion),
                            lowWordOr(catalog, mapIndex, mt::kFieldSubversion));
}
