/*
 * Exercises the recording context and the golden comparison themselves, on the offscreen
 * application started by GuiTest. The first test draws three primitives under changing state and
 * checks the exact lines recorded. The golden tests build small grey pictures in a folder of their
 * own and call compareWithGolden directly with an explicit update flag, so neither the source
 * tree's goldens nor the environment switch plays a part.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"

namespace {

using namespace platform::gdi;
using kwtest::gdi::GuiTest;
using kwtest::gdi::RecordingDC;

class GdiTestSupport : public GuiTest {};

TEST_F(GdiTestSupport, RecordingListsPrimitivesInOrderWithTheirState) {
  RecordingDC recording(32, 32);
  HDC dc = recording.dc();
  const HPEN pen = CreatePen(PS_DOT, 1, RGB(255, 0, 0));
  const HPEN oldPen = SelectObject(dc, pen);
  SetBkMode(dc, TRANSPARENT);
  const POINT line[2] = {{1, 2}, {9, 2}};
  Polyline(dc, line, 2);
  // HS_CROSS has the value 4 and PALETTEINDEX sets the top byte to 1, hence "hatch4/0x01000003"
  // below.
  const HBRUSH hatch = CreateHatchBrush(HS_CROSS, PALETTEINDEX(3));
  const HBRUSH oldBrush = SelectObject(dc, hatch);
  const HRGN clip = CreateRectRgn(0, 0, 20, 10);
  SelectClipRgn(dc, clip);
  // The clip region is in device units and stays put, so moving the origin right by 5 turns its
  // box (0,0,20,10) into the logical (-5,0,15,10).
  SetViewportOrgEx(dc, 5, 0, nullptr);
  Rectangle(dc, 0, 0, 4, 4);
  SetTextAlign(dc, 24);
  // PatBlt takes a width and height but is recorded by its corners: (1,1) plus 2 by 2 gives (3,3).
  PatBlt(dc, 1, 1, 2, 2, PATCOPY);
  // The original objects go back first, because a pen or brush must not be deleted while selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  DeleteObject(hatch);
  DeleteObject(clip);

  const std::vector<std::string> expected = {
      "Polyline (1,2) (9,2) pen=dot/1/0x000000FF brush=solid/0x00FFFFFF font=MS Sans Serif/16/700/0 "
      "bk=transparent/0x00FFFFFF text=0x00000000 align=0 clip=none",
      "Rectangle (0,0) (4,4) pen=dot/1/0x000000FF brush=hatch4/0x01000003 font=MS Sans Serif/16/700/0 "
      "bk=transparent/0x00FFFFFF text=0x00000000 align=0 clip=(-5,0,15,10)",
      "PatBlt (1,1) (3,3) pen=dot/1/0x000000FF brush=hatch4/0x01000003 font=MS Sans Serif/16/700/0 "
      "bk=transparent/0x00FFFFFF text=0x00000000 align=24 clip=(-5,0,15,10)",
  };
  EXPECT_EQ(recording.lines(), expected);
  ASSERT_EQ(recording.named("Rectangle").size(), 1u);
  // Device pixel (3,2) lies on the dotted line near its start; the later shapes were shifted right
  // by 5 and leave it alone.
  EXPECT_EQ(recording.image().pixel(3, 2), qRgb(255, 0, 0)) << "the recording context draws too";
}

class GoldenHelper : public GuiTest {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs the tests of this program side by side.
    m_folder = kwtest::binaryDir() / "tests" / "golden-helper-test" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of an earlier run go first, such as a golden the update test has rewritten.
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_golden = m_folder / "picture.png";
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(qRgb(100, 100, 100));
    ASSERT_TRUE(picture.save(QString::fromStdString(m_golden.string())));
  }
  // Raises only red, in the first count pixels of the top row, so count may be at most 10; each
  // one is 1% of the 100 pixels.
  QImage withChangedPixels(int count, int delta) {
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(qRgb(100, 100, 100));
    for (int i = 0; i < count; ++i) picture.setPixel(i, 0, qRgb(100 + delta, 100, 100));
    return picture;
  }

  std::filesystem::path m_folder;
  std::filesystem::path m_golden;
};

TEST_F(GoldenHelper, ToleranceDecidesAndFailuresLeaveActualAndDiff) {
  using kwtest::gdi::compareWithGolden;
  const auto output = m_folder / "out";
  struct Case {
    const char* name;
    int changed, delta;
    kwtest::gdi::GoldenTolerance tolerance;
    bool matches;
  };
  // The cases sit on and just past each limit: a difference of 8 passes a tolerance of 8 and 9
  // fails; 2 of 100 pixels equal the share 0.02 and pass, 3 fail.
  const Case cases[] = {
      {"identical", 0, 0, {0, 0.0}, true},
      {"within the channel tolerance", 5, 8, {8, 0.0}, true},
      {"beyond the channel tolerance", 1, 9, {8, 0.0}, false},
      {"within the pixel share", 2, 50, {0, 0.02}, true},
      {"beyond the pixel share", 3, 50, {0, 0.02}, false},
  };
  for (const Case& c : cases) {
    // Without this, files left by a failing case would be found after the next matching one.
    std::filesystem::remove_all(output);
    const auto result = compareWithGolden(withChangedPixels(c.changed, c.delta), m_golden, c.tolerance, output);
    EXPECT_EQ(result.matches, c.matches) << c.name << ": " << result.message;
    EXPECT_EQ(std::filesystem::exists(output / "picture.actual.png"), !c.matches) << c.name;
    EXPECT_EQ(std::filesystem::exists(output / "picture.diff.png"), !c.matches) << c.name;
  }
  const auto failed = compareWithGolden(withChangedPixels(1, 50), m_golden, {}, output);
  const QImage diff(QString::fromStdString(failed.diffPath.string()));
  ASSERT_FALSE(diff.isNull());
  EXPECT_EQ(diff.pixel(0, 0), qRgb(255, 0, 0)) << "the differing pixel is marked";
  // An untouched pixel of grey 100 is paled to 192 + 25 = 217.
  EXPECT_NE(diff.pixel(5, 5), qRgb(255, 0, 0));
}

TEST_F(GoldenHelper, MissingGoldensAndOtherSizesFailAndUpdatesRewrite) {
  using kwtest::gdi::compareWithGolden;
  const auto output = m_folder / "out";
  EXPECT_FALSE(compareWithGolden(withChangedPixels(0, 0), m_folder / "absent.png", {}, output).matches);
  QImage otherSize(11, 10, QImage::Format_RGB32);
  otherSize.fill(Qt::white);
  EXPECT_FALSE(compareWithGolden(otherSize, m_golden, {}, output).matches);
  const QImage changed = withChangedPixels(4, 80);
  ASSERT_TRUE(compareWithGolden(changed, m_golden, {}, output, true).matches);
  // Under zero tolerance, four pixels changed by 80 match only if the update really replaced the
  // golden's content.
  EXPECT_TRUE(compareWithGolden(changed, m_golden, {}, output).matches);
}

}  // namespace
