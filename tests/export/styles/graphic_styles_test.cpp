// Style strings built from graphic-library elements, and their embedding
// into the objects of a chart.

#include "export/styles/graphic_styles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/conv_callbacks.h"
#include "platform/bytes/byte_io.h"
#include "presentation/graphdict/graph_dict.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

// Checks how graphic-library elements become style strings and how those strings reach chart
// objects. The fixture compiles this library and the dictionary below it, and registers the
// dictionary so that charts can be made with it. BuildNamedStyle is tested on single elements
// through style(); EmbedGraphicStyles is tested on whole charts, whose attributes text() reads
// back. Symbols that only name "DrawBuoy" get their text from a script hook on m_job, so a test
// sets the hook, and g_hookText for answerHook, before it builds or embeds.
const char* const kLibrary = R"(
define elemcode +1175934635
define refname +1436671527
define alias +800012794
define parts +2749119932
define link +1382970546
define lineflags +3660149486
define angle +2849596391

colors {
  red { ubyte rgb { 255 0 0 } }
  blue { ubyte rgb { 0 0 255 } }
  olive { ubyte rgb { 128 128 0 } }
}
fonts { label { string name "Liberation Sans"; real8 height 9; } }

symbols {
  buoy { string refname "DrawBuoy"; }
  hooked { idcode parts { buoy mark } }
  mark { idcode color olive; real8 scale 1.5; real8 angle 30; int2 alignx 2; idcode font label; int2 symbol { 65 66 } }
}

lines {
  redline { idcode color red; real8 width 2; }
  blueline { idcode color blue; real8 width 0.5; real8 pattern { 3 1.5 } }
  bluepart { idcode color blue; real8 width 1; }
  twopart { idcode parts { bluepart twopart2 } idcode alias twopart2; }
  twopart2 { idcode color red; real8 width 3; }
  linked { idcode color red; idcode link blueline; int2 lineflags 4; int2 elemcode 12; }
  refonly { string refname "DrawBuoy"; }
  brokenlink { idcode color red; idcode link refonly; }
  ROAD { idcode color red; real8 width 7; }
  bare { }
}

areas {
  lake { idcode color blue; int2 elemcode -3; }
}
)";

// A source dictionary whose style-taking classes carry the fourth attribute
// list (key 0x89760929) and whose colour attributes the colour mark.
const char* const kDictionary = R"(
define colourmark +3052256885
int4 version 64013;
string title "styled";
idcode ListOfAllObjects { SYMBOL LINOBJ ARAOBJ ROAD PLAIN LABEL };
idcode ListOfAllAttributes { STYLE COLOUR FACADE PATNDX LABTXT WALL };
SYMBOL { uint2 dx90code 1651; byte geometry { 1 }; idcode group_D { STYLE COLOUR }; idcode group_S { FACADE PATNDX }; }
LINOBJ { uint2 dx90code 1652; byte geometry { 4 }; idcode group_D { STYLE COLOUR }; idcode group_S { FACADE PATNDX }; }
ARAOBJ { uint2 dx90code 1653; byte geometry { 8 }; idcode group_D { STYLE COLOUR WALL }; idcode group_S { FACADE PATNDX }; }
ROAD { uint2 dx90code 60160; byte geometry { 4 }; idcode group_D { STYLE COLOUR }; }
PLAIN { uint2 dx90code 500; byte geometry { 8 }; idcode group_A { STYLE COLOUR }; }
LABEL { uint2 dx90code 504; byte geometry { 1 4 }; idcode group_D { STYLE COLOUR LABTXT }; }
STYLE { uint2 dx90code 1655; byte type 8; }
COLOUR { uint2 dx90code 1656; byte type 8; }
FACADE { uint2 dx90code 17518; byte type 8; }
PATNDX { uint2 dx90code 17538; byte type 6; }
LABTXT { uint2 dx90code 1668; byte type 8; }
WALL { uint2 dx90code 17600; byte type 8; byte colourmark 1; }
)";

std::string g_hookText;
int g_hookCalls = 0;
// Returns 1 with the text copied and cut to size, or 0 for no answer when there is no data or the
// name is another one.
int answerHook(const char* function, void*, std::int32_t, std::uintptr_t data, char* output, std::int32_t size) {
  // Counted before any refusal, so a count of 0 proves that the hook was not called at all.
  ++g_hookCalls;
  if (!data || std::strcmp(function, "DrawBuoy") != 0) return 0;
  // Passed through "%s" because style texts may hold a percent sign, as the font name in "mark"
  // does once built.
  std::snprintf(output, static_cast<std::size_t>(size), "%s", g_hookText.c_str());
  return 1;
}

// A hook whose answer depends on the object it is asked for.
int rowHook(const char* function, void*, std::int32_t index, std::uintptr_t data, char* output, std::int32_t size) {
  if (!data || std::strcmp(function, "DrawBuoy") != 0) return 0;
  // Writes the object's index into the style, so row 3 would get "#w3" and a text shared between
  // objects shows up.
  std::snprintf(output, static_cast<std::size_t>(size), "#w%d", static_cast<int>(index));
  return 1;
}

class GraphicStyles : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    char error[DICT_ERROR_TEXT_SIZE] = "";
    DictTree* tree = Dict_CompileText(kLibrary, error);
    ASSERT_TRUE(tree) << error;
    library = GraphDict_Build(tree, GRAPHDICT_POINT_SCALE, error);
    ASSERT_TRUE(library) << error;
    DictTree* source = Dict_CompileText(kDictionary, error);
    ASSERT_TRUE(source) << error;
    std::snprintf(source->title, sizeof source->title, "styled");
    int code = 0;
    dictionary = Dict_OpenTree(source, &code);
    ASSERT_TRUE(dictionary) << code;
    // The charts are made with number 64013, the version given in kDictionary, so the dictionary
    // has to be registered before a test body runs.
    ASSERT_EQ(ch_AddDictionary(dictionary), dictionary);
    // Makes sure the marks arrived under the keys looked up by number: 0xB5EDBE75 is 3052256885,
    // the value defined for colourmark, and WALL (17600) carries it. The next line does the same
    // for the attribute list of class 1653.
    ASSERT_TRUE(Dict_ItemHasKey(0xB5EDBE75, Dict_AttrItemByCode(17600, dictionary), dictionary));
    ASSERT_TRUE(Dict_ItemHasKey(0x89760929, Dict_ObjectItemByCode(1653, dictionary), dictionary));
    g_hookCalls = 0;
  }
  void TearDown() override {
    m_job.scriptHook = nullptr;
    GraphDict_Close(library);
    ExportKit::TearDown();
  }
  // Returns the string and hands out the builder's number separately through result. The default
  // dc of 0 means no drawing context, so a symbol reference is not put to the hook.
  std::string style(const char* name, StyleList list, std::uintptr_t dc = 0, int* result = nullptr) {
    std::string out;
    const int r = BuildNamedStyle(m_job, name, list, library, out, dc, nullptr, 0);
    if (result) *result = r;
    return out;
  }
  std::string text(_chart_* chart, std::int32_t row, std::int32_t code) {
    char buffer[256];
    const char* value = GetObjAttrText(chart->featureTable, ch_FeatureAt(chart->featureTable, row), code, buffer,
                                       sizeof buffer);
    return value ? value : "<none>";
  }

  GraphDict_t* library = nullptr;
  DictHandle* dictionary = nullptr;
};

// A style is "#" followed by its fields, and their order does not follow the library text:
// blueline lists width before pattern but gives "p3:1.5 w0.5". Colours are hexadecimal without
// leading zeros, so blue (0 0 255) is "rff" and olive (128 128 0) is "r808000". A space in a font
// name becomes "%".
TEST_F(GraphicStyles, StyleStringsOfElements) {
  struct Case {
    const char* name;
    StyleList list;
    std::string style;
    // The element's elemcode, such as 12 for linked or -3 for lake, 0 when it has none, and -1
    // when no style could be built.
    int result;
  };
  // Styles of several parts start with an extra "#". In twopart the part named by its alias ends
  // in " *"; in linked the linked line stands inside "k{...}". The part buoy of hooked yields
  // nothing and is dropped, leaving mark as a single style, whereas a link that yields nothing
  // makes all of brokenlink fail. Names are looked up only in the list given, so redline is not
  // found among the areas.
  const Case cases[] = {
      {"redline", StyleList::kLines, "#rff0000 w2", 0},
      {"blueline", StyleList::kLines, "#rff p3:1.5 w0.5", 0},
      {"twopart", StyleList::kLines, "##rff w1#rff0000 w3 *", 0},
      {"linked", StyleList::kLines, "##rff0000 n4 k{#rff p3:1.5 w0.5}", 12},  // nested parts count
      {"bare", StyleList::kLines, "#", 0},
      {"lake", StyleList::kAreas, "#rff", -3},
      {"mark", StyleList::kSymbols, "#fLiberation%Sans:9 r808000 z1.5 o30 s65:66 ax2", 0},
      {"buoy", StyleList::kSymbols, "", -1},          // a symbol reference without hook or context
      {"hooked", StyleList::kSymbols, "#fLiberation%Sans:9 r808000 z1.5 o30 s65:66 ax2", 0},
      {"brokenlink", StyleList::kLines, "", -1},
      {"missing", StyleList::kLines, "", -1},
      {"redline", StyleList::kAreas, "", -1},
  };
  for (const Case& c : cases) {
    // No case expects 99, so a result that was never written is noticed.
    int result = 99;
    EXPECT_EQ(style(c.name, c.list, 0, &result), c.style) << c.name;
    EXPECT_EQ(result, c.result) << c.name;
  }
}

TEST_F(GraphicStyles, HookTextsStandForSymbolParts) {
  m_job.scriptHook = answerHook;
  struct Case {
    std::string hook;
    std::string style;
    int result;
  };
  // A digit before the first "#" is cut off, and a text of several parts passes unchanged. The
  // number after $patndx becomes the result: 7 comes back as 7, but 40000 gives 0 although the
  // text keeps it. An empty answer counts as no style, as if there were no hook.
  const Case cases[] = {
      {"1#r0000ff", "#r0000ff", 0},
      {"#r00ff00", "#r00ff00", 0},
      {"##rff w1#rff0000 w3", "##rff w1#rff0000 w3", 0},
      {"#w2 $facclr=a0b0c0 $patndx=7", "#w2 $facclr=a0b0c0 $patndx=7", 7},
      {"#w2 $patndx=40000", "#w2 $patndx=40000", 0},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    g_hookText = c.hook;
    int result = 99;
    // The 1 only has to differ from zero, as answerHook does not read through its data argument.
    EXPECT_EQ(style("buoy", StyleList::kSymbols, 1, &result), c.style) << c.hook;
    EXPECT_EQ(result, c.result) << c.hook;
  }
  // Without a drawing context the hook is not asked.
  g_hookCalls = 0;
  EXPECT_EQ(style("buoy", StyleList::kSymbols, 0), "");
  EXPECT_EQ(g_hookCalls, 0);
}

// Each object below stands for one rule of the embedding. The first pass runs without a hook over
// the whole chart; the second runs with a hook on the symbol alone.
TEST_F(GraphicStyles, EmbeddingGivesObjectsTheirStyles) {
  _chart_* chart = workChart(64013, "styled.dcf");
  ASSERT_TRUE(chart);
  ChartBuilder b(chart, dictionary);
  const std::int32_t a = b.node(0, 0), c = b.node(100, 0), d = b.node(50, 100);
  const std::int32_t line = b.line({b.edge(a, c)});
  const std::int32_t ring = b.line({b.edge(a, c), b.edge(c, d), b.edge(d, a)});
  const std::int32_t area = b.area({ring});

  const std::int32_t road = b.lineFeature(60160, line);        // no style: its acronym
  const std::int32_t named = b.lineFeature(1652, line);
  b.setText(named, 1655, "redline");
  const std::int32_t embedded = b.lineFeature(1652, line);
  // Already a style string and not a name, so it has to come through unchanged.
  b.setText(embedded, 1655, "#w1");
  const std::int32_t plain = b.areaFeature(500, area);         // a class without the style mark
  b.setText(plain, 1655, "lake");
  const std::int32_t coloured = b.areaFeature(1653, area);     // a colour of its own and no style name
  b.setText(coloured, 1656, "olive");
  // The dictionary marks WALL as a colour, so the name blue is translated here just as olive is in
  // 1656.
  b.setText(coloured, 17600, "blue");
  const std::int32_t symbol = b.pointFeature(1651, a);
  b.setText(symbol, 1655, "buoy");
  const std::int32_t unknown = b.lineFeature(1652, line);
  b.setText(unknown, 1655, "nosuchstyle");
  const std::int32_t label = b.pointFeature(504, d);
  b.setText(label, 1668, "Main street");

  ASSERT_EQ(EmbedGraphicStyles(m_job, library, chart, 0), 1);
  // The object has no style text, so the library line called ROAD, like its class, supplies red
  // and width 7.
  EXPECT_EQ(text(chart, road, 1655), "#rff0000 w7");
  EXPECT_EQ(text(chart, named, 1655), "#rff0000 w2");
  EXPECT_EQ(text(chart, embedded, 1655), "#w1");
  // PLAIN lists STYLE in group_A and not in group_D, so its text stays although the library has an
  // area called lake.
  EXPECT_EQ(text(chart, plain, 1655), "lake");
  EXPECT_EQ(text(chart, coloured, 1656), "#808000");
  // Colour attributes use all six digits, "#0000ff", where a style string shortens the same blue
  // to "rff".
  EXPECT_EQ(text(chart, coloured, 17600), "#0000ff");
  EXPECT_EQ(text(chart, coloured, 1655), "<none>");  // an area with a colour of its own keeps it
  EXPECT_EQ(text(chart, symbol, 1655), "buoy");      // no hook: the name stays
  EXPECT_EQ(text(chart, unknown, 1655), "nosuchstyle");
  EXPECT_EQ(text(chart, label, 1655), "<none>");     // a labelled point is skipped

  // The hook's text with a facade colour and a pattern index.
  m_job.scriptHook = answerHook;
  g_hookText = "#w2 $facclr=a0b0c0 $patndx=7";
  // The last argument is a row plus one, which leaves 0 free to mean every object. The symbol can
  // still be translated now because the first pass left its name in place.
  ASSERT_EQ(EmbedGraphicStyles(m_job, library, chart, symbol + 1), 1);
  // The $facclr and $patndx entries are taken out of the style and stored in attributes of their
  // own, 17518 and 17538.
  EXPECT_EQ(text(chart, symbol, 1655), "#w2");
  EXPECT_EQ(text(chart, symbol, 17518), "#a0b0c0");
  // The pattern index is stored as a number and not as text, so its bytes are read directly as a
  // little-endian 32-bit value. The check for null has to come before that read.
  const std::uint8_t* index = ch_GetFeatureAttr(ch_FeatureAt(chart->featureTable, symbol), 17538, dictionary,
                                                nullptr, nullptr);
  ASSERT_TRUE(index);
  EXPECT_EQ(platform::bytes::loadI32le(index), 7);
  EXPECT_EQ(text(chart, unknown, 1655), "nosuchstyle");  // the filter held every other object back
}

// Objects of one style name share one built style, unless a script hook
// can answer for each object.
TEST_F(GraphicStyles, ObjectsOfOneStyleShareItUnlessTheHookAnswersEach) {
  _chart_* chart = workChart(64013, "shared.dcf");
  ASSERT_TRUE(chart);
  ChartBuilder b(chart, dictionary);
  const std::int32_t a = b.node(0, 0), c = b.node(100, 0);
  const std::int32_t line = b.line({b.edge(a, c)});
  const std::int32_t first = b.lineFeature(1652, line), second = b.lineFeature(1652, line);
  const std::int32_t buoy1 = b.pointFeature(1651, a), buoy2 = b.pointFeature(1651, c);
  for (const std::int32_t row : {first, second}) b.setText(row, 1655, "redline");
  for (const std::int32_t row : {buoy1, buoy2}) b.setText(row, 1655, "buoy");
  // Set before the embedding, so the two buoys can get different answers while the two lines,
  // which need no hook, still come out alike.
  m_job.scriptHook = rowHook;
  ASSERT_EQ(EmbedGraphicStyles(m_job, library, chart, 0), 1);
  EXPECT_EQ(text(chart, first, 1655), "#rff0000 w2");
  EXPECT_EQ(text(chart, second, 1655), "#rff0000 w2");
  EXPECT_EQ(text(chart, buoy1, 1655), "#w" + std::to_string(buoy1));
  // If the style built for buoy1 were reused here, this object would hold the row number of buoy1.
  EXPECT_EQ(text(chart, buoy2, 1655), "#w" + std::to_string(buoy2));
}

}  // namespace
