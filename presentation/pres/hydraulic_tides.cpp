// Hydraulic and mooring structures; currents, tides, tidal streams, route
// lines and nautical publications.

#include <cstdio>
#include <cstring>

#include "chart/model/feature_table.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

constexpr const char* kHydraulicStructures = "Hydraulic Structures";
constexpr const char* kMooringStructures = "Mooring structures";
constexpr const char* kTidalData = "Tidal data";
constexpr const char* kMetaobjectsGroup = "Metaobjects";
constexpr const char* kRouteLines = "Recommended routes";
constexpr const char* kAidsToNavigation = "Navigational aids";
constexpr std::size_t kBerthNameBuffer = 1024;
// Applies to the raw name, before "No " is joined to it, and only for berth areas.
constexpr std::size_t kBerthAreaNameLimit = 1020;

// The own two-word list: made whether or not the item has a group.
PresWord* ownList(PresContext* context, const DrawAreaStyle* fill, const DrawLineStyle& line) {
  // At most two words and the closing 0 are written, so ownWords needs room for three. The result
  // points into the context and holds only until the next call that fills the same array. A null
  // fill gives a list with the line alone.
  int n = 0;
  if (fill) context->ownWords[n++] = PresWordEncoders[3](context->tables, fill);
  context->ownWords[n++] = PresWordEncoders[1](context->tables, &line);
  context->ownWords[n] = 0;
  return context->ownWords;
}

// WATLEV 4 changes the look in both geometries: a line becomes a pattern instead of a plain
// stroke, and an area takes fill 32 with line style -1 instead of fill 10 with style 0. Areas
// return the context's own list, lines the regular one.
PresWord* causeway(const PresSteps& p) {
  const bool covers = p.has(A::WATLEV, 4);
  if (p.geometry() == G::kLine) {
    p.fields(1, 5, 1);
    if (covers) {
      const char pattern[] = {char(146), ' ', 0};
      p.pattern(22, pattern);
    } else {
      p.line(22, 0, 3);
    }
    return p.done();
  }
  if (p.geometry() != G::kArea) return nullptr;
  p.order(81);
  const DrawAreaStyle fill{covers ? 32u : 10u, 0};
  const DrawLineStyle line{23, static_cast<std::int16_t>(covers ? -1 : 0), 1};
  return ownList(p.context, &fill, line);
}

// Line and area share the same line style; only the area adds a fill. Both return the context's
// own list, so nothing is added through p.fill or p.line.
PresWord* floatingDock(const PresSteps& p) {
  const DrawLineStyle line{23, 0, 2};
  if (p.geometry() == G::kLine) {
    p.fields(1, 6, 0, true);
    return ownList(p.context, nullptr, line);
  }
  if (p.geometry() != G::kArea) return nullptr;
  p.order(64);
  const DrawAreaStyle fill{10, 0};
  return ownList(p.context, &fill, line);
}

// CATMOR selects the drawing order and an index into the symbol table below. Values 3 and 5 share
// symbol 174 but differ in order, 9602 against 9600. For value 7 BOYSHP refines the choice: 3
// gives symbol 119, 6 gives 121, and other shapes keep 326.
PresWord* mooringPoint(const PresSteps& p) {
  int order = 9600;
  int index = 0;
  switch (p.single(A::CATMOR)) {
    case 2: index = 1; break;
    case 3: order = 9602; index = 2; break;
    case 5: index = 2; break;
    case 7: {
      order = 12800;
      index = 3;
      const int shape = p.single(A::BOYSHP);
      if (shape == 3) index = 4;
      if (shape == 6) index = 5;
      break;
    }
    default: break;
  }
  p.order(order);
  // Index 0, used for an absent or unlisted CATMOR, is the only one with two symbols: 330 first,
  // then 229 on top.
  if (index == 0) p.sym(21, 330);
  const int symbols[] = {229, 173, 174, 326, 119, 121};
  p.sym(2, symbols[index]);
  return p.done();
}

PresWord* berth(const PresSteps& p) {
  const char* name = p.name();
  char text[kBerthNameBuffer];
  // Pres_NameText reports success with 0. The label is used only then, and the berth symbol is
  // drawn in either case.
  const bool named = Pres_NameText(text, u"No ", name, sizeof text) == 0;
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(2, 7, 2);
      if (named) p.text(text, 3, 1, 2, 1, 0, 2, 29);
      p.sym(8, 170);
      return p.done();
    case G::kLine:
      p.fields(1, 5, 2);
      p.line(3, 0, 3);
      if (named) p.text(text, 1, 1, 2, 0, 0, 2, 29);
      Pres_SetTextPlacement(p.context, 0x40);
      p.sym(8, 170);
      return p.done();
    case G::kArea:
      p.order(50);
      // The test of named comes first, so strlen runs only on a name that was converted. A name
      // that is too long loses its label, but the symbol still follows.
      if (named && std::strlen(name) < kBerthAreaNameLimit) {
        Pres_SetTextPlacement(p.context, 0x100);
        p.text(text, 3, 1, 2, 1, 0, 2, 29);
      }
      return Pres_AddSymbol(p.context, 8, 170);
    default: return nullptr;
  }
}

// Switches on p.code, which a caller may have replaced through asCode, so a class that borrows a
// procedure lands in the case of the class it borrows. Each case sets the order or the fields
// first and then adds its parts; a geometry it doesn't draw returns null.
PresWord* hydraulicPresented(const PresSteps& p) {
  const G geometry = p.geometry();
  switch (p.code) {
    case 65:
      if (geometry == G::kPoint) {
        p.fields(2, 5, 0, true);
        p.sym(10, 175);
        p.sym(23, 431);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(128);
      p.fill(10);
      p.line(23, 0, 1);
      return p.done();
    case 82:
      if (geometry == G::kPoint) {
        p.fields(2, 4, 1);
        p.sym(3, 93);
        return p.done();
      }
      if (geometry == G::kLine) {
        p.fields(1, 4, 1);
        p.pattern(4, PRES_PLAIN_BOUNDARY);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(49);
      // The restriction symbols go in ahead of the fill and the boundary.
      Pres_RestrictionSymbols(p.feature, p.context, nullptr);
      p.fill(3, 0x00210025);
      return p.plainLineOr(3, 3, "+ ");
    case 23:
      if (geometry == G::kLine) {
        p.fields(1, 2, 0, true);
        p.line(2, 0, 1);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(34);
      p.fill(31);
      // Any valid CONDTN changes the boundary from style 0 to -1.
      p.line(2, p.valid(A::CONDTN) ? -1 : 0, 1);
      return p.done();
    case 26: return causeway(p);
    case 38: {
      // CATDAM 3 affects lines and areas but not points. A line of that category has order 960,
      // colour 23 and width 2; other lines have 961, 22 and 4.
      const bool third = p.single(A::CATDAM) == 3;
      if (geometry == G::kPoint) {
        p.order(9601);
        p.sym(22, 335);
      } else if (geometry == G::kLine) {
        p.order(third ? 960 : 961);
        p.line(third ? 23 : 22, 0, third ? 2 : 4);
      } else if (geometry == G::kArea) {
        p.order(third ? 49 : 96);
        p.fill(10);
        p.line(third ? 23 : 22, 0, third ? 2 : 1);
      } else {
        return nullptr;
      }
      return p.done();
    }
    case 49:
      if (geometry == G::kLine) {
        // A line with CONRAD 1 gets order 641, colour 2 and width 2; otherwise 642, 22 and 3.
        const bool radar = p.has(A::CONRAD, 1);
        p.order(radar ? 641 : 642);
        p.line(radar ? 2 : 22, 0, radar ? 2 : 3);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(49);
      p.fill(10);
      p.line(22, 0, 1);
      return p.done();
    case 57: return floatingDock(p);
    case 89:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 4, 0, true);
      p.line(2, -1, 1);
      return p.done();
    case 84:
      if (geometry == G::kPoint) return mooringPoint(p);
      if (geometry == G::kLine) {
        if (p.single(A::CATMOR) == 6) {
          p.fields(1, 6, 0, true);
          p.line(9, -1, 1);
        } else {
          p.fields(1, 6, 2);
          p.line(23, 0, 2);
        }
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(96);
      p.fill(10);
      p.line(2, 0, 1);
      return p.done();
    case 10: return berth(p);
    case 95:
      if (geometry == G::kLine) {
        p.fields(1, 4, 0, true);
        p.line(23, 0, 2);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(64);
      p.fill(10);
      p.line(23, 0, 2);
      return p.done();
    default: return nullptr;
  }
}

// "+ ? + + " with character 136 (alternative middle) or 173.
void tideBoundary(const PresSteps& p) {
  // Plain boundaries use a simple line. Otherwise the character at index 2 is filled in from the
  // context flag, which is why the pattern is a local array and not a shared constant.
  if (p.plain()) {
    p.line(3, -1, 1);
    return;
  }
  char pattern[] = "+ ? + + ";
  pattern[2] = (p.context->flags & PRES_FLAG_ALTERNATIVE_MIDDLE) ? char(136) : char(173);
  p.pattern(3, pattern);
}

void bearingLabel(const PresSteps& p, int dy) {
  double orientation = 0;
  if (!p.realValue(A::ORIENT, &orientation)) return;
  Pres_SetTextPlacement(p.context, 0x80);
  char text[48];
  std::snprintf(text, sizeof text, "%03.0lf deg", orientation);
  p.text(text, 3, 1, 2, 1, dy, 2, 11);
}

// One decimal, padded to four characters: 2.5 gives " 2.5 kn". No readable CURVEL means no text.
void speedText(const PresSteps& p, int vertical, int dy) {
  double speed = 0;
  if (!p.realValue(A::CURVEL, &speed)) return;
  char text[48];
  std::snprintf(text, sizeof text, "%4.1lf kn", speed);
  p.text(text, 3, vertical, 2, 1, dy, 2, 31);
}

// The speed is shown only together with a direction; without ORIENT symbol 335 stands alone, even
// if CURVEL is set.
PresWord* current(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return nullptr;
  p.fields(2, 5, 2);
  double orientation = 0;
  if (p.realValue(A::ORIENT, &orientation)) {
    speedText(p, 2, 0);
    p.turnedSym(3, 79, orientation);
  } else {
    p.sym(22, 335);
  }
  return p.done();
}

// Categories 1, 2 and 3 give symbols 77, 78 and 79, turned by ORIENT when it can be read. Any
// other category gets 433 and 432, followed by an unturned 79. A line ends with p.empty() instead
// of null.
PresWord* floodAndEbb(const PresSteps& p) {
  const G geometry = p.geometry();
  if (geometry == G::kLine) return p.empty();
  if (geometry != G::kPoint && geometry != G::kArea) return nullptr;
  p.fields(geometry == G::kPoint ? 2 : 0, 4, 2);
  const int category = p.single(A::CAT_TS);
  std::uint32_t symbol = 79;
  bool boundary = true;
  if (category >= 1 && category <= 3) {
    symbol = static_cast<std::uint32_t>(category == 1 ? 77 : category == 2 ? 78 : 79);
    double orientation = 0;
    if (p.realValue(A::ORIENT, &orientation)) symbol |= Pres_RotationBits(orientation);
    // speedText would skip a missing speed by itself; this test also keeps the placement from
    // being changed for a text that never comes.
    if (p.valid(A::CURVEL)) {
      if (geometry == G::kArea) {
        Pres_SetTextPlacement(p.context, 0x100);
        speedText(p, 1, -1);
      } else {
        speedText(p, 2, 0);
      }
    }
    // Only areas draw a boundary, and of the three known categories only 3 keeps it. Areas of an
    // unknown category have one as well.
    boundary = category == 3;
  } else {
    p.sym(3, 433);
    p.sym(3, 432);
  }
  if (boundary && geometry == G::kArea) tideBoundary(p);
  Pres_AddSymbolBits(p.context, 3, symbol);
  return p.done();
}

const char* const kDeepWaterTrackPatterns[5] = {" j j ( 5 ) j 6 j j", "jj:j6jj", "jj9j:j6jj", " j j ) j 6 j j",
                                                " j j ( j ) j 6 j j"};

PresWord* deepWaterTrack(const PresSteps& p) {
  if (p.geometry() != G::kLine) return nullptr;
  p.fields(1, 6, 0, true);
  bearingLabel(p, -1);
  // bearingLabel sets this placement only when there is a bearing, so it is set again here for
  // features without ORIENT.
  Pres_SetTextPlacement(p.context, 0x80);
  const int traffic = p.single(A::TRAFIC);
  int pattern = 0;
  // CATTRK 1 uses entries 1 and 2, other tracks 3 and 4, with the higher of each pair for TRAFIC
  // 4. Entry 0 remains for tracks that have neither CATTRK 1 nor TRAFIC. CATTRK 1 without TRAFIC
  // gives 1.
  if (p.single(A::CATTRK) == 1)
    pattern = traffic == 4 ? 2 : 1;
  else if (traffic != 0)
    pattern = traffic == 4 ? 4 : 3;
  p.pattern(8, kDeepWaterTrackPatterns[pattern]);
  return p.done();
}

// The category changes only colours. Lines use 8 for category 1 and 2 for the rest; areas single
// out category 2 instead, and their boundary ignores the category unless plain boundaries are on.
PresWord* ferryRoute(const PresSteps& p) {
  const int category = p.single(A::CATFRY);
  if (p.geometry() == G::kLine) {
    p.fields(1, 4, 2);
    p.pattern(category == 1 ? 8 : 2, " 4 ; 4 4 4");
    return p.done();
  }
  if (p.geometry() != G::kArea) return nullptr;
  p.order(50);
  p.sym(category == 2 ? 2 : 9, 141);
  if (p.plain()) return Pres_AddPattern(p.context, category == 2 ? 2 : 8, PRES_PLAIN_BOUNDARY);
  return Pres_AddPattern(p.context, 3, "+ ");
}

PresWord* tidesPresented(const PresSteps& p) {
  const int code = p.code;
  const G geometry = p.geometry();
  switch (code) {
    case 36: return current(p);
    case 160: return floodAndEbb(p);
    case 140: case 141: case 142: case 136: case 137: case 138: case 139: {
      // True for 136 to 139, which use symbol 83; 140 to 142 use 409. The index passed to
      // Pres_TideArea makes the same choice for areas.
      const bool stream = code != 140 && code != 141 && code != 142;
      if (geometry == G::kPoint) {
        p.fields(2, 4, 2);
        p.sym(3, stream ? 83 : 409);
        return p.done();
      }
      if (geometry == G::kArea) return Pres_TideArea(p.feature, p.context, stream ? 1 : 0);
      // Lines of class 137 are the one case reported as unknown geometry; what is left for the
      // other codes returns null.
      return code == 137 && geometry == G::kLine ? Pres_UnknownGeometry(p.feature, p.context) : nullptr;
    }
    case 40: return deepWaterTrack(p);
    case 53: return ferryRoute(p);
    case 85:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 4, 1);
      p.line(3, -1, 1);
      // The bearing is optional here and depends on a context flag, while class 99 below asks for
      // it each time.
      if (p.context->flags & PRES_FLAG_NAVIGATION_BEARINGS) bearingLabel(p, 0);
      return p.context->words;
    case 99:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 6, 1);
      {
        const char radar[] = {char(145), ' ', 0};
        p.pattern(19, radar);
      }
      bearingLabel(p, -1);
      return p.context->words;
    case 305:
      if (geometry != G::kPoint) return p.empty();
      p.fields(2, 4, 2);
      p.sym(8, 9);
      return p.done();
    default: return nullptr;
  }
}

// Must agree with the cases of tidesPresented: a class added there without a line here is placed
// under the tidal data.
const char* tidesGroup(int code) {
  switch (code) {
    case 160: case 305: return kMetaobjectsGroup;
    case 40: case 53: case 99: return kRouteLines;
    case 85: return kAidsToNavigation;
    default: return kTidalData;
  }
}

}  // namespace

// Sets up its own steps, so a tide area is grouped under "Special Areas" and not under the group
// tidesGroup gave its caller. Index 0 selects symbol 409, any other 83.
PresWord* Pres_TideArea(const ChFeature* feature, PresContext* context, int symbolIndex) {
  if (!feature || !context) return nullptr;
  const PresSteps p = Pres_StepsFor(feature, context, "Special Areas");
  p.fields(0, 4, 2);
  p.sym(3, symbolIndex == 0 ? 409 : 83);
  tideBoundary(p);
  // The list is returned only if the current item has received a group; without an item or a group
  // the result is null.
  return (context->currentItem && (context->currentItem->groupAndMarks & PRES_ITEM_GROUP_MASK)) ? context->words
                                                                                              : nullptr;
}

// A negative asCode means the feature's own class. Any other value, 0 included, replaces it for
// both the group and the drawing, while attributes still come from the feature.
PresWord* Pres_PresentHydraulicStructure(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  const bool mooring = code == 84 || code == 10 || code == 95;
  return hydraulicPresented(Pres_StepsFor(feature, context, mooring ? kMooringStructures : kHydraulicStructures, code));
}

// The code is settled first because the group is derived from it: asCode 53 files the item under
// the recommended routes, whatever class the feature has.
PresWord* Pres_PresentTidesAndRoutes(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  return tidesPresented(Pres_StepsFor(feature, context, tidesGroup(code), code));
}
