// Label rectangles, and point and line labels placed clear of each other.

#include <gtest/gtest.h>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/views.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

namespace gdi = platform::gdi;
using kwtest::gdi::RecordingDC;

// Checks where point and line labels end up by drawing them into a recording device context and
// reading back the TextOutW calls. The fixture joins a draw state, a device and that recording
// into one DrawContext and loads the test face for the suite. The tests that place labels follow
// one path: create a placement, add labels or put blocking rectangles in its tree, draw, read the
// output, free the placement. Labels are placed newest first, so the order and positions of the
// outputs show which label gave way. The root rectangle and the halo settings are checked without
// the fixture.
class LabelPlacementTest : public kwtest::gdi::GuiTest {
 protected:
  // The face is added once for the suite, private to the process. TearDownTestSuite must pass the
  // same path and flag, because the font is only removed when both match.
  static void SetUpTestSuite() {
    GuiTest::SetUpTestSuite();
    gdi::AddFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr);
  }
  static void TearDownTestSuite() {
    gdi::RemoveFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr);
  }

  // The font selected before any drawing is kept as both prior and selected, so that TearDown has
  // something to put back once label drawing has selected fonts of its own.
  void SetUp() override {
    m_device.dc = m_recording.dc();
    m_context.state = &m_state;
    m_context.device = &m_device;
    m_context.fonts.prior = gdi::HFONT(gdi::GetCurrentObject(m_recording.dc(), gdi::OBJ_FONT));
    m_context.fonts.selected = m_context.fonts.prior;
  }
  // The prior font goes back first: GDI does not delete a font that is still selected into a
  // device context. Only then are the fonts left behind by drawing deleted.
  void TearDown() override {
    gdi::SelectObject(m_recording.dc(), m_context.fonts.prior);
    if (m_context.fonts.made) gdi::DeleteObject(m_context.fonts.made);
    for (gdi::HFONT font : m_context.fonts.toDelete) gdi::DeleteObject(font);
  }

  // The test face at an em of 100 pixels: "A" is 60 wide, the cell 100 high
  // with a descent of 20.
  static gdi::LOGFONTA testFont() { return kwtest::gdi::fontOf(kwtest::gdi::kTestFace, -100); }

  RecordingDC m_recording{800, 800};
  DrawState m_state;
  DrawDevice m_device;
  DrawContext m_context;
};

TEST(LabelPlacementTree, TheRootIsTheWindowOrAWideSquare) {
  const LabelRect window{-20, -20, 820, 620};
  const struct {
    const LabelRect* window;
    LabelRect root;
  } cases[] = {{&window, window}, {nullptr, {-100000, -100000, 100000, 100000}}};
  for (const auto& c : cases) {
    // A null window is accepted and gives a root reaching 100000 each way. The caller owns the
    // placement and frees it on each pass.
    LabelPlacement* placement = Draw_LabelCreatePlacement(c.window);
    ASSERT_NE(placement, nullptr);
    EXPECT_EQ(placement->tree.root.rect, c.root);
    EXPECT_EQ(placement->tree.mode, DRAW_LABEL_MOVE);
    EXPECT_EQ(placement->tree.trim, 1);
    EXPECT_TRUE(placement->requests.empty());
    Draw_LabelFreePlacement(placement);
  }
}

TEST_F(LabelPlacementTest, TextRectanglesByAlignmentAndTrim) {
  const gdi::LOGFONTA logFont = testFont();
  const gdi::HFONT font = gdi::CreateFontIndirectA(&logFont);
  const gdi::HFONT previous = gdi::SelectObject(m_recording.dc(), font);
  // With top alignment at y 100 the cell runs from 100 to 200, and the rectangle is 121 to 199: 21
  // off the top and 1 off the bottom. Bottom alignment puts the cell at 0 to 100, giving 21 to 99;
  // the baseline puts it at 20 to 120, giving 41 to 119. Trim 0 takes one more pixel off the top
  // and the bottom, 122 to 198. The width stays 60 and is only shifted by the alignment.
  const struct {
    gdi::UINT alignment;
    int trim;
    LabelRect rect;
  } cases[] = {
      {gdi::TA_LEFT | gdi::TA_TOP, 1, {100, 121, 160, 199}},
      {gdi::TA_CENTER | gdi::TA_TOP, 1, {70, 121, 130, 199}},
      {gdi::TA_RIGHT | gdi::TA_TOP, 1, {40, 121, 100, 199}},
      {gdi::TA_LEFT | gdi::TA_BOTTOM, 1, {100, 21, 160, 99}},
      {gdi::TA_LEFT | gdi::TA_BASELINE, 1, {100, 41, 160, 119}},
      {gdi::TA_LEFT | gdi::TA_TOP, 0, {100, 122, 160, 198}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Draw_LabelTextRect(100, 100, u"A", m_recording.dc(), 1, c.alignment, c.trim), c.rect)
        << c.alignment << "/" << c.trim;
  // With no characters the rectangle shrinks to the anchor point itself.
  EXPECT_EQ(Draw_LabelTextRect(100, 100, u"A", m_recording.dc(), 0, 0, 1), (LabelRect{100, 100, 100, 100}));
  // The font has to leave the device context before it can be deleted.
  gdi::SelectObject(m_recording.dc(), previous);
  gdi::DeleteObject(font);
}

TEST_F(LabelPlacementTest, TheOlderOfTwoCollidingPointLabelsMovesBelowOrIsDropped) {
  const LabelRect window{0, 0, 800, 800};
  LabelPlacement* placement = Draw_LabelCreatePlacement(&window);
  ASSERT_NE(placement, nullptr);
  LabelTextRecord record;
  record.colour = 0x02000000;
  record.alignment = gdi::TA_LEFT | gdi::TA_TOP;
  const DrawPoint at[] = {{100, 100}};
  const DrawPoint outside[] = {{900, 900}};
  Draw_LabelAddOnPoints(placement, at, 1, 0, 0, u"A", 1, record, testFont());        // oldest
  // This label starts at (900, 900), outside the window that forms the tree's root, so it gives no
  // output, and the draw still returns 0.
  Draw_LabelAddOnPoints(placement, outside, 1, 0, 0, u"A", 1, record, testFont());
  Draw_LabelAddOnPoints(placement, at, 1, 0, 0, u"A", 1, record, testFont());        // newest
  EXPECT_EQ(Draw_LabelDrawAllWith(placement, &m_context, Draw_LabelHalo(0, 0, &m_context)), 0);
  auto outputs = m_recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 2u);
  EXPECT_EQ(outputs[0].points.at(0).y, 100);
  // Just below the newer one's rectangle (121 to 199): its own top (121) at 200.
  EXPECT_EQ(outputs[1].points.at(0).y, 100 + (200 - 121));
  Draw_LabelFreePlacement(placement);

  // A label in the way below: the older one is dropped.
  m_recording.clear();
  placement = Draw_LabelCreatePlacement(&window);
  // The label at y 190 covers 211 to 289. The oldest, moved below the newest, would cover 200 to
  // 278 and hit it; no second move is tried, so it is dropped.
  const DrawPoint below[] = {{100, 190}};
  Draw_LabelAddOnPoints(placement, at, 1, 0, 0, u"A", 1, record, testFont());
  Draw_LabelAddOnPoints(placement, below, 1, 0, 0, u"A", 1, record, testFont());
  Draw_LabelAddOnPoints(placement, at, 1, 0, 0, u"A", 1, record, testFont());
  Draw_LabelDrawAllWith(placement, &m_context, Draw_LabelHalo(0, 0, &m_context));
  outputs = m_recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 2u);  // the newest, the one below; the oldest would land on the one below
  EXPECT_EQ(outputs[0].points.at(0).y, 100);
  EXPECT_EQ(outputs[1].points.at(0).y, 190);
  Draw_LabelFreePlacement(placement);
  // A null placement is accepted and counts as success.
  EXPECT_EQ(Draw_LabelDrawAllWith(nullptr, &m_context, Draw_LabelHalo(0, 0, &m_context)), 0);
}

TEST_F(LabelPlacementTest, LineLabelsTakeTheLongestFreeStretch) {
  LabelPlacement* placement = Draw_LabelCreatePlacement(nullptr);
  ASSERT_NE(placement, nullptr);
  LabelTextRecord record;
  record.alignment = gdi::TA_CENTER | gdi::TA_BASELINE;
  gdi::LOGFONTA small = kwtest::gdi::fontOf(kwtest::gdi::kTestFace, -10);
  // A placed label over x 100 to 200 of the line.
  Draw_LabelTreeInsert({100, 380, 200, 420}, &placement->tree.root);
  // The blocker cuts this line into x 0 to 100 and x 200 to 700. The second stretch is longer, and
  // with centred alignment the text is output at its middle, 450.
  const DrawPoint line[] = {{0, 400}, {700, 400}};
  Draw_LabelAddAlongLine(placement, line, 2, 1, 1, LabelAlongLine{}, u"AAA", 3, record, small);
  Draw_LabelDrawAllWith(placement, &m_context, Draw_LabelHalo(0, 0, &m_context));
  const auto outputs = m_recording.named("TextOutW");
  ASSERT_EQ(outputs.size(), 1u);  // one piece on a level stretch
  EXPECT_EQ(outputs[0].points.at(0).x, (200 + 700) / 2);
  Draw_LabelFreePlacement(placement);

  // Covered from end to end: no text.
  m_recording.clear();
  placement = Draw_LabelCreatePlacement(nullptr);
  Draw_LabelTreeInsert({-10, 380, 710, 420}, &placement->tree.root);
  Draw_LabelAddAlongLine(placement, line, 2, 1, 1, LabelAlongLine{}, u"AAA", 3, record, small);
  Draw_LabelDrawAllWith(placement, &m_context, Draw_LabelHalo(0, 0, &m_context));
  EXPECT_TRUE(m_recording.named("TextOutW").empty());
  Draw_LabelFreePlacement(placement);
}

TEST_F(LabelPlacementTest, PlacedLabelsTakeTheHaloOfTheContextsView) {
  LabelTextRecord record;
  record.colour = 0x020000FF;  // direct blue
  record.alignment = gdi::TA_LEFT | gdi::TA_TOP;
  const DrawPoint at[] = {{100, 100}};
  struct Case {
    bool withView;
    std::uint32_t flags;
    // Nine means eight halo copies and the text itself; one means the text alone.
    std::size_t outputs;  // texts output for the one label
  };
  const Case cases[] = {
      {false, DRAW_VIEW_HALO_A, 1},
      {true, 0, 1},
      {true, DRAW_VIEW_HALO_A, 9},
      {true, DRAW_VIEW_HALO_B, 1},  // the halo of the other kind of text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.withView << ", flags " << c.flags);
    ZizEdovive view;
    view.drawSettings.flags = c.flags;
    view.drawSettings.labelValue = 0x02FFFF00;  // direct cyan halo
    // The flags are set in the view even when the context does not get it, so the first case shows
    // that without a view there is no halo.
    m_context.view = c.withView ? &view : nullptr;
    m_recording.clear();
    LabelPlacement* placement = Draw_LabelCreatePlacement(nullptr);
    Draw_LabelAddOnPoints(placement, at, 1, 0, 0, u"A", 1, record, testFont());
    EXPECT_EQ(Draw_LabelDrawAll(placement, &m_context), 0);
    Draw_LabelFreePlacement(placement);
    const auto outputs = m_recording.named("TextOutW");
    ASSERT_EQ(outputs.size(), c.outputs);
    // The halo copies must come before the text, or they would cover it. The loop stops one short
    // of the end, so a label without halo has nothing to check here; the last output is the text
    // at its unshifted place.
    for (std::size_t i = 0; i + 1 < outputs.size(); ++i) EXPECT_EQ(outputs[i].textColour, 0xFFFF00u) << i;
    EXPECT_EQ(outputs.back().textColour, 0x0000FFu);
    EXPECT_EQ(outputs.back().points.at(0).x, 100);
  }
  // The view lived only inside the loop body, so the context must not keep pointing to it.
  m_context.view = nullptr;
  EXPECT_EQ(Draw_LabelDrawAll(nullptr, &m_context), 0);
}

TEST(LabelHalo, NineCopiesWhenTheViewAsks) {
  const TextEffects none = Draw_LabelHalo(0, 5, nullptr);
  EXPECT_EQ(none.copyCount, 1);
  // Flag A gives nine copies and sets switchA to -1, leaving switchB at 0; flag B sets switchB
  // instead. No context is needed here, as flags and colour come in as arguments.
  const TextEffects a = Draw_LabelHalo(DRAW_VIEW_HALO_A, 5, nullptr);
  EXPECT_EQ(a.copyCount, 9);
  EXPECT_EQ(a.switchA, -1);
  EXPECT_EQ(a.switchB, 0);
  EXPECT_EQ(a.haloColour, 5u);
  EXPECT_EQ(a.offsets[8].x, -1);
  EXPECT_EQ(Draw_LabelHalo(DRAW_VIEW_HALO_B, 0, nullptr).switchB, -1);
}

}  // namespace
