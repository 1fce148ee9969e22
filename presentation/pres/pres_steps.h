#pragma once
// The steps a class procedure is written in: order and group, symbols,
// lines, patterns, fills and texts, for one feature in one context, so that
// each procedure reads as its row of the class tables.

#include <cstdint>

#include "chart/model/feature_table.h"
#include "presentation/draw/group_names.h"
#include "presentation/pres/pres_attributes.h"
#include "presentation/pres/pres_framework.h"

enum class PresGeometry { kNone = 0, kPoint = 1, kLine = 2, kArea = 3 };

// pat(c; 145, 32): the plain boundary of areas.
inline constexpr char PRES_PLAIN_BOUNDARY[] = {char(145), ' ', 0};

struct PresSteps {
  const ChFeature* feature;
  PresContext* context;
  const char* group;

  PresGeometry geometry() const { return static_cast<PresGeometry>(ch_GetFeatureGeomKind(feature)); }
  void order(int value) const { Pres_SetOrder(context, value, group); }
  void fields(int layer, int priority, int mask, bool neverHidden = false) const {
    Pres_SetOrderFields(context, layer, priority, mask, group, neverHidden);
  }
  void sym(int colour, int number) const { Pres_AddSymbol(context, colour, number); }
  void northSym(int colour, int number) const {
    Pres_AddSymbolBits(context, colour, static_cast<std::uint32_t>(number) | PRES_SYMBOL_NORTH);
  }
  void line(int colour, int style, int width) const { Pres_AddLine(context, colour, style, width); }
  void fill(int colour, std::uint32_t second = 0) const { Pres_AddFill(context, colour, second); }
  void pattern(int colour, const char* characters) const { Pres_AddPattern(context, colour, characters); }
  // line(c, -1, 1) with plain boundaries, else pat(c; "+ ").
  void boundary(int colour) const {
    if (context->flags & PRES_FLAG_PLAIN_BOUNDARIES)
      line(colour, -1, 1);
    else
      pattern(colour, "+ ");
  }
  PresWord* text(const char* value, int h, int v, int spacing, int dx, int dy, int colour, int textGroup) const {
    return Pres_Text(context, value, h, v, spacing, "15110", dx, dy, static_cast<std::uint32_t>(colour), textGroup);
  }
  const char* name() const {
    return Pres_GetObjectName(feature, Pres_ContextDictionary(feature, context), context);
  }
  PresWord* empty() const { return Pres_SetEmpty(context, group); }
  // The buffer once it holds a word, else null.
  PresWord* done() const { return context->wordCount > 0 ? context->words : nullptr; }
};

inline PresSteps Pres_StepsFor(const ChFeature* feature, PresContext* context, const char* defaultGroup) {
  return {feature, context, Draw_GetGroupName(ch_GetFeatureCode(feature), defaultGroup)};
}
