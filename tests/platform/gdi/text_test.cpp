#include "platform/gdi/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;
using kwtest::gdi::fontOf;
using kwtest::gdi::kTestFace;
using kwtest::gdi::testFontPath;

// Ink of a picture: bounding box and centre of the non-white pixels.
struct Ink {
  QRect box;
  QPointF centre;
  int pixels = 0;
};

Ink inkOf(const QImage& image, QRgb background = qRgb(255, 255, 255)) {
  Ink ink;
  double sumX = 0, sumY = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) == background) continue;
      ink.box = ink.box.united(QRect(x, y, 1, 1));
      sumX += x + 0.5;
      sumY += y + 0.5;
      ++ink.pixels;
    }
  }
  if (ink.pixels) ink.centre = QPointF(sumX / ink.pixels, sumY / ink.pixels);
  return ink;
}

// A 400 × 400 white image context with the test face installed and
// selected at em `height`, with an escapement.
class GdiText : public kwtest::gdi::TestFaceSuite {
 protected:
  void SetUp() override {
    m_image = QImage(400, 400, QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_dc = createImageDC(m_image);
    m_fonts.attach(m_dc);
  }
  void TearDown() override {
    m_fonts.clear();
    DeleteDC(m_dc);
  }
  void useFont(std::string_view face, int height, int escapement = 0) {
    m_fonts.select(fontOf(face, height, escapement));
  }
  void clear() {
    GetPixel(m_dc, 0, 0);
    m_image.fill(Qt::white);
  }
  Ink ink() {
    GetPixel(m_dc, 0, 0);
    return inkOf(m_image);
  }

  QImage m_image;
  HDC m_dc = nullptr;
  kwtest::gdi::FontSelection m_fonts;
};

TEST_F(GdiText, AlignmentFlagsPlaceTheInkAroundThePoint) {
  // "Hg" at em 100: advance 130; ink x 10..120 from the start, y from 70 above
  // the baseline to 20 below; cell ascent 80, descent 20.
  struct Case {
    UINT align;
    int startX;    // where the text starts, relative to the point
    int baseline;  // where the baseline lies, relative to the point
  };
  const Case cases[] = {
      {TA_LEFT | TA_TOP, 0, 80},        {TA_CENTER | TA_TOP, -65, 80},       {TA_RIGHT | TA_TOP, -130, 80},
      {TA_LEFT | TA_BASELINE, 0, 0},    {TA_CENTER | TA_BASELINE, -65, 0},   {TA_RIGHT | TA_BASELINE, -130, 0},
      {TA_LEFT | TA_BOTTOM, 0, -20},    {TA_CENTER | TA_BOTTOM, -65, -20},   {TA_RIGHT | TA_BOTTOM, -130, -20},
  };
  useFont(kTestFace, -100);
  for (const Case& c : cases) {
    clear();
    SetTextAlign(m_dc, c.align);
    ASSERT_TRUE(TextOutW(m_dc, 200, 200, u"Hg", 2));
    const QRect box = ink().box;
    const QRect expected(QPoint(200 + c.startX + 10, 200 + c.baseline - 70),
                         QPoint(200 + c.startX + 119, 200 + c.baseline + 19));
    EXPECT_NEAR(box.left(), expected.left(), 1) << "align " << c.align;
    EXPECT_NEAR(box.right(), expected.right(), 1) << "align " << c.align;
    EXPECT_NEAR(box.top(), expected.top(), 1) << "align " << c.align;
    EXPECT_NEAR(box.bottom(), expected.bottom(), 1) << "align " << c.align;
  }
}

TEST_F(GdiText, TextAfterAShapeStaysAtItsPoint) {
  // Shapes leave the painter in the context's opaque background mode; text
  // drawn after them at a size Qt caches glyphs for must still start at its
  // point ("Hg" at em 40 has its ink 4 right of and 4 below the point).
  const POINT triangle[3] = {{2, 2}, {12, 2}, {2, 12}};
  const std::function<void()> shapes[] = {
      [&] { Rectangle(m_dc, 2, 2, 12, 12); },
      [&] { Ellipse(m_dc, 2, 2, 12, 12); },
      [&] { Polygon(m_dc, triangle, 3); },
      [&] {
        MoveToEx(m_dc, 2, 2, nullptr);
        LineTo(m_dc, 12, 12);
      },
  };
  useFont(kTestFace, -40);
  for (const int mix : {R2_COPYPEN, R2_XORPEN}) {
    for (std::size_t shape = 0; shape < std::size(shapes); ++shape) {
      clear();
      SetBkMode(m_dc, OPAQUE);
      SetROP2(m_dc, mix);
      shapes[shape]();
      SetROP2(m_dc, R2_COPYPEN);
      for (const int background : {TRANSPARENT, OPAQUE}) {
        SetBkMode(m_dc, background);
        ASSERT_TRUE(TextOutW(m_dc, 200, 200, u"Hg", 2));
        GetPixel(m_dc, 0, 0);
        const QRect box = inkOf(m_image.copy(100, 100, 300, 300)).box.translated(100, 100);
        EXPECT_NEAR(box.left(), 204, 1) << "mix " << mix << ", shape " << shape << ", background " << background;
        EXPECT_NEAR(box.top(), 204, 1) << "mix " << mix << ", shape " << shape << ", background " << background;
      }
    }
  }
}

TEST_F(GdiText, EscapementTurnsTheTextAboutItsPoint) {
  SetTextAlign(m_dc, TA_LEFT | TA_BASELINE);
  useFont(kTestFace, -100, 900);
  TextOutW(m_dc, 200, 200, u"H", 1);
  // Upward from the point: along the text 10..60 becomes y 190..140; the
  // glyph's height 0..70 goes to the left.
  QRect box = ink().box;
  EXPECT_NEAR(box.left(), 130, 1);
  EXPECT_NEAR(box.right(), 199, 1);
  EXPECT_NEAR(box.top(), 140, 1);
  EXPECT_NEAR(box.bottom(), 189, 1);
  clear();
  useFont(kTestFace, -100, 450);
  TextOutW(m_dc, 200, 200, u"H", 1);
  // The ink's centre (35 along, 35 up) turned by 45° lies straight above the point.
  const QPointF centre = ink().centre;
  EXPECT_NEAR(centre.x(), 200, 1.5);
  EXPECT_NEAR(centre.y(), 200 - 35 * std::sqrt(2.0), 1.5);
}

TEST_F(GdiText, JustificationSharesExtraUnitsAmongTheBlanks) {
  // "H H H" at em 100: H advances 70 with stems at 10..20 and 50..60, a blank
  // advances 25; the first blanks take one unit more while a remainder is left,
  // and every blank takes a share even when the line has more than announced.
  struct Case {
    int extra;
    int breaks;
    int width;
    int secondH;  // where the second and third H start
    int thirdH;
  };
  const Case cases[] = {
      {0, 0, 260, 95, 190},  {7, 2, 267, 99, 197},  {6, 2, 266, 98, 196},   {-3, 2, 257, 93, 187},
      {12, 0, 260, 95, 190}, {1, 4, 261, 96, 191},  {5, 1, 270, 100, 200},
  };
  useFont(kTestFace, -100);
  SetTextAlign(m_dc, TA_LEFT | TA_TOP);
  SetBkMode(m_dc, TRANSPARENT);
  // Where the runs of ink begin on a row below the crossbars. The rasteriser
  // may round a glyph's pixels by one, so the stems are compared with those
  // of the line without justification.
  const auto stemsOf = [&] {
    clear();
    EXPECT_TRUE(TextOutW(m_dc, 20, 100, u"H H H", 5));
    GetPixel(m_dc, 0, 0);
    std::vector<int> stems;
    for (int x = 1; x < m_image.width(); ++x)
      if (m_image.pixel(x, 160) != qRgb(255, 255, 255) && m_image.pixel(x - 1, 160) == qRgb(255, 255, 255))
        stems.push_back(x - 20);
    return stems;
  };
  const std::vector<int> plain = stemsOf();
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_NEAR(plain[2], 105, 1);
  EXPECT_NEAR(plain[4], 200, 1);
  for (const Case& c : cases) {
    ASSERT_TRUE(SetTextJustification(m_dc, c.extra, c.breaks));
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(m_dc, u"H H H", 5, &size));
    EXPECT_EQ(size.cx, c.width) << c.extra << "/" << c.breaks;
    const int second = c.secondH - 95, third = c.thirdH - 190;
    const std::vector<int> expected = {plain[0],          plain[1],         plain[2] + second,
                                       plain[3] + second, plain[4] + third, plain[5] + third};
    EXPECT_EQ(stemsOf(), expected) << c.extra << "/" << c.breaks;
  }
  SetTextJustification(m_dc, 0, 0);
}

TEST_F(GdiText, BackgroundModeDecidesWhetherTheCellIsFilled) {
  useFont(kTestFace, -100);
  SetTextAlign(m_dc, TA_LEFT | TA_TOP);
  SetBkColor(m_dc, RGB(0, 0, 255));
  SetTextColor(m_dc, RGB(255, 0, 0));
  SetBkMode(m_dc, OPAQUE);
  TextOutW(m_dc, 100, 100, u"A", 1);
  GetPixel(m_dc, 0, 0);
  // The cell: advance 60 wide, ascent + descent 100 high.
  EXPECT_EQ(inkOf(m_image).box, QRect(100, 100, 60, 100));
  EXPECT_EQ(GetPixel(m_dc, 102, 150), RGB(0, 0, 255)) << "left of the ink";
  EXPECT_EQ(GetPixel(m_dc, 130, 150), RGB(255, 0, 0)) << "ink in the text colour";
  clear();
  SetBkMode(m_dc, TRANSPARENT);
  TextOutW(m_dc, 100, 100, u"A", 1);
  EXPECT_EQ(GetPixel(m_dc, 102, 150), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(m_dc, 130, 150), RGB(255, 0, 0));
}

TEST_F(GdiText, SingleByteTextFollowsTheFaceKind) {
  useFont(kTestFace, -100);
  SetTextAlign(m_dc, TA_LEFT | TA_BASELINE);
  // Byte 145 through page 1252 is U+2018: ink 10..20 wide, 50..70 up.
  TextOutA(m_dc, 100, 200, "\x91", 1);
  EXPECT_EQ(ink().box, QRect(QPoint(110, 130), QPoint(119, 149)));
  clear();
  registerSymbolFace(kTestFace);
  // As a symbol face the byte is U+0091: ink 10..40 wide, 0..30 up.
  TextOutA(m_dc, 100, 200, "\x91", 1);
  EXPECT_EQ(ink().box, QRect(QPoint(110, 170), QPoint(139, 199)));
  unregisterSymbolFace(kTestFace);
}

TEST_F(GdiText, MissingCharactersAndEmptyTextDrawNothing) {
  useFont(kTestFace, -100);
  EXPECT_TRUE(TextOutW(m_dc, 100, 200, u"ZZ", 2));
  EXPECT_TRUE(TextOutW(m_dc, 100, 200, u"", 0));
  EXPECT_TRUE(TextOutA(m_dc, 100, 200, "", -1));
  EXPECT_FALSE(TextOutW(m_dc, 100, 200, nullptr, 2));
  EXPECT_EQ(ink().pixels, 0);
  useFont(kTestFace, 1);
  EXPECT_TRUE(TextOutW(m_dc, 100, 200, u"HgA", 3)) << "one-pixel fonts draw without failing";
  useFont("Arial", -12);
  SetTextAlign(m_dc, TA_LEFT | TA_TOP);
  TextOutW(m_dc, 10, 10, u"\u05D0\u0645\u4E2D", 3);  // whatever the face lacks
}

TEST_F(GdiText, FormattedTextBreaksCentresAndMeasures) {
  useFont(kTestFace, -100);
  // "HH" is 140 wide: a 150-wide rectangle holds one word per line.
  RECT rect{10, 10, 160, 390};
  EXPECT_EQ(DrawTextW(m_dc, u"HH HH", -1, &rect, DT_WORDBREAK | DT_NOPREFIX), 200);
  Ink both = ink();
  EXPECT_NEAR(both.box.top(), 10 + 10, 1) << "first line: ink 70 high below an ascent of 80";
  EXPECT_NEAR(both.box.bottom(), 10 + 100 + 80 - 1, 1) << "second line's baseline 100 lower";
  EXPECT_LE(both.box.right(), 160);

  clear();
  RECT box{100, 100, 300, 250};
  const int height = DrawTextW(m_dc, u"A", 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  EXPECT_EQ(height, 25 + 100) << "offset to the text, then its height";
  const Ink centred = ink();
  EXPECT_NEAR(centred.box.left() + centred.box.width() / 2.0, 200, 1);
  EXPECT_NEAR(centred.box.top(), 100 + 25 + 10, 1);

  clear();
  RECT measure{0, 0, 1, 1};
  EXPECT_EQ(DrawTextW(m_dc, u"HH HH", -1, &measure, DT_CALCRECT | DT_SINGLELINE), 100);
  EXPECT_EQ(measure.right, 305) << "70 + 70 + 25 + 70 + 70";
  EXPECT_EQ(measure.bottom, 100);
  EXPECT_EQ(ink().pixels, 0) << "measuring draws nothing";

  RECT right{0, 0, 300, 100};
  DrawTextW(m_dc, u"A", 1, &right, DT_RIGHT | DT_SINGLELINE);
  EXPECT_NEAR(ink().box.right(), 300 - 5 - 1, 1) << "the ink of A ends 5 before its advance";
}

TEST_F(GdiText, FormattedTextClipsToItsRectangleAndReadsPrefixes) {
  useFont(kTestFace, -100);
  RECT narrow{0, 0, 100, 100};
  DrawTextW(m_dc, u"HHH", -1, &narrow, DT_SINGLELINE);
  EXPECT_LE(ink().box.right(), 99);
  clear();
  DrawTextW(m_dc, u"HHH", -1, &narrow, DT_SINGLELINE | DT_NOCLIP);
  EXPECT_GT(ink().box.right(), 150);
  HRGN probe = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetClipRgn(m_dc, probe), 0) << "the caller's clip comes back";
  DeleteObject(probe);
  RECT measure{0, 0, 1, 1};
  DrawTextW(m_dc, u"&H&&", -1, &measure, DT_CALCRECT | DT_SINGLELINE);
  const int withPrefixes = measure.right;
  measure = {0, 0, 1, 1};
  DrawTextW(m_dc, u"H&", -1, &measure, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  EXPECT_EQ(withPrefixes, measure.right) << "\"&H&&\" shows as \"H&\"";
  EXPECT_EQ(DrawTextW(m_dc, u"", -1, &measure, 0), 0);
  EXPECT_EQ(DrawTextW(m_dc, u"H", 1, nullptr, 0), 0);
}

TEST_F(GdiText, TheRecordingNamesTextFontAndAlignment) {
  kwtest::gdi::RecordingDC recording(64, 64);
  kwtest::gdi::FontSelection font(recording.dc());
  LOGFONTA logFont = fontOf("Arial", -10, 900);
  logFont.lfOrientation = 0;
  font.select(logFont);
  SetTextAlign(recording.dc(), TA_CENTER | TA_BASELINE);
  TextOutW(recording.dc(), 30, 40, u"Kai", 3);
  font.clear();
  ASSERT_EQ(recording.primitives().size(), 1u);
  const std::string line = recording.lines()[0];
  EXPECT_EQ(line.rfind("TextOutW (30,40) \"Kai\"", 0), 0u) << line;
  EXPECT_NE(line.find("font=Arial/-10/0/900"), std::string::npos) << line;
  EXPECT_NE(line.find("align=30"), std::string::npos) << line;
}

TEST_F(GdiText, TextDrawsAlikeOnWorkerThreads) {
  auto paint = [](QImage& image) {
    image = QImage(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    HDC dc = createImageDC(image);
    for (int angle : {0, 300, 900}) {
      const HFONT font = CreateFontA(-18, 0, angle, angle, 0, 0, 0, 0, 1, 0, 0, 0, 0, "Arial");
      const HFONT previous = SelectObject(dc, font);
      TextOutW(dc, 20 + angle / 10, 40, u"Harbour", 7);
      SelectObject(dc, previous);
      DeleteObject(font);
    }
    DeleteDC(dc);
  };
  QImage alone;
  paint(alone);
  std::vector<QImage> pictures(3);
  std::vector<std::thread> threads;
  for (QImage& picture : pictures) threads.emplace_back(paint, std::ref(picture));
  for (std::thread& t : threads) t.join();
  for (const QImage& picture : pictures) EXPECT_EQ(picture, alone);
  EXPECT_GT(inkOf(alone).pixels, 100);
}

}  // namespace
