// The turn-restriction resolver of the finishing step: coded records of
// restriction relations and barrier nodes become no-turn lines, or a
// counted problem with its text on a point at the junction; then identical
// no-turn lines are reduced to one.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "import/osm/detail/osm_reader.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_chart_lookups.h"
#include "import/osm/osm_road_queries.h"

namespace osm_detail {

namespace {

constexpr std::uint8_t kRestrictionLinkRole = 2;
// apply() appends the two edges of the turn to the via edges, so a line has at most 254 + 2 = 256
// edges.
constexpr std::size_t kMaxViaEdges = 254;
constexpr std::size_t kMaxOtherRoads = 32;

// Thrown by the Resolver helpers when a chart call fails, and caught in ResolveRestrictions, so
// one failure ends the run for all remaining rows.
struct ResolverError {
  std::string text;
};

// A parsed restriction record.
struct RestrictionRecord {
  // The rows are features to link the restriction to, while from, to and via hold edge numbers
  // whose negative sign means the edge is used against its own direction. Defaults of 0 matter: a
  // record that fails to parse is still used for its junction and links, and 0 there means none.
  std::uint64_t relation = 0;
  std::int32_t fromRow = 0, toRow = 0, junction = 0;
  std::uint32_t restrictionClass = 0;
  std::vector<std::int32_t> from, to, via;
};

// Expects text that starts with "## ", whose three characters are skipped. For example "## 77 5 9
// 3 12 1 2 0 #F 14 #T -20 21" gives relation 77, rows 5 and 9, class 3, junction 12, one from
// edge, two to edges and no via. On failure the fields read so far stay filled in.
bool readRecord(const std::string& text, RestrictionRecord& record) {
  std::istringstream in(text.substr(3));
  long long counts[3] = {};
  in >> record.relation >> record.fromRow >> record.toRow >> record.restrictionClass >> record.junction >> counts[0] >>
      counts[1] >> counts[2];
  if (!in || counts[0] <= 0 || counts[1] <= 0) return false;
  std::string marker;
  // Fails on a wrong marker or when fewer than n numbers follow. Numbers beyond max are read but
  // not stored.
  const auto readList = [&](const char* expected, long long n, std::vector<std::int32_t>& out, std::size_t max) {
    if (!(in >> marker) || marker != expected) return false;
    for (long long i = 0; i < n; ++i) {
      std::int32_t e = 0;
      if (!(in >> e)) return false;
      if (out.size() < max) out.push_back(e);
    }
    return true;
  };
  return readList("#F", counts[0], record.from, SIZE_MAX) && readList("#T", counts[1], record.to, SIZE_MAX) &&
         (counts[2] == 0 || readList("#V", counts[2], record.via, kMaxViaEdges));
}

// Turns an edge reference into the signed form used by the record lists and TurnAngle: edge 12
// taken in reverse becomes -12.
std::int32_t signedOf(ChElementRef ref) {
  return (ref & kChRefReversed) ? -chRefIndex(ref) : chRefIndex(ref);
}

// Bit 0 separates "only" from "no" restrictions, and the direction tests look at the low byte
// alone. Class 3, for instance, is both isOnly and isLeft, while class 2 is a plain left-turn ban.
bool isOnly(std::uint32_t c) { return c & 1; }
bool isLeft(std::uint32_t c) { return (c & 0xFF) == 2 || (c & 0xFF) == 3; }
bool isRight(std::uint32_t c) { return (c & 0xFF) == 4 || (c & 0xFF) == 5; }
bool isStraight(std::uint32_t c) { return (c & 0xFF) == 8 || (c & 0xFF) == 9; }
bool isUTurn(std::uint32_t c) { return (c & 0xFF) == 16 || (c & 0xFF) == 17; }

// Negative angles turn left, positive ones right, and values between -15 and 15 count as straight.
// The refs are filled in by TurnAngle, entering edge first. Results above kTurnValidMax are error
// codes and are not stored as turns.
struct Turn {
  int angle;
  ChElementRef refs[2];
};

// Works through the rows one at a time and rewrites each in place. The row keeps its feature and
// receives a line or a problem text; further lines needed for the same row go on copies of it.
class Resolver {
 public:
  explicit Resolver(OsmReader& r) : m_r(r), m_maker(*r.mapping), m_table(r.chart->featureTable) {}

  void resolve(const std::vector<std::int32_t>& rows) {
    OsmProgress progress(m_r.job);
    progress.Start("Finalizing ...", rows.size());
    for (const std::int32_t row : rows) {
      progress.Step();
      const std::string info = information(row);
      // Only text beginning with "## " is a coded record; rows with other information are left
      // untouched.
      if (info.rfind("## ", 0) != 0) continue;
      if (info == "## barrier") resolveBarrier(row);
      else resolveRecord(row, info);
    }
  }

 private:
  // A missing attribute gives an empty string, so callers can test prefixes without a null check.
  // The result is a copy of the text, independent of later changes to the attribute.
  std::string information(std::int32_t row) const {
    std::uint8_t type = 0;
    const auto* text = reinterpret_cast<const char*>(
        ch_FindAttrValue(ch_GetRowAttrList(row, m_table), city_plan::kAttrInformation, &type));
    return text ? text : "";
  }

  void setGeometry(std::int32_t row, ChElementRef ref) {
    ChFeature* f = ch_FeatureAt(m_table, row);
    // Any geometry the row already has is detached first, so the new reference replaces it instead
    // of being added to it.
    if (ch_GetFeatureGeomRef(f)) ch_UnlinkFeatureGeometry(f, nullptr, m_r.chart);
    const int result = ch_SetFeatureGeometry(ch_FeatureAt(m_table, row), 1, &ref, m_r.chart);
    if (result != 0) throw ResolverError{ConvFormat("relation #%llu: LB_AddObjGeometry - %d", idText(m_relation), result)};
  }

  std::int32_t line(const std::vector<ChElementRef>& refs) {
    std::int32_t index = 0;
    const int result = ch_CreateLine(&m_r.chart->topology, &index, static_cast<std::int32_t>(refs.size()), refs.data());
    if (result != 0) throw ResolverError{ConvFormat("relation #%llu: cannot create contour, errorcode %d", idText(m_relation), result)};
    return index;
  }

  // Copies are the only rows the resolver makes: each numbered copy gets
  // the largest user value + 1, so the table is walked for it once, not per
  // copy (a walk of every row per copy made many restrictions quadratic).
  std::int32_t copyOf(std::int32_t row) {
    const bool numbered = m_table->userValues && !(m_table->flags & kChTableNoUserValues);
    if (!numbered) m_largestUserValue.reset();
    else if (!m_largestUserValue) m_largestUserValue = ch_NextUserValue(m_table) - 1;
    ChFeature* copy =
        ConvCopyObject(m_table, m_r.dictionary, row, 0, m_largestUserValue ? &*m_largestUserValue : nullptr);
    if (!copy) throw ResolverError{ConvFormat("relation #%llu: cannot duplicate object", idText(m_relation))};
    if (m_largestUserValue) ++*m_largestUserValue;
    const std::int32_t copyRow = ch_FeatureRow(m_table, copy);
    // The copy gets its own number as text, counted from 1, so the copy in row 41 carries "42".
    m_maker.text(copyRow, city_plan::kAttrSourceTags, std::to_string(copyRow + 1));
    return copyRow;
  }

  void link(std::int32_t row, std::int32_t other) {
    // Rows of 0 or below mean no road is known. The role check keeps a repeated call, such as one
    // after a warning and another after a problem, from adding the same link twice.
    if (other > 0 && other != row && !ch_GetLinkRole(row, other, kRestrictionLinkRole, m_table))
      ch_AddFeatureLink(row, other, kRestrictionLinkRole, m_table);
  }

  // A barrier is resolved only where exactly two road edges meet; it then becomes one no-turn line
  // for each direction that can be driven.
  void resolveBarrier(std::int32_t row) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(m_table, row));
    if (!ref || (chRefBits(*ref) & 0x0F) != kChKindNode) return;
    // Barriers have no relation, and resetting the number keeps error messages from naming the one
    // handled before.
    m_relation = 0;
    const std::int32_t node = chRefIndex(*ref);
    ChElementRef edges[2] = {};
    const int count = RoadEdgesWithSpeedAtNode(m_r.chart, node, edges);
    // With fewer than two road edges there is no passage to block, so the feature is dropped.
    if (count < 2) {
      ch_DeleteFeature(m_r.chart, row);
      return;
    }
    // With three or more edges the blocked passage can't be told, so the feature stays on its node
    // with an explanatory text.
    if (count > 2) {
      ++m_r.restrictions.ambiguous;
      m_maker.text(row, city_plan::kAttrInformation, "ambiguous barrier");
      return;
    }
    // The coded text goes before copyOf() can run, so a copy for the second direction is made from
    // a row without it.
    m_maker.remove(row, city_plan::kAttrInformation);
    ch_UnlinkFeatureGeometry(ch_FeatureAt(m_table, row), nullptr, m_r.chart);
    // The way back swaps the two edges and flips both signs: edges 7 and -9 give 7 to -9 and then
    // 9 to -7.
    const std::pair<std::int32_t, std::int32_t> ways[] = {{signedOf(edges[0]), signedOf(edges[1])},
                                                          {-signedOf(edges[1]), -signedOf(edges[0])}};
    bool first = true;
    for (const auto& [from, to] : ways) {
      ChElementRef refs[2];
      // A direction without a valid turn is skipped, so the barrier may end up with a single line.
      // The counter below therefore counts lines, not barrier nodes.
      if (TurnAngle(m_r.chart, from, to, refs) > kTurnValidMax) continue;
      const std::int32_t target = first ? row : copyOf(row);
      setGeometry(target, chMakeRef(line({refs[0], refs[1]}), kChKindLine));
      ++m_r.restrictions.barriers;
      first = false;
    }
    // Neither direction was usable, and the row has already lost its node geometry, so it is
    // deleted.
    if (first) ch_DeleteFeature(m_r.chart, row);
  }

  // Puts the row on its junction, replaces its text and links it to both roads. The caller has
  // already counted the problem.
  void recordProblem(std::int32_t row, const RestrictionRecord& record, const std::string& text) {
    // The new text overwrites an earlier warning, so that warning is taken out of the count. This
    // must happen before the text is replaced.
    if (information(row).rfind("warning: ", 0) == 0) --m_r.restrictions.warnings;
    if (record.junction > 0) setGeometry(row, chMakeRef(record.junction, kChKindNode));
    m_maker.text(row, city_plan::kAttrInformation, text);
    link(row, record.fromRow);
    link(row, record.toRow);
  }

  void resolveRecord(std::int32_t row, const std::string& info) {
    RestrictionRecord record;
    const bool readable = readRecord(info, record);
    // Set even for an unreadable record, because setGeometry() below may fail and needs the number
    // for its message.
    m_relation = record.relation;
    if (!readable) {
      ++m_r.restrictions.warnings;
      m_maker.text(row, city_plan::kAttrInformation, "warning: internal error in '" + info.substr(0, 255) + "'");
      if (record.junction > 0) setGeometry(row, chMakeRef(record.junction, kChKindNode));
      link(row, record.fromRow);
      link(row, record.toRow);
      return;
    }
    // From here on, information(row) can only return text written while resolving, which is what
    // the later checks for "warning: " rely on.
    m_maker.remove(row, city_plan::kAttrInformation);
    const char* name = RestrictionText(record.restrictionClass);
    std::vector<Turn> turns;
    // Each from edge with at least one valid turn forms a group, sorted from left to right. If
    // three from edges give 2, 0 and 3 turns, the starts are 0 and 2, and the closing end mark
    // makes the list 0, 2, 5.
    std::vector<std::size_t> groupStarts;
    int errors = 0;
    for (const std::int32_t from : record.from) {
      const std::size_t start = turns.size();
      for (const std::int32_t to : record.to) {
        Turn turn{};
        const int angle = TurnAngle(m_r.chart, from, to, turn.refs);
        if (angle > kTurnValidMax) {
          // The amount above kTurnValidMax is a set of reason bits, collected over all pairs and
          // turned into a text by ignored().
          errors |= angle - kTurnValidMax;
          continue;
        }
        turn.angle = angle;
        turns.push_back(turn);
      }
      std::sort(turns.begin() + static_cast<std::ptrdiff_t>(start), turns.end(),
                [](const Turn& a, const Turn& b) { return a.angle < b.angle; });
      if (turns.size() > start) groupStarts.push_back(start);
    }
    if (turns.empty()) {
      ignored(row, record, errors, name, false);
      return;
    }
    groupStarts.push_back(turns.size());
    // A lone turn is taken without testing its angle, since nothing competes with it;
    // directionCheck() may still add a warning. The pointer refers into turns, which must not grow
    // from here on.
    const Turn* chosen = turns.size() == 1 ? &turns[0] : choose(row, record, turns, groupStarts, name);
    if (!chosen) return;
    directionCheck(row, record, *chosen, name);
    apply(row, record, *chosen, name);
  }

  // When several reason bits are set, the lowest one decides: errors of 6 report the exit against
  // a oneway, not the missing enter road. noAlternates is set by the "only" branch of apply(),
  // where finding no reason at all means that there was no other road to forbid.
  void ignored(std::int32_t row, const RestrictionRecord& record, int errors, const char* name, bool noAlternates) {
    ++m_r.restrictions.ignored;
    std::string text;
    if (errors & 1) text = "ignored: enter against oneway (%s)";
    else if (errors & 2) text = "ignored: exit against oneway (%s)";
    else if (errors & 4) text = "ignored: no enter road (%s)";
    else if (errors & 8) text = "ignored: no exit road (%s)";
    if (text.empty() && (!noAlternates || (errors & 16))) {
      // The row was counted as ignored at the top, so it is moved to the other counter here to be
      // counted once.
      --m_r.restrictions.ignored;
      ++m_r.restrictions.noConnection;
      text = "no proper connection (%s)";
    } else if (text.empty()) {
      text = "ignored: no alternates (%s)";
    }
    recordProblem(row, record, ConvFormat(text.c_str(), name));
  }

  // The candidate turn of one from edge's group, or null.
  const Turn* groupCandidate(const std::vector<Turn>& turns, std::size_t begin, std::size_t end, std::uint32_t c,
                             bool* innerTwice) const {
    // Groups are never empty, because a start is recorded only after a turn was added, so reading
    // the first element is valid.
    const std::size_t n = end - begin;
    const Turn* t = &turns[begin];
    // Angles are not used to pick a U-turn, so a U-turn restriction with several possible turns
    // ends as ambiguous in choose().
    if (isUTurn(c)) return nullptr;
    if (n == 1) {
      const int a = t->angle;
      if ((isLeft(c) && a < 0) || (isRight(c) && a > 0) || (isStraight(c) && a > -15 && a < 15)) return t;
      return nullptr;
    }
    if (isLeft(c)) {
      // The leftmost turn wins only if the next one is not clearly left as well and lies more than
      // 45 away. Angles -90, 0, 85 give -90, while -100, -30 give none because -30 is not above
      // -15.
      return t[0].angle < 0 && t[1].angle > -15 && t[1].angle - t[0].angle > 45 ? &t[0] : nullptr;
    }
    if (isRight(c)) {
      // Mirror image of the left case, looking at the two largest angles: -90, 10, 80 gives 80,
      // since 10 is below 15 and 70 away.
      return t[n - 1].angle > 0 && t[n - 2].angle < 15 && t[n - 1].angle - t[n - 2].angle > 45 ? &t[n - 1] : nullptr;
    }
    // Straight: the smallest, the largest, or one inner angle near 0 apart from its neighbours.
    if (t[0].angle > -15 && t[0].angle < 15 && t[1].angle - t[0].angle > 45) return &t[0];
    if (t[n - 1].angle > -15 && t[n - 1].angle < 15 && t[n - 1].angle - t[n - 2].angle > 45) return &t[n - 1];
    const Turn* found = nullptr;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      // Both neighbours must be more than 45 away, so -80, 5, 95 yields 5.
      if (t[i].angle > -15 && t[i].angle < 15 && t[i].angle - t[i - 1].angle > 45 && t[i + 1].angle - t[i].angle > 45) {
        if (found) *innerTwice = true;
        found = found ? found : &t[i];
      }
    }
    return found;
  }

  // Exactly one group may offer a candidate. None, or a second one, makes the restriction
  // ambiguous; the problem is then already recorded on the row and null tells the caller to stop.
  const Turn* choose(std::int32_t row, const RestrictionRecord& record, const std::vector<Turn>& turns,
                     const std::vector<std::size_t>& groups, const char* name) {
    const Turn* chosen = nullptr;
    bool chosenFromSingle = false;
    for (std::size_t g = 0; g + 1 < groups.size(); ++g) {
      bool innerTwice = false;
      const std::size_t size = groups[g + 1] - groups[g];
      const Turn* candidate = groupCandidate(turns, groups[g], groups[g + 1], record.restrictionClass, &innerTwice);
      if (innerTwice) return ambiguous(row, record, "ambiguous exit (%s)", name);
      if (!candidate) continue;
      // Two from edges with one turn each leave only the entering road in doubt; if either group
      // had more turns, the whole turn is in doubt.
      if (chosen) return ambiguous(row, record, size == 1 && chosenFromSingle ? "ambiguous enter (%s)" : "ambiguous turns (%s)", name);
      chosen = candidate;
      chosenFromSingle = size == 1;
    }
    if (!chosen) return ambiguous(row, record, "ambiguous turns (%s)", name);
    return chosen;
  }

  const Turn* ambiguous(std::int32_t row, const RestrictionRecord& record, const char* format, const char* name) {
    ++m_r.restrictions.ambiguous;
    recordProblem(row, record, ConvFormat(format, name));
    return nullptr;
  }

  // Only adds a warning; the restriction is applied all the same. Candidates from choose() already
  // match their direction, so this concerns turns accepted because they were the only one. A left
  // restriction at angle 5 is reported as straight, at 30 as right.
  void directionCheck(std::int32_t row, const RestrictionRecord& record, const Turn& turn, const char* name) {
    const std::uint32_t c = record.restrictionClass;
    const int a = turn.angle;
    const char* indicates = nullptr;
    if (isLeft(c) && a >= 0) indicates = a < 15 ? "straight" : "right";
    if (isRight(c) && a <= 0) indicates = a > -15 ? "straight" : "left";
    if (isStraight(c) && (a <= -15 || a >= 15)) indicates = a >= 15 ? "right" : "left";
    if (isUTurn(c) && a > -15 && a < 15) indicates = "straight";
    if (!indicates) return;
    ++m_r.restrictions.warnings;
    m_maker.text(row, city_plan::kAttrInformation,
                 ConvFormat("warning: described as '%s', but indicates %s", name, indicates));
    link(row, record.fromRow);
    link(row, record.toRow);
  }

  // The node at which travel along the entering edge ends: its end node, or its begin node when
  // the edge is used in reverse.
  std::int32_t junctionOf(ChElementRef fromRef) const {
    const chart::model::EdgeRow e = chart::model::Elements(&m_r.chart->topology).edges()[chRefIndex(fromRef)];
    return (fromRef & kChRefReversed) ? e.beginNode() : e.endNode();
  }

  void apply(std::int32_t row, const RestrictionRecord& record, const Turn& turn, const char* name) {
    const std::int32_t junction = junctionOf(turn.refs[0]);
    // An "only" restriction is expressed by its opposite: the permitted turn gets no line, and
    // each other valid turn from the same entering edge gets a no-turn line. At a crossing, "only
    // left" thus forbids straight on and right.
    if (isOnly(record.restrictionClass)) {
      std::vector<ChElementRef> others;
      std::vector<std::int32_t> roads;
      OtherRoadEdgesAtNode(m_r.chart, junction, turn.refs, kMaxOtherRoads, others, roads);
      int errors = 0;
      bool made = false;
      for (const ChElementRef other : others) {
        ChElementRef refs[2];
        const int angle = TurnAngle(m_r.chart, signedOf(turn.refs[0]), signedOf(other), refs);
        if (angle > kTurnValidMax) {
          errors |= angle - kTurnValidMax;
          continue;
        }
        // The first line uses the row itself, later ones a copy of it.
        const std::int32_t target = made ? copyOf(row) : row;
        // A copy takes over a direction warning from the row, so it has to be counted once more.
        if (made && information(target).rfind("warning: ", 0) == 0) ++m_r.restrictions.warnings;
        setGeometry(target, chMakeRef(line({refs[0], refs[1]}), kChKindLine));
        ++m_r.restrictions.applied;
        made = true;
      }
      if (!made) ignored(row, record, errors, name, true);
      return;
    }
    // A ban on the sole way onward closes the road, which deserves a warning. Turning back on the
    // same edge and restrictions with via edges are exempt. Asking for one other edge is enough,
    // as only its existence matters.
    if (chRefIndex(turn.refs[0]) != chRefIndex(turn.refs[1]) && record.via.empty()) {
      std::vector<ChElementRef> others;
      std::vector<std::int32_t> roads;
      if (OtherRoadEdgesAtNode(m_r.chart, junction, turn.refs, 1, others, roads) == 0) {
        // A direction warning may already be on the row; its text is replaced, but the row is
        // counted once.
        if (information(row).rfind("warning: ", 0) != 0) ++m_r.restrictions.warnings;
        m_maker.text(row, city_plan::kAttrInformation, ConvFormat("warning: closed road - no alternates (%s)", name));
        link(row, record.fromRow);
        link(row, record.toRow);
      }
    }
    std::vector<ChElementRef> refs;
    // The via edges go first and the turn's two edges last, so the last edge begins at the
    // junction. lastEdgeStart() relies on that when a duplicate is put back on a point.
    for (const std::int32_t e : record.via) refs.push_back(chMakeRef(std::abs(e), e < 0 ? kChRefReversed : 0));
    refs.push_back(turn.refs[0]);
    refs.push_back(turn.refs[1]);
    setGeometry(row, chMakeRef(line(refs), kChKindLine));
    ++m_r.restrictions.applied;
  }

  OsmReader& m_r;
  ObjectMaker m_maker;
  ChFeatureTable* m_table;
  std::optional<std::uint32_t> m_largestUserValue;  // known after the first copy
  // Used only in error messages; 0 while a barrier is handled.
  std::uint64_t m_relation = 0;
};

// The node where the line's last edge begins, in the line's direction.
std::int32_t lastEdgeStart(const ChTopology& t, std::int32_t line) {
  const chart::model::Elements elements(&t);
  const chart::model::LineRow record = elements.lines()[line];
  const ChElementRef last = record.refs()[static_cast<std::size_t>(record.refCount() - 1)];
  const chart::model::EdgeRow e = elements.edges()[chRefIndex(last)];
  // An edge used in reverse is entered at its end node.
  return (last & kChRefReversed) ? e.endNode() : e.beginNode();
}

}  // namespace

// On failure the message is left in r.errorText, and rows changed before the error keep their
// changes.
bool ResolveRestrictions(OsmReader& r, const std::vector<std::int32_t>& rows) {
  try {
    Resolver(r).resolve(rows);
    return true;
  } catch (const ResolverError& error) {
    r.errorText = error.text;
    return false;
  }
}

// Needs the finished lines, so it belongs after ResolveRestrictions. Duplicates are not deleted:
// they become points with an "ignored" text, linked to the roads of the line that was kept.
void RemoveDuplicateRestrictions(OsmReader& r) {
  ChFeatureTable* table = r.chart->featureTable;
  ChTopology& t = r.chart->topology;
  std::vector<std::pair<std::int32_t, std::int32_t>> listed;  // row, line
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    const ChElementRef* ref = ch_GetFeatureGeomRef(f);
    if (ch_GetFeatureCode(f) == 1666 && ref && (chRefBits(*ref) & 0x0F) == kChKindLine)
      listed.emplace_back(ch_FeatureRow(table, f), chRefIndex(*ref));
  }
  // Sorting brings lines with equal edges together. Because the sort is stable, equal ones stay in
  // table order, so the last of a run is the one latest in the table, and that one is kept.
  std::stable_sort(listed.begin(), listed.end(),
                   [&](const auto& a, const auto& b) { return CompareLineEdges(&t, a.second, b.second) < 0; });
  ObjectMaker maker(*r.mapping);
  for (std::size_t begin = 0; begin < listed.size();) {
    std::size_t end = begin + 1;
    while (end < listed.size() && CompareLineEdges(&t, listed[begin].second, listed[end].second) == 0) ++end;
    const auto [keptRow, keptLine] = listed[end - 1];
    std::uint8_t type = 0;
    const auto* source = reinterpret_cast<const char*>(
        ch_FindAttrValue(ch_GetRowAttrList(keptRow, table), city_plan::kAttrSourceRecord, &type));
    const char* rel = source ? std::strstr(source, "rel=") : nullptr;
    // The text names the kept restriction from "rel=" onward in its source record, or otherwise by
    // its row counted from 1, so row 41 appears as "#42".
    const std::string text = rel ? ConvFormat("ignored: identical to %s", rel) : ConvFormat("ignored: identical to #%d", keptRow + 1);
    for (std::size_t i = begin; i + 1 < end; ++i) {
      const std::int32_t row = listed[i].first;
      // Each duplicate was counted as applied when its line was made, so it moves from one counter
      // to the other.
      --r.restrictions.applied;
      ++r.restrictions.ignored;
      const auto* old = reinterpret_cast<const char*>(
          ch_FindAttrValue(ch_GetRowAttrList(row, table), city_plan::kAttrInformation, &type));
      // Checked before the text is overwritten, since the warning disappears with it.
      if (old && std::strncmp(old, "warning: ", 9) == 0) --r.restrictions.warnings;
      maker.text(row, city_plan::kAttrInformation, text);
      ChFeature* f = ch_FeatureAt(table, row);
      ch_UnlinkFeatureGeometry(f, nullptr, r.chart);
      const ChElementRef node = chMakeRef(lastEdgeStart(t, listed[i].second), kChKindNode);
      // A failure here ends the whole pass, leaving the remaining duplicates as lines.
      if (ch_SetFeatureGeometry(ch_FeatureAt(table, row), 1, &node, r.chart) != 0) {
        ConvPrint(r.job, ConvFormat("LB_AddObjGeometry - %d", 1).c_str());
        return;
      }
      // Always removes the first link and fetches the list anew, because each removal changes it.
      // A link holds the other row above its low byte and the role in that byte: 0x2A02 is row 42
      // with role 2.
      while (std::uint32_t* links = ch_GetFeatureLinks(ch_FeatureAt(table, row), table)) {
        if (chart::model::FeatureRow(ch_FeatureAt(table, row)).linkCount() == 0) break;
        ch_RemoveFeatureLink(row, static_cast<std::int32_t>(links[0] >> 8), static_cast<std::uint8_t>(links[0] & 0xFF), table);
      }
      const chart::model::LineRow kept = chart::model::Elements(&t).lines()[keptLine];
      for (std::int32_t k = 0; k < kept.refCount(); ++k) {
        const std::int32_t road = FirstRoadOnEdge(r.chart, chRefIndex(kept.refs()[static_cast<std::size_t>(k)]));
        // Neighbouring edges may belong to the same road, which should be linked once.
        if (road > 0 && !ch_GetLinkRole(row, road, kRestrictionLinkRole, table))
          ch_AddFeatureLink(row, road, kRestrictionLinkRole, table);
      }
    }
    begin = end;
  }
}

}  // namespace osm_detail
