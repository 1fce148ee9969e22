// The drawing built-ins inside a script presentation's pass: what each one
// leaves on the picture (the recorded primitives), the geometry kinds each
// accepts, and the failures outside a pass.

#include <algorithm>

#include "presentation/draw/draw_texts.h"
#include "tests/bridge/ctx_drawing_fixture.h"

namespace ctx_drawing_test {

using script_test::ansiText;
using script_test::num;

class CtxDrawing : public CtxDrawingTest {
 protected:
  void SetUp() override {
    CtxDrawingTest::SetUp();
    featureOf(1, node(20, 20));
    featureOf(2, line({chMakeRef(edge({{10, 100}, {210, 100}}), kChKindEdge)}));
    featureOf(3, area({square(30, 30, 90, 90)}));
    begin();
  }
  // The primitives a pass draws with the procedures installed.
  std::vector<std::string> drawWith(const std::string& procedures) {
    const std::string file = write("Case.d", procedures);
    EXPECT_EQ(call("chAddPresentation*3", {num(static_cast<std::int32_t>(handle())), ansiText(file), num(0)}), "int 1")
        << proc.Message();
    presentation("Case")->SetErrorMode(1);
    rebind();
    log.clear();
    m_recording.clear();
    paint();
    return m_recording.lines();
  }
  // A line starting with the text before " | " and holding the text after it.
  static bool anyMatches(const std::vector<std::string>& lines, const std::string& expected) {
    const std::size_t bar = expected.find(" | ");
    const std::string start = expected.substr(0, bar);
    const std::string held = bar == std::string::npos ? "" : expected.substr(bar + 3);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(start, 0) == 0 && l.find(held) != std::string::npos;
    });
  }
};

// A font of the library for the texts.
constexpr const char* kArial = "f = GetFont(\"Arial\", 12, 0, 0); ";

TEST_F(CtxDrawing, EachBuiltinLeavesItsPrimitives) {
  struct Case {
    std::string procedures;
    std::vector<std::string> expected;  // recorded lines (see anyMatches); "!" first: no such line
  };
  const std::vector<Case> cases = {
      {"global LNA_line() { LineOut(1, 255, 3); }", {"Polyline (10,100) (210,100) pen=dash/3/0x000000FF"}},
      {"global LNA_line() { LineOut(\"x\", 255, 0, 0); }", {"Polyline (10,100) (210,100) pen=solid/0/0x000000FF"}},
      {"global LNA_line() { LineOut(\"2\", 255, 0, -1002); }",
       {"Polyline (10,100) (210,100) pen=dot/1/0x000000FF", "!TextOutW"}},
      {std::string("global LNA_line() { ") + kArial + "LineOut(\"Road\", 255, 0, f); }",
       {"TextOutW (10,105) \"Road\""}},
      {"global LNA_line() { DrawLine(0x020000C0, 0, 2); }", {"Polyline (10,100) (210,100) pen=solid/2/0x000000C0"}},
      {"global ARA_area() { AreaOut(0, 65280, 0, 0); }",
       {"PolyPolygon (30,30) (30,90) (90,90) (90,30) (30,30) counts=5 "
        "pen=null/0/0x00000000 brush=solid/0x0000FF00"}},
      {"global ARA_area() { AreaOut(3, 255, 0, 0); }",
       {"PolyPolygon (30,30) (30,90) (90,90) (90,30) (30,30) counts=5 "
        "pen=null/0/0x00000000 brush=hatch3/0x000000FF"}},
      {std::string("global ARA_area() { ") + kArial + "AreaOut(43, 255, 1, f); }",
       {"TextOutA (30,30) \"+ + + + + + \"", "TextOutA (30,47) \" + + + + + \""}},
      {"global ARA_area() { DrawArea(0x02008000, 0, 0, 0); }",
       {"PolyPolygon (30,30) (30,90) (90,90) (90,30) (30,30) counts=5 "
        "pen=null/1/0x00000000 brush=solid/0x00008000"}},
      {"global PTA_point() { DrawPoint(5, 0x02000080, 0); }", {"TextOutA (20,20) \"&\" | font=DX90-1"}},
      // A turn against the clock is the same turn the other way round.
      {"global PTA_point() { DrawPoint(5, 0x02000080, -90); }", {"TextOutW (20,20) \"&\" | font=DX90-1/-17/400/2700"}},
      {"global PTA_point() { DrawDepth(1234); }", {"TextOutA (14,20) \"YZ\"", "TextOutA (27,23) \"[\""}},
      {std::string("global PTA_point() { ") + kArial + "DrawString(\"Buoy\", 0, 0, 0, 0x02000080, f); }",
       {"TextOutW (20,25) \"Buoy\""}},
      {std::string("global PTA_point() { ") + kArial + "StringOut(\"Name\", 3, 4, 0, 0, f); }",
       {"TextOutW (23,24) \"Name\" | font=Arial/-16/0/0"}},
      {std::string("global PTA_point() { ") + kArial + "PointOut(65, 255, 0, 2, 3, f); }", {"TextOutA (22,23) \"A\""}},
      {std::string("global PTA_point() { ") + kArial + "PointOut(65, 255, 90, 0, 0, f); }",
       {"TextOutW (20,20) \"A\" | font=Arial/-16/0/900"}},
      // Spread between the margins: the first character at the start margin,
      // the last one ending at the end margin.
      {std::string("global LNA_line() { ") + kArial + "CurveOut(\"ABC\", 255, 64, 0, 10, 20, f); }",
       {"TextOutW (20,100) \"A\"", "TextOutW (99,100) \"B\"", "TextOutW (178,100) \"C\""}},
      // One character spread has no gap to share: it stands at the start margin.
      {std::string("global LNA_line() { ") + kArial + "CurveOut(\"A\", 255, 64, 0, 10, 20, f); }",
       {"TextOutW (20,100) \"A\""}},
      {std::string("global LNA_line() { ") + kArial + "CurveOut(\"AB\", 255, 0, 5, 10, 20, f); }",
       {"TextOutW (26,100) \"A\"", "TextOutW (42,100) \"B\""}},
      {"global LNA_line() { MarkerLineOut(\"km\", 1, 50); }", {"TextOutW (11,92) \"km\"", "TextOutW (61,92) \"km\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedures);
    const std::vector<std::string> lines = drawWith(c.procedures + "\n");
    for (const std::string& line : c.expected) {
      if (line.front() == '!') {
        EXPECT_FALSE(anyMatches(lines, line.substr(1))) << line;
      } else {
        EXPECT_TRUE(anyMatches(lines, line)) << line << " in " << ::testing::PrintToString(lines);
      }
    }
    EXPECT_EQ(log, (std::vector<std::string>{"push view", "pop view"}));
  }
}

// While an area is drawn (the context's flag), the line built-ins leave a
// part on an edge that a feature of an outline-owning class also uses to
// that feature; a part on an unshared stretch is always drawn.
TEST_F(CtxDrawing, SharedOutlinesAreLeftToTheirOwners) {
  // An area of two rings: the outer one's edge is shared, the inner one's is not.
  const std::int32_t shared = square(20, 20, 120, 120);
  const std::int32_t own = square(40, 40, 80, 80);
  featureOf(3, area({shared, own}));
  begin();  // the pass knows the edges made so far
  struct Builtin {
    const char* procedure;
    std::string onShared, onOwn;  // a primitive on each ring
  };
  const Builtin builtins[] = {
      {"LineOut(0, 255, 1)", "Polyline (20,20)", "Polyline (40,40)"},
      {"LineOut(\"0\", 255, 1, 0)", "Polyline (20,20)", "Polyline (40,40)"},
      {"DrawLine(0x020000C0, 0, 2)", "Polyline (20,20)", "Polyline (40,40)"},
      // The first tick of each ring.
      {"MarkerLineOut(\"km\", 1, 50)", "Polyline (20,20) (20,5)", "Polyline (40,40) (25,40)"},
  };
  for (const std::uint16_t sharer : {30, 4}) {
    const std::int32_t other = featureOf(sharer, chMakeRef(shared, kChKindEdge));
    begin();
    for (const bool flag : {false, true}) {
      for (const Builtin& b : builtins) {
        SCOPED_TRACE(std::string(b.procedure) + " sharer " + std::to_string(sharer) + (flag ? " flag" : ""));
        m_context.device->areaFlag = flag ? -1 : 0;
        const std::vector<std::string> lines = drawWith(std::string("global ARA_area() { ") + b.procedure + "; }\n");
        EXPECT_EQ(anyMatches(lines, b.onShared), !(flag && sharer == 30)) << ::testing::PrintToString(lines);
        EXPECT_TRUE(anyMatches(lines, b.onOwn)) << ::testing::PrintToString(lines);
      }
    }
    ch_DeleteFeature(m_chart, other - 1);
  }
  m_context.device->areaFlag = 0;
}

// "PointOut*6" on soundings: each digit in the second digits font, or in
// the first when the view tells depths apart and the sounding lies deeper
// than its limit; never turned.
TEST_F(CtxDrawing, SoundingDigitsTakeTheirFontByDepth) {
  const std::int32_t sounding = featureOf(4, soundings({{20, 20}, {60, 20}}, {49, 51}));
  begin();
  m_view->depthSettings.depths[0] = 0.5;
  const auto fontAt = [](const std::vector<std::string>& lines, const std::string& start) {
    for (const std::string& line : lines)
      if (line.rfind(start, 0) == 0 && line.find("font=") != std::string::npos) return line.substr(line.find("font="));
    return std::string("none");
  };
  std::string shallowFont;
  for (const bool byDepth : {false, true}) {
    SCOPED_TRACE(byDepth);
    if (byDepth)
      m_view->drawSettings.flags |= DRAW_VIEW_SOUNDINGS_BY_DEPTH;
    else
      m_view->drawSettings.flags &= ~DRAW_VIEW_SOUNDINGS_BY_DEPTH;
    const std::vector<std::string> lines =
        drawWith("global fromList() { ClipMetric(" + std::to_string(sounding) + "); PointOut(65, 0, 90, 0, 0, -1); }\n");
    const std::string at49 = fontAt(lines, "TextOutA (20,20) \"A\""), at51 = fontAt(lines, "TextOutA (60,20) \"A\"");
    ASSERT_NE(at49, "none") << ::testing::PrintToString(lines);
    // Unturned although the angle asks for 90 degrees: escapement 0.
    for (const std::string& font : {at49, at51}) EXPECT_NE(font.find("/0 bk="), std::string::npos) << font;
    if (!byDepth) {
      EXPECT_EQ(at51, at49);
      shallowFont = at49;
    } else {
      EXPECT_EQ(at49, shallowFont);
      EXPECT_NE(at51, at49);
    }
  }
  m_view->drawSettings.flags &= ~DRAW_VIEW_SOUNDINGS_BY_DEPTH;
}

TEST_F(CtxDrawing, GeometryKindsFontsAndResults) {
  struct Case {
    std::string procedure;
    std::string written;  // the log line between the view's push and pop
  };
  const std::vector<Case> cases = {
      {"PTA_point() { DrawLine(0x020000C0, 0, 2); }", "DrawLine*3: illegal type of geometry for DrawLine()"},
      {"PTA_point() { DrawArea(1, 0, 0, 0); }", "DrawArea*4: illegal type of geometry for DrawArea()"},
      {"PTA_point() { LineOut(0, 0, 1); }", "LineOut*3: illegal type of geometry for LineOut()"},
      {"PTA_point() { AreaOut(0, 0, 0, 0); }", "AreaOut*4: illegal type of geometry for AreaOut()"},
      {"PTA_point() { MarkerLineOut(\"m\", 1, 5); }", "MarkerLineOut*3: illegal type of geometry for MarkerLineOut()"},
      {std::string("PTA_point() { ") + kArial + "CurveOut(\"A\", 0, 0, 0, 0, 0, f); }",
       "CurveOut*7: illegal ClipType for CurveOut()"},
      {"PTA_point() { DrawString(\"x\", 0, 0, 0, 0, 5); }", "DrawString*6: illegal font 5"},
      {"PTA_point() { StringOut(\"x\", 0, 0, 0, 0, 99 * 256 + 7); }", "StringOut*6: VADEzaz at 6494 returns 10002"},
      // The styled outputs give the script 0 whatever they did, the others 1.
      {"LNA_line() { puts(str(DrawLine(0x020000C0, 0, 2)) + str(LineOut(0, 0, "
       "1))); }",
       "01"},
      // An area gets symbols only where the view places symbols in areas.
      {"ARA_area() { puts(str(PointOut(65, 0, 0, 0, 0, -1))); }", "0"},
      // Repeated text whose characters would not advance ends.
      {std::string("LNA_line() { ") + kArial + "puts(str(CurveOut(\"AB\", 0, 128, -100, 0, 0, f))); }", "1"},
      {"PTA_point() { f = GetFont(\"Arial\", 10, 0, 5); puts(str(f % 256) + \" "
       "\" + str(f / 256 > 0)); }",
       "7 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.procedure);
    drawWith("global " + c.procedure + "\n");
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].substr(log[1].size() - std::min(log[1].size(), c.written.size())), c.written);
  }
  EXPECT_TRUE(m_recording.lines().empty());
}

TEST_F(CtxDrawing, OutsideAPassThereIsNoContext) {
  ASSERT_EQ(call("UseDataset*1", {num(static_cast<std::int32_t>(handle()))}), "int 0");
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
  };
  const std::vector<Case> cases = {
      {"DrawPoint*3", {num(1), num(0), num(0)}},
      {"DrawLine*3", {num(1), num(0), num(0)}},
      {"DrawArea*4", {num(1), num(0), num(0), num(0)}},
      {"DrawDepth*1", {num(5)}},
      {"DrawString*6", {ansiText("x"), num(0), num(0), num(0), num(0), num(7)}},
      {"GetFont*4", {ansiText("Arial"), num(10), num(0), num(0)}},
      {"PointOut*6", {num(65), num(0), num(0), num(0), num(0), num(0)}},
      {"LineOut*3", {num(0), num(0), num(1)}},
      {"LineOut*4", {ansiText("x"), num(0), num(1), num(0)}},
      {"AreaOut*4", {num(0), num(0), num(0), num(0)}},
      {"StringOut*6", {ansiText("x"), num(0), num(0), num(0), num(0), num(7)}},
      {"CurveOut*7", {ansiText("x"), num(0), num(0), num(0), num(0), num(0), num(7)}},
      {"MarkerLineOut*3", {ansiText("x"), num(1), num(5)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proc.SetMessage("");
    EXPECT_EQ(script_test::outcomeOf(proc, c.name, std::span<const kwxVariant>(c.args)), "int 0");
    EXPECT_EQ(proc.Message(), "context is undefined");
  }
}

}  // namespace ctx_drawing_test
