// The second pass of the Polish reader: each object section's lines go to
// the object record (keys, routing nodes, heights) and its Data lines become
// chart nodes and edges; the object is built at its end header. Turn
// restrictions of [Restrict] sections are collected for the finishing steps.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/geo_point.h"
#include "import/polish/detail/polish_reader.h"

namespace polish_detail {

namespace {


// Comma-separated integers of a value.
std::vector<std::int32_t> integerList(const char* value, std::size_t limit) {
  // A null or empty value gives an empty list, and a trailing comma adds nothing: "4,5," gives 4
  // and 5. Numbers past limit are dropped without a message, so callers test only for too few.
  std::vector<std::int32_t> values;
  for (const char* c = value; c && *c && values.size() < limit;) {
    values.push_back(PolishInteger(c, 0));
    c = std::strchr(c, ',');
    if (c) ++c;
  }
  return values;
}

// "(a,b)" pairs of integers of a Nodes= or HLevel line.
std::vector<std::pair<std::int32_t, std::int32_t>> integerPairs(const char* value) {
  // The loop has no step of its own: PolishParseCoordPair must move c past each pair it reads, and
  // its first failure ends the list. The doubles are cut towards zero.
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  double a = 0, b = 0;
  for (const char* c = value; PolishParseCoordPair(c, a, b);)
    pairs.emplace_back(static_cast<std::int32_t>(a), static_cast<std::int32_t>(b));
  return pairs;
}

// Node numbers are stored one higher than the file gives them, road numbers unchanged:
// "TraffPoints=10,11,12" is kept as 11, 12, 13. A line with too few numbers adds nothing.
void readRestrictKey(Reader& r, const std::string& line) {
  if (const char* v = PolishKeyValue(line.c_str(), "TraffPoints=")) {
    const std::vector<std::int32_t> nodes = integerList(v, 3);
    if (nodes.size() == 3) r.turnPoints.push_back({nodes[0] + 1, nodes[1] + 1, nodes[2] + 1});
  } else if (const char* v = PolishKeyValue(line.c_str(), "TraffRoads=")) {
    const std::vector<std::int32_t> roads = integerList(v, 2);
    if (roads.size() == 2) r.turnRoads.push_back({roads[0], roads[1]});
  }
}

// The chart points of a Data line; false (with the message) when one cannot
// be read or converted, or there is none.
bool chartPoints(Reader& r, _chart_* chart, const char* list) {
  // r.points is a buffer shared by all Data lines, so it is emptied first. Emptying it again when
  // a point cannot be converted is what signals failure below, and one such point therefore drops
  // the whole line.
  r.points.clear();
  double lat = 0, lon = 0;
  for (const char* c = list; PolishParseCoordPair(c, lat, lon);) {
    _xy_ point{};
    if (!ConvGeoToChartPoint(chart, &point, {lat * kDegreesToRadians, lon * kDegreesToRadians})) {
      r.points.clear();
      break;
    }
    r.points.push_back(point);
  }
  if (!r.points.empty()) return true;
  r.reportAtLine(ConvSeverity::kError, ConvCode::kDamagedInput, "cannot read/translate coordinates");
  return false;
}

void addDataGeometry(Reader& r, Section section, int level, const char* list) {
  if ((r.flags & kPolishFlagBaseOnly) && level != 0) return;
  _chart_* chart = r.chartOfLevel(level);
  if (!chart || !chartPoints(r, chart, list)) return;
  ChTopology* topology = &chart->topology;
  const std::vector<_xy_>& p = r.points;
  if (section == Section::kPoints) {
    // Each point of the line gets a node of its own; one that cannot be created is skipped and the
    // others are still added.
    for (const _xy_& point : p) {
      std::int32_t node = 0;
      if (ch_CreateNode(topology, &node, point) == 0) RecordAddGeometry(r.record, level, kChKindNode, node);
    }
    return;
  }
  std::int32_t first = 0, last = 0, edge = 0;
  if (ch_CreateNode(topology, &first, p.front()) != 0) return;
  // A single point counts as closed, so first and last become the same node. For points A, B, C a
  // line gets end nodes A and C with B inside, while an area starts and ends at A with B and C
  // inside. A, B, C, A gives that same ring, because the repeated A is left out.
  const bool closed = p.size() == 1 || p.front() == p.back();
  std::size_t innerEnd = p.size() - 1;  // one past the last inner point
  if (closed) {
    last = first;
  } else if (section == Section::kAreas) {
    last = first;  // the ring is closed by the edge itself
    innerEnd = p.size();
  } else if (ch_CreateNode(topology, &last, p.back()) != 0) {
    return;
  }
  // innerEnd is unsigned and is 0 for a single point, so subtracting 1 without the test would wrap
  // round.
  const auto inner = static_cast<std::int32_t>(innerEnd > 1 ? innerEnd - 1 : 0);
  if (ch_CreateEdge(topology, &edge, first, last, inner, inner > 0 ? p.data() + 1 : nullptr, nullptr) == 0)
    RecordAddGeometry(r.record, level, kChKindEdge, edge);
}

// KWHLevel0=: one height per point of the object's single level-0 edge.
void readLineHeights(Reader& r, const char* value) {
  // The edge must already exist, so these heights take effect only after the object's Data0 line.
  // They are ignored unless level 0 holds exactly one edge and their count equals its vertex
  // count.
  const auto& geometry = r.record.levelGeometry[0];
  _chart_* chart = r.chartOfLevel(0);
  if (!chart || geometry.size() != 1 || (chRefBits(geometry[0]) & 0x0F) != kChKindEdge) return;
  const std::int32_t edge = chRefIndex(geometry[0]);
  ChTopology* topology = &chart->topology;
  const std::vector<std::int32_t> z = integerList(value, static_cast<std::size_t>(r.longestData) + 2);
  const chart::model::EdgeRow record = chart::model::Elements(topology).edges()[edge];
  if (static_cast<std::int32_t>(z.size()) != record.vertexCount()) return;
  // The vertices are copied out before the edge is made 3D, so writing them back does not depend
  // on what that call does to the edge's storage.
  const std::vector<_xy_> points(record.vertices().begin(), record.vertices().end());
  if (ch_MakeEdge3D(topology, edge) != 0) return;
  ch_SetEdgeVertices(topology, edge, static_cast<std::int32_t>(points.size()), points.data(), z.data());
}

// Of the numbers after the equals sign only the first two are used: "Nod2=5,17,0" stores point 5
// with node 17. All such lines go to part 0, and the digit after "Nod" is not looked at.
void readNodeLine(Reader& r, const std::string& line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  const std::vector<std::int32_t> values = integerList(line.c_str() + equals + 1, 2);
  if (values.size() < 2) return;
  // Part 0 has to be opened before anything is pushed into it.
  if (r.record.lastPart < 0) PolishNextPart(r.record);
  r.currentPart = 0;
  r.record.parts[0].push_back({values[0], values[1], kPolishNoHeight});
  r.record.hasRoutingNodes = true;
}

// Each Nodes= line belongs to the part after the current one. With currentPart at -1 the first
// line fills part 0 and the second part 1; lines beyond kPolishPartsMax are ignored.
void readNodesLine(Reader& r, const char* value) {
  const int part = r.currentPart + 1;
  if (part >= kPolishPartsMax) return;
  while (r.record.lastPart < part) PolishNextPart(r.record);
  r.currentPart = part;
  for (const auto& [point, node] : integerPairs(value)) {
    r.record.parts[static_cast<std::size_t>(part)].push_back({point, node, kPolishNoHeight});
    r.record.hasRoutingNodes = true;
  }
}

// Heights go to the part chosen by the latest node line, so the order of the lines matters. Before
// any node line they go to part 0, and pairs with a negative point number are skipped.
void readHeightLine(Reader& r, const char* value) {
  const int part = r.currentPart < 0 ? 0 : r.currentPart;
  for (const auto& [point, height] : integerPairs(value))
    if (point >= 0) RecordAddHeight(r.record, part, point, height);
}

// The routing and height keys of a [POLYLINE]; false for any other line.
bool readLineKey(Reader& r, const std::string& line) {
  const char* text = line.c_str();
  if (const char* v = PolishKeyValue(text, "KWHLevel0=")) {
    // The line is used twice: it is passed on as an ordinary object key and also sets the heights
    // of the edge.
    PolishReadObjectKey(r.record, line, r.tables);
    readLineHeights(r, v);
    return true;
  }
  if (PolishStartsWith(line, "HLevel") && line.size() > 7 && PolishIsDigit(line[6]) && line[7] == '=') {
    readHeightLine(r, text + 8);
    return true;
  }
  if (const char* v = PolishKeyValue(text, "Nodes=")) {
    readNodesLine(r, v);
    return true;
  }
  if (PolishStartsWith(line, "Nod") && line.size() > 3 && PolishIsDigit(line[3])) {
    readNodeLine(r, line);
    return true;
  }
  return false;
}

// The caller passes no empty lines, so line[0] is a real character. End headers are tested before
// other headers because both start with '['; an end header builds the object and then clears the
// record and the part for the next one.
void readLine(Reader& r, Section& section) {
  const std::string& line = r.line;
  if (line[0] == '[') {
    if (isEndHeader(line)) {
      if (isObjectSection(section)) buildObject(r, section);
      r.record.reset();
      r.currentPart = -1;
      return;
    }
    section = sectionOfHeader(line);
    if (isObjectSection(section)) r.record.headerLine = r.lineNumber;
    return;
  }
  if (section == Section::kRestrict) {
    if (line[0] == 'T' || line[0] == 't') readRestrictKey(r, line);
    return;
  }
  const char* points = nullptr;
  const int level = dataLevel(line, points);
  if (!isObjectSection(section)) {
    if (level >= 0 && section != Section::kOther && section != Section::kNone)
      r.reportAtLine(ConvSeverity::kError, ConvCode::kDamagedInput, "unexpected token 'Data'");
    return;
  }
  if (level >= 0) {
    addDataGeometry(r, section, level, points);
    return;
  }
  // Without this test such a line would reach PolishReadObjectKey below as if it were an
  // attribute.
  if (PolishStartsWith(line, "data") && line.size() > 4 && PolishIsDigit(line[4])) return;  // level 10 and above
  if (section == Section::kLines && readLineKey(r, line)) return;
  PolishReadObjectKey(r.record, line, r.tables);
}

}  // namespace

// Reading starts wherever r.file stands, so the caller has to place it at the beginning for the
// line numbers in messages to be right. An exception ends the pass, but objects built before it
// stay in the chart.
void readSecondPass(Reader& r) {
  Section section = Section::kNone;
  r.lineNumber = 0;
  r.record.reset();
  // std::bad_alloc is itself a std::exception, so its handler has to stand first to report lack of
  // memory as such.
  try {
    while (std::getline(r.file, r.line)) {
      ++r.lineNumber;
      ConvProgressStep(r.job);
      // getline removes only the line feed, so a file with CR LF ends would otherwise leave a CR
      // at the end of each value.
      if (!r.line.empty() && r.line.back() == '\r') r.line.pop_back();
      if (r.line.empty() || r.line[0] == ';') continue;
      secondPassLine(r);
      readLine(r, section);
    }
  } catch (const std::bad_alloc&) {
    r.reportAtLine(ConvSeverity::kFatal, ConvCode::kNoMemory, "unhandled exception");
  } catch (const std::exception&) {
    r.reportAtLine(ConvSeverity::kFatal, ConvCode::kGeneral, "unhandled exception");
  }
}

}  // namespace polish_detail
