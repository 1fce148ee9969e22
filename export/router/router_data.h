#pragma once
// The router chart of an export: the roads of one level of the working
// chart with their routing attributes, the No Passage lines between them and
// the named service lines, in the cell dictionary 1650.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/model/chart_handle.h"
#include "chart/model/attr_list.h"
#include "chart/model/feature_types.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"

// Source classes the router takes.
inline constexpr std::uint16_t kSourceServiceLine = paper_chart::kClassServiceLine;
inline constexpr std::uint16_t kSourceNoPassage = city_plan::kClassTurnRestriction;
inline constexpr std::uint16_t kSourceRoad = city_plan::kClassRoad;
inline constexpr std::uint16_t kSourceRoadLike = city_plan::kClassFerryRoute;
inline constexpr std::uint16_t kSourceRoadEnd = city_plan::kClassMapEntryOrExitPoint;

// The nodes the source's objects of the road-end class stand on, taken once
// per copy from the objects themselves: the roads' end marks ask them, and
// the source's user lists are freed before the copy.
class RoadEndNodes {
 public:
  explicit RoadEndNodes(const _chart_* source);
  bool contains(std::int32_t node) const;

 private:
  std::vector<std::int32_t> m_nodes;  // sorted
};

// What a router object takes from its source object by the source class
// (1665, 1666, 60160 or 60770): direction, class number, way form, speed,
// names, end marks, level and the attributes copied unchanged. Read without
// touching the router (objects of one chart may be read on several threads
// at once); write() sets them as one list, as the replacing calls one after
// the other would leave it (a road takes up to twenty). Copied values point
// into the source object's list, which must not change meanwhile.
class RouterAttributes {
 public:
  RouterAttributes(_chart_* source, const ChFeature* sourceRecord, const DictHandle* routerDictionary,
                   std::uint32_t codePage, std::uint32_t options, const RoadEndNodes& roadEnds);

  void write(_chart_* router, ChFeature* record) const;

  void number(std::int16_t code, double value);
  void wide(std::int16_t code, const std::u16string& text);
  void text(std::int16_t code, const char* text);
  void copy(std::int16_t code, const std::uint8_t* data);
  // The class number of a No Passage line: its router row + 1, known only
  // when it is written.
  void ownRowNumber(std::int16_t code);

 private:
  struct Value {
    std::int16_t code;
    const std::uint8_t* copied;  // in the source's list; null: own bytes or the row number
    std::size_t at;              // the own bytes' place
    bool ownRow;
  };
  void keep(std::int16_t code, const void* bytes, std::size_t size);

  const DictHandle* m_dictionary;
  std::vector<Value> m_values;
  std::vector<std::uint8_t> m_bytes;  // the values made here, one after the other
};

// Sets the router object's attributes from its source object.
void SetRouterAttributes(_chart_* source, const ChFeature* sourceRecord, _chart_* router, ChFeature* routerRecord,
                         std::uint32_t codePage, std::uint32_t options, const RoadEndNodes& roadEnds);

// Deletes every No Passage line one of whose edges carries no road; the
// number deleted.
int DeleteUncoveredPassages(_chart_* router);
