/*
 * Splits a chart into numbered export levels, so that an object visible over a wide scale range
 * becomes an original plus thinned copies for coarser levels. QNMScaleLevels reads the settings
 * and hands the chart to a ScaleLevelRun, which works in passes. The first gathers drawable rows
 * and their display levels, the second rewrites scale attributes and queues work, and the last two
 * make the copies and thin originals in place. Queued work names features by row, so rows must
 * stay put from then on. Copies come before in-place thinning because they are taken from the
 * original geometry.
 */
#include "export/scale_levels/scale_levels.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <sstream>
#include <string>

#include "appcore/export_options.h"
#include "chart/algorithms/compaction.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_reserve.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "chart/model/record_class.h"
#include "codes/city_plan_codes.h"
#include "codes/paperchart_codes.h"
#include "convert/conv_callbacks.h"
#include "convert/conv_text.h"
#include "convert/work_chart.h"
#include "export/chart_edits/chart_cleanup.h"
#include "export/job/export_state.h"
#include "export/scale_levels/thin_copy.h"
#include "platform/bytes/byte_io.h"
#include "presentation/graphdict/graph_dict.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/projection.h"

namespace {

constexpr std::int16_t kLevelSourceKey = 128;
constexpr std::int16_t kLevelMaxScale = city_plan::kAttrMaximumScale;
constexpr std::int16_t kLevelMinScale = city_plan::kAttrMinimumScale;
constexpr std::int16_t kLevelThinning = city_plan::kAttrSourceTags;
constexpr std::int16_t kLevelFormerMinScale = paper_chart::kAttrFormerMinimumScale;
constexpr std::int32_t kLevelSourceBase = 99970300;
// Border between the two meanings of the level bits: analyse accepts display levels up to 50, and
// the export level numbers written later start at 51.
constexpr std::int32_t kLevelNumberBase = 50;
constexpr std::int32_t kLevelRoadClass = city_plan::kClassRoad;
constexpr std::int32_t kLevelNoPassageClass = city_plan::kClassTurnRestriction;
constexpr std::size_t kSettingsLineMost = 254;

bool neverSeparated(int code) {
  return code == 302 || code == 1666 || code == 60030 || code == 60060 || code == 60063 ||
         code == city_plan::kClassMapDescriptor || code == 60900;
}
// These codes are still separated and copied to coarser levels; only the original keeps its full
// geometry.
bool neverThinnedInPlace(int code) { return code == 60030 || code == 60060 || code == 60160; }
// The node objects that get copies; processObject stops before the copy loop for nodes of other
// codes.
bool copiedAsText(int code) { return code == 504 || code == 1667; }

// ---- settings ----

std::string_view trimmedNumberText(std::string_view line) {
  // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped here.
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at < line.size() && line[at] == '+') ++at;
  return line.substr(at);
}

// Returns 0 for text that is no number or not finite, which the parser takes as "no value on this
// line". Text after the number is ignored: "0.3 mm" gives 0.3.
double settingsReal(std::string_view line) {
  const std::string_view text = trimmedNumberText(line);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && std::isfinite(value) ? value : 0;
}

// Saturates instead of failing: "3000000000" gives INT_MAX. Parsing stops at the first character
// that is not a digit, so "1e6" reads as 1.
std::int32_t settingsInteger(std::string_view line) {
  const std::string_view text = trimmedNumberText(line);
  long long value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec == std::errc::result_out_of_range) return text.starts_with('-') ? INT_MIN : INT_MAX;
  if (result.ec != std::errc()) return 0;
  return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// ---- attributes by their types ----

std::optional<std::int64_t> levelAttrNumber(const ChFeature* record, std::int16_t code) {
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), code, &type);
  if (!data) return std::nullopt;
  switch (type) {
    case 4: return data[0];
    case 5: return static_cast<std::int16_t>(platform::bytes::loadU16le(data));
    case 6: return platform::bytes::loadI32le(data);
    case 3: {
      const double value = platform::bytes::loadF64le(data);
      // Casting a double beyond the 64-bit range is undefined, so the value is clamped just inside
      // it first.
      return std::isfinite(value) ? static_cast<std::int64_t>(std::clamp(value, -9.2e18, 9.2e18)) : 0;
    }
    default: return std::nullopt;
  }
}

// The value in the attribute's own type: 1, 2, 4 or 8 bytes.
std::vector<std::uint8_t> encodedLevelNumber(int type, std::int64_t value) {
  // A value too wide for its type keeps the low bytes: 300 stored as type 4 becomes 44.
  std::vector<std::uint8_t> bytes;
  switch (type) {
    case 4: bytes = {static_cast<std::uint8_t>(value)}; break;
    case 5:
      bytes.resize(2);
      platform::bytes::storeU16le(bytes.data(), static_cast<std::uint16_t>(value));
      break;
    case 3:
      bytes.resize(8);
      platform::bytes::storeF64le(bytes.data(), static_cast<double>(value));
      break;
    default:
      bytes.resize(4);
      platform::bytes::storeU32le(bytes.data(), static_cast<std::uint32_t>(value));
      break;
  }
  return bytes;
}

// Falls back to type 6, a 32-bit integer, when there is no dictionary or it does not know the
// code.
int levelAttrType(const DictHandle* dictionary, std::int16_t code) {
  const std::int16_t item = dictionary ? Dict_AttrItemByCode(code, dictionary) : -1;
  return item >= 0 ? Dict_GetAttrType(item, dictionary) : 6;
}

// row1 is the row number plus one. The level must remain the second 32-bit field, because
// CompareSecondInt sorts these records by the four bytes at offset 4.
struct CopyRecord {
  std::int32_t row1, level, maxScale, minScale;
};
// Same layout rule as CopyRecord: the scale is the sort key at offset 4.
struct ThinningPair {
  std::int32_t row1, scale;
};

// State of one separation, good for a single run() on one chart. It keeps references to the job
// and the settings, so both must outlive it.
class ScaleLevelRun {
 public:
  ScaleLevelRun(ConversionJob& job, _chart_* chart, GraphDict_t* library, const ScaleLevelSettings& settings)
      : m_job(job), m_chart(chart), m_table(chart->featureTable), m_library(library), m_settings(settings) {
    // Bounds 0 and INT_MAX enclose the configured scales, so export level j spans m_scale[j] to
    // m_scale[j + 1] and reading j + 1 stays in range for the last level. The five default scales
    // give seven bounds and six levels, 0 to 5.
    m_scale.push_back(0);
    m_scale.insert(m_scale.end(), settings.scales.begin(), settings.scales.end());
    m_scale.push_back(INT_MAX);
    m_levels = static_cast<std::int32_t>(settings.scales.size()) + 1;
    const GeodProjection* p = chart->projection;
    // Without a usable projection the unit is 0, so paper lengths become 0: no object is then too
    // small for a level, and the thinning distances are 0 too.
    m_unit = p && p->scale != 0 ? p->unitsPerMm * settings.unitFactor / p->scale : 0;
  }

  int run();

 private:
  DictHandle* dictionaryOf(const ChFeature* record) const {
    return ch_ChartDictionary(m_table, ch_GetFeatureDictIndex(record));
  }
  ChFeature* at(std::int32_t row) const { return ch_FeatureAt(m_table, row); }
  // Encodes the value in the type the feature's own dictionary gives the attribute, so the
  // feature's dictionary index must be right before this is called.
  void setNumber(std::int32_t row, std::int16_t code, std::int64_t value) {
    ChFeature* record = at(row);
    const DictHandle* dictionary = dictionaryOf(record);
    const std::vector<std::uint8_t> bytes = encodedLevelNumber(levelAttrType(dictionary, code), value);
    ch_EditSetAttr(record, code, bytes.data(), dictionary, m_table, kChSetReplace);
  }
  void removeAttr(std::int32_t row, std::int16_t code) {
    ChFeature* record = at(row);
    ch_EditDeleteAttr(record, code, dictionaryOf(record), m_table);
  }
  // Paper length at a scale, in chart units. With the default ratio 0.05, scale 500000 gives 25000
  // times m_unit.
  double paperUnits(std::int64_t scale) const { return static_cast<double>(scale) * m_settings.ratio * m_unit; }
  // The level number of export level j, and back.
  std::int32_t levelNumber(std::int32_t j) const { return m_levels - j + kLevelNumberBase; }
  // With six levels, export level 0 has number 56 and level 5 has 51; back again, 6 - 51 + 50 = 5.
  // Coarser levels therefore have smaller numbers.
  std::int32_t levelOfNumber(std::int32_t number) const { return m_levels - number + kLevelNumberBase; }

  bool analyse();
  void processObject(std::int32_t row);
  std::int64_t objectSize(const ChFeature* record) const;
  int makeCopy(const CopyRecord& record, ThinCopyMemo& memo);
  void thinInPlace(const ThinningPair& pair, ThinCopyMemo& memo);
  // Exit for failures after the processing pass. It makes the same closing reservation and
  // progress calls as a successful run, then returns the given result.
  int fail(int result) {
    ChartReserveCapacity(m_chart, 0, 0, 0, 0, 0);
    ConvProgressEnd(m_job);
    return result;
  }

  ConversionJob& m_job;  // what the separation reports to
  _chart_* m_chart;
  ChFeatureTable* m_table;
  GraphDict_t* m_library;
  const ScaleLevelSettings& m_settings;
  std::vector<std::int32_t> m_scale;  // S0 = 0, S1 ... Sk, Sk+1 = INT_MAX
  std::int32_t m_levels = 1;
  double m_unit = 0;

  // Rows accepted by analyse, in ascending order.
  std::vector<std::int32_t> m_rows;
  // Distinct display levels, sorted after the scan so that processObject can take the neighbour of
  // a level as the next one.
  std::vector<std::int32_t> m_displayLevels;
  std::int32_t m_roadLevel = INT_MIN;  // v: the largest display level of a road
  // 0 means not yet known, which no real number can equal since they start at 51.
  std::int32_t m_roadNumber = 0;       // w: the level number of the coarsest roads
  std::vector<CopyRecord> m_copies;
  std::vector<ThinningPair> m_thinning;
  // Elements that the queued copies and in-place thinnings may add, summed up for one reservation.
  std::int64_t m_edges = 0, m_lines = 0, m_areas = 0;
  bool m_tooManyLevels = false;
};

// Collects the rows to separate without changing the chart. False means either too many display
// levels, marked by m_tooManyLevels, or nothing to separate; run() reports the two differently.
bool ScaleLevelRun::analyse() {
  const chart::model::FeatureRows rows(m_table);
  ConvProgressStart(m_job, "Analyzing scale levels...", rows.rowCount());
  for (std::int32_t row = 0; row < rows.rowCount(); ++row) {
    ConvProgressStep(m_job);
    const ChFeature* record = at(row);
    if (!rows[row].isLive()) continue;
    const int code = ch_GetFeatureCode(record);
    if (neverSeparated(code) || !ch_FeatureHasGeometry(record)) continue;
    const std::uint32_t kind = rows[row].geometryElementKind();
    if (kind != kChKindNode && kind != kChKindLine && kind != kChKindArea) continue;
    const std::optional<std::int64_t> display = levelAttrNumber(record, city_plan::kAttrLevelBits);
    // Values above 50 are skipped, which leaves out objects that already have an export level
    // number.
    if (!display || *display > kLevelNumberBase) continue;
    const auto level = static_cast<std::int32_t>(*display);
    if (std::find(m_displayLevels.begin(), m_displayLevels.end(), level) == m_displayLevels.end()) {
      // The list has a fixed room; a chart beyond it is refused.
      if (static_cast<int>(m_displayLevels.size()) == kMostDisplayLevels) {
        m_tooManyLevels = true;
        return false;
      }
      m_displayLevels.push_back(level);
    }
    if (code == kLevelRoadClass) m_roadLevel = std::max(m_roadLevel, level);
    m_rows.push_back(row);
  }
  std::sort(m_displayLevels.begin(), m_displayLevels.end());
  return !m_rows.empty() && !m_displayLevels.empty();
}

// Longer side of the bounding box, compared later with the paper length of a level. An element
// index out of range or an area without references gives 0, so the object passes only where that
// length is not above 0.
std::int64_t ScaleLevelRun::objectSize(const ChFeature* record) const {
  const chart::model::Elements elements(&m_chart->topology);
  const chart::model::FeatureRow feature(record);
  const std::int32_t index = feature.geometryIndex();
  const ChExtent* box = nullptr;
  switch (feature.geometryElementKind()) {
    case kChKindLine:
      if (elements.lines().contains(index)) box = &elements.lines()[index].box();
      break;
    case kChKindArea: {
      if (!elements.areas().contains(index) || elements.areas()[index].refCount() == 0) break;
      const ChElementRef ring = elements.areas()[index].refs()[0];
      // An area is measured by its first reference alone, which can be an edge or a line.
      box = (ring & kChKindEdge) ? &elements.edges()[chRefIndex(ring)].box() : &elements.lines()[chRefIndex(ring)].box();
      break;
    }
    default: return INT64_MAX;  // a point has no box and always passes
  }
  if (!box) return 0;
  // Widened to 64 bits before subtracting, since the difference of two 32-bit coordinates can
  // overflow.
  return std::max(static_cast<std::int64_t>(box->xmax) - box->xmin, static_cast<std::int64_t>(box->ymax) - box->ymin);
}

// Places one object in its most detailed export level and queues the coarser ones. With the
// default scales and a visible range of 200000 to 5000000, b is 1 and the original gets number 55,
// ending at 500000. Copies follow as 54, for 500000 to 1500000, and 53, for 1500000 to 5000000,
// each only if the object is large enough there.
void ScaleLevelRun::processObject(std::int32_t row) {
  const ChFeature* record = at(row);
  const int code = ch_GetFeatureCode(record);
  const ChElementRef geometry = chart::model::FeatureRow(record).geometry();
  const std::uint32_t kind = geometry & 0x0F;
  // The display level and both scale attributes are read before any write, because the level bits
  // and scales are overwritten below.
  const auto display = static_cast<std::int32_t>(levelAttrNumber(record, city_plan::kAttrLevelBits).value_or(0));
  const std::optional<std::int64_t> had133 = levelAttrNumber(record, kLevelMinScale);
  const std::optional<std::int64_t> had132 = levelAttrNumber(record, kLevelMaxScale);
  const std::int64_t q0 = had133.value_or(0);

  const auto position = std::find(m_displayLevels.begin(), m_displayLevels.end(), display) - m_displayLevels.begin();
  // The lowest display level has no scale of its own: -2 fails the test against the default -1
  // below, so an object without either attribute gets no minimum scale and stays visible without
  // limit.
  const std::int64_t ownScale = position == 0 ? -2 : GraphDict_GetLevelScale(m_library, display);
  const std::int64_t nextScale = position + 1 < static_cast<std::ptrdiff_t>(m_displayLevels.size())
                                     ? GraphDict_GetLevelScale(m_library, m_displayLevels[position + 1])
                                     : 0;
  std::optional<std::int64_t> minScale = had133, maxScale = had132;
  // A missing attribute is filled in only when the result does not contradict the one already
  // present; existing values are kept.
  if (!had133 && ownScale >= had132.value_or(-1)) minScale = ownScale;
  if (!had132 && nextScale <= had133.value_or(INT_MAX)) maxScale = nextScale;
  if (minScale != had133) setNumber(row, kLevelMinScale, *minScale);
  if (maxScale != had132) setNumber(row, kLevelMaxScale, *maxScale);

  // A missing limit is open: INT_MAX for the coarse end q, 0 for the detailed end p.
  const std::int64_t q = minScale.value_or(INT_MAX), p = maxScale.value_or(0);
  std::int32_t b = 0;
  while (b < m_levels - 1 && m_scale[b + 1] < p) ++b;

  // The first road on the largest road display level decides; its number later marks the line
  // copies that get no thinning text.
  if (code == kLevelRoadClass && m_roadNumber == 0 && display == m_roadLevel) m_roadNumber = levelNumber(b);
  // Keeps the display level that the next line overwrites. Level 7 is stored as 99970307, from
  // which GetDisplayLevel takes the last two digits.
  setNumber(row, kLevelSourceKey, kLevelSourceBase + display);
  setNumber(row, city_plan::kAttrLevelBits, levelNumber(b));
  if (code == kLevelRoadClass) {
    // Uses the value from before this pass filled anything in; a stale attribute is removed when
    // there was none or it was 0.
    if (q0 != 0) {
      setNumber(row, kLevelFormerMinScale, q0);
    } else {
      removeAttr(row, kLevelFormerMinScale);
    }
  }
  // The whole visible range fits in this level, so neither copies nor thinning are needed.
  if (m_scale[b + 1] >= q) return;

  // The object stays visible beyond its level.
  if (b > 0 && (kind == kChKindLine || kind == kChKindArea) && !neverThinnedInPlace(code)) {
    // Level 0 is excluded by the test above: its lower bound is 0, so its thinning distances would
    // be 0 as well.
    CountCopyElements(&m_areas, &m_lines, &m_chart->topology, &m_edges, geometry);
    m_thinning.push_back({row + 1, m_scale[b]});
  }
  // The original now ends where the next level begins, so it does not overlap the copies.
  setNumber(row, kLevelMinScale, m_scale[b + 1]);
  if (kind == kChKindNode && !copiedAsText(code)) return;
  const std::int64_t size = objectSize(at(row));
  for (std::int32_t j = b + 1; j < m_levels; ++j) {
    // Too small to show at this level's scale, so no copy is queued for it.
    if (paperUnits(m_scale[j]) > static_cast<double>(size)) continue;
    CountCopyElements(&m_areas, &m_lines, &m_chart->topology, &m_edges, geometry);
    // The last level reaches the object's own limit, so its copy ends at q and not at the level
    // bound.
    const bool last = m_scale[j + 1] >= q;
    m_copies.push_back({row + 1, levelNumber(j), m_scale[j], last ? static_cast<std::int32_t>(std::min<std::int64_t>(q, INT_MAX))
                                                                   : m_scale[j + 1]});
    if (last) break;
  }
}

// Returns 1 when the copy stands, 0 when no record could be created and -1 when thinning failed,
// in which case the new row is deleted again. After the creation both features are fetched by row
// and not through the earlier source pointer.
int ScaleLevelRun::makeCopy(const CopyRecord& copy, ThinCopyMemo& memo) {
  const std::int32_t row = copy.row1 - 1;
  const ChFeature* source = at(row);
  const int code = ch_GetFeatureCode(source);
  DictHandle* dictionary = dictionaryOf(source);
  ChFeature* made = (m_table->flags & kChReservedRowsMark)
                        ? ConvNewObject(m_table, static_cast<std::uint16_t>(code))
                        : ch_CreateFeature(static_cast<std::uint16_t>(code), m_table, dictionary);
  if (!made) return 0;
  const std::int32_t copyRow = ch_FeatureRow(m_table, made);
  // Must come before the attributes: setNumber picks the dictionary by this index.
  if (ch_GetFeatureDictIndex(at(copyRow)) != ch_GetFeatureDictIndex(at(row)))
    chart::model::setRecordDictIndex(at(copyRow), chart::model::FeatureRow(at(row)).dictIndex());
  chart::model::AttrCursor cursor(ch_GetRowAttrList(row, m_table));
  while (cursor.next()) {
    const std::int16_t attr = cursor.code();
    // The source key is not passed on, and both scale limits are written after the loop with the
    // copy's own range.
    if (attr == kLevelSourceKey || attr == kLevelMaxScale || attr == kLevelMinScale) continue;
    if (attr == kLevelFormerMinScale && code == kLevelRoadClass) continue;
    if (attr == city_plan::kAttrLevelBits) {
      const std::vector<std::uint8_t> bytes = encodedLevelNumber(cursor.type(), copy.level);
      ch_EditSetAttr(at(copyRow), attr, bytes.data(), dictionary, m_table, kChSetAppend);
      continue;
    }
    ch_EditSetAttr(at(copyRow), attr, cursor.data(), dictionary, m_table, kChSetAppend);
  }
  setNumber(copyRow, kLevelMaxScale, copy.maxScale);
  // INT_MAX means no limit at the coarse end, which is expressed by leaving the attribute out.
  if (copy.minScale != INT_MAX) setNumber(copyRow, kLevelMinScale, copy.minScale);

  const ChElementRef geometry = chart::model::FeatureRow(at(row)).geometry();
  const std::uint32_t kind = ch_FeatureHasGeometry(at(row)) ? geometry & 0x0F : 0;
  if (kind != kChKindNode && kind != kChKindLine && kind != kChKindArea) return 1;
  // A node copy refers to the same node as its source; only lines and areas get elements of their
  // own.
  ChElementRef copied = geometry;
  if (kind != kChKindNode) {
    // Thinning is set by the scale at which the copy's level begins: number 54 of six levels is
    // level 2, which starts at 500000 with the default scales.
    const double t = paperUnits(m_scale[levelOfNumber(copy.level)]);
    const std::int32_t element =
        CopyThinElement(&m_chart->topology, kind, chRefIndex(geometry), memo, t * m_settings.longFactor,
                        t * m_settings.criticalFactor, kind == kChKindArea ? static_cast<std::int32_t>(t + 0.5) : 0);
    if (element == 0) {
      const bool line = kind == kChKindLine;
      SetExportErrorNumber(m_job, line ? 29 : 30);
      ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
                 ConvFormat(line ? "cannot copy and optimize contour #%d" : "cannot copy and optimize area #%d",
                            chRefIndex(geometry)));
      ch_DeleteFeature(m_chart, copyRow);
      return -1;
    }
    // Only the element number changes; the low eight bits of the reference, with the kind, are
    // kept.
    copied = chMakeRef(element, geometry & 0xFF);
    if (kind == kChKindLine && copy.level != m_roadNumber) {
      // Distances are cut to whole units before doubling: t = 10.1 with factors 15 and 4 gives
      // "longDist=302 critDist=80".
      const std::string text = ConvFormat("longDist=%d critDist=%d", 2 * static_cast<int>(t * m_settings.longFactor),
                                          2 * static_cast<int>(t * m_settings.criticalFactor));
      ch_EditSetAttr(at(copyRow), kLevelThinning, text.c_str(), dictionary, m_table, kChSetReplace);
    }
  }
  ch_SetFeatureGeometry(at(copyRow), 1, &copied, m_chart);
  return 1;
}

// Gives the original the geometry thinned for its own level.
void ScaleLevelRun::thinInPlace(const ThinningPair& pair, ThinCopyMemo& memo) {
  ChFeature* record = at(pair.row1 - 1);
  if (!record || !chart::model::FeatureRow(record).isLive() || !ch_FeatureHasGeometry(record)) return;
  const ChElementRef geometry = chart::model::FeatureRow(record).geometry();
  const double t = paperUnits(pair.scale);
  const std::int32_t element = CopyThinElement(&m_chart->topology, geometry & 0x0F, chRefIndex(geometry), memo,
                                               t * m_settings.longFactor, t * m_settings.criticalFactor, 0);
  // Unlike in makeCopy, a failed thinning is no error here: the object keeps its present geometry,
  // as it does when the same element comes back.
  if (element == 0 || element == chRefIndex(geometry)) return;
  const ChElementRef thinned = chMakeRef(element, geometry & 0xFF);
  // Unlinking comes first, while the record still names the old element.
  ch_UnlinkFeatureGeometry(record, nullptr, m_chart);
  ch_SetFeatureGeometry(at(pair.row1 - 1), 1, &thinned, m_chart);
}

int ScaleLevelRun::run() {
  try {
    // Reserved before the chart is touched, so running out of memory here leaves it as it was.
    m_rows.reserve(static_cast<std::size_t>(std::max(chart::model::FeatureRows(m_table).rowCount(), 0)));
  } catch (const std::bad_alloc&) {
    SetExportErrorNumber(m_job, 26);
    ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kNoMemory, "not enough memory to separate scale levels");
    return 1;
  }
  // Compaction must precede analyse, because the row numbers collected there are used until the
  // end. The table pointer is then read again from the chart.
  ch_Compact(m_chart, kChCompactKeepOrder | kChCompactFeaturesOnly);
  m_table = m_chart->featureTable;
  RebuildAreaFeatureRefs(m_table, m_chart->heap);

  if (!analyse()) {
    ConvProgressEnd(m_job);
    if (m_tooManyLevels) {
      ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kGeneral,
                 ConvFormat("QNMScaleLevels: more than %d display levels in use", kMostDisplayLevels));
      return 1;
    }
    SetExportErrorNumber(m_job, 27);
    ConvReport(m_job, ConvSeverity::kError, ConvCode::kGeneral,
               "dataset does not contain proper objects for output (not hidden, with proper scale level, etc.)");
    return 3;
  }
  ConvProgressStart(m_job, "Processing scale levels ...", static_cast<std::int32_t>(m_rows.size()));
  for (std::int32_t row : m_rows) {
    ConvProgressStep(m_job);
    processObject(row);
  }

  const chart::model::Elements elements(&m_chart->topology);
  ThinCopyMemo memo;
  try {
    // Sized by the element counts before any copy adds new elements.
    memo.size(elements.edges().count(), elements.lines().count(), elements.areas().count());
  } catch (const std::bad_alloc&) {
    SetExportErrorNumber(m_job, 28);
    ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kNoMemory, "not enough memory to separate scale levels");
    return fail(1);
  }
  ConvProgressStart(m_job, "Separating scale levels...", static_cast<std::int32_t>(2 * m_copies.size()));

  if (m_roadNumber != 0) {
    const chart::model::FeatureRows rows(m_table);
    // Separated objects already have numbers from 51 up, while m_roadLevel is at most 50, so this
    // reaches only records that analyse passed over, such as those without geometry. They follow
    // the coarsest roads to their new number.
    for (std::int32_t row : rows.liveRows()) {
      const ChFeature* record = at(row);
      if (ch_GetFeatureCode(record) == kLevelNoPassageClass &&
          levelAttrNumber(record, city_plan::kAttrLevelBits) == m_roadLevel)
        setNumber(row, city_plan::kAttrLevelBits, m_roadNumber);
    }
  }

  // Room for every copy at once, when new rows can simply follow the last.
  std::int32_t lastLive = -1;
  for (std::int32_t row : chart::model::FeatureRows(m_table).liveRows()) lastLive = row;
  if (lastLive + 1 == ch_FeatureCount(m_table) && !m_copies.empty()) {
    // Sums are kept in 64 bits and capped at half of INT_MAX to fit the 32-bit parameters.
    const auto clampCount = [](std::int64_t n) { return static_cast<std::int32_t>(std::min<std::int64_t>(n, INT_MAX / 2)); };
    ChartReserveCapacity(m_chart, 0, clampCount(m_edges), clampCount(m_lines), clampCount(m_areas),
                         clampCount(static_cast<std::int64_t>(m_copies.size())));
  }

  const auto bySecond = [](const auto& a, const auto& b) { return CompareSecondInt(&a, &b) < 0; };
  // Groups the copies by level, coarsest first, and keeps row order within a level.
  std::stable_sort(m_copies.begin(), m_copies.end(), bySecond);
  std::int32_t previousLevel = INT_MIN;
  for (const CopyRecord& copy : m_copies) {
    ConvProgressStep(m_job);
    // The thinning distances change with the level, so results remembered for the previous one no
    // longer apply.
    if (copy.level != previousLevel) memo.clear();
    previousLevel = copy.level;
    const int made = makeCopy(copy, memo);
    if (made < 0) return fail(1);
    if (made == 0) {
      SetExportErrorNumber(m_job, 26);
      ConvReport(m_job, ConvSeverity::kFatal, ConvCode::kNoMemory, "not enough memory to separate scale levels");
      return fail(1);
    }
  }

  // Runs after all copies are made; thinning earlier would make the copies start from geometry
  // already reduced.
  std::stable_sort(m_thinning.begin(), m_thinning.end(), bySecond);
  std::int32_t previousScale = INT_MIN;
  for (const ThinningPair& pair : m_thinning) {
    ConvProgressStep(m_job);
    if (pair.scale != previousScale) memo.clear();
    previousScale = pair.scale;
    thinInPlace(pair, memo);
  }
  ChartReserveCapacity(m_chart, 0, 0, 0, 0, 0);
  ConvProgressEnd(m_job);
  FinalizeDataset(m_job, m_chart);
  return 0;
}

// The settings file of the program, or the built-in defaults without it.
int readScaleLevelSettings(ConversionJob& job, ScaleLevelSettings& settings) {
  std::ifstream file(ConvAppFilePath(kScaleLevelSettingsFile), std::ios::binary);
  // Without a file the struct's own defaults stay, which differ from the starting values of the
  // parser: an empty file gives no scales and so a single level, number 51.
  if (!file) return 0;
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::int32_t wrong = 0, previous = 0;
  if (ParseScaleLevelSettings(text, settings, &wrong, &previous) == 0) return 0;
  ConvReport(job, ConvSeverity::kFatal, ConvCode::kGeneral,
             ConvFormat("QNMScaleLevels: wrong scale value %d after %d", wrong, previous));
  return 2;
}

}  // namespace

int ParseScaleLevelSettings(std::string_view text, ScaleLevelSettings& settings, std::int32_t* wrongScale,
                            std::int32_t* previousScale) {
  settings = ScaleLevelSettings{0.3, 5, 2, 1, {}};
  enum class Next { kRatio, kLong, kCritical, kUnit, kScales } next = Next::kRatio;
  std::int32_t previous = 0;
  std::size_t at = 0;
  while (at < text.size() && settings.scales.size() < static_cast<std::size_t>(kMostLevelScales)) {
    // A line of at most 254 characters; a longer one continues as the next.
    const std::size_t newline = text.find('\n', at);
    // The newline stays in the line, where it ends the number. Each piece moves at forward by at
    // least one character, so the loop ends.
    std::size_t end = std::min(newline == std::string_view::npos ? text.size() : newline + 1, at + kSettingsLineMost);
    const std::string_view line = text.substr(at, end - at);
    at = end;
    if (line.starts_with('#')) continue;
    switch (next) {
      case Next::kRatio:
      case Next::kLong:
      case Next::kCritical: {
        const double value = settingsReal(line);
        // A blank, unreadable or zero line leaves the same setting waiting for the next line.
        if (value == 0) break;
        (next == Next::kRatio ? settings.ratio : next == Next::kLong ? settings.longFactor : settings.criticalFactor) =
            value;
        next = next == Next::kRatio ? Next::kLong : next == Next::kLong ? Next::kCritical : Next::kUnit;
        break;
      }
      case Next::kUnit:
        // Stored even when 0, unlike the three before it, so a text that ends here without a
        // non-zero value leaves the factor at 0.
        settings.unitFactor = settingsReal(line);
        if (settings.unitFactor != 0) next = Next::kScales;
        break;
      case Next::kScales: {
        const std::int32_t scale = settingsInteger(line);
        if (scale == 0) break;
        // previous starts at 0, so a negative first scale is refused too. Scales must strictly
        // grow because processObject walks them as ascending level bounds.
        if (scale <= previous) {
          if (wrongScale) *wrongScale = scale;
          if (previousScale) *previousScale = previous;
          return 2;
        }
        settings.scales.push_back(scale);
        previous = scale;
        break;
      }
    }
  }
  if (settings.longFactor < settings.criticalFactor) std::swap(settings.longFactor, settings.criticalFactor);
  return 0;
}

int QNMScaleLevels(ConversionJob& job, _chart_* chart, GraphDict_t* graphicDictionary, std::uint32_t options) {
  SetExportErrorNumber(job, 0);
  // Nothing to separate: returns 3 without a message, the error number staying 0.
  if (!chart || !chart->featureTable || !chart::model::Elements(&chart->topology).present()) return 3;
  ScaleLevelSettings settings;
  if (const int bad = readScaleLevelSettings(job, settings); bad != 0) return bad;
  // Switched only after the settings are accepted, so the early return above has nothing to
  // restore; the former state is put back after the run.
  const int progress = ConvEnableProgress(job, (options & export_options::kShowProgress) ? 1 : 0);
  ScaleLevelRun run(job, chart, graphicDictionary, settings);
  const int result = run.run();
  ConvEnableProgress(job, progress);
  return result;
}

int GetDisplayLevel(const ChFeature* object, const DictHandle*) {
  if (!object) return 0;
  // Export level numbers start at 51 and fail this test, so a separated object is answered from
  // its source key below: 99970312 gives 12.
  if (const auto display = levelAttrNumber(object, city_plan::kAttrLevelBits); display && *display < kLevelNumberBase)
    return static_cast<int>(*display);
  if (const auto key = levelAttrNumber(object, kLevelSourceKey); key && *key / 100 == kLevelSourceBase / 100)
    return static_cast<int>(*key % 100);
  return 0;
}

// Copies the bytes out, so the records need no particular type or alignment, and compares instead
// of subtracting, which could overflow for distant values.
int CompareSecondInt(const void* a, const void* b) {
  std::int32_t first = 0, second = 0;
  std::memcpy(&first, static_cast<const std::uint8_t*>(a) + 4, 4);
  std::memcpy(&second, static_cast<const std::uint8_t*>(b) + 4, 4);
  return first < second ? -1 : first > second ? 1 : 0;
}
