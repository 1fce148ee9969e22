#pragma once
// Test helper: packages for the search writers, written from the published
// layouts with the packaged-map test kit: an information router cell whose
// objects 1, 2, ... are the roads given (each on edges or a line of edges,
// with its name 102, the street mark 148 and a containing area 17524), the
// member "address" assembled field by field, town text lists, and the
// catalogue naming them.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "kwlib/array/c_array.h"
#include "kwlib/workbench/kwlib.h"
#include "kwlib/workbench/search/search_reader.h"
#include "platform/bytes/byte_io.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/zip_fixture.h"

namespace searchkit {

using kwlib::workbench::KwStreamMemory;

struct Road {
  Road(std::u16string name, std::vector<std::vector<kwtest::KitPoint>> edges, bool street = true,
       std::u16string area = {})
      : name(std::move(name)), edges(std::move(edges)), street(street), area(std::move(area)) {}
  std::u16string name;
  std::vector<std::vector<kwtest::KitPoint>> edges;  // one edge: an edge object; more: a line
  bool street = true;                                // 148 = "#"; else 148 = "x"
  std::u16string area;                               // 17524 when not empty
  std::u16string tag = u"#";
};

struct House {
  float latitude = 0, longitude = 0;
  std::string text;
};

// The member "address": u16 880, n, the entries, then the house lists.
inline std::string addressMember(const std::vector<std::pair<std::uint32_t, std::vector<House>>>& streets) {
  platform::bytes::ByteWriter head, lists;
  head.u16le(880);
  head.u32le(static_cast<std::uint32_t>(streets.size()));
  for (const auto& [key, houses] : streets) {
    const auto offset = static_cast<std::uint32_t>(lists.data().size());
    for (const House& house : houses) {
      lists.f32le(house.latitude);
      lists.f32le(house.longitude);
      lists.bytes(house.text.data(), house.text.size());
      lists.u8(0);
    }
    head.u32le(key);
    head.u32le(offset);
    head.u32le(static_cast<std::uint32_t>(lists.data().size()) - offset);
  }
  std::string out;
  for (const auto* writer : {&head, &lists})
    for (const std::byte b : writer->data()) out.push_back(static_cast<char>(b));
  return out;
}

inline std::uint32_t poolText(kwtest::KitCell* cell, const std::u16string& text) {
  const auto at = static_cast<std::uint32_t>(cell->texts.size());
  cell->texts += text;
  cell->texts.push_back(0);
  return at;
}

// The router cell: object k + 1 is roads[k].
inline kwtest::KitCell routerCell(const std::vector<Road>& roads) {
  kwtest::KitCell cell;
  cell.window[0] = -100000;
  cell.window[1] = -100000;
  cell.window[2] = 100000;
  cell.window[3] = 100000;
  for (const Road& road : roads) {
    kwtest::KitFeature feature{1652, 0, {{102, 8, poolText(&cell, road.name)}}};
    feature.attributes.push_back({148, 8, poolText(&cell, road.street ? road.tag : u"x")});
    if (!road.area.empty()) feature.attributes.push_back({17524, 8, poolText(&cell, road.area)});
    cell.features.push_back(feature);
    std::vector<std::uint32_t> words;
    for (const std::vector<kwtest::KitPoint>& points : road.edges) {
      kwtest::KitEdge edge;
      edge.vertices = points;
      cell.edges.push_back(edge);
      words.push_back(static_cast<std::uint32_t>(cell.edges.size()) << 8 | 2);
    }
    const auto feature1 = static_cast<std::int32_t>(cell.features.size());
    if (words.size() == 1) {
      cell.references.push_back({feature1, words[0]});
    } else {
      cell.lines.push_back({words, false});
      cell.references.push_back({feature1, static_cast<std::uint32_t>(cell.lines.size()) << 8 | 4});
    }
  }
  return cell;
}

struct Package {
  std::vector<Road> roads;
  bool withAddress = false;
  std::vector<std::pair<std::uint32_t, std::vector<House>>> houses;
  std::string rawAddress;  // used instead of houses when not empty
  std::vector<std::pair<std::string, std::string>> extraMembers;
  std::string mainTown = "Stadt";
  std::string routerMember = "r.qnm";
  std::string addressSystem;  // "#addrSystType:" when not empty
  std::string locTitle;
  bool routeIndexed = false;  // the cell line marks the router ("@") for the route index

  std::string write(const std::string& path) const {
    kwtest::CatalogText catalog;
    catalog.key("#uniqueid:", "4").key("#codepage:", "1251").key("#version:", "7").key("#subversion:", "3");
    if (!mainTown.empty()) catalog.key("#mainTown:", mainTown);
    if (!addressSystem.empty()) catalog.key("#addrSystType:", addressSystem);
    if (!locTitle.empty()) catalog.key("#loctitle:", locTitle);
    catalog.key("#infRouter:", routerMember).key("#roads:", "m.ist").key("#mapTowns:", "m.tnm");
    catalog.extent(56, 37, 55, 38, 55.5, 37.5, 0).cell((routeIndexed ? "@" : "") + routerMember, 56, 37, 55, 38);
    std::vector<std::pair<std::string, std::string>> members = {{"Catalog", catalog.text()},
                                                                {"r.qnm", routerCell(roads).bytes()}};
    if (withAddress) members.push_back({"address", rawAddress.empty() ? addressMember(houses) : rawAddress});
    members.insert(members.end(), extraMembers.begin(), extraMembers.end());
    return kwtest::makeZip(path, members) ? path : std::string();
  }
};

// A written search file loaded into a search reader (by default as the
// package's member 3 with records on demand; a points-of-interest container
// is member 0), with its bytes for the fields the reader does not show.
class LoadedSearch {
 public:
  explicit LoadedSearch(const std::string& bytes, std::int32_t member = 3, int recordsInMemory = 0) : bytes(bytes) {
    cArray_Init(&m_array, 1, 4);
    cArray_Assign(&m_array, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    kwlib::workbench::SearchReader_Init(&reader);
    loaded = kwlib::workbench::SearchReader_LoadStreets(&reader, new KwStreamMemory(&m_array), member, 0,
                                                        recordsInMemory) == 1;
  }
  ~LoadedSearch() {
    kwlib::workbench::SearchReader_Destroy(&reader);
    cArray_Free(&m_array);
  }
  LoadedSearch(const LoadedSearch&) = delete;
  LoadedSearch& operator=(const LoadedSearch&) = delete;

  // Every hit of a search text.
  std::vector<kwlib::workbench::SearchHit> find(const std::u16string& text) {
    std::u16string letters;
    std::vector<kwlib::workbench::SearchHit> hits;
    kwlib::workbench::SearchReader_EnableTowns(&reader, true);
    if (!kwlib::workbench::SearchReader_SetText(&reader, text.c_str(), &letters)) return hits;
    kwlib::workbench::SearchHit hit;
    while (kwlib::workbench::SearchReader_Next(&reader, &hit)) hits.push_back(hit);
    return hits;
  }
  // The names of the hits.
  std::vector<std::u16string> names(const std::u16string& text) {
    std::vector<std::u16string> out;
    for (const kwlib::workbench::SearchHit& hit : find(text)) out.push_back(hit.name);
    return out;
  }
  std::uint32_t u32(std::size_t at) const { return platform::bytes::loadU32le(bytes.data() + at); }
  std::uint16_t u16(std::size_t at) const { return platform::bytes::loadU16le(bytes.data() + at); }

  kwlib::workbench::SearchReader reader;
  std::string bytes;
  bool loaded = false;

 private:
  cArray m_array;
};

}  // namespace searchkit
