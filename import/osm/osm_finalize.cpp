/*
 * Finishes a chart once its imported objects exist: place labels become settlement points, roads
 * and addresses get the names of the boundaries around them, large or small objects get display
 * levels, duplicates go, and street and address labels are made. FinalizeOSM runs the steps in
 * order, and they hand results on only through the chart's feature table and topology, since each
 * public step builds its own Finalizer. Boundary names must be in place before addresses are
 * compared, because they are part of the sort key. Roads are split at boundaries before street
 * labels are made, so each part gets its own label.
 */
#include "import/osm/osm_finalize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "chart/geometry/area_grid.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/diacritics.h"
#include "convert/object_classes.h"
#include "convert/work_chart.h"
#include "import/osm/detail/tag_handlers.h"
#include "import/osm/osm_tag_list.h"
#include "import/osm/tag_mapping.h"
#include "platform/win/parallel_jobs.h"

namespace {

using osm_detail::ObjectMaker;

// The object class whose features boundaries() collects.
constexpr int kBoundary = 1;
// In metres. Dividing a length by it gives an angle in radians, the unit that the extents in
// SetDisplayLevelsBySize are measured in.
constexpr double kEarthRadius = 6366707.1;
// Size of the buffer that settleNode hands to ch_CopyElementFeatures, and so its limit on the
// features looked at per node.
constexpr std::size_t kNodeUsersMax = 256;

// What every step works with: the chart, its dictionary and an object maker.
class Finalizer {
 public:
  Finalizer(ConversionJob& job, _chart_* chart) : m_chart(chart), m_mapping(job, m_tags, 0), m_maker(m_mapping) {
    m_mapping.chart = chart;
    m_mapping.dictionary = m_dictionary = ch_ChartDictionary(chart->featureTable, 0);
  }

  ConversionJob& job() const { return m_mapping.job; }
  _chart_* chart() const { return m_chart; }
  ChFeatureTable* table() const { return m_chart->featureTable; }
  ObjectMaker& maker() { return m_maker; }
  DictHandle* dictionary() const { return m_dictionary; }

  // Null means that the row lacks the attribute; has() and the readers below rest on that.
  const std::uint8_t* value(std::int32_t row, int code) const {
    std::uint8_t type = 0;
    return ch_FindAttrValue(ch_GetRowAttrList(row, table()), static_cast<std::int16_t>(code), &type);
  }
  bool has(std::int32_t row, int code) const { return value(row, code) != nullptr; }
  // Stored text is read as code page 1252. An absent attribute and an empty one both come back
  // empty, so callers that must tell them apart ask has() as well.
  std::u16string text(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    return d ? ConvNationalToUtf16(reinterpret_cast<const char*>(d), 1252) : std::u16string();
  }
  // The same text as UTF-8, used here for prefix tests on source records and for reading numbers.
  std::string plain(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    return d ? ConvNationalToCodePage(reinterpret_cast<const char*>(d), 65001) : std::string();
  }
  std::int32_t integer(std::int32_t row, int code, std::int32_t fallback) const { return m_maker.integer(row, code, fallback); }
  // Reads only the first stored byte. An absent attribute gives 0, just as a stored 0 does, so
  // settleNode checks has() first.
  int byteValue(std::int32_t row, int code) const {
    const std::uint8_t* d = value(row, code);
    return d ? d[0] : 0;
  }
  // Copies one attribute's stored value from another object.
  void copy(std::int32_t from, std::int32_t to, int code) {
    // A missing source value leaves the target as it was; nothing is cleared.
    const std::uint8_t* d = value(from, code);
    if (d) ch_EditSetAttr(ch_FeatureAt(table(), to), static_cast<std::int16_t>(code), d, m_dictionary, table(), kChSetReplace);
  }
  // Gives the element's index if the row's geometry is of the wanted kind, else 0. Callers test
  // the result against 0, so index 0 stands for "no such geometry" throughout.
  std::uint32_t geometry(std::int32_t row, std::uint32_t kind) const {
    ChFeature* f = ch_FeatureAt(table(), row);
    const ChElementRef* ref = f ? ch_GetFeatureGeomRef(f) : nullptr;
    return ref && (chRefBits(*ref) & 0x0F) == kind ? static_cast<std::uint32_t>(chRefIndex(*ref)) : 0;
  }
  _xy_ nodePoint(std::int32_t node) const {
    return chart::model::Elements(&m_chart->topology).nodes()[node].position();
  }
  // Chart units for one metre on the ground. With 100 units per mm at a scale of 1:10000, this is
  // 100 * 1000 / 10000 = 10 units.
  double unitsPerMetre() const { return m_chart->projection->unitsPerMm * 1000.0 / m_chart->projection->scale; }
  // The list is taken once, up front. Callers can therefore create features while they go through
  // it, as AssignAdminNames does when it copies roads, without meeting the new ones.
  std::vector<std::int32_t> rows(int objectClass) const {
    std::vector<std::int32_t> out;
    for (ChFeature* f = ch_NextFeature(table(), nullptr); f; f = ch_NextFeature(table(), f))
      if (ch_GetFeatureCode(f) == objectClass) out.push_back(ch_FeatureRow(table(), f));
    return out;
  }

 private:
  _chart_* m_chart;
  // Declaration order matters here: m_mapping is built from m_tags and m_maker from m_mapping, and
  // members are initialised in the order they are declared.
  OsmTagList m_tags;
  OsmMapping m_mapping;
  ObjectMaker m_maker;
  DictHandle* m_dictionary = nullptr;
};

// Lowers A-Z and the Cyrillic range U+0410 to U+042F, both of which sit 32 below their small
// letters (0x41 to 0x61, 0x410 to 0x430). Other characters pass unchanged.
char16_t foldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  return c;
}

// Length decides before content, so "Zoo" (3) comes before "Abbey" (5). The order serves to bring
// equal names together, not to list them alphabetically. foldedKey must change along with it.
int compareFolded(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // The lengths compared above are those of the raw texts. The folded ones may still differ in
  // length, which the last line settles.
  const std::u16string fa = RemoveDiacritics(a), fb = RemoveDiacritics(b);
  for (std::size_t i = 0; i < std::min(fa.size(), fb.size()); ++i) {
    const char16_t x = foldCase(fa[i]), y = foldCase(fb[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return fa.size() == fb.size() ? 0 : (fa.size() < fb.size() ? -1 : 1);
}

// A key that orders texts as compareFolded does (equal keys for texts it
// finds equal): the text's length, then its characters without
// diacritics, case folded.
std::u16string foldedKey(const std::u16string& text) {
  // The length takes two units, high half first, so that comparing keys unit by unit orders
  // lengths as numbers. A length of 70000 becomes 0x0001, 0x1170.
  std::u16string key{static_cast<char16_t>(text.size() >> 16), static_cast<char16_t>(text.size() & 0xFFFF)};
  for (const char16_t c : RemoveDiacritics(text)) key.push_back(foldCase(c));
  return key;
}

// Stricter than compareFolded: case is ignored, but diacritics are not removed, so names that
// differ only in an accent count as different.
bool sameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (foldCase(a[i]) != foldCase(b[i])) return false;
  return true;
}

std::u16string nationalOf(const ChFeature* f, int code) {
  std::uint8_t type = 0;
  const std::uint8_t* d = ch_FindAttrValue(ch_GetFeatureAttrList(f), static_cast<std::int16_t>(code), &type);
  return d ? ConvNationalToUtf16(reinterpret_cast<const char*>(d), 1252) : std::u16string();
}

// A text attribute's key in CompareAttrText's order: absent first, then by
// the folded text.
std::u16string attrOrderKey(const ChFeature* f, int code) {
  std::uint8_t type = 0;
  if (!ch_FindAttrValue(ch_GetFeatureAttrList(f), static_cast<std::int16_t>(code), &type)) return {};
  // The leading mark keeps a present but empty text apart from an absent one. Absent gives an
  // empty key, which sorts before any key that starts with the mark.
  return u'\x01' + foldedKey(nationalOf(f, code));
}

// The attributes that order addresses, and streets after their name.
constexpr int kAddressOrderCodes[] = {city_plan::kAttrHouseNumber, city_plan::kAttrStreetName,
                                      city_plan::kAttrCityName,    city_plan::kAttrRegionName,
                                      city_plan::kAttrCountryName, city_plan::kAttrDistrictName};
constexpr int kStreetOrderCodes[] = {city_plan::kAttrCityName, city_plan::kAttrRegionName, city_plan::kAttrCountryName,
                                     city_plan::kAttrDistrictName};

// The name a street is ordered by: its second name unless absent or
// unsure ("~?~"), else its name; up to a slash.
std::u16string streetOrderText(const ChFeature* f) {
  std::uint8_t type = 0;
  // Presence is asked separately because nationalOf returns an empty text for a missing attribute
  // too.
  const bool hasSecond = ch_FindAttrValue(ch_GetFeatureAttrList(f), city_plan::kAttrSecondName, &type) != nullptr;
  std::u16string second = nationalOf(f, city_plan::kAttrSecondName);
  std::u16string text =
      (!hasSecond || second.rfind(u"~?~", 0) == 0) ? nationalOf(f, city_plan::kAttrStreetName) : second;
  // The search runs from the end, so the cut is at the last slash: "A/B/C" gives "A/B".
  const auto slash = text.rfind(u'/');
  return slash == std::u16string::npos ? text : text.substr(0, slash);
}

// Keys in CompareAddressOrder's and CompareStreetOrder's orders.
using OrderKey = std::vector<std::u16string>;
// Vectors compare element by element, so the first differing attribute decides, as in the loop of
// CompareAddressOrder. Both go through kAddressOrderCodes, which keeps them in step.
OrderKey addressOrderKey(const ChFeature* f) {
  OrderKey key;
  for (const int code : kAddressOrderCodes) key.push_back(attrOrderKey(f, code));
  return key;
}
OrderKey streetOrderKey(const ChFeature* f) {
  // The street's own name leads, so streets of one name stand together whatever their city.
  OrderKey key{foldedKey(streetOrderText(f))};
  for (const int code : kStreetOrderCodes) key.push_back(attrOrderKey(f, code));
  return key;
}

// The rows sorted stably by their keys, each made once: comparing the rows
// themselves folded their texts again at every comparison.
std::vector<std::pair<OrderKey, std::int32_t>> sortedByKey(ChFeatureTable* table, const std::vector<std::int32_t>& rows,
                                                            OrderKey (*keyOf)(const ChFeature*)) {
  std::vector<std::pair<OrderKey, std::int32_t>> keyed;
  keyed.reserve(rows.size());
  for (const std::int32_t row : rows) keyed.emplace_back(keyOf(ch_FeatureAt(table, row)), row);
  // Only the keys are compared. Letting the pairs compare themselves would bring the row number
  // into the order instead of leaving equal keys as they came.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return keyed;
}

// A named boundary feature: its feature row, the index of its area in the topology, and the level
// read from its Information text.
struct Boundary {
  std::int32_t row;
  std::int32_t area;
  int level;
};

// The boundaries of some levels, and a grid of their areas: every road
// edge, address and settlement is placed among them, and a test of each
// boundary for each made the placing grow with the square of the map.
struct Boundaries {
  // The grid's candidates are positions in this list, so the list must not be reordered or
  // shortened once the grid is built.
  std::vector<Boundary> list;
  chart::geometry::AreaGrid grid;

  bool empty() const { return list.empty(); }
  const Boundary& operator[](std::size_t k) const { return list[k]; }
  // The position of the last boundary in the list that accept(boundary)
  // takes and whose area holds the point by ch_PointInArea's answer where
  // holds(answer) is true; -1 when none.
  template <class Accept, class Holds>
  int lastAt(const ChTopology& t, _xy_ point, Accept&& accept, Holds&& holds) const {
    // The grid only narrows the choice; ch_PointInArea decides. Walking the candidates backwards
    // makes the last boundary win, which relies on the grid giving positions in ascending order.
    const std::span<const std::int32_t> near = grid.candidates(point);
    for (auto it = near.rbegin(); it != near.rend(); ++it) {
      const Boundary& b = list[static_cast<std::size_t>(*it)];
      if (accept(b) && holds(ch_PointInArea(&t, b.area, point))) return *it;
    }
    return -1;
  }
};

// Keeps the list's order, so that position k in the grid is boundary k in the list.
std::vector<std::int32_t> areasOf(const std::vector<Boundary>& list) {
  std::vector<std::int32_t> areas;
  for (const Boundary& b : list) areas.push_back(b.area);
  return areas;
}

// Collects the named area boundaries whose level is among those asked for.
Boundaries boundaries(Finalizer& f, const std::vector<int>& levels) {
  std::vector<Boundary> out;
  for (const std::int32_t row : f.rows(kBoundary)) {
    const std::uint32_t area = f.geometry(row, kChKindArea);
    // A boundary without an area cannot hold a point, and one without a name has nothing to pass
    // on.
    if (area == 0 || !f.has(row, city_plan::kAttrNameOfLineOrArea)) continue;
    // Text that does not start with a number gives 0. Level 0 is refused outright, because callers
    // pass 0 for a level that is not wanted and it would otherwise match here.
    const int level = std::atoi(f.plain(row, city_plan::kAttrInformation).c_str());
    if (level != 0 && std::find(levels.begin(), levels.end(), level) != levels.end())
      out.push_back({row, static_cast<std::int32_t>(area), level});
  }
  // The grid is built before the list is moved into the result; the other way round it would be
  // built from an emptied list.
  chart::geometry::AreaGrid grid(&f.chart()->topology, areasOf(out));
  return {std::move(out), std::move(grid)};
}

// The name of the last boundary of the level that contains the point.
std::u16string nameAt(Finalizer& f, const Boundaries& list, int level, _xy_ point) {
  // Level 0 means that this level was not asked for, which reads as no name found.
  if (level == 0) return {};
  // Only a positive answer counts as inside here, whereas the lookups for roads and addresses take
  // any answer other than 0.
  const int found = list.lastAt(
      f.chart()->topology, point, [&](const Boundary& b) { return b.level == level; },
      [](int where) { return where > 0; });
  return found < 0 ? std::u16string()
                   : f.text(list[static_cast<std::size_t>(found)].row, city_plan::kAttrNameOfLineOrArea);
}

// Makes a settlement feature on an existing node, with name, drawing priority, level bits and
// source record copied from the label. Returns the new row, or -1 if the feature could not be
// created.
std::int32_t createSettlement(Finalizer& f, std::int32_t node, std::int32_t label, int rank, const std::u16string& region) {
  ChFeature* made = ch_CreateFeature(city_plan::kClassSettlement, f.table(), f.dictionary());
  if (!made) return -1;
  const std::int32_t row = ch_FeatureRow(f.table(), made);
  const ChElementRef ref = chMakeRef(node, kChKindNode);
  ch_SetFeatureGeometry(ch_FeatureAt(f.table(), row), 1, &ref, f.chart());
  ObjectMaker& maker = f.maker();
  maker.text(row, city_plan::kAttrCategory, "settlement");
  for (const int code : {city_plan::kAttrName, city_plan::kAttrDrawingPriority, city_plan::kAttrLevelBits,
                         city_plan::kAttrSourceRecord}) f.copy(label, row, code);
  if (!region.empty()) maker.national(row, city_plan::kAttrRegionName, region);
  // The rank is stored twice, as text and as a number. It comes from the caller and can differ
  // from the label's own rank.
  maker.text(row, city_plan::kAttrShortTypeCode, std::to_string(rank));
  maker.number(row, city_plan::kAttrPlaceRank, rank);
  return row;
}

// Turns the place labels on one node into one or two settlements and leaves at most one label
// visible. False means that a settlement could not be created; a node without labels is a success.
bool settleNode(Finalizer& f, std::int32_t node, int townLevel, const Boundaries& list, int regionLevel,
                int districtLevel, int territoryLevel) {
  std::vector<std::uint32_t> users(kNodeUsersMax);
  const std::int32_t n = ch_CopyElementFeatures(f.chart(), kChKindNode, node, users.data(), static_cast<std::int32_t>(users.size()));
  std::vector<std::int32_t> labels;
  for (std::int32_t i = 0; i < n; ++i) {
    const auto row = static_cast<std::int32_t>(users[static_cast<std::size_t>(i)]);
    // Labels that are already hidden stay out of the choice, and a row reported more than once is
    // taken once.
    if (ch_GetFeatureCode(ch_FeatureAt(f.table(), row)) == city_plan::kClassPlaceLabel &&
        !f.has(row, city_plan::kAttrHiddenMark) && std::find(labels.begin(), labels.end(), row) == labels.end())
      labels.push_back(row);
  }
  if (labels.empty()) return true;
  // With townLevel 8 and labels of rank 3, 6, 9 and 10: main is 6 (the highest up to 8), smallest
  // is 3, and lower is 9 (the lowest above 8).
  std::int32_t main = -1, smallest = -1, lower = -1;
  int mainRank = 0, smallestRank = 0, lowerRank = 0;
  const auto fromNode = [&](std::int32_t row) {
    return f.plain(row, city_plan::kAttrSourceRecord).rfind("nod", 0) == 0;
  };
  for (const std::int32_t row : labels) {
    // A label without a rank cannot be chosen, but it stays in the list and is hidden at the end.
    if (!f.has(row, city_plan::kAttrPlaceRank)) continue;
    const int rank = f.byteValue(row, city_plan::kAttrPlaceRank);
    if (rank <= townLevel) {
      // Between labels of equal rank, one whose source record starts with "nod" replaces one whose
      // record does not.
      if (main < 0 || rank > mainRank || (rank == mainRank && fromNode(row) && !fromNode(main))) main = row, mainRank = rank;
      if (smallest < 0 || rank < smallestRank) smallest = row, smallestRank = rank;
    } else if (lower < 0 || rank < lowerRank) {
      lower = row, lowerRank = rank;
    }
  }
  // With no label up to townLevel, the best of the others takes the main part. Ranks 9 and 10 with
  // townLevel 8 give a single settlement of rank 9; clearing lower stops a second one being made
  // from the same label.
  if (main < 0 && lower >= 0) {
    main = lower, mainRank = lowerRank, smallest = lower, smallestRank = lowerRank;
    lower = -1;
  }
  if (main >= 0) {
    const _xy_ point = f.nodePoint(node);
    // The name comes from the first level that has a boundary around the node: region, then
    // district, then territory.
    std::u16string region = nameAt(f, list, regionLevel, point);
    if (region.empty()) region = nameAt(f, list, districtLevel, point);
    if (region.empty()) region = nameAt(f, list, territoryLevel, point);
    // The settlement takes the main label's name but the smallest rank on the node: 3 in the
    // example above, not 6.
    if (createSettlement(f, node, main, smallestRank, region) < 0) return false;
    // The label above townLevel gets a settlement of its own only if its name differs; otherwise
    // the place would appear twice.
    if (lower >= 0 && lower != main &&
        !sameName(f.text(lower, city_plan::kAttrName), f.text(main, city_plan::kAttrName)) &&
        createSettlement(f, node, lower, lowerRank, region) < 0)
      return false;
    // The label that stays visible takes over rank and looks from the one with the smallest rank,
    // so that it agrees with the settlement made above.
    if (smallest >= 0 && smallest != main)
      for (const int code : {city_plan::kAttrPlaceRank, city_plan::kAttrDrawingPriority, city_plan::kAttrFontHeight,
                           city_plan::kAttrTextFlags, city_plan::kAttrDisplayLevel}) f.copy(smallest, main, code);
  }
  // If no label had a rank, main is still -1 and this hides them all.
  for (const std::int32_t row : labels)
    if (row != main) f.maker().number(row, city_plan::kAttrHiddenMark, 1);
  return true;
}

// The probe point of an edge: the midpoint of two vertices, else its middle vertex.
_xy_ probePoint(const chart::model::EdgeRow& e) {
  // An edge is placed by this single point, so an edge that crosses a boundary goes wholly to one
  // side.
  const std::span<const _xy_> v = e.vertices();
  // The sum is made in 64 bits because two 32-bit coordinates can overflow: 2000000000 +
  // 2000000000 does not fit, though its half does. With more vertices the middle one is taken as
  // it is, index 2 of 5.
  if (e.vertexCount() == 2)
    return {static_cast<std::int32_t>((static_cast<std::int64_t>(v[0].x) + v[1].x) / 2),
            static_cast<std::int32_t>((static_cast<std::int64_t>(v[0].y) + v[1].y) / 2)};
  return v[static_cast<std::size_t>(e.vertexCount() / 2)];
}

// The boundary an edge lies in (its index in the list), or -1.
int boundaryOfEdge(Finalizer& f, const Boundaries& list, std::int32_t edge) {
  const ChTopology& t = f.chart()->topology;
  // No test of the level is needed: the caller builds the list for one level only.
  return list.lastAt(
      t, probePoint(chart::model::Elements(&t).edges()[edge]), [](const Boundary&) { return true; },
      [](int where) { return where != 0; });
}

// Height and width as angles in radians, with the width already shrunk for its latitude so that
// both compare with the same limits.
struct Extent {
  double lat = 0, lon = 0;
};

// Projects two opposite corners of the box back to geographic coordinates. If either fails, the
// extent is zero.
Extent objectExtent(Finalizer& f, const ChExtent& box) {
  const GeodProjection& p = *f.chart()->projection;
  const ChProjectionFuncs* funcs = f.chart()->projectionFuncs;
  GeodGeoPoint a{}, b{};
  if (!funcs || funcs->chartToGeo({static_cast<double>(box.xmin), static_cast<double>(box.ymin)}, &a, p) != 0 ||
      funcs->chartToGeo({static_cast<double>(box.xmax), static_cast<double>(box.ymax)}, &b, p) != 0)
    return {};
  // A degree of longitude gets shorter towards the poles, hence the cosine of the middle latitude.
  // At 60 degrees it is 0.5, so a difference of 0.0001 radians counts as 0.00005, about 318 m.
  return {std::fabs(a.lat - b.lat), std::fabs(a.lon - b.lon) * std::cos((a.lat + b.lat) / 2)};
}

// Gives the box of a line or area feature. False means that there is no box to measure, and the
// caller skips the feature.
bool boxOf(Finalizer& f, std::int32_t row, ChExtent* box) {
  const chart::model::Elements t(&f.chart()->topology);
  if (const std::uint32_t line = f.geometry(row, kChKindLine)) {
    *box = t.lines()[static_cast<std::int32_t>(line)].box();
    return true;
  }
  if (const std::uint32_t area = f.geometry(row, kChKindArea)) {
    const chart::model::AreaRow a = t.areas()[static_cast<std::int32_t>(area)];
    if (a.refCount() < 1) return false;
    // Only the first reference is read, as the outer ring. It can be a single edge or a line, and
    // the box is looked up accordingly.
    const ChElementRef outer = a.refs()[0];
    *box = (chRefBits(outer) & kChKindEdge) ? t.edges()[chRefIndex(outer)].box() : t.lines()[chRefIndex(outer)].box();
    return true;
  }
  return false;
}

// Works in two passes: first near duplicates among equal addresses are deleted, then each
// remaining address is matched to a street by name. The second pass skips what the first deleted
// by means of the deleted flags.
bool optimizeAddresses(Finalizer& f) {
  std::vector<std::int32_t> addresses, streets;
  for (const std::int32_t row : f.rows(city_plan::kClassAddressPoint))
    if (f.geometry(row, kChKindNode) && f.has(row, city_plan::kAttrStreetName)) addresses.push_back(row);
  if (addresses.empty()) return true;
  for (const std::int32_t row : f.rows(city_plan::kClassRoad))
    if (f.geometry(row, kChKindLine) && f.has(row, city_plan::kAttrStreetName)) streets.push_back(row);
  // 200 m in chart units, 2000 at 10 units per metre. It is tested on x and y separately, so the
  // neighbourhood is a square, not a circle.
  const auto tolerance = static_cast<std::int64_t>(200 * f.unitsPerMetre());
  ConvProgressStart(f.job(), "Optimizing addresses I ...", static_cast<std::int32_t>(addresses.size()));
  ChFeatureTable* table = f.table();
  {
    // Sorting brings equal addresses together, so the loop below needs to compare neighbours only.
    const auto sorted = sortedByKey(table, addresses, addressOrderKey);
    for (std::size_t k = 0; k < sorted.size(); ++k) addresses[k] = sorted[k].second;
  }
  // Runs parallel to addresses; whatever swaps entries in one must swap them in the other.
  std::vector<char> deleted(addresses.size(), 0);
  {
    // The use counts spare each deletion of a duplicate a walk of the rows
    // for the other users of its attribute block.
    const chart::model::ScopedUseCounts useCounts(table);
    // Runs from the last index down to 1, so i - 1 is always valid, and a single address is never
    // compared.
    for (std::size_t i = addresses.size(); i-- > 1;) {
      ConvProgressStep(f.job());
      const std::int32_t later = addresses[i], earlier = addresses[i - 1];
      if (deleted[i] || CompareAddressOrder(table, earlier, later) != 0) continue;
      const _xy_ a = f.nodePoint(static_cast<std::int32_t>(f.geometry(earlier, kChKindNode)));
      const _xy_ b = f.nodePoint(static_cast<std::int32_t>(f.geometry(later, kChKindNode)));
      if (std::llabs(static_cast<std::int64_t>(a.x) - b.x) >= tolerance || std::llabs(static_cast<std::int64_t>(a.y) - b.y) >= tolerance)
        continue;
      const std::string sourceLater = f.plain(later, city_plan::kAttrSourceRecord),
                        sourceEarlier = f.plain(earlier, city_plan::kAttrSourceRecord);
      // Which of the two goes depends on the source record: "nod" is kept over anything else, and
      // "rel" gives way to anything else. In all remaining cases the later one goes.
      const bool dropEarlier = (sourceLater.rfind("nod", 0) == 0 && sourceEarlier.rfind("nod", 0) != 0) ||
                               (sourceEarlier.rfind("rel", 0) == 0 && sourceLater.rfind("rel", 0) != 0);
      const std::size_t gone = dropEarlier ? i - 1 : i;
      const std::int32_t row = addresses[gone];
      // The node is looked up while the feature still exists, as its row is the only way to it.
      // The feature is deleted before the node it stands on.
      const auto node = static_cast<std::int32_t>(f.geometry(row, kChKindNode));
      ch_DeleteFeature(f.chart(), row);
      ch_DeleteNode(&f.chart()->topology, node);
      deleted[gone] = 1;
      // Moves the survivor down to i - 1, where the next round compares it with i - 2. If entry 4
      // is dropped in favour of entry 5, the survivor moves to 4 and meets 3 next.
      if (dropEarlier) std::swap(addresses[i], addresses[i - 1]), std::swap(deleted[i], deleted[i - 1]);
    }
  }
  if (streets.empty()) return true;
  ConvProgressStart(f.job(), "Optimizing addresses II ...", ch_FeatureCount(table));
  {
    // Of streets equal in name, city, region, country and district only the first is kept; roads
    // split at boundaries or drawn in pieces often repeat.
    auto sorted = sortedByKey(table, streets, streetOrderKey);
    sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                 sorted.end());
    streets.clear();
    for (const auto& [key, row] : sorted) streets.push_back(row);
  }
  // The first street of each folded name, looked up instead of compared
  // with every street for each address.
  std::unordered_map<std::u16string, std::int32_t> streetByName;
  // try_emplace keeps the entry already there. Among streets of the same name in different cities,
  // the one sorted first therefore stands for the name, and one without a city sorts before one
  // with.
  for (const std::int32_t street : streets) streetByName.try_emplace(foldedKey(streetOrderText(ch_FeatureAt(table, street))), street);
  int withoutStreet = 0;
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    if (deleted[i]) continue;
    ConvProgressStep(f.job());
    const std::int32_t row = addresses[i];
    // The name is folded just as the map's keys were, so differences in case or diacritics do not
    // prevent a match.
    const auto found = streetByName.find(foldedKey(f.text(row, city_plan::kAttrStreetName)));
    if (found == streetByName.end()) {
      f.maker().text(row, city_plan::kAttrInformation, "!");
      ++withoutStreet;
      continue;
    }
    const std::int32_t street = found->second;
    const std::u16string second = f.text(street, city_plan::kAttrSecondName);
    // The match was made on the street's second name, so the address is changed to its first. With
    // a street "Hauptstrasse/B1" whose second name is "Main Street", an address in "MAIN STREET"
    // is found and becomes "Hauptstrasse".
    if (f.has(street, city_plan::kAttrSecondName) && second.rfind(u"~?~", 0) != 0) {
      std::u16string name = f.text(street, city_plan::kAttrStreetName);
      if (const auto slash = name.find(u'/'); slash != std::u16string::npos) name.resize(slash);
      // The name is held to 255 characters before it is stored.
      f.maker().national(row, city_plan::kAttrStreetName, name.substr(0, 255));
    }
  }
  if (withoutStreet > 0)
    ConvPrint(f.job(), ConvFormat("* %d addresses without street - marked as Information=!", withoutStreet).c_str());
  return true;
}

}  // namespace

// Returns -1, 0 or 1; two absent texts are equal. It must agree with attrOrderKey, because
// addresses are sorted by those keys and then tested for equality with this.
int CompareAttrText(ChFeatureTable* table, std::int32_t rowA, std::int32_t rowB, int code) {
  const ChFeature* a = ch_FeatureAt(table, rowA);
  const ChFeature* b = ch_FeatureAt(table, rowB);
  std::uint8_t type = 0;
  const bool hasA = ch_FindAttrValue(ch_GetFeatureAttrList(a), static_cast<std::int16_t>(code), &type) != nullptr;
  const bool hasB = ch_FindAttrValue(ch_GetFeatureAttrList(b), static_cast<std::int16_t>(code), &type) != nullptr;
  if (!hasA || !hasB) return hasA == hasB ? 0 : (hasA ? 1 : -1);
  return compareFolded(nationalOf(a, code), nationalOf(b, code));
}

// The first attribute that differs decides; 0 means equal in all of them, which optimizeAddresses
// takes as a possible duplicate.
int CompareAddressOrder(ChFeatureTable* table, std::int32_t rowA, std::int32_t rowB) {
  for (const int code : kAddressOrderCodes) {
    if (const int c = CompareAttrText(table, rowA, rowB, code)) return c;
  }
  return 0;
}

// Follows the same sequence as streetOrderKey: the folded street name first, then the codes in
// kStreetOrderCodes.
int CompareStreetOrder(ChFeatureTable* table, std::int32_t rowA, std::int32_t rowB) {
  if (const int c = compareFolded(streetOrderText(ch_FeatureAt(table, rowA)), streetOrderText(ch_FeatureAt(table, rowB))))
    return c;
  for (const int code : kStreetOrderCodes) {
    if (const int c = CompareAttrText(table, rowA, rowB, code)) return c;
  }
  return 0;
}

// Returns 1 on success and 0 when a settlement could not be created, the reverse of
// AssignAdminNames.
int MakeSettlementPoints(ConversionJob& job, _chart_* chart, int townLevel, int regionLevel, int districtLevel,
                         int territoryLevel) {
  // No level at all asks for no settlement points.
  if (townLevel == 0 && regionLevel == 0 && districtLevel == 0 && territoryLevel == 0) return 1;
  Finalizer f(job, chart);
  // Otherwise the places make settlement points whatever boundaries the
  // extract holds (a cut-out often lacks its country's): a point outside
  // every boundary of the levels gets no region name.
  const Boundaries list = boundaries(f, {regionLevel, districtLevel, territoryLevel});
  // settleNode only puts features on nodes that exist already, so the set of nodes does not change
  // during the walk.
  for (const std::int32_t node : chart::model::Elements(&chart->topology).nodes().liveIndicesDescending()) {
    if (!settleNode(f, node, townLevel, list, regionLevel, districtLevel, territoryLevel)) return 0;
  }
  return 1;
}

// Writes the names of one level's boundaries into attributeCode of named roads and addresses. A
// road that runs through several boundaries is split into one feature for each. Returns 0 on
// success, else the error code of the step that failed.
int AssignAdminNames(ConversionJob& job, _chart_* chart, int attributeCode, int level) {
  Finalizer f(job, chart);
  const Boundaries list = boundaries(f, {level});
  ChTopology& t = chart->topology;
  std::vector<std::int32_t> roads;
  bool longLine = false;
  for (const std::int32_t row : f.rows(city_plan::kClassRoad)) {
    const std::uint32_t line = f.geometry(row, kChKindLine);
    // A road that already has the attribute is left alone, so when several levels fill the same
    // attribute, the first to name a road wins.
    if (line == 0 || !f.has(row, city_plan::kAttrStreetName) || f.has(row, attributeCode)) continue;
    roads.push_back(row);
    longLine = longLine || chart::model::Elements(&t).lines()[static_cast<std::int32_t>(line)].refCount() > 1;
  }
  if (roads.empty() || !longLine) return 0;
  for (const std::int32_t row : roads) {
    const auto line = static_cast<std::int32_t>(f.geometry(row, kChKindLine));
    const std::span<const ChElementRef> lineRefs = chart::model::Elements(&t).lines()[line].refs();
    if (lineRefs.empty()) return 3;
    // Copied because the references are still needed after ch_EditLine has rewritten the line that
    // the span looks into.
    const std::vector<ChElementRef> refs(lineRefs.begin(), lineRefs.end());
    // When another attribute than the city is being filled and the road's own name equals its city
    // name, it is not placed at all: its edges all get -1, which makes one group and writes no
    // name.
    const bool ownTown = attributeCode != city_plan::kAttrCityName && f.has(row, city_plan::kAttrCityName) &&
                         f.has(row, city_plan::kAttrNameOfLineOrArea) &&
                         sameName(f.text(row, city_plan::kAttrNameOfLineOrArea), f.text(row, city_plan::kAttrCityName));
    // One entry per edge: the position of its boundary in the list, or -1 for none.
    std::vector<int> groupOf(refs.size(), -1);
    for (std::size_t i = refs.size(); i-- > 0;)
      groupOf[i] = ownTown ? -1 : boundaryOfEdge(f, list, chRefIndex(refs[i]));
    // The distinct groups in order of appearance. Edges in 2, 2, 5 give groups 2 and 5: the road
    // keeps the first two edges and takes the name of boundary 2, and a copy with the third edge
    // is named after 5.
    std::vector<int> groups;
    for (const int g : groupOf)
      if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
    // Group -1 has no boundary, so nothing is written for it.
    const auto nameFor = [&](std::int32_t target, int g) {
      if (g >= 0)
        f.maker().national(target, attributeCode,
                           f.text(list[static_cast<std::size_t>(g)].row, city_plan::kAttrNameOfLineOrArea));
    };
    // The usual case: the whole road lies in one boundary, or in none, and its line stays
    // untouched.
    if (groups.size() == 1) {
      nameFor(row, groups[0]);
      continue;
    }
    const auto edgesOf = [&](int g) {
      std::vector<ChElementRef> out;
      for (std::size_t i = 0; i < refs.size(); ++i)
        if (groupOf[i] == g) out.push_back(refs[i]);
      return out;
    };
    const std::vector<ChElementRef> first = edgesOf(groupOf[0]);
    // The existing line is cut down to the first edge's group before new lines take the other
    // edges, so an edge is not left in two parts of the road.
    if (const int result = ch_EditLine(&t, line, static_cast<std::int32_t>(first.size()), first.data())) return result;
    nameFor(row, groupOf[0]);
    for (const int g : groups) {
      if (g == groupOf[0]) continue;
      const std::vector<ChElementRef> part = edgesOf(g);
      std::int32_t newLine = 0;
      if (const int result = ch_CreateLine(&t, &newLine, static_cast<std::int32_t>(part.size()), part.data())) return result;
      ChFeature* copy = ConvCopyObject(f.table(), f.dictionary(), row, 0);
      if (!copy) return 1;
      const std::int32_t copyRow = ch_FeatureRow(f.table(), copy);
      const ChElementRef ref = chMakeRef(newLine, kChKindLine);
      // The copied feature is moved to its new line, so that the parts no longer share geometry.
      if (const int result = ch_SetFeatureGeometry(ch_FeatureAt(f.table(), copyRow), 1, &ref, chart)) return result;
      nameFor(copyRow, g);
    }
  }
  // Addresses are single points and need no splitting; otherwise the same conditions hold as for
  // roads.
  for (const std::int32_t row : f.rows(city_plan::kClassAddressPoint)) {
    const std::uint32_t node = f.geometry(row, kChKindNode);
    if (node == 0 || !f.has(row, city_plan::kAttrStreetName) || f.has(row, attributeCode)) continue;
    const int found = list.lastAt(
        t, f.nodePoint(static_cast<std::int32_t>(node)), [](const Boundary&) { return true; },
        [](int where) { return where != 0; });
    if (found >= 0)
      f.maker().national(row, attributeCode,
                         f.text(list[static_cast<std::size_t>(found)].row, city_plan::kAttrNameOfLineOrArea));
  }
  return 0;
}

// Gives buildings, piers, bays, rivers and lakes a display level according to their size on the
// ground. Features that meet none of the conditions below keep what they have.
void SetDisplayLevelsBySize(ConversionJob& job, _chart_* chart) {
  Finalizer f(job, chart);
  ChFeatureTable* table = f.table();
  // The limits as angles: 100 m is 100 / 6366707.1, about 0.0000157 radians.
  const double m100 = 100 / kEarthRadius, m200 = 200 / kEarthRadius, m300 = 300 / kEarthRadius, m500 = 500 / kEarthRadius;
  ConvProgressStart(f.job(), "Optimizing EndLvl ...", ch_FeatureCount(table));
  // The features of the classes sized by their extent. An extent takes two
  // projections back to degrees: they are made on a few threads, and the
  // levels set in the features' order afterwards.
  struct Sized {
    std::int32_t row;
    ChExtent box;
    Extent extent;
  };
  std::vector<Sized> sized;
  for (ChFeature* feature = ch_NextFeature(table, nullptr); feature; feature = ch_NextFeature(table, feature)) {
    ConvProgressStep(f.job());
    const int objectClass = ch_GetFeatureCode(feature);
    const std::int32_t row = ch_FeatureRow(table, feature);
    const bool sizedClass = objectClass == city_plan::kClassBuilding ||
                            objectClass == city_plan::kClassPierOrBreakwater ||
                            objectClass == city_plan::kClassBayBAYS || objectClass == city_plan::kClassRiver ||
                            objectClass == city_plan::kClassLake;
    ChExtent box{};
    // Features without a usable box are dropped here, before any projection is made for them.
    if (!sizedClass || ch_GetFeatureGeomKind(feature) < 2 || !boxOf(f, row, &box)) continue;
    sized.push_back({row, box, {}});
  }
  constexpr std::size_t kExtentsPerJob = 1024;
  // The count is rounded up, so that 2500 features make 3 jobs, the last one with 452. Each job
  // writes only the extents in its own range, and the vector does not grow meanwhile, so no lock
  // is needed.
  ParallelJobs_Run((sized.size() + kExtentsPerJob - 1) / kExtentsPerJob, ParallelJobs_Threads(), [&](std::size_t job) {
    const std::size_t end = std::min(sized.size(), (job + 1) * kExtentsPerJob);
    for (std::size_t k = job * kExtentsPerJob; k < end; ++k) sized[k].extent = objectExtent(f, sized[k].box);
  });
  for (const Sized& one : sized) {
    const std::int32_t row = one.row;
    const ChFeature* feature = ch_FeatureAt(table, row);
    const int objectClass = ch_GetFeatureCode(feature);
    const Extent& e = one.extent;
    const auto either = [&](double limit) { return e.lat > limit || e.lon > limit; };
    const auto eitherBelow = [&](double limit) { return e.lat < limit || e.lon < limit; };
    const auto bothBelow = [&](double limit) { return e.lat < limit && e.lon < limit; };
    // 0 stands for no change.
    int level = 0;
    if (objectClass == city_plan::kClassBuilding && ch_GetFeatureGeomKind(feature) == 3) {
      // Larger buildings get smaller numbers. One of 250 by 40 m exceeds 200 but not 300, so it
      // gets 22; with both sides up to 100 m it is left as it is.
      level = either(m300) ? 21 : either(m200) ? 22 : either(m100) ? 23 : 0;
    } else if (objectClass == city_plan::kClassPierOrBreakwater && ch_GetFeatureGeomKind(feature) == 2) {
      // Here one short side is enough: 250 by 250 m gives 21, but 250 by 80 m gives 23.
      level = eitherBelow(m100) ? 23 : eitherBelow(m200) ? 22 : eitherBelow(m300) ? 21 : 0;
    } else if ((objectClass == city_plan::kClassBayBAYS || objectClass == city_plan::kClassRiver ||
                objectClass == city_plan::kClassLake) &&
               ch_GetFeatureGeomKind(feature) == 3 && f.has(row, city_plan::kAttrDisplayLevel)) {
      const std::int32_t present = f.integer(row, city_plan::kAttrDisplayLevel, 0);
      // A bay at level 12 goes to 11 whatever its size.
      if (objectClass == city_plan::kClassBayBAYS && present == 12) {
        level = 11;
      } else if (present > 11) {
        const int bySize = bothBelow(m100) ? 23 : bothBelow(m200) ? 22 : bothBelow(m300) ? 21 : bothBelow(m500) ? 16 : 0;
        // The size can only raise a level. At 150 by 150 m the size gives 22: a present level of
        // 16 becomes 22, while 23 stays.
        level = bySize > present ? bySize : 0;
      }
    }
    if (level != 0) f.maker().number(row, city_plan::kAttrDisplayLevel, level);
  }
}

// Hides, rather than deletes, the extra one of two points of interest with the same class and name
// that lie close together. Points without a name or already hidden take no part.
int RemoveDuplicatePoi(ConversionJob& job, _chart_* chart) {
  Finalizer f(job, chart);
  ChFeatureTable* table = f.table();
  std::vector<std::int32_t> pois;
  for (ChFeature* feature = ch_NextFeature(table, nullptr); feature; feature = ch_NextFeature(table, feature)) {
    const std::int32_t row = ch_FeatureRow(table, feature);
    if (IsPoiClass(ch_GetFeatureCode(feature)) && f.geometry(row, kChKindNode) && f.has(row, city_plan::kAttrName) &&
        !f.has(row, city_plan::kAttrHiddenMark))
      pois.push_back(row);
  }
  if (pois.empty()) return 1;
  // Class first, then folded name. The same function sorts the rows and decides equality, so
  // candidates for duplicates always stand next to each other.
  const auto order = [&](std::int32_t a, std::int32_t b) {
    const int ca = ch_GetFeatureCode(ch_FeatureAt(table, a)), cb = ch_GetFeatureCode(ch_FeatureAt(table, b));
    if (ca != cb) return ca < cb ? -1 : 1;
    return compareFolded(f.text(a, city_plan::kAttrName), f.text(b, city_plan::kAttrName));
  };
  std::stable_sort(pois.begin(), pois.end(), [&](std::int32_t a, std::int32_t b) { return order(a, b) < 0; });
  const auto limit = static_cast<std::int64_t>(200 * f.unitsPerMetre());
  ConvProgressStart(f.job(), "Optimizing POI ...", static_cast<std::int32_t>(pois.size()));
  // Works back from the end with the survivor moved to i - 1. Near points can therefore form a
  // chain: at x = 0, 1500 and 3000 with a limit of 2000, first the third and then the second is
  // hidden.
  for (std::size_t i = pois.size(); i-- > 1;) {
    ConvProgressStep(f.job());
    const std::int32_t later = pois[i], earlier = pois[i - 1];
    if (order(earlier, later) != 0) continue;
    const _xy_ a = f.nodePoint(static_cast<std::int32_t>(f.geometry(earlier, kChKindNode)));
    const _xy_ b = f.nodePoint(static_cast<std::int32_t>(f.geometry(later, kChKindNode)));
    if (std::llabs(static_cast<std::int64_t>(a.x) - b.x) >= limit || std::llabs(static_cast<std::int64_t>(a.y) - b.y) >= limit)
      continue;
    const std::string sourceEarlier = f.plain(earlier, city_plan::kAttrSourceRecord),
                      sourceLater = f.plain(later, city_plan::kAttrSourceRecord);
    // The earlier one is hidden only if its source record is present and not a "nod" one, while
    // the later one's is "nod" or absent. Otherwise the later one is hidden.
    const bool hideEarlier = f.has(earlier, city_plan::kAttrSourceRecord) && sourceEarlier.rfind("nod", 0) != 0 &&
                             (!f.has(later, city_plan::kAttrSourceRecord) || sourceLater.rfind("nod", 0) == 0);
    f.maker().number(hideEarlier ? earlier : later, city_plan::kAttrHiddenMark, 1);
    if (hideEarlier) std::swap(pois[i], pois[i - 1]);
  }
  return 1;
}

// Adds a label feature for each named road. The label refers to the road's own line, so no
// geometry is copied, and a later change to that line affects both.
int MakeStreetLabels(ConversionJob& job, _chart_* chart) {
  Finalizer f(job, chart);
  for (const std::int32_t road : f.rows(city_plan::kClassRoad)) {
    const std::uint32_t line = f.geometry(road, kChKindLine);
    if (line == 0 || !f.has(road, city_plan::kAttrStreetName)) continue;
    ChFeature* made = ch_CreateFeature(city_plan::kClassStreetLabel, f.table(), f.dictionary());
    // A label that cannot be created is passed over and the remaining roads are still handled.
    if (!made) continue;
    const std::int32_t row = ch_FeatureRow(f.table(), made);
    const ChElementRef ref = chMakeRef(static_cast<std::int32_t>(line), kChKindLine);
    ch_SetFeatureGeometry(ch_FeatureAt(f.table(), row), 1, &ref, chart);
    ObjectMaker& maker = f.maker();
    maker.national(row, city_plan::kAttrText, f.text(road, city_plan::kAttrStreetName));
    maker.number(row, city_plan::kAttrDrawingPriority, 910);
    maker.byteList(row, city_plan::kAttrTextFlags, {5});
    maker.number(row, city_plan::kAttrHorizontalAlignment, 3);
    maker.number(row, city_plan::kAttrVerticalAlignment, 4);
    maker.text(row, city_plan::kAttrInformation, "#");
    // The label takes over the road's display level and level bits; where the road has none, the
    // label gets none.
    f.copy(road, row, city_plan::kAttrDisplayLevel);
    f.copy(road, row, city_plan::kAttrLevelBits);
  }
  return 1;
}

// Gives addresses with a house number a label text and its style. FinalizeOSM calls it last, so
// addresses deleted as duplicates are no longer there.
int StyleAddressLabels(ConversionJob& job, _chart_* chart) {
  Finalizer f(job, chart);
  for (const std::int32_t row : f.rows(city_plan::kClassAddressPoint)) {
    if (!f.has(row, city_plan::kAttrHouseNumber)) continue;
    ObjectMaker& maker = f.maker();
    f.copy(row, row, city_plan::kAttrHouseNumber);
    maker.national(row, city_plan::kAttrText, f.text(row, city_plan::kAttrHouseNumber));
    maker.text(row, city_plan::kAttrTextColour, "#000000");
    maker.number(row, city_plan::kAttrHorizontalAlignment, 3);
    maker.number(row, city_plan::kAttrVerticalAlignment, 2);
    maker.number(row, city_plan::kAttrFontHeight, 7.0);
  }
  return 1;
}

// Returns 0 on success. The steps differ in their results: AssignAdminNames gives 0 for success
// and its code is passed on, while the others tested here give 0 or false for failure, which
// becomes 1.
int FinalizeOSM(ConversionJob& job, _chart_* chart, const int townLevels[4], int regionLevel, int districtLevel,
                int territoryLevel) {
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present()) return 1;
  if (!MakeSettlementPoints(job, chart, townLevels[0], regionLevel, districtLevel, territoryLevel)) return 1;
  // The levels are tried in the given order. A road or address named by an earlier one is skipped
  // by the later ones, so the order sets the preference.
  for (int i = 0; i < 4; ++i) {
    if (townLevels[i] == 0) continue;
    if (const int result = AssignAdminNames(job, chart, city_plan::kAttrCityName, townLevels[i])) return result;
  }
  // These come after the city names because AssignAdminNames compares a road's name with its city
  // when it fills any other attribute.
  const std::pair<int, int> others[] = {{city_plan::kAttrRegionName, regionLevel},
                                         {city_plan::kAttrDistrictName, districtLevel},
                                         {city_plan::kAttrCountryName, territoryLevel}};
  for (const auto& [code, level] : others) {
    if (level == 0) continue;
    if (const int result = AssignAdminNames(job, chart, code, level)) return result;
  }
  SetDisplayLevelsBySize(job, chart);
  Finalizer f(job, chart);
  if (!optimizeAddresses(f) || !RemoveDuplicatePoi(job, chart) || !MakeStreetLabels(job, chart) ||
      !StyleAddressLabels(job, chart))
    return 1;
  return 0;
}
