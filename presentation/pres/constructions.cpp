// Built-up areas, buildings, landmarks and the other constructions, and
// the linear constructions: bridges, cables, conveyors, fences, pipelines
// and railways with their clearance texts.

#include <cstdio>
#include <string>

#include "chart/model/chart_handle.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_table.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

// Turns one construction feature into presentation words, choosing the branch by class code and
// then by geometry. A branch sets a display order first, then adds fills, symbols, texts and lines
// to the shared PresContext, and mostly ends with done(). CONVIS drives many of the choices,
// moving a feature between two orders and between colours 2 and 22. Text placement is also kept in
// the context, so it has to be set before the text it applies to. A class or geometry without a
// branch gives null.
constexpr const char* kConstructionsGroup = "Constructions";
// Gates drawn as lines or areas take their order from this group, although their words are added
// through the Constructions steps.
constexpr const char* kHydraulicGroup = "Hydraulic Structures";
constexpr std::size_t kProductionNameBuffer = 1024;

// Only CONVIS value 1 counts, so a feature without the attribute is treated as not conspicuous.
bool conspicuous(const PresSteps& p) { return p.has(A::CONVIS, 1); }
int conspicuousColour(const PresSteps& p) { return conspicuous(p) ? 2 : 22; }

// Areas filled as buildings: the order by conspicuity, fill(10) and the
// outline in colour 2 or 22.
PresWord* buildingArea(const PresSteps& p, int conspicuousOrder, int plainOrder) {
  // The conspicuous order comes first in the argument list; the callers pass 65 and 66.
  p.order(conspicuous(p) ? conspicuousOrder : plainOrder);
  p.fill(10);
  p.line(conspicuousColour(p), 0, 1);
  return p.done();
}

// Looks for a LIGHTS feature among the users of the node that carries this feature, so that
// singleBuilding can put the name on other text settings.
bool lightAtNode(const PresSteps& p) {
  const std::int32_t node = Pres_LiveNodeOf(p.feature, p.context);
  const chart::model::Elements elements(&p.context->chart->topology);
  // Node 0 is the "no live node" answer of Pres_LiveNodeOf. Without user lists the question can't
  // be answered and counts as no light.
  if (node == 0 || !elements.hasUserLists()) return false;
  for (const std::uint32_t userRow : elements.nodes().featureUsers(node)) {
    const ChFeature* user = ch_FeatureAt(p.context->chart->featureTable, static_cast<std::int32_t>(userRow));
    if (user && ch_GetFeatureCode(user) == S57Class::LIGHTS) return true;
  }
  return false;
}

// Building symbols by FUNCTN: 20/21, 22-25, 26/27, 33, 35.
int buildingSymbol(const PresAttr& function) {
  // The order of the tests decides when FUNCTN holds several values: 20 together with 33 gives
  // 193, not 381.
  if (Pres_AttrHasAnyOf(function, {20, 21})) return 193;
  if (Pres_AttrHasAnyOf(function, {22, 23, 24, 25})) return 195;
  if (Pres_AttrHasAnyOf(function, {26, 27})) return 197;
  if (Pres_AttrHas(function, 33)) return 381;
  if (Pres_AttrHas(function, 35)) return 411;
  // Zero means that no listed function was found; singleBuilding then draws its default pair of
  // symbols.
  return 0;
}

// Areas are filled and outlined, points get one or two symbols, and lines give null. The name is
// shown only when FUNCTN holds 33.
PresWord* singleBuilding(const PresSteps& p) {
  const PresAttr function = Pres_ReadAttr(p.feature, p.context, A::FUNCTN);
  const char* name = p.name();
  if (p.geometry() == G::kArea) {
    // Order 49 needs both conspicuity and a name; a conspicuous building without a name still gets
    // 50.
    p.order(conspicuous(p) && name ? 49 : 50);
    p.fill(10);
    if (Pres_AttrHas(function, 33) && name) {
      Pres_SetTextPlacement(p.context, 0x100);
      p.text(name, 1, 2, 3, 0, 0, 2, 26);
    }
    p.line(conspicuousColour(p), 0, 1);
    return p.done();
  }
  if (p.geometry() != G::kPoint) return nullptr;
  p.fields(2, 6, 1);
  if (Pres_AttrHas(function, 33) && name) {
    Pres_SetTextPlacement(p.context, 0x100);
    // With a light on the same node the first text argument becomes 2 instead of 3 and the fourth
    // -1 instead of 1, which sets the name differently from that of a building without a light.
    if (lightAtNode(p))
      p.text(name, 2, 2, 2, -1, 0, 2, 26);
    else
      p.text(name, 3, 2, 2, 1, 0, 2, 26);
    // A named building with function 33 ends here, so its other functions and its conspicuity have
    // no effect: it is always symbol 381 in colour 2.
    return Pres_AddSymbol(p.context, 2, 381);
  }
  const int symbol = buildingSymbol(function);
  if (symbol == 0) {
    p.sym(22, 330);
    p.sym(10, 229);
  } else {
    // The condition covers both tests, so 381 takes colour 2 even when not conspicuous. An unnamed
    // building with function 33 therefore gets the same symbol and colour as a named one.
    p.sym(conspicuous(p) || symbol == 381 ? 2 : 22, symbol);
  }
  return p.done();
}

// Tries the special combinations of CATLMK and FUNCTN first and only then the symbol table,
// because the table looks at the category alone.
PresWord* landmarkPoint(const PresSteps& p) {
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATLMK);
  const PresAttr function = Pres_ReadAttr(p.feature, p.context, A::FUNCTN);
  const bool visible = conspicuous(p);
  // Category 17 and function 33 must both be present. Such a landmark gets symbol 199 and its
  // name, in colour 2 or 22 by conspicuity.
  const bool lightTower = Pres_AttrHas(category, 17) && Pres_AttrHas(function, 33);
  if (visible) {
    p.fields(2, 6, 1);
    if (lightTower) {
      p.sym(2, 199);
      p.text(p.name(), 3, 2, 2, 1, -1, 2, 26);
      return p.done();
    }
    // Conspicuous landmarks reach symbol 193 with category 15, 17 or 20 and function 20 or 21. The
    // test for the others further down accepts only category 20 with function 20.
    if (Pres_AttrHasAnyOf(category, {15, 17, 20}) && Pres_AttrHasAnyOf(function, {20, 21}))
      return Pres_AddSymbol(p.context, 2, 193);
  } else {
    p.fields(2, 4, 2);
  }
  if (lightTower) {
    p.sym(22, 199);
    p.text(p.name(), 3, 2, 2, 1, -1, 2, 26);
    return p.done();
  }
  if (!visible && Pres_AttrHas(category, 20) && Pres_AttrHas(function, 20)) return Pres_AddSymbol(p.context, 22, 193);
  // The first CATLMK value of this list that the feature has picks the symbol.
  static constexpr struct {
    // CATLMK value looked for.
    int category;
    // Symbol drawn for that category; the colour is settled separately.
    int symbol;
  } kLandmarkSymbols[] = {{1, 125}, {3, 65},  {4, 16},  {5, 14},  {6, 66},   {7, 373}, {8, 381}, {9, 13},
                          {10, 13}, {12, 13}, {13, 13}, {15, 327}, {16, 387}, {17, 199}, {18, 67}, {19, 68}};
  int colour = visible ? 2 : 22;
  // Stays in force when no category of the table is present, including a landmark without CATLMK.
  int symbol = 381;
  for (const auto& row : kLandmarkSymbols) {
    // The table order counts, not the order of the values in the feature: CATLMK 17 and 3 together
    // stop at the row for 3 and give symbol 65.
    if (!Pres_AttrHas(category, row.category)) continue;
    symbol = row.symbol;
    // Category 8 is drawn in colour 2 whatever CONVIS says, but only if no earlier row matched: 3
    // and 8 together give symbol 65, in colour 22 when not conspicuous.
    if (row.category == 8) colour = 2;
    break;
  }
  return Pres_AddSymbol(p.context, colour, symbol);
}

PresWord* landmark(const PresSteps& p) {
  switch (p.geometry()) {
    case G::kPoint: return landmarkPoint(p);
    case G::kLine:
      p.order(conspicuous(p) ? 641 : 642);
      p.line(conspicuousColour(p), 0, 1);
      return p.done();
    case G::kArea:
      p.order(conspicuous(p) ? 65 : 66);
      p.fill(10);
      // Areas show the name under the same condition as the light tower of landmarkPoint; other
      // landmark areas get only fill and outline.
      if (p.has(A::CATLMK, 17) && p.has(A::FUNCTN, 33)) {
        Pres_SetTextPlacement(p.context, 0x100);
        p.text(p.name(), 1, 2, 2, 0, 0, 2, 26);
      }
      p.line(conspicuousColour(p), 0, 1);
      return p.done();
    default: return nullptr;
  }
}

PresWord* siloPoint(const PresSteps& p) {
  const bool visible = conspicuous(p);
  p.order(visible ? 6401 : 6402);
  const int colour = visible ? 2 : 22;
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATSIL);
  // Only the first CATSIL value is used. Zero stands for a missing attribute and leads to the
  // fallback symbol 411.
  const int value = category.present() ? category.data[0] : 0;
  if (value == 1) {
    // Category 1 is built from two symbols. The first keeps colour 22, and conspicuity changes
    // only the second, from 10 to 2.
    p.sym(22, 400);
    p.sym(visible ? 2 : 10, 399);
  } else {
    // Value 3 gives 199, 4 gives 64, and everything else, 0 included, gives 411.
    p.sym(colour, value == 3 ? 199 : value == 4 ? 64 : 411);
  }
  return p.done();
}

PresWord* gate(const PresSteps& p) {
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATGAT);
  // As with silos, the first value decides and 0 means that CATGAT is absent.
  const int value = category.present() ? category.data[0] : 0;
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(2, 8, 2);
      if (value == 3) p.sym(19, 359);
      else if (value == 4) p.sym(19, 178);
      else p.sym(22, 335);
      return p.done();
    case G::kLine: {
      // A second set of steps for the same feature, context and code, differing only in its group.
      // It is used just for the order; the words still go in through p.
      const PresSteps hydraulic = Pres_StepsFor(p.feature, p.context, kHydraulicGroup, p.code);
      hydraulic.fields(1, 8, 0, true);
      // A line gate of another category gets no symbol, only the line, whereas a point gate falls
      // back to symbol 335.
      if (value == 3) p.sym(19, 359);
      if (value == 4) p.sym(19, 178);
      p.line(23, 0, 2);
      return p.done();
    }
    case G::kArea: {
      const PresSteps hydraulic = Pres_StepsFor(p.feature, p.context, kHydraulicGroup, p.code);
      hydraulic.order(128);
      p.fill(10);
      p.line(23, 0, 2);
      return p.done();
    }
    default: return nullptr;
  }
}

// Points and areas differ only in their order. An area gets the same single symbol and neither
// fill nor outline.
PresWord* harbourFacility(const PresSteps& p) {
  if (p.geometry() == G::kPoint)
    p.order(6402);
  else if (p.geometry() == G::kArea)
    p.order(66);
  else
    return nullptr;
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATHAF);
  // The tests run 4, 5, 1, so a facility with categories 1 and 4 gets symbol 169. Symbol 9 covers
  // the rest.
  if (Pres_AttrHas(category, 4)) p.sym(8, 169);
  else if (Pres_AttrHas(category, 5)) p.sym(8, 137);
  else if (Pres_AttrHas(category, 1)) p.sym(2, 430);
  else p.sym(8, 9);
  return p.done();
}

PresWord* productionPlatform(const PresSteps& p) {
  char text[kProductionNameBuffer];
  // A result of 0 from Pres_NameText means that the buffer holds the text; otherwise it must not
  // be read, so every use is guarded by this flag.
  const bool named = Pres_NameText(text, u"Prod ", p.name(), sizeof text) == 0;
  if (p.geometry() == G::kPoint) {
    p.fields(2, 5, 0, true);
    if (named) p.text(text, 3, 1, 2, 1, 1, 2, 21);
    p.sym(2, 95);
    return p.done();
  }
  if (p.geometry() != G::kArea) return nullptr;
  p.order(96);
  p.fill(10);
  if (named) {
    Pres_SetTextPlacement(p.context, 0x100);
    p.text(text, 3, 1, 2, 0, 0, 2, 26);
  }
  p.line(23, 0, 4);
  return p.done();
}

// Point rows of one or more fixed symbols.
struct ConstructionPoint {
  // Class code that selects the row.
  int code;
  // Second and third arguments of fields().
  int priority, mask;
  bool neverHidden;
  // Pairs of colour and symbol, in the order in which they are added.
  int marks[3][2];
  // Number of pairs in use; the remaining ones are zero and must not be drawn.
  int markCount;
};
constexpr ConstructionPoint kConstructionPoints[] = {
    {35, 4, 2, false, {{22, 181}}, 1},
    {33, 4, 2, false, {{2, 184}}, 1},
    {90, 5, 0, true, {{2, 174}}, 1},
    {98, 3, 0, true, {{2, 381}}, 1},
    {111, 7, 2, false, {{2, 135}}, 1},
    {29, 7, 2, false, {{22, 247}, {11, 332}, {9, 331}}, 3},
    {28, 7, 2, false, {{22, 335}}, 1},
};

// The fixed-symbol case: the row with the feature's code gives both order and symbols. A code
// without a row gives null.
PresWord* constructionPoint(const PresSteps& p) {
  for (const ConstructionPoint& row : kConstructionPoints) {
    if (row.code != p.code) continue;
    p.fields(2, row.priority, row.mask, row.neverHidden);
    for (int i = 0; i < row.markCount; ++i) p.sym(row.marks[i][0], row.marks[i][1]);
    return p.done();
  }
  return nullptr;
}

// A case that returns has dealt with the feature; a case that breaks hands it to the point table
// at the end. Codes 98, 35, 29 and 28 break for points, so their rows in kConstructionPoints must
// stay.
PresWord* constructionPresented(const PresSteps& p) {
  const int code = p.code;
  const G geometry = p.geometry();
  switch (code) {
    case 13:
      if (geometry == G::kPoint) {
        p.fields(2, 3, 1);
        p.text(p.name(), 3, 2, 2, 1, 0, 2, 26);
        p.sym(22, 230);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(49);
      p.fill(10);
      p.line(22, 0, 1);
      Pres_SetTextPlacement(p.context, 0x100);
      return p.text(p.name(), 1, 2, 3, 0, 0, 2, 26);
    case 12: return singleBuilding(p);
    case 44:
      if (geometry != G::kPoint) return nullptr;
      p.fields(2, 7, 2);
      p.text(Pres_GetInformation(p.feature, Pres_ContextDictionary(p.feature, p.context), p.context), 2, 1, 2, 1, 0, 2,
             21);
      // CATDIS 1 leaves out symbol 96, while 429 is drawn in either case.
      if (!p.has(A::CATDIS, 1)) p.sym(8, 96);
      p.sym(8, 429);
      return p.done();
    case 59:
      if (geometry == G::kPoint) {
        p.order(conspicuous(p) ? 6401 : 6402);
        p.sym(conspicuousColour(p), 358);
        return p.done();
      }
      if (geometry == G::kLine) {
        p.order(conspicuous(p) ? 641 : 642);
        // Conspicuity changes only the order here; the line keeps colour 22, unlike that of a
        // landmark.
        p.line(22, 0, 2);
        return p.done();
      }
      return geometry == G::kArea ? buildingArea(p, 65, 66) : nullptr;
    case 61: return gate(p);
    case 64: return harbourFacility(p);
    case 74: return landmark(p);
    case 98:
      if (geometry == G::kArea) {
        p.order(128);
        p.fill(10);
        p.line(23, 0, 2);
        return p.done();
      }
      break;
    case 125:
      if (geometry == G::kPoint) return siloPoint(p);
      return geometry == G::kArea ? buildingArea(p, 65, 66) : nullptr;
    case 35:
      if (geometry == G::kArea) return buildingArea(p, 65, 66);
      break;
    case 29:
      // Anything but a point is reported as an unknown geometry for code 29. For code 28 only
      // lines are, because areas have a symbol of their own.
      if (geometry != G::kPoint) return Pres_UnknownGeometry(p.feature, p.context);
      break;
    case 28:
      if (geometry == G::kLine) return Pres_UnknownGeometry(p.feature, p.context);
      if (geometry == G::kArea) {
        p.fields(2, 7, 2);
        p.sym(2, 184);
        return p.done();
      }
      break;
    case 87: return productionPlatform(p);
    default: break;
  }
  // Lines and areas that no case has handled end as null.
  return geometry == G::kPoint ? constructionPoint(p) : nullptr;
}

// Clearance texts: the format of the attribute's value when it is valid.
void clearanceText(const PresSteps& p, std::int16_t code, const char* format, int dy, std::uint32_t placement = 0) {
  double value = 0;
  // Without a readable value nothing is added, not even the placement.
  if (!p.realValue(code, &value)) return;
  // Zero keeps the placement that the caller has already set, as the line branch of bridge does
  // with 0x40.
  if (placement) Pres_SetTextPlacement(p.context, placement);
  char text[64];
  // The callers' formats pad the number to four characters with one decimal: 7.5 becomes "clr
  // 7.5" with two spaces, and 12.34 becomes "clr 12.3".
  std::snprintf(text, sizeof text, format, value);
  p.text(text, 3, 1, 2, 1, dy, 2, 11);
}

void radarConspicuous(const PresSteps& p) {
  // CONRAD 2 adds no mark.
  if (p.hasAny(A::CONRAD, {1, 3})) p.sym(8, 388);
}

bool openingBridge(const PresSteps& p) { return p.hasAny(A::CATBRG, {2, 3, 4, 5, 7, 8}); }

// An opening bridge shows the closed and open clearances and symbol 329 but not its name; other
// bridges show the name and VERCLR. The last two vertical offsets, 0 and 1, keep the two texts of
// either kind apart.
PresWord* bridge(const PresSteps& p) {
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(0, 8, 0, true);
      p.sym(22, 335);
      return p.done();
    case G::kLine:
      p.fields(1, 8, 0, true);
      Pres_SetTextPlacement(p.context, 0x40);
      p.line(3, 0, 5);
      if (openingBridge(p)) {
        clearanceText(p, A::VERCCL, "clr cl %4.1lf", 0);
        clearanceText(p, A::VERCOP, "clr op %4.1lf", 1);
        p.sym(8, 329);
      } else {
        if (const char* name = p.name()) p.text(name, 3, 1, 2, 1, 0, 2, 11);
        clearanceText(p, A::VERCLR, "clr %4.1lf", 1);
      }
      return p.done();
    case G::kArea:
      p.order(128);
      p.line(3, 0, 4);
      if (openingBridge(p)) {
        p.sym(8, 329);
        // The area branch hands over the placement with each text, where the line branch sets it
        // once before its texts.
        clearanceText(p, A::VERCCL, "clr cl %4.1lf", 0, 0x100);
        clearanceText(p, A::VERCOP, "clr op %4.1lf", 1, 0x100);
      } else {
        if (const char* name = p.name()) {
          Pres_SetTextPlacement(p.context, 0x100);
          p.text(name, 3, 1, 2, 1, 0, 2, 21);
        }
        clearanceText(p, A::VERCLR, "clr %4.1lf", 1, 0x100);
      }
      return p.done();
    default: return nullptr;
  }
}

PresWord* linearPresented(const PresSteps& p) {
  const G geometry = p.geometry();
  switch (p.code) {
    case 11: return bridge(p);
    case 21:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 8, 0, true);
      Pres_SetTextPlacement(p.context, 0x40);
      {
        // The zero ends the string by hand. The cast is needed because 147 does not fit a signed
        // char and the braces would reject the narrowing.
        const char cable[] = {char(147), ' ', 0};
        p.pattern(3, cable);
      }
      radarConspicuous(p);
      // Only one clearance is shown, and a valid VERCSA goes before VERCLR.
      if (p.valid(A::VERCSA))
        clearanceText(p, A::VERCSA, "sf clr %4.1lf", 0);
      else
        clearanceText(p, A::VERCLR, "clr %4.1lf", 0);
      return p.done();
    case 22:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 3, 2);
      // Category 6 is drawn as a line, all other cables as a pattern.
      if (p.has(A::CATCBL, 6)) return Pres_AddLine(p.context, 8, -1, 1);
      return Pres_AddPattern(p.context, 8, "oooo$oooo");
    case 34:
      if (geometry == G::kLine) {
        p.fields(1, 8, 0, true);
        // CATCON 2 is drawn as a line, any other conveyor as a pattern.
        if (p.has(A::CATCON, 2)) {
          p.line(3, 0, 3);
        } else {
          const char conveyor[] = {char(146), ' ', 0};
          p.pattern(3, conveyor);
        }
        radarConspicuous(p);
        Pres_SetTextPlacement(p.context, 0x40);
        clearanceText(p, A::VERCLR, "clr %4.1lf", 0);
        return p.done();
      }
      if (geometry != G::kArea) return nullptr;
      p.order(128);
      radarConspicuous(p);
      p.line(3, 0, 3);
      clearanceText(p, A::VERCLR, "clr %4.1lf", 0, 0x100);
      return p.done();
    case 52:
      if (geometry != G::kLine) return nullptr;
      p.order(conspicuous(p) ? 481 : 482);
      p.line(conspicuousColour(p), 0, 1);
      return p.done();
    case 93:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 8, 0, true);
      p.line(3, 0, 3);
      radarConspicuous(p);
      clearanceText(p, A::VERCLR, "clr %4.1lf", -1, 0x40);
      return p.done();
    case 94:
      if (geometry == G::kPoint) {
        p.fields(2, 6, 2);
        p.sym(22, 335);
        return p.done();
      }
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 6, 2);
      {
        const PresAttr pipe = Pres_ValidAttr(p.feature, p.context, A::CATPIP);
        // Either attribute is enough: a pipeline with PRODCT 3 gets the first pattern even if
        // CATPIP is absent.
        if (Pres_AttrHasAnyOf(pipe, {2, 3, 4, 5}) || p.has(A::PRODCT, 3))
          p.pattern(3, "n ");
        else
          p.pattern(8, "J ");
      }
      return p.done();
    case 106:
      if (geometry != G::kLine) return nullptr;
      p.fields(1, 3, 2);
      p.line(22, 0, 2);
      return p.done();
    default: return nullptr;
  }
}

}  // namespace

PresWord* Pres_PresentConstruction(const ChFeature* feature, PresContext* context, int asCode) {
  // The chart is required because lightAtNode reads its topology and feature table without testing
  // the pointer again.
  if (!feature || !context || !context->chart) return nullptr;
  return constructionPresented(Pres_StepsFor(feature, context, kConstructionsGroup, asCode));
}

PresWord* Pres_PresentLinearConstruction(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  return linearPresented(Pres_StepsFor(feature, context, kConstructionsGroup, asCode));
}
