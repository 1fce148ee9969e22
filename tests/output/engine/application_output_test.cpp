/*
 * Checks how the output engine works with the application around it, which a fake document plays
 * by supplying settings, transforms and script answers and recording what it is asked to do. The
 * engine asks the document at each call, so the tests change the document between calls and expect
 * new answers from the same engine. Drawing tests pass features to a logging drawer and read from
 * the log which kind of drawing was chosen. The last group checks the change callbacks, which
 * reach the document through a global registration and act only on the active chart.
 */
#include "output/engine/application_output.h"
#include "output/engine/paper_changes.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "chart/model/feature_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "tests/output/engine/engine_fixture.h"
#include "tests/output/engine/fake_document.h"

namespace {

namespace gdi = platform::gdi;
using output::ApplicationOutput;
using output::PointD;
using output::UserDrawValue;

using output::test::FakeDocument;

TEST(ApplicationOutputSettings, StartValuesAreReadAtEachCall) {
  FakeDocument document;
  ApplicationOutput engine(&document, nullptr);
  // These are the values the engine answers with before the test stores any setting.
  EXPECT_EQ(engine.GetShowMode(), 31);
  EXPECT_EQ(engine.GetSymbolMaskMarginX(), 20);
  EXPECT_EQ(engine.GetSymbolMaskMarginY(), 20);
  EXPECT_EQ(engine.GetTextMaskMarginX(), 30);
  EXPECT_EQ(engine.GetTextMaskMarginY(), 30);
  EXPECT_EQ(engine.UseMasks(), 0);
  EXPECT_EQ(engine.IsWysiwyg(), 0);
  EXPECT_EQ(engine.IsWarnOnDraw(), 0);
  EXPECT_EQ(engine.IsDrawOutline(), 0);
  EXPECT_EQ(engine.IsDrawFullString(), 0);
  EXPECT_EQ(engine.GetSpatialColor(), 0x0080FFu);
  EXPECT_EQ(engine.GetEditColor(), 0x0000FFu);
  // The engine already exists when these settings are stored, so the new answers show that it
  // keeps no copy from its construction.
  document.settings["PCShowMode"] = 5;
  document.settings["MasquerBorder"] = 1;
  EXPECT_EQ(engine.GetShowMode(), 5);
  EXPECT_EQ(engine.ShowMaskBorders(), 1);
  // The stored border setting is still 1, but a raster rendering overrides it.
  document.raster = true;
  EXPECT_EQ(engine.ShowMaskBorders(), 0) << "mask outlines never go into raster renderings";
  gdi::RECT rect;
  engine.GetVisibleRect(&rect);
  EXPECT_EQ(rect, (gdi::RECT{0, 0, 640, 480})) << "no chart view";
  document.view = gdi::RECT{0, 0, 300, 200};
  engine.GetVisibleRect(&rect);
  EXPECT_EQ(rect, (gdi::RECT{0, 0, 300, 200}));
}

TEST(ApplicationOutputSettings, TransformsAndHighlightsComeFromTheDocument) {
  FakeDocument document;
  // No chart lies behind this address. It serves as an identity to compare and to pass on, so the
  // engine calls made in this test must not read through it.
  _chart_* chart = reinterpret_cast<_chart_*>(0x10);
  ApplicationOutput engine(&document, chart);
  PointD out;
  ASSERT_EQ(engine.ChartToView(PointD{3, 4}, &out), 1);
  // The fake document doubles coordinates on the way to the view, so (3,4) becomes (6,8) and the
  // reverse call brings it back.
  EXPECT_EQ(out, (PointD{6, 8}));
  ASSERT_EQ(engine.ViewToChart(PointD{6, 8}, &out), 1);
  EXPECT_EQ(out, (PointD{3, 4}));
  engine.BeginViewTransform();
  engine.EndViewTransform();
  // Beginning the transform hands the engine's chart to the document once, and ending it takes it
  // off once. The two calls have to stay paired.
  EXPECT_EQ(document.pushes, (std::vector<_chart_*>{chart}));
  EXPECT_EQ(document.pops, 1);
  EXPECT_EQ(engine.GetHighlight(3), -1) << "not the active chart";
  // Highlights belong to the active chart. Once the engine's chart is active, row 3 has a colour,
  // while row 4 still answers -1 for no highlight.
  document.active = chart;
  EXPECT_EQ(engine.GetHighlight(3), 0x00FF00);
  EXPECT_EQ(engine.GetHighlight(4), -1);
  engine.WriteMessage("*** line #1: no color");
  EXPECT_EQ(document.messages, (std::vector<std::string>{"*** line #1: no color"}));
}

TEST(ApplicationOutputSettings, UserProceduresRunAsScriptFunctions) {
  FakeDocument document;
  ApplicationOutput engine(&document, nullptr);
  char text[1024] = "untouched";
  document.host = false;
  // An answer of 1 lets the normal drawing go on and 0 stops it. A missing script host gives 1,
  // whereas a host whose call fails gives 0.
  EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 6, -1, nullptr, "proc", text), 1);
  EXPECT_TRUE(document.calls.empty()) << "no host: draw as usual without a call";
  document.host = true;
  EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 6, -1, nullptr, "proc", text), 0) << "a failed call";
  EXPECT_EQ(document.calls, (std::vector<std::string>{"proc*3 7 -1"}));
  // A text result is copied into the buffer and answers 1. Without a buffer the text is taken as
  // the answer itself, so "0" gives 0. A numeric result leaves the buffer alone and is reduced to
  // 0 or 1, so 2 gives 1.
  const struct {
    UserDrawValue value;
    bool buffer;
    int answer;
    std::string text;
  } cases[] = {
      {{true, "#w5", 0}, true, 1, "#w5"},
      {{true, "0", 0}, false, 0, "untouched"},
      {{false, "", 0}, true, 0, "untouched"},
      {{false, "", 2}, true, 1, "untouched"},
  };
  for (const auto& c : cases) {
    // The buffer is refilled for each case. Otherwise the "#w5" written by the first one would
    // still be there when a later case expects no write.
    std::snprintf(text, sizeof text, "untouched");
    document.answer = c.value;
    EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 0, 5, nullptr, "proc", c.buffer ? text : nullptr), c.answer);
    EXPECT_EQ(std::string(text), c.text);
  }
  // Long names and long results.
  std::string longName;
  longName.append(300, 'p');
  document.answer = UserDrawValue{true, std::string().append(2000, 'x'), 0};
  EXPECT_EQ(engine.CallUserDraw(nullptr, nullptr, 0, 5, nullptr, longName.c_str(), text), 1);
  // The result of 2000 characters is cut to the 1024 byte buffer, which leaves 1023 characters and
  // the terminating zero.
  EXPECT_EQ(std::string(text).size(), 1023u);
  // The name must arrive uncut: 300 characters plus the two of "*3" make the 302 compared here.
  EXPECT_EQ(document.calls.back().substr(0, 302), longName + "*3");
}

}  // namespace

namespace {

// Adds an optional dictionary to the engine fixture for the test that compiles its own.
class DispatchTest : public output::test::EngineTest {
 protected:
  void TearDown() override {
    // The base class cleans up first, because the dictionary may have been added to the chart's
    // feature table and has to stay open as long as that table can use it.
    EngineTest::TearDown();
    if (m_dictionary) Dict_Close(m_dictionary);
  }
  // Owned by the fixture once a test sets it, and null in tests that need no extra dictionary.
  DictHandle* m_dictionary = nullptr;
};

// A class that has no drawer of its own is drawn according to its geometry and the attributes it
// carries. The drawer logs one entry for each drawing, starting with the kind, so the log shows
// which branch DrawFeature took.
TEST_F(DispatchTest, ClassesWithoutDrawerDrawByTheirGeometryAndAttributes) {
  FakeDocument document;
  ApplicationOutput engine(&document, m_chart);
  std::vector<std::string> log;
  output::test::LoggingDrawer drawer(&engine, &log);
  DrawDevice device;
  DrawContext context;
  context.device = &device;
  auto build = builder();
  // Makes a point feature of such a class with the given attributes. The label gets a text and the
  // other attributes the number 10, since the choice under test depends on which attributes are
  // present.
  const auto point = [&](std::vector<std::int16_t> codes) {
    const std::int32_t row = build.pointFeature(static_cast<std::uint16_t>(output::kClassFirstUndrawn), build.node(5, 5));
    for (const std::int16_t code : codes) {
      if (code == output::kAttrLabelText) {
        build.setText(row, code, "text");
      } else {
        build.setDouble(row, code, 10);
      }
    }
    return row;
  };
  // The order of precedence shows in the overlap: radius and both angles make a sector, but adding
  // a label turns the same feature into a string. An end angle without a radius is not enough for
  // a sector and falls back to a symbol, and a radius alone gives a bearing line.
  const struct {
    std::vector<std::int16_t> codes;
    std::string kind;
  } cases[] = {
      {{output::kAttrRadiusOfBearingLineOrSector, output::kAttrStartAngle, output::kAttrEndAngle}, "sector"},
      {{output::kAttrRadiusOfBearingLineOrSector, output::kAttrStartAngle, output::kAttrEndAngle,
        output::kAttrLabelText},
       "string"},
      {{output::kAttrEndAngle}, "symbol"},
      {{output::kAttrRadiusOfBearingLineOrSector}, "bline"},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(engine.DrawFeature(&context, m_chart, featureAt(point(c.codes)), -1, &drawer), 0);
    ASSERT_EQ(log.size(), 1u);
    // Only the word before the first space is compared, as the rest of the entry holds details of
    // the drawing.
    EXPECT_EQ(log[0].substr(0, log[0].find(' ')), c.kind);
  }
  const std::int32_t edge = build.edge(build.node(0, 0), build.node(10, 0));
  const std::int32_t text = build.lineFeature(static_cast<std::uint16_t>(output::kClassFirstUndrawn + 1), build.line({edge}));
  build.setText(text, output::kAttrLabelText, "along");
  log.clear();
  engine.DrawFeature(&context, m_chart, featureAt(text), -1, &drawer);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].substr(0, 6), "string");
  // This feature refers directly to an edge instead of to a line built from it. DrawFeature
  // returns 0 for it, so drawing nothing does not count as an error.
  const std::int32_t onEdge = build.feature(static_cast<std::uint16_t>(output::kClassFirstUndrawn), chMakeRef(edge, kChKindEdge));
  log.clear();
  EXPECT_EQ(engine.DrawFeature(&context, m_chart, featureAt(onEdge), -1, &drawer), 0);
  EXPECT_TRUE(log.empty()) << "other kinds draw nothing";
  // A faulting drawer is caught.
  drawer.throwingRows = {text};
  // The same text feature was drawn without trouble above. Now the drawer throws on its row, and
  // DrawFeature turns the exception into a return value of 1 instead of letting it reach the
  // caller.
  EXPECT_EQ(engine.DrawFeature(&context, m_chart, featureAt(text), -1, &drawer), 1);
}

// A dictionary whose DRAWN class has the presentation attribute list
// ("group_D") and whose PLAIN class has not.
const char* const kPresentationDictionary = R"(
int4 version 7001;
string title "present";
idcode ListOfAllObjects { DRAWN PLAIN };
idcode ListOfAllAttributes { OBJNAM };
DRAWN { uint2 dx90code 7001; string geo; idcode group_D { OBJNAM }; }
PLAIN { uint2 dx90code 7002; string geo; idcode group_S { OBJNAM }; }
OBJNAM { uint2 dx90code 116; byte type 8; }
)";

TEST_F(DispatchTest, PreparingAChartShowsTheWaitCursorButNotForTheEditOverlay) {
  FakeDocument document;
  ApplicationOutput engine(&document, m_chart);
  engine.PrepareDrawList(nullptr, 2000);
  // The cursor is switched on before the work and off again after it, in that order.
  EXPECT_EQ(document.cursor, (std::vector<bool>{true, false}));
  document.cursor.clear();
  document.edit = m_chart;
  engine.PrepareDrawList(nullptr, 2003);
  EXPECT_TRUE(document.cursor.empty()) << "the edit chart is not prepared after a change";
  // No overlay chart is set yet, so this call has nothing to prepare.
  engine.PrepareDrawList(nullptr, 2004);
  EXPECT_TRUE(document.cursor.empty()) << "2004 prepares the overlay chart only";
  // The overlay chart with masks in use: every mask attribute is recomputed
  // (here polygons left over from a removed mask kind go).
  auto build = builder();
  const std::int32_t row = build.pointFeature(output::kClassSymbol, build.node(10, 10));
  // The feature has mask polygons but no mask kind, so recomputing its masks has to remove them.
  // Their presence therefore tells whether a recomputation took place.
  build.setText(row, output::kAttrMaskPolygons, "1 4 -5 -5 5 -5 5 5 -5 5 ");
  document.overlay = m_chart;
  engine.PrepareDrawList(nullptr, 2004);
  EXPECT_TRUE(output::FindFeatureAttr(featureAt(row), output::kAttrMaskPolygons)) << "masks not in use";
  // The setting is the only change between the two calls, so the polygons disappear because masks
  // are now in use.
  document.settings["UseMasquer"] = 1;
  engine.PrepareDrawList(nullptr, 2004);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(row), output::kAttrMaskPolygons));
  EXPECT_TRUE(document.cursor.empty()) << "the overlay is quick";
}

// Collecting features takes those whose class has the presentation attribute list, in row order. A
// presentation set narrows this further, but only while the engine's chart is the active one.
TEST_F(DispatchTest, CandidatesFollowTheQueriedPresentationSet) {
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(kPresentationDictionary, error);
  ASSERT_NE(tree, nullptr) << error;
  std::snprintf(tree->title, sizeof tree->title, "%s", "present");
  int code = 0;
  // The handle goes into the member at once, so TearDown closes it even if a later assertion ends
  // the test early.
  DictHandle* dictionary = m_dictionary = Dict_OpenTree(tree, &code);
  ASSERT_NE(dictionary, nullptr);
  // The dictionary has to be known to the feature table before the builder adds features of its
  // classes 7001 and 7002.
  ASSERT_GE(ch_AddChartDictionary(m_chart->featureTable, dictionary), 0);
  FakeDocument document;
  ApplicationOutput engine(&document, m_chart);
  export_kit::ChartBuilder build(m_chart, dictionary);
  const std::int32_t a = build.pointFeature(7001, build.node(1, 1));
  // This feature lies between the two expected rows and its class lacks the list. Its row number
  // is not kept, because it must not turn up in any result.
  build.pointFeature(7002, build.node(3, 3));
  const std::int32_t b = build.pointFeature(7001, build.node(2, 2));
  std::vector<std::int32_t> rows;
  engine.CollectFeatures(&rows);
  EXPECT_EQ(rows, (std::vector<std::int32_t>{a, b}));
  document.active = m_chart;
  document.presentationSet = std::vector<ChElementRef>{chMakeRef(b, 0)};
  rows.clear();
  engine.CollectFeatures(&rows);
  EXPECT_EQ(rows, (std::vector<std::int32_t>{b}));
  // The document still holds the set with b alone, yet both presentable features come back because
  // the set is ignored for a chart that is not active.
  document.active = nullptr;
  rows.clear();
  engine.CollectFeatures(&rows);
  EXPECT_EQ(rows.size(), 2u) << "not the active chart: every presentable feature";
}

}  // namespace

namespace {

// The change callbacks are plain functions that find their document through a global registration.
// Each test installs what it needs, and the fixture takes it out again so that nothing carries
// over to the next test.
class PaperChangeTest : public output::test::EngineTest {
 protected:
  // The fake document is local to the test body and already gone when this runs. The callback and
  // the registration are therefore cleared before the chart is torn down, so that no late change
  // can reach a dead document.
  void TearDown() override {
    ch_SetFeatureCallback(m_previous);
    output::SetPaperChangeDocument(nullptr);
    EngineTest::TearDown();
  }
  ChFeatureCallback m_previous = nullptr;
};

TEST_F(PaperChangeTest, ChangesOfTheActiveChartKeepDerivedAttributesCurrent) {
  FakeDocument document;
  output::SetPaperChangeDocument(&document);
  auto build = builder();
  const std::int32_t row = build.pointFeature(output::kClassTextObject, build.node(5, 5));
  build.setText(row, output::kAttrFontName, "DejaVu Sans");
  // The callback is installed after the feature and its font name are in place, so the building
  // steps do not trigger it.
  m_previous = ch_SetFeatureCallback(output::OnPaperFeatureChanged);
  // Not the active chart: nothing happens.
  build.setWideText(row, output::kAttrLabelText, u"Harbour");
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(row), output::kAttrTextInDisplayOrder));
  document.active = m_chart;
  build.setWideText(row, output::kAttrLabelText, u"\u05E9\u05DC\u05D5\u05DD");
  // The Hebrew word is stored in reading order and shown from right to left, so the derived text
  // holds the same four letters reversed.
  EXPECT_EQ(output::AttrWideText(output::FindFeatureAttr(featureAt(row), output::kAttrTextInDisplayOrder)),
            u"\u05DD\u05D5\u05DC\u05E9");
  // A feature being deleted is forgotten by the document.
  output::OnPaperFeatureChanged(m_chart->featureTable, row, 2);
  EXPECT_EQ(document.forgotten, (std::vector<std::int32_t>{row}));
  // Setting a callback returns the one it replaces, which proves that the tested function was
  // still installed up to here.
  EXPECT_EQ(ch_SetFeatureCallback(m_previous), &output::OnPaperFeatureChanged) << "the callback is restored";
  m_previous = nullptr;
}

// The edge carries no feature itself. The refresh has to go from the edge to the line built on it
// and from there to the text feature that uses the line.
TEST_F(PaperChangeTest, AChangedEdgeRefreshesTheMasksOfTheFeaturesOnIt) {
  FakeDocument document;
  output::SetPaperChangeDocument(&document);
  auto build = builder();
  const std::int32_t edge = build.edge(build.node(0, 0), build.node(1000, 0));
  const std::int32_t row = build.lineFeature(output::kClassTextObject, build.line({edge}));
  // Polygons left over from a mask kind since removed: a refresh drops them.
  build.setText(row, output::kAttrMaskPolygons, "1 4 -5 -5 5 -5 5 5 -5 5 ");
  // Looks the attribute up anew at each call, since the refresh under test may remove it.
  const auto hasPolygons = [&] {
    return static_cast<bool>(output::FindFeatureAttr(featureAt(row), output::kAttrMaskPolygons));
  };
  output::OnPaperTopologyChanged(&m_chart->topology, kChKindEdge, edge, 0);
  EXPECT_TRUE(hasPolygons()) << "not the active chart";
  document.active = m_chart;
  // Event 1 stands for a created and -1 for a deleted element, while 0 reports a change of an
  // existing one. Only the last kind leads to a refresh, and only in the active chart.
  for (const int event : {1, -1}) {
    output::OnPaperTopologyChanged(&m_chart->topology, kChKindEdge, edge, event);
    EXPECT_TRUE(hasPolygons()) << "created or deleted elements carry no features: " << event;
  }
  output::OnPaperTopologyChanged(&m_chart->topology, kChKindEdge, edge, 0);
  EXPECT_FALSE(hasPolygons());
}

namespace paper_change_count {
// A global counter is needed because the callback is a plain function pointer and has no argument
// for a test's own data.
int calls = 0;
// Counts the call and then passes it on, so the derived attribute is really computed while the
// calls are observed.
void counted(ChFeatureTable* table, std::int32_t row, std::uint32_t operation) {
  ++calls;
  output::OnPaperFeatureChanged(table, row, operation);
}
}  // namespace paper_change_count

// Writing the label calls the callback, which in turn writes the display text to the same feature.
// If that second write called the callback too, the count would exceed 1 and each recomputation
// could set off another.
TEST_F(PaperChangeTest, RecomputingADerivedAttributeDoesNotCallTheCallbackAgain) {
  FakeDocument document;
  document.active = m_chart;
  output::SetPaperChangeDocument(&document);
  auto build = builder();
  const std::int32_t row = build.pointFeature(output::kClassTextObject, build.node(5, 5));
  build.setText(row, output::kAttrFontName, "DejaVu Sans");
  m_previous = ch_SetFeatureCallback(paper_change_count::counted);
  // Counting starts right before the single label change, so the expected 1 belongs to that write
  // alone.
  paper_change_count::calls = 0;
  build.setWideText(row, output::kAttrLabelText, u"Quay");
  EXPECT_TRUE(output::FindFeatureAttr(featureAt(row), output::kAttrTextInDisplayOrder))
      << "the shaped text was written";
  EXPECT_EQ(paper_change_count::calls, 1) << "writing it called no callback";
}

}  // namespace
