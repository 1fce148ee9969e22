// The built-in palettes and the colours derived for the other presentation
// libraries.

#include <gtest/gtest.h>

#include "chart/model/detail/element_rows.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/detail/palette_tables.h"
#include "presentation/draw/palettes.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

using draw::detail::paletteColours;

// Entry 100 + i takes colour map[i] of the palette's colour set, or the palette's own entry i
// where map[i] is -1 or i lies past the map. Entry 172 gives i = 72, so it repeats the 0x00FFFF of
// entry 72.
TEST(Palettes, DerivedEntriesFollowTheMapAndTheColourSet) {
  const struct {
    int palette;
    int entry;
    std::uint32_t colour;
  } cases[] = {
      {0, 0, 0xB2BEB2},   {0, 72, 0x00FFFF},  {0, 73, 0x000000},  {0, 99, 0x000000},
      {0, 100, 0xC3C393},  // map[0] = 16 of set A
      {0, 101, 0xF48C34},  // map[1] = -1: entry 1
      {0, 172, 0x00FFFF},  // past the map: entry 72
      {0, 199, 0x000000},  {2, 105, 0x720000},  // map[5] = 2 of set B
      {3, 100, 0x292832},  // map[0] = 16 of set C
      {5, 107, 0x695A00},  // map[7] = 11 of set D
      {8, 139, 0xFFD300},  // map[39] = 11 of set A
  };
  for (const auto& c : cases) {
    const auto colours = paletteColours(c.palette);
    // Stops the test at a refused palette, because the next line dereferences the result.
    ASSERT_TRUE(colours) << c.palette;
    EXPECT_EQ((*colours)[c.entry], c.colour) << "palette " << c.palette << " entry " << c.entry;
  }
}

TEST(Palettes, EveryPaletteEndsInTheSameBrownAndOthersAreRefused) {
  for (int n = 0; n < draw::detail::kPaletteCount; ++n) {
    const auto colours = paletteColours(n);
    ASSERT_TRUE(colours) << n;
    EXPECT_EQ((*colours)[200], 0x7B5542u) << n;
  }
  // 9 lies just past palette 8, the highest one the cases above use, and -1 just below the first.
  for (const int n : {-1, 9, 100}) EXPECT_FALSE(paletteColours(n)) << n;
}

TEST(Palettes, TheStartPaletteHasAHundredEntries) {
  const auto colours = draw::detail::startPaletteColours();
  EXPECT_EQ(colours[0], 0x202020u);
  EXPECT_EQ(colours[64], 0x9664FFu);
  EXPECT_EQ(colours[72], 0x00FFFFu);
  EXPECT_EQ(colours[99], 0u);
}

}  // namespace

namespace {

namespace gdi = platform::gdi;

class PaletteObjects : public kwtest::gdi::GuiTest {};

TEST_F(PaletteObjects, EntriesAndTheStartPalette) {
  // Palette 0 again, now as gdi entries: the colour 0xC3C393 splits from its high byte down into
  // red C3, green C3 and blue 93.
  const gdi::PALETTEENTRY* entries = Draw_GetPaletteEntries(0);
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries[100].peRed, 0xC3);
  EXPECT_EQ(entries[100].peGreen, 0xC3);
  EXPECT_EQ(entries[100].peBlue, 0x93);
  EXPECT_EQ(entries[200].peRed, 0x7B);
  EXPECT_EQ(entries[200].peFlags, 0);
  EXPECT_EQ(Draw_GetPaletteEntries(9), nullptr);
  EXPECT_EQ(Draw_GetPaletteEntries(-1), nullptr);

  ToolHeap* heap = Tool_HeapCreate(1024, 0);
  const gdi::HPALETTE palette = Draw_CreateDefaultPalette(heap);
  ASSERT_TRUE(palette);
  // The buffer has room for a full palette, so the count returned shows that the created one holds
  // only the start entries.
  gdi::PALETTEENTRY first[DRAW_PALETTE_SIZE];
  EXPECT_EQ(gdi::GetPaletteEntries(palette, 0, DRAW_PALETTE_SIZE, first), static_cast<gdi::UINT>(DRAW_START_PALETTE_SIZE));
  EXPECT_EQ(first[0].peRed, 0x20);
  EXPECT_EQ(first[1].peRed, 0xF4);
  EXPECT_EQ(first[1].peGreen, 0x8C);
  EXPECT_EQ(first[1].peBlue, 0x34);
  // The caller deletes the palette itself, here while the heap it was made with still exists.
  EXPECT_TRUE(gdi::DeleteObject(palette));
  Tool_HeapDestroy(heap);
  EXPECT_FALSE(Draw_CreateDefaultPalette(nullptr));
}

}  // namespace
