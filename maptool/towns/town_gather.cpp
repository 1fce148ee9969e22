// Gathering the towns of one map: the regions of its street search with the
// extent of their streets and houses, the town text lists stored in the map,
// or the map's own town search.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <string>

#include "kwlib/maptool/kwlib.h"
#include "kwlib/maptool/map/map_catalog.h"
#include "kwlib/text/text.h"
#include "maptool/search/search_alphabet.h"
#include "maptool/search/search_data.h"
#include "maptool/search/search_query.h"
#include "maptool/towns/town_builder.h"
#include "platform/bytes/byte_io.h"

using kwlib::maptool::str_ToAngle;

namespace mt = kwlib::maptool;

namespace {

using platform::bytes::loadU16le;
using platform::bytes::loadU32le;

// Fills builder->towns with the towns of one map, sorted by upper-cased name, and gives each a
// rank. GatherMapTowns empties the vector and then either reads the map's own town search or takes
// the street search's regions and works the town lists into them one after the other. The stages
// that merge by name move the vector into a multimap, look names up there and move the result
// back, so the vector is valid only between stages. Because the towns change, gathering also
// cancels any prepared towns noted in the builder.
constexpr std::int32_t kStreetMember = 56;
constexpr std::int32_t kTownMember = 64;
// 0.045 times 2^32 / 360 is about 536870.9, cut to a whole number. The longitude margin stays in
// degrees because it is divided by the cosine of the latitude first.
constexpr std::int32_t kLatitudeMargin = 536870;  // 0.045 degree
constexpr double kLongitudeMarginDegrees = 0.045;
constexpr double kUnitsPerDegree = 4294967296.0 / 360.0;
constexpr std::uint16_t kRegionMarkFlag = 0x0008;

// The town text lists, read in this order.
constexpr const char* kTownLists[] = {
    "settlement.txt",      "Town.txt",       "NP.txt",       "CityTXT.txt",  "PGT.txt",    "cit.txt",
    "Vilage.txt",          "TownTXT.txt",    "Towns.txt",    "1TownTXT.txt", "2TownTXT.txt", "city.txt",
    "buaare.txt",          "BldUArea_Lvl26b.txt", "BUArea.txt", "TXT_City.txt", "TXT_City_pos.txt", "1BldUAT.txt",
    "2BldUAT.txt",         "BUArea_Lvl26b.txt", "City_txt.txt", "Vilages.txt", "CityT_Lvl26b.txt", "vill.txt"};

// A fresh box has its minimum at the top of the range and its maximum at the bottom, so it counts
// as empty. A box of a single point does not.
bool boxEmpty(const IntRect& box) { return box.minX > box.maxX || box.minY > box.maxY; }

// Works on an empty box without a special case: the first point replaces all four inverted limits.
void boxAdd(IntRect* box, std::int32_t lon, std::int32_t lat) {
  box->minX = std::min(box->minX, lon);
  box->maxX = std::max(box->maxX, lon);
  box->minY = std::min(box->minY, lat);
  box->maxY = std::max(box->maxY, lat);
}

bool boxHolds(const IntRect& box, std::int32_t lon, std::int32_t lat) {
  return !boxEmpty(box) && lon >= box.minX && lon <= box.maxX && lat >= box.minY && lat <= box.maxY;
}

// Limits the value before the cast, since converting a double outside the 32-bit range is
// undefined. A box widened past 180 degrees therefore stops at the edge and does not wrap round.
std::int32_t clampAngle(double value) {
  return static_cast<std::int32_t>(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

// The box widened by 0.045 degree / cos(latitude) east and west and by
// 0.045 degree north and south; an empty box stays empty.
IntRect widened(const IntRect& box, std::int32_t latitude) {
  if (boxEmpty(box)) return box;
  // At 60 degrees the cosine is 0.5, so the margin is 0.09 degree or about 1073742 units, which
  // keeps the distance on the ground equal to the north-south one. At a pole the cosine is
  // practically zero and the box is not widened east and west.
  const double cosine = std::cos(latitude / kUnitsPerDegree * M_PI / 180);
  const double margin = cosine > 1e-9 ? kLongitudeMarginDegrees / cosine * kUnitsPerDegree : 0;
  return IntRect{clampAngle(box.minX - margin), clampAngle(double(box.minY) - kLatitudeMargin),
                 clampAngle(box.maxX + margin), clampAngle(double(box.maxY) + kLatitudeMargin)};
}

std::int32_t bracketOf(const std::u16string& name) {
  const std::size_t at = name.find(u'(');
  return at == std::u16string::npos ? -1 : static_cast<std::int32_t>(at);
}

// The towns by their upper-cased names; equal names keep their order.
using TownIndex = std::multimap<std::u16string, TownEntry>;

TownIndex indexTowns(std::vector<TownEntry>* towns) {
  TownIndex index;
  // The vector arrives sorted, so the end is the right hint and equal names stay in order. The key
  // is built before the town's name is moved, because std::move alone moves nothing.
  for (TownEntry& town : *towns) index.emplace_hint(index.end(), SearchText_Upper(town.name), std::move(town));
  towns->clear();
  return index;
}

void storeTowns(TownIndex* index, std::vector<TownEntry>* towns) {
  towns->clear();
  towns->reserve(index->size());
  for (auto& [key, town] : *index) towns->push_back(std::move(town));
  index->clear();
}

// The first town of the name, or the end.
TownIndex::iterator findTown(TownIndex* index, const std::u16string& key) {
  // The lower bound is the first of several equal names, so merging always meets the foremost one.
  auto at = index->lower_bound(key);
  return at != index->end() && at->first == key ? at : index->end();
}

// Rounds to the nearest unit: 90 degrees becomes 1073741824.
std::int32_t unitsOf(double degrees) { return static_cast<std::int32_t>(std::llround(degrees * kUnitsPerDegree)); }


bool catalogHas(mt::KwMapCatalog* catalog, std::int32_t mapIndex, std::uint32_t field) {
  mt::CatalogRecord record;
  return catalog->GetMemberInfo(mapIndex, &record, field) && record.kind != mt::kRecordAbsent;
}

// Towns of the street search's regions.
bool gatherStreetTowns(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, std::int32_t mapIndex) {
  // A map without a street search is no error; it simply brings no towns, and the lists may still
  // supply some.
  if (!catalogHas(catalog, mapIndex, kStreetMember)) return true;
  SearchData search;
  SearchData_Init(&search);
  if (!KwMapCatalog_LoadSearchData(mapIndex, catalog, kStreetMember, &search)) {
    SearchData_Destroy(&search);
    return false;
  }
  mt::QnmMap* map = catalog->OpenMap(mapIndex);
  const bool globalMap = map != nullptr && map->Field(mt::kFieldGeneralMap) == 1;
  // One town per region at the same index, so that match.region can be used directly below.
  // Sorting has to wait until the records are read.
  std::vector<TownEntry> towns(search.regions.count);
  for (std::uint32_t r = 0; r < search.regions.count; ++r) {
    const auto* region = static_cast<const std::uint8_t*>(search.regions.items) + std::size_t(r) * 12;
    TownEntry& town = towns[r];
    // The name ends at a zero or at the end of the array, so an unterminated last name is not read
    // past its storage.
    for (std::uint32_t at = loadU32le(region + 8); at < search.wideNames.count; ++at) {
      const char16_t unit = SearchArray_Unit(&search.wideNames, at);
      if (unit == 0) break;
      town.name.push_back(unit);
    }
    // The first region of a general map loses its name but keeps its slot, as dropping it would
    // shift the other regions.
    if (r == 0 && globalMap) town.name.clear();
    town.fromStreets = town.fromMap = true;
    town.merges = 1;
    town.ownRegion = r == 0;
    town.regionMark = (loadU16le(region + 4) & kRegionMarkFlag) != 0;
    town.bracket = bracketOf(town.name);
  }
  bool houseData = false;
  SearchData_ResetMarks(&search);
  SearchMatch match;
  while (SearchData_NextRecord(&search, &match)) {
    // A record that points to a region outside the table is left out of the counts and boxes.
    if (match.region >= towns.size()) continue;
    TownEntry& town = towns[match.region];
    ++town.streets;
    boxAdd(&town.streetBox, unitsOf(match.longitude), unitsOf(match.latitude));
    double latitude = 0, longitude = 0;
    std::u16string number;
    // A street without houses is still counted, as its position went into the street box above.
    if (!SearchData_StartHouses(&search, match.recordOffset)) continue;
    while (SearchData_NextHouse(&search, &latitude, &longitude, &number)) {
      houseData = true;
      ++town.houses;
      boxAdd(&town.houseBox, unitsOf(longitude), unitsOf(latitude));
    }
  }
  SearchData_Destroy(&search);
  for (std::size_t k = 0; k < towns.size(); ++k) {
    TownEntry& town = towns[k];
    // The flag describes the whole map: a single house anywhere sets it for all towns, including
    // those without houses.
    town.hasValue = houseData;
    if (!boxEmpty(town.houseBox)) {
      // Each half is taken before adding, since the sum of two 32-bit angles could overflow. The
      // result may be a unit or so off: 3 and 5 give 1 + 2 = 3.
      town.pointLon = town.houseBox.minX / 2 + town.houseBox.maxX / 2;
      town.pointLat = town.houseBox.minY / 2 + town.houseBox.maxY / 2;
    }
    if (!boxEmpty(town.streetBox)) {
      town.point2Lon = town.streetBox.minX / 2 + town.streetBox.maxX / 2;
      town.point2Lat = town.streetBox.minY / 2 + town.streetBox.maxY / 2;
    }
    // The first region stands for the map itself, so the map's centre replaces the middle of its
    // houses; the second point still comes from the streets.
    if (k == 0 && map != nullptr) {
      town.pointLon = map->Field(mt::kFieldCentreLongitude);
      town.pointLat = map->Field(mt::kFieldCentreLatitude);
    }
    // The margin is scaled by the latitude of the first point, or of the streets when there were
    // no houses. If neither is known both boxes are empty and the 0 has no effect.
    const std::int32_t latitude = town.pointLat != kTownNoPoint ? town.pointLat : town.point2Lat;
    town.houseBox = widened(town.houseBox, latitude == kTownNoPoint ? 0 : latitude);
    town.streetBox = widened(town.streetBox, latitude == kTownNoPoint ? 0 : latitude);
  }
  TownIndex sorted;
  for (TownEntry& town : towns) {
    // The key is made in a statement of its own before the town is moved into the map. Regions of
    // equal name stay in region order.
    std::u16string key = SearchText_Upper(town.name);
    sorted.emplace(std::move(key), std::move(town));
  }
  storeTowns(&sorted, &builder->towns);
  return true;
}

// One record of the map's town search.
void takeTownRecord(TownIndex* towns, const std::u16string& name, std::int32_t latitude,
                    std::int32_t longitude, std::uint32_t flags, std::int32_t rank, std::uint32_t streets,
                    std::uint32_t houses) {
  if (name.empty()) return;
  const std::u16string key = SearchText_Upper(name);
  auto found = findTown(towns, key);
  // Records of one name become one town however far apart they lie. The box grows over all
  // positions and the last one becomes the point, while flags, rank and counts stay those of the
  // first record. Positions A, A, B end with merges at 2, since a repeat of the current point is
  // not counted.
  if (found != towns->end()) {
    TownEntry& town = found->second;
    boxAdd(&town.houseBox, longitude, latitude);
    if (town.pointLon != longitude || town.pointLat != latitude) ++town.merges;
    town.pointLon = longitude;
    town.pointLat = latitude;
    return;
  }
  TownEntry town;
  town.name = name;
  town.houseBox = town.streetBox = IntRect{longitude, latitude, longitude, latitude};
  town.pointLon = town.point2Lon = longitude;
  town.pointLat = town.point2Lat = latitude;
  town.hasValue = (flags & 0x01) != 0;
  town.regionMark = (flags & 0x04) != 0;
  town.fromMap = (flags & 0x10) != 0;
  town.rank = rank;
  town.streets = streets;
  town.houses = houses;
  town.merges = 1;
  town.bracket = bracketOf(name);
  // No equal key exists at this point, so the lower bound is the exact place for the insertion.
  towns->emplace_hint(towns->lower_bound(key), key, std::move(town));
}

bool gatherSearchTowns(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, std::int32_t mapIndex,
                       bool newTownSearch) {
  SearchData search;
  SearchData_Init(&search);
  bool loaded = false;
  if (newTownSearch) {
    loaded = KwMapCatalog_LoadSearchData(mapIndex, catalog, kTownMember, &search);
  } else {
    KwStream* stream = catalog->OpenMemberStream(mapIndex, kTownMember, true, false, false);
    loaded = stream != nullptr && SearchData_LoadTownsOld(&search, stream);
  }
  // Unlike an absent street search, a town search that fails to load ends the gathering with
  // false.
  if (!loaded) {
    SearchData_Destroy(&search);
    return false;
  }
  TownIndex towns = indexTowns(&builder->towns);
  if (newTownSearch) {
    SearchData_ResetMarks(&search);
    SearchMatch match;
    while (SearchData_NextRecord(&search, &match)) {
      std::uint32_t available = 0;
      const std::uint8_t* record = SearchData_Record(&search, match.recordOffset, &available);
      // The byte behind the fixed head holds the length of the part that follows, so this is the
      // first offset after that part.
      const std::uint32_t after = kSearchRecordHead + 1 + record[kSearchRecordHead];
      // The house count is stored in tens, so 37 means 370. A record too short to hold the field
      // counts as having no houses.
      const std::uint32_t houses = after + 4 <= available ? loadU16le(record + after + 2) * 10u : 0u;
      std::int32_t latitude = 0, longitude = 0;
      SearchData_RecordPosition(&search, match.recordOffset, &latitude, &longitude);
      // The top bit of the street word is masked off, as it is not part of the count.
      takeTownRecord(&towns, match.name, latitude, longitude, record[10], record[11], loadU16le(record + 8) & 0x7FFF,
                     houses);
    }
  } else {
    // The old layout has neither rank nor house count, so both go in as 0; GatherMapTowns replaces
    // the missing rank later.
    std::int64_t cursor = -1;
    const std::uint8_t* record = nullptr;
    std::u16string name;
    while (SearchData_NextOldTownRecord(&search.records, &cursor, &record, &name))
      takeTownRecord(&towns, name, static_cast<std::int32_t>(loadU32le(record)),
                     static_cast<std::int32_t>(loadU32le(record + 4)), loadU16le(record + 10), 0,
                     loadU16le(record + 8), 0);
  }
  SearchData_Destroy(&search);
  storeTowns(&towns, &builder->towns);
  return true;
}



}  // namespace

void TownSearchBuilder_Init(TownSearchBuilder* builder) { *builder = TownSearchBuilder{}; }

void TownSearchBuilder_Clear(TownSearchBuilder* builder) { *builder = TownSearchBuilder{}; }

bool TownList_Read(TownSearchBuilder* builder, const std::string& text) {
  builder->prepared.valid = false;
  // A text that is empty or does not start with "1" is passed over without an error, leaving the
  // towns as they are.
  if (text.empty() || text[0] != '1') return true;
  const std::vector<std::string> lines = SearchText_Lines(text);
  const std::vector<std::string> head = SearchText_Fields(lines.front());
  // The third field of the first line gives the code page for the names below it; without that
  // field it is 0.
  const std::uint32_t codePage = head.size() > 2 ? static_cast<std::uint32_t>(str_ToInt(head[2].c_str())) : 0;
  TownIndex towns = indexTowns(&builder->towns);
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const std::string& line = lines[k];
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> fields = SearchText_Fields(line);
    if (fields.size() < 3) continue;
    const std::u16string name = TownList_NormaliseName(SearchText_Wide(codePage, fields[0]));
    const std::int32_t latitude = str_ToAngle(fields[1].c_str());
    const std::int32_t longitude = str_ToAngle(fields[2].c_str());
    // A zero coordinate is taken as not given, so such a line adds or changes nothing.
    if (latitude == 0 || longitude == 0 || name.empty()) continue;
    const std::int32_t rank = fields.size() > 3 ? str_ToInt(fields[3].c_str()) : 0;
    const std::u16string key = SearchText_Upper(name);
    auto found = findTown(&towns, key);
    if (found != towns.end()) {
      // A negative rank is an order to delete: it removes the first town of the name and adds
      // none. Without a match the line is ignored further down.
      if (rank < 0) {
        towns.erase(found);
        continue;
      }
      TownEntry& town = found->second;
      town.fromMap = false;
      // The limit is the full width and height of the box measured from its centre, not half of
      // them. For a box from 100 to 300 the centre is 200 and longitudes from 0 to 400 pass. The
      // sums use 64 bits because two angles can overflow 32.
      if (town.fromStreets && !boxEmpty(town.streetBox)) {
        const std::int64_t cx = (std::int64_t(town.streetBox.minX) + town.streetBox.maxX) / 2;
        const std::int64_t cy = (std::int64_t(town.streetBox.minY) + town.streetBox.maxY) / 2;
        const std::int64_t hx = std::int64_t(town.streetBox.maxX) - town.streetBox.minX;
        const std::int64_t hy = std::int64_t(town.streetBox.maxY) - town.streetBox.minY;
        if (std::abs(longitude - cx) <= hx && std::abs(latitude - cy) <= hy) {
          town.pointLon = town.point2Lon = longitude;
          town.pointLat = town.point2Lat = latitude;
        }
      }
      // Street boxes were already widened when the streets were gathered, so only those of other
      // towns get the margin here. The point tested next is the town's own, after the move above
      // if there was one.
      const IntRect box = town.fromStreets ? town.streetBox : widened(town.streetBox, town.pointLat);
      if (boxHolds(box, town.pointLon, town.pointLat)) {
        ++town.merges;
        // The smallest positive rank wins and 0 gives way to any: ranks 0, 5, 3 and 7 in turn
        // leave 3.
        if (rank > 0 && (town.rank == 0 || rank < town.rank)) town.rank = rank;
        continue;
      }
    }
    if (rank < 0) continue;
    // The street box stays empty, as a list gives only a point. A later line with this name
    // therefore finds no box to fall into and gets an entry of its own.
    TownEntry town;
    town.name = name;
    town.pointLon = longitude;
    town.pointLat = latitude;
    town.houseBox = IntRect{longitude, latitude, longitude, latitude};
    town.merges = 1;
    town.rank = rank;
    town.bracket = bracketOf(name);
    // A further town of the same name goes in front of the one found.
    towns.emplace_hint(found != towns.end() ? found : towns.lower_bound(key), key, std::move(town));
  }
  storeTowns(&towns, &builder->towns);
  return true;
}

bool GatherMapTowns(mt::KwMapCatalog* catalog, TownSearchBuilder* builder, const TownSources& sources,
                    std::int32_t mapIndex) {
  builder->prepared.valid = false;
  // The towns of the previous map must go first, because the later stages add to whatever the
  // vector holds.
  builder->towns.clear();
  if (catalog->OpenMap(mapIndex) == nullptr) return false;
  if (sources.fromTownSearch) {
    if (!gatherSearchTowns(catalog, builder, mapIndex, sources.newTownSearch)) return false;
  } else {
    if (!gatherStreetTowns(catalog, builder, mapIndex)) return false;
    // The order of the lists matters, since each is merged into the towns left by the street
    // search and the lists before it. A list that cannot be fetched is skipped.
    for (const char* list : kTownLists) {
      std::string text;
      if (KwMapCatalog_ReadMember(catalog, mapIndex, list, &text) && !TownList_Read(builder, text)) return false;
    }
  }
  // Runs last, so that a rank from any list or town search has precedence. A town without one gets
  // 8 for up to 100 streets and 6 from 101 on, and no town leaves with rank 0.
  for (TownEntry& town : builder->towns)
    if (town.rank == 0) town.rank = town.streets < 101 ? 8 : 6;
  return true;
}
