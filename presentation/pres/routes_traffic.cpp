// Administrative and special areas, recommended routes and tracks, and
// the parts of traffic separation schemes.

#include <cstdio>

#include "chart/model/feature_table.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

constexpr const char* kAreasGroup = "Special Areas";
constexpr const char* kRoutesGroup = "Recommended routes";
constexpr const char* kTidalGroup = "Tidal data";

// Areas of one style: fields, then a pattern of character 145 or a dashed
// line in a colour.
struct PlainArea {
  int code;
  // Passed in this order to Pres_SetOrderFields by areaOnly.
  int layer, priority, mask;
  bool dashedLine;  // line(c, -1, 1) instead of pat(c; 145, 32)
  int colour;
  bool restrictions;  // the restriction marks first
};
// areaOnly searches these rows before its switch, so a class listed here never reaches a case
// there. Row 135 is the one that asks for restriction marks.
constexpr PlainArea kPlainAreas[] = {
    {1, 0, 2, 2, false, 3, false},  {31, 0, 2, 2, false, 4, false},  {60, 0, 2, 2, false, 4, false},
    {32, 0, 2, 2, false, 4, false}, {37, 0, 1, 2, true, 4, false},   {50, 1, 2, 2, false, 4, false},
    {54, 1, 2, 2, false, 4, false}, {100, 0, 3, 1, true, 20, false}, {135, 1, 2, 2, false, 4, true},
};

// Route patterns by direction case 0 to 4.
const char kCentrelinePatterns[5][16] = {
    {32, 106, 32, 106, 32, 124, 32, 53, 32, 76, 32, 106, 32, 106, 0},
    "jjPgjj",
    "jjMKgjj",
    " j j PNj j",
    " j jOKNj j",
};
// Both pattern tables are indexed by routeCase, so their five rows must keep its order: no
// traffic, one-way and two-way with CATTRK 1, then one-way and two-way otherwise.
const char* const kTrackPatterns[5] = {" j j ( 5 ) j j", "jj:jj", "jj9j:jj", " j j ) j j", " j j ( j ) j j"};

// The null argument makes the callee read RESTRN from the feature. Its result is dropped because
// it is null without RESTRN even when the buffer already holds words; callers ask done() instead.
void restrictions(const PresSteps& p) { Pres_RestrictionSymbols(p.feature, p.context, nullptr); }

// Direction case of route lines: 0 without TRAFIC; one-way 1 and two-way 2
// on a track of CATTRK 1, else 3 and 4.
int routeCase(const PresSteps& p) {
  const PresAttr traffic = Pres_ReadAttr(p.feature, p.context, A::TRAFIC);
  if (!traffic.present()) return 0;
  // Value 4 alone means two-way; any other value present counts as one-way. TRAFIC 4 with CATTRK 1
  // gives 2, TRAFIC 1 without it gives 3.
  const bool twoWay = Pres_AttrHas(traffic, 4);
  if (p.has(A::CATTRK, 1)) return twoWay ? 2 : 1;
  return twoWay ? 4 : 3;
}

void bearingText(const PresSteps& p, double orientation, int vertical, int dx, int dy) {
  char text[48];
  // Rounds to whole degrees and pads to three digits: 45 gives "045 deg". Text group 11 below
  // makes it an important text.
  std::snprintf(text, sizeof text, "%03.0lf deg", orientation);
  p.text(text, 3, vertical, 2, dx, dy, 2, 11);
}

// Serves both line classes: the flag picks the order mask, the colour and the pattern table, while
// the direction case and bearing text are shared.
PresWord* routeLine(const PresSteps& p, bool track) {
  if (track)
    p.fields(1, 6, 1);
  else
    p.fields(1, 6, 0);
  const int d = routeCase(p);
  p.pattern(track ? 3 : 8, track ? kTrackPatterns[d] : kCentrelinePatterns[d]);
  double orientation = 0;
  // The pattern above depends on TRAFIC and CATTRK but not on ORIENT, so a line without ORIENT
  // keeps its pattern and just loses the bearing.
  if (p.realValue(A::ORIENT, &orientation)) {
    Pres_SetTextPlacement(p.context, 0x80);
    bearingText(p, orientation, 1, 1, -1);
  }
  return p.done();
}

PresWord* trackArea(const PresSteps& p) {
  p.fields(0, 6, 1);
  double orientation = 0;
  const bool oriented = p.realValue(A::ORIENT, &orientation);
  int d = 0;
  const PresAttr traffic = Pres_ReadAttr(p.feature, p.context, A::TRAFIC);
  // Stricter than routeCase: the area symbol has to be turned, so a direction case needs ORIENT as
  // well as TRAFIC. Without either one, d stays 0 and the two unturned symbols are drawn.
  if (oriented && traffic.present()) {
    const bool twoWay = Pres_AttrHas(traffic, 4);
    d = twoWay ? 4 : 3;
    if (p.has(A::CATTRK, 1)) d = twoWay ? 2 : 1;
  }
  if (oriented) {
    Pres_SetTextPlacement(p.context, 0x100);
    bearingText(p, orientation, 2, 4, 0);
  }
  p.plainLineOr(3, 3, "+ ");
  // Indexed by d; entry 0 is a filler, since d == 0 takes the other branch. TRAFIC 4, CATTRK 1 and
  // ORIENT 90 give d = 2, symbol 390 turned by 90 degrees.
  const int symbols[] = {0, 392, 390, 389, 391};
  if (d == 0) {
    p.sym(3, 102);
    p.sym(3, 20);
  } else {
    p.turnedSym(3, symbols[d], orientation);
  }
  return p.context->words;
}

PresWord* deepWaterRoutePart(const PresSteps& p) {
  p.fields(0, 4, 0);
  if (p.plain()) {
    const char plain[] = {char(146), ' ', 0};
    p.pattern(20, plain);
  } else {
    // The flag swaps the middle character of "+ ", middle, " + + ", in the same way as the
    // restricted-area boundaries do.
    const char middle = (p.context->flags & PRES_FLAG_ALTERNATIVE_MIDDLE) ? char(137) : char(174);
    const char characters[] = {43, 32, middle, 32, 43, 32, 43, 32, 0};
    p.pattern(8, characters);
  }
  p.sym(20, 428);
  const PresAttr traffic = Pres_ReadAttr(p.feature, p.context, A::TRAFIC);
  double orientation = 0;
  const bool oriented = p.realValue(A::ORIENT, &orientation);
  const int value = traffic.present() ? traffic.data[0] : 0;
  int d = 0;
  // A direction needs both a known TRAFIC value and ORIENT. TRAFIC 4 with ORIENT turns symbol 351,
  // values 1 to 3 turn 414; TRAFIC 4 without ORIENT falls back to the unturned 414 with marks 432
  // and 433.
  if (value >= 1 && value <= 3 && oriented) d = 1;
  if (value == 4 && oriented) d = 2;
  if (d == 0) {
    p.sym(8, 432);
    p.sym(8, 433);
    p.sym(19, 414);
  } else {
    p.turnedSym(19, d == 1 ? 414 : 351, orientation);
  }
  restrictions(p);
  return p.done();
}

PresWord* fairway(const PresSteps& p) {
  p.fields(0, 4, 1);
  const PresAttr traffic = Pres_ReadAttr(p.feature, p.context, A::TRAFIC);
  // Without TRAFIC no direction symbol is drawn, even if ORIENT is known. With TRAFIC but no
  // ORIENT the symbol is drawn unturned and without extra marks.
  if (traffic.present()) {
    const int symbol = Pres_AttrHas(traffic, 4) ? 352 : 353;
    double orientation = 0;
    if (p.realValue(A::ORIENT, &orientation))
      p.turnedSym(3, symbol, orientation);
    else
      p.sym(3, symbol);
  }
  restrictions(p);
  p.plainLineOr(3, 3, "+ ");
  return p.done();
}

// A point or area symbol turned by ORIENT, or the "no direction" marks.
PresWord* orientedOrMarked(const PresSteps& p, bool oriented, double orientation, int symbol) {
  // The orientation is read only when the flag is set, so callers may pass their initial 0
  // otherwise.
  if (oriented) {
    p.turnedSym(19, symbol, orientation);
  } else {
    p.sym(8, 433);
    p.sym(8, 432);
    p.sym(19, symbol);
  }
  return p.done();
}

PresWord* tidewayLine(const PresSteps& p) {
  p.fields(1, 3, 2);
  // The line word is made even when the item has no display group.
  const DrawLineStyle record{4, 0, 1};
  // Writes slot 0 directly instead of appending, so it would overwrite a word added before it. The
  // count must be set by hand for the same reason.
  p.context->words[0] = PresWordEncoders[1](p.context->tables, &record);
  p.context->wordCount = 1;
  return p.context->words;
}

PresWord* tidewayArea(const PresSteps& p) {
  const char* name = p.name();
  // The name is the whole content of this area, so a missing one gives an empty presentation
  // before any order is set.
  if (!name) return p.empty();
  p.order(50);
  Pres_SetTextPlacement(p.context, 0x100);
  p.text(name, 3, 1, 2, 1, 0, 2, 11);
  return p.done();
}

PresWord* trafficLanePart(const PresSteps& p) {
  p.fields(0, 6, 0);
  double orientation = 0;
  // A known direction needs just the turned symbol. Otherwise the lane gets a fill, its INFORM
  // text if there is one, and symbol 338.
  if (p.realValue(A::ORIENT, &orientation)) {
    p.turnedSym(20, 414, orientation);
  } else {
    p.fill(20, 39);
    if (const char* information = Pres_TextAttr(p.feature, p.context, A::INFORM)) {
      Pres_SetTextPlacement(p.context, 0x100);
      p.text(information, 1, 1, 2, 0, -2, 2, 11);
    }
    p.sym(20, 338);
  }
  restrictions(p);
  return p.done();
}

PresWord* twoWayRoutePart(const PresSteps& p) {
  p.fields(0, 4, 0);
  double orientation = 0;
  const bool oriented = p.realValue(A::ORIENT, &orientation);
  const PresAttr traffic = Pres_ValidAttr(p.feature, p.context, A::TRAFIC);
  // Both attributes are needed for a turned symbol: 415 for two-way, 105 for other values.
  // Otherwise 415 is drawn unturned with marks 433 and 432.
  if (traffic.present() && oriented) {
    p.turnedSym(19, Pres_AttrHas(traffic, 4) ? 415 : 105, orientation);
  } else {
    p.sym(8, 433);
    p.sym(8, 432);
    p.sym(19, 415);
  }
  if (p.plain()) {
    const char plain[] = {char(147), ' ', 0};
    p.pattern(8, plain);
  } else {
    p.pattern(8, "+ ");
  }
  return p.done();
}

PresWord* sweptArea(const PresSteps& p) {
  p.fields(0, 4, 2);
  p.sym(4, 403);
  double depth = 0;
  if (p.realValue(A::DRVAL1, &depth)) {
    Pres_SetTextPlacement(p.context, 0x100);
    char text[48];
    // The number is padded to five characters, so 12.5 gives "swept to  12.5" with two spaces.
    // Text group 27 makes it one of the other texts.
    std::snprintf(text, sizeof text, "swept to %5.1lf", depth);
    p.text(text, 1, 2, 2, 0, 1, 2, 27);
  }
  p.plainLineOr(3, 3, "+ ");
  return p.done();
}

PresWord* areaOnly(const PresSteps& p) {
  // The class whose procedure runs, which can differ from the feature's own when the caller passed
  // another code.
  const int code = p.code;
  for (const PlainArea& row : kPlainAreas) {
    if (row.code != code) continue;
    p.fields(row.layer, row.priority, row.mask);
    if (row.restrictions) restrictions(p);
    if (row.dashedLine)
      p.line(row.colour, -1, 1);
    else
      p.pattern(row.colour, PRES_PLAIN_BOUNDARY);
    return p.done();
  }
  switch (code) {
    case 20:
      p.fields(0, 3, 1);
      p.sym(8, 190);
      restrictions(p);
      p.plainPatternOr(8, 8, "+ $ + + ");
      return p.done();
    case 51: return fairway(p);
    case 56:
      p.fields(0, 3, 1);
      p.sym(3, 107);
      p.pattern(4, PRES_PLAIN_BOUNDARY);
      return p.done();
    case 63:
      p.fields(0, 2, 2);
      p.plainPatternOr(3, 3, "+ ");
      return p.done();
    case 68:
      p.fields(0, 5, 0);
      p.sym(9, 425);
      restrictions(p);
      p.plainLineOr(19, 8, "m ");
      return p.done();
    case 88:
      p.fields(0, 4, 1);
      p.sym(20, 338);
      p.plainPatternOr(8, 8, "+ ");
      return Pres_RestrictionSymbols(p.feature, p.context, nullptr);
    case 112:
      p.fields(0, 5, 1);
      // Boundary and marks both come from the restricted-area case, so no restriction step or
      // pattern is added here.
      return Pres_RestrictedArea(p.feature, p.context);
    case 133:
      p.fields(0, 4, 1);
      p.sym(20, 338);
      restrictions(p);
      p.plainLineOr(8, 8, "+ ");
      return p.done();
    case 134: return sweptArea(p);
    case 143: return tidewayArea(p);
    case 147:
      p.fields(0, 6, 0);
      p.fill(20, 39);
      restrictions(p);
      p.sym(20, 338);
      return p.done();
    case 148: return trafficLanePart(p);
    case 149:
      p.fields(0, 6, 0);
      p.fill(20, 39);
      restrictions(p);
      p.sym(20, 420);
      return p.done();
    case 150:
      p.fields(0, 4, 0);
      p.fill(20, 42);
      return p.done();
    case 152: return twoWayRoutePart(p);
    default: return nullptr;
  }
}

// Gives the default group only; Pres_StepsFor hands it to Draw_GetGroupName together with the
// feature's own class.
const char* groupOf(int code) {
  switch (code) {
    case 41: case 51: case 108: case 109: case 110: case 133: case 145: case 146: case 147: case 148: case 149:
    case 150: case 152:
      return kRoutesGroup;
    case 143: return kTidalGroup;
    default: return kAreasGroup;
  }
}

}  // namespace

PresWord* Pres_PresentRoutesAndAreas(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  // A negative asCode means the feature's own class. The chosen code selects the procedure and the
  // default group, while attributes are still read from the feature itself.
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  const PresSteps p = Pres_StepsFor(feature, context, groupOf(code), code);
  double orientation = 0;
  switch (code) {
    // Runs before the geometry is looked at, so the same steps serve whatever geometry the feature
    // has.
    case 41: return deepWaterRoutePart(p);
    case 110:
      if (p.geometry() != G::kPoint && p.geometry() != G::kArea) return nullptr;
    {
      p.fields(2, 4, 0);
      const bool oriented = p.realValue(A::ORIENT, &orientation);
      return orientedOrMarked(p, oriented, orientation, 105);
    }
    case 112:
      if (p.geometry() == G::kPoint) {
        p.fields(2, 4, 1);
        p.sym(8, 335);
        return p.done();
      }
      // Class 112 as an area goes on to areaOnly; as a line it ends with null in the switch below.
      break;
    default: break;
  }
  switch (p.geometry()) {
    case G::kLine:
      switch (code) {
        case 108: return routeLine(p, false);
        case 109: return routeLine(p, true);
        case 143: return tidewayLine(p);
        case 145:
          p.fields(1, 4, 0);
          p.line(20, 0, 6);
          return p.done();
        case 146: {
          p.fields(1, 6, 0);
          const char boundary[] = {char(147), ' ', 0};
          p.pattern(19, boundary);
          return p.done();
        }
        default: return nullptr;
      }
    case G::kArea:
      // Class 109 has its own area procedure and no entry in areaOnly, which would return null for
      // it.
      return code == 109 ? trackArea(p) : areaOnly(p);
    default:
      return nullptr;
  }
}
