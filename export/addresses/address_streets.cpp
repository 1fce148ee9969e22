#include "export/addresses/address_streets.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <new>
#include <optional>
#include <unordered_set>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/diacritics.h"
#include "convert/work_chart.h"
#include "export/job/export_codes.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/router_codes.h"
#include "kwlib/text/text.h"
#include "platform/win/codepage.h"
#include "support/geodesy/projection_ops.h"

namespace {

constexpr std::int16_t kStreetTag = paper_chart::kAttrSourceTags;
constexpr std::int16_t kStreetName = paper_chart::kAttrInformation;
constexpr std::int16_t kHouseNumber = city_plan::kAttrHouseNumber;
constexpr std::int16_t kAddressStreet = city_plan::kAttrStreetName;
constexpr auto kTownName = static_cast<std::int16_t>(city_plan::kAttrCityName);
constexpr auto kRegionName = static_cast<std::int16_t>(city_plan::kAttrRegionName);
constexpr auto kDistrictName = static_cast<std::int16_t>(city_plan::kAttrDistrictName);
constexpr auto kCountryName = static_cast<std::int16_t>(city_plan::kAttrCountryName);
constexpr std::size_t kAlternativeChars = 256;
constexpr std::size_t kGroupPoints = 256;
using export_codes::kWideExtentMax;
using export_codes::kWideExtentMin;

// A text attribute as UTF-16, false when the object has none.
bool wideTextAttr(const ChFeature* object, std::int16_t code, std::uint32_t codePage, std::u16string* text) {
  const char* data = export_route::FeatureAttrText(object, code);
  if (data == nullptr) return false;
  *text = ConvNationalToUtf16(data, codePage);
  return true;
}

void trimLeadingBlanks(std::u16string* text) { text->erase(0, std::min(text->size(), text->find_first_not_of(u' '))); }

void trimTrailingBlanks(std::u16string* text) {
  const std::size_t last = text->find_last_not_of(u' ');
  text->erase(last == std::u16string::npos ? 0 : last + 1);
}

void replaceBrackets(std::u16string* text, bool caretToBlank) {
  for (char16_t& c : *text) {
    if (c == u'(') c = u'[';
    else if (c == u')') c = u']';
    else if (caretToBlank && c == u'^') c = u' ';
  }
}

std::u16string foldedStreetName(const std::u16string& name) {
  std::u16string text = RemoveDiacritics(name);
  for (char16_t& c : text) c = wchar_ToUpper(c);
  return text;
}

// The street order: shorter names first, names of one length by their folded
// text. A name is folded only when the lengths leave the order open.
int compareStreetKeys(std::size_t lengthA, const std::u16string& foldedA, std::size_t lengthB,
                      const std::u16string& foldedB) {
  if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
  return foldedA < foldedB ? -1 : foldedA > foldedB ? 1 : 0;
}

struct StreetOrder {
  bool operator()(const std::u16string& a, const std::u16string& b) const {
    return CompareStreetEntries(StreetEntry{0, a}, StreetEntry{0, b}) < 0;
  }
};

}  // namespace

void StripLeadingLabelCode(std::u16string* name) {
  trimLeadingBlanks(name);
  if (name->size() >= 2 && (*name)[0] == u'~' && (*name)[1] == u'[') {
    const std::size_t close = name->find(u']');
    if (close != std::u16string::npos) {
      name->erase(0, close + 1);
      trimLeadingBlanks(name);
    }
  }
}

int CompareStreetEntries(const StreetEntry& a, const StreetEntry& b) {
  if (a.name.size() != b.name.size()) return compareStreetKeys(a.name.size(), {}, b.name.size(), {});
  return compareStreetKeys(a.name.size(), foldedStreetName(a.name), b.name.size(), foldedStreetName(b.name));
}

std::vector<StreetEntry> BuildStreetNameList(std::uint32_t codePage, ChFeatureTable* router) {
  std::vector<StreetEntry> entries;
  for (ChFeature* record = ch_NextFeature(router, nullptr); record; record = ch_NextFeature(router, record)) {
    std::u16string tag, name;
    if (ch_GetFeatureCode(record) != export_route::kRouterLineClass || !wideTextAttr(record, kStreetTag, codePage, &tag) ||
        tag != u"#" || !wideTextAttr(record, kStreetName, codePage, &name))
      continue;
    StripLeadingLabelCode(&name);
    trimTrailingBlanks(&name);
    // "Main/A1 (Old)" is filed as "Main (Old)".
    const std::size_t slash = name.find(u'/');
    const std::size_t bracket = slash == std::u16string::npos ? slash : name.find(u" (", slash);
    if (bracket != std::u16string::npos) name.erase(slash, bracket - slash);
    entries.push_back(StreetEntry{ch_FeatureRow(router, record), std::move(name)});
  }
  // The order of CompareStreetEntries, of each name its first road. A street
  // is cut into many roads of one name: each name is folded once, and only
  // the distinct names are sorted (a sort of every road grew n log n).
  struct Keyed {
    std::size_t length;
    std::u16string folded;
    std::size_t entry;  // the first road of the name
  };
  std::vector<Keyed> names;
  std::unordered_set<std::u16string> seen;
  // A folded name behind its length: names of different lengths never
  // compare equal, however they fold.
  std::unordered_set<std::u16string> keys;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::u16string& name = entries[k].name;
    if (!seen.insert(name).second) continue;
    std::u16string folded = foldedStreetName(name);
    const auto length = static_cast<std::uint32_t>(name.size());
    std::u16string key{static_cast<char16_t>(length >> 16), static_cast<char16_t>(length & 0xFFFF)};
    key += folded;
    if (keys.insert(std::move(key)).second) names.push_back(Keyed{name.size(), std::move(folded), k});
  }
  std::sort(names.begin(), names.end(), [](const Keyed& a, const Keyed& b) {
    return compareStreetKeys(a.length, a.folded, b.length, b.folded) < 0;
  });
  std::vector<StreetEntry> ordered;
  ordered.reserve(names.size());
  for (const Keyed& name : names) ordered.push_back(std::move(entries[name.entry]));
  return ordered;
}

const StreetEntry* FindStreetEntry(const std::vector<StreetEntry>& list, const std::u16string& name) {
  // The order of CompareStreetEntries with the sought name folded once, not
  // at every step of the search; a listed name is folded only when its
  // length matches, since the order weighs lengths first.
  const std::u16string folded = foldedStreetName(name);
  const auto compare = [&](const StreetEntry& entry) {
    if (entry.name.size() != name.size()) return compareStreetKeys(entry.name.size(), {}, name.size(), {});
    return compareStreetKeys(entry.name.size(), foldedStreetName(entry.name), name.size(), folded);
  };
  const auto found =
      std::partition_point(list.begin(), list.end(), [&](const StreetEntry& entry) { return compare(entry) < 0; });
  return found != list.end() && compare(*found) == 0 ? &*found : nullptr;
}

std::int32_t AddressPointNode(_chart_* chart, const ChFeature* record) {
  if (record == nullptr || ch_GetFeatureCode(record) != kAddressPointClass) return 0;
  const chart::model::FeatureRow feature(record);
  if (feature.geometryElementKind() != kChKindNode) return 0;
  const std::int32_t node = feature.geometryIndex();
  return chart::model::Elements(&chart->topology).nodes().contains(node) ? node : 0;
}

void AppendAlternativeNames(std::u16string* name, std::uint32_t codePage, const ChFeature* object,
                            std::size_t capacity) {
  // The search reads the town from the first bracket of a street name: a
  // bracket of the source's own name ("Circuit (Formula E)") is never one,
  // with or without the town appended here.
  replaceBrackets(name, false);
  std::u16string town;
  if (!wideTextAttr(object, kTownName, codePage, &town) || name->size() + 6 > capacity) return;
  replaceBrackets(&town, true);
  name->append(u" (");
  name->append(town);
  for (const std::int16_t code : {kRegionName, kDistrictName, kCountryName}) {
    std::u16string other;
    if (!wideTextAttr(object, code, codePage, &other)) continue;
    other = other.substr(0, kAlternativeChars);
    replaceBrackets(&other, true);
    if (other != town && capacity > name->size() + 6) name->append(u"^ ").append(other);
    break;
  }
  name->append(u")");
  if (capacity > 0 && name->size() > capacity - 1) name->resize(capacity - 1);
}

bool GetAddressStreetName(std::u16string* name, std::uint32_t codePage, const ChFeature* object, std::size_t capacity) {
  std::u16string house;
  if (!wideTextAttr(object, kHouseNumber, codePage, &house)) return false;
  if (wideTextAttr(object, kAddressStreet, codePage, name)) {
    StripLeadingLabelCode(name);
    trimTrailingBlanks(name);
    AppendAlternativeNames(name, codePage, object, capacity);
    return true;
  }
  name->clear();
  AppendAlternativeNames(name, codePage, object, capacity);
  if (name->empty()) return false;
  trimLeadingBlanks(name);
  return true;
}

namespace {

// Points grouped greedily: a group takes every later point within the limits
// of one of its points, up to 256 more.
std::vector<std::vector<_xy_>> groupPoints(const std::vector<_xy_>& points, std::int64_t xLimit, std::int64_t yLimit) {
  std::vector<bool> used(points.size(), false);
  std::vector<std::vector<_xy_>> groups;
  for (std::size_t start = 0; start < points.size(); ++start) {
    if (used[start]) continue;
    used[start] = true;
    std::vector<_xy_> group{points[start]};
    for (std::size_t k = start + 1; k < points.size() && group.size() <= kGroupPoints; ++k) {
      if (used[k]) continue;
      const bool near = std::any_of(group.begin(), group.end(), [&](const _xy_& p) {
        return std::llabs(std::int64_t(points[k].x) - p.x) <= xLimit && std::llabs(std::int64_t(points[k].y) - p.y) <= yLimit;
      });
      if (!near) continue;
      used[k] = true;
      group.push_back(points[k]);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// The edge of one group: its points sorted by y, then x, from the first to
// the last. A group whose ends lie closer than the router's point spacing (a
// single address, the addresses of one house) is a horizontal edge of that
// length around its first point, and of the others only the points the
// spacing allows stay: closer router points are refused by the quality check.
std::int32_t groupEdge(_chart_* router, std::vector<_xy_> group, std::int64_t spacing) {
  std::sort(group.begin(), group.end(), [](const _xy_& a, const _xy_& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
  const auto close = [spacing](const _xy_& a, const _xy_& b) {
    return std::llabs(std::int64_t{a.x} - b.x) + std::llabs(std::int64_t{a.y} - b.y) < spacing;
  };
  const _xy_ first = group.front(), last = group.back();
  if (close(first, last)) {
    const auto half = static_cast<std::int32_t>((spacing + 1) / 2);
    group = {_xy_{first.x - half, first.y}, _xy_{first.x + half, first.y}};
  }
  // Inner points keep the spacing to the point before them and to the end.
  std::vector<_xy_> spaced{group.front()};
  for (std::size_t k = 1; k + 1 < group.size(); ++k)
    if (!close(group[k], spaced.back()) && !close(group[k], group.back())) spaced.push_back(group[k]);
  spaced.push_back(group.back());
  group = std::move(spaced);
  std::int32_t from = 0, to = 0, edge = 0;
  if (ch_CreateNode(&router->topology, &from, group.front()) != CH_OK) return 0;
  if (ch_CreateNode(&router->topology, &to, group.back()) != CH_OK) {
    ch_DeleteNode(&router->topology, from);
    return 0;
  }
  const std::vector<_xy_> inner(group.begin() + 1, group.end() - 1);
  if (ch_CreateEdge(&router->topology, &edge, from, to, static_cast<std::int32_t>(inner.size()),
                    inner.empty() ? nullptr : inner.data(), nullptr) != CH_OK) {
    ch_DeleteNode(&router->topology, to);
    ch_DeleteNode(&router->topology, from);
    return 0;
  }
  return edge;
}

int addOrphanStreets(ConversionJob& job, _chart_* router, std::uint32_t codePage, _chart_* source) {
  ChFeatureTable* sourceTable = source->featureTable;
  ChFeatureTable* routerTable = router->featureTable;
  if (ch_FeatureCount(sourceTable) == 0 && ch_FeatureCount(routerTable) == 0) return 8;
  // The router's streets are listed at the first address point with a street
  // name: a source without any (most of them) spares the router-wide list.
  std::optional<std::vector<StreetEntry>> streets;
  std::map<std::u16string, std::vector<_xy_>, StreetOrder> orphans;
  int orphanCount = 0;
  const chart::model::NodeTable nodes = chart::model::Elements(&source->topology).nodes();
  for (ChFeature* record = ch_NextFeature(sourceTable, nullptr); record; record = ch_NextFeature(sourceTable, record)) {
    const std::int32_t node = AddressPointNode(source, record);
    std::u16string name;
    if (node == 0 || !GetAddressStreetName(&name, codePage, record)) continue;
    if (!streets) streets = BuildStreetNameList(codePage, routerTable);
    if (FindStreetEntry(*streets, name) != nullptr) continue;
    orphans[name].push_back(nodes[node].position());
    ++orphanCount;
  }
  if (orphans.empty()) return 0;
  router->topology.xmin = router->topology.ymin = kWideExtentMin;
  router->topology.xmax = router->topology.ymax = kWideExtentMax;
  ConvReport(job, ConvSeverity::kWarning, ConvCode::kGeneral,
             ConvFormat("%d addresses have no streets - e.g. %s", orphanCount,
                        platform::win::utf16ToUtf8(orphans.begin()->first).c_str()));
  const GeodProjection& projection = *router->projection;
  const double metres = projection.unitsPerMm != 0 ? projection.scale * 0.001 / projection.unitsPerMm : 1;
  const auto spacing = static_cast<std::int64_t>(std::ceil(export_route::kRouterPointSpacingMetres / metres));
  DictHandle* dictionary = ch_ChartDictionary(routerTable, 0);
  for (const auto& [name, points] : orphans) {
    GeodGeoPoint first{};
    Geod_PlaneToGeo(GeodXY{double(points.front().x), double(points.front().y)}, &first, projection);
    const auto xLimit = static_cast<std::int64_t>(std::lround(std::cos(first.lat) * 1000 / metres));
    const auto yLimit = static_cast<std::int64_t>(std::lround(1000 / metres));
    std::vector<ChElementRef> refs;
    for (const std::vector<_xy_>& group : groupPoints(points, xLimit, yLimit)) {
      const std::int32_t edge = groupEdge(router, group, spacing);
      if (edge != 0) refs.push_back(chMakeRef(edge, 0));
    }
    std::int32_t line = 0;
    if (refs.empty() ||
        ch_CreateLine(&router->topology, &line, static_cast<std::int32_t>(refs.size()), refs.data()) != CH_OK)
      continue;
    ChFeature* street = ch_CreateFeature(export_route::kRouterLineClass, routerTable, dictionary);
    const ChElementRef ref = chMakeRef(line, kChKindLine);
    if (street == nullptr) return 1;
    const std::string wide = ConvWideToNational(name);
    ch_EditSetAttr(street, kStreetName, wide.c_str(), dictionary, routerTable, kChSetReplace);
    ch_EditSetAttr(street, kStreetTag, "#", dictionary, routerTable, kChSetReplace);
    ch_SetFeatureGeometry(street, 1, &ref, router);
  }
  ConvUpdateChartBounds(router);
  return 0;
}

}  // namespace

int AddAddressStreets(ConversionJob& job, _chart_* router, std::uint32_t codePage, _chart_* source) {
  try {
    return addOrphanStreets(job, router, codePage, source);
  } catch (const std::bad_alloc&) {
    return 1;
  }
}
