/*
 * Checks how a device context keeps and applies its state: palettes, clip regions, viewport
 * origin, mapping mode, saved levels, selected objects and capabilities. The fixture supplies a 64
 * × 64 white picture, and the results are read back with GetPixel or from the picture itself.
 * Selecting an object returns the one it replaces, so the tests keep that handle, put it back and
 * then delete their own objects. Clip regions count in device pixels while drawing calls take
 * logical coordinates, and many expected values come from shifting between the two. Further cases
 * cover memory contexts, a context over a painter, and contexts on worker threads.
 */
#include "platform/gdi/device_context.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gdi/objects.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;

// An image context on a white picture, deleted with the fixture.
class GdiContext : public GuiTest {
 protected:
  void SetUp() override {
    m_image = QImage(64, 64, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_dc = createImageDC(m_image);
  }
  // The context goes first, while m_image, which it draws into, still exists; members are
  // destroyed only after TearDown.
  void TearDown() override { DeleteDC(m_dc); }

  QImage m_image;
  HDC m_dc = nullptr;
};

// A colour's place in the list becomes its palette index. The caller owns the palette and deletes
// it once it is no longer selected.
HPALETTE paletteOf(std::initializer_list<COLORREF> colours) {
  std::vector<PALETTEENTRY> entries;
  for (COLORREF c : colours) {
    entries.push_back({static_cast<std::uint8_t>(GetRValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                       static_cast<std::uint8_t>(GetBValue(c)), 0});
  }
  return CreatePalette(kPaletteVersion, entries);
}

TEST_F(GdiContext, PaletteIndicesResolveThroughThePaletteSelectedWhenDrawing) {
  const HPALETTE first = paletteOf({RGB(1, 1, 1), RGB(200, 10, 10), RGB(3, 3, 3)});
  const HPALETTE second = paletteOf({RGB(1, 1, 1), RGB(10, 200, 10), RGB(3, 3, 3)});
  // The returned stock palette is kept so that it can be selected again before the two test
  // palettes are deleted.
  const HPALETTE stock = SelectPalette(m_dc, first, false);
  EXPECT_EQ(stock, HPALETTE(GetStockObject(DEFAULT_PALETTE)));
  EXPECT_EQ(RealizePalette(m_dc), 3u);
  // The high byte 1 marks the value as a palette index and the low part is the index, so this
  // brush names entry 1 and holds no colour of its own.
  const HBRUSH brush = CreateSolidBrush(0x01000001);
  const HBRUSH previousBrush = SelectObject(m_dc, brush);
  ASSERT_TRUE(PatBlt(m_dc, 0, 0, 64, 64, PATCOPY));
  EXPECT_EQ(GetPixel(m_dc, 10, 10), RGB(200, 10, 10));
  // The same brush stays selected while the palette changes. Entry 1 is now (10, 200, 10), so the
  // next fill shows that the index is looked up at drawing time and not when the brush was made.
  EXPECT_EQ(SelectPalette(m_dc, second, false), first);
  PatBlt(m_dc, 0, 0, 64, 64, PATCOPY);
  EXPECT_EQ(GetPixel(m_dc, 10, 10), RGB(10, 200, 10));
  // An index beyond the palette draws the one fixed colour.
  const HBRUSH beyond = CreateSolidBrush(PALETTEINDEX(200));
  SelectObject(m_dc, beyond);
  PatBlt(m_dc, 0, 0, 8, 8, PATCOPY);
  EXPECT_EQ(GetPixel(m_dc, 1, 1), kOutOfPaletteColour);
  // Direct colours ignore the palette.
  EXPECT_EQ(SetPixel(m_dc, 20, 20, RGB(7, 8, 9)), RGB(7, 8, 9));
  // Index 2 is (3, 3, 3) in the palette selected now. SetPixel returns the resolved colour, not
  // the index it was given.
  EXPECT_EQ(SetPixel(m_dc, 21, 20, PALETTEINDEX(2)), RGB(3, 3, 3));
  // The old brush and palette go back in first, so none of the four objects is still selected when
  // it is deleted.
  SelectObject(m_dc, previousBrush);
  SelectPalette(m_dc, stock, false);
  for (HGDIOBJ h : {HGDIOBJ(first), HGDIOBJ(second), HGDIOBJ(brush), HGDIOBJ(beyond)}) EXPECT_TRUE(DeleteObject(h));
}

// The same device rectangle is built and painted under two origins. Equal pixel lists mean that
// the origin moves the drawing but not the clip.
TEST_F(GdiContext, RegionsClipDevicePixelsWhateverTheViewportOrigin) {
  // Paints the clip's pixels black and lists them.
  auto clippedPixels = [&](HRGN clip, POINT origin) {
    m_image.fill(Qt::white);
    SetViewportOrgEx(m_dc, origin.x, origin.y, nullptr);
    SelectClipRgn(m_dc, clip);
    const HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
    const HBRUSH previous = SelectObject(m_dc, black);
    // Starting at minus the origin makes the fill cover the whole picture in device pixels: with
    // origin 10, logical x -10 lands on device x 0. Only the clip can then limit what turns black.
    PatBlt(m_dc, -origin.x, -origin.y, 64, 64, PATCOPY);
    SelectObject(m_dc, previous);
    // A null region removes the clip. Together with the origin reset below, this leaves the
    // context neutral for the next call of either helper.
    SelectClipRgn(m_dc, HRGN());
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    // The returned colour is not used. The context is read once before m_image is inspected
    // directly, as in the other tests that look at the picture's own pixels.
    GetPixel(m_dc, 0, 0);
    std::vector<QPoint> black_;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (m_image.pixel(x, y) == qRgb(0, 0, 0)) black_.push_back(QPoint(x, y));
      }
    }
    return black_;
  };
  // The rectangle (5, 5)-(30, 20) in logical units of each origin.
  auto regionFor = [&](POINT origin) {
    SetViewportOrgEx(m_dc, origin.x, origin.y, nullptr);
    // For origin 10 the corners are (-5, 5) and (20, 20), which LPtoDP turns back into (5, 5) and
    // (30, 20), the same device rectangle as for origin 0.
    POINT corners[2] = {{5 - origin.x, 5}, {30 - origin.x, 20}};
    LPtoDP(m_dc, corners, 2);
    SetViewportOrgEx(m_dc, 0, 0, nullptr);
    return CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
  };
  const HRGN plain = regionFor({0, 0});
  const HRGN shifted = regionFor({10, 0});
  const auto withoutOrigin = clippedPixels(plain, {0, 0});
  const auto withOrigin = clippedPixels(shifted, {10, 0});
  // The right and bottom edges are excluded: x runs from 5 to 29 and y from 5 to 19, which makes
  // 375 pixels.
  EXPECT_EQ(withoutOrigin.size(), 25u * 15u);
  // Both lists are gathered row by row, so comparing them also compares the positions and not just
  // the counts.
  EXPECT_EQ(withOrigin, withoutOrigin);
  // ANDed with an ellipse the clip narrows to the common part.
  SelectClipRgn(m_dc, plain);
  const HRGN ellipse = CreateEllipticRgn(0, 0, 20, 20);
  EXPECT_EQ(ExtSelectClipRgn(m_dc, ellipse, RGN_AND), COMPLEXREGION);
  // GetClipRgn fills a region that already exists, so an empty one is made to receive the copy.
  const HRGN narrowed = CreateRectRgn(0, 0, 0, 0);
  ASSERT_EQ(GetClipRgn(m_dc, narrowed), 1);
  // The helper replaces and then removes the context's clip, which is why the combined clip was
  // copied out first.
  const auto narrowedPixels = clippedPixels(narrowed, {0, 0});
  EXPECT_LT(narrowedPixels.size(), withoutOrigin.size());
  for (const QPoint& p : narrowedPixels) {
    EXPECT_TRUE(PtInRegion(ellipse, p.x(), p.y()) && PtInRegion(plain, p.x(), p.y())) << p.x() << "," << p.y();
  }
  for (HGDIOBJ h : {HGDIOBJ(plain), HGDIOBJ(shifted), HGDIOBJ(ellipse), HGDIOBJ(narrowed)}) {
    EXPECT_TRUE(DeleteObject(h));
  }
}

TEST_F(GdiContext, ClipQueriesAnswerInTheirOwnUnits) {
  const HRGN probe = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(m_dc, probe), 0) << "no clip yet";
  RECT box;
  // Without a clip the box is the whole surface.
  EXPECT_EQ(GetClipBox(m_dc, &box), SIMPLEREGION);
  EXPECT_EQ(box, (RECT{0, 0, 64, 64}));
  const HRGN clip = CreateRectRgn(10, 10, 20, 30);
  EXPECT_EQ(SelectClipRgn(m_dc, clip), SIMPLEREGION);
  // The context copied the region: deleting it keeps the clip.
  EXPECT_TRUE(DeleteObject(clip));
  SetViewportOrgEx(m_dc, 4, -6, nullptr);
  EXPECT_EQ(GetClipBox(m_dc, &box), SIMPLEREGION);
  // Logical is device minus origin: left 10 - 4 = 6, top 10 - (-6) = 16, right 20 - 4 = 16 and
  // bottom 30 + 6 = 36.
  EXPECT_EQ(box, (RECT{6, 16, 16, 36})) << "logical box of the device clip";
  ASSERT_EQ(GetClipRgn(m_dc, probe), 1);
  RECT regionBox;
  GetRgnBox(probe, &regionBox);
  EXPECT_EQ(regionBox, (RECT{10, 10, 20, 30})) << "the region stays in device pixels";
  EXPECT_EQ(SelectClipRgn(m_dc, HRGN()), SIMPLEREGION);
  EXPECT_EQ(GetClipRgn(m_dc, probe), 0);
  // A null region removes the clip only through SelectClipRgn; combining with one by RGN_AND is an
  // error.
  EXPECT_EQ(ExtSelectClipRgn(m_dc, HRGN(), RGN_AND), ERROR);
  // GetClipRgn has three answers: 1 for a clip that was copied, 0 for no clip, and -1 when it has
  // no region to fill.
  EXPECT_EQ(GetClipRgn(m_dc, HRGN()), -1);
  EXPECT_TRUE(DeleteObject(probe));
}

TEST_F(GdiContext, CoordinatesShiftByTheViewportOrigin) {
  POINT previous;
  SetViewportOrgEx(m_dc, 10, -3, &previous);
  EXPECT_EQ(previous, (POINT{0, 0}));
  POINT points[2] = {{0, 0}, {5, 7}};
  // The points are converted in place, device being logical plus origin: (5, 7) becomes (5 + 10, 7
  // - 3) = (15, 4).
  ASSERT_TRUE(LPtoDP(m_dc, points, 2));
  EXPECT_EQ(points[0], (POINT{10, -3}));
  EXPECT_EQ(points[1], (POINT{15, 4}));
  ASSERT_TRUE(DPtoLP(m_dc, points, 2));
  EXPECT_EQ(points[1], (POINT{5, 7}));
  // The offset is added to the present origin, giving (11, -2), while previous receives the origin
  // from before the move.
  OffsetViewportOrgEx(m_dc, 1, 1, &previous);
  EXPECT_EQ(previous, (POINT{10, -3}));
  POINT origin;
  GetViewportOrgEx(m_dc, &origin);
  EXPECT_EQ(origin, (POINT{11, -2}));
  EXPECT_EQ(SetPixel(m_dc, 0, 0, RGB(255, 0, 0)), CLR_INVALID) << "device y -2 lies above the image";
  // Logical (1, 3) plus the origin (11, -2) is device (12, 1). The pixel is read there after the
  // origin goes back to zero.
  SetPixel(m_dc, 1, 3, RGB(255, 0, 0));
  SetViewportOrgEx(m_dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(m_dc, 12, 1), RGB(255, 0, 0));
  // Values near the limits saturate instead of wrapping.
  SetViewportOrgEx(m_dc, 0x7FFFFFF0, 0, nullptr);
  POINT far[1] = {{0x7FFFFFF0, 0}};
  LPtoDP(m_dc, far, 1);
  // The true sum, 0xFFFFFFE0, does not fit a signed 32-bit coordinate, so the largest positive
  // value comes back.
  EXPECT_EQ(far[0].x, 0x7FFFFFFF);
}

// Two levels are saved and the first is restored directly, which must bring back its state and
// drop both levels.
TEST_F(GdiContext, SaveAndRestoreBringBackObjectsModesOriginAndClip) {
  const HPEN pen = CreatePen(PS_DASH, 1, RGB(1, 2, 3));
  const HPEN stockPen = SelectObject(m_dc, pen);
  SetBkMode(m_dc, TRANSPARENT);
  SetTextColor(m_dc, RGB(9, 9, 9));
  SetViewportOrgEx(m_dc, 3, 4, nullptr);
  const HRGN clip = CreateRectRgn(0, 0, 5, 5);
  SelectClipRgn(m_dc, clip);
  const int first = SaveDC(m_dc);
  EXPECT_EQ(first, 1);
  SelectObject(m_dc, stockPen);
  SetBkMode(m_dc, OPAQUE);
  SetTextColor(m_dc, RGB(0, 0, 0));
  SetViewportOrgEx(m_dc, 0, 0, nullptr);
  SelectClipRgn(m_dc, HRGN());
  EXPECT_EQ(SaveDC(m_dc), 2);
  // The raster operation changes only after both saves, so the restore has to bring back the
  // default R2_COPYPEN.
  SetROP2(m_dc, R2_XORPEN);
  ASSERT_TRUE(RestoreDC(m_dc, first));
  EXPECT_EQ(HPEN(GetCurrentObject(m_dc, OBJ_PEN)), pen);
  EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);
  EXPECT_EQ(GetTextColor(m_dc), RGB(9, 9, 9));
  EXPECT_EQ(GetROP2(m_dc), R2_COPYPEN);
  POINT origin;
  GetViewportOrgEx(m_dc, &origin);
  EXPECT_EQ(origin, (POINT{3, 4}));
  // The old handle serves as the receiver here. The result 1 shows that the clip removed after the
  // first save is back.
  EXPECT_EQ(GetClipRgn(m_dc, clip), 1);
  // Restoring level 1 also discarded level 2, so the stack is empty. Level 0 never exists, and -1,
  // the latest level, has nothing to name.
  EXPECT_FALSE(RestoreDC(m_dc, 1)) << "level 1 was consumed";
  EXPECT_FALSE(RestoreDC(m_dc, 0));
  EXPECT_FALSE(RestoreDC(m_dc, -1));
  // Numbering starts again at 1 once the stack is empty, and now -1 finds a level.
  EXPECT_EQ(SaveDC(m_dc), 1);
  EXPECT_TRUE(RestoreDC(m_dc, -1));
  // The restore put the test's pen back into the context, so the stock pen must replace it before
  // the pen is deleted.
  SelectObject(m_dc, stockPen);
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(clip));
}

TEST_F(GdiContext, ModeSettersReturnThePreviousValueAndRefuseUnknownOnes) {
  EXPECT_EQ(SetBkMode(m_dc, TRANSPARENT), OPAQUE);
  // A refused value returns 0 and leaves the mode alone, as the getter on the next line confirms.
  EXPECT_EQ(SetBkMode(m_dc, 7), 0);
  EXPECT_EQ(GetBkMode(m_dc), TRANSPARENT);
  EXPECT_EQ(SetPolyFillMode(m_dc, WINDING), ALTERNATE);
  EXPECT_EQ(SetPolyFillMode(m_dc, 0), 0);
  EXPECT_EQ(SetROP2(m_dc, R2_NOTXORPEN), R2_COPYPEN);
  EXPECT_EQ(SetROP2(m_dc, 17), 0);
  // Here 0 is the earlier alignment and not a refusal; the getter shows that 24 was stored.
  EXPECT_EQ(SetTextAlign(m_dc, 24), 0u);
  EXPECT_EQ(GetTextAlign(m_dc), 24u);
  EXPECT_EQ(SetBkColor(m_dc, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(SetTextColor(m_dc, RGB(4, 5, 6)), RGB(0, 0, 0));
  // Calls on a null context return their failure value: CLR_INVALID for colours and 0 for modes.
  EXPECT_EQ(GetBkColor(nullptr), CLR_INVALID);
  EXPECT_EQ(SetBkMode(nullptr, OPAQUE), 0);
}

TEST_F(GdiContext, DeviceCapabilitiesDescribeTheSurface) {
  EXPECT_EQ(GetDeviceCaps(m_dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(m_dc, LOGPIXELSY), 96);
  EXPECT_NE(GetDeviceCaps(m_dc, CLIPCAPS), 0);
  EXPECT_EQ(GetDeviceCaps(m_dc, HORZRES), 64);
  EXPECT_EQ(GetDeviceCaps(m_dc, VERTRES), 64);
  EXPECT_EQ(GetDeviceCaps(m_dc, TECHNOLOGY), DT_RASDISPLAY);
  setLogicalDpi(m_dc, 300, 600);
  EXPECT_EQ(GetDeviceCaps(m_dc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(m_dc, LOGPIXELSY), 600);
  HDC memory = CreateCompatibleDC(m_dc);
  EXPECT_EQ(GetDeviceCaps(memory, LOGPIXELSY), 600) << "memory contexts take the reference's resolution";
  // A new memory context holds a 1 × 1 bitmap, so its size does not follow the reference as the
  // resolution does.
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 1);
  DeleteDC(memory);
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
}

TEST_F(GdiContext, ContextsOverAPainterDrawIntoItsDevice) {
  QImage target(16, 16, QImage::Format_RGB32);
  target.fill(Qt::white);
  QPainter painter(&target);
  painter.translate(5, 5);  // the context draws in device pixels regardless
  HDC dc = createPainterDC(painter, DT_RASPRINTER);
  ASSERT_TRUE(dc);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 16);
  const HBRUSH previous = SelectObject(dc, HBRUSH(GetStockObject(BLACK_BRUSH)));
  PatBlt(dc, 0, 0, 2, 2, PATCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID) << "a painter's device is not read back";
  SelectObject(dc, previous);
  // The context borrows the painter and hands its state back on deletion, so it goes before the
  // transform is checked and before the painter ends.
  DeleteDC(dc);
  EXPECT_EQ(painter.transform().dx(), 5) << "the painter's state comes back";
  painter.end();
  // Black at (0, 0) shows that the painter's shift by 5 was not applied. The 2 × 2 fill covers
  // pixels 0 and 1, so (2, 2) stays white.
  EXPECT_EQ(target.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(target.pixel(2, 2), qRgb(255, 255, 255));
}

TEST_F(GdiContext, MemoryContextsDrawOnlyOnTheirOwnBitmap) {
  HDC memory = CreateCompatibleDC(m_dc);
  // The default 1 × 1 bitmap takes no drawing, and nothing breaks.
  EXPECT_TRUE(PatBlt(memory, 0, 0, 10, 10, WHITENESS));
  const HBITMAP bitmap = CreateCompatibleBitmap(m_dc, 8, 8);
  // The context's own 1 × 1 bitmap is kept, because selecting it again is what frees the test's
  // bitmap for another context.
  const HBITMAP original = SelectObject(memory, bitmap);
  ASSERT_TRUE(original);
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 8);
  EXPECT_FALSE(DeleteObject(bitmap)) << "selected";
  HDC other = CreateCompatibleDC(m_dc);
  EXPECT_FALSE(SelectObject(other, bitmap)) << "a bitmap is selected into one context at a time";
  EXPECT_FALSE(SelectObject(m_dc, bitmap)) << "image contexts take no bitmap";
  PatBlt(memory, 0, 0, 8, 8, WHITENESS);
  EXPECT_EQ(GetPixel(memory, 7, 7), RGB(255, 255, 255));
  EXPECT_EQ(SelectObject(memory, original), bitmap);
  EXPECT_TRUE(SelectObject(other, bitmap));
  // The white pixels belong to the bitmap and travel with it from one context to the other.
  EXPECT_EQ(GetPixel(other, 7, 7), RGB(255, 255, 255));
  DeleteDC(other);
  DeleteDC(memory);
  EXPECT_TRUE(DeleteObject(bitmap)) << "deleting the context released it";
}

TEST_F(GdiContext, APaintThatPutsBackWhatItSelectedLeavesNoObjectBehind) {
  // The count is taken before anything is created, so one object left over at the end makes the
  // final comparison fail.
  const std::size_t start = liveObjectCount();
  const int level = SaveDC(m_dc);
  const HPALETTE palette = paletteOf({RGB(0, 0, 0), RGB(255, 0, 0)});
  const HPALETTE oldPalette = SelectPalette(m_dc, palette, false);
  const HPEN oldPen = SelectObject(m_dc, HPEN(GetStockObject(NULL_PEN)));
  const HBRUSH oldBrush = SelectObject(m_dc, HBRUSH(GetStockObject(NULL_BRUSH)));
  HPEN toDelete;
  // Styles change per item; each new object replaces the last, which is
  // deleted once the new one is in, as the drawing library does.
  for (int item = 0; item < 20; ++item) {
    // Style, width and colour cycle separately: item 9 gives a dotted pen of width 1 in palette
    // entry 1, item 4 a solid one of width 0 in entry 0.
    const HPEN pen = CreatePen(item % 3 == 0 ? PS_DOT : PS_SOLID, item % 4, PALETTEINDEX(item % 2));
    SelectObject(m_dc, pen);
    if (toDelete) {
      EXPECT_TRUE(DeleteObject(toDelete));
    }
    toDelete = pen;
    const HBRUSH brush = CreateHatchBrush(item % 6, PALETTEINDEX(1));
    const HBRUSH previous = SelectObject(m_dc, brush);
    const HRGN clip = CreateRectRgn(item, item, 40, 40);
    SelectClipRgn(m_dc, clip);
    DeleteObject(clip);
    const POINT line[3] = {{0, item}, {30, 2 * item}, {60, item}};
    Polyline(m_dc, line, 3);
    Rectangle(m_dc, item, item, item + 20, item + 10);
    // The brush is put back and deleted within the same round, whereas the pen stays selected
    // until the next item replaces it.
    SelectObject(m_dc, previous);
    EXPECT_TRUE(DeleteObject(brush));
  }
  // The last pen and the palette are still selected after the loop, so the old objects return
  // before either is deleted.
  SelectObject(m_dc, oldBrush);
  SelectObject(m_dc, oldPen);
  EXPECT_TRUE(DeleteObject(toDelete));
  SelectPalette(m_dc, oldPalette, false);
  EXPECT_TRUE(DeleteObject(palette));
  // The last item's clip was never taken out; restoring the level saved before the loop removes
  // it.
  RestoreDC(m_dc, level);
  EXPECT_EQ(liveObjectCount(), start);
}

// Image contexts paint side by side on worker threads, sharing stock objects.
TEST_F(GdiContext, ImageContextsPaintSideBySideOnWorkerThreads) {
  // Each call makes its own picture and context, so concurrent calls share only stock objects. The
  // same seed must give the same picture.
  auto paint = [](QImage& image, int seed) {
    image = QImage(64, 64, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = createImageDC(image);
    SelectObject(dc, HBRUSH(GetStockObject(GRAY_BRUSH)));
    for (int i = 0; i < 200; ++i) {
      const HPEN pen = CreatePen(i % 3, 1 + i % 2, RGB(i, seed, 0));
      const HPEN previous = SelectObject(dc, pen);
      const HRGN clip = CreateRectRgn(i % 7, 0, 64, 64);
      SelectClipRgn(dc, clip);
      DeleteObject(clip);
      // The 14 × 9 rectangles stay inside the picture, since no corner passes 49 + 14 = 63. For i
      // = 60 the corners are (10, 20) and (24, 29).
      Rectangle(dc, i % 50, (i * 7) % 50, i % 50 + 14, (i * 7) % 50 + 9);
      SelectObject(dc, previous);
      DeleteObject(pen);
    }
    DeleteDC(dc);
  };
  QImage alone;
  paint(alone, 1);
  // The vector gets its full size before the threads start, so the references handed to them stay
  // valid.
  std::vector<QImage> pictures(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < pictures.size(); ++i) threads.emplace_back(paint, std::ref(pictures[i]), 1);
  // The pictures are compared only after every thread has finished writing.
  for (std::thread& t : threads) t.join();
  for (const QImage& picture : pictures) EXPECT_EQ(picture, alone);
}

TEST_F(GdiContext, AnisotropicMappingScalesEachAxisByViewportOverWindow) {
  EXPECT_EQ(GetMapMode(m_dc), MM_TEXT);
  EXPECT_EQ(SetMapMode(m_dc, 99), 0) << "unknown modes are refused";
  // The state is saved while the mode is still MM_TEXT, so that one restore undoes the mode,
  // extents and origin.
  const int saved = SaveDC(m_dc);
  ASSERT_EQ(SetMapMode(m_dc, MM_ANISOTROPIC), MM_TEXT);
  SIZE previous;
  ASSERT_TRUE(SetWindowExtEx(m_dc, 100, 100, &previous));
  EXPECT_EQ(previous, (SIZE{1, 1}));
  ASSERT_TRUE(SetViewportExtEx(m_dc, 50, 200, nullptr));
  EXPECT_FALSE(SetWindowExtEx(m_dc, 0, 10, nullptr)) << "zero extents are refused";
  SetViewportOrgEx(m_dc, 4, 2, nullptr);
  POINT points[2] = {{0, 0}, {20, 10}};
  ASSERT_TRUE(LPtoDP(m_dc, points, 2));
  EXPECT_EQ(points[0], (POINT{4, 2}));
  // The x scale is 50 / 100 and the y scale 200 / 100, so (20, 10) maps to (4 + 10, 2 + 20) = (14,
  // 22). The refused zero extent has not disturbed the scales.
  EXPECT_EQ(points[1], (POINT{14, 22}));
  ASSERT_TRUE(DPtoLP(m_dc, points, 2));
  EXPECT_EQ(points[1], (POINT{20, 10}));
  // Drawing lands where the mapping puts it.
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
  HGDIOBJ old = SelectObject(m_dc, pen);
  MoveToEx(m_dc, 20, 0, nullptr);
  // On the device the line runs from (14, 2) to (14, 42), so it crosses the pixel at (14, 30)
  // checked below.
  LineTo(m_dc, 20, 20);
  SelectObject(m_dc, old);
  RestoreDC(m_dc, saved);
  DeleteObject(pen);
  EXPECT_EQ(GetMapMode(m_dc), MM_TEXT) << "the mode is part of the saved state";
  SIZE extent;
  GetViewportExtEx(m_dc, &extent);
  EXPECT_EQ(extent, (SIZE{1, 1}));
  EXPECT_EQ(GetPixel(m_dc, 14, 30), RGB(0, 0, 255));
  // With the origin alone and no scaling, the line would stand at x = 20 + 4 = 24.
  EXPECT_EQ(GetPixel(m_dc, 24, 10), RGB(255, 255, 255)) << "not at the unmapped place";
}

}  // namespace
