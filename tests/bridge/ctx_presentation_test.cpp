// Script presentations: installing, replacing and removing them on a
// dataset, binding their procedures to the features' classes, the drawing
// pass the drawing library starts; and "run", a function of another script
// file in a fresh interpreter.

#include <QImage>

#include <thread>

#include "presentation/draw/draw_paint.h"
#include "presentation/draw/views.h"
#include "tests/bridge/ctx_drawing_fixture.h"
#include "tests/platform/gdi/support/golden_image.h"

namespace ctx_drawing_test {

using script_test::ansiText;
using script_test::num;

// Each procedure says who it is; InitDraw answers what the test puts in.
std::string procedures(int initAnswer) {
  return "global fromList() { puts(\"fromList\"); }\n"
         "global PTA_point() { puts(\"PTA_point\"); }\n"
         "global LNA_line() { puts(\"LNA_line\"); }\n"
         "global fill() { puts(\"fill\"); }\n"
         "global InitDraw() { puts(\"init\"); return " +
         std::to_string(initAnswer) +
         "; }\n"
         "global FinitDraw() { puts(\"finit\"); }\n";
}

using CtxPresentation = CtxDrawingTest;

TEST_F(CtxPresentation, ProceduresAreBoundByClassAndDrawAreasThenLinesThenPoints) {
  const std::int32_t point = featureOf(1, node(20, 20));
  const std::int32_t hidden = featureOf(1, node(5000, 5000));
  const std::int32_t lineFeature = featureOf(2, line({chMakeRef(edge({{10, 10}, {200, 200}}), kChKindEdge)}));
  const std::int32_t edgeFeature = featureOf(2, chMakeRef(edge({{10, 50}, {200, 50}}), kChKindEdge));
  featureOf(2, soundings({{30, 30}}, {500}));
  const std::int32_t surface = featureOf(3, area({square(30, 30, 90, 90)}));
  featureOf(4, node(40, 40));
  begin();
  const std::string file = write("Marks.d", procedures(0));
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1")
      << proc.Message();
  LoggingProc* installed = presentation("Marks");
  ASSERT_NE(installed, nullptr);

  rebind();
  // The class list comes before the acronym; a 3D edge and a class without
  // procedures are not bound.
  EXPECT_EQ(installed->BoundRows(1), (std::vector<std::int32_t>{point - 1, hidden - 1}));
  EXPECT_EQ(installed->BoundRows(4), (std::vector<std::int32_t>{lineFeature - 1, edgeFeature - 1}));
  EXPECT_EQ(installed->BoundRows(8), (std::vector<std::int32_t>{surface - 1}));

  log.clear();
  paint();
  // The point outside the view costs no call.
  EXPECT_EQ(log, (std::vector<std::string>{"push view", "init", "fill", "LNA_line", "LNA_line", "fromList", "finit",
                                           "pop view"}));
  EXPECT_EQ(installed->ClippedKind(), 0);
  EXPECT_EQ(installed->ClippedGeometry(), nullptr);
  // After the paint the presentation has no drawing context left.
  installed->SetErrorMode(0);
  EXPECT_EQ(script_test::outcomeOf(*installed, "LineOut*3", {num(0), num(0), num(1)}), "int 0");
  EXPECT_EQ(installed->Message(), "context is undefined");

  // An InitDraw that answers 1 draws nothing and skips FinitDraw.
  ASSERT_EQ(call("chAddPresentation*3",
                 {num(static_cast<std::int32_t>(handle())), ansiText(write("Marks.d", procedures(1))), num(0)}),
            "int 1");
  EXPECT_EQ(log.back(), "deleted");  // the older presentation of the name went
  rebind();
  log.clear();
  paint();
  EXPECT_EQ(log, (std::vector<std::string>{"push view", "init", "pop view"}));
}

TEST_F(CtxPresentation, AViewPaintBindsAndDrawsThePresentation) {
  featureOf(2, line({chMakeRef(edge({{10, 100}, {210, 100}}), kChKindEdge)}));
  // The procedure comes from a file the presentation includes from its folder.
  write("roads.dh", "global LNA_line() { LineOut(0, 255, 5); }\n");
  const std::string file = write("Roads.d", "include \"roads.dh\"\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1");
  ASSERT_EQ(Draw_AddChartToView(m_view, m_chart, 0, 0, 1, nullptr), DRAW_OK);
  // The drawing library's own rebuild and paint, as a view paints.
  ASSERT_EQ(Draw_DrawView(m_view, nullptr, DRAW_MESSAGE_REBUILD), DRAW_OK);
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  const platform::gdi::RECT rect{0, 0, kSize, kSize};
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  platform::gdi::DeleteDC(dc);
  EXPECT_EQ(image.pixel(100, 100) & 0xFFFFFF, 0xFF0000u);  // the red pen line
  EXPECT_EQ(image.pixel(100, 120), image.pixel(250, 5));   // the view's background
  EXPECT_EQ(Draw_RemoveChartFromView(m_view, m_chart), DRAW_OK);
}

// Two views of one chart painting on threads of their own: the passes of
// the one presentation take turns, and each image is the image of a view
// painted alone.
TEST_F(CtxPresentation, PassesOfOneInterpreterTakeTurnsOnThreads) {
  featureOf(2, line({chMakeRef(edge({{10, 100}, {210, 100}}), kChKindEdge)}));
  const std::string file = write("Turns.d",
                                 "global InitDraw() { puts(\"enter\"); return 0; }\n"
                                 "global LNA_line() { LineOut(0, 255, 5); }\n"
                                 "global FinitDraw() { puts(\"leave\"); }\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1");
  ZizEdovive* second = Draw_OpenView("second view", nullptr, nullptr, nullptr, 0, nullptr);
  ASSERT_NE(second, nullptr);
  for (ZizEdovive* view : {m_view, second}) ASSERT_EQ(Draw_AddChartToView(view, m_chart, 0, 0, 1, nullptr), DRAW_OK);
  ASSERT_EQ(Draw_DrawView(m_view, nullptr, DRAW_MESSAGE_REBUILD), DRAW_OK);
  const auto painted = [](ZizEdovive* view) {
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const platform::gdi::HDC dc = platform::gdi::createImageDC(image);
    const platform::gdi::RECT rect{0, 0, kSize, kSize};
    const int result = Draw_PaintView(view, &rect, dc, 0, DRAW_PAINT_CLIP);
    platform::gdi::DeleteDC(dc);
    return result == DRAW_OK ? image : QImage();
  };
  const QImage alone = painted(m_view);
  ASSERT_FALSE(alone.isNull());
  ASSERT_EQ(alone.pixel(100, 100) & 0xFFFFFF, 0xFF0000u);
  log.clear();
  QImage first, other;
  std::thread one([&] { first = painted(m_view); });
  std::thread two([&] { other = painted(second); });
  one.join();
  two.join();
  EXPECT_EQ(first, alone);
  EXPECT_EQ(other, alone);
  std::vector<std::string> turns;
  for (const std::string& line : log)
    if (line == "enter" || line == "leave") turns.push_back(line);
  EXPECT_EQ(turns, (std::vector<std::string>{"enter", "leave", "enter", "leave"}));
  for (ZizEdovive* view : {m_view, second}) EXPECT_EQ(Draw_RemoveChartFromView(view, m_chart), DRAW_OK);
  Draw_CloseView(second);
}

// A whole presentation painted on a view with the chart's presentation
// library (where "GetFont*4" keeps its fonts): a hatched area, a styled line
// with a curved text along it, a symbol and three soundings. The tolerance
// is tight enough that one missing sounding glyph fails.
TEST_F(CtxPresentation, AWholePresentationMatchesItsGolden) {
  featureOf(3, area({square(20, 20, 110, 110)}));
  featureOf(2, line({chMakeRef(edge({{20, 200}, {120, 150}, {235, 200}}), kChKindEdge)}));
  featureOf(1, node(180, 50));
  featureOf(4, soundings({{150, 100}, {185, 120}, {220, 95}}, {450, 1230, 2980}));
  const std::string file = write("Harbour.d",
                                 "global fill() { AreaOut(5, 0x00A06000, 0, 0); LineOut(0, 0x00A06000, 2); }\n"
                                 "global LNA_line() { DrawLine(0x02000080, 0, 3); "
                                 "f = GetFont(\"Liberation Sans\", 14, 0, 0); "
                                 "CurveOut(\"Quay\", 0x00800000, 64, 0, 20, 20, f); }\n"
                                 "global fromList() { DrawPoint(5, 0x02000080, 0); "
                                 "ClipMetric(4); PointOut(66, 0, 0, 0, 0, -1); }\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1");
  ASSERT_EQ(Draw_AddChartToView(m_view, m_chart, 0, 0, 1, &m_library), DRAW_OK);
  ASSERT_EQ(Draw_DrawView(m_view, nullptr, DRAW_MESSAGE_REBUILD), DRAW_OK);
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(Qt::white);
  const platform::gdi::HDC dc = platform::gdi::createImageDC(image);
  const platform::gdi::RECT rect{0, 0, kSize, kSize};
  EXPECT_EQ(Draw_PaintView(m_view, &rect, dc, 0, DRAW_PAINT_CLIP), DRAW_OK);
  platform::gdi::DeleteDC(dc);
  EXPECT_EQ(Draw_RemoveChartFromView(m_view, m_chart), DRAW_OK);
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(image, "draw", "script_presentation", {16, 0.0001}));
}

TEST_F(CtxPresentation, AFailingProcedureIsWrittenAndThePassGoesOn) {
  featureOf(1, node(20, 20));
  featureOf(3, area({square(30, 30, 90, 90)}));
  begin();
  const std::string file = write("Failing.d",
                                 "global fill() { return ArSize(77); }\n"
                                 "global fromList() { puts(\"fromList\"); }\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1");
  presentation("Failing")->SetErrorMode(3);
  rebind();
  log.clear();
  paint();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_NE(log[1].find("illegal array handle"), std::string::npos) << log[1];
  EXPECT_EQ(log[2], "fromList");
}

// A kwxException escaping a pass (here while a failed FinitDraw's message
// is written) is written as "DefaultDrawer: ...", and the view pushed at
// the start is popped.
TEST_F(CtxPresentation, AnExceptionOutOfThePassIsWrittenAndTheViewPopped) {
  featureOf(1, node(20, 20));
  begin();
  const std::string file = write("Throwing.d",
                                 "global fromList() { puts(\"fromList\"); }\n"
                                 "global FinitDraw() { return ArSize(77); }\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1");
  presentation("Throwing")->SetErrorMode(3);
  presentation("Throwing")->throwOn = "illegal array handle";
  rebind();
  log.clear();
  paint();
  EXPECT_EQ(log, (std::vector<std::string>{"push view", "fromList", "DefaultDrawer: not written", "pop view"}));
  // The next pass runs as usual.
  presentation("Throwing")->throwOn.clear();
  log.clear();
  paint();
  EXPECT_EQ(log.front(), "push view");
  EXPECT_EQ(log.back(), "pop view");
}

TEST_F(CtxPresentation, AProcedureMayRemoveItsOwnPresentation) {
  featureOf(1, node(20, 20));
  featureOf(3, area({square(30, 30, 90, 90)}));
  begin();
  const std::string file = write("Once.d",
                                 "global fill() { puts(str(RemovePresentation(\"once\"))); }\n"
                                 "global fromList() { puts(\"fromList\"); }\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1");
  rebind();
  log.clear();
  paint();
  // The pass ends as it began; the interpreter goes after it.
  EXPECT_EQ(log, (std::vector<std::string>{"push view", "1", "fromList", "pop view", "deleted"}));
  EXPECT_EQ(presentation("Once"), nullptr);
}

// The handler's answers to the drawing library's messages: the binding and
// the view and join notices answer 0, any other message the value passed
// on; the leave notice takes the interpreter with it.
TEST_F(CtxPresentation, TheHandlerAnswersEachMessage) {
  begin();
  const std::int32_t dataset = static_cast<std::int32_t>(handle());
  ASSERT_EQ(call("chAddPresentation*3", {num(dataset), ansiText(write("Answers.d", procedures(0))), num(0)}),
            "int 1");
  ToolChainNode* node = Tool_ChainFind(m_chart->ownChain, "Answers");
  ASSERT_NE(node, nullptr);
  struct Case {
    int message, answer;
  };
  const Case cases[] = {{DRAW_MESSAGE_REBUILD, 0}, {DRAW_MESSAGE_ADDED, 0},           {DRAW_MESSAGE_REMOVED, 0},
                        {TOOL_CHAIN_JOIN, 0},      {DRAW_MESSAGE_REBUILD_WRAPPED, 55}, {DRAW_MESSAGE_2003, 55},
                        {0, 55},                   {77, 55}};
  for (const Case& c : cases)
    EXPECT_EQ(node->handler(&m_context, node->userData, c.message, 55, &node->status), c.answer) << c.message;
  log.clear();
  EXPECT_EQ(Draw_RemoveChartHandler(m_chart, "Answers"), 0);
  EXPECT_EQ(log, std::vector<std::string>{"deleted"});
  EXPECT_EQ(presentation("Answers"), nullptr);
}

TEST_F(CtxPresentation, InstallingReplacingAndRemoving) {
  const std::int32_t dataset = static_cast<std::int32_t>(handle());
  const std::string source = write("Upper.D", "global x() { }\n");
  struct Case {
    std::string file;
    std::string outcome;
  };
  const std::string missing = (m_folder / "missing.d").string();
  for (const Case& c :
       {Case{"notes.txt", "int 0 illegal filename extension: notes.txt"}, Case{missing, "int 0 cannot read " + missing},
        Case{write("broken.d", "global x( { }\n"), "int 0 broken[1]: "},
        Case{write("empty.da", ""), "int 0 code is empty"}, Case{source, "int 1 "}}) {
    SCOPED_TRACE(c.file);
    proc.SetMessage("");
    const std::string outcome = call("chAddPresentation*3", {num(dataset), ansiText(c.file), num(0)});
    EXPECT_EQ((outcome + " " + proc.Message()).substr(0, c.outcome.size()), c.outcome);
  }
  EXPECT_NE(presentation("Upper"), nullptr);
  EXPECT_EQ(call("chAddPresentation*3", {num(12345), ansiText(source), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal dataset handle: 3039");

  // Priority 0 goes below every handler; another one p is -p.
  const std::string compiled = write("Second.da", ":x*0\nreturn\n");
  ASSERT_EQ(call("chAddPresentation*3", {num(dataset), ansiText(compiled), num(0)}), "int 1");
  ASSERT_EQ(call("chAddPresentation*3", {num(dataset), ansiText(write("Third.d", "global y() { }\n")), num(7)}),
            "int 1");
  EXPECT_EQ(Tool_ChainFind(m_chart->ownChain, "Upper")->priority, 0);
  EXPECT_EQ(Tool_ChainFind(m_chart->ownChain, "Second")->priority, -1);
  EXPECT_EQ(Tool_ChainFind(m_chart->ownChain, "Third")->priority, -7);

  // A name of another letter case replaces, and is removed, case ignored.
  ASSERT_EQ(call("chAddPresentation*3", {num(dataset), ansiText(write("UPPER.d", "global z() { }\n")), num(0)}),
            "int 1");
  EXPECT_EQ(presentation("Upper"), nullptr);
  ASSERT_NE(presentation("UPPER"), nullptr);
  log.clear();
  proc.SetMessage("");
  EXPECT_EQ(call("chRemovePresentation*2", {num(dataset), ansiText("upper")}), "int 1");
  EXPECT_EQ(log, std::vector<std::string>{"deleted"});
  EXPECT_EQ(call("chRemovePresentation*2", {num(dataset), ansiText("upper")}), "int 0");
  EXPECT_EQ(proc.Message(), "");

  // The active dataset's forms.
  EXPECT_EQ(call("AddPresentation*2", {ansiText(source), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "no active dataset");
  ASSERT_EQ(call("UseDataset*1", {num(dataset)}), "int 0");
  EXPECT_EQ(call("AddPresentation*2", {ansiText(source), num(0)}), "int 1");
  EXPECT_EQ(call("RemovePresentation*1", {ansiText("Upper")}), "int 1");
}

TEST_F(CtxPresentation, RunCallsAFunctionOfAnotherFileInAFreshInterpreter) {
  const std::string compiled = write("seven.da", ":main*0\npush 7\nreturn\n");
  const std::string source = write("texts.d",
                                   "global other() { GetResource(\"who\", who); return \"from \" + who; }\n"
                                   "global main() { return 1; }\n");
  ASSERT_EQ(call("SetResource*2", {ansiText("who"), ansiText("caller")}), "int 1");
  const std::string missing = (m_folder / "gone.d").string();
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string outcome;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"run*1", {ansiText(compiled)}, "int 7", ""},
      {"run*2", {ansiText(source), ansiText("other")}, "text from caller", ""},
      {"run*1", {ansiText(missing)}, "int 0", "cannot read " + missing},
      {"run*1", {ansiText(write("a.txt", "x"))}, "int 0", "illegal file extension: " + (m_folder / "a.txt").string()},
      {"run*1",
       {ansiText(write("blank.d", "// nothing\n"))},
       "int 0",
       "source " + (m_folder / "blank.d").string() + " is empty"},
      {"run*1", {ansiText(write("bad.da", "push\n"))}, "int 0", ".code.[1]: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome + " " + c.message);
    proc.SetMessage("");
    EXPECT_EQ(script_test::outcomeOf(proc, c.name, std::span<const kwxVariant>(c.args)), c.outcome);
    EXPECT_EQ(proc.Message().substr(0, c.message.size()), c.message);
  }
}

}  // namespace ctx_drawing_test
