/*
 * Checks how PCDrawer draws symbols, both from chart features and by name as previews. Most tests
 * draw a feature through CharProbe, which stores each character with its place, angle and colour
 * instead of rendering it, while SymbolEngine scripts the show mode and the user procedures. The
 * later tests use the real drawer on a recording device context, to check text alignment, to run
 * through a whole shipped library and to compare a picture. The symbol library comes from the base
 * fixture or is opened by the test itself, which then has to close it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "output/core/pc_codes.h"
#include "platform/gdi/device_context.h"
#include "platform/gdi/objects.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "tests/common/test_paths.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/platform/gdi/support/test_font.h"

namespace {

namespace gdi = platform::gdi;
using output::PCDrawer;
using output::PointD;
using output::StringBorders;
using output::test::EngineTest;
using output::test::LibraryEngineTest;
using output::test::ScriptedEngine;

// One character as it reached the drawer, after turning, mirroring and the choice of colour. An
// rgb of -2 marks a call without a colour, which keeps it apart from the -1 used for no forced
// colour.
struct DrawnChar {
  std::string face;
  double height, angle;
  int flags;
  PointD position;
  std::int32_t rgb;
  char16_t character;
};

// A drawer that notes the characters of symbols instead of drawing them.
class CharProbe : public PCDrawer {
 public:
  using PCDrawer::PCDrawer;
  // Answers 0 for one chosen face, which lets a test run the path of a font that cannot be created
  // without depending on the fonts installed. Failed characters are not noted.
  int DrawCharAt(gdi::HDC, const char* face, double height, double angle, int, double, int flags,
                 const PointD& position, const GraphColour* colour, char16_t character, StringBorders*) override {
    if (std::string(face) == brokenFace) return 0;
    drawn.push_back(DrawnChar{face, height, angle, flags, position, colour ? colour->rgb : -2, character});
    return 1;
  }
  std::vector<DrawnChar> drawn;
  std::string brokenFace = "Broken";
};

// Answers from plain fields, so a test can change the mode or the procedure's answer between
// draws. The default mode of 255 shows everything these tests draw, and the default answer of 1
// lets the drawing go on.
class SymbolEngine : public ScriptedEngine {
 public:
  using ScriptedEngine::ScriptedEngine;
  int GetShowMode() override { return showMode; }
  int CallUserDraw(gdi::HDC, _chart_*, std::int32_t, int, PCDrawer*, const char* procedure, char* text) override {
    procedures.emplace_back(procedure);
    if (text && !replacement.empty()) std::snprintf(text, 1024, "%s", replacement.c_str());
    return answer;
  }
  int showMode = 255;
  std::vector<std::string> procedures;
  std::string replacement;
  int answer = 1;
};

class SymbolTest : public LibraryEngineTest {
 protected:
  // A null name or colour leaves the attribute off, which is how the fallback to the class's own
  // symbol is reached. Each call adds another feature at (100, 50).
  std::int32_t symbol(const char* name, const char* colour = nullptr) {
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassSymbol, build.node(100, 50));
    if (name) build.setText(row, output::kAttrDrawingStyle, name);
    if (colour) build.setText(row, output::kAttrColour, colour);
    return row;
  }
  int draw(PCDrawer& drawer, std::int32_t row, int colour = -1) {
    return drawer.DrawSymbol(m_recording.dc(), m_chart, featureAt(row), colour, nullptr);
  }

  kwtest::gdi::RecordingDC m_recording{200, 100};
};

TEST_F(SymbolTest, TheShowModeOrAForcedColourDecides) {
  SymbolEngine engine(m_chart);
  CharProbe drawer(&engine);
  const std::int32_t row = symbol("dot");
  // Clears the lowest bit of the mode, the one that lets symbols through.
  engine.showMode = 255 & ~1;
  draw(drawer, row);
  EXPECT_TRUE(drawer.drawn.empty());
  // A forced colour does two things: it draws the symbol although the mode hides it, and it
  // replaces the symbol's own colour.
  draw(drawer, row, 0x0000FF);
  ASSERT_EQ(drawer.drawn.size(), 1u);
  EXPECT_EQ(drawer.drawn[0].rgb, 0x0000FF);
  EXPECT_EQ(drawer.drawn[0].character, u'!');
  EXPECT_EQ(drawer.drawn[0].position, (PointD{100, 50}));
}

// Each case gives the angle and place at which the parts must arrive, starting from the feature's
// node at (100, 50).
TEST_F(SymbolTest, PartsAreTurnedMirroredAndSkippedWhenTooSmall) {
  SymbolEngine engine(m_chart);
  CharProbe drawer(&engine);
  // The first angle is 360 - (90 + 30) = 240, from the feature's orientation and the part's own.
  // Mirroring turns an x offset of 5 into -5, hence 95 instead of 105. In the last case the part
  // of size 0.01 is dropped and the other one still lands at 107.
  const struct {
    const char* name;
    std::optional<double> orientation;  // attribute 117
    bool mirrored;
    std::vector<double> angles;
    std::vector<PointD> positions;
  } cases[] = {
      {"#fArial:10 s65 o30", 90, false, {240}, {{100, 50}}},
      {"#fArial:10 s65 x5", std::nullopt, true, {0}, {{95, 50}}},
      {"#fArial:10 s65 x5", std::nullopt, false, {0}, {{105, 50}}},
      {"##fArial:10 s65 z0.01#fArial:10 s66 x7", std::nullopt, false, {0}, {{107, 50}}},
  };
  for (const auto& c : cases) {
    const std::int32_t row = symbol(c.name);
    if (c.orientation) builder().setDouble(row, output::kAttrOrientation, *c.orientation);
    if (c.mirrored) builder().setByte(row, output::kAttrMirrorFlagOfSymbol, 1);
    drawer.drawn.clear();
    draw(drawer, row);
    std::vector<double> angles;
    std::vector<PointD> positions;
    for (const DrawnChar& d : drawer.drawn) {
      angles.push_back(d.angle);
      positions.push_back(d.position);
    }
    EXPECT_EQ(angles, c.angles) << c.name;
    EXPECT_EQ(positions, c.positions) << c.name;
  }
  EXPECT_TRUE(engine.messages.empty());
}

TEST_F(SymbolTest, OnlyTheAliasedPartTakesTheFeaturesColour) {
  SymbolEngine engine(m_chart);
  CharProbe drawer(&engine);
  // Draws a new feature with the given name and colour and returns the colours in the order of the
  // parts. The list is emptied first, so results of separate calls do not mix.
  const auto colours = [&](const char* name, const char* colour) {
    drawer.drawn.clear();
    draw(drawer, symbol(name, colour));
    std::vector<std::int32_t> rgb;
    for (const DrawnChar& d : drawer.drawn) rgb.push_back(d.rgb);
    return rgb;
  };
  const std::int32_t blue = 0xC80000 | 0x5000;  // "blue" of the library: 0, 80, 200
  (void)blue;
  // Both characters of "pair" take the feature's colour, whereas in "beacon" just the second does.
  const std::vector<std::int32_t> pair = colours("pair", "#00FF00");
  EXPECT_EQ(pair, (std::vector<std::int32_t>{0x00FF00, 0x00FF00}));
  const std::vector<std::int32_t> beacon = colours("beacon", "#00FF00");
  ASSERT_EQ(beacon.size(), 2u);
  EXPECT_NE(beacon[0], 0x00FF00) << "the pole keeps its own colour";
  EXPECT_EQ(beacon[1], 0x00FF00);
  // A single line feed as colour stands for the engine's edit colour and also switches the drawer
  // to outline mode.
  const std::vector<std::int32_t> edited = colours("dot", "\n");
  EXPECT_EQ(edited, (std::vector<std::int32_t>{static_cast<std::int32_t>(engine.GetEditColor())}));
  EXPECT_EQ(drawer.outlineMode, 1);
}

TEST_F(SymbolTest, EachProblemHasItsLogLine) {
  SymbolEngine engine(m_chart);
  CharProbe drawer(&engine);
  // The cases fail at successive steps: finding the name, reading the colour, a description
  // without a character, one without a font, and a font that CharProbe refuses to create. Each
  // must give exactly one message.
  const struct {
    const char* name;
    const char* colour;
    const char* line;  // %d: the feature number
  } cases[] = {
      {"nothing here", nullptr, "*** symbol #%d [nothing here]: unknown name"},
      {"dot", "nowhere", "*** symbol #%d [dot]: unknown color 'nowhere'"},
      {"#fArial:10", nullptr, "*** symbol #%d [#fArial:10]: incompleted description"},
      {"#s65", nullptr, "*** symbol #%d [#s65]: unknown font name"},
      {"#fBroken:10 s65", nullptr, "*** symbol #%d [#fBroken:10 s65]: cannot create font Broken"},
  };
  for (const auto& c : cases) {
    const std::int32_t row = symbol(c.name, c.colour);
    engine.messages.clear();
    draw(drawer, row);
    char expected[256];
    std::snprintf(expected, sizeof expected, c.line, row + 1);
    ASSERT_EQ(engine.messages.size(), 1u) << c.name;
    EXPECT_EQ(engine.messages[0], expected);
  }
  // Without a name the class's own symbol is drawn.
  drawer.drawn.clear();
  engine.messages.clear();
  draw(drawer, symbol(nullptr));
  EXPECT_EQ(drawer.drawn.size(), 1u);
  EXPECT_TRUE(engine.messages.empty());
}

// An answer of 0 stops the symbol before any character is drawn; an answer of 1 with a replacement
// draws the new description, whose s66 is the letter B.
TEST_F(SymbolTest, BeforeProceduresSuppressOrReplaceTheSymbol) {
  SymbolEngine engine(m_chart);
  CharProbe drawer(&engine);
  const std::int32_t row = symbol("procsym");
  engine.answer = 0;
  draw(drawer, row);
  EXPECT_EQ(engine.procedures, (std::vector<std::string>{"symproc"}));
  EXPECT_TRUE(drawer.drawn.empty());
  engine.answer = 1;
  engine.replacement = "#fArial:10 s66";
  draw(drawer, row);
  ASSERT_EQ(drawer.drawn.size(), 1u);
  EXPECT_EQ(drawer.drawn[0].character, u'B');
  // Emptied because the two draws before have left their names in it, and the check below is for
  // an empty list.
  engine.procedures.clear();
  StringBorders borders;
  drawer.DrawSymbol(m_recording.dc(), m_chart, featureAt(row), -1, &borders);
  EXPECT_TRUE(engine.procedures.empty()) << "border collection runs no procedure";
}

class SymbolPreviewTest : public kwtest::gdi::TestFaceSuite {};

TEST_F(SymbolPreviewTest, PreviewsWorkAtTheDevicesResolutionWithMappedAlignments) {
  // No chart is needed here, since previews take a library and a name directly.
  ScriptedEngine engine(nullptr);
  PCDrawer drawer(&engine);
  kwtest::gdi::RecordingDC recording(200, 100);
  // At 600 dots per inch one point of 1/72 inch is 600 / 72 = 8.33 units, the value checked after
  // the loop.
  gdi::setLogicalDpi(recording.dc(), 600, 600);
  char message[DICT_ERROR_TEXT_SIZE] = "";
  const std::string path = (kwtest::testDataDir() / "output" / "output_graphlib.shm").string();
  GraphDict_t* library = GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  // The expected flags join a horizontal and a vertical part: ax 1, 2 and 3 give 0, 6 and 2, while
  // ay 8, 6 and 7 give 24, 0 and 8.
  const struct {
    int ax, ay;
    gdi::UINT flags;
  } cases[] = {{1, 8, 0 | 24}, {2, 6, 6 | 0}, {3, 7, 2 | 8}};
  for (const auto& c : cases) {
    recording.clear();
    const std::string name = "#fGdiTestFace:2 s65 ax" + std::to_string(c.ax) + " ay" + std::to_string(c.ay);
    drawer.DrawSymbolAt(recording.dc(), library, name.c_str(), 100, 50);
    const auto texts = recording.named("TextOutW");
    ASSERT_EQ(texts.size(), 1u) << name;
    EXPECT_EQ(texts[0].textAlign, c.flags) << name;
  }
  EXPECT_DOUBLE_EQ(drawer.unitsPerPoint, 8.333333333333334);
  // Carries no check of its own: the call just has to return for a name the library does not know.
  drawer.DrawSymbolAt(recording.dc(), library, "no such symbol", 10, 10);
  GraphDict_Close(library);
}

// Draws each usable symbol both as a feature and as a preview, so an entry that cannot be drawn
// shows up as a log line.
TEST_F(EngineTest, EveryShippedCitySymbolDrawsWithoutALogLine) {
  char message[DICT_ERROR_TEXT_SIZE] = "";
  const std::string path =
      (kwtest::testDataDir().parent_path().parent_path() / "data" / "graphlib" / "GraphLibCity.shm").string();
  GraphDict_t* library = GraphDict_Open(path.c_str(), GRAPHDICT_POINT_SCALE, message);
  ASSERT_NE(library, nullptr) << message;
  SetChartOutputObject(m_chart, library);
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  kwtest::gdi::RecordingDC recording(200, 100);
  const DictTree* tree = GraphDict_Tree(library);
  const DictNode* symbols = nullptr;
  // Looks through the top level for the section by name; a null tree skips the loop and the ASSERT
  // below ends the test.
  for (int i = 0; tree && i < tree->root.count; ++i) {
    const DictNode& section = tree->root.value.child[i];
    if (section.name && std::string(section.name) == "symbols") symbols = &section;
  }
  ASSERT_NE(symbols, nullptr);
  int drawn = 0;
  for (int i = 0; i < symbols->count; ++i) {
    const DictNode& entry = symbols->value.child[i];
    // Text styles of the section (a font, no character) are not symbols.
    if (!entry.name || GraphDict_GetChar(&entry, library, -1) < 1) continue;
    auto build = builder();
    const std::int32_t row = build.pointFeature(output::kClassSymbol, build.node(100, 50));
    build.setText(row, output::kAttrDrawingStyle, entry.name);
    drawer.DrawSymbol(recording.dc(), m_chart, featureAt(row), -1, nullptr);
    drawer.DrawSymbolAt(recording.dc(), library, entry.name, 100, 50);
    ++drawn;
  }
  // Guards against a test that passes because the loop skipped everything.
  EXPECT_GT(drawn, 10);
  // The message is streamed only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(engine.messages.empty()) << engine.messages.front();
  // Detached before closing, so the chart is not left pointing at a closed library.
  SetChartOutputObject(m_chart, nullptr);
  GraphDict_Close(library);
}

}  // namespace

namespace {

TEST_F(SymbolTest, AThreePartSymbolMatchesItsPicture) {
  // The test font is registered for this process alone and removed at the end, so the picture does
  // not depend on installed fonts.
  ASSERT_EQ(gdi::AddFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr), 1);
  ScriptedEngine engine(m_chart);
  PCDrawer drawer(&engine);
  drawer.unitsPerPoint = 2;
  gdi::PatBlt(m_recording.dc(), 0, 0, 200, 100, gdi::WHITENESS);
  const char* const name =
      "##fGdiTestFace:20 s65 rC00000#fGdiTestFace:20 s72 x30 o30 r0000C0#fGdiTestFace:20 s103 y-25 r008000";
  auto build = builder();
  const std::int32_t moved = build.pointFeature(output::kClassSymbol, build.node(40, 60));
  build.setText(moved, output::kAttrDrawingStyle, name);
  // Has the same description as the first feature, but is turned, mirrored and slanted, so the
  // picture shows how the three parts move together.
  const std::int32_t other = build.pointFeature(output::kClassSymbol, build.node(140, 60));
  build.setText(other, output::kAttrDrawingStyle, name);
  build.setDouble(other, output::kAttrOrientation, 20);
  build.setByte(other, output::kAttrMirrorFlagOfSymbol, 1);
  build.setDouble(other, output::kAttrSlant, 15);
  m_chart->topology.xmax = 1;  // a small chart: no visibility test
  drawer.DrawSymbol(m_recording.dc(), m_chart, featureAt(moved), -1, nullptr);
  drawer.DrawSymbol(m_recording.dc(), m_chart, featureAt(other), -1, nullptr);
  EXPECT_TRUE(engine.messages.empty());
  EXPECT_TRUE(kwtest::gdi::matchesGolden(m_recording.image(), "output_three_part_symbol"));
  gdi::RemoveFontResourceExA(kwtest::gdi::testFontPath().string(), gdi::FR_PRIVATE, nullptr);
}

}  // namespace
