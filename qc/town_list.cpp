#include "qc/town_list.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "kwlib/map/map_tables.h"
#include "kwlib/text/text.h"
#include "kwlib/workbench/text.h"
#include "qc/search_reader.h"
#include "qc/sections.h"

namespace qc {

const char* const kTownTextLists[24] = {
    "settlement.txt", "Town.txt",      "NP.txt",          "CityTXT.txt",        "PGT.txt",      "cit.txt",
    "Vilage.txt",     "TownTXT.txt",   "Towns.txt",       "1TownTXT.txt",       "2TownTXT.txt", "city.txt",
    "buaare.txt",     "BldUArea_Lvl26b.txt", "BUArea.txt", "TXT_City.txt",     "TXT_City_pos.txt", "1BldUAT.txt",
    "2BldUAT.txt",    "BUArea_Lvl26b.txt", "City_txt.txt", "Vilages.txt",      "CityT_Lvl26b.txt", "vill.txt"};

namespace {

namespace catalog = kwlib::catalog;

constexpr double kTownUnitsPerDegree = 11930464.711111112;
constexpr double kTownRadiansPerDegree = 0.01745329252;
constexpr double kTownMetresPerDegree = 111111.11111111111;
// Frames grow by 0.045 degree on every side (536870 units north and south).
constexpr double kTownMargin = 0.045;
constexpr std::int32_t kTownMarginUnits = 536870;
constexpr std::int32_t kLargestTownMetres = 20000;

std::int32_t toUnits(double degrees) { return static_cast<std::int32_t>(degrees * kTownUnitsPerDegree); }
double toDegrees(std::int32_t units) { return units / kTownUnitsPerDegree; }

std::int32_t clampUnits(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

void widen(TownEntry& town, std::int32_t longitude, std::int32_t latitude) {
  town.west = std::min(town.west, longitude);
  town.east = std::max(town.east, longitude);
  town.south = std::min(town.south, latitude);
  town.north = std::max(town.north, latitude);
}

bool nameBefore(const TownEntry& town, const std::u16string& name) {
  return wb::wstr_Compare(town.name.c_str(), name.c_str(), false, nullptr) < 0;
}

// Cuts a name before its first ",", "(", "^", "/" or "\".
std::u16string cutTownName(std::u16string name) {
  const std::size_t cut = name.find_first_of(u",(^/\\");
  if (cut != std::u16string::npos) name.resize(cut);
  return name;
}

// The towns' frames and centres once the streets are in: the first town
// sits at the map's centre, every other at its frame's middle; then every
// frame grows by the margin.
void placeTowns(std::vector<TownEntry>& towns, const TestContext& context) {
  for (std::size_t i = 0; i < towns.size(); ++i) {
    TownEntry& town = towns[i];
    if (i == 0) {
      town.centreLatitude = context.numberRecord(kRecCentreLatitude, 0);
      town.centreLongitude = context.numberRecord(kRecCentreLongitude, 0);
    } else {
      town.centreLongitude = town.west / 2 + town.east / 2;
      town.centreLatitude = town.south / 2 + town.north / 2;
    }
    const std::int64_t across =
        toUnits(kTownMargin / std::cos(toDegrees(town.centreLatitude) * kTownRadiansPerDegree));
    town.west = clampUnits(std::int64_t{town.west} - across);
    town.east = clampUnits(std::int64_t{town.east} + across);
    town.south = clampUnits(std::int64_t{town.south} - kTownMarginUnits);
    town.north = clampUnits(std::int64_t{town.north} + kTownMarginUnits);
  }
}

}  // namespace

bool TownList::BuildTownList(TestContext& context, std::uint32_t* regions) {
  m_towns.clear();
  SearchReader reader;
  if (!SearchReader_Open(reader, context, kRecRoads)) return false;
  *regions = reader.regionCount();
  for (std::uint32_t region = 0; region < *regions; ++region) {
    TownEntry town;
    const char16_t* name = reader.regionName(region);
    town.name = name ? name : u"";
    town.withAddresses = true;
    town.own = region == 0;
    m_towns.push_back(town);
  }
  SearchItem item;
  for (bool more = SearchReader_FirstItem(reader, &item); more; more = SearchReader_NextItem(reader, &item)) {
    if (!item.regionKnown) continue;
    TownEntry& town = m_towns[item.regionReference];
    ++town.streets;
    StreetInfo info;
    Building building;
    if (SearchReader_StreetInfo(reader, item, &info) && info.buildings > 0) {
      for (bool any = SearchReader_FirstBuilding(reader, &building); any;
           any = SearchReader_NextBuilding(reader, &building))
        widen(town, toUnits(building.longitude), toUnits(building.latitude));
    } else {
      widen(town, toUnits(item.longitude), toUnits(item.latitude));
    }
  }
  placeTowns(m_towns, context);
  std::stable_sort(m_towns.begin(), m_towns.end(),
                   [](const TownEntry& a, const TownEntry& b) { return nameBefore(a, b.name); });
  for (const char* member : kTownTextLists) AddTownTextList(context, member);
  const catalog::MapTables& tables = context.map()->tables();
  for (std::uint32_t i = 0; i < tables.stars.count; ++i) {
    const char* name = catalog::textAt(tables, catalog::offsetAt(tables.stars, i));
    if (name && str_Compare(name, "town.txt", false, nullptr) != 0 && std::string_view(name).find("town") != std::string_view::npos)
      AddTownTextList(context, name);
  }
  return true;
}

// A text list: the number 1 first; the first line's field after its second
// run of "|" is the names' code page; then lines of name "|" latitude "|"
// longitude, lines beginning with "#" skipped.
bool TownList::AddTownTextList(TestContext& context, const char* member) {
  std::string bytes;
  if (!readMember(context, member, &bytes)) return false;
  const std::string text(bytes.c_str());
  const std::size_t firstEnd = std::min(text.find_first_of("\r\n"), text.size());
  const std::string first = text.substr(0, firstEnd);
  const char* codePageField = str_AfterDelims("|", str_AfterDelims("|", first.c_str(), nullptr, nullptr), nullptr, nullptr);
  if (text.empty() || str_ToInt(text.c_str()) != 1 || !codePageField) return false;
  const auto codePage = static_cast<std::uint32_t>(str_ToInt(codePageField));
  for (std::size_t at = firstEnd; at < text.size();) {
    const std::size_t start = text.find_first_not_of("\r\n", at);
    if (start == std::string::npos) break;
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (text[start] != '#') addTextLine(codePage, text.substr(start, end - start));
    at = end;
  }
  return true;
}

void TownList::addTextLine(std::uint32_t codePage, const std::string& line) {
  const std::size_t bar = line.find('|');
  const std::u16string name = cutTownName(TestContext::toWide(codePage, line.substr(0, bar)));
  const char* latitudeText = bar == std::string::npos ? nullptr : line.c_str() + bar + 1;
  const char* longitudeText = latitudeText ? str_AfterDelims("|", latitudeText, nullptr, nullptr) : nullptr;
  const double latitude = latitudeText ? wb::str_ToDouble(latitudeText, nullptr) : 0;
  const double longitude = longitudeText ? wb::str_ToDouble(longitudeText, nullptr) : 0;
  const std::int32_t x = toUnits(longitude), y = toUnits(latitude);
  auto at = std::lower_bound(m_towns.begin(), m_towns.end(), name, nameBefore);
  if (at != m_towns.end() && wb::wstr_Compare(at->name.c_str(), name.c_str(), false, nullptr) == 0) {
    widen(*at, x, y);
    ++at->met;
    at->centreLongitude = x;
    at->centreLatitude = y;
    return;
  }
  TownEntry town;
  town.name = name;
  widen(town, x, y);
  town.centreLongitude = x;
  town.centreLatitude = y;
  m_towns.insert(at, town);
}

std::u16string TownList::CheckTownList() const {
  std::u16string messages;
  char16_t buffer[kLineUnits];
  for (const TownEntry& town : m_towns) {
    if (town.west < town.east && town.south < town.north) {
      const double south = toDegrees(town.south), north = toDegrees(town.north);
      const double west = toDegrees(town.west), east = toDegrees(town.east);
      const double height = (north - south) * kTownMetresPerDegree;
      const double width = (east - west) * kTownMetresPerDegree * std::cos(south * kTownRadiansPerDegree);
      const auto size = static_cast<std::int32_t>(std::max(height, width));
      const char16_t* addresses = town.withAddresses ? u" (with addresses) " : u"";
      if (size > kLargestTownMetres && town.met <= 1) {
        messages.append(buffer, wstr_Printf(buffer, kLineUnits,
                                            u"\t\tWarning! Town '%s'%shas the size more than 20 km (%d m), "
                                            u"LatSouth=%f, LatNorth=%f, LonWest=%f, LonEast=%f.\r\n",
                                            town.name.c_str(), addresses, size, south, north, west, east));
      } else if (size > kLargestTownMetres) {
        messages.append(buffer, wstr_Printf(buffer, kLineUnits,
                                            u"\t\tWarning! Town '%s'%swas combined %d times and has the size more "
                                            u"than 20 km (%d m), LatSouth=%f, LatNorth=%f, LonWest=%f, LonEast=%f.\r\n",
                                            town.name.c_str(), addresses, static_cast<int>(town.met), size, south,
                                            north, west, east));
      }
    }
    if (town.name.find_first_of(u"\u0401\u0451") != std::u16string::npos)
      messages.append(buffer, wstr_Printf(buffer, kLineUnits, u"\t\tError! Town '%s' contains incorrect symbols.\r\n",
                                          town.name.c_str()));
  }
  return messages;
}

}  // namespace qc
