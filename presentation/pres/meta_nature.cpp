// Docks, roads, runways, tunnels, shoreline constructions, slopes, waters,
// ice and vegetation, the sea bed and its text, dredged and unsurveyed
// areas, and the meta objects of coverage, scale, navigational system and
// data quality.

#include <string>

#include "chart/model/feature_table.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

// Adds a fill to covered areas in coverage, and switches quality off altogether.
constexpr std::uint32_t kCoverageFillFlag = 0x1000000;
// Drops the areas that coverage does not report as covered, and the fill of areas without a known
// zone in quality.
constexpr std::uint32_t kQualityPatternOnly = 0x8000000;

// Both tables are indexed by the attribute value minus 1. An empty entry is a value that has no
// text.
const char* const kQualifiers[] = {"f", "m", "c", "bk", "sy", "so", "sf", "v", "ca", "h"};
const char* const kSurfaces[] = {"M.", "Cy.", "Si.", "S.", "St.", "G.", "P.", "Cb.", "R.", "",
                                 "Lv.", "",   "",    "Co.", "",  "",   "Sh.", "R.", "R."};

const char* qualifierText(int value) { return value >= 1 && value <= 10 ? kQualifiers[value - 1] : ""; }
const char* surfaceText(int value) {
  // Values 71 to 89 are folded onto 1 to 19, so 74 reads as 4 and gives "S.". The result is never
  // null, so callers can append it directly.
  if (value >= 71 && value <= 89) value -= 70;
  return value >= 1 && value <= 19 ? kSurfaces[value - 1] : "";
}

// A view into the attribute's bytes that owns nothing; count 0 goes with null values.
struct ByteList {
  int count = 0;
  const std::uint8_t* values = nullptr;
};
// Lets callers loop in one way over both forms: a list gives its count byte and the bytes after
// it, another type a list of one.
ByteList byteListOf(const PresAttr& attr) {
  if (!attr.present()) return {};
  if (attr.type == 2) return {attr.data[0], attr.data + 1};
  return {1, attr.data};
}

PresWord* dock(const PresSteps& p) {
  if (p.geometry() != G::kArea) return nullptr;
  p.fields(0, 3, 14);
  p.fill(31);
  // A valid condition of whatever value changes the line style.
  p.line(2, p.valid(A::CONDTN) ? -1 : 0, 1);
  // The placement is set before the text is added, here and in the other branches that change it.
  Pres_SetTextPlacement(p.context, 0x100);
  p.text(p.name(), 1, 2, 3, 0, 0, 2, 26);
  return p.done();
}

PresWord* dredgedArea(const PresSteps& p) {
  if (p.geometry() != G::kArea) return p.empty();
  // The depth surface comes first and the restriction symbols are added after it. The surface's
  // own result is preferred, and p.done() serves when it is null.
  PresWord* result = Pres_DepthAreaSurface(p.feature, p.context);
  Pres_RestrictionSymbols(p.feature, p.context, nullptr);
  return result ? result : p.done();
}

PresWord* seaBed(const PresSteps& p) {
  // One text serves the three geometries; an area may still end up without it.
  const std::string text = Pres_SeabedText(p.feature, p.context);
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(2, 4, 2);
      Pres_Text(p.context, text.c_str(), 1, 2, 2, "15108", 0, 0, 2, 25);
      return p.done();
    case G::kLine:
      p.fields(1, 4, 2);
      Pres_SetTextPlacement(p.context, 0x40);
      Pres_Text(p.context, text.c_str(), 1, 2, 2, "15108", 0, 0, 2, 25);
      return p.done();
    case G::kArea: {
      const int level = p.single(A::WATLEV);
      const ByteList surface = byteListOf(Pres_ReadAttr(p.feature, p.context, A::NATSUR));
      // An area is drawn for water levels 3 and 4 and needs at least one surface; otherwise there
      // is nothing to show.
      if ((level != 3 && level != 4) || surface.count == 0) return nullptr;
      p.order(66);
      p.line(3, -1, 1);
      // Rock, lava or coral that covers and uncovers is shown by a fill instead of a text. The
      // same surfaces at water level 3 keep the text.
      if (level == 4 && p.hasAny(A::NATSUR, {9, 11, 14})) {
        p.fill(22, 0x0001002A);
      } else {
        Pres_SetTextPlacement(p.context, 0x100);
        p.text(text.c_str(), 1, 2, 2, 0, 0, 2, 11);
      }
      return p.done();
    }
    default: return nullptr;
  }
}

PresWord* shorelineConstruction(const PresSteps& p) {
  // Set before the geometry is checked, so the flag stays on even when null is returned.
  p.context->flags |= PRES_FLAG_SPECIAL_CONTOUR;
  if (p.geometry() == G::kPoint) {
    p.fields(2, 8, 0);
    p.sym(21, 330);
    p.sym(2, 229);
    // A point is finished by the low accuracy step instead of p.done().
    return Pres_LowAccuracySymbol(p.feature, p.context);
  }
  if (p.geometry() == G::kLine)
    p.order(1280);
  else if (p.geometry() == G::kArea)
    p.order(128);
  else
    return nullptr;
  // The first match wins: condition, then category, then water level. With CONDTN 1 and CATSLC 6
  // the line is the one for the condition.
  if (p.hasAny(A::CONDTN, {1, 2}))
    p.line(23, -1, 1);
  else if (p.hasAny(A::CATSLC, {6, 15, 16}))
    p.line(23, 0, 4);
  else if (p.hasAny(A::WATLEV, {3, 4}))
    p.pattern(23, PRES_PLAIN_BOUNDARY);
  else
    p.line(23, 0, 2);
  return p.done();
}

PresWord* slopeTopline(const PresSteps& p) {
  const bool visible = p.has(A::CONVIS, 1);
  // At a point, visual conspicuousness changes the colour but not the drawing order.
  if (p.geometry() == G::kPoint) {
    p.order(6402);
    p.sym(visible ? 2 : 22, 360);
    return p.done();
  }
  if (p.geometry() != G::kLine) return nullptr;
  int colour = 22;
  int order = 642;
  // On a line, conspicuousness counts for these two categories alone; other slopes keep colour 22
  // and order 642. Radar conspicuousness is enough here, whereas a point looks at the visual one.
  if (p.hasAny(A::CATSLO, {2, 6})) {
    const bool conspicuous = p.has(A::CONRAD, 1) || visible;
    colour = conspicuous ? 2 : 3;
    if (conspicuous) order = 641;
  }
  p.order(order);
  p.line(colour, 0, 1);
  return p.done();
}

PresWord* tunnel(const PresSteps& p) {
  // An absent or null burial depth is not 0.
  double depth = 0;
  // The presence test comes first, so the initial 0 in depth is not mistaken for a depth that was
  // read.
  const bool surface = p.realValue(A::BURDEP, &depth) && depth == 0;
  switch (p.geometry()) {
    case G::kPoint:
      p.order(6402);
      p.sym(22, 335);
      return p.done();
    case G::kLine:
      // A tunnel at depth 0 gets the patterned line, and as an area a fill with an outline in
      // colour 2; a deeper or unknown one is just outlined in colour 3. The point symbol ignores
      // the depth.
      if (surface) {
        p.fields(1, 4, 1);
        p.pattern(2, PRES_PLAIN_BOUNDARY);
      } else {
        p.order(642);
        p.line(3, -1, 1);
      }
      return p.done();
    case G::kArea:
      if (surface) {
        p.order(33);
        p.fill(31);
        p.line(2, -1, 1);
      } else {
        p.order(34);
        p.line(3, -1, 1);
      }
      return p.done();
    default: return nullptr;
  }
}

PresWord* vegetation(const PresSteps& p) {
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(2, 3, 2);
      p.sym(22, 335);
      return p.done();
    case G::kLine:
      p.fields(1, 3, 2);
      p.line(22, -1, 1);
      return p.done();
    case G::kArea:
      // This set is tested first, so an area with values from both sets gets fill 37. An area with
      // neither returns null before its outline is added.
      if (p.hasAny(A::CATVEG, {7, 21})) {
        p.order(50);
        p.fill(22, 37);
      } else if (p.hasAny(A::CATVEG, {3, 4, 5, 6, 13, 14, 15, 16, 17, 18, 19, 20, 22})) {
        p.order(50);
        p.fill(22, 0x00210028);
      } else {
        return nullptr;
      }
      p.line(22, -1, 1);
      return p.done();
    default: return nullptr;
  }
}

PresWord* waterfall(const PresSteps& p) {
  if (p.geometry() == G::kPoint) {
    p.fields(2, 3, 2);
    p.sym(22, 335);
    return p.done();
  }
  if (p.geometry() != G::kLine) return nullptr;
  p.fields(1, 3, 2);
  // The line word is made even when the item has no display group.
  const DrawLineStyle record{static_cast<std::uint32_t>(p.has(A::CONVIS, 1) ? 11 : 4), 0, 2};
  // Writes straight into the first word and sets the count to 1, so the result is exactly this one
  // word whatever the context held before. Encoder 1 is the one for line styles.
  p.context->words[0] = PresWordEncoders[1](p.context->tables, &record);
  p.context->wordCount = 1;
  return p.context->words;
}

PresWord* coverage(const PresSteps& p) {
  if (p.geometry() != G::kArea) return nullptr;
  p.fields(0, 1, 0);
  // Covered areas get an outline, and a fill when the flag asks for it. Other values get two fills
  // and no outline, or nothing at all when kQualityPatternOnly is set.
  if (p.single(A::CATCOV) == 1) {
    if (p.context->flags & kCoverageFillFlag) p.fill(200);
    p.line(3, 35, 0);
    return p.done();
  }
  if (p.context->flags & kQualityPatternOnly) return nullptr;
  // The plain fill is added before the patterned one; the same pair serves code 154.
  p.fill(0);
  p.fill(3, 35);
  return p.done();
}

PresWord* navigationalSystem(const PresSteps& p) {
  if (p.geometry() != G::kArea) return nullptr;
  p.fields(0, 4, 1);
  double orientation = 0;
  const bool oriented = p.realValue(A::ORIENT, &orientation);
  if (oriented) {
    const int system = p.single(A::MARSYS);
    // Systems 1 and 2 use the same two colours with the sides exchanged: 5 and 6 for system 1, 6
    // and 5 for system 2. Other values give 8 on both sides.
    const int a = system == 1 ? 5 : system == 2 ? 6 : 8;
    const int b = system == 1 ? 6 : system == 2 ? 5 : 8;
    // The three symbols share one orientation, so they turn together as a single mark. Without an
    // orientation none of them is added.
    p.turnedSym(8, 129, orientation);
    p.turnedSym(a, 348, orientation);
    p.turnedSym(b, 356, orientation);
  }
  // The plain boundary style takes precedence, so the two patterns matter just when it is off.
  if (p.plain()) {
    p.line(3, -1, 1);
  } else if (oriented) {
    p.pattern(3, "+ ");
  } else {
    // The closing 0 ends the text. The cast is needed where char is signed, since 166 does not fit
    // and a braced list refuses the narrowing.
    const char unknownSystem[] = {106, 32, 106, 32, 126, 32, 106, 32, 106, 32, char(166), 32, 106, 32, 106, 32, 0};
    p.pattern(3, unknownSystem);
  }
  return p.done();
}

PresWord* quality(const PresSteps& p) {
  if (p.geometry() != G::kArea || (p.context->flags & kCoverageFillFlag)) return nullptr;
  p.order(114);
  const int category = p.single(A::CATZOC);
  // Categories outside 1 to 6 count as zone 0, meaning no known zone.
  const int zone = category >= 1 && category <= 6 ? category : 0;
  // The zone is added to a base number to pick its fill: zone 3 gives 0x00220023, and zone 0 gives
  // 35. With kQualityPatternOnly zone 0 loses its fill, but the boundary below is still drawn.
  if (zone != 0 || !(p.context->flags & kQualityPatternOnly))
    p.fill(3, zone == 0 ? 35u : 0x00220020u + static_cast<std::uint32_t>(zone));
  p.pattern(3, PRES_PLAIN_BOUNDARY);
  return p.done();
}

// Rows of one symbol at a point and simple line and area words.
PresWord* simpleRow(const PresSteps& p) {
  // Each case accepts the geometries it can draw and returns null for the rest, before words are
  // added. The code tested is the one the caller chose, which may differ from the feature's own.
  const G geometry = p.geometry();
  switch (p.code) {
    case 47:
      if (geometry != G::kArea) return nullptr;
      p.fields(0, 5, 0);
      p.fill(21);
      p.line(23, 0, 1);
      return p.done();
    case 62:
      if (geometry == G::kPoint) {
        p.fields(2, 5, 2);
        p.sym(22, 335);
      } else if (geometry == G::kArea) {
        p.order(82);
        p.line(3, -1, 1);
      } else {
        return nullptr;
      }
      return p.done();
    case 66:
      if (geometry != G::kArea) return nullptr;
      p.fields(0, 3, 0);
      p.fill(0);
      p.fill(2, 0x00010029);
      p.line(3, -1, 1);
      return p.done();
    case 69:
    case 79:
      if (geometry != G::kArea) return nullptr;
      // The two codes differ in their display fields and share fill and outline.
      if (p.code == 69)
        p.fields(0, 1, 2);
      else
        p.fields(0, 4, 0);
      p.fill(31);
      p.line(2, 0, 1);
      return p.done();
    case 80:
      if (geometry == G::kPoint) {
        p.fields(2, 7, 2);
        p.sym(22, 335);
      } else if (geometry == G::kArea) {
        p.fields(0, 5, 0);
        p.line(2, -1, 1);
      } else {
        return nullptr;
      }
      return p.done();
    case 114:
      if (geometry == G::kLine) {
        p.fields(1, 2, 2);
      } else if (geometry == G::kArea) {
        p.order(32);
        p.fill(31);
      } else {
        return nullptr;
      }
      // Shared by both geometries; an area has received its fill by then.
      p.line(2, 0, 1);
      return p.done();
    case 116:
      if (geometry == G::kPoint) {
        p.fields(2, 4, 2);
        p.sym(22, 335);
      } else if (geometry == G::kLine) {
        p.fields(1, 4, 2);
        p.line(22, 0, 2);
      } else if (geometry == G::kArea) {
        p.order(66);
        p.fill(21);
        p.line(22, 0, 1);
      } else {
        return nullptr;
      }
      return p.done();
    case 117:
      if (geometry == G::kPoint) {
        p.fields(2, 5, 2);
        p.sym(22, 335);
      } else if (geometry == G::kLine) {
        p.fields(1, 5, 2);
        p.line(22, 0, 3);
      } else if (geometry == G::kArea) {
        // A visually conspicuous area moves to order 81 and gains an outline, while other areas
        // keep the fill alone.
        const bool visible = p.has(A::CONVIS, 1);
        p.order(visible ? 81 : 82);
        p.fill(10);
        if (visible) p.line(2, 0, 1);
      } else {
        return nullptr;
      }
      return p.done();
    case 119:
      if (geometry == G::kPoint) {
        p.fields(2, 5, 2);
      } else if (geometry == G::kArea) {
        p.order(81);
        // Needed for areas alone; a point writes its name with the placement already in force.
        Pres_SetTextPlacement(p.context, 0x100);
      } else {
        return nullptr;
      }
      p.text(p.name(), 1, 2, 3, 0, 0, 2, 26);
      return p.done();
    case 127:
      if (geometry == G::kPoint) {
        p.fields(2, 6, 2);
        p.sym(22, 360);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      // An area of another category counts as handled but empty, unlike an unsuitable geometry,
      // which gives null.
      if (!p.has(A::CATSLO, 6)) return p.empty();
      p.order(50);
      p.fill(3);
      p.line(2, 0, 1);
      return p.done();
    case 128:
      if (geometry == G::kPoint) {
        p.fields(2, 4, 2);
        p.sym(22, 335);
      } else if (geometry == G::kArea) {
        p.order(66);
        p.fill(10);
        p.sym(8, 137);
        p.line(22, 0, 1);
      } else {
        return nullptr;
      }
      return p.done();
    case 154:
      if (geometry != G::kArea) return nullptr;
      p.fields(0, 0, 0);
      p.fill(0);
      p.fill(3, 35);
      p.line(3, 0, 2);
      return p.done();
    case 301:
      if (geometry != G::kArea) return nullptr;
      p.fields(0, 4, 1);
      p.line(3, -1, 1);
      return p.done();
    default: return nullptr;
  }
}

// Names the group under which Pres_StepsFor is asked for the steps. Codes not listed fall under
// "Natural objects", among them 121, 126, 155 and 157, so a new class of another kind needs its
// own case here.
const char* metaGroup(int code) {
  switch (code) {
    case 45: case 47: case 79: case 80: case 122: return "Hydraulic Structures";
    case 46: case 154: return "Soundings";
    case 62: case 116: case 117: case 128: case 151: return "Constructions";
    case 119: return "Navigational aids";
    case 301: case 306: return "Metaobjects";
    case 302: case 308: return "Coverage quality";
    default: return "Natural objects";
  }
}

}  // namespace

// Pairs qualifiers with surfaces so that surplus qualifiers come first and surplus surfaces last.
// Qualifiers {1, 2} with surface {4} give "fmS."; qualifier {1} with surfaces {4, 1} gives
// "fS.M.".
std::string Pres_SeabedText(const ChFeature* feature, const PresContext* context) {
  const ByteList surfaces = byteListOf(Pres_ReadAttr(feature, context, A::NATSUR));
  ByteList qualifiers = byteListOf(Pres_ReadAttr(feature, context, A::NATQUA));
  std::string text;
  int q = 0;
  // With fewer qualifiers than surfaces the difference is negative and the loop does not run. The
  // counter q carries on into the pairing below.
  for (; q < qualifiers.count - surfaces.count; ++q) text += qualifierText(qualifiers.values[q]);
  int s = 0;
  for (; q < qualifiers.count && s < surfaces.count; ++q, ++s) {
    text += qualifierText(qualifiers.values[q]);
    text += surfaceText(surfaces.values[s]);
  }
  // Takes the surfaces left without a qualifier, and the whole list when there are no qualifiers.
  for (; s < surfaces.count; ++s) text += surfaceText(surfaces.values[s]);
  return text;
}

PresWord* Pres_PresentConstructionOrMeta(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  // A value of 0 or more presents the feature as another class. The group, the steps and the
  // switch use this code, while the attributes still come from the feature itself.
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  const PresSteps p = Pres_StepsFor(feature, context, metaGroup(code), code);
  // Classes that need their own logic have a function; the rest go to simpleRow, which returns
  // null for codes it does not know.
  switch (code) {
    case 45: return dock(p);
    case 46: return dredgedArea(p);
    case 121: return seaBed(p);
    case 122: return shorelineConstruction(p);
    case 126: return slopeTopline(p);
    case 151: return tunnel(p);
    case 155: return vegetation(p);
    case 157: return waterfall(p);
    case 302: return coverage(p);
    case 306: return navigationalSystem(p);
    case 308: return quality(p);
    default: return simpleRow(p);
  }
}
