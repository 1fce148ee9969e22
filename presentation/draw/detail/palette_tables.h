#pragma once
// The built-in palettes as colour tables (0xRRGGBB), and the 201 colours of
// a palette derived from them: entries 0 to 99 the palette's base colours
// (73 given, the rest black), 100 to 171 the colours of the other
// presentation libraries taken from the palette's colour set through the
// derivation map (-1: the same as entry k), 172 to 199 the same as entries
// 72 to 99, and 200 one fixed brown.

#include <array>
#include <cstdint>
#include <optional>

namespace draw::detail {

inline constexpr int kPaletteCount = 9;  // the public sizes are in palettes.h
inline constexpr int kPaletteBaseColours = 73;
inline constexpr int kColourSetSize = 18;
inline constexpr int kDerivedColours = 72;
inline constexpr int kPaletteSize = 201;
inline constexpr int kStartPaletteSize = 100;
inline constexpr int kOtherLibraryFirstEntry = 100;
inline constexpr std::uint32_t kPaletteLastColour = 0x7B5542;

struct PaletteSource {
  const std::array<std::uint32_t, kPaletteBaseColours>* base;
  const std::array<std::uint32_t, kColourSetSize>* colourSet;
};

extern const std::array<PaletteSource, kPaletteCount> kPaletteSources;
extern const std::array<std::int8_t, kDerivedColours> kDerivationMap;
extern const std::array<std::uint32_t, kPaletteBaseColours> kStartPalette;

using PaletteColours = std::array<std::uint32_t, kPaletteSize>;
using StartPaletteColours = std::array<std::uint32_t, kStartPaletteSize>;

// The 201 colours of palette n; nothing for n outside 0 to 8.
std::optional<PaletteColours> paletteColours(int n);
// The 100 colours of a new view's start palette.
StartPaletteColours startPaletteColours();

}  // namespace draw::detail
