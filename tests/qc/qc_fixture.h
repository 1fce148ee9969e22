#pragma once
// Packaged maps for the checker's tests, written with the packaged-map test
// kit: a clean detailed map whose catalogue keys, body lines and members a
// test changes to plant one fault, and the report of a checker run on it.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qc/make_test.h"
#include "qc/run.h"
#include "qc/test_context.h"
#include "qc/resources.h"
#include "tests/qc/search_kit.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/workbench/address_file_fixture.h"
#include "tests/kwlib/test_support.h"

namespace qctest {

namespace fs = std::filesystem;

// A kit edge through the points.
kwtest::KitEdge edge(std::vector<kwtest::KitPoint> points);
// A cell of edges, each used by one line object of its own unless listed as unused.
kwtest::KitCell edgeCell(int edges, const std::vector<int>& unused = {});
// A "Router.ndx" as the export writes it: the head, then a graph of as many
// edge slots and no turns, all zero.
std::string routeIndex(const std::string& title, std::uint16_t version, std::uint32_t edges,
                       const std::string& localTitle = "Kit map");

// The kit map's street search: "Main Street" (Vaduz, the map's own town,
// houses 1 and 3) and "Mill Road" (Schaan), crossing each other near the
// map's centre.
addressfixture::AddressFile kitStreets();

// A resource catalogue of the tests: POI dictionaries by topic and named
// resources.
class FakeResources : public qc::CheckerResources {
 public:
  std::map<std::u16string, std::set<std::uint32_t>> dictionaries{{u"GeneralPOI", {100, 200, 300}}};
  std::map<std::string, std::u16string> resources;

  bool selectDictionary(std::u16string_view topic) override {
    const auto it = dictionaries.find(std::u16string(topic));
    m_selected = it == dictionaries.end() ? nullptr : &it->second;
    return m_selected != nullptr;
  }
  bool knowsPoiCode(std::uint32_t code) const override { return m_selected && m_selected->count(code) > 0; }
  bool findResource(const char* name, std::u16string* value) const override {
    const auto it = resources.find(name);
    if (it == resources.end()) return false;
    *value = it->second;
    return true;
  }

 private:
  const std::set<std::uint32_t>* m_selected = nullptr;
};

class KitMap {
 public:
  // A detailed map "Kit" without faults: catalogue, members, cells (the
  // InfRouter "router.qnm", "cell1.qnm", the additional InfRouter "sub.qnm"
  // and the coverage "cover.qnm"), a route index that fits them, the member
  // "address", the street search "Kit.ist", the town search "Kit.tnm" and the
  // POI search "Kit.poi" (codes the default resources know).
  KitMap();

  KitMap& key(const std::string& key, const std::string& value);  // sets or adds "#key:value"
  KitMap& dropKey(const std::string& key);
  KitMap& headerLine(const std::string& line) { return push(m_extraHeader, line); }
  // Drops the "#*" lines and every other line added to the header.
  KitMap& clearHeaderLines() {
    m_extraHeader.clear();
    return *this;
  }
  KitMap& bodyLine(const std::string& line) { return push(m_body, line); }
  // A cell line with the kit's numbers (box and scales given or defaults).
  KitMap& cell(const std::string& name, const std::vector<unsigned>& integers = {0, 0, 0});
  KitMap& member(const std::string& name, const std::string& bytes);
  KitMap& dropMember(const std::string& name);
  KitMap& clearBody() {
    m_body.clear();
    return *this;
  }

  std::string catalogText() const;
  // Writes the map as a zip archive; the "Catalog" member is the catalogue
  // text unless a member of that name was given.
  fs::path write(const fs::path& folder, const std::string& fileName = "Kit.qnm") const;

 private:
  KitMap& push(std::vector<std::string>& lines, const std::string& line) {
    lines.push_back(line);
    return *this;
  }
  std::vector<std::pair<std::string, std::string>> m_keys;
  std::vector<std::string> m_extraHeader;
  std::vector<std::string> m_body;
  std::vector<std::pair<std::string, std::string>> m_members;
};

// The report of MakeTest (UTF-8), and whether it was produced.
struct CheckResult {
  bool produced = false;
  std::string report;
  std::string poiList;
  std::string townList;
};
// Resources: what the loader gives for "Resources.rsr" (null: it cannot be
// loaded); by default a FakeResources.
CheckResult check(const fs::path& map);
CheckResult check(const fs::path& map, std::shared_ptr<FakeResources> resources);
// As check, but the map is opened from one file and tested on another put in
// its place (members the map reader would refuse to open with).
CheckResult checkReplaced(const fs::path& openWith, const fs::path& testOn);
// The kit map's POI search: three POIs of the codes 100, 200 and 300.
PoiSearch kitPois();

// A kit map opened through a map set into a test context, for driving one
// section directly.
class OpenedMap {
 public:
  explicit OpenedMap(const fs::path& map);
  qc::TestContext& context() { return m_context; }
  // The report so far, as UTF-8.
  std::string report();
  std::string poiList();
  std::string townList();

 private:
  qc::CheckedMapSet m_maps;
  qc::TestContext m_context{"QNM_QC"};
};

// The lines of one section of a report (title line excluded).
std::string section(const std::string& report, const std::string& title);
// How often a text occurs.
std::size_t occurrences(const std::string& text, const std::string& part);

}  // namespace qctest
