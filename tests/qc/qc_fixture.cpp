/*
 * Builds map archives for the checker's tests and runs the checker on them. A KitMap starts with a
 * full set of catalogue keys, lines and members, a test alters them through chained calls, and
 * write() turns the result into a zip file. check() and checkReplaced() open such a file, run
 * MakeTest and return its texts as UTF-8, which section() and occurrences() then pick apart.
 * OpenedMap stops after opening, so a test can work on the context itself.
 */
#include "tests/qc/qc_fixture.h"

#include <algorithm>

#include "platform/win/codepage.h"
#include "tests/kwlib/kit/map_kit.h"
#include "tests/kwlib/zip_fixture.h"

namespace qctest {

kwtest::KitEdge edge(std::vector<kwtest::KitPoint> points) {
  kwtest::KitEdge e;
  e.vertices = std::move(points);
  return e;
}

// Edge numbers start at 1, both in the unused list and in the upper bits of a reference.
// edgeCell(3, {2}) makes three edges but only the references 1 << 8 | 2 = 258 and 3 << 8 | 2 =
// 770.
kwtest::KitCell edgeCell(int edges, const std::vector<int>& unused) {
  kwtest::KitCell kit;
  kit.window[2] = kit.window[3] = 100000;
  kwtest::KitFeature road;
  road.classCode = 1652;
  road.attributes = {{1, 1, 7}};
  kit.features = {road};
  for (int i = 1; i <= edges; ++i) {
    // An unused edge is still stored, so the numbers of the edges after it do not shift.
    kit.edges.push_back(edge({{100 * i, 100}, {100 * i + 50, 200}}));
    if (std::find(unused.begin(), unused.end(), i) == unused.end())
      kit.references.push_back({1, static_cast<std::uint32_t>(i) << 8 | 2});
  }
  return kit;
}

std::string routeIndex(const std::string& title, std::uint16_t version, std::uint32_t edges,
                       const std::string& localTitle) {
  std::string bytes = kwtest::u16Bytes(3);
  // The length before each text counts its closing NUL: "Kit" is written as 4, three characters
  // and a zero byte.
  for (const std::string& text : {title, localTitle, std::string("third")})
    bytes += kwtest::u16Bytes(static_cast<std::uint16_t>(text.size() + 1)) + text + std::string(1, '\0');
  // The edge count written here also sizes the zeroed graph below, so the two agree: 3 edges give
  // 24 * 3 + 20 = 92 bytes.
  bytes += kwtest::u16Bytes(version) + kwtest::u16Bytes(3) + kwtest::u32Bytes(50000) + kwtest::u16Bytes(1251) +
           kwtest::u32Bytes(edges) + kwtest::u32Bytes(0);
  // The graph of that many edge slots and no turns.
  return bytes + std::string(24 * std::size_t(edges) + 20, '\0');
}

addressfixture::AddressFile kitStreets() {
  addressfixture::AddressFile file;
  file.towns = {{u"Vaduz", 2, 0}, {u"Schaan", 0, 0}};
  const std::int32_t lat = kitAngle(47.15), lon = kitAngle(9.55);
  file.streets = {{u"Main Street", 0, lat, lon, {}, {}}, {u"Mill Road", 1, lat + 20000, lon + 20000, {}, {}}};
  file.streets[0].houses = {{lat, lon, "1"}, {lat + 100, lon + 100, "3"}};
  // Each street names the other by its zero-based index, and both give the same point, so the
  // crossing matches from either side.
  file.streets[0].crossings = {{1, lat + 10, lon + 10}};
  file.streets[1].crossings = {{0, lat + 10, lon + 10}};
  return file;
}

PoiSearch kitPois() {
  PoiSearch pois;
  // The attributes cover the three known layouts of putPoiAttribute (text, integer, list), and the
  // bakery has none. Region 1 is "Vaduz" in the default regions of PoiSearch.
  pois.pois = {{u"Town hall", 47.14, 9.52, 100, 1, {{1, 4, 0, u"Open daily", {}}, {2, 1, 42, u"", {}}}},
               {u"Museum", 47.16, 9.58, 200, 1, {{3, 6, 0, u"", {7, 8}}}},
               {u"Bakery", 47.2, 9.6, 300, 1, {}}};
  return pois;
}

// Some values appear twice and must agree: the titles and version among the keys are repeated in
// "Router.ndx". Since that member is built once here, a later key("#version:", "8") leaves its 7
// in place.
KitMap::KitMap() {
  m_keys = {{"#title:", "Kit"},
            {"#loctitle:", "Kit map"},
            {"#scale:", "50000"},
            {"#scamax:", "2000000"},
            {"#copyright:", "Kit makers"},
            {"#codepage:", "1251"},
            {"#version:", "7"},
            {"#subversion:", "3"},
            {"#uniqueid:", "4242"},
            {"#roadClassified:", "1"},
            {"#overviewMap:", "Overview.qnm"},
            {"#mainTown:", "Vaduz"},
            {"#roads:", "Kit.ist"},
            {"#jamStatData:", "Kit.jam"},
            {"#mapTowns:", "Kit.tnm"},
            {"#mapPoi:", "Kit.poi"},
            {"#traffSigns:", "Kit.tsg"},
            {"#speedCams:", "Kit.spc"},
            {"#coverage:", "cover.qnm"},
            {"#infRouter:", "router.qnm"},
            {"#subRouter:", "sub.qnm"}};
  m_extraHeader = {"#*pois.txt"};
  // The catalogue line carries a prefix that the member name "router.qnm" lacks. "cover.qnm" gets
  // no cell line at all; only the "#coverage:" key names it.
  cell("@*&router.qnm", {0, 0, 1});
  cell("cell1.qnm", {0, 100000, 2});
  cell("sub.qnm", {0, 0, 1});
  for (const char* name : {"Kit.jam", "Kit.tsg", "Kit.spc"}) member(name, std::string("member ") + name);
  member("address", addressMember({{1, {"1", "3"}}, {2, {"5"}}}));
  const addressfixture::Bytes streets = kitStreets().write();
  member("Kit.ist", std::string(streets.begin(), streets.end()));
  member("Kit.tnm", townSearch({u"Kit"}, {{u"Vaduz", 47.15, 9.55, 1, 0, true}, {u"Schaan", 47.2, 9.52, 1, 0, false}}));
  member("Kit.poi", kitPois().bytes());
  member("Router.ndx", routeIndex("Kit", 7, 3));
  member("router.qnm", edgeCell(2).bytes());
  member("cell1.qnm", edgeCell(2).bytes());
  member("sub.qnm", edgeCell(3).bytes());
  member("cover.qnm", edgeCell(1).bytes());
  member("pois.txt", "Name|Lat|Lon\r\nShop|47.1|9.5\r\n");
}

// The name must be spelled as stored, with "#" and colon, or a second entry is appended. A key
// that exists keeps its place in the catalogue; a new one goes last.
KitMap& KitMap::key(const std::string& key, const std::string& value) {
  for (auto& [name, text] : m_keys) {
    if (name == key) {
      text = value;
      return *this;
    }
  }
  m_keys.emplace_back(key, value);
  return *this;
}

KitMap& KitMap::dropKey(const std::string& key) {
  std::erase_if(m_keys, [&](const auto& entry) { return entry.first == key; });
  return *this;
}

KitMap& KitMap::cell(const std::string& name, const std::vector<unsigned>& integers) {
  kwtest::CatalogText line;
  line.cell(name, 47.3, 9.4, 47.0, 9.7, integers);
  std::string text = line.text();
  // Body lines are stored without their ending because catalogText() passes each of them through
  // line().
  text.resize(text.size() - 2);  // without its CR LF
  return bodyLine(text);
}

// Dropping the old entry first keeps names unique in the archive. A replaced member moves to the
// end of the member order.
KitMap& KitMap::member(const std::string& name, const std::string& bytes) {
  dropMember(name);
  m_members.emplace_back(name, bytes);
  return *this;
}

// An absent name changes nothing. Dropping "Catalog" only removes a test's own version, after
// which write() generates the text again.
KitMap& KitMap::dropMember(const std::string& name) {
  std::erase_if(m_members, [&](const auto& entry) { return entry.first == name; });
  return *this;
}

std::string KitMap::catalogText() const {
  kwtest::CatalogText text;
  for (const auto& [key, value] : m_keys) text.key(key, value);
  for (const std::string& line : m_extraHeader) text.line(line);
  // These numbers are fixed and use the same box as cell(), so changing "#scale:" through key()
  // does not reach them.
  text.extent(47.3, 9.4, 47.0, 9.7, 47.15, 9.55, 50000);
  for (const std::string& line : m_body) text.line(line);
  return text.text();
}

fs::path KitMap::write(const fs::path& folder, const std::string& fileName) const {
  std::vector<std::pair<std::string, std::string>> members;
  const bool ownCatalog =
      std::any_of(m_members.begin(), m_members.end(), [](const auto& m) { return m.first == "Catalog"; });
  if (!ownCatalog) members.emplace_back("Catalog", catalogText());
  members.insert(members.end(), m_members.begin(), m_members.end());
  const fs::path path = folder / fileName;
  fs::create_directories(path.parent_path());
  fs::remove(path);
  kwtest::makeZip(path.string(), members);
  return path;
}

namespace {

// Cuts at the first NUL; without one, find() gives npos and the whole text is kept.
std::string utf8(const std::u16string& text) { return platform::win::utf16ToUtf8(text.substr(0, text.find(u'\0'))); }

// A map that cannot be opened gives the default result, with produced false and empty texts. With
// testOn set, the file at openWith is overwritten for good.
CheckResult runCheck(const fs::path& openWith, const fs::path* testOn, std::shared_ptr<FakeResources> resources) {
  CheckResult result;
  qc::CheckedMapSet maps;
  const std::int32_t index = maps.add(openWith.string().c_str());
  qc::QnmMap* map = maps.map(index);
  if (!map) return result;
  if (testOn) {
    // The reader has to let go of the file before the copy, since Windows may refuse to overwrite
    // a file that is open.
    map->CloseReader();
    fs::copy_file(*testOn, openWith, fs::copy_options::overwrite_existing);
  }
  qc::TestContext context("QNM_QC");
  // Each load hands out a new copy of the test's resources; a null pointer plays the part of a
  // resource file that fails to load.
  context.loadResources = [resources](const std::string&) -> std::unique_ptr<qc::CheckerResources> {
    if (!resources) return nullptr;
    return std::make_unique<FakeResources>(*resources);
  };
  result.produced = qc::MakeTest(context, map, index);
  result.report = utf8(context.report());
  result.poiList = utf8(context.poiList());
  result.townList = utf8(context.townList());
  return result;
}

}  // namespace

OpenedMap::OpenedMap(const fs::path& map) {
  const std::int32_t index = m_maps.add(map.string().c_str());
  // The context gets a pointer obtained from m_maps. That member is declared before m_context and
  // so is destroyed after it; keep this order.
  m_context.setMap(m_maps.map(index), index);
  m_context.loadResources = [](const std::string&) { return std::make_unique<FakeResources>(); };
}

std::string OpenedMap::report() { return utf8(m_context.report()); }
std::string OpenedMap::poiList() { return utf8(m_context.poiList()); }
std::string OpenedMap::townList() { return utf8(m_context.townList()); }

CheckResult check(const fs::path& map) { return runCheck(map, nullptr, std::make_shared<FakeResources>()); }
CheckResult check(const fs::path& map, std::shared_ptr<FakeResources> resources) {
  return runCheck(map, nullptr, std::move(resources));
}
CheckResult checkReplaced(const fs::path& openWith, const fs::path& testOn) {
  return runCheck(openWith, &testOn, std::make_shared<FakeResources>());
}

// A missing section returns a marker text, so it cannot be confused with an empty one, which
// returns "".
std::string section(const std::string& report, const std::string& title) {
  const std::string head = "\t" + title + " ->\r\n";
  const std::size_t start = report.find(head);
  if (start == std::string::npos) return "<no section " + title + ">";
  // Up to the next title line ("\t", no second tab, " ->") or the end, less
  // the section's closing empty line.
  const std::size_t body = start + head.size();
  std::size_t end = report.size();
  // The search finds line breaks followed by a tab, so at + 2 is the start of the line being
  // tested. In an empty section the closing empty line sits at body, the next title follows it,
  // and the text becomes "\r\n", which the final trim reduces to "".
  for (std::size_t at = report.find("\r\n\t", body); at != std::string::npos; at = report.find("\r\n\t", at + 2)) {
    const std::size_t lineEnd = report.find("\r\n", at + 2);
    if (report[at + 3] != '\t' && lineEnd != std::string::npos && report.compare(lineEnd - 3, 3, " ->") == 0) {
      end = at + 2;
      break;
    }
  }
  std::string lines = report.substr(body, end - body);
  // Only one line break is removed, so the last real line keeps its own.
  if (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0) lines.resize(lines.size() - 2);
  return lines;
}

// Matches do not overlap: "aa" occurs once in "aaa". The part must not be empty, because the
// search advances by its length.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

}  // namespace qctest
