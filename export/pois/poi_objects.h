#pragma once
// What the POI writers read from the objects of the chart: the objects at the
// POI level, their dictionary, texts in the export code page or in UTF-16,
// numbers, and their position in degrees.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_types.h"
#include "export/pois/poi_export.h"

// The live object of the row when it has a geometry and stands at the POI
// level; null otherwise.
const ChFeature* PoiLevelObject(const PoiExportInputs& in, std::int32_t row);
const DictHandle* PoiObjectDictionary(const _chart_* chart, const ChFeature* object);
// A value on one line: every run of control characters (the line breaks of a
// description, tabs) inside it becomes one blank, and those at its ends go.
// A line break kept in a value splits a list's line in two and makes a
// record of the POI search that its readers refuse.
template <typename Text>
Text PoiOneLine(const Text& text) {
  Text line;
  bool pending = false;
  for (const auto c : text) {
    const auto unit = static_cast<std::make_unsigned_t<typename Text::value_type>>(c);
    if (unit < 0x20 || unit == 0x7F) {
      pending = !line.empty();
      continue;
    }
    if (pending) line += ' ';
    pending = false;
    line += c;
  }
  return line;
}
// A text attribute in the export code page, cut to most bytes; nothing when absent.
std::optional<std::string> PoiObjectText(const PoiExportInputs& in, const ChFeature* object, std::int32_t code,
                                         std::size_t most);
// A text attribute in UTF-16 on one line, cut to most units; nothing when
// absent or empty.
std::optional<std::u16string> PoiObjectWide(const PoiExportInputs& in, const ChFeature* object, std::int32_t code,
                                            std::size_t most);
// A number attribute as a 32-bit integer; nothing when absent.
std::optional<std::int32_t> PoiObjectInteger(const ChFeature* object, std::int32_t code);
// A point on or inside the object's geometry in degrees; false without one.
bool PoiObjectPosition(const _chart_* chart, const ChFeature* object, bool innerPoint, double* latitude,
                       double* longitude);
// Milliseconds since a start, for the "TP" lines.
int PoiElapsedMs(std::int64_t startNs);
std::int64_t PoiNowNs();
