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
  int code;  // the class whose procedure runs (a feature may borrow another's)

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
  bool plain() const { return (context->flags & PRES_FLAG_PLAIN_BOUNDARIES) != 0; }
  // The plain record with plain boundaries, else the symbolized pattern.
  PresWord* plainLineOr(int lineColour, int patternColour, const char* characters) const {
    if (plain()) return Pres_AddLine(context, lineColour, -1, 1);
    return Pres_AddPattern(context, patternColour, characters);
  }
  PresWord* plainPatternOr(int plainColour, int patternColour, const char* characters) const {
    return Pres_AddPattern(context, plain() ? plainColour : patternColour, plain() ? PRES_PLAIN_BOUNDARY : characters);
  }
  void turnedSym(int colour, int number, double degrees) const {
    Pres_AddSymbolBits(context, colour, static_cast<std::uint32_t>(number) | Pres_RotationBits(degrees));
  }
  bool has(std::int16_t code, int value) const { return Pres_FeatureHas(feature, context, code, value); }
  bool hasAny(std::int16_t code, std::initializer_list<int> values) const {
    return Pres_FeatureHasAnyOf(feature, context, code, values);
  }
  // The first value of an enumerated attribute, 0 when absent.
  int single(std::int16_t code) const {
    const PresAttr attr = Pres_ReadAttr(feature, context, code);
    if (!attr.present()) return 0;
    return attr.type == 2 ? (attr.data[0] ? attr.data[1] : 0) : attr.data[0];
  }
  bool valid(std::int16_t code) const { return Pres_ValidAttr(feature, context, code).present(); }
  bool present(std::int16_t code) const { return Pres_ReadAttr(feature, context, code).present(); }
  bool realValue(std::int16_t code, double* value) const { return Pres_RealAttr(feature, context, code, value); }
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

inline PresSteps Pres_StepsFor(const ChFeature* feature, PresContext* context, const char* defaultGroup,
                               int code = -1) {
  return {feature, context, Draw_GetGroupName(ch_GetFeatureCode(feature), defaultGroup),
          code >= 0 ? code : ch_GetFeatureCode(feature)};
}
