/*
 * Applies a road update file to a street chart. The file's records name edges of one or two router
 * charts, which are matched to street edges. runUpdate checks the charts and reads the file, then
 * hands its sections to one RoadUpdater, which splits a matched edge off into its own row before
 * changing attributes there. One-way records come before speeds because they add speed records and
 * set the direction that speeds are tested against. A record with a dead edge number ends the run
 * with 0, but edits made until then stay in the street chart.
 */
#include "export/update/road_update.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <set>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/conv_text.h"
#include "convert/object_services.h"
#include "export/route_index/feature_attrs.h"
#include "export/update/road_update_file.h"
#include "export/update/update_matching.h"
#include "platform/ui/message_box.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace export_update {

namespace {

using export_route::FeatureAttrInt;
using export_route::FeatureAttrIntOr;
using export_route::FeatureAttrListBytes;

// The street chart must carry this dictionary and the router charts the next one. The codes below
// that come from paper_chart are still written to street rows, through the street chart's own
// dictionary.
constexpr std::int32_t kStreetDictionary = city_plan::kDictionaryId;
constexpr std::int32_t kRouterDictionary = paper_chart::kDictionaryId;
constexpr std::int16_t kOneWay = city_plan::kAttrOneWay;
constexpr auto kSpeedClass = static_cast<std::int16_t>(city_plan::kAttrSpeed);  // codes are 16-bit words
constexpr std::int16_t kHiddenMark = city_plan::kAttrHiddenMark;
constexpr std::int16_t kNameText = paper_chart::kAttrInformation;
constexpr std::int16_t kMarker = paper_chart::kAttrFormOfWay;
constexpr std::int16_t kRoadType = paper_chart::kAttrRoadType;
constexpr std::int16_t kRestrictions = paper_chart::kAttrAccessRestrictions;
constexpr std::int16_t kRoadMarks = paper_chart::kAttrPermissions;
constexpr std::int16_t kSpeedLimitForward = paper_chart::kAttrMaximumSpeed;
constexpr std::int16_t kSpeedLimitBackward = paper_chart::kAttrMaximumSpeedBackward;
// Bit of an edge reference inside a line that tells that the line runs through the edge backwards.
// It lies just above the four low bits that hold the kind of a reference.
constexpr std::uint32_t kReversedRef = 0x10;

// A null chart or a chart without a feature table fails too, so a true result also allows
// featureTable to be used without another check. Exactly one dictionary is required because
// RoadUpdater resolves its codes in dictionary 0.
bool hasOnlyDictionary(const _chart_* chart, std::int32_t version) {
  const ChFeatureTable* table = chart ? chart->featureTable : nullptr;
  return table != nullptr && table->dictionaryCount == 1 && Dict_GetVersion(ch_ChartDictionary(table, 0)) == version;
}

const char* nameOf(const _chart_* chart) { return chart && chart->name ? chart->name : ""; }

// The mask keeps 22 bits and drops the two top bits, which hold the directions of a speed record.
// For example 0x40000532 gives edge 5, with 0x32 = 50 as speed and 1 in the top bits.
std::int32_t edgeOfRecord(std::uint32_t record) { return static_cast<std::int32_t>(record >> 8 & 0x3FFFFF); }

// One section of flag records applied to a list attribute.
struct FlagSection {
  const char* name;
  std::int16_t code;
  std::uint8_t value;
  std::uint32_t printFlag;
};

// Holds the street chart and the matching list for one run. The constructor reads
// streets->featureTable unchecked, so hasOnlyDictionary must have passed for the chart first. The
// apply methods return false when the run has to stop; a record that merely finds no road is
// reported and skipped.
class RoadUpdater {
 public:
  RoadUpdater(RoadUpdateHost* host, _chart_* streets, std::uint32_t flags, std::int64_t level)
      : m_host(host),
        m_streets(streets),
        m_flags(flags),
        m_level(level),
        m_dictionary(ch_ChartDictionary(streets->featureTable, 0)),
        m_list(streets, level) {}

  bool applyRouter(_chart_* chart, _chart_* other, const std::vector<std::uint32_t>& oneWays,
                   std::vector<std::uint32_t> speeds, const std::vector<NoPassagePair>& deletions,
                   const std::vector<NoPassagePair>& additions);
  bool applyValues(const char* name, std::int16_t code, const std::vector<std::uint32_t>& records,
                   std::uint32_t printFlag, _chart_* router);
  bool applySpeedLimits(const char* name, std::int16_t code, const std::vector<SpeedLimitEntry>& entries,
                        bool forward, _chart_* router);
  bool applyFlags(const FlagSection& section, const std::vector<std::pair<std::int32_t, bool>>& records,
                  _chart_* router);
  // Rows changed or created so far, in the order of their first change and without duplicates. It
  // stays valid after a failed apply call, so the caller can still show what was altered.
  const std::vector<std::int32_t>& touched() const { return m_touched; }

 private:
  bool printing(std::uint32_t flag) const { return (m_flags & flag) != 0; }
  void print(const std::string& line) { m_host->print(line); }
  bool checkEdge(_chart_* chart, std::int32_t edge);
  chart::model::EdgeRow routerEdge(_chart_* chart, std::int32_t edge) const {
    return chart::model::Elements(&chart->topology).edges()[edge];
  }
  // The mode is 0 for a plain edge. For a NoPassage pair it is 1 when the pair runs against its
  // first edge and -1 when it does not.
  std::string position(_chart_* chart, std::int32_t edge, int mode = 0) {
    return m_host->edgePositionText(mode, chart, edge);
  }
  ChFeature* feature(std::int32_t row) const { return ch_FeatureAt(m_streets->featureTable, row); }
  // The row that holds the pair's edge alone after splitting it off, or -1.
  std::int32_t splitOff(const MatchedPair& pair) { return ObjSplitOffEdge(m_streets, pair.row, pair.edge); }
  void touch(std::int32_t row) {
    if (m_touchedSet.insert(row).second) m_touched.push_back(row);
  }
  std::string featureNumbers(const std::vector<std::int32_t>& rows) const;
  bool setInt(std::int32_t row, std::int16_t code, std::int64_t value);
  bool removeAttr(std::int32_t row, std::int16_t code);
  bool refReversed(std::int32_t row, std::int32_t edge) const;
  bool applyOneWays(_chart_* chart, const std::vector<std::uint32_t>& oneWays, std::vector<std::uint32_t>* speeds);
  bool applySpeeds(_chart_* chart, std::vector<std::uint32_t> speeds);
  bool deleteNoPassages(_chart_* chart, const std::vector<NoPassagePair>& pairs);
  bool addNoPassages(_chart_* chart, _chart_* other, const std::vector<NoPassagePair>& pairs);
  bool createNoPassage(std::int32_t fromEdge, std::uint32_t flagA, std::int32_t toEdge, std::uint32_t flagB);
  std::string valueText(std::int16_t code, std::int64_t value) const;

  RoadUpdateHost* m_host;
  _chart_* m_streets;
  std::uint32_t m_flags;
  std::int64_t m_level;
  DictHandle* m_dictionary;
  StreetEdgeList m_list;
  // The vector keeps the order and the set keeps duplicates out; touch() is what holds the two in
  // step.
  std::vector<std::int32_t> m_touched;
  std::set<std::int32_t> m_touchedSet;
};

// Must come before routerEdge, which indexes the edge table without a test. A null chart counts as
// a wrong edge, which covers pairs that refer to a second router chart when none was given.
bool RoadUpdater::checkEdge(_chart_* chart, std::int32_t edge) {
  if (chart && chart::model::Elements(&chart->topology).edges().isLive(edge)) return true;
  print(ConvFormat("*** wrong [%d]", edge));
  return false;
}

// Rows count from 0 but are shown from 1, and a repeated row is listed once: rows 4, 4, 7 give "
// #5 #8".
std::string RoadUpdater::featureNumbers(const std::vector<std::int32_t>& rows) const {
  std::string text;
  std::set<std::int32_t> seen;
  for (const std::int32_t row : rows)
    if (seen.insert(row).second) text += ConvFormat(" #%d", row + 1);
  return text;
}

// The value in the form of the attribute's type in the street dictionary.
bool RoadUpdater::setInt(std::int32_t row, std::int16_t code, std::int64_t value) {
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), m_dictionary);
  // An unknown code gives size 0 and is refused like a type wider than 8 bytes, so the loop below
  // cannot run past the buffer.
  const std::size_t size = item >= 0 ? Dict_TypeSize(Dict_GetAttrType(item, m_dictionary)) : 0;
  if (size == 0 || size > 8) return false;
  std::uint8_t bytes[8];
  // Low byte first, as many bytes as the type has: 300 in a two-byte type becomes 0x2C, 0x01.
  // Higher bytes of a value that is too large for the type are dropped.
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * k));
  return ch_EditSetAttr(feature(row), code, bytes, m_dictionary, m_streets->featureTable, kChSetReplace) == 0;
}

// The result of the deletion is not looked at, so an attribute that was absent does not count as a
// failure.
bool RoadUpdater::removeAttr(std::int32_t row, std::int16_t code) {
  ch_EditDeleteAttr(feature(row), code, m_dictionary, m_streets->featureTable);
  return true;
}

// Tells whether the row's line runs backwards through the edge. Edge 0 asks for the first edge of
// the line, which is enough for a row that splitOff has reduced to one edge. A row without line
// geometry, or a line without the edge, gives false.
bool RoadUpdater::refReversed(std::int32_t row, std::int32_t edge) const {
  ChFeature* record = feature(row);
  ChElementRef* ref = ch_GetFeatureGeomRef(record);
  if (ref == nullptr || (chRefBits(*ref) & 0xF) != kChKindLine) return false;
  for (ChElementRef edgeRef : chart::model::Elements(&m_streets->topology).lines()[chRefIndex(*ref)].refs())
    if (edge == 0 || chRefIndex(edgeRef) == edge) return (edgeRef & kReversedRef) != 0;
  return false;
}

std::string RoadUpdater::valueText(std::int16_t code, std::int64_t value) const {
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), m_dictionary);
  // A code the street dictionary lacks is shown as a plain decimal number.
  if (item < 0) return std::to_string(value);
  std::uint8_t bytes[8];
  // All eight bytes are filled, unlike in setInt, so the formatter finds defined bytes for any
  // integer type up to that width.
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * k));
  char text[256];
  return Dict_FormatValue(text, item, m_dictionary, bytes, sizeof text);
}

// A record holds the edge above its low byte and the direction code in it: 0 closed, 1 forward, 2
// backward, 3 both. Closed edges are not written here but handed on through speeds, which
// therefore has to be applied afterwards.
bool RoadUpdater::applyOneWays(_chart_* chart, const std::vector<std::uint32_t>& oneWays,
                               std::vector<std::uint32_t>* speeds) {
  if (printing(kPrintOneWays)) print(ConvFormat("OneWays to change: %d", static_cast<int>(oneWays.size())));
  int changed = 0;
  for (const std::uint32_t record : oneWays) {
    const std::int32_t edge = static_cast<std::int32_t>(record >> 8);
    if (!checkEdge(chart, edge)) return false;
    const std::uint32_t code = record & 0xFF;
    if (code == 0) {
      // Closing becomes a speed record with speed 0 and no direction bits, which applySpeeds takes
      // as valid for both directions. It counts as changed here, before it is known whether a road
      // matches.
      speeds->push_back(static_cast<std::uint32_t>(edge) << 8);
      print(ConvFormat("* both directions closed on [%d]", edge) + position(chart, edge));
      ++changed;
      continue;
    }
    // Unknown codes are passed over without a message; they also must not reach the name tables
    // below, which end at 3.
    if (code > 3) continue;
    const std::vector<MatchedPair> pairs = m_list.match(routerEdge(chart, edge), MatchMode::kStreets);
    std::vector<std::int32_t> rows;
    for (const MatchedPair& pair : pairs) {
      const std::int32_t row = splitOff(pair);
      if (row < 0) continue;
      if (code == 3) {
        // Traffic in both directions is expressed by the absence of the attribute, not by a value
        // of its own.
        removeAttr(row, kOneWay);
      } else {
        const bool reversed = refReversed(row, 0);
        // The attribute is relative to the line, the code to the edge, so a reversed reference
        // swaps the values. Code 1 gives 1 on a line that follows the edge and 2 on a reversed
        // one; code 2 gives 2 and 1.
        setInt(row, kOneWay, (code == 1) != reversed ? 1 : 2);
      }
      touch(row);
      rows.push_back(row);
    }
    // Both tables are indexed by the code. Entry 0 is a placeholder, since code 0 has already left
    // the loop.
    static const char* const kMarks[] = {"", "(>>)", "(<<)", "(==)"};
    static const char* const kNames[] = {"", "Forward", "Backward", "Both Directions"};
    if (rows.empty()) {
      print(ConvFormat("* cannot set %s: no road on [%d]", kNames[code], edge) + position(chart, edge));
      continue;
    }
    ++changed;
    if (printing(kPrintOneWays))
      print(ConvFormat("%s: [%d] ->", kMarks[code], edge) + featureNumbers(rows) + position(chart, edge));
  }
  print(ConvFormat("OneWays changed: %d of %d\r\n", changed, static_cast<int>(oneWays.size())));
  return true;
}

// Takes the records by value because it sorts them. The speed is the low byte and is stored as it
// stands, also when it is 0 for a closed edge.
bool RoadUpdater::applySpeeds(_chart_* chart, std::vector<std::uint32_t> speeds) {
  // Sorting by edge and then by the two direction bits brings the records of one edge together,
  // which the look at the next record below depends on. Being stable, it leaves records with equal
  // keys in their incoming order, so the later one is written last and wins.
  std::stable_sort(speeds.begin(), speeds.end(), [](std::uint32_t a, std::uint32_t b) {
    return edgeOfRecord(a) != edgeOfRecord(b) ? edgeOfRecord(a) < edgeOfRecord(b) : (a >> 30) < (b >> 30);
  });
  if (printing(kPrintSpeeds)) print(ConvFormat("Speeds to change: %d", static_cast<int>(speeds.size())));
  int changed = 0;
  for (std::size_t k = 0; k < speeds.size(); ++k) {
    std::uint32_t record = speeds[k];
    const std::int32_t edge = edgeOfRecord(record);
    if (!checkEdge(chart, edge)) return false;
    const std::uint32_t speed = record & 0xFF;
    std::uint32_t directions = record & (kSpeedAlong | kSpeedAgainst);
    // Two records of one edge with one speed, one for each direction, act
    // as one record for both.
    if (directions != 0 && directions != (kSpeedAlong | kSpeedAgainst) && k + 1 < speeds.size() &&
        edgeOfRecord(speeds[k + 1]) == edge && (speeds[k + 1] & 0xFF) == speed &&
        (directions | (speeds[k + 1] & (kSpeedAlong | kSpeedAgainst))) == (kSpeedAlong | kSpeedAgainst)) {
      // Skips the partner that was just merged. For edge 5 with speed 40 along and speed 40
      // against, one pass with directions 0 does the work of both; handled singly, they would be
      // refused on a two-way road. With speeds 40 and 60 they stay separate.
      ++k;
      directions = 0;
    }
    const bool both = directions == 0 || directions == (kSpeedAlong | kSpeedAgainst);
    const std::vector<MatchedPair> pairs = m_list.match(routerEdge(chart, edge), MatchMode::kStreets);
    std::vector<std::int32_t> rows;
    for (const MatchedPair& pair : pairs) {
      // A row has one speed class, so a speed for a single direction fits only a road that is
      // one-way in that direction. This is tested before splitOff so that an ignored match does
      // not cut up its row.
      if (!both) {
        std::int64_t oneWay = 0;
        const bool isOneWay = FeatureAttrInt(feature(pair.row), kOneWay, &oneWay) && (oneWay == 1 || oneWay == 2);
        const bool reversed = refReversed(pair.row, pair.edge);
        // Turns the one-way value back from the line's sense to the edge's, the inverse of the
        // step in applyOneWays. Value 2 on a reversed reference gives false != true, so traffic
        // runs along the edge.
        const bool along = (oneWay == 1) != reversed;
        if (!isOneWay || along != (directions == kSpeedAlong)) {
          print(ConvFormat("* splitted traffic on [%d], ignored", edge) + position(chart, edge));
          continue;
        }
      }
      const std::int32_t row = splitOff(pair);
      if (row < 0) continue;
      setInt(row, kSpeedClass, speed);
      touch(row);
      rows.push_back(row);
    }
    if (rows.empty()) {
      print(ConvFormat("* cannot set %ukm/h on [%d]", speed, edge) + position(chart, edge));
      continue;
    }
    ++changed;
    if (printing(kPrintSpeeds)) print(ConvFormat("%ukm/h [%d] ->", speed, edge) + featureNumbers(rows) + position(chart, edge));
  }
  print(ConvFormat("Speeds changed: %d of %d\r\n", changed, static_cast<int>(speeds.size())));
  return true;
}

// Works on the end nodes of street edges, because the node numbers of a router chart mean nothing
// in the street chart. The against flags come from the router pair; the result tells whether the
// edges meet and which reference flags a line through both must have.
Junction joinStreetEdges(_chart_* streets, std::int32_t a, std::int32_t b, bool againstA, bool againstB) {
  const chart::model::EdgeTable edges = chart::model::Elements(&streets->topology).edges();
  const chart::model::EdgeRow first = edges[a], second = edges[b];
  return JoinEdges(first.beginNode(), first.endNode(), second.beginNode(), second.endNode(), againstA, againstB);
}

// A NoPassage is a feature whose line consists of exactly the two edges, in order. The edges of
// the router pair are matched separately, and a feature is deleted only if it turns up in both
// results and its line passes the tests below.
bool RoadUpdater::deleteNoPassages(_chart_* chart, const std::vector<NoPassagePair>& pairs) {
  if (printing(kPrintNoPassages)) print(ConvFormat("NoPassages to delete: %d", static_cast<int>(pairs.size())));
  int deletedPairs = 0;
  for (const NoPassagePair& pair : pairs) {
    const auto from = static_cast<std::int32_t>(pair.from & kPairEdgeMask);
    const auto to = static_cast<std::int32_t>(pair.to & kPairEdgeMask);
    if (!checkEdge(chart, from) || !checkEdge(chart, to)) return false;
    const bool a = (pair.from & kPairAgainst) != 0, b = (pair.to & kPairAgainst) != 0;
    const std::vector<MatchedPair> fromPairs = m_list.match(routerEdge(chart, from), MatchMode::kNoPassages);
    const std::vector<MatchedPair> toPairs = m_list.match(routerEdge(chart, to), MatchMode::kNoPassages);
    std::string detail;
    int deleted = 0;
    for (const MatchedPair& f : fromPairs) {
      for (const MatchedPair& t : toPairs) {
        // The two match results were taken before the loops, so a row deleted in an earlier turn
        // can come up again; the live test keeps it from being used a second time.
        if (f.row != t.row || !chart::model::FeatureRow(feature(f.row)).isLive()) continue;
        const Junction junction = joinStreetEdges(m_streets, f.edge, t.edge, a, b);
        if (!junction.joined) {
          if (printing(kPrintNoPassages)) detail += ConvFormat(" (wrong: [%d]-[%d])", f.edge, t.edge);
          else print(ConvFormat("* cannot delete NoPassage: wrong pair [%d]-[%d] -> [%d]-[%d]", from, to, f.edge, t.edge));
          continue;
        }
        ChElementRef* ref = ch_GetFeatureGeomRef(feature(f.row));
        if (ref == nullptr || (chRefBits(*ref) & 0xF) != kChKindLine) continue;
        // The line number is fetched before the feature is deleted, since the reference belongs to
        // the feature and the line still has to be removed afterwards.
        const std::int32_t lineIndex = chRefIndex(*ref);
        const std::span<const ChElementRef> line = chart::model::Elements(&m_streets->topology).lines()[lineIndex].refs();
        // The reference flags are compared only when the pair has an against bit. With neither bit
        // set, the two edges in the right order are enough.
        const bool compareFlags = a || b;
        if (line.size() != 2 || chRefIndex(line[0]) != f.edge || chRefIndex(line[1]) != t.edge ||
            (compareFlags && ((line[0] & kReversedRef) != junction.flagA || (line[1] & kReversedRef) != junction.flagB)))
          continue;
        // The feature goes first and its line second. If the feature cannot be deleted the line is
        // kept, so that no live feature is left without its geometry.
        if (ch_DeleteFeature(m_streets, f.row) != 0) continue;
        ch_DeleteLine(&m_streets->topology, lineIndex);
        detail += ConvFormat(" [%d]-[%d]", f.edge, t.edge);
        ++deleted;
      }
    }
    const std::string where = position(chart, from, a ? 1 : -1);
    // One deleted feature is enough for the pair to count, however many matched. The failure line
    // is printed whatever the flags are; the rejected candidates are listed before it only when
    // details are wanted.
    if (deleted == 0) {
      if (printing(kPrintNoPassages) && !detail.empty()) print(ConvFormat("Delete NoPassage [%d]-[%d] ->", from, to) + detail + where);
      print(ConvFormat("* cannot delete NoPassage [%d]-[%d]", from, to) + where);
      continue;
    }
    ++deletedPairs;
    if (printing(kPrintNoPassages)) print(ConvFormat("Delete NoPassage [%d]-[%d] ->", from, to) + detail + where);
  }
  print(ConvFormat("NoPassages deleted: %d of %d\r\n", deletedPairs, static_cast<int>(pairs.size())));
  return true;
}

// "[a]->[b]" as the national UTF-16 text (27, 2, the units, a zero unit).
std::vector<std::uint8_t> wideNationalText(const std::string& text) {
  std::vector<std::uint8_t> bytes{27, 2};
  // Each character is widened by a zero high byte, low byte first, which is right for the ASCII
  // text made in createNoPassage. "[5]" becomes 27, 2, then 5B 00 35 00 5D 00, then 00 00.
  for (const char c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c));
    bytes.push_back(0);
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Builds the line first, then a feature that refers to it, then the attributes. The flags are
// those of the Junction for the same two edges and become part of the edge references.
bool RoadUpdater::createNoPassage(std::int32_t fromEdge, std::uint32_t flagA, std::int32_t toEdge,
                                  std::uint32_t flagB) {
  const ChElementRef refs[2] = {chMakeRef(fromEdge, flagA), chMakeRef(toEdge, flagB)};
  std::int32_t line = 0;
  if (ch_CreateLine(&m_streets->topology, &line, 2, refs) != CH_OK) return false;
  ChFeature* record = ch_CreateFeature(kNoPassageClass, m_streets->featureTable, m_dictionary);
  const ChElementRef lineRef = chMakeRef(line, kChKindLine);
  // On failure the work is undone in reverse, the feature if there is one and then the line, so
  // that no unreferenced line stays in the topology.
  if (record == nullptr || ch_SetFeatureGeometry(record, 1, &lineRef, m_streets) != 0) {
    if (record != nullptr) ch_DeleteFeature(m_streets, ch_FeatureRow(m_streets->featureTable, record));
    ch_DeleteLine(&m_streets->topology, line);
    return false;
  }
  const std::int32_t row = ch_FeatureRow(m_streets->featureTable, record);
  // The new feature gets the level the updater was made with, the highest one found among the
  // streets. The results of the attribute calls are not checked; the NoPassage counts as created
  // once its geometry is set.
  setInt(row, city_plan::kAttrLevelBits, m_level);
  setInt(row, kHiddenMark, 1);
  // The name records the street edge numbers, not those of the router: edges 12 and 34 give
  // "[12]->[34]".
  const std::vector<std::uint8_t> name = wideNationalText(ConvFormat("[%d]->[%d]", fromEdge, toEdge));
  ch_EditSetAttr(record, kNameText, name.data(), m_dictionary, m_streets->featureTable, kChSetReplace);
  touch(row);
  return true;
}

// Adds at most one NoPassage per pair. The edges are matched against streets here, not against
// existing NoPassages as in deleteNoPassages.
bool RoadUpdater::addNoPassages(_chart_* chart, _chart_* other, const std::vector<NoPassagePair>& pairs) {
  if (printing(kPrintNoPassages)) print(ConvFormat("NoPassages to add: %d", static_cast<int>(pairs.size())));
  int added = 0;
  for (const NoPassagePair& pair : pairs) {
    // The two ends of a pair may lie in different router charts. Both are matched into the same
    // street chart, which is where they have to meet.
    _chart_* fromChart = (pair.from & kPairOtherChart) ? other : chart;
    _chart_* toChart = (pair.to & kPairOtherChart) ? other : chart;
    const auto from = static_cast<std::int32_t>(pair.from & kPairEdgeMask);
    const auto to = static_cast<std::int32_t>(pair.to & kPairEdgeMask);
    if (!checkEdge(fromChart, from) || !checkEdge(toChart, to)) return false;
    const bool a = (pair.from & kPairAgainst) != 0, b = (pair.to & kPairAgainst) != 0;
    const std::vector<MatchedPair> fromPairs = m_list.match(routerEdge(fromChart, from), MatchMode::kStreets);
    const std::vector<MatchedPair> toPairs = m_list.match(routerEdge(toChart, to), MatchMode::kStreets);
    bool done = false;
    // Candidates are tried from the last match backwards, and the search ends with the first two
    // street edges that join and can be turned into a feature.
    for (auto f = fromPairs.rbegin(); f != fromPairs.rend() && !done; ++f) {
      for (auto t = toPairs.rbegin(); t != toPairs.rend() && !done; ++t) {
        const Junction junction = joinStreetEdges(m_streets, f->edge, t->edge, a, b);
        if (!junction.joined) continue;
        done = true;
        if (!createNoPassage(f->edge, junction.flagA, t->edge, junction.flagB)) {
          // Clearing the mark again lets both loops go on to the next candidate after a failed
          // creation; left set, it would end the search and suppress the failure message.
          done = false;
          continue;
        }
        ++added;
        if (printing(kPrintNoPassages))
          print(ConvFormat("New NoPassage [%d]-[%d] -> [%d]-[%d]", from, to, f->edge, t->edge) +
                position(fromChart, from, a ? 1 : -1));
      }
    }
    if (!done) print(ConvFormat("* cannot set NoPassage on [%d]-[%d]", from, to) + position(fromChart, from, a ? 1 : -1));
  }
  print(ConvFormat("NoPassage added: %d of %d\r\n", added, static_cast<int>(pairs.size())));
  return true;
}

// The chain stops at the first step that returns false. applyOneWays must run first: it appends
// the closed edges to speeds and settles the one-way values that applySpeeds reads. The parameter
// other serves only pairs whose ends lie in two charts.
bool RoadUpdater::applyRouter(_chart_* chart, _chart_* other, const std::vector<std::uint32_t>& oneWays,
                              std::vector<std::uint32_t> speeds, const std::vector<NoPassagePair>& deletions,
                              const std::vector<NoPassagePair>& additions) {
  return applyOneWays(chart, oneWays, &speeds) && applySpeeds(chart, std::move(speeds)) &&
         deleteNoPassages(chart, deletions) && addNoPassages(chart, other, additions);
}

// Writes one small number per edge, taken from the low byte of the record with the edge above it.
// The record 0x000703 sets the value 3 on edge 7, and 0x000700 removes the attribute there.
bool RoadUpdater::applyValues(const char* name, std::int16_t code, const std::vector<std::uint32_t>& records,
                              std::uint32_t printFlag, _chart_* router) {
  if (printing(printFlag)) print(ConvFormat("%ss to change: %d", name, static_cast<int>(records.size())));
  int changed = 0;
  for (const std::uint32_t record : records) {
    const auto edge = static_cast<std::int32_t>(record >> 8);
    if (!checkEdge(router, edge)) return false;
    const std::uint32_t value = record & 0xFF;
    std::vector<std::int32_t> rows;
    for (const MatchedPair& pair : m_list.match(routerEdge(router, edge), MatchMode::kStreets)) {
      const std::int32_t row = splitOff(pair);
      if (row < 0) continue;
      if (value == 0) removeAttr(row, code);
      else setInt(row, code, value);
      touch(row);
      rows.push_back(row);
    }
    if (rows.empty()) {
      print(ConvFormat("* cannot set %s=%u on [%d]", name, value, edge) + position(router, edge));
      continue;
    }
    ++changed;
    if (printing(printFlag))
      print(ConvFormat("%s [%d] ->", valueText(code, value).c_str(), edge) + featureNumbers(rows) + position(router, edge));
  }
  print(ConvFormat("%ss changed: %d of %d\r\n", name, changed, static_cast<int>(records.size())));
  return true;
}

// Runs over the same entries once per direction, with its own attribute for each; forward picks
// the limit to use. A limit of 0 removes the attribute.
bool RoadUpdater::applySpeedLimits(const char* name, std::int16_t code, const std::vector<SpeedLimitEntry>& entries,
                                   bool forward, _chart_* router) {
  // Without entries the dictionary is not consulted, so a street dictionary that lacks the
  // attribute does not stop an update that has no limits.
  if (entries.empty()) return true;
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(code), m_dictionary);
  // Checked once up front, since setInt would refuse a type without a fixed size for each row and
  // its result is not looked at below.
  if (item < 0 || Dict_TypeSize(Dict_GetAttrType(item, m_dictionary)) == 0) {
    print("*** wrong attribute size (string?)");
    return false;
  }
  for (const SpeedLimitEntry& entry : entries) {
    const auto edge = static_cast<std::int32_t>(entry.edge);
    if (!checkEdge(router, edge)) return false;
    const std::uint32_t limit = forward ? entry.forward : entry.backward;
    std::vector<std::int32_t> rows;
    for (const MatchedPair& pair : m_list.match(routerEdge(router, edge), MatchMode::kStreets)) {
      const std::int32_t row = splitOff(pair);
      if (row < 0) continue;
      if (limit == 0) removeAttr(row, code);
      else setInt(row, code, limit);
      touch(row);
      rows.push_back(row);
    }
    const std::string value = std::to_string(limit);
    if (rows.empty()) {
      print(ConvFormat("* cannot set %s=%s on [%d]", name, value.c_str(), edge) + position(router, edge));
      continue;
    }
    if (printing(kPrintPaidRoads)) print(ConvFormat("%s [%d] ->", name, edge) + featureNumbers(rows) + position(router, edge));
  }
  return true;
}

// Adds or removes one value in a list attribute and keeps the other values and their order. The
// list is stored as a count byte followed by one byte per value.
bool RoadUpdater::applyFlags(const FlagSection& section, const std::vector<std::pair<std::int32_t, bool>>& records,
                             _chart_* router) {
  if (printing(section.printFlag)) print(ConvFormat("%ss to change: %d", section.name, static_cast<int>(records.size())));
  int changed = 0;
  const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(section.code), m_dictionary);
  const char* attributeName = item >= 0 ? Dict_GetItemAcronym(item, m_dictionary) : "";
  for (const auto& [edge, adding] : records) {
    if (!checkEdge(router, edge)) return false;
    std::vector<std::int32_t> rows;
    for (const MatchedPair& pair : m_list.match(routerEdge(router, edge), MatchMode::kStreets)) {
      const std::int32_t row = splitOff(pair);
      if (row < 0) continue;
      const std::uint8_t* data = nullptr;
      std::uint8_t type = 0;
      std::vector<std::uint8_t> values;
      // An attribute stored in another form counts as absent: adding replaces it with a new list,
      // removing leaves it alone. data may be read only when present is true.
      const bool present = FeatureAttrListBytes(feature(row), section.code, &data, &type) && type == 2;
      if (present) values.assign(data + 1, data + 1 + data[0]);
      const auto found = std::find(values.begin(), values.end(), section.value);
      if (adding && found == values.end()) values.push_back(section.value);
      if (!adding && found != values.end()) values.erase(found);
      // An empty list is not stored; the attribute is removed instead. Taking 3 from the list 1, 3
      // writes the bytes 1, 1, and taking 1 from that removes the attribute.
      if (values.empty()) {
        if (present) removeAttr(row, section.code);
      } else if (!present || values.size() != data[0] || !std::equal(values.begin(), values.end(), data + 1)) {
        std::vector<std::uint8_t> list{static_cast<std::uint8_t>(values.size())};
        list.insert(list.end(), values.begin(), values.end());
        ch_EditSetAttr(feature(row), section.code, list.data(), m_dictionary, m_streets->featureTable, kChSetReplace);
      }
      // A row that already had the wanted state is noted as well, so the counts tell how many
      // records found a road, not how many lists were rewritten.
      touch(row);
      rows.push_back(row);
    }
    const char* sign = adding ? "+" : "-";
    if (rows.empty()) {
      print(ConvFormat("* cannot (%s)%s in %s on [%d]", sign, section.name, attributeName ? attributeName : "", edge) +
            position(router, edge));
      continue;
    }
    ++changed;
    if (printing(section.printFlag))
      print(ConvFormat("(%s)%s [%d] ->", sign, section.name, edge) + featureNumbers(rows) + position(router, edge));
  }
  print(ConvFormat("%ss changed: %d of %d\r\n", section.name, changed, static_cast<int>(records.size())));
  return true;
}

// Splits a record into its edge and whether the flag is to be added. A record with none of the
// mask's bits set is kept and means removal; the mask 0xFF takes any nonzero low byte as adding.
std::vector<std::pair<std::int32_t, bool>> flagRecords(const std::vector<std::uint32_t>& records, std::uint32_t bit) {
  std::vector<std::pair<std::int32_t, bool>> out;
  for (const std::uint32_t record : records) out.emplace_back(static_cast<std::int32_t>(record >> 8), (record & bit) != 0);
  return out;
}

// Picks one restriction bit out of the entries. An entry without the bit yields a removal, so each
// entry states the full set of vehicle restrictions for its edge.
std::vector<std::pair<std::int32_t, bool>> restrictionRecords(const std::vector<RestrictionEntry>& entries,
                                                               std::uint8_t bit) {
  std::vector<std::pair<std::int32_t, bool>> out;
  for (const RestrictionEntry& entry : entries) out.emplace_back(static_cast<std::int32_t>(entry.edge), (entry.bits & bit) != 0);
  return out;
}

// The charts are checked before the file is opened, and the file is read completely before the
// first edit, so a bad chart or a short file leaves the streets unchanged.
int runUpdate(RoadUpdateHost* host, _chart_* streets, _chart_* router, _chart_* subRouter, const std::string& path,
              std::uint32_t flags) {
  if (!hasOnlyDictionary(streets, kStreetDictionary)) {
    host->print(ConvFormat("*** chart %s has wrong dictionary (only 64003 required)", nameOf(streets)));
    return 0;
  }
  for (_chart_* chart : {router, subRouter}) {
    // The second router chart may be null, since only some update files need it; that is decided
    // after reading.
    if (chart == nullptr && chart == subRouter) continue;
    if (!hasOnlyDictionary(chart, kRouterDictionary)) {
      host->print(ConvFormat("*** chart %s has wrong dictionary (only 1650 required)", nameOf(chart)));
      return 0;
    }
  }
  // This level selects the streets for matching and is given to new NoPassages. 0 stands for a
  // chart without streets.
  const std::int64_t level = HighestStreetLevel(streets);
  if (level == 0) {
    host->print(ConvFormat("*** chart %s has no streets", nameOf(streets)));
    return 0;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    host->print("*** cannot open file " + path);
    return 0;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  file.close();
  RoadUpdater updater(host, streets, flags, level);
  RoadUpdateFile update;
  std::vector<std::string> printed;
  const UpdateReadResult read = ReadRoadUpdate(bytes, &update, &printed);
  // The reader's messages are printed before its result is examined, so they also appear when
  // reading failed.
  for (const std::string& line : printed) host->print(line);
  if (read == UpdateReadResult::kNoMemory) {
    host->print("*** no memory");
    return 0;
  }
  if (read == UpdateReadResult::kShort) {
    host->print("*** error reading file " + path);
    return 0;
  }
  host->print("");

  const FlagSection noTransit{"No transit", kRestrictions, 1, kPrintNoTransit};
  const FlagSection paidRoad{"Paid road", kRestrictions, 2, kPrintPaidRoads};
  const FlagSection badRoad{"Bad road", kRoadMarks, 1, kPrintPaidRoads};
  const FlagSection vehicles[] = {{"No truck", kRestrictions, 3, kPrintRestrictions},
                                  {"No car", kRestrictions, 9, kPrintRestrictions},
                                  {"No motocycle", kRestrictions, 10, kPrintRestrictions},
                                  {"No bike", kRestrictions, 11, kPrintRestrictions},
                                  {"No pedestrian", kRestrictions, 12, kPrintRestrictions}};
  // Goes with vehicles by position: bit 4 belongs to "No truck" with value 3, bit 1 to "No car"
  // with value 9. A new entry needs a place in both arrays and a higher bound in the loop below.
  const std::uint8_t vehicleBits[] = {4, 1, 2, 8, 0x10};
  // The sections run in this order until one returns false; the later ones are then skipped, and
  // so is the part for the second router chart.
  int result = updater.applyRouter(router, subRouter, update.oneWays, update.speeds, update.deletions, update.additions) &&
               updater.applyValues("Marker", kMarker, update.markers, kPrintMarkers, router) &&
               updater.applyValues("Road type", kRoadType, update.roadTypes, kPrintRoadTypes, router) &&
               updater.applyFlags(noTransit, flagRecords(update.noTransit, 0xFF), router) &&
               updater.applyFlags(paidRoad, flagRecords(update.paidRoad, 0xFF), router) &&
               updater.applyFlags(badRoad, flagRecords(update.badRoad, 2), router) &&
               updater.applySpeedLimits("Speed limit forward", kSpeedLimitForward, update.speedLimits, true, router) &&
               updater.applySpeedLimits("Speed limit backward", kSpeedLimitBackward, update.speedLimits, false, router);
  for (int k = 0; k < 5 && result; ++k)
    result = updater.applyFlags(vehicles[k], restrictionRecords(update.restrictions, vehicleBits[k]), router);
  const bool subSections = !update.subOneWays.empty() || !update.subDeletions.empty() || !update.subAdditions.empty();
  if (result && subSections) {
    // A missing second router chart is reported but leaves the result as it is, because the main
    // sections have been applied.
    if (subRouter == nullptr) {
      host->print("** SubRouter not found");
      platform::ui::messageBox("SubRouter required but not found", {}, platform::ui::kOk | platform::ui::kIconWarning);
    } else {
      host->print("SubRouter processing:\r\n");
      // The charts change places: edges now belong to subRouter, and a pair marked for the other
      // chart refers to router. There are no speed records of its own, so applySpeeds gets just
      // the edges that the one-way records close.
      result = updater.applyRouter(subRouter, router, update.subOneWays, {}, update.subDeletions, update.subAdditions);
    }
  }
  // Done after a failed run too, since its edits remain. The touched rows go into the first
  // queried set that is empty; if none is, they are not added and existing sets are left as they
  // are.
  if (!updater.touched().empty()) {
    for (int set = 0; set < kQueriedSets; ++set) {
      if (!host->queriedSetEmpty(set)) continue;
      host->addRemoveQueried(updater.touched(), set);
      break;
    }
  }
  return result ? 1 : 0;
}

}  // namespace

// Returns 1 when the sections were applied and 0 otherwise. Running out of memory is reported here
// and also gives 0; edits made by then are not undone, and if it happens before the end of
// runUpdate the touched rows may not have reached a queried set.
int ApplyRoadUpdate(RoadUpdateHost* host, _chart_* streets, _chart_* router, _chart_* subRouter,
                    const std::string& path, std::uint32_t flags) {
  try {
    return runUpdate(host, streets, router, subRouter, path, flags);
  } catch (const std::bad_alloc&) {
    host->print("*** no memory");
    return 0;
  }
}

}  // namespace export_update
