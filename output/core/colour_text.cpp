// Colour texts: names of the colour table, RGB and CMYK in hexadecimal.

#include "output/core/colour_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/dictionary/dict_tree.h"

namespace output {

namespace {

constexpr std::int32_t kPresetRed = 0x000000FF;

// Stops at 0: 100 and 50 give 105, while 200 and 100 would fall below zero and spill into the
// other bytes once the components are joined.
int colourComponent(int ink, int black) {
  const int sum = ink + black;
  return sum >= 256 ? 0 : 255 - sum;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// count two-digit hexadecimal values after the "#"; false unless the text
// holds exactly that many digits.
bool readHexPairs(const char* digits, int count, int* values) {
  // The exact length tells the eight-digit form from the six-digit one and keeps the loop within
  // the text.
  if (std::strlen(digits) != static_cast<std::size_t>(2 * count)) return false;
  for (int i = 0; i < count; ++i) {
    const int high = hexDigit(digits[2 * i]);
    const int low = hexDigit(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    values[i] = high * 16 + low;
  }
  return true;
}

void presetRed(const char* text, GraphColour* colour) {
  colour->rgb = kPresetRed;
  colour->cyan = 0;
  colour->magenta = 1;
  colour->yellow = 1;
  colour->black = 0;
  if (colour->name && colour->nameSize > 0) std::snprintf(colour->name, colour->nameSize, "%s", text);
}

}  // namespace

// Red goes in the low byte and blue in the third: magenta and yellow at 255 without cyan or black
// give 0x000000FF.
std::int32_t CmykToColorRef(int cyan, int magenta, int yellow, int black) {
  return colourComponent(cyan, black) | colourComponent(magenta, black) << 8 | colourComponent(yellow, black) << 16;
}

bool IsEditColourText(const char* text) { return text && text[0] == '\n' && text[1] == '\0'; }

int PCDrawerBase::ParseColour(const char* text, const GraphDict_t* dict, GraphColour* colour) {
  if (!colour) return 0;
  if (!text) text = "";
  // Comes before the parsing, so a malformed "#" text leaves a complete red record, and a
  // well-formed one keeps its own text as the name.
  presetRed(text, colour);
  if (text[0] != '#') {
    // A colour found puts its own name into the name buffer.
    return GraphDict_GetColor(Dict_NameKey(text), dict, colour) ? 1 : 0;
  }
  int values[4];
  if (readHexPairs(text + 1, 4, values)) {
    colour->rgb = CmykToColorRef(values[0], values[1], values[2], values[3]);
    colour->cyan = values[0] / 255.0;
    colour->magenta = values[1] / 255.0;
    colour->yellow = values[2] / 255.0;
    colour->black = values[3] / 255.0;
    return 1;
  }
  if (readHexPairs(text + 1, 3, values)) {
    const int red = values[0], green = values[1], blue = values[2];
    colour->rgb = red | green << 8 | blue << 16;
    // Black takes the share common to the three inks: #804020 lies 127, 191 and 223 short of
    // white, so black is 127 and the inks keep 0, 64 and 96, each then divided by 255.
    const int black = std::min({255 - red, 255 - green, 255 - blue});
    colour->cyan = (255 - red - black) / 255.0;
    colour->magenta = (255 - green - black) / 255.0;
    colour->yellow = (255 - blue - black) / 255.0;
    colour->black = black / 255.0;
    return 1;
  }
  return 0;
}

int PCDrawerBase::GetPartColour(const DictNode* part, const GraphDict_t* dict, GraphColour* colour, char* name,
                                std::size_t nameSize) {
  if (!colour) return 0;
  // The caller's name buffer is lent to the record for the lookup alone. Putting the old pointer
  // and size back keeps the record from pointing at a buffer that may be gone later; without a
  // buffer from the caller the record's own stays in place.
  char* previousName = colour->name;
  const std::size_t previousSize = colour->nameSize;
  if (name && nameSize > 0) {
    colour->name = name;
    colour->nameSize = nameSize;
  }
  const int resolved = GraphDict_GetElemColor(part, dict, colour);
  colour->name = previousName;
  colour->nameSize = previousSize;
  return resolved;
}

}  // namespace output
