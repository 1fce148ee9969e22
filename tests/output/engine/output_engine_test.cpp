/*
 * Checks an output engine from its default answers up to its life inside a chart's handler chain.
 * Attaching gives a chart two things: a handler entry that takes over the engine, and a
 * dictionary, opened from a library file, in a slot of its own. The handler turns numeric codes
 * into a drawing pass, a preparation step, the deletion of the engine or a plain answer. Several
 * cases use a counting engine, so that calls and deletion can be seen from outside, with a context
 * that holds just the parts the case needs.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "chart/model/attr_list.h"
#include "output/core/attr_values.h"
#include "output/core/pc_codes.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/views.h"
#include "support/tool/handler_chain.h"
#include "tests/common/test_paths.h"
#include "tests/output/engine/engine_fixture.h"

namespace {

using output::PCOutputI;
using output::PointD;
using output::test::EngineTest;

// An engine that counts the pass operations the handler runs and tells
// when it is deleted.
class CountingEngine : public PCOutputI {
 public:
  // The flag is written through this pointer during destruction, so it must outlive the engine.
  // Null switches the report off.
  CountingEngine(_chart_* chart, bool* deleted) : PCOutputI(chart), m_deleted(deleted) {}
  ~CountingEngine() override {
    if (m_deleted) *m_deleted = true;
  }
  int DrawChart(DrawContext* context) override {
    ++draws;
    return PCOutputI::DrawChart(context);
  }
  // The base version is not called, so a case sees which codes arrive without a list being
  // prepared.
  void PrepareDrawList(DrawContext*, int code) override { prepareCodes.push_back(code); }
  int IsRasterRendering() override { return raster; }

  int draws = 0;
  std::vector<int> prepareCodes;
  int raster = 0;

 private:
  bool* m_deleted;
};

std::string libraryPath() { return (kwtest::testDataDir() / "output" / "output_graphlib.shm").string(); }

TEST_F(EngineTest, BaseAnswersOfTheInterface) {
  PCOutputI engine(m_chart);
  EXPECT_EQ(engine.UseMasks(), 1);
  EXPECT_EQ(engine.IsWysiwyg(), 1);
  EXPECT_EQ(engine.GetShowMode(), 255);
  EXPECT_EQ(engine.GetSpatialColor(), 0x80FFu);
  EXPECT_EQ(engine.GetEditColor(), 0xFFu);
  EXPECT_EQ(engine.GetSymbolMaskMarginX(), 20);
  EXPECT_EQ(engine.GetSymbolMaskMarginY(), 20);
  EXPECT_EQ(engine.GetTextMaskMarginX(), 30);
  EXPECT_EQ(engine.GetTextMaskMarginY(), 30);
  EXPECT_EQ(engine.IsWarnOnDraw(), 1);
  EXPECT_EQ(engine.GetHighlight(7), -1);
  EXPECT_EQ(engine.AcceptFeature(nullptr, m_chart, 0, -1, nullptr), 1);
  // The buffer starts with known text, so the comparison below shows the base engine answering 1
  // without writing a result.
  char text[16] = "untouched";
  EXPECT_EQ(engine.CallUserDraw(nullptr, m_chart, 0, -1, nullptr, "proc", text), 1);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(engine.IsDrawFullString(), 0);
  EXPECT_EQ(engine.IsRasterRendering(), 0);
  EXPECT_EQ(engine.IsDrawOutline(), 0);
  EXPECT_EQ(engine.ShowMaskBorders(), 0);
  EXPECT_EQ(engine.GetViewRotation(), 0.0);
  EXPECT_EQ(engine.GetActiveChart(), m_chart);
  EXPECT_EQ(engine.BeginViewTransform(), 0);
}

TEST_F(EngineTest, ChartOutputObjectSlotReturnsThePreviousPointer) {
  // The addresses are made up and serve for comparison alone, so nothing here may dereference
  // them. The last call puts null back, which keeps them from outliving the case in the chart.
  auto* first = reinterpret_cast<GraphDict_t*>(0x1000);
  auto* second = reinterpret_cast<GraphDict_t*>(0x2000);
  EXPECT_EQ(SetChartOutputObject(m_chart, first), nullptr);
  EXPECT_EQ(SetChartOutputObject(m_chart, first), first) << "also when the new pointer equals the old";
  EXPECT_EQ(SetChartOutputObject(m_chart, second), first);
  EXPECT_EQ(GetChartOutputObject(m_chart), second);
  EXPECT_EQ(SetChartOutputObject(m_chart, nullptr), second);
}

TEST_F(EngineTest, HandlerCodesRunThePassOperationsAndAnswerByTable) {
  bool deleted = false;
  // Allocated with new because code -2 makes the handler delete the engine.
  auto* engine = new CountingEngine(m_chart, &deleted);
  DrawDevice device;
  DrawContext context;
  context.device = &device;
  // Each row gives the answer for a previous result of 77 and the expected number of calls. Codes
  // 1000, 2000 and 2001 return 77 whether or not they run something, while 1003 answers 0 and runs
  // nothing, so the answer alone does not tell what happened.
  const struct {
    int code;
    int answer;  // with previous result 77
    int draws;
    int prepares;
  } cases[] = {
      {1000, 77, 1, 0}, {2000, 77, 0, 1}, {2003, 77, 0, 1}, {2004, 77, 0, 1}, {1003, 0, 0, 0},
      {1004, 0, 0, 0},  {-1, 0, 0, 0},    {2001, 77, 0, 0}, {5, 77, 0, 0},    {0, 77, 0, 0},
  };
  for (const auto& c : cases) {
    engine->draws = 0;
    engine->prepareCodes.clear();
    EXPECT_EQ(output::PaperChartEngineHandler(&context, engine, c.code, 77, nullptr), c.answer) << c.code;
    EXPECT_EQ(engine->draws, c.draws) << c.code;
    EXPECT_EQ(static_cast<int>(engine->prepareCodes.size()), c.prepares) << c.code;
    if (c.prepares) {
      EXPECT_EQ(engine->prepareCodes.front(), c.code);
    }
  }
  EXPECT_FALSE(deleted);
  // Code -2 deletes the engine and answers 0 instead of 77. The pointer dangles from here on, so
  // this has to be its last use.
  EXPECT_EQ(output::PaperChartEngineHandler(&context, engine, -2, 77, nullptr), 0);
  EXPECT_TRUE(deleted);
}

TEST_F(EngineTest, RasterRenderingRenewsTheGeometryBufferBeforeDrawing) {
  CountingEngine engine(m_chart, nullptr);
  engine.raster = 1;
  DrawDevice device;
  ASSERT_EQ(Draw_PolyBufferInit(&device.polyBuffer), 0);
  DrawPolyBuffer& buffer = device.polyBuffer;
  const std::int32_t points = buffer.pointCapacity;
  const std::int32_t parts = buffer.partCapacity;
  // Stale values that the handler has to clear: both totals must drop to 0, while the capacities
  // noted above stay as they were.
  buffer.pointTotal = 12;
  buffer.partCount = 2;
  for (std::int32_t i = 0; i < parts; ++i) buffer.partSizes[i] = 7;
  DrawContext context;
  context.device = &device;
  EXPECT_EQ(output::PaperChartEngineHandler(&context, &engine, 1000, 5, nullptr), 5);
  EXPECT_EQ(engine.draws, 1);
  EXPECT_NE(buffer.heap, nullptr);
  EXPECT_EQ(buffer.pointCapacity, points);
  EXPECT_EQ(buffer.partCapacity, parts);
  EXPECT_EQ(buffer.pointTotal, 0);
  EXPECT_EQ(buffer.partCount, 0);
  for (std::int32_t i = 0; i < parts; ++i) {
    ASSERT_EQ(buffer.partSizes[i], 0) << "the renewed part array is zero-filled";
  }
  Draw_PolyBufferFree(&buffer);
}

TEST_F(EngineTest, AttachingRegistersTheEngineAndOnlyThenStoresTheDictionary) {
  bool deleted = false;
  ASSERT_EQ(output::AttachOutputEngine(m_chart, libraryPath().c_str(),
                                       std::make_unique<CountingEngine>(m_chart, &deleted)),
            0);
  const ToolChainNode* node = Tool_ChainFind(m_chart->ownChain, output::kPaperOutputEngineName);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->priority, 0);
  EXPECT_EQ(node->handler, &output::PaperChartEngineHandler);
  GraphDict_t* dict = GetChartOutputObject(m_chart);
  ASSERT_NE(dict, nullptr);

  // Attaching again closes the old dictionary and removes the old engine.
  bool secondDeleted = false;
  ASSERT_EQ(output::AttachOutputEngine(m_chart, libraryPath().c_str(),
                                       std::make_unique<CountingEngine>(m_chart, &secondDeleted)),
            0);
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(secondDeleted);
  EXPECT_NE(GetChartOutputObject(m_chart), nullptr);
  EXPECT_EQ(Draw_RemoveChartHandler(m_chart, output::kPaperOutputEngineName), 0);
  EXPECT_TRUE(secondDeleted);
  // The slot is emptied first and the pointer it gives back is closed, so the chart is not left
  // pointing at a closed dictionary.
  GraphDict_Close(SetChartOutputObject(m_chart, nullptr));
}

TEST_F(EngineTest, RefusedRegistrationFreesEngineAndDictionary) {
  bool deleted = false;
  ToolHandlerChain* chain = m_chart->ownChain;
  m_chart->ownChain = nullptr;  // the registration is refused
  const int result = output::AttachOutputEngine(m_chart, libraryPath().c_str(),
                                                std::make_unique<CountingEngine>(m_chart, &deleted));
  // Put back at once: the chain is searched again below, and the fixture's chart must not be left
  // without it.
  m_chart->ownChain = chain;
  EXPECT_NE(result, 0);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(GetChartOutputObject(m_chart), nullptr);

  // The other failure is a library that cannot be opened. The engine has already been handed over,
  // so it must be freed here too, and no handler may stay in the chain.
  deleted = false;
  EXPECT_NE(output::AttachOutputEngine(m_chart, "/nonexistent/library.shm",
                                       std::make_unique<CountingEngine>(m_chart, &deleted)),
            0);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(Tool_ChainFind(m_chart->ownChain, output::kPaperOutputEngineName), nullptr);
}

TEST_F(EngineTest, TransformsArePreparedOnFirstUseInAPass) {
  PCOutputI engine(m_chart);
  PointD out{-1, -1};
  EXPECT_EQ(engine.ChartToView(PointD{10, 20}, &out), 0) << "no view yet";
  EXPECT_EQ(engine.ViewToChart(PointD{10, 20}, &out), 0);

  // A copy of the chart's own projection makes chart and view coordinates the same, so 10, 20 maps
  // to itself. The context holds a pointer to this copy, so later edits to it reach the engine.
  GeodProjection viewProjection = *m_chart->projection;
  DrawDevice device;
  // The negative edge tells truncation from flooring: -200.2 becomes -200, where flooring would
  // give -201.
  device.clipBox = DrawClipBox{0.9, 1.5, 300.7, -200.2};
  DrawContext context;
  context.device = &device;
  context.viewProjection = &viewProjection;
  engine.DrawChart(&context);
  ASSERT_EQ(engine.ChartToView(PointD{10, 20}, &out), 1);
  EXPECT_DOUBLE_EQ(out.x, 10);
  EXPECT_DOUBLE_EQ(out.y, 20);
  ASSERT_EQ(engine.ViewToChart(PointD{30, 40}, &out), 1);
  EXPECT_DOUBLE_EQ(out.x, 30);
  EXPECT_DOUBLE_EQ(out.y, 40);
  platform::gdi::RECT visible;
  engine.GetVisibleRect(&visible);
  EXPECT_EQ(visible, (platform::gdi::RECT{0, 1, 300, -200})) << "truncated toward zero";

  // Within the pass the prepared transform stays; the next pass prepares anew.
  viewProjection.scale *= 2;
  viewProjection.unitsPerMm *= 2;
  ASSERT_EQ(engine.ChartToView(PointD{10, 20}, &out), 1);
  EXPECT_DOUBLE_EQ(out.x, 10);
  // Starts the next pass by hand: the doubled projection now counts, so x no longer maps to 10.
  engine.BeginViewTransform();
  ASSERT_EQ(engine.ChartToView(PointD{10, 20}, &out), 1);
  EXPECT_NE(out.x, 10);
  EXPECT_EQ(engine.GetViewResolution(), viewProjection.unitsPerMm);
}

TEST_F(EngineTest, ReleasingFeatureObjectsRemovesTheAttributeWithoutCountingAChange) {
  auto build = builder();
  const std::int32_t node = build.node(100, 100);
  const std::int32_t image = build.pointFeature(output::kClassImage, node);
  const std::int32_t external = build.pointFeature(output::kClassExternalObject, node);
  // This feature has no object attribute. Its offset must survive, which shows that the release
  // picks by attribute and does not clear whole features.
  const std::int32_t plain = build.pointFeature(output::kClassImage, node);
  // The object attribute's value is eight bytes: a four-byte integer would be read past its end.
  const std::uint8_t handle[8] = {0x34, 0x12, 0, 0, 0, 0, 0, 0}, none[8] = {};
  build.setRaw(image, output::kAttrExternalDrawingObject, handle);
  // A value of zero bytes is still an attribute, and it is expected to go as well.
  build.setRaw(external, output::kAttrExternalDrawingObject, none);
  build.setDouble(plain, output::kAttrOffset1, 5);  // an eight-byte value too
  // Read after the attributes are set, so that just the release itself could move it.
  const std::uint32_t counter = m_chart->featureTable->changeCounter;
  output::ReleaseFeatureObjects(m_chart);
  EXPECT_EQ(m_chart->featureTable->changeCounter, counter);
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(image), output::kAttrExternalDrawingObject));
  EXPECT_FALSE(output::FindFeatureAttr(featureAt(external), output::kAttrExternalDrawingObject));
  EXPECT_TRUE(output::FindFeatureAttr(featureAt(plain), output::kAttrOffset1));
}

TEST_F(EngineTest, AChartWithoutDictionaryStillRunsAPass) {
  bool deleted = false;
  CountingEngine engine(m_chart, &deleted);
  DrawDevice device;
  DrawContext context;
  // No view projection is set and the chart has no dictionary. The draw is still made once, and
  // the previous result 3 comes back unchanged.
  context.device = &device;
  EXPECT_EQ(GetChartOutputObject(m_chart), nullptr);
  EXPECT_EQ(output::PaperChartEngineHandler(&context, &engine, 1000, 3, nullptr), 3);
  EXPECT_EQ(engine.draws, 1);
}

}  // namespace
