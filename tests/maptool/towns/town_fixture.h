// Packaged maps for the town search tests: a zip with its "Catalog", a street
// search written from the layout (regions are the towns) and town text lists.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/test_support.h"
#include "tests/kwlib/zip_fixture.h"
#include "tests/maptool/search/search_fixture.h"

namespace townfixture {

using searchfixture::Bytes;
using searchfixture::House;
using searchfixture::Street;

struct TownMap {
  std::vector<std::u16string> regions;  // region 0 is the map's own town
  std::vector<Street> streets;
  std::vector<std::pair<std::string, std::string>> members;  // town lists and the like
  bool withStreetSearch = true;
  std::string extraKeys;  // further catalogue lines, ";" separated
};

// n streets of a region around a point, each a little further east.
inline void addStreets(TownMap* map, std::uint32_t region, int n, double latitude, double longitude, double step,
                       std::vector<House> houses = {}) {
  for (int k = 0; k < n; ++k) {
    const std::int32_t lat = searchfixture::angle(latitude), lon = searchfixture::angle(longitude + k * step);
    map->streets.push_back({u"Weg " + std::u16string(1, char16_t(u'A' + k % 26)) + std::u16string(1, char16_t(u'a' + k / 26)),
                            lat, lon, region, k == 0 ? houses : std::vector<House>{}, {0}});
  }
}

inline std::string writeTownMap(const kwtest::TempFolder& folder, const std::string& file, const TownMap& map) {
  std::vector<std::pair<std::string, std::string>> members;
  kwtest::CatalogText catalog;
  catalog.key("#uniqueid:", "9").key("#codepage:", "1251").key("#mapTowns:", "m.tnm").key("#title:", "Testland");
  for (std::size_t at = 0; at < map.extraKeys.size();) {
    const std::size_t end = map.extraKeys.find(';', at);
    catalog.line(map.extraKeys.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? map.extraKeys.size() : end + 1;
  }
  if (map.withStreetSearch) {
    catalog.key("#roads:", "m.ist");
    const searchfixture::NewLayout layout(map.streets);
    const Bytes bytes = searchfixture::plainNewFile(layout, 3, 7, map.regions).write();
    members.push_back({"m.ist", std::string(bytes.begin(), bytes.end())});
  }
  catalog.extent(60, 10, 50, 20, 55, 15, 0).cell("c.qnm", 60, 10, 50, 20);
  members.insert(members.begin(), {"Catalog", catalog.text()});
  members.insert(members.end(), map.members.begin(), map.members.end());
  members.push_back({"c.qnm", "cell"});
  const std::string path = (folder.path() / file).string();
  kwtest::makeZip(path, members);
  return path;
}

}  // namespace townfixture
