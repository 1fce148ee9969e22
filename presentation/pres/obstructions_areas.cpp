// Obstructions, rocks, wrecks and fishing facilities; anchorages, airports
// and the regulated and special-purpose areas with their boundaries.

#include <string>

#include "chart/model/feature_table.h"
#include "presentation/pres/pres_procedures.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

namespace A = S57Attr;
using G = PresGeometry;

// Presents obstructions, rocks, wrecks, fishing facilities, berths and special areas as words in
// the caller's PresContext. Pres_PresentObstructionsAndAreas selects by class code, and for the
// special areas also by geometry: points are read from kSpecialPoints and areas go to specialArea.
// Handlers set fields or an order first and then add symbols, boundaries and fills. Boundaries
// often depend on whether the context asks for plain ones, and several area handlers add
// restriction symbols from the feature's attributes.
constexpr const char* kObstructionsGroup = "Obstructions";
constexpr const char* kSpecialAreasGroup = "Special Areas";
// A berth name of 500 bytes or more is left out altogether, not shortened; 499 bytes still pass.
constexpr std::size_t kBerthNameLimit = 500;
constexpr std::size_t kPilotNameBuffer = 1024;

// "+ ? + + " with the caution or precautionary middle character.
std::string cautionPattern(const PresContext* context, char alternative, char normal) {
  std::string pattern = "+ ? + + ";
  // Index 2 is the question mark, so one character is swapped and the spacing of the pattern stays
  // as it is.
  pattern[2] = (context->flags & PRES_FLAG_ALTERNATIVE_MIDDLE) ? alternative : normal;
  return pattern;
}

// The point rows of the special areas: layer 2, the priority and mask, one
// symbol (never hidden where noted).
struct SpecialPoint {
  int code;
  int priority;
  int mask;
  int colour;
  int symbol;
  // Handed to p.fields as its last argument; the row for code 96 is the one that sets it.
  bool neverHidden;
};
// These ten codes are the same ten that specialArea handles. A class added to one place but not
// the other yields nullptr for the other geometry.
constexpr SpecialPoint kSpecialPoints[] = {
    {4, 6, 1, 8, 142, false},   {2, 6, 1, 22, 187, false}, {27, 4, 1, 8, 335, false}, {25, 4, 1, 8, 9, false},
    {48, 4, 1, 8, 9, false},    {67, 4, 1, 8, 9, false},   {83, 4, 1, 8, 335, false}, {92, 4, 1, 8, 9, false},
    {96, 4, 0, 8, 384, true},   {120, 4, 1, 8, 335, false},
};

// Rows are matched by p.code, which may come from the caller's asCode instead of the feature. A
// code without a row returns nullptr before any field is set.
PresWord* specialPoint(const PresSteps& p) {
  for (const SpecialPoint& row : kSpecialPoints) {
    if (row.code != p.code) continue;
    p.fields(2, row.priority, row.mask, row.neverHidden);
    p.sym(row.colour, row.symbol);
    return p.done();
  }
  return nullptr;
}

PresWord* obstruction(const PresSteps& p) {
  // Read once for the three geometries. An absent attribute matches none of the tests below, so
  // the feature goes on to Pres_Obstruction.
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATOBS);
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(2, 4, 2);
      // Category 7 is tested before 9, so a list holding both gets symbol 163.
      if (Pres_AttrHas(category, 7)) return Pres_AddSymbol(p.context, 3, 163);
      if (Pres_AttrHas(category, 9)) return Pres_AddSymbol(p.context, 8, 142);
      return Pres_Obstruction(p.feature, p.context);
    case G::kLine:
      // Set before either return of this case, so it also holds for category 8, which does not go
      // through Pres_Obstruction. Nothing in this function clears it again.
      p.context->flags |= PRES_FLAG_SPECIAL_CONTOUR;
      p.fields(1, 4, 0, true);
      if (Pres_AttrHas(category, 8)) return Pres_AddLine(p.context, 2, -1, 1);
      return Pres_Obstruction(p.feature, p.context);
    case G::kArea:
      p.order(66);
      if (Pres_AttrHas(category, 6)) {
        // The general obstruction words come first and the fill is added after them, so the result
        // has to be kept across the fill call.
        PresWord* result = Pres_Obstruction(p.feature, p.context);
        p.fill(3, 0x22);
        return result;
      }
      if (Pres_AttrHas(category, 7)) {
        // The boundary is added before the symbol, and Pres_Obstruction is skipped for this
        // category.
        p.plainLineOr(3, 3, "+ ");
        return Pres_AddSymbol(p.context, 3, 163);
      }
      return Pres_Obstruction(p.feature, p.context);
    default:
      return nullptr;
  }
}

PresWord* fishingFacility(const PresSteps& p) {
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATFIF);
  const bool stake = Pres_AttrHas(category, 1);
  switch (p.geometry()) {
    case G::kPoint:
      p.fields(2, 4, 2);
      // Category 1 wins over 2, 3 and 4 when several are listed. With none of the four the point
      // gets 92, whereas an area without category 1 gets 238.
      p.sym(3, stake ? 90 : Pres_AttrHasAnyOf(category, {2, 3, 4}) ? 238 : 92);
      break;
    case G::kLine:
      p.fields(1, 4, 2);
      p.pattern(3, stake ? "< " : PRES_PLAIN_BOUNDARY);
      break;
    case G::kArea:
      p.order(66);
      p.sym(3, stake ? 90 : 238);
      p.plainLineOr(3, 3, "+ ");
      break;
    default:
      return nullptr;
  }
  return p.done();
}

PresWord* rock(const PresSteps& p) {
  if (p.geometry() != G::kPoint) return nullptr;
  p.fields(2, 4, 2);
  // Water levels 4 and 5 have a fixed symbol plus the low-accuracy mark. The other levels go
  // through the same procedure as obstructions.
  if (p.hasAny(A::WATLEV, {4, 5})) {
    p.sym(2, 88);
    return Pres_LowAccuracySymbol(p.feature, p.context);
  }
  return Pres_Obstruction(p.feature, p.context);
}

PresWord* wreck(const PresSteps& p) {
  const bool distributed = p.has(A::CATWRK, 3);
  if (p.geometry() == G::kPoint) {
    p.fields(2, 4, 2);
    // Category 3 replaces the wreck procedure entirely, by symbol 163 at a point and by a \"+ \"
    // boundary pattern round an area.
    return distributed ? Pres_AddSymbol(p.context, 3, 163) : Pres_Wreck(p.feature, p.context);
  }
  if (p.geometry() == G::kArea) {
    p.order(64);
    return distributed ? Pres_AddPattern(p.context, 3, "+ ") : Pres_Wreck(p.feature, p.context);
  }
  return nullptr;
}

PresWord* anchorBerth(const PresSteps& p) {
  const char* name = p.name();
  // The tests run left to right, so a null name is never turned into a string. An unnamed berth
  // keeps its symbol and just loses the text.
  const bool named = name && name[0] && std::string(name).size() < kBerthNameLimit;
  const std::string text = named ? std::string("No ").append(name) : std::string();
  if (p.geometry() == G::kPoint) {
    p.fields(2, 5, 1);
    if (named) p.text(text.c_str(), 3, 1, 2, 1, 0, 2, 29);
    p.sym(8, 143);
    return p.done();
  }
  if (p.geometry() != G::kArea) return nullptr;
  p.order(81);
  if (named) {
    // Placement is set before the text it is meant for, and is left alone when there is no text.
    Pres_SetTextPlacement(p.context, 0x100);
    p.text(text.c_str(), 3, 1, 2, 1, 0, 2, 29);
  }
  p.sym(8, 143);
  p.pattern(9, PRES_PLAIN_BOUNDARY);
  return p.done();
}

PresWord* anchorageArea(const PresSteps& p) {
  p.order(49);
  // Category 8 gets the plain boundary whatever the context asks for; the others let
  // plainPatternOr choose between the plain and the symbolised one.
  if (p.has(A::CATACH, 8)) {
    p.pattern(9, PRES_PLAIN_BOUNDARY);
    p.sym(9, 142);
  } else {
    p.plainPatternOr(9, 9, "+ 8 + + ");
    p.sym(9, 145);
  }
  Pres_RestrictionSymbols(p.feature, p.context, nullptr);
  return p.context->words;
}

PresWord* airportArea(const PresSteps& p) {
  // A conspicuous airport has a lower order number, 33 against 34, an extra fill under the shared
  // one, and its outline in colour 2 instead of 22.
  if (p.has(A::CONVIS, 1)) {
    p.order(33);
    p.fill(21);
    p.fill(22, 0x00210021);
    p.line(2, 0, 1);
  } else {
    p.order(34);
    p.fill(22, 0x00210021);
    p.line(22, 0, 1);
  }
  return p.done();
}

PresWord* cautionArea(const PresSteps& p) {
  p.order(65);
  p.sym(20, 338);
  if (p.plain()) return Pres_AddPattern(p.context, 19, PRES_PLAIN_BOUNDARY);
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // stays valid throughout the call. Storing that pointer for a later call would leave it
  // dangling.
  return Pres_AddPattern(p.context, 8, cautionPattern(p.context, char(132), char(169)).c_str());
}

PresWord* dumpingGround(const PresSteps& p) {
  p.order(65);
  // Category 5 goes without symbol 361 and uses other colours for its boundary; the restriction
  // symbols follow in both cases.
  if (p.has(A::CATDPG, 5)) {
    p.plainLineOr(8, 3, "+ ");
  } else {
    p.sym(9, 361);
    p.plainLineOr(9, 8, "+ ");
  }
  Pres_RestrictionSymbols(p.feature, p.context, nullptr);
  return p.context->words;
}

PresWord* pipelineArea(const PresSteps& p) {
  p.order(49);
  p.sym(9, 361);
  // The whole OR is the condition of the choice: category 2 or 3, or product 3 by itself, gives
  // colour 3, and everything else gives 8.
  const int colour = p.hasAny(A::CATPIP, {2, 3}) || p.has(A::PRODCT, 3) ? 3 : 8;
  p.plainPatternOr(colour, colour, "+ J + + ");
  Pres_RestrictionSymbols(p.feature, p.context, nullptr);
  return p.context->words;
}

PresWord* precautionaryArea(const PresSteps& p) {
  p.order(64);
  if (p.plain())
    p.pattern(8, PRES_PLAIN_BOUNDARY);
  else
    p.pattern(8, cautionPattern(p.context, char(135), char(172)).c_str());
  p.sym(20, 385);
  Pres_RestrictionSymbols(p.feature, p.context, nullptr);
  // The fill is added last, after pattern, symbol and restrictions, and is left out when
  // boundaries are plain.
  if (!p.plain()) return Pres_AddFill(p.context, 20, 0x27);
  return p.done();
}

PresWord* pilotBoarding(const PresSteps& p) {
  if (p.geometry() == G::kPoint) {
    p.fields(2, 6, 1);
    char text[kPilotNameBuffer];
    // Pres_NameText returns 0 when the prefixed name fits. A missing or too long name drops the
    // text but not symbol 134.
    if (Pres_NameText(text, u"Plt ", p.name(), sizeof text) == 0) p.text(text, 3, 1, 3, 1, -1, 2, 26);
    p.sym(8, 134);
    return p.done();
  }
  if (p.geometry() != G::kArea) return nullptr;
  p.order(65);
  p.sym(8, 134);
  p.plainPatternOr(20, 8, "+ ");
  return p.done();
}

PresWord* productionPoint(const PresSteps& p) {
  const bool conspicuous = p.has(A::CONVIS, 1);
  // The order follows conspicuousness alone, even for categories whose symbol does not change with
  // it.
  p.order(conspicuous ? 6401 : 4802);
  const int c = conspicuous ? 2 : 22;
  const PresAttr category = Pres_ReadAttr(p.feature, p.context, A::CATPRA);
  // Looks at the first byte of the value alone, so further entries of a list have no effect. An
  // absent attribute becomes 0 and ends at the default symbol 335.
  const int value = category.present() ? category.data[0] : 0;
  switch (value) {
    case 1: p.sym(22, 22); break;
    // Categories 5, 8 and 9 use the colour in c; 1, 6 and the default stay in colour 22. A
    // conspicuous category 6 thus has order 6401 but colour 22.
    case 5: p.sym(c, 66); break;
    case 6: p.sym(22, 179); break;
    case 8: p.sym(c, 411); break;
    case 9: p.sym(c, 68); break;
    default: p.sym(22, 335); break;
  }
  return p.done();
}

// The areas of the special-area classes after their order.
PresWord* specialArea(const PresSteps& p) {
  // Expects an area, which the dispatcher has checked. The restriction symbols come at different
  // points in the sequence from case to case, so keep each sequence when merging similar ones.
  switch (p.code) {
    case 4: return anchorageArea(p);
    case 2: return airportArea(p);
    case 27: return cautionArea(p);
    case 25:
      p.order(65);
      p.sym(9, 361);
      p.plainPatternOr(9, 8, "+ ");
      return p.done();
    case 48: return dumpingGround(p);
    case 67:
      p.order(49);
      p.sym(9, 361);
      Pres_RestrictionSymbols(p.feature, p.context, nullptr);
      p.plainLineOr(9, 8, "+ ");
      return p.done();
    case 83:
      p.order(65);
      Pres_RestrictionSymbols(p.feature, p.context, nullptr);
      p.sym(20, 338);
      p.plainPatternOr(8, 8, "+ ");
      return p.done();
    case 92: return pipelineArea(p);
    case 96: return precautionaryArea(p);
    case 120:
      p.order(65);
      p.sym(20, 338);
      Pres_RestrictionSymbols(p.feature, p.context, nullptr);
      p.plainLineOr(8, 8, "+ ");
      return p.done();
    default: return nullptr;
  }
}

}  // namespace

// Both pointers must be non-null: context is dereferenced here without a test, and the dispatcher
// checks both before calling. The geometry is likewise left to the caller.
PresWord* Pres_ProductionArea(const ChFeature* feature, PresContext* context) {
  const PresSteps p = Pres_StepsFor(feature, context, kSpecialAreasGroup);
  p.fields(0, 4, 2);
  const PresAttr category = Pres_ReadAttr(feature, context, A::CATPRA);
  const int value = category.present() ? category.data[0] : 0;
  // Zero stands for no symbol. An area of another category, or without one, still gets its
  // boundary line.
  int symbol = 0;
  switch (value) {
    case 1: symbol = 386; break;
    case 5: symbol = 395; break;
    case 6: symbol = 179; break;
    case 8: symbol = 71; break;
    case 9: symbol = 424; break;
    default: break;
  }
  // Being conspicuous matters just for categories 5, 8 and 9. Category 8 with CONVIS 1 gives
  // symbol 71 and the line in colour 2, while category 1 gives symbol 386 and the line in colour
  // 22.
  const bool strong = p.has(A::CONVIS, 1) && (value == 5 || value == 8 || value == 9);
  const int colour = strong ? 2 : 22;
  if (symbol) p.sym(colour, symbol);
  p.line(colour, -1, 1);
  return context->words;
}

PresWord* Pres_PresentObstructionsAndAreas(const ChFeature* feature, PresContext* context, int asCode) {
  if (!feature || !context) return nullptr;
  const int code = asCode >= 0 ? asCode : ch_GetFeatureCode(feature);
  // Decides the group name alone; the switch below picks the handler, so a new obstruction class
  // has to be added in both places.
  const bool obstructionClass = code == 86 || code == 55 || code == 153 || code == 159;
  const PresSteps p = Pres_StepsFor(feature, context, obstructionClass ? kObstructionsGroup : kSpecialAreasGroup, code);
  switch (code) {
    case 86: return obstruction(p);
    case 55: return fishingFacility(p);
    case 153: return rock(p);
    case 159: return wreck(p);
    case 3: return anchorBerth(p);
    case 91: return pilotBoarding(p);
    // Handled apart from the default because its symbols depend on category and conspicuousness,
    // which the fixed rows of kSpecialPoints cannot express.
    case 97:
      if (p.geometry() == G::kPoint) return productionPoint(p);
      return p.geometry() == G::kArea ? Pres_ProductionArea(feature, context) : nullptr;
    default:
      // Codes with no handler also arrive here and end as nullptr, as do lines.
      if (p.geometry() == G::kPoint) return specialPoint(p);
      return p.geometry() == G::kArea ? specialArea(p) : nullptr;
  }
}
