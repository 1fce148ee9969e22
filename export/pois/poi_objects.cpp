/*
 * Reads the chart's feature table for the POI writers: which rows count, and the texts, numbers
 * and position of their objects. A caller turns a row into an object with PoiLevelObject, skips it
 * on null, and hands the object to the other readers. No state is kept between calls, and a value
 * that cannot be read comes back as nullopt or false.
 */
#include "export/pois/poi_objects.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/geo_point.h"
#include "convert/inner_point.h"

const ChFeature* PoiLevelObject(const PoiExportInputs& in, std::int32_t row) {
  ChFeatureTable* table = in.chart->featureTable;
  const chart::model::FeatureRows rows(table);
  if (!rows.contains(row)) return nullptr;
  const chart::model::FeatureRow feature = rows[row];
  if (!feature.isLive() || !feature.hasClass() || !feature.hasGeometry()) return nullptr;
  const ChFeature* object = ch_FeatureAt(table, row);
  // A flag here settles the row without asking displayLevel; a row past the end of the flags still
  // goes through the call below.
  if (in.poiLevelRows && static_cast<std::size_t>(row) < in.poiLevelRows->size())
    return (*in.poiLevelRows)[static_cast<std::size_t>(row)] ? object : nullptr;
  // Without a displayLevel callback the level is 0, so objects pass only when poiLevel is 0 too.
  const int level = in.displayLevel ? in.displayLevel(object, PoiObjectDictionary(in.chart, object)) : 0;
  return level == in.poiLevel ? object : nullptr;
}

const DictHandle* PoiObjectDictionary(const _chart_* chart, const ChFeature* object) {
  return ch_ChartDictionary(chart->featureTable, ch_GetFeatureDictIndex(object));
}

// An empty value stays distinct from an absent one, which listText relies on when it falls back to
// another attribute.
std::optional<std::string> PoiObjectText(const PoiExportInputs& in, const ChFeature* object, std::int32_t code,
                                         std::size_t most) {
  // Read whole and cut, not through a buffer of the longest value: a note
  // may take 64 KiB, and clearing that for every value read was most of the
  // lists' work.
  std::optional<std::string> text = ConvObjAttrText(static_cast<std::uint32_t>(in.codePage), object,
                                                    PoiObjectDictionary(in.chart, object), code);
  // As a terminated copy read back: at most most bytes, up to a zero byte.
  if (text) text->resize(std::min({text->size(), most, text->find('\0')}));
  return text;
}

std::optional<std::u16string> PoiObjectWide(const PoiExportInputs& in, const ChFeature* object, std::int32_t code,
                                            std::size_t most) {
  std::optional<std::u16string> text = ConvObjAttrWide(object, code, static_cast<std::uint32_t>(in.codePage));
  if (!text || text->empty()) return std::nullopt;
  // Cut at the zero before PoiOneLine, which would turn it into a blank and keep what follows.
  const std::size_t end = text->find(u'\0');
  if (end != std::u16string::npos) text->resize(end);
  *text = PoiOneLine(*text);
  // Cutting last makes the limit count the units left after runs of control characters have shrunk
  // to one blank.
  if (text->size() > most) text->resize(most);
  if (text->empty()) return std::nullopt;
  return text;
}

std::optional<std::int32_t> PoiObjectInteger(const ChFeature* object, std::int32_t code) {
  const std::optional<double> value = ConvNumberAttr(object, code);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  // Drops the fraction, then keeps the low 32 bits: 12.9 gives 12 and 4294967295 gives -1.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(*value));
}

bool PoiObjectPosition(const _chart_* chart, const ChFeature* object, bool innerPoint, double* latitude,
                       double* longitude) {
  const ChElementRef geometry = chart::model::FeatureRow(object).geometry();
  const std::uint32_t kind = chRefBits(geometry) & 0x0F;
  // Without innerPoint only nodes have a position.
  if (!innerPoint && kind != kChKindNode) return false;
  _xy_ point{};
  if (!GetGeomInnerPoint(kind, chRefIndex(geometry), &chart->topology, &point)) return false;
  GeodGeoPoint geo;
  if (!ConvChartToGeoPoint(chart, point, geo)) return false;
  *latitude = geo.lat * 180 / std::numbers::pi;
  *longitude = geo.lon * 180 / std::numbers::pi;
  return true;
}

std::int64_t PoiNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Whole milliseconds, rounded down: 1999999 ns gives 1.
int PoiElapsedMs(std::int64_t startNs) { return static_cast<int>((PoiNowNs() - startNs) / 1000000); }
