// Obstructions, rocks and wrecks: their depth, the isolated-danger test
// and the symbols, patterns and fills chosen by sounding and water level.

#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"
#include "presentation/pres/pres_rules.h"
#include "presentation/pres/pres_steps.h"
#include "presentation/pres/s57_codes.h"

namespace {

// Chooses the marks for obstructions, rocks and wrecks. An entry point reads sounding and water
// level into DangerFacts, derives the depth for the isolated-danger test and passes both to the
// routine for the feature's geometry. That routine asks Pres_IsolatedDanger, which may itself add
// words and change the order in the context, and picks symbols, patterns or fills from the answer.
// Soundings up to and including 20 are treated as shallow, deeper ones get plainer marks. The
// result is the context's word list, or null when it is empty.
constexpr double kDeepSounding = 20.0;
// Both patterns are two-character strings ended by hand; the casts avoid a narrowing error where
// char is signed.
constexpr char kDangerPattern[] = {char(150), ' ', 0};
constexpr char kPlainPattern[] = {char(145), ' ', 0};

struct DangerFacts {
  // False means that sounding holds no usable value, so this is tested before each use of it.
  bool hasSounding = false;
  double sounding = 0;
  PresAttr waterLevel;
  double depth = PRES_NO_DEPTH;  // for the isolated-danger test
};

// Leaves depth at PRES_NO_DEPTH, because obstructions and wrecks derive it by different rules.
DangerFacts readDanger(const ChFeature* feature, const PresContext* context) {
  DangerFacts facts;
  facts.hasSounding = Pres_RealAttr(feature, context, S57Attr::VALSOU, &facts.sounding);
  facts.waterLevel = Pres_ReadAttr(feature, context, S57Attr::WATLEV);
  return facts;
}

bool waterLevelIs(const DangerFacts& facts, std::initializer_list<int> values) {
  return Pres_AttrHasAnyOf(facts.waterLevel, values);
}

// The danger mark appended last by the isolated-danger test is taken off.
void dropLastWord(PresContext* context) {
  // Must run straight after a successful isolated-danger test, while the mark is still the last
  // word; later it would remove something else. The area routines then add the mark again at the
  // end, in colour 17.
  if (context->wordCount > 0) --context->wordCount;
}

bool lowAccuracyGeometry(const ChFeature* feature, const PresContext* context) {
  PresQuaposList list;
  // A null result means that there was no geometry to examine and counts as not low.
  return Pres_GeometryQuapos(feature, &list, context->chart, context->chart->featureTable) && list.hasLowAccuracy();
}

void obstructionPoint(const ChFeature* feature, PresContext* context, const DangerFacts& facts) {
  // An isolated danger keeps only the mark that the test has added. Otherwise the sounding, water
  // level and class give a choice from 0 to 4.
  if (Pres_IsolatedDanger(feature, context, facts.depth) == 0) {
    const bool obstruction = ch_GetFeatureCode(feature) == S57Class::OBSTRN;
    int choice = 0;
    // Without a sounding, an underwater rock with WATLEV 3 gets choice 1, an obstruction 2 and any
    // other feature 0. With one, 20.0 still counts as shallow and gives 2 or 3.
    if (!facts.hasSounding)
      choice = ch_GetFeatureCode(feature) == S57Class::UWTROC && waterLevelIs(facts, {3}) ? 1 : obstruction ? 2 : 0;
    else if (facts.sounding > kDeepSounding)
      choice = 4;
    else
      choice = obstruction && waterLevelIs(facts, {1, 2, 4, 5}) ? 2 : 3;
    switch (choice) {
      case 0: Pres_AddSymbol(context, 2, 88); break;
      case 1:
        Pres_AddSymbol(context, 31, 244);
        Pres_AddSymbol(context, 2, 155);
        break;
      case 2:
        Pres_AddSymbol(context, 31, 244);
        Pres_AddSymbol(context, 2, 164);
        break;
      case 3:
        Pres_AddSymbol(context, 30, 243);
        Pres_AddSymbol(context, 2, 249);
        break;
      default: Pres_AddSymbol(context, 2, 249); break;
    }
    // Choice 2 shows no figure even if there is a sounding: an obstruction of 5 m with WATLEV 4
    // gets symbols 244 and 164 only.
    if (choice != 2 && facts.hasSounding) Pres_SoundingValue(feature, context, facts.sounding);
  }
  // Runs for isolated dangers as well, so the accuracy mark is independent of the choice above.
  Pres_LowAccuracySymbol(feature, context);
}

void obstructionLine(const ChFeature* feature, PresContext* context, const DangerFacts& facts) {
  if (Pres_IsolatedDanger(feature, context, facts.depth)) {
    Pres_AddPattern(context, 2, kDangerPattern);
    return;
  }
  // A deep line has the plain pattern and no figure; a shallow one has the danger pattern and its
  // sounding.
  if (facts.hasSounding && facts.sounding > kDeepSounding) {
    Pres_AddPattern(context, 2, kPlainPattern);
    return;
  }
  Pres_AddPattern(context, 2, kDangerPattern);
  if (facts.hasSounding) Pres_SoundingValue(feature, context, facts.sounding);
}

// The depth of an area danger without sounding: the depth under it when
// the isolated-danger test runs.
double areaDangerDepth(const ChFeature* feature, const PresContext* context, const DangerFacts& facts) {
  if (facts.hasSounding) return facts.sounding;
  // The isolated-danger test returns at once when it is switched off, so any depth will do and the
  // scan over all features in Pres_DepthUnder is saved.
  if (context->depthSettings.isolatedDangers == 0) return 0;
  const double under = Pres_DepthUnder(feature, context);
  // A negative result falls back to the depth derived by the entry point. This also covers a
  // drying depth area, for example one with DRVAL1 -1.5.
  return under < 0 ? facts.depth : under;
}

void obstructionArea(const ChFeature* feature, PresContext* context, const DangerFacts& facts) {
  const bool lowAccuracy = lowAccuracyGeometry(feature, context);
  if (Pres_IsolatedDanger(feature, context, areaDangerDepth(feature, context, facts))) {
    // The mark goes now and returns as the last word below, after the fills and the pattern.
    dropLastWord(context);
    Pres_AddFill(context, 31, 0);
    Pres_AddFill(context, 3, 34);
    Pres_AddPattern(context, 2, kDangerPattern);
    if (lowAccuracy) Pres_AddSymbol(context, 2, 426);
    Pres_AddSymbol(context, 17, 11);
    return;
  }
  // A sounding outranks the water level, and then no fill is added. Without one, WATLEV picks the
  // fill and the pattern or line.
  if (facts.hasSounding) {
    if (facts.sounding <= kDeepSounding)
      Pres_AddPattern(context, 2, kDangerPattern);
    else
      Pres_AddPattern(context, 3, kPlainPattern);
    Pres_SoundingValue(feature, context, facts.sounding);
  } else if (waterLevelIs(facts, {3})) {
    Pres_AddFill(context, 31, 0);
    // CATOBS 6 puts a second fill on top of the first.
    if (Pres_FeatureHas(feature, context, S57Attr::CATOBS, 6)) Pres_AddFill(context, 3, 34);
    Pres_AddPattern(context, 2, kDangerPattern);
  } else if (waterLevelIs(facts, {4})) {
    Pres_AddFill(context, 32, 0);
    Pres_AddPattern(context, 23, kPlainPattern);
  } else if (waterLevelIs(facts, {1, 2})) {
    Pres_AddFill(context, 10, 0);
    Pres_AddLine(context, 23, 0, 0);
  } else {
    // Reached by WATLEV 5, by other values and by a missing attribute.
    Pres_AddFill(context, 31, 0);
    Pres_AddPattern(context, 2, kDangerPattern);
  }
  if (lowAccuracy) Pres_AddSymbol(context, 2, 426);
}

void wreckPoint(const ChFeature* feature, PresContext* context, const DangerFacts& facts) {
  if (Pres_IsolatedDanger(feature, context, facts.depth) == 0) {
    if (facts.hasSounding) {
      // Symbol 243 goes under the figure for shallow soundings only; a wreck at 25 m shows just
      // the value and symbol 249.
      if (facts.sounding <= kDeepSounding) Pres_AddSymbol(context, 30, 243);
      Pres_SoundingValue(feature, context, facts.sounding);
      Pres_AddSymbol(context, 2, 249);
    } else {
      // The default holds for a wreck with neither CATWRK nor WATLEV, which gets symbols 245 and
      // 160.
      int choice = 4;
      // Categories 4 and 5 decide before the water level is looked at, so they give choice 2 even
      // with WATLEV 3.
      if (Pres_FeatureHasAnyOf(feature, context, S57Attr::CATWRK, {4, 5}))
        choice = 2;
      else if (waterLevelIs(facts, {3}))
        choice = Pres_FeatureHas(feature, context, S57Attr::CATWRK, 1) ? 3 : 4;
      else if (waterLevelIs(facts, {1, 2, 4, 5}))
        choice = 2;
      if (choice == 2) {
        Pres_AddSymbol(context, 3, 157);
      } else if (choice == 3) {
        Pres_AddSymbol(context, 2, 161);
      } else {
        Pres_AddSymbol(context, 31, 245);
        Pres_AddSymbol(context, 2, 160);
      }
    }
  }
  Pres_LowAccuracySymbol(feature, context);
}

void wreckArea(const ChFeature* feature, PresContext* context, const DangerFacts& facts) {
  // The fill is added before the isolated-danger test, so that the mark is the last word when
  // dropLastWord runs.
  if (!facts.hasSounding) {
    if (waterLevelIs(facts, {1, 2}))
      Pres_AddFill(context, 10, 0);
    else if (waterLevelIs(facts, {4}))
      Pres_AddFill(context, 32, 0);
    else
      Pres_AddFill(context, 31, 0);
  }
  const bool isolated = Pres_IsolatedDanger(feature, context, areaDangerDepth(feature, context, facts)) != 0;
  if (isolated) dropLastWord(context);
  // Only shallow soundings are written. With a safety contour of 30 a wreck at 25 m can be
  // isolated and have the danger pattern, yet it shows no figure.
  if (facts.hasSounding && facts.sounding <= kDeepSounding) Pres_SoundingValue(feature, context, facts.sounding);
  if (isolated || (facts.hasSounding && facts.sounding <= kDeepSounding))
    Pres_AddPattern(context, 2, kDangerPattern);
  else if (facts.hasSounding)
    Pres_AddPattern(context, 2, kPlainPattern);
  else if (waterLevelIs(facts, {1, 2}))
    Pres_AddLine(context, 23, 0, 2);
  else if (waterLevelIs(facts, {4}))
    Pres_AddPattern(context, 23, kPlainPattern);
  else
    Pres_AddPattern(context, 23, kDangerPattern);
  if (lowAccuracyGeometry(feature, context)) Pres_AddSymbol(context, 2, 426);
  if (isolated) Pres_AddSymbol(context, 17, 11);
}

PresWord* wordsOrNull(PresContext* context) { return context->wordCount > 0 ? context->words : nullptr; }

}  // namespace

PresWord* Pres_Obstruction(const ChFeature* feature, PresContext* context) {
  if (!feature || !context || !context->chart) return nullptr;
  DangerFacts facts = readDanger(feature, context);
  // A sounding goes first. Otherwise WATLEV 5 counts as 0, and WATLEV 3 or CATOBS 6 as 0.01, just
  // below the surface; other obstructions keep PRES_NO_DEPTH.
  if (facts.hasSounding)
    facts.depth = facts.sounding;
  else if (waterLevelIs(facts, {5}))
    facts.depth = 0;
  else if (waterLevelIs(facts, {3}) || Pres_FeatureHas(feature, context, S57Attr::CATOBS, 6))
    facts.depth = 0.01;
  switch (ch_GetFeatureGeomKind(feature)) {
    case static_cast<int>(PresGeometry::kPoint): obstructionPoint(feature, context, facts); break;
    case static_cast<int>(PresGeometry::kLine): obstructionLine(feature, context, facts); break;
    case static_cast<int>(PresGeometry::kArea): obstructionArea(feature, context, facts); break;
    default: return nullptr;
  }
  return wordsOrNull(context);
}

PresWord* Pres_Wreck(const ChFeature* feature, PresContext* context) {
  if (!feature || !context || !context->chart) return nullptr;
  DangerFacts facts = readDanger(feature, context);
  if (facts.hasSounding) {
    facts.depth = facts.sounding;
  } else if (facts.waterLevel.present()) {
    // A water level that is present settles the depth alone: with WATLEV 4 the depth stays unknown
    // and CATWRK is not consulted.
    facts.depth = waterLevelIs(facts, {3}) ? 0.01 : waterLevelIs(facts, {5}) ? 0 : PRES_NO_DEPTH;
  } else {
    const PresAttr category = Pres_ReadAttr(feature, context, S57Attr::CATWRK);
    // Category 1 counts as 20 m, so it is within a safety contour of 30 but not within one of 10.
    facts.depth = Pres_AttrHas(category, 1) ? 20 : Pres_AttrHas(category, 2) ? 0 : PRES_NO_DEPTH;
  }
  context->flags |= PRES_FLAG_SPECIAL_CONTOUR;
  // Wrecks have no line form; a line gives null.
  switch (ch_GetFeatureGeomKind(feature)) {
    case static_cast<int>(PresGeometry::kPoint): wreckPoint(feature, context, facts); break;
    case static_cast<int>(PresGeometry::kArea): wreckArea(feature, context, facts); break;
    default: return nullptr;
  }
  return wordsOrNull(context);
}
