// Style strings of graphic-library elements and their embedding into chart
// objects, over a small library built in the test.

#include "appcore/style_embedding.h"

#include <gtest/gtest.h>

#include <string>

#include "appcore/chart_attachments.h"
#include "appcore/named_items.h"
#include "chart/model/chart_handle.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "script/core/interpreter.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_tree.h"
#include "support/tool/tool_library.h"

namespace {

// Keys the library source spells as numbers: parts, identity, link and the
// symbol function's name.
const char* const kLibrarySource = R"(
define parts +2749119932
define ident +800012794
define link +1382970546
define refname +1436671527
define angle +2849596391
define dx +2642351879
fonts { label { string name "Times New Roman"; real8 height 8; } }
colors {
  red { ubyte rgb { 255 0 0 } }
  sea { ubyte rgb { 0 16 255 } }
}
symbols {
  dot { idcode color red; real8 scale 1; }
  label { idcode font label; idcode color sea; int2 alignx 2; int2 symbol { 65 66 }; }
  turned { idcode color red; real8 scale 1.5; real8 angle 45; }
  scripted { string refname "drawMark"; idcode color red; }
  mixed { idcode parts { scripted dot }; }
}
lines {
  road { idcode color red; real8 width 90; idcode parts { casing road }; }
  casing { idcode color sea; real8 width 110; real8 pattern { 60 40 20 }; }
  dashed { idcode color red; real8 width 10; idcode link { casing }; }
  loopA { real8 width 1; idcode link { loopB }; }
  loopB { real8 width 2; idcode link { loopA }; }
  steps { real8 width 5; real8 dx { 1.5 2.25 }; }
}
areas { park { idcode color red; } }
)";

// Each test gets its own library built from kLibrarySource. section() finds a top-level block such
// as "lines" in the library's tree, and style() writes one element of it as a style string.
class StyleEmbedding : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool library comes up before anything is compiled, and TearDown goes the other way:
    // first the library built here, then the tool library.
    ASSERT_EQ(Tool_InitLibrary(), 1);
    char message[DICT_ERROR_TEXT_SIZE] = {};
    DictTree* tree = Dict_CompileText(kLibrarySource, message, sizeof message);
    ASSERT_TRUE(tree) << message;
    m_library = GraphDict_Build(tree, 10000, message, sizeof message);
    ASSERT_TRUE(m_library) << message;
  }
  void TearDown() override {
    GraphDict_Close(m_library);
    Tool_ReleaseLibrary();
  }
  const DictNode* section(const char* name) { return FindNamedItem(&GraphDict_Tree(m_library)->root, name); }
  std::string style(const char* sectionName, const char* element, void* deviceContext = nullptr,
                    _chart_* chart = nullptr) {
    std::string output;
    // The trailing 4 is the index handed on to symbol functions, which receive it plus one; the
    // script case testing for index 5 depends on it. EXPECT is used because ASSERT cannot return
    // from a function with a result.
    EXPECT_TRUE(WriteNamedStyle(element, section(sectionName), m_library, output, deviceContext, chart, 4)) << element;
    return output;
  }

  // Starts null because gtest runs TearDown even when an ASSERT has stopped SetUp early.
  GraphDict_t* m_library = nullptr;
};

TEST_F(StyleEmbedding, ElementsAsStyleStrings) {
  struct Case {
    const char* section;
    const char* element;
    const char* expected;
  };
  // Colours are written in hex without leading zeros: red 255 0 0 gives "rff0000", while sea 0 16
  // 255 is 0x0010ff and gives "r10ff". Spaces in a font name become '%', and lists are joined with
  // ':', so symbol { 65 66 } gives "s65:66". The road lists itself among its parts; that entry
  // writes its own attributes and is not followed again.
  const Case cases[] = {
      {"symbols", "dot", "#rff0000"},  // size 1 writes no "z"
      {"symbols", "label", "#fTimes%New%Roman:8 r10ff s65:66 ax2"},
      {"symbols", "turned", "#rff0000 z1.5 o45"},
      {"lines", "casing", "#r10ff p60:40:20 w110"},
      // Two parts: a second "#" in front, the element's own part marked "*".
      {"lines", "road", "##r10ff p60:40:20 w110#rff0000 w90*"},
      {"lines", "dashed", "#rff0000 w10 k{#r10ff p60:40:20 w110}"},
      {"lines", "steps", "#dx1.5:2.25 w5"},
      {"areas", "park", "#rff0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(style(c.section, c.element), c.expected) << c.element;
}

TEST_F(StyleEmbedding, LinksLeadingBackAndUnknownNamesFail) {
  // The old text shows that a failed write clears the output instead of leaving it or a
  // half-written style behind. loopA links to loopB, which links back to loopA, so following links
  // has to stop with a failure.
  std::string output = "old";
  EXPECT_FALSE(WriteNamedStyle("loopA", section("lines"), m_library, output, nullptr, nullptr, 0));
  EXPECT_EQ(output, "");
  EXPECT_FALSE(WriteNamedStyle("nothing", section("lines"), m_library, output, nullptr, nullptr, 0));
  EXPECT_EQ(FindNamedItem(section("lines"), "Road"), nullptr);  // names compare exactly
}

// The element "mixed" has the parts scripted and dot. Only the first names a function, drawMark,
// so each expected string ends in dot's "#rff0000" and varies in front of it.
TEST_F(StyleEmbedding, SymbolFunctionsOfTheChartsScriptHost) {
  _chart_ chart{};
  kwxProc host;
  struct Case {
    const char* name;
    const char* body;  // of drawMark(ds, index, zero)
    const char* expected;
  };
  // Two written parts get an extra '#' in front: "#" + "#z3" + "#rff0000". The result "##a#b"
  // first shrinks to "#a#b" and then gets the same treatment. When the function returns 0 a single
  // part remains, so the extra '#' goes too.
  const Case cases[] = {
      {"text result", "return \"#z3\";", "##z3#rff0000"},
      {"several-part text loses its first '#'", "return \"##a#b\";", "##a#b#rff0000"},
      {"zero skips the part", "return 0;", "#rff0000"},
      {"other numbers write the part", "return 5;", "##rff0000#rff0000"},
      {"arguments: index + 1 and 0", "if (index == 5 && zero == 0) return \"#ok\"; return 0;", "##ok#rff0000"},
  };
  // Only its address is used, as a device context that is not null.
  int deviceContext = 0;
  ExchangeChartScript(&chart, &host);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = std::string("global drawMark(ds, index, zero) { ") + c.body + " }\n";
    // Each turn compiles under the same file name, so the new drawMark takes the place of the one
    // from the previous case.
    ASSERT_EQ(host.CompileFile("mark.d", source), 0) << host.Message();
    EXPECT_EQ(style("symbols", "mixed", &deviceContext, &chart), c.expected);
  }
  // A failing function leaves its part out; without a device context the part is written plainly.
  ASSERT_EQ(host.CompileFile("mark.d", std::string("global drawMark(ds, index, zero) { return 1 + \"x\"; }\n")), 0);
  EXPECT_EQ(style("symbols", "mixed", &deviceContext, &chart), "#rff0000");
  EXPECT_EQ(style("symbols", "mixed", nullptr, &chart), "##rff0000#rff0000");
  // Detaches the host while it still exists; it is a local and is destroyed before the chart.
  ExchangeChartScript(&chart, nullptr);
}

}  // namespace
