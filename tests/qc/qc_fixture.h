#pragma once
// Packaged maps for the checker's tests, written with the packaged-map test
// kit: a clean detailed map whose catalogue keys, body lines and members a
// test changes to plant one fault, and the report of a checker run on it.

#include <string>
#include <utility>
#include <vector>

#include "qc/make_test.h"
#include "qc/test_context.h"
#include "tests/kwlib/kit/cell_kit.h"
#include "tests/kwlib/test_support.h"

namespace qctest {

namespace fs = std::filesystem;

// A kit edge through the points.
kwtest::KitEdge edge(std::vector<kwtest::KitPoint> points);
// A cell of edges, each used by one line object of its own unless listed as unused.
kwtest::KitCell edgeCell(int edges, const std::vector<int>& unused = {});
// The head of a "Router.ndx" as the export writes it, with no edges behind.
std::string routeIndex(const std::string& title, std::uint16_t version, std::uint32_t edges,
                       const std::string& localTitle = "Kit map");

class KitMap {
 public:
  // A detailed map "Kit" without faults: catalogue, members, cells (the
  // InfRouter "router.qnm", "cell1.qnm", the additional InfRouter "sub.qnm"
  // and the coverage "cover.qnm") and a route index that fits them.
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
CheckResult check(const fs::path& map);
// As check, but the map is opened from one file and tested on another put in
// its place (members the map reader would refuse to open with).
CheckResult checkReplaced(const fs::path& openWith, const fs::path& testOn);

// The lines of one section of a report (title line excluded).
std::string section(const std::string& report, const std::string& title);
// How often a text occurs.
std::size_t occurrences(const std::string& text, const std::string& part);

}  // namespace qctest
