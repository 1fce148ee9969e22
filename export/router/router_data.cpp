/*
 * Works out the attributes of a router object from its source object and later puts them on the
 * router record. Reading and writing are kept apart: the RouterAttributes constructor chooses the
 * values by the source class and only gathers them, as encoded bytes of its own or as pointers
 * into the source's lists, and write() hands them over in one edit. The source must therefore stay
 * unchanged between the two. Road-end nodes are gathered beforehand for the end marks, and a last
 * step clears No Passage lines from the filled router chart where a road is lacking.
 */
#include "export/router/router_data.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "appcore/export_options.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_users.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/topology_edit.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "export/route_index/feature_attrs.h"
#include "export/route_index/road_lookup.h"
#include "export/route_index/router_codes.h"
#include "export/router/road_chains.h"
#include "export/router/router_access.h"

namespace {

using export_route::FeatureAttrData;
using export_route::kRouterClassNumber;
using export_route::kRouterDirection;
using export_route::kRouterWayForm;

constexpr std::int32_t kSourceClassNumber = city_plan::kAttrSpeed;
constexpr std::int32_t kSourceOneWay = city_plan::kAttrOneWay;
constexpr std::int32_t kSourceSpeedClass = city_plan::kAttrSpeedClass1;
constexpr std::int32_t kSourceTownName = city_plan::kAttrMainTown;
constexpr std::int32_t kSourceName = city_plan::kAttrNameOfLineOrArea;
constexpr std::int32_t kSourceLevelsLevel = city_plan::kAttrRoadSign1Number;
constexpr std::int16_t kSpeed = paper_chart::kAttrMaximumSpeed;
constexpr std::int16_t kTownOfRoad = paper_chart::kAttrTownOfRoad;
constexpr std::int16_t kEndMarks = paper_chart::kAttrRoadEndMarks;
constexpr std::int16_t kLevel = paper_chart::kAttrMinimumDisplayScale;
constexpr std::int16_t kServiceName = paper_chart::kAttrDrawingStyle;
constexpr std::int32_t kMaxClassNumber = 120;

// Copied unchanged from a road.
constexpr std::int16_t kRoadCopies[] = {17508, 17537, 17509, 17510, 17533, 17535, 17511,
                                        17512, 17513, 17515, 17514, 17525, 300};
// Copied unchanged from a service line.
constexpr std::int16_t kServiceCopies[] = {1701, 1702, 133, 132};

// 1 when an object of the road-end class stands on the start node of the
// line, + 2 when one stands on its end node.
int endMarks(_chart_* source, const ChFeature* road, const RoadEndNodes& roadEnds) {
  const std::int32_t line = export_router::LineOf(source, road);
  if (line == 0) return 0;
  const LineEnds ends = LineEndNodes(line, source->topology);
  return (roadEnds.contains(ends.start) ? 1 : 0) + (roadEnds.contains(ends.end) ? 2 : 0);
}

// Speeds of the speed classes 1 to 7.
std::optional<double> speedOfClass(double speedClass) {
  static constexpr double kSpeeds[] = {5, 20, 40, 60, 80, 90, 110};
  // The range test comes before the cast, which keeps the index within the table. Class 3 gives
  // 40; 0, 8 and 2.5 give no speed.
  if (speedClass >= 1 && speedClass <= 7 && speedClass == static_cast<int>(speedClass))
    return kSpeeds[static_cast<int>(speedClass) - 1];
  return std::nullopt;
}

// The road's codes the router reads, asked of its list in one walk.
constexpr auto kRoadReads = [] {
  // The 7 counts the codes listed before the copies and is also where the copies begin. A code
  // added in front means raising it in both places, or the copies overwrite the new code.
  std::array<std::int16_t, 7 + std::size(kRoadCopies)> codes{static_cast<std::int16_t>(kSourceClassNumber),
                                                           static_cast<std::int16_t>(kSourceOneWay),
                                                           kRouterWayForm,
                                                           kSpeed,
                                                           static_cast<std::int16_t>(kSourceSpeedClass),
                                                           static_cast<std::int16_t>(kSourceLevelsLevel),
                                                           kLevel};
  std::copy(std::begin(kRoadCopies), std::end(kRoadCopies), codes.begin() + 7);
  return codes;
}();

void setRoadAttributes(_chart_* source, const ChFeature* s, RouterAttributes& out, std::uint32_t codePage,
                       std::uint32_t options, const RoadEndNodes& roadEnds) {
  const export_route::FeatureAttrValues values(s, kRoadReads);
  const auto numberOf = [&values](std::int32_t code) -> std::optional<double> {
    std::uint8_t type = 0;
    const std::uint8_t* data = values.data(static_cast<std::int16_t>(code), &type);
    return data ? ConvNumberValue(type, data) : std::nullopt;
  };
  // Direction and class number go together: a road without the class number gets neither, even
  // when it has a one-way value. Otherwise 1 means along, 2 against, and a missing or other value
  // both ways. A class number of 150 is stored as 120, one of -5 as 0.
  if (const auto classNumber = numberOf(kSourceClassNumber)) {
    const double oneWay = numberOf(kSourceOneWay).value_or(0);
    out.number(kRouterDirection, oneWay == 1 ? export_route::kDirectionAlong
                                 : oneWay == 2 ? export_route::kDirectionAgainst
                                               : export_route::kDirectionBoth);
    out.number(kRouterClassNumber, std::clamp(*classNumber, 0.0, double(kMaxClassNumber)));
  }
  // Forms 17 to 20 move up by five, so 18 becomes 23; other forms pass unchanged.
  if (const auto form = numberOf(kRouterWayForm)) out.number(kRouterWayForm, *form >= 17 && *form <= 20 ? *form + 5 : *form);
  // The road's own speed wins; the speed class is a fallback, and one outside the table leaves the
  // speed unset.
  if (const auto speed = numberOf(kSpeed)) out.number(kSpeed, *speed);
  else if (const auto speedClass = numberOf(kSourceSpeedClass))
    if (const auto speed = speedOfClass(*speedClass)) out.number(kSpeed, *speed);
  if (const auto town = ConvObjAttrWide(s, kSourceTownName, codePage)) out.wide(kTownOfRoad, *town);
  if (const int marks = endMarks(source, s, roadEnds)) out.number(kEndMarks, marks);
  // The multi-level case takes its level from another attribute, so the number is decoded and
  // encoded again for the router dictionary, while the other case hands on the stored bytes of the
  // same code.
  if (options & export_options::kMultiLevel) {
    if (const auto level = numberOf(kSourceLevelsLevel)) out.number(kLevel, *level);
  } else {
    out.copy(kLevel, values.data(kLevel, nullptr));
  }
  for (const std::int16_t code : kRoadCopies) out.copy(code, values.data(code, nullptr));
}

}  // namespace

RoadEndNodes::RoadEndNodes(const _chart_* source) {
  const chart::model::FeatureRows rows(source ? source->featureTable : nullptr);
  for (const std::int32_t row : rows.liveRows()) {
    const chart::model::FeatureRow record = rows[row];
    if (!record.hasGeometry() || record.geometryElementKind() != kChKindNode || record.classCode() != kSourceRoadEnd)
      continue;
    m_nodes.push_back(record.geometryIndex());
  }
  // contains() searches by halves and needs this order. A node with two such objects appears
  // twice, which does not change the answer.
  std::sort(m_nodes.begin(), m_nodes.end());
}

bool RoadEndNodes::contains(std::int32_t node) const {
  // Node 0 is what LineEndNodes gives for a line without references, and it must match nothing.
  return node > 0 && std::binary_search(m_nodes.begin(), m_nodes.end(), node);
}

RouterAttributes::RouterAttributes(_chart_* source, const ChFeature* sourceRecord, const DictHandle* routerDictionary,
                                   std::uint32_t codePage, std::uint32_t options, const RoadEndNodes& roadEnds)
    : m_dictionary(routerDictionary) {
  switch (ch_GetFeatureCode(sourceRecord)) {
    case kSourceRoad:
      setRoadAttributes(source, sourceRecord, *this, codePage, options, roadEnds);
      break;
    case kSourceNoPassage:
      number(kRouterDirection, export_route::kDirectionNoPassage);
      // The router row is unknown until the record exists, so just a mark is kept here and write()
      // fills in the number.
      ownRowNumber(kRouterClassNumber);
      number(kLevel, 1);
      break;
    case kSourceRoadLike:
      number(kRouterDirection, export_route::kDirectionBoth);
      number(kRouterClassNumber, 10);
      number(kRouterWayForm, 7);
      number(kLevel, 1);
      break;
    case kSourceServiceLine:
      if (const auto name = ConvObjAttrWide(sourceRecord, kSourceName, codePage)) wide(kServiceName, *name);
      for (const std::int16_t code : kServiceCopies) copy(code, FeatureAttrData(sourceRecord, code, nullptr));
      break;
    default:
      break;
  }
}

void RouterAttributes::number(std::int16_t code, double value) {
  std::uint8_t bytes[kConvNumberBytes];
  // The type comes from the router dictionary, so the bytes suit the chart they are written to,
  // whatever type the source used.
  keep(code, bytes, ConvEncodeNumberOfType(ConvNumberType(m_dictionary, code), value, bytes));
}

// Texts keep their terminating zero, which gives their stored length.
void RouterAttributes::wide(std::int16_t code, const std::u16string& text) {
  const std::string stored = ConvWideToNational(text);
  keep(code, stored.c_str(), stored.size() + 1);
}

void RouterAttributes::text(std::int16_t code, const char* text) { keep(code, text, std::strlen(text) + 1); }

void RouterAttributes::copy(std::int16_t code, const std::uint8_t* data) {
  // The bytes are not duplicated, so the source's attribute list must stay in place until write()
  // is done. Null, for an attribute the source lacks, adds nothing.
  if (data != nullptr) m_values.push_back({code, data, 0, false});
}

void RouterAttributes::ownRowNumber(std::int16_t code) { m_values.push_back({code, nullptr, 0, true}); }

void RouterAttributes::keep(std::int16_t code, const void* bytes, std::size_t size) {
  // An offset is kept and not a pointer, since m_bytes may move as it grows: after a first value
  // of 5 bytes the next one starts at 5, wherever the buffer then lies.
  m_values.push_back({code, nullptr, m_bytes.size(), false});
  const auto* first = static_cast<const std::uint8_t*>(bytes);
  m_bytes.insert(m_bytes.end(), first, first + size);
}

void RouterAttributes::write(_chart_* router, ChFeature* record) const {
  if (m_values.empty()) return;
  // Stands outside the loop because the settings point to its bytes until the edit below is done.
  // It holds one number, so an object can have one own-row attribute, as a No Passage line has.
  // Row 4 gives 5.
  std::vector<std::uint8_t> rowNumber;
  std::vector<ChAttrSetting> settings;
  settings.reserve(m_values.size());
  for (const Value& value : m_values) {
    if (value.ownRow) {
      rowNumber = ConvEncodeNumber(m_dictionary, value.code, ch_FeatureRow(router->featureTable, record) + 1);
      settings.push_back({value.code, rowNumber.data()});
    } else {
      settings.push_back({value.code, value.copied ? value.copied : m_bytes.data() + value.at});
    }
  }
  ch_EditSetAttrs(record, settings.data(), static_cast<std::int32_t>(settings.size()), m_dictionary,
                  router->featureTable);
}

void SetRouterAttributes(_chart_* source, const ChFeature* sourceRecord, _chart_* router, ChFeature* routerRecord,
                         std::uint32_t codePage, std::uint32_t options, const RoadEndNodes& roadEnds) {
  RouterAttributes(source, sourceRecord, ch_ChartDictionary(router->featureTable, 0), codePage, options, roadEnds)
      .write(router, routerRecord);
}

int DeleteUncoveredPassages(_chart_* router) {
  ChFeatureTable* table = router->featureTable;
  int deleted = 0;
  // The rows are listed before the loop, so deleting does not disturb a walk over the table.
  for (const std::int32_t row : export_router::LiveRows(table)) {
    const ChFeature* record = export_router::FeatureOf(router, row);
    if (!export_route::IsNoPassage(record)) continue;
    const std::int32_t line = export_router::LineOf(router, record);
    if (line == 0) continue;
    const std::span<const ChElementRef> refs = export_router::LineRefsOf(router, line);
    // Each edge needs some road among its users, and the first edge without one ends the search.
    // With roads on edges 5 and 6 only, a line over 5 and 6 stays and one over 5 and 9 goes. A
    // line with no references would stay.
    bool covered = true;
    for (std::size_t k = 0; k < refs.size() && covered; ++k) {
      const std::vector<std::int32_t> users = export_router::RowsOnEdge(router, chRefIndex(refs[k]));
      covered = std::any_of(users.begin(), users.end(), [&](std::int32_t user) {
        return export_route::IsRoad(export_router::FeatureOf(router, user));
      });
    }
    if (!covered && ch_DeleteFeature(router, row) == 0) ++deleted;
  }
  // One purge after the loop serves all deletions and is skipped when there were none.
  if (deleted != 0) ch_PurgeUnused(&router->topology);
  return deleted;
}
