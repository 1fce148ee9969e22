#pragma once
// The sounding fonts measured during one drawing pass. A figure needs the
// widths of its digits and brackets and the cell of its font; measuring a
// font anew for each of thousands of soundings costs more than drawing them.

#include <map>
#include <string>
#include <tuple>

namespace output {

// What one sounding font measures: the widths of "0123456789()" in that
// order, the cell height and the ascent (paper units, as the graphic
// dictionary measures them).
struct SoundingFontMeasure {
  static constexpr int kCharacters = 12;
  int status = 0;  // GRAPHDICT_FONT_OK, or why the font could not be measured
  float widths[kCharacters] = {};
  double height = 0;
  double ascent = 0;
  // The width of a digit, "(" or ")"; 0 for any other character.
  double widthOf(char16_t character) const;
};

class SoundingFonts {
 public:
  // The measure of a face at a height (points), measured on first use.
  const SoundingFontMeasure& Measure(const char* face, double height, bool italic);

 private:
  std::map<std::tuple<std::string, double, bool>, SoundingFontMeasure> m_fonts;
};

}  // namespace output
