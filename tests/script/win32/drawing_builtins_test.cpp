// kwxWin32's drawing built-ins on a recording device context: the names and
// ids, colours, bearings, point arrays, texts, objects and the marker line;
// and a golden picture of a script drawing every kind of primitive.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/device_context.h"
#include "platform/gdi/fonts.h"
#include "platform/gdi/objects.h"
#include "platform/gdi/text.h"
#include "script/win32/kwx_win32.h"
#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/golden_image.h"
#include "tests/platform/gdi/support/gui_test_app.h"
#include "tests/platform/gdi/support/recording_dc.h"
#include "tests/script/core/test_proc.h"

namespace drawing_builtins_test {

using namespace script_test;  // this namespace is the file's own
namespace pg = platform::gdi;

std::string pointsOf(const kwtest::gdi::RecordedPrimitive& primitive) {
  std::string text;
  for (const pg::POINT& p : primitive.points) text += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
  return text;
}

class Drawing : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override { m_proc.SetDrawTarget(m_dc.dc()); }
  int call(std::string_view name, std::initializer_list<kwxVariant> args) {
    const CallResult r = callBuiltin(m_proc, name, args);
    EXPECT_EQ(r.code, 0) << name << ": " << m_proc.Message();
    return r.value.ToInt();
  }
  int array(std::initializer_list<int> numbers) {
    const int handle = m_proc.NewArray();
    for (const int n : numbers) m_proc.ArrayAppend(handle, num(n));
    return handle;
  }
  std::vector<std::string> drawn(std::string_view name) {
    std::vector<std::string> all;
    for (const auto& primitive : m_dc.named(name)) all.push_back(pointsOf(primitive));
    return all;
  }

  kwtest::gdi::RecordingDC m_dc{200, 200};
  Recording<kwxWin32> m_proc;
};

TEST_F(Drawing, NamesFollowTheTable) {
  EXPECT_EQ(m_proc.LookupBuiltin("RGB*3"), 0x100101);
  EXPECT_EQ(m_proc.LookupBuiltin("FillRect*5"), 0x10011E);
  EXPECT_EQ(m_proc.LookupBuiltin("SelectFolderDlg*4"), 0x100134);
  EXPECT_EQ(kwxWin32::Builtins().size(), 52u);
  EXPECT_EQ(call("RGB*3", {num(255), num(128), num(0)}), 33023);
  EXPECT_EQ(call("RGB*3", {num(0x1FF), num(0x100), num(-1)}), 0xFF00FF);  // low 8 bits
}

TEST_F(Drawing, BearingsRunClockwiseFromNorth) {
  EXPECT_EQ(call("Vector*4", {num(100), num(100), num(50), realValue(90)}), 1);
  EXPECT_EQ(call("Vector*4", {num(100), num(100), num(50), realValue(0)}), 1);
  EXPECT_EQ(drawn("LineTo"), (std::vector<std::string>{"(100,100)(150,100)", "(100,100)(100,50)"}));
  // The arc from bearing 0 to bearing 90: the platform's counter-clockwise
  // arc starts at the second bearing's point and ends at the first's.
  EXPECT_EQ(call("Sector*5", {num(100), num(100), num(40), realValue(0), realValue(90)}), 1);
  EXPECT_EQ(drawn("Arc"), std::vector<std::string>{"(60,60)(140,140)(140,100)(100,60)"});
}

TEST_F(Drawing, PointArraysTakePairs) {
  EXPECT_EQ(call("Polyline*1", {num(array({10, 10, 50, 10, 99}))}), 1);  // five numbers: two points
  EXPECT_EQ(drawn("Polyline"), std::vector<std::string>{"(10,10)(50,10)"});
  EXPECT_EQ(call("Polyline*1", {num(array({10}))}), 0);  // no point
  EXPECT_EQ(call("Polygon*1", {num(array({0, 0, 20, 0, 20, 20}))}), 1);
  EXPECT_EQ(drawn("Polygon"), std::vector<std::string>{"(0,0)(20,0)(20,20)"});
  m_proc.SetErrorMode(0);
  EXPECT_EQ(call("Polyline*1", {num(77)}), 0);  // an invalid handle: no points
  EXPECT_EQ(m_proc.Message(), "illegal array handle: 4d");
}

TEST_F(Drawing, TextsAndMeasures) {
  const int font = call("CreateFont*5", {num(-20), num(0), num(0), num(0), txt(u"Liberation Sans")});
  ASSERT_NE(font, 0);
  const int previous = call("SelectObject*1", {num(font)});
  EXPECT_NE(previous, 0);
  m_proc.SetVariable("w", num(-1));
  m_proc.SetVariable("h", num(-1));
  m_proc.PushValue(txt(u"Wide"));
  pushVariable(m_proc, "w");
  pushVariable(m_proc, "h");
  ASSERT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin("GetTextExtentPoint*3")), 0);
  EXPECT_EQ(m_proc.ValueStack().Pop().value.ToInt(), 1);
  EXPECT_GT(m_proc.VariableValue("w")->ToInt(), 20);
  EXPECT_GT(m_proc.VariableValue("h")->ToInt(), 15);
  EXPECT_EQ(call("SymbolOut*3", {num(10), num(10), num(0x263A)}), 1);
  ASSERT_EQ(m_dc.named("TextOutW").size(), 1u);
  EXPECT_EQ(m_dc.named("TextOutW").front().text, u"\u263A");
  EXPECT_EQ(call("SelectObject*1", {num(previous)}), font);
  EXPECT_EQ(call("DeleteObject*1", {num(font)}), 1);

  Recording<kwxWin32> noTarget;
  noTarget.SetVariable("w", num(-1));
  noTarget.PushValue(txt(u"x"));
  pushVariable(noTarget, "w");
  pushVariable(noTarget, "w");
  ASSERT_EQ(noTarget.CallBuiltin(noTarget.LookupBuiltin("GetTextExtentPoint*3")), 0);
  EXPECT_EQ(noTarget.ValueStack().Pop().value.ToInt(), 0);
  EXPECT_EQ(noTarget.VariableValue("w")->ToInt(), -1);  // left as it was
  EXPECT_EQ(outcomeOf(noTarget, "LineTo*2", {num(1), num(1)}), "int 0");
}

TEST_F(Drawing, ObjectsMadeAndDeletedLeaveNothing) {
  const std::size_t before = pg::liveObjectCount();
  const int pen = call("CreatePen*3", {num(pg::PS_DASHDOTDOT), num(1), num(255)});
  const int brush = call("CreateHatchBrush*2", {num(pg::HS_CROSS), num(0xFF00)});
  const int oldPen = call("SelectObject*1", {num(pen)});
  const int oldBrush = call("SelectObject*1", {num(brush)});
  EXPECT_EQ(call("Rectangle*4", {num(10), num(10), num(60), num(40)}), 1);
  EXPECT_EQ(call("DeleteObject*1", {num(pen)}), 0);  // still selected
  EXPECT_EQ(call("SelectObject*1", {num(oldPen)}), pen);
  EXPECT_EQ(call("SelectObject*1", {num(oldBrush)}), brush);
  EXPECT_EQ(call("DeleteObject*1", {num(pen)}), 1);
  EXPECT_EQ(call("DeleteObject*1", {num(brush)}), 1);
  EXPECT_EQ(pg::liveObjectCount(), before);
  EXPECT_EQ(call("GetStockObject*1", {num(pg::NULL_BRUSH)}), static_cast<int>(pg::GetStockObject(pg::NULL_BRUSH).value));
}

TEST_F(Drawing, ClipBoxAndDeviceCaps) {
  const char* names[] = {"l", "t", "r", "b"};
  for (const char* name : names) m_proc.SetVariable(name, num(-1));
  for (const char* name : names) pushVariable(m_proc, name);
  ASSERT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin("GetClipBox*4")), 0);
  EXPECT_EQ(m_proc.ValueStack().Pop().value.ToInt(), pg::SIMPLEREGION);
  EXPECT_EQ(m_proc.VariableValue("r")->ToInt(), 200);
  EXPECT_EQ(m_proc.VariableValue("b")->ToInt(), 200);
  EXPECT_EQ(call("GetDeviceCaps*1", {num(pg::HORZRES)}), 200);
  EXPECT_EQ(call("SetROP2*1", {num(pg::R2_NOTMERGEPEN)}), pg::R2_COPYPEN);
  EXPECT_EQ(call("SetROP2*1", {num(pg::R2_COPYPEN)}), pg::R2_NOTMERGEPEN);
}

TEST_F(Drawing, MarkerLinesLeaveGapsForTheirLabels) {
  const int font = call("CreateFont*5", {num(-12), num(0), num(0), num(0), txt(u"Liberation Sans")});
  call("SelectObject*1", {num(font)});
  // A label that does not fit: the plain line.
  EXPECT_EQ(call("MarkerLine*4", {txt(u"LABEL"), num(50), num(40), num(array({10, 100, 60, 100}))}), 1);
  EXPECT_EQ(drawn("Polyline"), std::vector<std::string>{"(10,100)(60,100)"});
  EXPECT_TRUE(m_dc.named("TextOutW").empty());
  m_dc.clear();
  // Upwards and downwards verticals: labels at 900 and -900.
  call("MarkerLine*4", {txt(u"N"), num(40), num(200), num(array({20, 180, 20, 20}))});
  call("MarkerLine*4", {txt(u"S"), num(40), num(200), num(array({60, 20, 60, 180}))});
  const auto labels = m_dc.named("TextOutW");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].font.lfEscapement, 900);
  EXPECT_EQ(labels[1].font.lfEscapement, -900);
  // A horizontal line: label centres step apart, the line broken under them.
  m_dc.clear();
  call("MarkerLine*4", {txt(u"x"), num(30), num(50), num(array({0, 50, 190, 50}))});
  const auto marks = m_dc.named("TextOutW");
  ASSERT_EQ(marks.size(), 4u);  // at 30, 80, 130 and 180 of 190
  for (std::size_t k = 1; k < marks.size(); ++k) EXPECT_EQ(marks[k].points[0].x - marks[k - 1].points[0].x, 50);
  const auto pieces = m_dc.named("Polyline");
  ASSERT_EQ(pieces.size(), 5u);
  EXPECT_LT(pieces[0].points.back().x, marks[0].points[0].x);  // the line stops before the label
  EXPECT_GT(pieces[1].points.front().x, marks[0].points[0].x);
  EXPECT_EQ(m_proc.GetDC(), m_dc.dc());
  // A step of 0 draws one label and the rest of the line.
  m_dc.clear();
  call("MarkerLine*4", {txt(u"x"), num(30), num(0), num(array({0, 50, 190, 50}))});
  EXPECT_EQ(m_dc.named("TextOutW").size(), 1u);
  call("SelectObject*1", {num(call("GetStockObject*1", {num(pg::SYSTEM_FONT)}))});
  call("DeleteObject*1", {num(font)});
}

TEST_F(Drawing, FontFilesAreAdded) {
  const std::string face = (kwtest::testDataDir() / "gdi" / "GdiTestFace.ttf").string();
  const std::u16string path(face.begin(), face.end());
  EXPECT_EQ(call("AddFontResource*1", {txt(path)}), 1);
  EXPECT_EQ(call("RemoveFontResource*1", {txt(path)}), 1);
  EXPECT_EQ(call("AddFontResource*1", {txt(u"/nonexistent/font.ttf")}), 0);
}

// Every shape, hatch, pen style, mix mode and aligned text one script draws.
TEST_F(Drawing, SampleSheetMatchesItsGolden) {
  kwtest::gdi::RecordingDC sheet(320, 240);
  m_proc.SetDrawTarget(sheet.dc());
  const auto object = [&](std::string_view name, std::initializer_list<kwxVariant> args) {
    return call("SelectObject*1", {num(call(name, args))});
  };
  int x = 10;
  for (int style = pg::PS_SOLID; style <= pg::PS_INSIDEFRAME; ++style, x += 40) {
    object("CreatePen*3", {num(style), num(style == pg::PS_INSIDEFRAME ? 3 : 1), num(0x800000)});
    call("MoveTo*2", {num(x), num(10)});
    call("LineTo*2", {num(x + 30), num(40)});
  }
  object("CreatePen*3", {num(pg::PS_SOLID), num(1), num(0)});
  x = 10;
  for (int hatch = pg::HS_HORIZONTAL; hatch <= pg::HS_DIAGCROSS; ++hatch, x += 50) {
    object("CreateHatchBrush*2", {num(hatch), num(0x0000C0)});
    call("Rectangle*4", {num(x), num(50), num(x + 40), num(80)});
  }
  object("CreateSolidBrush*1", {num(0x00A0E0)});
  call("Ellipse*4", {num(10), num(90), num(60), num(130)});
  call("Chord*8", {num(70), num(90), num(120), num(130), num(120), num(110), num(70), num(110)});
  call("Pie*8", {num(130), num(90), num(180), num(130), num(180), num(110), num(155), num(90)});
  call("Arc*8", {num(190), num(90), num(240), num(130), num(240), num(110), num(190), num(110)});
  call("AngleArc*5", {num(275), num(110), num(20), realValue(0), realValue(270)});
  call("Sector*5", {num(35), num(165), num(25), realValue(45), realValue(315)});
  call("Vector*4", {num(35), num(165), num(25), realValue(135)});
  call("Polygon*1", {num(array({80, 140, 120, 190, 70, 190}))});
  x = 130;
  for (const int mode : {pg::R2_XORPEN, pg::R2_NOTCOPYPEN, pg::R2_MASKPEN, pg::R2_NOT}) {
    call("SetROP2*1", {num(mode)});
    call("FillRect*5", {num(x), num(140), num(x + 30), num(170), num(call("GetStockObject*1", {num(pg::GRAY_BRUSH)}))});
    call("Rectangle*4", {num(x + 5), num(145), num(x + 25), num(185)});
    x += 40;
  }
  call("SetROP2*1", {num(pg::R2_COPYPEN)});
  object("CreateFont*7", {num(-14), num(700), num(0), num(0), num(0), num(0), txt(u"Liberation Sans")});
  call("SetBkMode*1", {num(pg::TRANSPARENT)});
  call("SetTextColor*1", {num(0x0000FF)});
  int y = 200;
  for (const int align : {0, static_cast<int>(pg::TA_CENTER)}) {
    call("SetTextAlign*1", {num(align)});
    call("TextOut*3", {num(align ? 240 : 10), num(y), txt(u"Aligned text")});
    y += 18;
  }
  call("DrawText*6", {txt(u"Boxed"), num(250), num(10), num(310), num(40), num(0x25)});  // centred in both ways
  EXPECT_TRUE(kwtest::gdi::matchesGoldenIn(sheet.image(), "script", "win32_drawing_sheet",
                                           kwtest::gdi::GoldenTolerance{16, 0.002}));
}

}  // namespace drawing_builtins_test
