// Lights: flood and strip marks, the coloured flare with the light's
// description, directional lights, and sector lights with their legs and
// an arc that grows when it would hide a wider sector at the same node.

#include <cmath>
#include <cstdio>
#include <numbers>

#include "chart/model/chart_digests.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "presentation/draw/draw_geometry.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/word_records.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/s57_codes.h"
#include "support/geodesy/projection.h"
#include "support/geodesy/projection_ops.h"
#include "support/geodesy/rhumb.h"

namespace {

// When both kNoLegs and kLegsByRange are set, kNoLegs wins, because Pres_SectorRadius tests it
// first.
constexpr std::uint32_t kDottedLegs = 0x80000;
constexpr std::uint32_t kNoLegs = 0x40000;
constexpr std::uint32_t kLegsByRange = 0x8000;
// The width of a sector arc is packed into the context flags as ten bits starting at bit 2: flags
// of 0x10 give a width of 4.
constexpr int kArcWidthShift = 2;
constexpr std::uint32_t kArcWidthBits = 0x3FF;
constexpr double kDefaultLeg = 30.0;
constexpr std::int16_t kArcRadius = 20;
constexpr std::int16_t kWiderArcRadius = 25;
constexpr int kVectorSlot = 7;
constexpr int kArcSlot = 6;
constexpr int kLineSlot = 1;

// Picks the number that serves both as the flare's symbol and as the colour of a sector arc. One
// colour gives 16, 14 or 15; white with red (3) gives 5 and white with green (4) gives 6. Absent
// colours, other pairs and longer lists fall back to 8.
int flareColour(const PresAttr& colour) {
  if (!colour.present()) return 8;
  // In a list (type 2) the first byte is the count; other types hold one value.
  const int count = colour.type == 2 ? colour.data[0] : 1;
  const bool white = Pres_AttrHas(colour, 1);
  if (count == 1) {
    if (white || Pres_AttrHas(colour, 6) || Pres_AttrHas(colour, 11)) return 16;
    if (Pres_AttrHas(colour, 3)) return 14;
    if (Pres_AttrHas(colour, 4)) return 15;
  } else if (count == 2 && white) {
    if (Pres_AttrHas(colour, 3)) return 5;
    if (Pres_AttrHas(colour, 4)) return 6;
  }
  return 8;
}

// Encodes a line style and returns the word without adding it to the context, since vector and arc
// records carry their line style inside them.
PresWord lineWord(PresContext* context, int colour, int style, int width) {
  const DrawLineStyle record{static_cast<std::uint32_t>(colour), static_cast<std::int16_t>(style),
                             static_cast<std::int16_t>(width)};
  return PresWordEncoders[kLineSlot](context->tables, &record);
}

// The offsets use the turned angle from Pres_BearingToRadians. With length 30, bearing 0 becomes
// 90 degrees and gives dx 30, dy 0; bearing 90 becomes 180 degrees and gives dx 0, dy -30.
void addVector(PresContext* context, PresWord line, double bearing, double length) {
  const double angle = Pres_BearingToRadians(bearing);
  DrawVectorItem vector;
  vector.lineStyle = line;
  vector.dx = static_cast<std::int16_t>(Draw_Round(std::sin(angle) * length));
  vector.dy = static_cast<std::int16_t>(Draw_Round(std::cos(angle) * length));
  Pres_AddWord(kVectorSlot, context, &vector);
}

// Another light at the node with a wider sector overlapping this one.
bool widerSectorAtNode(const ChFeature* feature, PresContext* context, std::int32_t node, double start,
                       double end) {
  // The caller must have checked hasCrossRefs first, because the user list of the node is read
  // here without a test.
  ChFeatureTable* table = context->chart->featureTable;
  const std::int32_t row = ch_FeatureRow(table, feature);
  for (const std::uint32_t user : chart::model::Elements(&context->chart->topology).nodes().featureUsers(node)) {
    const auto other = static_cast<std::int32_t>(user);
    if (other == row) continue;
    // There is no test of the feature class: whatever shares the node and has both sector limits
    // is compared. A null feature counts as no overlap.
    if (Pres_LightSectorOverlaps(start, end, ch_FeatureAt(table, other), context)) return true;
  }
  return false;
}

bool hasCrossRefs(const PresContext* context) {
  const chart::model::Elements elements(&context->chart->topology);
  return elements.hasUserLists() && elements.nodes().hasUserLists();
}

// Serves to tell a real sector from a full circle, not to measure the angle: 0 to 360 gives 360
// and is brought down to 0, while 350 to 10 gives 340. Pres_LightPoint draws a sector from a width
// of 1 upwards.
double sectorWidth(double start, double end) {
  double width = std::fabs(Pres_ClampBearing(start) - Pres_ClampBearing(end));
  while (width >= 359.9) width -= 360;
  return width;
}

void addSector(const ChFeature* feature, PresContext* context, std::int32_t node, double start, double end,
               int flare) {
  double range = 0;
  const bool hasRange = Pres_RealAttr(feature, context, S57Attr::VALNMR, &range);
  // Null tells Pres_SectorRadius that the range is unknown, which a range of 0 would not.
  const double leg = Pres_SectorRadius(hasRange ? &range : nullptr, context);
  const PresWord legLine = (context->flags & kDottedLegs) ? lineWord(context, 2, -2, 1) : lineWord(context, 2, 106, 5);
  addVector(context, legLine, start, leg);
  addVector(context, legLine, end, leg);
  // With one of these visibility values the arc loses its flare colour and its configured width,
  // and takes a thin line in colour 2.
  const bool faint = Pres_FeatureHasAnyOf(feature, context, S57Attr::LITVIS, {3, 7, 8});
  const auto width = static_cast<int>((context->flags >> kArcWidthShift) & kArcWidthBits);
  DrawArcItem arc;
  arc.lineStyle = faint ? lineWord(context, 2, -1, 1) : lineWord(context, flare, 0, width);
  arc.firstAngle = Pres_BearingToRadians(start);
  arc.secondAngle = Pres_BearingToRadians(end);
  // The narrower sector moves outwards so that both arcs stay visible. A sector of 10 to 40 beside
  // one of 0 to 90 gets radius 25, and the wider one keeps 20.
  arc.radius = widerSectorAtNode(feature, context, node, start, end) ? kWiderArcRadius : kArcRadius;
  const DrawArcBytes bytes = Draw_WriteArcItem(arc);
  Pres_AddWord(kArcSlot, context, bytes.data());
}

}  // namespace

// A plain difference without wrapping round north: 350 and 10 give 340.
double Pres_AngleDiff(double a, double b) { return std::fabs(a - b); }

// Values outside 0 to 360 become 0; they are neither wrapped nor moved to the nearer bound, so 370
// gives 0 and not 10. 360 itself is kept.
double Pres_ClampBearing(double x) { return x > 360 || x < 0 ? 0 : x; }

// Adds a quarter turn and folds the sum back into one circle: 0 becomes 90 degrees and 300 becomes
// 30. The input is expected to lie between 0 and 360.
double Pres_BearingToRadians(double x) { return (x > 270 ? x - 270 : x + 90) * std::numbers::pi / 180; }

// The test is one-sided: it answers 1 when the sectors overlap and b is strictly wider than a.
// With equal widths it gives 0 both ways, so neither arc grows. A sector across north is unrolled
// first: 350 to 10 becomes 350 to 370 and overlaps 340 to 60, unrolled to 420.
int Pres_SectorsOverlap(double a1, double a2, double b1, double b2) {
  if (a2 < a1) a2 += 360;
  if (b2 < b1) b2 += 360;
  return a1 < b2 && a2 > b1 && b2 - b1 > a2 - a1 ? 1 : 0;
}

int Pres_LightSectorOverlaps(double a1, double a2, const ChFeature* other, const PresContext* context) {
  double b1 = 0;
  double b2 = 0;
  if (!other || !Pres_RealAttr(other, context, S57Attr::SECTR1, &b1) || !Pres_RealAttr(other, context, S57Attr::SECTR2, &b2))
    return 0;
  return Pres_SectorsOverlap(a1, a2, b1, b2);
}

// Gives the leg length in drawing units. The range counts when kLegsByRange is set and a range is
// known; otherwise, and whenever a projection step fails, the legs are 30 long.
double Pres_SectorRadius(const double* nominalRange, const PresContext* context) {
  if (!context) return kDefaultLeg;
  double distance = 0;
  if (context->flags & kNoLegs)
    distance = 0;
  else if ((context->flags & kLegsByRange) && nominalRange)
    distance = *nominalRange;
  else
    return kDefaultLeg;
  double bounds[4] = {};
  if (!context->chart || !context->viewProjection || ch_GetGeoBounds(context->chart, bounds) != 0)
    return kDefaultLeg;
  // The distance is measured due south from a corner of the chart, not from the light, so lights
  // of equal range get equal legs across the chart.
  const GeodGeoPoint corner{bounds[0], bounds[1]};
  GeodGeoPoint south;
  if (Geod_RhumbDestination(corner, &south, std::numbers::pi, distance) != 0) return kDefaultLeg;
  GeodXY from;
  GeodXY to;
  if (Geod_GeoToPlane(corner, &from, *context->viewProjection) != 0 ||
      Geod_GeoToPlane(south, &to, *context->viewProjection) != 0)
    return kDefaultLeg;
  const double scale = context->viewProjection->scale;
  if (scale == 0) return kDefaultLeg;
  // The distance in the plane is divided by the view scale: 5000 at a scale of 100 gives 50.
  return std::hypot(to.x - from.x, to.y - from.y) / scale;
}

PresWord* Pres_LightPoint(const ChFeature* feature, PresContext* context) {
  if (!feature || !context || !context->chart) return nullptr;
  const PresAttr category = Pres_ReadAttr(feature, context, S57Attr::CATLIT);
  // Flood and strip lights are finished here with one symbol, without flare, description or
  // sectors.
  if (Pres_AttrHasAnyOf(category, {8, 11})) return Pres_AddSymbol(context, 8, 364);
  if (Pres_AttrHas(category, 9)) return Pres_AddSymbol(context, 8, 117);
  const int flare = flareColour(Pres_ReadAttr(feature, context, S57Attr::COLOUR));
  // Replaced below by 32 with rotation bits when the light has a bearing.
  std::uint32_t finalSymbol = 31;

  double bearing = 0;
  int hasBearing = 0;
  if (Pres_DirectionalLight(context->chart->featureTable, feature, &bearing, &hasBearing)) {
    if (hasBearing) {
      // Stays 0 when the light has no place among its neighbours, as Pres_LightsBefore clears the
      // count before its own checks.
      int before = 0;
      Pres_LightsBefore(context, feature, &before);
      addVector(context, lineWord(context, 2, -1, 1), bearing, kDefaultLeg);
      finalSymbol = 32 | Pres_RotationBits(bearing);
      char text[48];
      std::snprintf(text, sizeof text, "%.1lf deg", bearing);
      // The bearing goes one line below the description, which Pres_LightDescriptionText puts at
      // line "before". Pres_LightsBefore counts two lines for such a light to leave room for both.
      Pres_Text(context, text, 3, 3, 3, "15110", 2, before + 1, 2, 23);
    } else {
      Pres_AddSymbol(context, 8, 296);
    }
  }

  const std::int32_t node = Pres_LiveNodeOf(feature, context);
  if (node == 0) return nullptr;
  // Without user lists the lights that share a node cannot be found, so a single symbol stands in.
  // This test must come before addSector, which reads those lists.
  if (!hasCrossRefs(context)) return Pres_AddSymbol(context, 2, 176);
  double start = 0;
  double end = 0;
  const bool sectors = Pres_RealAttr(feature, context, S57Attr::SECTR1, &start) &&
                       Pres_RealAttr(feature, context, S57Attr::SECTR2, &end);
  // Sectors need both limits, a node that is not floating and a width of at least 1. A light
  // marked 0 to 360 has width 0 and is drawn as a flare.
  if (!Pres_NodeIsFloating(context, node) && sectors && sectorWidth(start, end) >= 1) {
    // A sector light ends here with two legs and an arc; no description is written beside it.
    addSector(feature, context, node, start, end, flare);
    return context->words;
  }
  Pres_LightDescriptionText(feature, context);
  return Pres_AddSymbolBits(context, flare, finalSymbol);
}
