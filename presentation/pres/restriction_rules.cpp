// Restriction marks, restricted-area boundaries and marks, and topmarks.

#include <array>

#include "chart/model/feature_table.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/s57_codes.h"

namespace {


// RESTRN groups: entry prohibited or restricted; anchoring; fishing and
// trawling; other restrictions.
constexpr std::initializer_list<int> kEntryRestrictions = {7, 8, 14};
// Also the second group tested, after entry: the order of the tests decides which main symbol a
// mixed list gets.
constexpr std::initializer_list<int> kAnchoringRestrictions = {1, 2};
constexpr std::initializer_list<int> kFishingRestrictions = {3, 4, 5, 6};
// The union of the two groups above; a value added to either belongs here too.
constexpr std::initializer_list<int> kAnchoringOrFishing = {1, 2, 3, 4, 5, 6};
constexpr std::initializer_list<int> kOtherRestrictions = {9, 10, 11, 12, 13, 15};
// CATREA groups that strengthen or weaken the case.
constexpr std::initializer_list<int> kStrongAreas = {1, 8, 9, 12, 14, 19, 21, 25};
// Like kStrongAreas but without 25, which does not strengthen an anchoring case.
constexpr std::initializer_list<int> kStrongAreasNoSanctuary = {1, 8, 9, 12, 14, 19, 21};
constexpr std::initializer_list<int> kOtherAreas = {4, 5, 6, 7, 10, 18, 20, 22, 23, 24};

struct Mark {
  int colour;
  int symbol;
};

// Marks of the restricted-area cases 0 to 12; pattern 1, 2 or 3 first.
struct AreaCase {
  // Chooses the boundary in addBoundary; plain boundaries override it.
  int pattern;
  Mark marks[2];
  // How many entries of marks are in use; with 1, the {0, 0} second entry is filler and is not
  // drawn.
  int markCount;
};
// Indexed by the result of Pres_RestrictedAreaCase, so the row order is fixed: 1 to 3 are entry
// cases, 4 to 6 anchoring, 7 to 9 fishing, and 10 to 12 areas without RESTRN.
constexpr std::array<AreaCase, 13> kAreaCases = {{
    {1, {{20, 338}, {8, 201}}, 2},
    {1, {{20, 350}, {0, 0}}, 1},
    {1, {{20, 350}, {8, 294}}, 2},
    {1, {{20, 350}, {8, 295}}, 2},
    {2, {{9, 292}, {0, 0}}, 1},
    {2, {{9, 292}, {8, 436}}, 2},
    {2, {{9, 292}, {8, 437}}, 2},
    {3, {{9, 151}, {0, 0}}, 1},
    {3, {{9, 151}, {8, 434}}, 2},
    {3, {{9, 151}, {8, 435}}, 2},
    {1, {{20, 338}, {0, 0}}, 1},
    {1, {{20, 338}, {8, 200}}, 2},
    {1, {{9, 361}, {0, 0}}, 1},
}};

// Topmark symbols by TOPSHP: floating, fixed.
struct TopmarkSymbols {
  int floating;
  int fixed;
};
// Both symbols are returned because the caller learns separately whether the node floats. Shape 7
// gives 239 floating and 267 fixed.
TopmarkSymbols topmarkSymbols(int shape) {
  switch (shape) {
    case 0: case 17: return {410, 408};
    case 1: case 24: case 29: return {226, 254};
    case 2: case 25: return {225, 256};
    case 4: return {223, 264};
    case 5: case 19: case 21: return {221, 265};
    case 6: case 20: case 22: case 23: return {240, 266};
    case 7: return {239, 267};
    case 8: case 27: case 30: return {220, 419};
    case 9: return {241, 268};
    case 10: return {219, 260};
    case 11: return {215, 259};
    case 12: case 31: return {240, 240};
    case 13: return {216, 257};
    case 14: return {217, 258};
    case 15: return {410, 270};
    case 16: return {410, 269};
    case 28: return {412, 413};
    case 3: case 18: case 26: case 32: return {224, 262};
    default: return {410, 408};  // 33 to 255
  }
}

void addBoundary(PresContext* context, int pattern) {
  const bool alternative = (context->flags & PRES_FLAG_ALTERNATIVE_MIDDLE) != 0;
  // Plain boundaries are tested first, so they replace each of the three patterns with the same
  // one.
  if (context->flags & PRES_FLAG_PLAIN_BOUNDARIES) {
    const char plain[] = {char(145), ' ', 0};
    Pres_AddPattern(context, 8, plain);
    return;
  }
  if (pattern == 1) {
    Pres_AddPattern(context, 8, "+ ");
    return;
  }
  // Pattern 3 takes the second choice, and the flag swaps just this middle character. Pattern 2
  // without the flag gives "m ", character 168, then " m m ".
  const char middle = pattern == 2 ? char(alternative ? 131 : 168) : char(alternative ? 134 : 171);
  const char characters[] = {char(109), ' ', middle, ' ', char(109), ' ', char(109), ' ', 0};
  Pres_AddPattern(context, 8, characters);
}

}  // namespace

PresWord* Pres_RestrictionSymbols(const ChFeature* feature, PresContext* context, const std::uint8_t* restriction,
                                  std::uint8_t type) {
  if (!context) return nullptr;
  PresAttr value{restriction, type};
  // A caller's own value is used as given; null means the feature's RESTRN is read and the type
  // argument no longer matters.
  if (!restriction) value = Pres_ReadAttr(feature, context, S57Attr::RESTRN);
  if (!value.present()) return nullptr;
  const bool other = Pres_AttrHasAnyOf(value, kOtherRestrictions);
  // The first matching group picks the main symbol, and the remaining groups can add a smaller set
  // of extra symbols before it. RESTRN 1 with 3 takes the anchoring branch and adds 436, then 292;
  // 7 with 9 adds 295, then 350.
  if (Pres_AttrHasAnyOf(value, kEntryRestrictions)) {
    if (Pres_AttrHasAnyOf(value, kAnchoringOrFishing))
      Pres_AddSymbol(context, 8, 294);
    else if (other)
      Pres_AddSymbol(context, 8, 295);
    Pres_AddSymbol(context, 20, 350);
  } else if (Pres_AttrHasAnyOf(value, kAnchoringRestrictions)) {
    if (Pres_AttrHasAnyOf(value, kFishingRestrictions))
      Pres_AddSymbol(context, 8, 436);
    else if (other)
      Pres_AddSymbol(context, 8, 437);
    Pres_AddSymbol(context, 9, 292);
  } else if (Pres_AttrHasAnyOf(value, kFishingRestrictions)) {
    if (other) Pres_AddSymbol(context, 8, 435);
    Pres_AddSymbol(context, 9, 151);
  } else if (other) {
    Pres_AddSymbol(context, 9, 361);
  }
  // Words added by earlier steps count too, so a non-null result does not prove that a restriction
  // symbol was added here.
  return context->wordCount > 0 ? context->words : nullptr;
}

int Pres_RestrictedAreaCase(const ChFeature* feature, const PresContext* context) {
  const PresAttr restriction = Pres_ReadAttr(feature, context, S57Attr::RESTRN);
  const PresAttr category = Pres_ReadAttr(feature, context, S57Attr::CATREA);
  const bool otherRestriction = Pres_AttrHasAnyOf(restriction, kOtherRestrictions);
  const bool strongArea = Pres_AttrHasAnyOf(category, kStrongAreas);
  const bool otherArea = Pres_AttrHasAnyOf(category, kOtherAreas);
  // Without RESTRN the area category decides alone: CATREA 1 with 4 gives 11, 1 alone 10, 4 alone
  // 12, and neither group 0.
  if (!restriction.present()) return strongArea ? (otherArea ? 11 : 10) : otherArea ? 12 : 0;
  if (Pres_AttrHasAnyOf(restriction, kEntryRestrictions)) {
    if (Pres_AttrHasAnyOf(restriction, kAnchoringOrFishing) || strongArea) return 2;
    return otherRestriction || otherArea ? 3 : 1;
  }
  if (Pres_AttrHasAnyOf(restriction, kAnchoringRestrictions)) {
    if (Pres_AttrHasAnyOf(restriction, kFishingRestrictions)) return 5;
    // The list without 25 is used here, so anchoring with CATREA 25 alone ends as case 4.
    if (Pres_AttrHasAnyOf(category, kStrongAreasNoSanctuary)) return 5;
    return otherRestriction || otherArea ? 6 : 4;
  }
  if (Pres_AttrHasAnyOf(restriction, kFishingRestrictions)) {
    if (strongArea) return 8;
    return otherRestriction || otherArea ? 9 : 7;
  }
  // A RESTRN value outside the three groups above arrives here, and CATREA then has no influence.
  return 0;
}

PresWord* Pres_RestrictedArea(const ChFeature* feature, PresContext* context) {
  if (!context) return nullptr;
  // The case function returns 0 to 12, exactly the rows of the table. A new case needs a new row,
  // or this index runs past the end.
  const AreaCase& area = kAreaCases[static_cast<std::size_t>(Pres_RestrictedAreaCase(feature, context))];
  addBoundary(context, area.pattern);
  for (int i = 0; i < area.markCount; ++i) Pres_AddSymbol(context, area.marks[i].colour, area.marks[i].symbol);
  return context->words;
}

PresWord* Pres_TopMark(const ChFeature* feature, PresContext* context) {
  if (!feature || !context) return nullptr;
  const std::int32_t node = Pres_LiveNodeOf(feature, context);
  // Without a live node there is nothing to place the topmark on or to test for floating.
  if (node == 0) return nullptr;
  const PresAttr shape = Pres_ReadAttr(feature, context, S57Attr::TOPSHP);
  // A feature without TOPSHP still gets a mark, symbol 296, whether it floats or not.
  if (!shape.present()) return Pres_AddSymbol(context, 8, 296);
  const TopmarkSymbols symbols = topmarkSymbols(shape.data[0]);
  return Pres_AddSymbol(context, 2, Pres_NodeIsFloating(context, node) ? symbols.floating : symbols.fixed);
}
