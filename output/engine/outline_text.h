#pragma once
// Texts the outline output writes into the features it creates: the colour
// text of a colour record in the chosen form, and the inline description of a
// line (width, dash pattern, line-end and join letters), plus the modes the
// conversion flags select.

#include <cstdint>
#include <string>

#include "presentation/graphdict/graph_dict_access.h"

namespace output {

// Forms of colour text the outline output writes.
inline constexpr int kOutlineColourName = 0;  // the colour's name as the record holds it
inline constexpr int kOutlineColourRgb = 1;   // "#rrggbb"
inline constexpr int kOutlineColourCmyk = 2;  // "#ccmmyykk"

// The dash value that marks a line without pattern.
inline constexpr double kOutlineNoPattern = 2147483647.0;

// The modes of one conversion, decoded from its flags.
struct OutlineModes {
  bool cubicPoints = false;   // glyph contours keep the cubic points of their curves
  bool linesAsAreas = false;  // styled polylines become filled areas
  bool numbering = false;     // created features get consecutive numbers
  int colourFormat = kOutlineColourName;
};
OutlineModes DecodeOutlineFlags(std::uint32_t flags);

// The colour text of the record in that form (an empty text for a record
// without a name in the name form).
std::string OutlineColourText(const GraphColour& colour, int format);

// The inline description of a created line feature: "#w" with the pen width
// in source units, " p" with the dash values as received when there is a
// pattern, " n" with the line-end bits (16, 32) and " ay1" / " ay3" for the
// join bits.
std::string OutlineLineDescription(double penWidth, double unitFactor, int dashCount, const double* dashes,
                                   std::uint32_t lineFlags);

}  // namespace output
