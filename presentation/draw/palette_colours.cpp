/*
 * Assembles a palette from the constant tables: base colours first, then a second block for the
 * other libraries, then one fixed last entry.
 */
#include "presentation/draw/detail/palette_tables.h"

namespace draw::detail {

std::optional<PaletteColours> paletteColours(int n) {
  // Negative numbers are refused like those above 8: they would read before
  // the table.
  if (n < 0 || n >= kPaletteCount) return std::nullopt;
  const PaletteSource& source = kPaletteSources[static_cast<std::size_t>(n)];
  PaletteColours colours{};
  for (int k = 0; k < kPaletteBaseColours; ++k) colours[k] = (*source.base)[k];
  for (int k = 0; k < kOtherLibraryFirstEntry; ++k) {
    // Entries past the map, or mapped to a negative number, repeat the base colour at the same
    // position, which is why the base block must be filled first.
    const int mapped = k < kDerivedColours ? kDerivationMap[k] : -1;
    colours[kOtherLibraryFirstEntry + k] = mapped >= 0 ? (*source.colourSet)[mapped] : colours[k];
  }
  colours[kPaletteSize - 1] = kPaletteLastColour;
  return colours;
}

StartPaletteColours startPaletteColours() {
  StartPaletteColours colours{};
  for (int k = 0; k < kPaletteBaseColours; ++k) colours[k] = kStartPalette[k];
  return colours;
}

}  // namespace draw::detail
