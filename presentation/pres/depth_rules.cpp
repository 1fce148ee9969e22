// Depth rules: the safety contour, sounding marks and values, isolated
// dangers in deep water, the depth under an area, the low-accuracy mark and
// the QUAPOS values of a geometry.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "chart/geometry/area_overlay.h"
#include "chart/geometry/rings.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

// Answers the depth questions of the presentation rules and adds the matching marks. It compares
// depths with the context's safety contour, tests dangers against its list of deep areas, and
// records the outcome as order, flags and words in the same context. Pres_IsolatedDanger leads: it
// filters by water level and depth, then uses a point test or an element test. The QUAPOS
// functions walk from a geometry down to its nodes or edges and gather the distinct values in a
// list supplied by the caller.
constexpr double kContourTolerance = 0.001;
// Stands in for DRVAL1 where a depth area has none; being so large, it loses to any ordinary depth
// when the least is sought.
constexpr double kNoContour = 12000.0;
constexpr const char* kSoundings = "Soundings";
constexpr const char* kObstructions = "Obstructions";
constexpr std::uint32_t kTableLinksDepthArea = 0x4;  // dangers reach their depth area through a link
constexpr std::uint32_t kAnyPosition = 0xFF;
// Either of these position bits ends the search in Pres_DepthUnder.
constexpr std::uint32_t kWithinPosition = kChAreasSameBoundary | kChAreaAHasEdgeInB;

// Gives null without a context or chart, so callers need not test the chain themselves.
ChTopology* topologyOf(const PresContext* context) {
  return context && context->chart ? &context->chart->topology : nullptr;
}

ChFeatureTable* tableOfContext(const PresContext* context) {
  return context && context->chart ? context->chart->featureTable : nullptr;
}

bool alwaysDry(const ChFeature* feature, const PresContext* context) {
  return Pres_FeatureHasAnyOf(feature, context, S57Attr::WATLEV, {1, 2});
}

void markShownAtAllScales(PresContext* context) { context->flags |= PRES_FLAG_IGNORE_SCAMIN; }

// A danger in a table whose dangers name their depth area through a link:
// the first linked feature's DRVAL1 decides.
bool linkedAreaIsDeep(const ChFeature* feature, const PresContext* context) {
  ChFeatureTable* table = tableOfContext(context);
  const std::uint32_t* links = ch_GetFeatureLinks(feature, table);
  // The link count is checked before links[0] is read.
  if (!links || chart::model::FeatureRow(feature).linkCount() == 0) return false;
  // The row of the linked feature is in the bits above the lowest eight: 0xC05 gives row 12.
  const ChFeature* area = ch_FeatureAt(table, static_cast<std::int32_t>(links[0] >> 8));
  double depth = 0;
  // A missing feature or missing DRVAL1 counts as not deep. A depth equal to the safety contour is
  // deep.
  return area && Pres_RealAttr(area, context, S57Attr::DRVAL1, &depth) && depth >= context->safetyContour;
}

bool pointInDeepArea(const ChFeature* feature, const PresContext* context) {
  const ChFeatureTable* table = tableOfContext(context);
  // The table flag settles the method: with links, neither the node nor the list of deep areas is
  // consulted.
  if (table && (table->flags & kTableLinksDepthArea)) return linkedAreaIsDeep(feature, context);
  const std::int32_t node = Pres_LiveNodeOf(feature, context);
  if (node == 0 || !context->deepAreas) return false;
  // Read only after the node is known to be live, since 0 means that there is none.
  const _xy_ point = chart::model::Elements(&context->chart->topology).nodes()[node].position();
  for (int i = 0; i < context->deepAreaCount; ++i)
    if (ch_PointInArea(topologyOf(context), chRefIndex(context->deepAreas[i]), point) != 0) return true;
  return false;
}

void addUnique(PresQuaposList* list, std::uint8_t value) {
  for (int i = 0; i < list->count; ++i)
    if (list->values[i] == value) return;
  // Once the list is full, further values are dropped without notice.
  if (list->count < PresQuaposList::kCapacity) list->values[list->count++] = value;
}

void addElementQuapos(const _chart_* chart, std::uint32_t kind, std::int32_t index, PresQuaposList* list) {
  if (!chart || !list) return;
  std::uint8_t value = 0;
  // Zero from ch_GetElementAttr means that the value was found; elements without QUAPOS add
  // nothing.
  if (ch_GetElementAttr(&chart->topology, kind, index, S57Attr::QUAPOS, &value) == 0) addUnique(list, value);
}

}  // namespace

bool PresQuaposList::hasLowAccuracy() const {
  // Values 2 to 9 count as low accuracy; one of them anywhere in the geometry is enough. Values
  // such as 1, 10 or 11 don't count.
  for (int i = 0; i < count; ++i)
    if (values[i] >= 2 && values[i] <= 9) return true;
  return false;
}

// Returns the index of the node, or 0 for missing input, another kind of geometry or a node that
// is not live. Callers use 0 as "no node".
std::int32_t Pres_LiveNodeOf(const ChFeature* feature, const PresContext* context) {
  if (!feature || !context || !context->chart) return 0;
  const ChElementRef geometry = chart::model::FeatureRow(feature).geometry();
  const std::int32_t node = chRefIndex(geometry);
  const chart::model::NodeTable nodes = chart::model::Elements(&context->chart->topology).nodes();
  // The lowest four bits of the reference give its kind; an index from another kind must not be
  // taken for a node.
  if ((chRefBits(geometry) & 0xF) != kChKindNode || !nodes.isLive(node)) return 0;
  return node;
}

// True when a feature on the node has a class code from 14 to 19, or 76 or 77. Without user lists
// the answer is false.
bool Pres_NodeIsFloating(const PresContext* context, std::int32_t node) {
  const chart::model::Elements elements(context && context->chart ? &context->chart->topology : nullptr);
  if (!elements.hasUserLists()) return false;
  ChFeatureTable* table = tableOfContext(context);
  for (const std::uint32_t userRow : elements.nodes().featureUsers(node)) {
    const ChFeature* user = ch_FeatureAt(table, static_cast<std::int32_t>(userRow));
    const int code = user ? ch_GetFeatureCode(user) : 0;
    if ((code >= 14 && code <= 19) || code == 76 || code == 77) return true;
  }
  return false;
}

PresWord* Pres_DepthContourLine(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  context->flags |= PRES_FLAG_SPECIAL_CONTOUR;
  // With emphasis switched off, all features get the ordinary line, whatever their class.
  if (context->depthSettings.safetyEmphasis == 0) return Pres_AddLine(context, 27, 0, 1);
  bool safety = false;
  switch (ch_GetFeatureCode(feature)) {
    case S57Class::DEPCNT: {
      // A contour is the safety contour when VALDCO is within 0.001 of it: for 10 m, 10.0005
      // matches and 10.01 does not. A missing VALDCO leaves it ordinary.
      double value = 0;
      if (Pres_RealAttr(feature, context, S57Attr::VALDCO, &value) &&
          std::fabs(value - context->safetyContour) <= kContourTolerance) {
        safety = true;
        Pres_SetOrder(context, 1280, kSoundings);
      }
      break;
    }
    case S57Class::DEPARE: {
      // A depth area qualifies when its range includes the safety contour, both ends counted: for
      // 10 m, the areas 5 to 10 and 10 to 20 both match. Both attributes must be present.
      double first = 0;
      double second = 0;
      if (Pres_RealAttr(feature, context, S57Attr::DRVAL1, &first) &&
          Pres_RealAttr(feature, context, S57Attr::DRVAL2, &second) && first <= context->safetyContour &&
          context->safetyContour <= second) {
        safety = true;
        Pres_SetOrder(context, 128, kSoundings);
      }
      break;
    }
    default:
      return nullptr;
  }
  // Only the safety contour is exempted from SCAMIN; ordinary contours keep their scale limit.
  if (safety) markShownAtAllScales(context);
  return safety ? Pres_AddLine(context, 26, 0, 2) : Pres_AddLine(context, 27, 0, 1);
}

PresWord* Pres_SoundingSymbols(const ChFeature* feature, PresContext* context, const std::int32_t* depthCm) {
  if (!context) return nullptr;
  // The depth comes in centimetres and the contour in metres. With a contour of 10, 999 gives
  // colour 25 and 1000 gives 24, as does a null depth.
  const int colour = depthCm && *depthCm / 100.0 < context->safetyContour ? 25 : 24;
  if (Pres_FeatureHas(feature, context, S57Attr::TECSOU, 6)) Pres_AddSymbol(context, colour, 250);
  // Doubtful quality and STATUS 18 share symbol 402, so it is added once even if both apply.
  const bool lowQuality = Pres_FeatureHasAnyOf(feature, context, S57Attr::QUASOU, {3, 4, 5, 8, 9});
  if (lowQuality || Pres_FeatureHas(feature, context, S57Attr::STATUS, 18)) Pres_AddSymbol(context, colour, 402);
  return context->words;
}

int Pres_SoundingValue(const ChFeature* feature, PresContext* context, double depthMetres) {
  if (!context) return 0;
  // The small addition makes up for binary rounding before floor: 0.29 times 100 comes out just
  // under 29 and would be cut to 28. Floor rounds negative values downwards, so -1.255 becomes
  // -126.
  const auto centimetres = static_cast<std::int32_t>(std::floor((depthMetres + 1e-10) * 100));
  // The marks go in before the figure and use the same rounded depth for their colour.
  Pres_SoundingSymbols(feature, context, &centimetres);
  Pres_AddValue(context, centimetres);
  return 0;
}

// Returns 1 when the geometry meets at least one deep area, and only then changes order, flags and
// words.
int Pres_DangerInDeepArea(const ChFeature* feature, PresContext* context) {
  if (!feature || !context || !context->deepAreas) return 0;
  const ChElementRef geometry = chart::model::FeatureRow(feature).geometry();
  bool met = false;
  for (int i = 0; i < context->deepAreaCount && !met; ++i)
    met = ch_ElementInArea(topologyOf(context), geometry, context->deepAreas[i]) != 0;
  if (!met) return 0;
  // The layer is 0 for an area and 1 for any other geometry.
  const int layer = ch_GetFeatureGeomKind(feature) == static_cast<int>(PresGeometry::kArea) ? 0 : 1;
  Pres_SetOrderFields(context, layer, 9, 0, kObstructions);
  markShownAtAllScales(context);
  // Must remain the last word added, because the area rules for obstructions and wrecks remove it
  // with dropLastWord.
  Pres_AddSymbol(context, 8, 11);
  return 1;
}

// Returns nonzero only when the danger mark was added, and callers use that to replace or skip
// their own symbols. The checks go from cheap to costly, ending with the search through the areas.
int Pres_IsolatedDanger(const ChFeature* feature, PresContext* context, double depth) {
  if (!feature || !context || context->depthSettings.isolatedDangers == 0) return 0;
  // An always dry feature is not an isolated danger, but it still gets the raised order and is
  // freed from SCAMIN, so the context changes although the result is 0.
  if (alwaysDry(feature, context)) {
    Pres_SetOrderFields(context, 2, 9, 0, kObstructions);
    markShownAtAllScales(context);
    return 0;
  }
  // A depth equal to the contour is still a danger: with a contour of 10, 10.0 goes on and 10.1
  // stops here.
  if (depth > context->safetyContour) return 0;
  // Lines and areas are tested with their whole geometry; a point needs its node position or its
  // link.
  if (ch_GetFeatureGeomKind(feature) != static_cast<int>(PresGeometry::kPoint)) return Pres_DangerInDeepArea(feature, context);
  if (!pointInDeepArea(feature, context)) return 0;
  markShownAtAllScales(context);
  Pres_SetOrder(context, 14400, kObstructions);
  Pres_AddSymbol(context, 17, 11);
  return 1;
}

// Scans the feature table for depth and dredged areas that touch the given area. One that meets
// kWithinPosition decides alone, otherwise the least DRVAL1 is returned; PRES_NO_DEPTH means that
// none was found or that the feature is no area.
double Pres_DepthUnder(const ChFeature* feature, const PresContext* context) {
  double least = PRES_NO_DEPTH;
  bool found = false;
  if (!feature || !context || !context->chart) return least;
  const ChElementRef geometry = chart::model::FeatureRow(feature).geometry();
  if (!(chRefBits(geometry) & kChKindArea)) return least;
  ChFeatureTable* table = tableOfContext(context);
  ChTopology* topology = topologyOf(context);
  const std::int32_t area = chRefIndex(geometry);
  for (ChFeature* other = ch_NextFeature(table, nullptr); other; other = ch_NextFeature(table, other)) {
    const int code = ch_GetFeatureCode(other);
    const ChElementRef otherGeometry = chart::model::FeatureRow(other).geometry();
    if ((code != S57Class::DEPARE && code != S57Class::DRGARE) || !(chRefBits(otherGeometry) & kChKindArea) ||
        !ch_FeatureHasGeometry(other))
      continue;
    const std::uint32_t position = ch_AreaAreaPosition(topology, area, chRefIndex(otherGeometry), kAnyPosition);
    if (position == 0) continue;
    double depth = kNoContour;
    Pres_RealAttr(other, context, S57Attr::DRVAL1, &depth);
    // Drops whatever was collected so far: after partial overlaps of 5 and 8, an area of 12 that
    // passes this test gives 12, not 5.
    if (position & kWithinPosition) return depth;
    // The flag lets the first depth in without comparing it with PRES_NO_DEPTH.
    if (!found || depth < least) least = depth;
    found = true;
  }
  return least;
}

// Works for points on a live node only; for other geometries the words stay as they are. The area
// rules do their own check through Pres_GeometryQuapos.
PresWord* Pres_LowAccuracySymbol(const ChFeature* feature, PresContext* context) {
  if (!context) return nullptr;
  const std::int32_t node = Pres_LiveNodeOf(feature, context);
  if (node == 0) return context->words;
  PresQuaposList list;
  Pres_NodeQuapos(context->chart, node, &list);
  if (list.hasLowAccuracy()) Pres_AddSymbol(context, 2, 426);
  return context->words;
}

void Pres_NodeQuapos(const _chart_* chart, std::int32_t node, PresQuaposList* list) {
  addElementQuapos(chart, kChKindNode, node, list);
}

void Pres_EdgeQuapos(const _chart_* chart, std::int32_t edge, PresQuaposList* list) {
  addElementQuapos(chart, kChKindEdge, edge, list);
}

void Pres_LineQuapos(const _chart_* chart, std::int32_t line, PresQuaposList* list) {
  const chart::model::LineTable lines = chart::model::Elements(chart ? &chart->topology : nullptr).lines();
  if (!lines.contains(line)) return;
  // QUAPOS is read from the edges of the line, not from the line itself.
  for (const ChElementRef edge : lines[line].refs()) Pres_EdgeQuapos(chart, chRefIndex(edge), list);
}

void Pres_AreaQuapos(const _chart_* chart, std::int32_t area, PresQuaposList* list) {
  const chart::model::AreaTable areas = chart::model::Elements(chart ? &chart->topology : nullptr).areas();
  if (!areas.contains(area)) return;
  for (const ChElementRef ring : areas[area].refs()) {
    // A ring is either a single edge or a line made of edges, and each needs its own lookup.
    if (chRefBits(ring) & kChKindEdge)
      Pres_EdgeQuapos(chart, chRefIndex(ring), list);
    else
      Pres_LineQuapos(chart, chRefIndex(ring), list);
  }
}

// Adds to the list without clearing it, so a caller wanting one feature's values passes a fresh
// one. Null means missing input or no geometry; a geometry without QUAPOS returns the list
// unchanged.
PresQuaposList* Pres_GeometryQuapos(const ChFeature* feature, PresQuaposList* list, const _chart_* chart,
                                    const ChFeatureTable*) {
  if (!feature || !list || !chart || !ch_FeatureHasGeometry(feature)) return nullptr;
  const ChElementRef geometry = chart::model::FeatureRow(feature).geometry();
  // The kind is compared as a whole value in the lowest four bits, and a kind outside the four
  // below adds nothing.
  const std::uint32_t kind = chRefBits(geometry) & 0xF;
  if (kind == kChKindNode) Pres_NodeQuapos(chart, chRefIndex(geometry), list);
  else if (kind == kChKindEdge) Pres_EdgeQuapos(chart, chRefIndex(geometry), list);
  else if (kind == kChKindLine) Pres_LineQuapos(chart, chRefIndex(geometry), list);
  else if (kind == kChKindArea) Pres_AreaQuapos(chart, chRefIndex(geometry), list);
  return list;
}
