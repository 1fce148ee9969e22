#pragma once
// The object builder of the Polish reader: one chart object from an object
// template of the converter scheme and the object record, with template
// texts whose {{Key}} placeholders are filled from the record's key lines;
// and the map descriptor that carries the [IMG ID] header.

#include <cstdint>
#include <optional>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "import/polish/polish_record.h"
#include "import/polish/polish_scheme.h"

class DictHandle;

// Builder flags (the reader's flags pass through).
inline constexpr std::uint32_t kPolishFlagSourceRecord = 0x04;  // 129 "[line] Type=0x..."
inline constexpr std::uint32_t kPolishFlagKeyText = 0x08;       // 148 the key lines

// The new feature, or null when no object can be had or an object of class
// 504 has no text (1668). codePage converts the file's values,
// schemeCodePage the template texts; level is where the object is made and
// lastLevel its last shown level (-1 none); the geometry is attached last.
ChFeature* PolishBuildObject(const DictHandle* dictionary, PolishObjectRecord& record, _chart_* chart,
                             std::uint32_t codePage, std::uint32_t schemeCodePage, std::int32_t level,
                             std::int32_t lastLevel, const ObjTemplate& objTemplate, const ChElementRef* geometry,
                             std::uint32_t flags);

// The [IMG ID] values the descriptor carries.
struct PolishHeader {
  std::int32_t id = 0;
  std::optional<std::string> name, localName, copyright, country, mainTown, overviewMap, defaultTown, searchName;
  std::uint32_t codePage = 0;
  std::int32_t version = 1;
  std::int32_t versionSub = 0;
  bool hasPointView = false;
  double viewLat = 0;
  double viewLon = 0;
  bool leftSideTraffic = false;
  bool lite = false;
  std::uint32_t mapKind = 0;      // bit 1 region map, bit 2 general map
  std::int32_t smallestBits = 0;  // the smallest Level bit count, 0 without
  std::uint32_t flags = 0;        // options of ConvSetObjAttr
};

// The descriptor object (class city_plan::kClassMapDescriptor) of a working chart, or null.
ChFeature* ConvMapDescriptor(_chart_* chart, const PolishHeader& header);
// The 1-based position of the code page among the values of attribute 61069,
// 0 when none names it.
std::int32_t PolishCodePagePosition(const DictHandle* dictionary, std::uint32_t codePage);
