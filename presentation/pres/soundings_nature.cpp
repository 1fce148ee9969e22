// Soundings, depth contours and areas, and the natural objects of land
// and sea bed.

#include <cstdio>
#include <cstring>

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "presentation/draw/draw_geometry.h"
#include "presentation/draw/group_names.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/s57_codes.h"
#include "presentation/pres/pres_steps.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_values.h"

namespace {

// Turns one chart feature into presentation words that collect in the shared PresContext.
// Pres_PresentSoundingsAndNature picks a procedure by class code and hands it steps bound to a
// group name. The procedure branches on the geometry, sets fields or an order first, and then adds
// symbols, lines, fills and text. A geometry that a procedure does not handle gives nullptr or, in
// some procedures, p.empty(). Depth areas go on to Pres_DepthAreaSurface and Pres_DepthAreaFill,
// which choose the colour from the context's depth zones.
constexpr const char* kSoundingsGroup = "Soundings";
constexpr const char* kNaturalObjects = "Natural objects";
constexpr std::uint32_t kShallowPattern = 0x00020027;
constexpr std::uint8_t kSoundingGroupRecord[14] = {};

// Accepts a single node, or an edge whose reference carries the 3D flag, which is treated as a set
// of soundings. A plain edge or any other kind of element gives nullptr before a word is added.
PresWord* sounding(const PresSteps& p) {
  const ChElementRef geometry = chart::model::FeatureRow(p.feature).geometry();
  if (!ch_FeatureHasGeometry(p.feature)) return nullptr;
  // The low four bits of the reference hold the element kind. The 3D flag is tested on the
  // unmasked bits, so it must not be looked for in kind.
  const std::uint32_t kind = chRefBits(geometry) & 0xF;
  const bool pointSet = kind == kChKindEdge && (chRefBits(geometry) & kChRef3D);
  if (kind != kChKindNode && !pointSet) return nullptr;
  p.fields(2, 6, 2);
  Pres_SoundingSymbols(p.feature, p.context, nullptr);
  if (pointSet) {
    Pres_AddWord(4, p.context, kSoundingGroupRecord);
  } else {
    double depth = 0;
    const bool valid = Pres_RealAttr(p.feature, p.context, S57Attr::VALSOU, &depth);
    // The depth goes out as a whole number of hundredths, so 12.34 becomes 1234. Without a usable
    // VALSOU the value is 0, which a reader of the words cannot tell from a true depth of 0.
    Pres_AddValue(p.context, valid ? Draw_Round(depth * 100) : 0);
  }
  return p.done();
}

PresWord* depthContour(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kLine) return p.empty();
  p.fields(1, 3, 2);
  return Pres_DepthContourLine(p.feature, p.context);
}

// A line is drawn as a depth contour, while an area leaves its order and group to
// Pres_DepthAreaSurface instead of setting them through p.
PresWord* depthArea(const PresSteps& p) {
  switch (p.geometry()) {
    case PresGeometry::kLine:
      p.fields(1, 3, 0, true);
      return Pres_DepthContourLine(p.feature, p.context);
    case PresGeometry::kArea:
      return Pres_DepthAreaSurface(p.feature, p.context);
    default:
      return p.empty();
  }
}

PresWord* landArea(const PresSteps& p) {
  // Set before the geometry is looked at, so the flag stays on the context even when the switch
  // ends in nullptr. coastline sets the same flag after its geometry check.
  p.context->flags |= PRES_FLAG_SPECIAL_CONTOUR;
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 4, 0, true);
      p.sym(21, 368);
      p.sym(23, 176);
      Pres_LowAccuracySymbol(p.feature, p.context);
      break;
    case PresGeometry::kLine:
      p.fields(1, 4, 0, true);
      p.line(23, 0, 1);
      break;
    case PresGeometry::kArea:
      p.fields(0, 1, 0, true);
      p.fill(21);
      break;
    default:
      return nullptr;
  }
  return p.done();
}

// The symbol of a point is added with or without a usable ELEVAT; the attribute decides on the
// text alone.
PresWord* landElevation(const PresSteps& p) {
  if (p.geometry() == PresGeometry::kLine) {
    p.fields(1, 3, 2);
    p.line(22, 0, 1);
    return p.done();
  }
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 3, 2);
  const PresAttr elevation = Pres_ValidAttr(p.feature, p.context, S57Attr::ELEVAT);
  if (elevation.present()) {
    const DictHandle* dictionary = Pres_ContextDictionary(p.feature, p.context);
    char text[64] = "";
    Dict_FormatValue(text, Dict_AttrItemByCode(S57Attr::ELEVAT, dictionary), dictionary, elevation.data, sizeof text);
    p.text(Pres_TrimmedNumberText(text), 3, 2, 2, 1, -1, 2, 31);
  }
  p.sym(2, 184);
  return p.done();
}

// Unlike most procedures here, the area case returns the result of its text step directly, and a
// line gives p.empty() rather than nullptr.
PresWord* landRegion(const PresSteps& p) {
  const DictHandle* dictionary = Pres_ContextDictionary(p.feature, p.context);
  const char* name = Pres_GetObjectName(p.feature, dictionary, p.context);
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 4, 1);
      p.text(name, 1, 2, 2, 0, -1, 2, 26);
      p.sym(2, 184);
      return p.done();
    case PresGeometry::kLine:
      return p.empty();
    case PresGeometry::kArea:
      p.order(49);
      if (Pres_FeatureHasAnyOf(p.feature, p.context, S57Attr::CATLND, {2, 12})) p.fill(10, 0x00200024);
      Pres_SetTextPlacement(p.context, 0x100);
      return p.text(name, 1, 2, 2, 0, 0, 2, 26);
    default:
      return nullptr;
  }
}

// The VALLMA value is written for points alone; lines and areas show the anomaly without a number.
// The %g format drops trailing zeros, so 2.50 is written as "2.5" and 5.0 as "5".
PresWord* localMagnetism(const PresSteps& p) {
  switch (p.geometry()) {
    case PresGeometry::kPoint: {
      p.fields(2, 4, 2);
      double anomaly = 0;
      if (Pres_RealAttr(p.feature, p.context, S57Attr::VALLMA, &anomaly)) {
        char text[48];
        std::snprintf(text, sizeof text, "%g", anomaly);
        p.text(text, 3, 2, 2, 1, 0, 2, 27);
      }
      p.northSym(8, 113);
      break;
    }
    case PresGeometry::kLine:
      p.fields(1, 4, 2);
      p.northSym(8, 113);
      p.line(9, -1, 1);
      break;
    case PresGeometry::kArea:
      p.order(66);
      p.northSym(9, 114);
      p.boundary(3);
      break;
    default:
      return nullptr;
  }
  return p.done();
}

// The value is read once for both the point and line cases; an area gets the symbol without text.
// The blank flag in the format keeps a column for the sign: 3.5 gives " 3.50" and -3.5 gives
// "-3.50".
PresWord* magneticVariation(const PresSteps& p) {
  double variation = 0;
  const bool valid = Pres_RealAttr(p.feature, p.context, S57Attr::VALMAG, &variation);
  char text[64];
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 4, 2);
      if (valid) {
        std::snprintf(text, sizeof text, "% .2lf", variation);
        p.text(text, 3, 2, 2, 1, 0, 2, 27);
      }
      p.northSym(8, 115);
      break;
    case PresGeometry::kLine:
      p.fields(1, 4, 2);
      p.line(9, 0, 2);
      if (valid) {
        Pres_SetTextPlacement(p.context, 0x40);
        std::snprintf(text, sizeof text, "varn % .2lf", variation);
        p.text(text, 3, 1, 2, 1, -1, 2, 27);
      }
      p.northSym(8, 115);
      break;
    case PresGeometry::kArea:
      p.order(66);
      p.northSym(8, 115);
      break;
    default:
      return nullptr;
  }
  return p.done();
}

PresWord* sandWaves(const PresSteps& p) {
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 4, 1);
      p.sym(3, 86);
      break;
    case PresGeometry::kLine:
      p.fields(1, 4, 1);
      p.pattern(3, PRES_PLAIN_BOUNDARY);
      p.sym(3, 86);
      break;
    case PresGeometry::kArea:
      p.order(65);
      p.fill(3, 0x00220028);
      // The flag changes the boundary pattern of an area; the line case above uses the plain
      // pattern whatever the flag says.
      if (p.context->flags & PRES_FLAG_PLAIN_BOUNDARIES)
        p.pattern(3, PRES_PLAIN_BOUNDARY);
      else
        p.pattern(3, "+ ");
      break;
    default:
      return nullptr;
  }
  return p.done();
}

PresWord* spring(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kPoint) return nullptr;
  p.fields(2, 4, 2);
  p.sym(3, 87);
  return p.done();
}

// Lines and areas get the same symbol and line. They differ in how they start: fields for the
// line, an order for the area.
PresWord* waterTurbulence(const PresSteps& p) {
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 3, 2);
      p.sym(3, 81);
      break;
    case PresGeometry::kLine:
      p.fields(1, 4, 2);
      p.sym(3, 81);
      p.line(3, -1, 1);
      break;
    case PresGeometry::kArea:
      p.order(66);
      p.sym(3, 81);
      p.line(3, -1, 1);
      break;
    default:
      return nullptr;
  }
  return p.done();
}

PresWord* weedKelp(const PresSteps& p) {
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 3, 2);
      p.sym(3, 85);
      break;
    case PresGeometry::kArea:
      p.order(50);
      p.sym(3, 85);
      p.line(4, -1, 1);
      break;
    default:
      return nullptr;
  }
  return p.done();
}

PresWord* coastline(const PresSteps& p) {
  if (p.geometry() != PresGeometry::kLine) return nullptr;
  p.context->flags |= PRES_FLAG_SPECIAL_CONTOUR;
  p.fields(1, 6, 0, true);
  // This line is added as well as the coast's own line and ahead of it, so a coast with CONRAD 1
  // carries two line words.
  if (Pres_FeatureHas(p.feature, p.context, S57Attr::CONRAD, 1)) p.line(9, 0, 3);
  // These categories change just the second argument of the line, -1 instead of 0; colour and last
  // argument stay the same.
  if (Pres_FeatureHasAnyOf(p.feature, p.context, S57Attr::CATCOA, {6, 7, 8, 10}))
    p.line(23, -1, 1);
  else
    p.line(23, 0, 1);
  return p.done();
}

PresWord* rapids(const PresSteps& p) {
  switch (p.geometry()) {
    case PresGeometry::kPoint:
      p.fields(2, 3, 2);
      p.sym(22, 335);
      break;
    case PresGeometry::kLine:
      p.fields(1, 3, 2);
      p.line(3, 0, 3);
      break;
    case PresGeometry::kArea:
      p.order(50);
      p.fill(3);
      break;
    default:
      return nullptr;
  }
  return p.done();
}

}  // namespace

// Cuts the text in place and returns the same pointer, so the buffer must be writable. The cut
// happens when nothing but zeros follows the point: "12.00" becomes "12", while "12.50" stays
// whole because the 5 stops the span. Text without a point, such as "100", is left alone, and null
// comes back as null.
char* Pres_TrimmedNumberText(char* text) {
  if (!text) return text;
  char* stop = std::strchr(text, '.');
  if (stop && stop[std::strspn(stop, ".0")] == 0) *stop = 0;
  return text;
}

// The shallow limit drval1 alone selects the colour; drval2 serves to reject a reversed range,
// which returns nullptr with nothing added.
PresWord* Pres_DepthAreaFill(const double* drval1, const double* drval2, PresContext* context) {
  if (!drval1 || !drval2 || !context || *drval2 < *drval1) return nullptr;
  int colour = 32;
  int zone = 0;
  const ViewDepthSettings& settings = context->depthSettings;
  // A negative drval1, or a context without zones, skips the search and keeps colour 32 and zone
  // 0.
  if (*drval1 >= 0 && settings.zones && settings.zoneCount > 0) {
    zone = settings.zoneCount;
    // The last zone is the fallback for depths beyond every limit.
    colour = settings.zones[settings.zoneCount - 1].colour;
    for (int i = 0; i < settings.zoneCount; ++i) {
      // The first limit greater than drval1 wins, so zones must be sorted by rising depth. With
      // limits 2, 5 and 10, a drval1 of 5 is not below 5 and falls in zone 2, and 12 keeps the
      // last zone.
      if (settings.zones[i].depth > *drval1) {
        zone = i;
        colour = settings.zones[i].colour;
        break;
      }
    }
  }
  Pres_AddFill(context, colour, 0);
  // The pattern goes over the colour for zones 0 and 1, which includes negative depths and
  // contexts without zones, as both leave zone at 0.
  if ((context->flags & PRES_FLAG_SHALLOW_PATTERN) && zone < 2) Pres_AddFill(context, 27, kShallowPattern);
  return context->wordCount > 0 ? context->words : nullptr;
}

PresWord* Pres_DepthAreaSurface(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  // The class is read from the feature itself, so an asCode given to
  // Pres_PresentSoundingsAndNature does not reach this point: a DRGARE feature presented as 42
  // still gets the dredged additions below.
  const int code = ch_GetFeatureCode(feature);
  Pres_SetOrder(context, 16, Draw_GetGroupName(code, kSoundingsGroup));
  double first = -1;
  double second = 0;
  const bool hasFirst = Pres_RealAttr(feature, context, S57Attr::DRVAL1, &first);
  const bool hasSecond = Pres_RealAttr(feature, context, S57Attr::DRVAL2, &second);
  // A depth area with neither limit has its own look and skips the zones. One known limit is
  // enough to take the normal path.
  if (code == 42 && !hasFirst && !hasSecond) {
    Pres_AddFill(context, 0, 0);
    Pres_AddFill(context, 3, 0x00210026);
    Pres_AddLine(context, 3, 0, 2);
    return context->words;
  }
  if (!hasFirst) first = -1;
  // The small step keeps the range in order so that Pres_DepthAreaFill accepts it: a first of 10
  // gives 10.01. With both limits missing the range is -1 to -0.99, which leads to colour 32.
  if (!hasSecond) second = first + 0.01;
  PresWord* result = Pres_DepthAreaFill(&first, &second, context);
  if (code == S57Class::DRGARE) {
    Pres_AddFill(context, 3, 0x21);
    Pres_AddLine(context, 4, -1, 1);
    const PresAttr restriction = Pres_ValidAttr(feature, context, S57Attr::RESTRN);
    if (restriction.present()) Pres_RestrictionSymbols(feature, context, restriction.data, restriction.type);
  }
  return result;
}

// A negative asCode means the feature's own class; zero and above replace it, for choosing the
// procedure and for building the steps. A code without a case here is passed to
// Pres_UnknownObject, while a null feature or context returns nullptr.
PresWord* Pres_PresentSoundingsAndNature(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  const PresSteps soundingsSteps = Pres_StepsFor(feature, context, kSoundingsGroup, code);
  const PresSteps natureSteps = Pres_StepsFor(feature, context, kNaturalObjects, code);
  switch (code) {
    case 129: return sounding(soundingsSteps);
    case 43: return depthContour(soundingsSteps);
    case 42: return depthArea(soundingsSteps);
    case 71: return landArea(natureSteps);
    case 72: return landElevation(natureSteps);
    case 73: return landRegion(natureSteps);
    case 78: return localMagnetism(natureSteps);
    case 81: return magneticVariation(natureSteps);
    case 118: return sandWaves(natureSteps);
    case 130: return spring(natureSteps);
    case 156: return waterTurbulence(natureSteps);
    case 158: return weedKelp(natureSteps);
    case 30: return coastline(natureSteps);
    case 107: return rapids(natureSteps);
    default: return Pres_UnknownObject(feature, context);
  }
}
