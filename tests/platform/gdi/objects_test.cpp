/*
 * Exercises the life cycle of GDI objects: creation, description, selection into a device context,
 * and deletion. A test makes objects, reads them back through calls such as GetObject,
 * kindOfHandle or GetPixel, and deletes them, checking that the deletion succeeds. Deletion
 * depends on selection, so an object has to leave the context, saved states included, before
 * DeleteObject takes it. Stock objects follow their own rules, and the live object count ties
 * creation and deletion together. MulDiv is plain arithmetic and is tested without the fixture.
 */
#include "platform/gdi/objects.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/gdi/device_context.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;

class GdiObjects : public GuiTest {};

TEST_F(GdiObjects, HandlesArePositiveIntegersThatNameTheirKind) {
  const HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  const HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  const HRGN region = CreateRectRgn(0, 0, 1, 1);
  ASSERT_TRUE(pen && brush && region);
  // The value must stay positive as a signed 32-bit number, because callers may store it in one
  // and a negative or zero value could be taken for a failure.
  EXPECT_GT(static_cast<std::int32_t>(pen.value), 0);
  EXPECT_EQ(kindOfHandle(pen), ObjectKind::Pen);
  EXPECT_EQ(kindOfHandle(brush), ObjectKind::Brush);
  EXPECT_EQ(kindOfHandle(region), ObjectKind::Region);
  EXPECT_EQ(kindOfHandle(HGDIOBJ()), ObjectKind::None);
  // A handle round-trips through a plain integer, as scripts keep it.
  const auto asNumber = static_cast<std::int32_t>(HGDIOBJ(pen).value);
  LOGPEN described;
  // Rebuilds the pen handle from the stored integer alone. GetObject returns the number of bytes
  // written, so anything above 0 means the pen was found.
  EXPECT_GT(GetObject(HPEN(HGDIOBJ(static_cast<std::uint32_t>(asNumber))), &described), 0);
  EXPECT_EQ(described.lopnColor, RGB(1, 2, 3));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(region));
}

TEST_F(GdiObjects, NullStaleAndForeignHandlesAreRefused) {
  QImage image(4, 4, QImage::Format_RGB32);
  HDC dc = createImageDC(image);
  const HPEN pen = CreatePen(PS_SOLID, 1, 0);
  // The pen is deleted at once, so the variable keeps a handle whose object is gone. The checks
  // that follow use it as the stale case.
  ASSERT_TRUE(DeleteObject(pen));
  LOGPEN described;
  EXPECT_EQ(GetObject(pen, &described), 0) << "stale handle";
  EXPECT_FALSE(SelectObject(dc, pen)) << "stale handle";
  EXPECT_FALSE(DeleteObject(pen)) << "deleted twice";
  EXPECT_FALSE(DeleteObject(HGDIOBJ())) << "null handle";
  EXPECT_FALSE(DeleteObject(HGDIOBJ(0x12345u))) << "made-up handle";
  const HBRUSH brush = CreateSolidBrush(0);
  // A brush number handed over as a pen is not a pen.
  EXPECT_FALSE(SelectObject(dc, HPEN(HGDIOBJ(brush))));
  // The number is valid and the brush is alive, but the lookup goes by kind as well, so the
  // mismatch counts as not found and yields 0.
  EXPECT_EQ(GetObject(HPEN(HGDIOBJ(brush)), &described), 0);
  EXPECT_FALSE(SelectObject(nullptr, brush));
  EXPECT_TRUE(DeleteObject(brush));
  DeleteDC(dc);
}

TEST_F(GdiObjects, ASelectedObjectCannotBeDeletedAndStaysUsable) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::white);
  HDC dc = createImageDC(image);
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const HBRUSH previous = SelectObject(dc, red);
  // The refusal must leave the brush intact: the PatBlt after it still has to paint red with it.
  EXPECT_FALSE(DeleteObject(red));
  PatBlt(dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 0, 0));
  // Selecting the previous brush back releases the red one, and only then does the same
  // DeleteObject call succeed.
  SelectObject(dc, previous);
  EXPECT_TRUE(DeleteObject(red));
  DeleteDC(dc);
}

TEST_F(GdiObjects, ObjectsHeldBySavedStatesStayUndeletable) {
  QImage image(8, 8, QImage::Format_RGB32);
  HDC dc = createImageDC(image);
  const HPEN pen = CreatePen(PS_DOT, 1, 0);
  const HPEN previous = SelectObject(dc, pen);
  const int level = SaveDC(dc);
  // The pen leaves the current state here but is still held by the state that SaveDC pushed, which
  // is enough to block its deletion.
  SelectObject(dc, previous);
  EXPECT_FALSE(DeleteObject(pen)) << "still selected in the saved state";
  ASSERT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(HPEN(GetCurrentObject(dc, OBJ_PEN)), pen);
  // RestoreDC made the pen current again, so it has to be selected out a second time. The saved
  // state is used up by then and nothing else holds the pen.
  SelectObject(dc, previous);
  EXPECT_TRUE(DeleteObject(pen));
  DeleteDC(dc);
}

TEST_F(GdiObjects, StockObjectsAreSharedNeverDeletedAndNotCounted) {
  const std::size_t before = liveObjectCount();
  for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
                    BLACK_PEN, NULL_PEN, DEFAULT_PALETTE}) {
    const HGDIOBJ stock = GetStockObject(index);
    ASSERT_TRUE(stock) << index;
    EXPECT_EQ(GetStockObject(index), stock) << index;
    // Deleting a stock object reports success but does nothing. The handle fetched afterwards must
    // still have its kind, and the count at the end must be unchanged.
    EXPECT_TRUE(DeleteObject(stock)) << index;
    EXPECT_EQ(kindOfHandle(GetStockObject(index)), kindOfHandle(stock)) << index;
  }
  LOGBRUSH brush;
  ASSERT_GT(GetObject(HBRUSH(GetStockObject(BLACK_BRUSH)), &brush), 0) << "deleting a stock object keeps it";
  EXPECT_EQ(brush.lbColor, RGB(0, 0, 0));
  LOGPEN pen;
  ASSERT_GT(GetObject(HPEN(GetStockObject(NULL_PEN)), &pen), 0);
  EXPECT_EQ(pen.lopnStyle, static_cast<UINT>(PS_NULL));
  EXPECT_FALSE(GetStockObject(-1));
  EXPECT_FALSE(GetStockObject(99));
  EXPECT_EQ(liveObjectCount(), before);
}

TEST_F(GdiObjects, CreationChecksItsArguments) {
  EXPECT_FALSE(CreatePen(7, 1, 0));
  EXPECT_FALSE(CreatePen(-1, 1, 0));
  EXPECT_FALSE(CreatePen(PS_SOLID, -1, 0));
  // Hatch styles run from 0 to 5, so 6 and -1 are the nearest values outside on either side.
  EXPECT_FALSE(CreateHatchBrush(6, 0));
  EXPECT_FALSE(CreateHatchBrush(-1, 0));
  const PALETTEENTRY entry{1, 2, 3, 0};
  EXPECT_FALSE(CreatePalette(0x200, std::span(&entry, 1)));
  EXPECT_FALSE(CreatePalette(kPaletteVersion, {}));
  EXPECT_FALSE(CreateCompatibleBitmap(nullptr, 0, 5));
  EXPECT_FALSE(CreateCompatibleBitmap(nullptr, 5, -1));
  // Each side is a valid int, but their product is far beyond one, so the size has to be checked
  // without overflowing.
  EXPECT_FALSE(CreateCompatibleBitmap(nullptr, INT_MAX, INT_MAX));
  EXPECT_FALSE(CreateBitmap(4, 4, 1, 8, nullptr));
  EXPECT_FALSE(CreateBitmap(4, 4, 2, 1, nullptr));
}

TEST_F(GdiObjects, DescriptionsComeBackAsMade) {
  const HPEN pen = CreatePen(PS_DASH, 3, PALETTEINDEX(7));
  LOGPEN logPen;
  ASSERT_EQ(GetObject(pen, &logPen), static_cast<int>(sizeof(LOGPEN)));
  EXPECT_EQ(logPen.lopnStyle, static_cast<UINT>(PS_DASH));
  EXPECT_EQ(logPen.lopnWidth.x, 3);
  // PALETTEINDEX puts 0x01 in the top byte and the index in the low bits, so index 7 reads
  // 0x01000007. The pen keeps this reference as given and does not resolve it to a colour.
  EXPECT_EQ(logPen.lopnColor, 0x01000007u);
  const HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(9, 8, 7));
  LOGBRUSH logBrush;
  ASSERT_GT(GetObject(hatch, &logBrush), 0);
  EXPECT_EQ(logBrush.lbStyle, BS_HATCHED);
  EXPECT_EQ(logBrush.lbHatch, static_cast<std::uintptr_t>(HS_DIAGCROSS));
  EXPECT_EQ(logBrush.lbColor, RGB(9, 8, 7));
  const HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 13, 5);
  BITMAP logBitmap;
  ASSERT_GT(GetObject(bitmap, &logBitmap), 0);
  EXPECT_EQ(logBitmap.bmWidth, 13);
  EXPECT_EQ(logBitmap.bmHeight, 5);
  EXPECT_EQ(logBitmap.bmBitsPixel, 32);
  EXPECT_EQ(logBitmap.bmPlanes, 1);
  // 13 pixels at 32 bits take 13 * 4 = 52 bytes a row.
  EXPECT_EQ(logBitmap.bmWidthBytes, 52);
  const HBITMAP mono = CreateBitmap(10, 2, 1, 1, nullptr);
  ASSERT_GT(GetObject(mono, &logBitmap), 0);
  EXPECT_EQ(logBitmap.bmBitsPixel, 1);
  // 10 pixels at one bit each need 10 bits, which fill two bytes a row.
  EXPECT_EQ(logBitmap.bmWidthBytes, 2);
  // The handles have different types, and a braced list in a range-for needs one common type,
  // hence the conversions.
  for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(hatch), HGDIOBJ(bitmap), HGDIOBJ(mono)}) EXPECT_TRUE(DeleteObject(h));
}

TEST_F(GdiObjects, PaletteEntriesAreCopiedOut) {
  const std::vector<PALETTEENTRY> entries = {{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}};
  const HPALETTE palette = CreatePalette(kPaletteVersion, entries);
  ASSERT_TRUE(palette);
  PALETTEENTRY out[4] = {};
  // Starting at index 1 of three entries, a request for four gets the two that exist, and the
  // return value tells how many were written.
  EXPECT_EQ(GetPaletteEntries(palette, 1, 4, out), 2u);
  EXPECT_EQ(out[0], entries[1]);
  EXPECT_EQ(out[1], entries[2]);
  // Index 3 is one past the last entry, so nothing is copied.
  EXPECT_EQ(GetPaletteEntries(palette, 3, 1, out), 0u);
  EXPECT_EQ(GetPaletteEntries(HPALETTE(GetStockObject(DEFAULT_PALETTE)), 0, 0, nullptr), 0u);
  // Without a buffer the call only counts. The request for 30 is cut down to the 20 entries the
  // default palette holds.
  EXPECT_EQ(GetPaletteEntries(HPALETTE(GetStockObject(DEFAULT_PALETTE)), 0, 30, nullptr), 20u);
  EXPECT_TRUE(DeleteObject(palette));
}

TEST_F(GdiObjects, LiveCountFollowsCreationAndDeletion) {
  const std::size_t start = liveObjectCount();
  std::vector<HGDIOBJ> made = {CreatePen(PS_SOLID, 0, 0), CreateSolidBrush(0), CreateRectRgn(0, 0, 2, 2),
                               CreateCompatibleBitmap(nullptr, 2, 2)};
  EXPECT_EQ(liveObjectCount(), start + made.size());
  for (HGDIOBJ h : made) EXPECT_TRUE(DeleteObject(h));
  EXPECT_EQ(liveObjectCount(), start);
}

TEST(GdiMulDiv, RoundsHalvesAwayFromZeroAndGuardsItsResult) {
  struct Case {
    int a, b, c, expected;
  };
  // 7 * 96 / 72 is 9.33 and gives 9, 5 * 96 / 72 is 6.67 and gives 7, and 1 * 1 / 2 is exactly
  // half and gives 1, or -1 when negative. The product must be held in more than 32 bits: INT_MAX
  // * 2 / 2 comes back whole. A zero divisor or a result that does not fit an int returns -1,
  // which is also a legitimate result, as for -1 * 1 / 2.
  const Case cases[] = {
      {7, 96, 72, 9},          {5, 96, 72, 7},           {10, 96, 72, 13},   {1, 1, 2, 1},
      {-1, 1, 2, -1},          {-7, 96, 72, -9},         {7, -96, 72, -9},   {7, 96, -72, -9},
      {0, 5, 3, 0},            {5, 3, 0, -1},            {INT_MAX, 2, 2, INT_MAX},
      {INT_MAX, INT_MAX, 1, -1}, {INT_MIN, 1, 1, INT_MIN}, {65536, 65536, 65536, 65536},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

}  // namespace
