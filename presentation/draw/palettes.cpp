/*
 * Turns packed colour numbers from the palette tables into GDI palette entries, either in static
 * storage or as a new palette object.
 */
#include "presentation/draw/palettes.h"

#include <array>

#include "platform/gdi/objects.h"
#include "presentation/draw/detail/palette_tables.h"

namespace gdi = platform::gdi;

namespace {

// The narrowing casts keep the low byte of each shift: 0x123456 gives red 0x12, green 0x34 and
// blue 0x56.
gdi::PALETTEENTRY entryOf(std::uint32_t rrggbb) {
  gdi::PALETTEENTRY entry;
  entry.peRed = static_cast<std::uint8_t>(rrggbb >> 16);
  entry.peGreen = static_cast<std::uint8_t>(rrggbb >> 8);
  entry.peBlue = static_cast<std::uint8_t>(rrggbb);
  return entry;
}

}  // namespace

const gdi::PALETTEENTRY* Draw_GetPaletteEntries(int n) {
  // Each call rewrites its palette's array in place without a lock, so earlier pointers see the
  // new values.
  static std::array<std::array<gdi::PALETTEENTRY, DRAW_PALETTE_SIZE>, DRAW_PALETTE_COUNT> palettes;
  const auto colours = draw::detail::paletteColours(n);
  if (!colours) return nullptr;
  auto& entries = palettes[static_cast<std::size_t>(n)];
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = entryOf((*colours)[i]);
  return entries.data();
}

gdi::HPALETTE Draw_CreateDefaultPalette(ToolHeap* heap) {
  // The heap is only tested for null; nothing here is allocated from it.
  if (!heap) return nullptr;
  const auto colours = draw::detail::startPaletteColours();
  std::array<gdi::PALETTEENTRY, DRAW_START_PALETTE_SIZE> entries;
  for (std::size_t i = 0; i < entries.size(); ++i) entries[i] = entryOf(colours[i]);
  return gdi::CreatePalette(gdi::kPaletteVersion, entries);
}
