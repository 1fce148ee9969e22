// Colours of the colour table and of elements, completed between their RGB
// and CMYK forms.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"

namespace {

using graphdict::detail::childOf;

constexpr int kRgbValueCount = 3;
constexpr int kCmykValueCount = 4;
// The dictionary gives inks in percent: 50 becomes 0.5.
constexpr double kPercent = 0.01;
constexpr const char kInlineColourName[] = "-noname-";
constexpr const char kUnknownColourName[] = "-unknown-";

struct Rgb {
  int red, green, blue;
};

struct Cmyk {
  double cyan, magenta, yellow, black;
};

// Red goes in the lowest byte, as in a Windows COLORREF: 255, 128, 0 packs to 0x0080FF. Each part
// must already be within 0 to 255, or it spills into its neighbour.
std::int32_t packRgb(const Rgb& rgb) { return rgb.red | (rgb.green << 8) | (rgb.blue << 16); }

void setName(GraphColour* colour, const char* name) {
  // A name longer than the buffer is cut and still terminated; a null name is written as empty
  // text. Callers that want no name leave the buffer null or its size 0.
  if (colour->name && colour->nameSize > 0) std::snprintf(colour->name, colour->nameSize, "%s", name ? name : "");
}

std::optional<Rgb> rgbOf(const DictNode* entry) {
  const DictNode* rgb = childOf(entry, graphdict::kColourRgbKey);
  // Anything but exactly three byte values counts as no RGB at all, which lets completeColour fall
  // back to CMYK.
  if (!rgb || rgb->count != kRgbValueCount || (rgb->type != DICT_UBYTE && rgb->type != DICT_BYTE)) return std::nullopt;
  int bytes[kRgbValueCount];
  for (int i = 0; i < kRgbValueCount; ++i) {
    const auto value = graphdict::detail::integerAt(rgb, i);
    if (!value) return std::nullopt;
    // Brings signed bytes into range: a stored -1 becomes 255.
    bytes[i] = static_cast<std::uint8_t>(*value);
  }
  return Rgb{bytes[0], bytes[1], bytes[2]};
}

std::optional<Cmyk> cmykOf(const DictNode* entry) {
  const DictNode* cmyk = childOf(entry, graphdict::kColourCmykKey);
  if (!cmyk || cmyk->count != kCmykValueCount) return std::nullopt;
  double fractions[kCmykValueCount];
  for (int i = 0; i < kCmykValueCount; ++i) {
    const auto value = graphdict::detail::realAt(cmyk, i);
    if (!value) return std::nullopt;
    fractions[i] = *value * kPercent;
  }
  return Cmyk{fractions[0], fractions[1], fractions[2], fractions[3]};
}

// Sums of ink past full strength give no light; negative (damaged) sums
// give full light instead of spilling into the next colour byte.
int rgbPartFromFractions(double ink, double black) {
  // An ink of 0.5 with black 0.25 gives 191.25, cut to 191, and so a light of 64.
  double strength = std::trunc((ink + black) * 255);
  // The negated test also catches a sum that is not a number, which must not reach the conversion
  // to int.
  if (!(strength > 0)) strength = 0;
  return 255 - static_cast<int>(std::min(255.0, strength));
}

Rgb rgbFromCmyk(const Cmyk& c) {
  return {rgbPartFromFractions(c.cyan, c.black), rgbPartFromFractions(c.magenta, c.black),
          rgbPartFromFractions(c.yellow, c.black)};
}

Cmyk cmykFromRgb(const Rgb& rgb) {
  const int r = 255 - rgb.red;
  const int g = 255 - rgb.green;
  const int b = 255 - rgb.blue;
  // Black is the part common to all three inks and is taken out of each. For 200, 100, 50 the inks
  // are 55, 155 and 205, so black is 55/255 and the rest are 0, 100/255 and 150/255. The
  // remainders are not rescaled, which suits rgbPartFromFractions, where ink and black are simply
  // added.
  const int k = std::min({r, g, b});
  return {(r - k) / 255.0, (g - k) / 255.0, (b - k) / 255.0, k / 255.0};
}

void fill(GraphColour* colour, const Rgb& rgb, const Cmyk& cmyk, const char* name) {
  colour->rgb = packRgb(rgb);
  colour->cyan = cmyk.cyan;
  colour->magenta = cmyk.magenta;
  colour->yellow = cmyk.yellow;
  colour->black = cmyk.black;
  setName(colour, name);
}

// A colour from whichever of RGB and CMYK the entry gives; false (record
// untouched) when it gives neither.
bool completeColour(const DictNode* entry, const char* name, GraphColour* colour) {
  const auto rgb = rgbOf(entry);
  const auto cmyk = cmykOf(entry);
  if (!rgb && !cmyk) return false;
  // When the entry gives both forms, each is kept as given, even if they do not convert into one
  // another.
  fill(colour, rgb ? *rgb : rgbFromCmyk(*cmyk), cmyk ? *cmyk : cmykFromRgb(*rgb), name);
  return true;
}

// "#RRGGBB" as the text property of the element.
bool colourFromText(const DictNode* element, GraphColour* colour) {
  const char* text = GraphDict_PropText(graphdict::kColourTextKey, element, nullptr);
  unsigned value = 0;
  // The number of digits is not checked: "#FF" reads as 255 and gives pure blue.
  if (!text || text[0] != '#' || std::sscanf(text + 1, "%x", &value) != 1) return false;
  // The text has red in the highest byte, the reverse of packRgb, so the parts are taken out and
  // packed anew.
  const Rgb rgb{static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                static_cast<int>(value & 0xFF)};
  fill(colour, rgb, cmykFromRgb(rgb), text);
  return true;
}

// The colour property decides the source: a datum holds the colour itself, an id code names an
// entry of the colour table. If either of these fails, the text property is not tried; it serves
// only elements whose colour property is missing or of another type.
bool elementColour(const DictNode* element, const GraphDict_t* dict, GraphColour* colour) {
  const DictNode* property = childOf(element, graphdict::kColourKey);
  if (property && property->type == DICT_DATUM) return completeColour(property, kInlineColourName, colour);
  if (property && property->type == DICT_IDCODE) {
    const auto key = graphdict::detail::integerAt(property, 0);
    return key && GraphDict_GetColor(static_cast<std::uint32_t>(*key), dict, colour);
  }
  return colourFromText(element, colour);
}

}  // namespace

// Returns 1 with the record filled, or 0 with it untouched, unlike GraphDict_GetElemColor.
int GraphDict_GetColor(std::uint32_t key, const GraphDict_t* dict, GraphColour* colour) {
  const DictNode* entry = childOf(graphdict::detail::section(dict, graphdict::kColoursKey), key);
  if (!entry || !colour) return 0;
  return completeColour(entry, entry->name, colour) ? 1 : 0;
}

int GraphDict_GetElemColor(const DictNode* element, const GraphDict_t* dict, GraphColour* colour) {
  if (!colour) return 0;
  if (elementColour(element, dict, colour)) return 1;
  // The record is filled even on failure, so a caller that ignores the 0 still draws in black,
  // given as black ink alone.
  fill(colour, Rgb{0, 0, 0}, Cmyk{0, 0, 0, 1}, kUnknownColourName);
  return 0;
}
