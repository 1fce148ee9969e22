#pragma once
// The built-in palettes as palette entries and palette objects. Palette
// entries 0 to 99 are the colours of the "S-52" presentation library, 100 to
// 199 those of every other library, 200 one fixed brown.

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/handles.h"
#include "support/tool/tool_heap.h"

inline constexpr int DRAW_PALETTE_COUNT = 9;
inline constexpr int DRAW_PALETTE_SIZE = 201;
inline constexpr int DRAW_START_PALETTE_SIZE = 100;

// The 201 entries of palette n with the other libraries' colours freshly
// derived; valid until the next call for the same palette. Null for n
// outside 0 to 8.
const platform::gdi::PALETTEENTRY* Draw_GetPaletteEntries(int n);

// The 100-entry start palette of a new view; null for a null heap or when
// the palette cannot be made.
platform::gdi::HPALETTE Draw_CreateDefaultPalette(ToolHeap* heap);
