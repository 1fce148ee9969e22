/*
 * Writes the roads, turn restrictions and address names of a city plan chart as a Polish text map.
 * WritePolishMap drives one PolishWriter through passes whose order matters, because each leaves
 * state for later ones. The level pass finds the top level, the descriptor row and the code page
 * before any text is written. The address pass builds the sorted lists in which road blocks look
 * up their city number, and the restriction pass collects the nodes for which road edges must
 * write node lines. Output of all passes goes through a single TextOut, and the result is 1 only
 * after its commit.
 */
#include "import/polish/polish_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/geo_point.h"
#include "import/chart_queries.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection_ops.h"

namespace {
constexpr std::size_t kWriterTextBuffer = 512;
constexpr std::size_t kWriterLevelValuesMax = 255;
// This is 180 / pi; the projection gives radians and the file takes degrees.
constexpr double kWriterRadiansToDegrees = 57.29577951308232;

// Type code and route class of a road by its class (17508) and marker (1697).
std::pair<unsigned, int> roadType(std::optional<double> roadClass, std::int32_t marker) {
  // A road without a class gets type 0 and route class 0, as does a class not listed. The marker
  // only matters for classes 2 and 3: class 3 with marker 21 gives type 0x9 and route class 4,
  // with an unlisted marker 0x6 and 0. roadBlock replaces the route class when the object has one
  // of its own.
  if (!roadClass) return {0x0, 0};
  switch (static_cast<int>(*roadClass)) {
    case 1: return {0x4, 2};
    case 2: return marker == 6 ? std::make_pair(0x43u, 2) : std::make_pair(0x5u, 2);
    case 3:
      if (marker == 1) return {0xC, 1};
      if (marker == 3) return {0x8, 4};
      if (marker == 21) return {0x9, 4};
      return {0x6, 0};
    case 4: return {0x6, 0};
    case 5: return {0x7, 0};
    case 6: case 14: return {0x48, 0};
    case 7: return {0x16, 0};
    case 9: return {0x1, 4};
    case 10: return {0x2, 3};
    case 11: return {0xB, 2};
    case 12: case 13: return {0xA, 0};
    case 15: return {0x47, 0};
    case 16: return {0x4, 0};
    case 17: return {0x3, 0};
    case 18: return {0x49, 0};
    default: return {0x0, 0};
  }
}

std::string trimmed(std::string text) {
  // Only blanks and tabs are cut. Text made of nothing else must return here, since substr would
  // throw when given npos as its start.
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The list must have been through sortUnique, as this is a binary search. The result counts from
// 1, like the numbers in the address tables, and 0 means not found: in A, B, D the text B gives 2,
// while C lands on D, differs and gives 0.
std::int32_t positionIn(const std::vector<std::string>& sorted, const std::string& text) {
  const auto at = std::lower_bound(sorted.begin(), sorted.end(), text);
  return at != sorted.end() && *at == text ? static_cast<std::int32_t>(at - sorted.begin()) + 1 : 0;
}

void sortUnique(std::vector<std::string>& list) {
  // std::unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

// The file's text with CR LF line ends, written to a temporary file beside
// the target that replaces it only when everything was written.
class TextOut {
 public:
  // A writer dropped before commit leaves no temporary file behind. After a successful commit both
  // the file and the name are cleared, and nothing is left to do.
  ~TextOut() { discard(); }
  // False when the temporary file cannot be made.
  bool open(const std::string& path) {
    m_target = path;
    const std::filesystem::path target(path);
    // The name lies in the target's own directory so that the later rename stays within one file
    // system. mkstemp writes the final letters over the X's in place, so m_temporary then holds
    // the real name.
    m_temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(m_temporary.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; the map gets the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    m_file = fdopen(fd, "wb");
    // Once fdopen succeeds, closing m_file also closes fd; only when it fails must fd be closed
    // here.
    if (!m_file) close(fd);
    return m_file != nullptr;
  }
  // Callers end lines with a bare line feed, and the CR is added here. Nothing is returned on a
  // short write; commit looks at m_failed instead.
  void put(const std::string& text) {
    m_buffer.clear();
    for (const char c : text) {
      if (c == '\n') m_buffer += '\r';
      m_buffer += c;
    }
    if (m_file && std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size()) m_failed = true;
  }
  // Closes and renames into place; false (the old file kept) on any failure.
  bool commit() {
    if (!m_file) return false;
    // fclose writes out what is still buffered, so a full disk may show up only here, and its
    // result counts like that of any write. m_file is cleared next so that discard cannot close it
    // a second time.
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    std::error_code error;
    if (closed && !m_failed) std::filesystem::rename(m_temporary, m_target, error);
    if (!closed || m_failed || error) {
      std::filesystem::remove(m_temporary, error);
      return false;
    }
    // The temporary name no longer exists after the rename, so discard must not try to remove it.
    m_temporary.clear();
    return true;
  }
  void discard() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    // The error_code form of remove does not throw on a file system error, which matters because
    // the destructor runs this too. Calling discard twice does no harm.
    std::error_code error;
    if (!m_temporary.empty()) std::filesystem::remove(m_temporary, error);
    m_temporary.clear();
  }

 private:
  std::string m_target;
  std::string m_temporary;
  std::FILE* m_file = nullptr;
  std::string m_buffer;
  // Once set it stays set, so a single failed write makes commit keep the old file even if later
  // writes succeed.
  bool m_failed = false;
};

// The job and toGeo are held by reference and the chart by pointer, so all three must outlive the
// writer.
class PolishWriter {
 public:
  PolishWriter(ConversionJob& job, _chart_* chart, const PolishChartToGeo& toGeo)
      : m_job(job), m_chart(chart), m_table(chart->featureTable), m_toGeo(toGeo) {}

  // The other methods read dictionary 0 and use city_plan codes throughout, so exactly one
  // dictionary with that identifier is required. A null feature table also fails here.
  bool checkDictionary() const {
    return m_table && m_table->dictionaryCount == 1 &&
           Dict_GetVersion(ch_ChartDictionary(m_table, 0)) == city_plan::kDictionaryId;
  }
  // Pass 1; false with the message box text when the levels cannot be written.
  bool collectLevels(std::string& problem);
  void writeHeader(const std::string& version);
  void writeAddressTables();
  void writeRestrictions();
  void writeRoads();
  TextOut& out() { return m_out; }

 private:
  ChFeature* feature(std::int32_t row) const { return ch_FeatureAt(m_table, row); }
  // Rows of the table may be free; each loop over the rows tests this before it reads the feature.
  bool live(std::int32_t row) const { return !ch_IsRowFree(m_table, row); }
  std::optional<double> number(std::int32_t row, std::int32_t code) const { return ConvNumberAttr(feature(row), code); }
  // The text comes back in m_codePage, which collectLevels may change, so that pass has to run
  // before any text is fetched for output. An attribute that cannot be read gives no value rather
  // than an empty text.
  std::optional<std::string> text(std::int32_t row, std::int32_t code) const {
    char buffer[kWriterTextBuffer];
    const DictHandle* dictionary = ch_ChartDictionary(m_table, 0);
    if (!GetObjAttrTextCP(m_codePage, m_table, feature(row), dictionary, code, buffer, sizeof buffer))
      return std::nullopt;
    return std::string(buffer);
  }
  // An object without a level compares unequal to any number and is therefore not on the top
  // level.
  bool onTopLevel(std::int32_t row) const {
    return number(row, city_plan::kAttrLevelBits) == static_cast<double>(m_level0);
  }
  void step() { ConvProgressStep(m_job); }
  // Address tables and road blocks both take their keys from here, so equal addresses give equal
  // keys. Absent parts stay empty but keep their bars: country A and city C without a region give
  // "A||C".
  std::string address(std::int32_t row, std::string& country, std::string& region, std::string& city) const {
    country = trimmed(text(row, city_plan::kAttrCountryName).value_or(""));
    region = trimmed(text(row, city_plan::kAttrRegionName).value_or(""));
    city = trimmed(text(row, city_plan::kAttrCityName).value_or(""));
    return country + "|" + region + "|" + city;
  }
  std::string point(_xy_ p) const {
    double lat = 0, lon = 0;
    if (!m_toGeo(p, lat, lon)) lat = lon = 0;
    // One step of the last digit is about 1.1 m of latitude with five decimals and 0.11 m with
    // six. writeEdge compares these texts, so the rounding also decides which neighbouring
    // vertices count as equal.
    return ConvFormat(m_level0 < 25 ? "(%.5f,%.5f)" : "(%.6f,%.6f)", lat, lon);
  }
  std::string roadBlock(std::int32_t row);
  void writeEdge(const std::string& block, std::int32_t signedEdge, bool against);

  ConversionJob& m_job;
  _chart_* m_chart;
  ChFeatureTable* m_table;
  const PolishChartToGeo& m_toGeo;
  TextOut m_out;
  // The ANSI page holds while there is no descriptor. A descriptor that names no page sets this to
  // 0, and the header then prints the actual number of the ANSI page.
  std::uint32_t m_codePage = kConvAnsiCodePage;
  std::int32_t m_descriptor = -1;
  std::int32_t m_level0 = 0;
  std::int32_t m_roads = 0;
  // Half a metre in chart units; writeEdge warns about edges smaller than this in both directions.
  std::int32_t m_shortEdge = 0;
  std::vector<std::string> m_countries, m_regions, m_cities;
  // Filled by writeRestrictions and read by writeEdge, so restrictions have to be written before
  // roads.
  std::set<std::int32_t> m_restrictionNodes;
};

bool PolishWriter::collectLevels(std::string& problem) {
  // The set keeps each level value once and in order, which gives both the number of distinct
  // values and, as its last element, the top level.
  std::set<std::int32_t> levels;
  for (std::int32_t row = 0; row < chart::model::FeatureRows(m_table).rowCount(); ++row) {
    if (!live(row)) continue;
    step();
    const auto level = number(row, city_plan::kAttrLevelBits);
    if (!level) continue;
    levels.insert(static_cast<std::int32_t>(*level));
    if (ch_GetFeatureCode(feature(row)) == city_plan::kClassRoad) ++m_roads;
    if (m_descriptor < 0 && ch_GetFeatureCode(feature(row)) == city_plan::kClassMapDescriptor) m_descriptor = row;
  }
  // The first loop passes over objects without a level before it looks at their class. This one
  // finds a descriptor among them, and does not run when the first loop already found one.
  for (std::int32_t row = 0; m_descriptor < 0 && row < chart::model::FeatureRows(m_table).rowCount(); ++row)
    if (live(row) && ch_GetFeatureCode(feature(row)) == city_plan::kClassMapDescriptor) m_descriptor = row;
  if (levels.size() > kWriterLevelValuesMax) {
    problem = "Too many SCALVL values";
    return false;
  }
  if (levels.empty()) {
    problem = "No SCALVL values: no object has a level (attribute 1703)";
    return false;
  }
  m_level0 = *levels.rbegin();
  const GeodProjection& projection = *m_chart->projection;
  // With 100 units per mm at a scale of 10000 this is 100 * 1000 / 10000 = 10 units per metre, and
  // the short edge limit becomes 5. A scale of 0 or less makes the limit 0, so no edge is reported
  // as short.
  const double unitsPerMetre = projection.scale > 0 ? projection.unitsPerMm * 1000.0 / projection.scale : 0;
  m_shortEdge = static_cast<std::int32_t>(std::lround(0.5 * unitsPerMetre));
  if (m_descriptor >= 0) {
    // The attribute holds a position in the dictionary's value list counted from 1, not the page
    // itself. The code of the value at that position is a decimal text, which is parsed as the
    // page number.
    const auto position = number(m_descriptor, city_plan::kAttrCodePageOfSource);
    const DictHandle* dictionary = ch_ChartDictionary(m_table, 0);
    const char* page =
        position && *position >= 1
            ? Dict_GetValueCode(static_cast<int>(*position) - 1,
                                Dict_AttrItemByCode(city_plan::kAttrCodePageOfSource, dictionary), dictionary)
            : nullptr;
    m_codePage = page ? static_cast<std::uint32_t>(std::strtoul(page, nullptr, 10)) : 0;
  }
  return true;
}

void PolishWriter::writeHeader(const std::string& version) {
  m_out.put(ConvFormat("; Generated by Halvern %s\n[IMG ID]\n", version.c_str()));
  const std::int32_t d = m_descriptor;
  // An attribute that is absent leaves out its whole line instead of writing an empty value.
  const auto textLine = [&](const char* key, std::int32_t code) {
    if (const auto value = text(d, code)) m_out.put(ConvFormat("%s=%s\n", key, value->c_str()));
  };
  const auto numberLine = [&](const char* key, std::int32_t code) {
    if (const auto value = number(d, code)) m_out.put(ConvFormat("%s=%d\n", key, static_cast<int>(*value)));
  };
  std::optional<double> level1;
  if (d >= 0) {
    // Texts are written in the descriptor's page, the ANSI page when it names
    // none; the file says which, so that no reader has to guess.
    m_out.put(ConvFormat("CodePage=%u\n", m_codePage != 0 ? m_codePage : platform::win::ansiCodePage()));
    textLine("Name", city_plan::kAttrNameOfLineOrArea);
    textLine("LocalName", city_plan::kAttrSecondName);
    textLine("Copyright", city_plan::kAttrDataSource);
    textLine("Country", city_plan::kAttrCountryOfMap);
    numberLine("ID", city_plan::kAttrMapIdentifier);
  }
  if (m_roads > 0) m_out.put("Routing=Y\n");
  if (d >= 0) {
    numberLine("Version", city_plan::kAttrMapVersion);
    numberLine("VersionSub", city_plan::kAttrMapSubVersion);
    textLine("MainTown", city_plan::kAttrMainTown);
    textLine("OverviewMap", city_plan::kAttrOverviewMap);
    level1 = number(d, city_plan::kAttrExtraLevel);
  }
  // Level1 falls back to two less than Level0, so 24 is followed by 22.
  m_out.put(ConvFormat("Levels=2\nLevel0=%d\nLevel1=%d\n", m_level0,
                       level1 ? static_cast<int>(*level1) : m_level0 - 2));
  if (d >= 0) {
    if (number(d, city_plan::kAttrMapKind) == 1.0) m_out.put("RegionMap=1\n");
    if (number(d, city_plan::kAttrLiteMap) == 1.0) m_out.put("Lite=1\n");
    if (number(d, city_plan::kAttrLeftHandTraffic) == 1.0) m_out.put("LeftSideTraffic=Y\n");
    const auto lat = number(d, city_plan::kAttrPointOfViewLatitude),
               lon = number(d, city_plan::kAttrPointOfViewLongitude);
    if (lat && lon) m_out.put(ConvFormat("PointView=(%f,%f)\n", *lat, *lon));
  }
  m_out.put("[END-IMG ID]\n\n");
}

void PolishWriter::writeAddressTables() {
  // Objects of every class add their address here, not only roads. Each region and city is stored
  // with its parents in front, so that one city name in two regions gives two entries. Empty parts
  // are stored as well, which lets the parent of every entry be looked up in its own list.
  for (std::int32_t row = 0; row < chart::model::FeatureRows(m_table).rowCount(); ++row) {
    if (!live(row)) continue;
    step();
    std::string country, region, city;
    address(row, country, region, city);
    if (country.empty() && region.empty() && city.empty()) continue;
    m_countries.push_back(country);
    m_regions.push_back(country + "|" + region);
    m_cities.push_back(country + "|" + region + "|" + city);
  }
  // All three lists must be in their final order before the first line is written, since a
  // position in a list is the number written to the file.
  sortUnique(m_countries);
  sortUnique(m_regions);
  sortUnique(m_cities);
  if (!m_countries.empty()) {
    m_out.put("[Countries]\n");
    for (std::size_t i = 0; i < m_countries.size(); ++i)
      m_out.put(ConvFormat("Country%d=%s\n", static_cast<int>(i + 1), m_countries[i].c_str()));
    m_out.put("[END-Countries]\n\n");
  }
  if (!m_regions.empty()) {
    m_out.put("[Regions]\n");
    for (std::size_t i = 0; i < m_regions.size(); ++i) {
      const std::size_t bar = m_regions[i].find('|');
      const int n = static_cast<int>(i + 1);
      const std::string name = m_regions[i].substr(bar + 1);
      m_out.put(ConvFormat("Region%d=%s\n", n, name.c_str()));
      const std::int32_t country = positionIn(m_countries, m_regions[i].substr(0, bar));
      if (country > 0) m_out.put(ConvFormat("CountryIdx%d=%d\n", n, country));
      else
        ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kAddress,
                   ConvFormat("cannot find CountryIdx for Region%d=%s", n, name.c_str()));
    }
    m_out.put("[END-Regions]\n\n");
  }
  if (!m_cities.empty()) {
    m_out.put("[Cities]\n");
    for (std::size_t i = 0; i < m_cities.size(); ++i) {
      // The region key in front of the city contains a bar itself, so the split is at the last
      // bar: "A|B|C" gives city C and region key "A|B". A region entry is split at its first bar
      // instead.
      const std::size_t bar = m_cities[i].rfind('|');
      const int n = static_cast<int>(i + 1);
      const std::string name = m_cities[i].substr(bar + 1);
      m_out.put(ConvFormat("City%d=%s\n", n, name.c_str()));
      const std::int32_t region = positionIn(m_regions, m_cities[i].substr(0, bar));
      if (region > 0) m_out.put(ConvFormat("RegionIdx%d=%d\n", n, region));
      else
        ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kAddress,
                   ConvFormat("cannot find RegionIdx for City%d=%s", n, name.c_str()));
    }
    m_out.put("[END-Cities]\n\n");
  }
}

void PolishWriter::writeRestrictions() {
  const chart::model::EdgeTable edges = chart::model::Elements(&m_chart->topology).edges();
  // The sign of an edge number gives the direction of travel. For -7 the way starts at the end
  // node of edge 7 and leaves at its begin node.
  const auto from = [&](std::int32_t e) { return e > 0 ? edges[e].beginNode() : edges[-e].endNode(); };
  const auto to = [&](std::int32_t e) { return e > 0 ? edges[e].endNode() : edges[-e].beginNode(); };
  for (std::int32_t row = 0; row < chart::model::FeatureRows(m_table).rowCount(); ++row) {
    if (!live(row)) continue;
    step();
    if (ch_GetFeatureCode(feature(row)) != city_plan::kClassTurnRestriction || !onTopLevel(row)) continue;
    const std::vector<std::int32_t> line = ConvLineObjectEdges(m_chart, row);
    if (line.empty()) continue;
    // A restriction is written only for a pair of edges: the one driven in on and the one driven
    // out on.
    if (line.size() != 2) {
      ConvReport(
          m_job, ConvSeverity::kWarning, ConvCode::kObject,
          ConvFormat("No Passage #%d ignored because of edges number: %d", row + 1, static_cast<int>(line.size())));
      continue;
    }
    const std::int32_t f = from(line[0]), v = to(line[0]), t = to(line[1]);
    if (from(line[1]) != v) {
      ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kObject,
                 ConvFormat("No Passage #%d ignored: unclosed", row + 1));
      continue;
    }
    m_restrictionNodes.insert({f, v, t});
    // The roads are named by edge number without sign, the same number writeEdge puts out as
    // RoadID; this is what ties the two sections together.
    m_out.put(ConvFormat("[Restrict]\nNod=%d\nTraffPoints=%d,%d,%d\nTraffRoads=%d,%d\n[END-Restrict]\n\n", v, f, v, t,
                         std::abs(line[0]), std::abs(line[1])));
  }
}

// Builds the part that all edges of one road share. It is left without an end header, because
// writeEdge adds the edge's own lines and closes the section.
std::string PolishWriter::roadBlock(std::int32_t row) {
  const auto roadClass = number(row, city_plan::kAttrRoadClass);
  const auto marker = static_cast<std::int32_t>(number(row, city_plan::kAttrFormOfWay).value_or(0));
  auto [type, routeClass] = roadType(roadClass, marker);
  // The attribute counts from 1 and the file from 0, so a stored 3 is written as 2.
  if (const auto given = number(row, city_plan::kAttrRouteClass1)) routeClass = static_cast<int>(*given) - 1;
  std::string block = ConvFormat("[POLYLINE]\nType=0x%X\n", type);
  if (roadClass) block += ConvFormat("KWRoadClass=%d\n", static_cast<int>(*roadClass));
  if (marker != 0) block += ConvFormat("KWRoadMarker=%d\n", marker);
  if (const auto speed = number(row, city_plan::kAttrSpeed))
    block += ConvFormat("KWRoadSpeed=%d\n", static_cast<int>(*speed));
  if (const auto label = text(row, city_plan::kAttrNameOfLineOrArea)) block += "Label=" + *label + "\n";
  if (const auto street = text(row, city_plan::kAttrStreetName)) block += "StreetDesc=" + *street + "\n";
  std::string country, region, city;
  const std::string key = address(row, country, region, city);
  if (!country.empty() || !region.empty() || !city.empty()) {
    // The key is found only if writeAddressTables has already run. Otherwise the names themselves
    // are written in place of the number, so the address is not lost.
    if (const std::int32_t index = positionIn(m_cities, key)) {
      block += ConvFormat("CityIdx=%d\n", index);
    } else {
      ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kAddress,
                 ConvFormat("cannot find CityIdx for Street[%d]", row + 1));
      if (!city.empty()) block += "CityName=" + city + "\n";
      if (!region.empty()) block += "RegionName=" + region + "\n";
      if (!country.empty()) block += "CountryName=" + country + "\n";
    }
  }
  const auto oneWay = static_cast<std::int32_t>(number(row, city_plan::kAttrOneWay).value_or(0));
  // Both one-way directions give the same indicator. For value 2 writeRoads has the points written
  // in reverse order, so that the line runs the way traffic does.
  if (oneWay != 0) block += "DirIndicator=1\n";
  std::uint32_t flags = 0;
  for (const std::uint16_t v : ConvListAttr(feature(row), city_plan::kAttrAccessRestrictions))
    if (v == 3) flags |= 512;
  // Indexed by the attribute's value, with entry 0 unused; values outside 1 to 8 are skipped
  // before the lookup. Values 1 and 7 give 16 + 8 = 24, which the loop over the bits below writes
  // as ,0,1,1,0,0,0,0,0.
  static constexpr std::uint32_t kFlagOfValue[] = {0, 16, 32, 64, 128, 256, 512, 8, 4};
  for (const std::uint16_t v : ConvListAttr(feature(row), city_plan::kAttrRouteFlags))
    if (v >= 1 && v <= 8) flags |= kFlagOfValue[v];
  // The class is stored from 1 and written from 0; a missing one counts as 8 and is written as 7.
  const auto speedClass = static_cast<int>(number(row, city_plan::kAttrSpeedClass1).value_or(8)) - 1;
  block += ConvFormat("RouteParam=%d,%d,%d,0", speedClass, routeClass, oneWay != 0 ? 1 : 0);
  for (std::uint32_t bit = 4; bit <= 512; bit <<= 1) block += (flags & bit) ? ",1" : ",0";
  return block + "\n";
}

void PolishWriter::writeEdge(const std::string& block, std::int32_t signedEdge, bool against) {
  const std::int32_t index = std::abs(signedEdge);
  const chart::model::EdgeRow edge = chart::model::Elements(&m_chart->topology).edges()[index];
  const ChExtent& box = edge.box();
  m_out.put(block);
  m_out.put(ConvFormat("RoadID=%d\nData0=", index));
  // The edge is only reported when it is short in both directions; it is still written.
  if (box.xmax - box.xmin < m_shortEdge && box.ymax - box.ymin < m_shortEdge)
    ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kObject,
               ConvFormat("road edge #%d is too short and may be damaged", index));
  // Reversed when exactly one of the two holds. An edge that the road already runs through
  // backwards, on a road open only against its line, comes out in its stored order again.
  const bool reversed = (signedEdge < 0) != against;
  const std::span<const _xy_> vertices = edge.vertices();
  const std::int32_t n = edge.vertexCount();
  const auto vertex = [&](std::int32_t i) { return vertices[static_cast<std::size_t>(reversed ? n - 1 - i : i)]; };
  std::string previous = point(vertex(0));
  m_out.put(previous);
  // Index of the last point written to Data0, counted from 0. Skipped vertices do not raise it, so
  // Nod2 can use it as its point number.
  std::int32_t lastWritten = 0;
  for (std::int32_t i = 1; i < n; ++i) {
    const std::string text = point(vertex(i));
    // A vertex that rounds to the same text as the one before is left out, except for the last
    // when nothing else followed the first. The texts A, A, B, B become A, B, while A, A, A
    // becomes A, A, so an edge of two or more vertices keeps at least two points.
    if (text == previous && !(i == n - 1 && lastWritten == 0)) continue;
    m_out.put("," + text);
    previous = text;
    ++lastWritten;
  }
  m_out.put("\n");
  // The nodes are swapped along with the vertices, so Nod1 belongs to the first point written and
  // Nod2 to the last.
  const std::int32_t first = reversed ? edge.endNode() : edge.beginNode();
  const std::int32_t last = reversed ? edge.beginNode() : edge.endNode();
  // One end in a restriction is enough for both node lines to be written.
  if (m_restrictionNodes.count(first) || m_restrictionNodes.count(last)) {
    m_out.put(ConvFormat("Nod1=0,%d,0\n", first));
    m_out.put(ConvFormat("Nod2=%d,%d,0\n", lastWritten, last));
  }
  if (edge.is3D()) {
    const std::span<const std::int32_t> z = edge.depths();
    std::string heights = ConvFormat("KWHLevel0=%d", z[0]);
    for (std::int32_t i = 1; i < n; ++i) heights += ConvFormat(",%d", z[i]);
    m_out.put(heights + "\n");
    ConvReport(m_job, ConvSeverity::kWarning, ConvCode::kObject,
               ConvFormat("road edge #%d saves heights as extra attribute", index));
  }
  m_out.put("[END]\n\n");
}

void PolishWriter::writeRoads() {
  for (std::int32_t row = 0; row < chart::model::FeatureRows(m_table).rowCount(); ++row) {
    if (!live(row)) continue;
    step();
    if (ch_GetFeatureCode(feature(row)) != city_plan::kClassRoad || !onTopLevel(row)) continue;
    const std::vector<std::int32_t> line = ConvLineObjectEdges(m_chart, row);
    if (line.empty()) continue;
    // The block is built once per road and repeated for each of its edges, which become separate
    // sections with their own RoadID.
    const std::string block = roadBlock(row);
    const bool against = number(row, city_plan::kAttrOneWay) == 2.0;
    for (const std::int32_t edge : line) writeEdge(block, edge, against);
  }
}

// Drops blanks and turns commas into points: "1, 2, 3" becomes "1.2.3".
std::string versionInFile(const std::string& version) {
  std::string text;
  for (const char c : version) {
    if (c == ' ') continue;
    text += c == ',' ? '.' : c;
  }
  return text;
}

}  // namespace

PolishChartToGeo PolishChartProjection(const _chart_* chart) {
  // The function keeps only the pointer, so the chart must live as long as the function is used.
  // When the conversion fails, lat and lon are left untouched.
  return [chart](_xy_ point, double& lat, double& lon) {
    GeodGeoPoint geo;
    if (!ConvChartToGeoPoint(chart, point, geo)) return false;
    lat = geo.lat * kWriterRadiansToDegrees;
    lon = geo.lon * kWriterRadiansToDegrees;
    return true;
  };
}

int WritePolishMap(ConversionJob& job, _chart_* chart, const char* path, const PolishChartToGeo& toGeo,
                   const PolishMessageBox& messageBox, const std::string& version) {
  const auto tell = [&](const std::string& text) {
    if (messageBox) messageBox(text);
  };
  // Unusable arguments return 0 without a message, unlike the failures further down.
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present() || !path) return 0;
  PolishWriter writer(job, chart, toGeo);
  if (!writer.checkDictionary()) {
    tell("City_plan dictionary required");
    return 0;
  }
  // Progress is switched on only after the early returns, so every path from here reaches the
  // calls that end it and restore the previous setting.
  const int previousProgress = ConvEnableProgress(job, 1);
  // Four passes go over the feature rows: levels, addresses, restrictions and roads.
  ConvProgressStart(job, "Processing ...", 4 * ch_FeatureCount(chart->featureTable));
  std::string problem;
  int result = 0;
  // The levels are checked before the file is opened, so a chart that cannot be written creates no
  // temporary file.
  if (!writer.collectLevels(problem)) {
    tell(problem);
  } else if (!writer.out().open(path)) {
    tell(std::string("Cannot create file ") + path);
  } else {
    writer.writeHeader(versionInFile(version));
    writer.writeAddressTables();
    writer.writeRestrictions();
    writer.writeRoads();
    if (writer.out().commit()) result = 1;
    else tell(std::string("Cannot write file ") + path);
  }
  ConvProgressEnd(job);
  ConvEnableProgress(job, previousProgress);
  return result;
}
