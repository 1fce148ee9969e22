// Evaluation of a query over the features of a chart: groups of items cut
// at every OR, each item comparing the feature's value (or a
// pseudo-attribute: class, number, geometry type, position against another
// feature) with its own.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/rings.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/edge_ref_lists.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "codes/paperchart_codes.h"
#include "convert/attr_text.h"
#include "editor/query/drask_query.h"
#include "kwlib/text/text.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_keys.h"
#include "support/dictionary/dict_values.h"

namespace editor {

namespace {

constexpr std::uint32_t kInsideMask = 20;
constexpr std::uint32_t kMeetMask = 53;

// Comparison results: the sign of the item's value minus the feature's; 3
// when one side has a value and the other none.
constexpr int kOneSideEmpty = 3;

// A feature's value for one item: its bytes, or none.
struct FeatureValue {
  const std::uint8_t* data = nullptr;
  std::vector<std::uint8_t> made;  // for pseudo-attributes
  bool present() const { return data != nullptr; }
};

template <typename T>
T readLittle(const std::uint8_t* at) {
  T value{};
  std::memcpy(&value, at, sizeof value);  // the stored forms are little-endian, as the host
  return value;
}

template <typename T>
int sign(T a, T b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

int compareNumbers(int type, const std::uint8_t* item, const std::uint8_t* feature) {
  switch (type) {
    case 1:
    case 252:
    case -4:
      return sign(item[0], feature[0]);
    case 4:
      return sign(static_cast<std::int8_t>(item[0]), static_cast<std::int8_t>(feature[0]));
    case 5:
      return sign(readLittle<std::int16_t>(item), readLittle<std::int16_t>(feature));
    case 251:
    case -5:
    case 14:
      return sign(readLittle<std::uint16_t>(item), readLittle<std::uint16_t>(feature));
    case 6:
    case 7:
    case 9:
      return sign(readLittle<std::int32_t>(item), readLittle<std::int32_t>(feature));
    case 250:
    case -6:
      return sign(readLittle<std::uint32_t>(item), readLittle<std::uint32_t>(feature));
    case 3:
      return sign(readLittle<double>(item), readLittle<double>(feature));
    default:
      return 0;
  }
}

// 0 when a value of the item's list is in the feature's list, else 1.
int compareLists(bool wide, const std::vector<std::uint8_t>& item, const std::uint8_t* feature) {
  const std::size_t step = wide ? 2 : 1;
  if (item.size() < 2 * step) return 1;
  auto countOf = [&](const std::uint8_t* list) -> std::size_t {
    return wide ? readLittle<std::uint16_t>(list) : list[0];
  };
  auto valueAt = [&](const std::uint8_t* list, std::size_t i) -> unsigned {
    return wide ? readLittle<std::uint16_t>(list + step + i * step) : list[step + i];
  };
  const std::size_t itemCount = std::min(countOf(item.data()), item.size() / step - 1);
  const std::size_t featureCount = countOf(feature);
  for (std::size_t i = 0; i < itemCount; ++i) {
    for (std::size_t j = 0; j < featureCount; ++j) {
      if (valueAt(item.data(), i) == valueAt(feature, j)) return 0;
    }
  }
  return 1;
}

std::u16string upper(std::u16string text) {
  for (char16_t& c : text) c = wchar_ToUpperSys(c);
  return text;
}

int compareTexts(const DraskQueryItem& item, const std::uint8_t* feature, bool like) {
  const std::u16string featureText =
      ConvNationalToUtf16(reinterpret_cast<const char*>(feature), kConvAnsiCodePage);
  if (like) return LikeMatches(featureText, item.GetText()) ? 0 : 1;
  const std::u16string a = upper(item.GetText());
  const std::u16string b = upper(featureText);
  return sign(a, b);
}

// Where each object class stands in the objcls list of one dictionary
// identity (1-based; the last index for a class the list cannot name).
class ClassPositions {
 public:
  std::uint16_t Position(const DraskQueryItem& item, int classCode) {
    const DictHandle* dictionary = item.Dictionary();
    const std::int32_t identity = DictionaryIdentity(dictionary);
    const int type = item.ValueType();
    if (!m_built || identity != m_identity || type != m_type) build(dictionary, identity, type, item.attributeItem);
    const auto found = m_positions.find(classCode);
    return found != m_positions.end() ? found->second : m_default;
  }

 private:
  void build(const DictHandle* dictionary, std::int32_t identity, int type, std::int16_t objcls) {
    m_positions.clear();
    m_identity = identity;
    m_type = type;
    m_built = true;
    const bool paperChart = identity == paper_chart::kDictionaryId;
    m_default = paperChart && type == 2 ? 13 : 0;
    if (paperChart && type == 22) {
      for (int code = 1651; code <= 1663; ++code) m_positions[code] = static_cast<std::uint16_t>(code - 1650);
      return;
    }
    const int classes = Dict_GetObjectCount(dictionary);
    for (int i = 0; i < classes; ++i) {
      const std::int16_t classItem = Dict_GetObjectItem(i, dictionary);
      const int code = Dict_GetItemCode(classItem, dictionary);
      if (!paperChart) {
        m_positions[code] = static_cast<std::uint16_t>(type == 2 ? (i + 1) & 0xFF : i + 1);
      } else if (code >= 1651 && code <= 1662) {
        m_positions[code] = static_cast<std::uint16_t>(code - 1650);
      } else {
        m_positions[code] = byTitle(dictionary, objcls, Dict_GetItemTitle(classItem, dictionary));
      }
    }
  }

  // Values from the last down to the thirteenth; 13 when none has the title.
  static std::uint16_t byTitle(const DictHandle* dictionary, std::int16_t objcls, const char* title) {
    const int count = Dict_GetListCount(DICT_KEY_VALUES, objcls, dictionary);
    for (int n = count - 1; n >= 12; --n) {
      const char* name = Dict_GetValueName(n, objcls, dictionary);
      if (name && std::strcmp(name, title) == 0) return static_cast<std::uint16_t>(n + 1);
    }
    return 13;
  }

  bool m_built = false;
  std::int32_t m_identity = 0;
  int m_type = 0;
  std::uint16_t m_default = 0;
  std::unordered_map<int, std::uint16_t> m_positions;
};

ClassPositions& classPositions() {
  static ClassPositions positions;  // evaluation runs on the user-interface thread only
  return positions;
}

// The references of a line geometry: a line's edge list, an edge alone.
std::vector<ChElementRef> lineEdges(const ChTopology& topology, ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  if ((ref & 0xF) == kChKindEdge) return {chMakeRef(index, 0)};
  const auto line = chart::model::Elements(&topology).lines()[index];
  return std::vector<ChElementRef>(line.refs().begin(), line.refs().end());
}

_xy_ nodePoint(const ChTopology& topology, ChElementRef ref) {
  const auto node = chart::model::Elements(&topology).nodes()[chRefIndex(ref)];
  return node.position();
}

enum class Shape { None, Point, Line, Area };

Shape shapeOf(ChElementRef ref) {
  switch (ref & 0xF) {
    case kChKindNode:
      return Shape::Point;
    case kChKindEdge:
    case kChKindLine:
      return Shape::Line;
    case kChKindArea:
      return Shape::Area;
    default:
      return Shape::None;
  }
}

// The ring reference of a line geometry for point location on it.
ChElementRef ringRef(ChElementRef ref) {
  const std::int32_t index = chRefIndex(ref);
  return (ref & 0xF) == kChKindEdge ? chMakeRef(index, kChKindEdge) : chMakeRef(index, 0);
}

ChElementRef plain(ChElementRef ref) { return chMakeRef(chRefIndex(ref), ref & 0xF); }

// "Inside", "outside" or "intersect" of T against R.
bool spatialMatches(_chart_* chart, ChElementRef t, ChElementRef r, std::uint8_t op) {
  ChTopology* topology = &chart->topology;
  const Shape ts = shapeOf(t);
  const Shape rs = shapeOf(r);
  if (ts == Shape::None || rs == Shape::None || !chart::model::Elements(topology).present()) return false;

  const bool outside = op == kOpNotEqual;
  const bool inside = op == kOpEqual;
  if (!inside && !outside && op != kOpGreater) return false;
  const bool meet = ch_ElementInArea(topology, plain(t), plain(r)) != 0;
  switch (ts) {
    case Shape::Point: {
      const _xy_ p = nodePoint(*topology, t);
      if (rs == Shape::Point) return (nodePoint(*topology, r) == p) != outside;
      if (rs == Shape::Area) return (ch_PointInArea(topology, chRefIndex(r), p) != 0) != outside;
      if (inside) return ch_PointOnRing(topology, ringRef(r), p) != 0;
      return meet != outside;
    }
    case Shape::Line:
      if (!inside) return meet != outside;
      if (rs == Shape::Point) return false;
      if (rs == Shape::Line) {
        const auto a = lineEdges(*topology, t);
        const auto b = lineEdges(*topology, r);
        return ch_CompareIntLists(static_cast<std::int32_t>(a.size()), a.data(), static_cast<std::int32_t>(b.size()),
                                  b.data()) != 0;
      }
      if ((t & 0xF) == kChKindLine) return ch_LineInArea(topology, chRefIndex(r), chRefIndex(t)) != 0;
      return meet;
    case Shape::Area:
      if (rs == Shape::Area) {
        const std::uint32_t mask = inside ? kInsideMask : kMeetMask;
        return (ch_AreaAreaPosition(topology, chRefIndex(t), chRefIndex(r), mask) != 0) != outside;
      }
      if (inside) return false;
      if (rs == Shape::Point)
        return (ch_PointInArea(topology, chRefIndex(t), nodePoint(*topology, r)) != 0) != outside;
      return meet != outside;
    default:
      return false;
  }
}

bool operatorAccepts(std::uint8_t op, int rc) {
  switch (op) {
    case kOpEqual:
    case kOpLike:
      return rc == 0;
    case kOpNotEqual:
    case kOpNotLike:
      return rc != 0;
    case kOpGreater:
      return rc == -1;
    case kOpGreaterEqual:
      return rc == 0 || rc == -1;
    case kOpLess:
      return rc == 1;
    case kOpLessEqual:
      return rc == 0 || rc == 1;
    default:
      return false;
  }
}

int compareItem(const DraskQueryItem& item, const FeatureValue& feature, bool like) {
  if (item.IsEmpty()) return feature.present() ? kOneSideEmpty : 0;
  if (!feature.present()) return kOneSideEmpty;
  // Feature numbers are int32 whether or not the dictionary types them.
  const int type = item.attribute == kQueryFeatureNumber ? 6 : item.ValueType();
  switch (type) {
    case 2:
    case 22:
      return compareLists(type == 22, item.value, feature.data);
    case 8:
      return compareTexts(item, feature.data, like);
    default:
      if (Dict_TypeSize(type) == 0 || item.value.size() < Dict_TypeSize(type)) return 0;
      return compareNumbers(type, item.value.data(), feature.data);
  }
}

void makeListValue(FeatureValue& out, bool wide, std::uint16_t value) {
  if (wide)
    out.made = {1, 0, static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
  else
    out.made = {1, static_cast<std::uint8_t>(value)};
  out.data = out.made.data();
}

FeatureValue featureValue(const DraskQueryItem& item, ChFeature* record, std::int32_t row) {
  FeatureValue out;
  switch (item.attribute) {
    case kQueryObjectClass:
      makeListValue(out, item.ValueType() == 22, classPositions().Position(item, ch_GetFeatureCode(record)));
      return out;
    case kQueryFeatureNumber: {
      const std::int32_t number = row + 1;
      out.made.resize(4);
      std::memcpy(out.made.data(), &number, 4);
      out.data = out.made.data();
      return out;
    }
    case kQueryGeometryType: {
      const int kind = ch_GetFeatureGeomKind(record);
      if (kind == 0) return out;
      makeListValue(out, false, static_cast<std::uint16_t>(kind <= 3 ? kind : 0));
      return out;
    }
    case paper_chart::kAttrPrimitiveValue:
    case paper_chart::kAttrTextOffset:
      // An inset's two values are its centre, which no query compares.
      if (ch_GetFeatureCode(record) == paper_chart::kClassInsetChartReference) return out;
      [[fallthrough]];
    default: {
      std::uint8_t type = 0;
      out.data = ch_GetFeatureAttr(record, static_cast<std::int16_t>(item.attribute), item.Dictionary(), &type,
                                   nullptr);
      return out;
    }
  }
}

bool matchSpatial(const DraskQueryItem& item, _chart_* chart, ChFeature* record) {
  ChFeatureTable* table = chart->featureTable;
  if (item.value.size() < 4) return false;
  const std::int32_t referenceRow = readLittle<std::int32_t>(item.value.data()) - 1;
  if (referenceRow < 0 || ch_IsRowFree(table, referenceRow)) return false;
  ChFeature* reference = ch_FeatureAt(table, referenceRow);
  const ChElementRef* t = ch_GetFeatureGeomRef(record);
  const ChElementRef* r = ch_GetFeatureGeomRef(reference);
  if (!t || !r) return false;
  return spatialMatches(chart, *t, *r, item.op);
}

bool matchItem(const DraskQueryItem& item, _chart_* chart, ChFeature* record, std::int32_t row);

bool matchGroups(const DraskQuery& query, _chart_* chart, ChFeature* record, std::int32_t row) {
  const auto& items = query.items;
  std::size_t begin = 0;
  while (begin < items.size()) {
    std::size_t end = begin + 1;
    while (end < items.size() && items[end].connector != kConnectOr) ++end;
    bool all = true;
    for (std::size_t i = begin; i < end && all; ++i) all = matchItem(items[i], chart, record, row);
    if (all) return true;
    begin = end;
  }
  return false;
}

bool matchItem(const DraskQueryItem& item, _chart_* chart, ChFeature* record, std::int32_t row) {
  if (item.IsSubquery()) return item.subquery && matchGroups(*item.subquery, chart, record, row);
  const DictHandle* featureDictionary = ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(record));
  if (!item.Dictionary() || DictionaryIdentity(item.Dictionary()) != DictionaryIdentity(featureDictionary))
    return false;
  if (item.attribute == kQuerySpatial) return matchSpatial(item, chart, record);
  const FeatureValue value = featureValue(item, record, row);
  const bool like = item.op == kOpLike || item.op == kOpNotLike;
  return operatorAccepts(item.op, compareItem(item, value, like));
}

}  // namespace

bool LikeMatches(std::u16string text, std::u16string pattern) {
  text = upper(std::move(text));
  pattern = upper(std::move(pattern));
  std::vector<std::u16string> segments;
  for (std::size_t at = 0; at <= pattern.size();) {
    const std::size_t star = std::min(pattern.find(u'*', at), pattern.size());
    if (star > at) segments.push_back(pattern.substr(at, star - at));
    at = star + 1;
  }
  if (segments.empty()) return true;
  const bool anchoredStart = pattern.front() != u'*';
  const bool anchoredEnd = pattern.back() != u'*';
  if (anchoredStart && text.compare(0, segments.front().size(), segments.front()) != 0) return false;
  if (anchoredEnd) {
    const std::u16string& last = segments.back();
    return text.size() >= last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
  }
  std::size_t from = 0;
  for (std::size_t i = anchoredStart ? 1 : 0; i < segments.size(); ++i) {
    const std::size_t found = text.find(segments[i], from);
    if (found == std::u16string::npos) return false;
    from = found + segments[i].size();
  }
  return true;
}

bool DraskQuery::Matches(_chart_* chart, std::int32_t row) const {
  if (!chart || !chart->featureTable || ch_IsRowFree(chart->featureTable, row)) return false;
  return matchGroups(*this, chart, ch_FeatureAt(chart->featureTable, row), row);
}

std::size_t DraskQuery::Evaluate(_chart_* chart, std::size_t count, const std::int32_t* rows,
                                 std::vector<std::int32_t>& result) const {
  if (!chart || !chart->featureTable) return 0;
  ChFeatureTable* table = chart->featureTable;
  const std::size_t before = result.size();
  auto test = [&](std::int32_t row) {
    if (Matches(chart, row) != (inversed != 0)) result.push_back(row);
  };
  if (rows) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!ch_IsRowFree(table, rows[i])) test(rows[i]);
    }
  } else {
    for (ChFeature* record = ch_NextFeature(table, nullptr); record; record = ch_NextFeature(table, record))
      test(ch_FeatureRow(table, record));
  }
  return result.size() - before;
}

}  // namespace editor
