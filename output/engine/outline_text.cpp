/*
 * Decodes the conversion flags and formats the texts that go into created features. The functions
 * share no state; the colour format chosen by DecodeOutlineFlags is the one OutlineColourText
 * expects.
 */
#include "output/engine/outline_text.h"

#include <cstdio>

namespace output {

OutlineModes DecodeOutlineFlags(std::uint32_t flags) {
  OutlineModes modes;
  modes.cubicPoints = (flags & 1u) != 0;
  modes.linesAsAreas = (flags & 8u) != 0;
  modes.numbering = (flags & 16u) != 0;
  // The RGB bit wins when both colour bits are set; with neither, the name form stays.
  if (flags & 2u) {
    modes.colourFormat = kOutlineColourRgb;
  } else if (flags & 4u) {
    modes.colourFormat = kOutlineColourCmyk;
  }
  return modes;
}

std::string OutlineColourText(const GraphColour& colour, int format) {
  char text[16];
  if (format == kOutlineColourRgb) {
    const auto value = static_cast<std::uint32_t>(colour.rgb);
    // The low byte is red, so the value 0x332211 is written as "#112233".
    std::snprintf(text, sizeof text, "#%02x%02x%02x", value & 0xFFu, (value >> 8) & 0xFFu, (value >> 16) & 0xFFu);
    return text;
  }
  if (format == kOutlineColourCmyk) {
    // The fraction is cut, not rounded: 0.5 gives 127, written as 7f.
    auto byteOf = [](double fraction) { return static_cast<unsigned>(static_cast<int>(fraction * 255.0)) & 0xFFu; };
    std::snprintf(text, sizeof text, "#%02x%02x%02x%02x", byteOf(colour.cyan), byteOf(colour.magenta),
                  byteOf(colour.yellow), byteOf(colour.black));
    return text;
  }
  return colour.name != nullptr ? std::string(colour.name) : std::string();
}

std::string OutlineLineDescription(double penWidth, double unitFactor, int dashCount, const double* dashes,
                                   std::uint32_t lineFlags) {
  char part[64];
  // Width 25 with unit factor 10, dashes 3 and 1 and line flags 18 give "#w2.5 p3:1 n16 ay1".
  std::snprintf(part, sizeof part, "#w%g", penWidth / unitFactor);
  std::string description = part;
  if (dashCount > 1 && dashes != nullptr && dashes[0] != kOutlineNoPattern) {
    for (int i = 0; i < dashCount; ++i) {
      std::snprintf(part, sizeof part, i == 0 ? " p%g" : ":%g", dashes[i]);
      description += part;
    }
  }
  if (const std::uint32_t ends = lineFlags & 48u; ends != 0) {
    std::snprintf(part, sizeof part, " n%u", ends);
    description += part;
  }
  // Only one of the two join bits selects a text; both or neither add nothing.
  if ((lineFlags & 6u) == 2u) {
    description += " ay1";
  } else if ((lineFlags & 6u) == 4u) {
    description += " ay3";
  }
  return description;
}

}  // namespace output
