#pragma once
// Colour texts of paper-chart features and the colours of style parts.
//
// A colour text is a colour name of the graphic dictionary, "#RRGGBB" or
// "#CCMMYYKK" (two hexadecimal digits each). The text of a single line feed
// is not a colour: it asks for the engine's substitute colour and outline
// drawing, and the drawers test for it before they parse.

#include <cstddef>

#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"

namespace output {

// The Windows colour of CMYK values 0-255: each component 255 - (ink +
// black), 0 once the sum reaches 256.
std::int32_t CmykToColorRef(int cyan, int magenta, int yellow, int black);

// True for the one-line-feed colour text.
bool IsEditColourText(const char* text);

// The parts of the paper-chart drawer that need no device: colour texts and
// part colours. The device drawer derives from it.
class PCDrawerBase {
 public:
  // Fills the record from a colour text: 1 on success; 0 when the text does
  // not parse or names no colour of the dictionary, the record then red
  // (0x000000FF, magenta and yellow 1). The text goes into the record's name
  // buffer when it has one.
  static int ParseColour(const char* text, const GraphDict_t* dict, GraphColour* colour);
  // The colour a style part defines (GraphDict_GetElemColor); its name is
  // copied to the name buffer when one is given. 1 when resolved.
  static int GetPartColour(const DictNode* part, const GraphDict_t* dict, GraphColour* colour, char* name = nullptr,
                           std::size_t nameSize = 0);
};

}  // namespace output
