// Borders of paper-chart features through the application built-ins: the
// corners of the outline the output engine draws around a text, the edges
// made of the outlines its masks use, and a line masked under texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/dataset_handles.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "output/core/pc_codes.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "tests/app/app_fixture.h"
#include "tests/script/core/test_proc.h"

namespace app {
namespace {

using script_test::ansiText;
using script_test::num;
using script_test::outcomeOf;

// Gives a test a new document with one paper chart and a black 10-point text, "Harbour", on a node
// at 0,0. Tests work through script built-ins called by name on the document's script host, and
// pass datasets and features around as the integer handles those built-ins return. Results that do
// not fit an integer, such as corners, come back through script variables. Some checks read the
// chart's own tables instead, to see what a built-in really changed.
class PaperBorders : public app_test::AppTest {
 protected:
  // The setting is written before the document is created, and the chart must exist before the
  // text, because pointFeature and setText fall back on the paper handle. An ASSERT that fails
  // here keeps googletest from running the test body.
  void SetUp() override {
    AppTest::SetUp();
    settings().writeInt("Settings", "EditAll", 0);
    document = std::make_unique<TorvaneDoc>();
    document->SetConsole([](const std::string&) {});
    ASSERT_EQ(document->OnNewDocument(), 1);
    host().SetErrorMode(1);
    paper = call("chCrtPaperChart*6", {ansiText("Sheet"), num(25000), num(47), num(9), num(47), ansiText("W84")});
    ASSERT_GT(paper, 0) << host().Message();
    text = pointFeature(output::kClassTextObject, 0, 0);
    setText(text, output::kAttrLabelText, "Harbour");
    setText(text, output::kAttrFontName, "Arial");
    setText(text, output::kAttrFontSize, "10");
    setText(text, output::kAttrColour, "chblk");
  }
  ApplicationProc& host() { return document->ScriptHost(); }
  // The outcome arrives as text: "int 12" loses its first four characters and becomes 12. Any
  // other outcome records a failure and gives -999, which matches neither the 0 or 1 the tests
  // expect nor their checks for a handle above 0, so a call that went wrong cannot pass for a
  // refusal.
  int call(const char* name, std::initializer_list<kwxVariant> args) {
    const std::string outcome = outcomeOf(host(), name, args);
    EXPECT_EQ(outcome.rfind("int ", 0), 0u) << name << ": " << outcome;
    return outcome.rfind("int ", 0) == 0 ? std::stoi(outcome.substr(4)) : -999;
  }
  // A feature of the class at a new node of the paper chart.
  int pointFeature(int objectClass, double x, double y, int dataset = 0) {
    // A default argument cannot name a non-static member, so 0 stands for the fixture's paper
    // chart. No real dataset may therefore be passed as 0.
    dataset = dataset ? dataset : paper;
    const int node = call("chCrtNode*3", {num(dataset), script_test::realValue(x), script_test::realValue(y)});
    const int feature = call("chCrtFeature*2", {num(dataset), num(objectClass)});
    EXPECT_GT(feature, 0) << host().Message();
    EXPECT_EQ(call("chSetFeatureNode*3", {num(dataset), num(feature), num(node)}), 1) << host().Message();
    return feature;
  }
  // Writes to the paper chart whatever the feature, so a handle from plainDataset must not be
  // passed here.
  void setText(int feature, int attribute, const char* value) {
    EXPECT_EQ(call("chSetAttrText*4", {num(paper), num(feature), num(attribute), ansiText(value)}), 1)
        << attribute << ": " << host().Message();
  }
  // A dataset of the road-map dictionary: no paper chart.
  int plainDataset() {
    // The dictionary is read from the program folder, so the tests that use this need
    // city_plan.dic there. They check that the returned handle is above 0 before going on.
    const std::string dictionary = (platform::win::programFolder() / "city_plan.dic").string();
    return call("CreateDataset*3", {ansiText("plain"), ansiText(dictionary), num(10000)});
  }
  // "GetStringBorder*10" into the variables x1..y4 (set to -1 before).
  int stringBorder(int dataset, int feature) {
    // The -1 makes an untouched variable recognisable. A test that expects no border checks that
    // all eight still hold it, which values left from an earlier call would spoil.
    for (const char* name : kCorners) host().SetVariable(name, num(-1));
    host().PushValue(num(dataset));
    host().PushValue(num(feature));
    // The variables themselves are pushed, not their values, so that the built-in can write the
    // corners into them. With the two handles before them they make the ten arguments of the name,
    // and their order decides which corner lands where.
    for (const char* name : kCorners) script_test::pushVariable(host(), name);
    // The 0 tells only that the call went through, and is expected even when there is no border.
    // The answer proper, 1 or 0, lies on the value stack and has to be popped from there.
    EXPECT_EQ(host().CallBuiltin(host().LookupBuiltin("GetStringBorder*10")), 0);
    return host().ValueStack().Pop().value.ToInt();
  }
  // An even k gives an x and an odd k a y, of corner k / 2 + 1: corner(5) is y3. The values are
  // those of the latest stringBorder call, so copy what you need before calling it again.
  double corner(int k) { return host().VariableValue(kCorners[k])->ToDouble(); }

  static constexpr const char* kCorners[8] = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4"};
  std::unique_ptr<TorvaneDoc> document;
  int paper = 0, text = 0;
};

TEST_F(PaperBorders, ATextsBorderHasItsFourCornersAroundTheText) {
  ASSERT_EQ(stringBorder(paper, text), 1) << host().Message();
  double xs[4], ys[4];
  for (int k = 0; k < 4; ++k) {
    xs[k] = corner(2 * k);
    ys[k] = corner(2 * k + 1);
  }
  // A level text: a rectangle of some width and height.
  const double width = std::max({xs[0], xs[1], xs[2], xs[3]}) - std::min({xs[0], xs[1], xs[2], xs[3]});
  const double height = std::max({ys[0], ys[1], ys[2], ys[3]}) - std::min({ys[0], ys[1], ys[2], ys[3]});
  EXPECT_GT(width, height) << "seven letters are wider than high";
  EXPECT_GT(height, 0);
  // Corners 1 and 4 lie at the start of the text, 2 and 3 at its end. PaperMaskLine::SetUp relies
  // on this order to find the left and right sides.
  EXPECT_LT(xs[0], xs[1]) << "corner 2 ends the last letter";
  EXPECT_LT(xs[3], xs[2]);

  // A longer text gives a wider border.
  setText(text, output::kAttrLabelText, "Harbour entrance");
  ASSERT_EQ(stringBorder(paper, text), 1);
  double longer = 0;
  // Corner 1 is on the left side, so the greatest distance in x from it is the full width of a
  // level text.
  for (int k = 0; k < 4; ++k) longer = std::max(longer, std::abs(corner(2 * k) - corner(0)));
  EXPECT_GT(longer, width);
}

TEST_F(PaperBorders, OtherFeaturesAndDatasetsGiveNothingAndLeaveTheVariables) {
  const int area = call("chCrtFeature*2", {num(paper), num(output::kClassFirstUndrawn)});
  const int plain = plainDataset();
  ASSERT_GT(plain, 0) << host().Message();
  const int road = call("chCrtFeature*2", {num(plain), num(60160)});
  const struct {
    int dataset, feature;
    bool reported;
  } cases[] = {
      {paper, area, false},        // a class without a border
      {plain, road, false},        // no paper chart
      {paper, text + 100, true},   // no such feature
      {paper + 1000, text, true},  // no such dataset
  };
  // A refusal comes in two kinds: valid handles with no border to give answer 0 silently, while
  // handles that lead nowhere also leave a message with "illegal". The message is cleared for each
  // row, or a report from one row would be found again in the next.
  for (const auto& c : cases) {
    host().SetMessage("");
    EXPECT_EQ(stringBorder(c.dataset, c.feature), 0) << c.dataset << " " << c.feature;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(corner(k), -1) << k;
    EXPECT_EQ(host().Message().find("illegal") != std::string::npos, c.reported) << host().Message();
  }
}

TEST_F(PaperBorders, EveryMaskOutlineBecomesAClosedEdgeOfItsOwnNode) {
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(paper));
  // Taken by value before the call, since a reference would show the extent after the change and
  // the comparisons below would always hold.
  const ChTopology before = chart->topology;
  const int edges = call("CrtBorderEdges*2", {num(paper), num(text)});
  ASSERT_GT(edges, 0) << host().Message();
  const int count = host().ArrayCount(edges);
  EXPECT_GE(count, 7) << "an outline for each letter at least";
  std::vector<int> nodes;
  // Script arrays count from 1, so the last item is at count itself.
  for (int k = 1; k <= count; ++k) {
    const ChEdgeRecord& edge = chart->topology.tables->edges.records[host().ArrayItem(edges, k).ToInt()];
    EXPECT_NE(edge.beginNode, 0);
    EXPECT_EQ(edge.beginNode, edge.endNode) << "closed on its node";
    EXPECT_GE(edge.vertexCount, 5) << "four corners and the return";
    EXPECT_EQ(edge.vertices[0].x, edge.vertices[edge.vertexCount - 1].x);
    nodes.push_back(edge.beginNode);
  }
  // std::unique drops only neighbouring duplicates, so the nodes are sorted first: 7, 9, 7 becomes
  // 7, 7, 9 and is caught. An unchanged end means that no node occurs twice.
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(std::unique(nodes.begin(), nodes.end()), nodes.end()) << "a node of its own for each edge";
  const ChTopology& after = chart->topology;
  EXPECT_EQ(after.width, before.width) << "the extent is as it was";
  EXPECT_EQ(after.xmin, before.xmin);
  EXPECT_EQ(after.ymax, before.ymax);

  // Classes without borders, other datasets and bad handles make nothing.
  const int area = call("chCrtFeature*2", {num(paper), num(output::kClassFirstUndrawn)});
  // Taken after the successful call, so it includes the outlines made above. The refused calls
  // below must not add a single row to it.
  const int edgeCount = chart->topology.tables->edges.count;
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper), num(area)}), 0);
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper), num(text + 100)}), 0);
  EXPECT_NE(host().Message().find("illegal feature handle"), std::string::npos) << host().Message();
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper + 1000), num(text)}), 0);
  EXPECT_EQ(chart->topology.tables->edges.count, edgeCount);

  // A text without letters has no outline: no array either.
  setText(text, output::kAttrLabelText, " ");
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper), num(text)}), 0);
  EXPECT_EQ(chart->topology.tables->edges.count, edgeCount);
}


// A line drawn straight through the text, from well left of it to well right.
class PaperMaskLine : public PaperBorders {
 protected:
  // The tests count features of this class after masking to see that none is left in the chart.
  static constexpr int kMaskClass = 1659;
  // Measures the text once, in the chart units that lineFeature uses. The sides come from the x of
  // corners 1 and 4 and of corners 2 and 3, the middle from the mean of the four y values. A test
  // that changes the label or font size afterwards would have to measure again.
  void SetUp() override {
    PaperBorders::SetUp();
    ASSERT_EQ(stringBorder(paper, text), 1) << host().Message();
    left = std::min(corner(0), corner(6));
    right = std::max(corner(2), corner(4));
    middle = (corner(1) + corner(3) + corner(5) + corner(7)) / 4;
    chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(paper));
  }
  // A line feature of one edge from x0 to x1 at height y (chart points).
  int lineFeature(double x0, double x1, double y) {
    // The cast cuts the fraction off towards zero, so 12.7 becomes 12 and -12.7 becomes -12.
    const auto point = [](double x, double yy) {
      return _xy_{static_cast<std::int32_t>(x), static_cast<std::int32_t>(yy)};
    };
    std::int32_t begin = 0, end = 0, edge = 0;
    // Nodes and edge are made directly in the topology, where 0 means success. The built-ins
    // further down answer 1 for success, so the expected values differ on purpose.
    EXPECT_EQ(ch_CreateNode(&chart->topology, &begin, point(x0, y)), 0);
    EXPECT_EQ(ch_CreateNode(&chart->topology, &end, point(x1, y)), 0);
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &edge, begin, end, 0, nullptr, nullptr), 0);
    const int line = call("chCrtFeature*2", {num(paper), num(output::kClassLineObject)});
    EXPECT_EQ(call("chIncFeatureLine*5", {num(paper), num(line), num(0), num(edge), num(0)}), 1) << host().Message();
    return line;
  }
  // The line overshoots the text by three widths on each side: a text from 0 to 100 gets a line
  // from -300 to 400. That leaves visible ends even when the mask is wider than the letters.
  int throughText() { return lineFeature(left - 3 * (right - left), right + 3 * (right - left), middle); }
  void setAttr(int feature, int attribute, const char* value) {
    EXPECT_EQ(call("chSetAttrText*4", {num(paper), num(feature), num(attribute), ansiText(value)}), 1)
        << host().Message();
  }
  int maskLine(int dataset, int feature) { return call("chMaskLine*2", {num(dataset), num(feature)}); }
  // The line's element references, in order.
  std::vector<ChElementRef> elements(int feature) {
    // Feature handles count from 1 and table rows from 0, so handle 3 is row 2.
    const ChElementRef* ref = ch_GetFeatureGeomRef(ch_FeatureAt(chart->featureTable, feature - 1));
    // The low four bits of a reference hold the kind of element and the bits from 8 up its row, so
    // 0x300 plus the kind bits points to row 3. A feature without geometry, or with another kind,
    // gives an empty list.
    if (!ref || (*ref & 0xF) != kChKindLine) return {};
    const ChLineRecord& line = chart->topology.tables->lines.records[*ref >> 8];
    // Copies the references, so the result stays usable when the line is edited later.
    return {line.refs, line.refs + line.refCount};
  }
  int liveEdges() const {
    int live = 0;
    const ChEdgeGroup& edges = chart->topology.tables->edges;
    // Row 0 is passed over, and a row without vertices does not count as live, so the figure can
    // be lower than the table's own count.
    for (int k = 1; k < edges.count; ++k) live += edges.records[k].vertexCount > 0 ? 1 : 0;
    return live;
  }
  int featuresOfClass(int objectClass) const {
    int n = 0;
    for (ChFeature* f = ch_NextFeature(chart->featureTable, nullptr); f; f = ch_NextFeature(chart->featureTable, f))
      n += ch_GetFeatureCode(f) == objectClass;
    return n;
  }

  double left = 0, right = 0, middle = 0;
  _chart_* chart = nullptr;
};

TEST_F(PaperMaskLine, TheLineIsHiddenWhereItPassesUnderTheText) {
  const int line = throughText();
  setAttr(line, output::kAttrColour, "chblk");
  const int edgesBefore = liveEdges();
  ASSERT_EQ(maskLine(paper, line), 1) << host().Message();
  const std::vector<ChElementRef> parts = elements(line);
  ASSERT_GE(parts.size(), 3u) << "visible, hidden, visible at least";
  // Bit 0x40 in a reference marks a hidden part of the line.
  EXPECT_EQ(parts.front() & 0x40, 0u) << "the line begins left of the text";
  EXPECT_EQ(parts.back() & 0x40, 0u) << "and ends right of it";
  int hidden = 0;
  for (const ChElementRef part : parts) {
    if (!(part & 0x40)) continue;
    ++hidden;
    const ChExtent& box = chart->topology.tables->edges.records[part >> 8].box;
    // Half a text width is allowed on each side. For a text from 0 to 100 hidden parts must stay
    // between -50 and 150, far inside a line that runs from -300 to 400.
    const double margin = (right - left) / 2;  // masks keep a margin around the letters
    EXPECT_GT(box.xmin, left - margin) << "hidden parts lie under the text";
    EXPECT_LT(box.xmax, right + margin);
  }
  EXPECT_GE(hidden, 1);
  EXPECT_EQ(featuresOfClass(kMaskClass), 0) << "the scratch masks are gone";
  // The line's single edge gives way to one edge per part: with 1 edge before and 3 parts, 3
  // remain. Any outline edge left behind would raise the count.
  EXPECT_EQ(liveEdges(), edgesBefore - 1 + static_cast<int>(parts.size())) << "no outline edge is left";
}

TEST_F(PaperMaskLine, OnlyTextsOfTheLinesColourMask) {
  const struct {
    const char* lineColour;  // attribute of the line, or nullptr
    const char* lineStyle;   // nullptr: none
    const char* textColour;
    bool neverMask;          // the text is marked never to mask (stays so)
    int expected;
  } cases[] = {
      {"chblk", nullptr, "chblk", false, 1},
      {"chblk", nullptr, "chmgd", false, 0},     // another colour
      {nullptr, "marilim2", "chmgd", false, 1},  // magenta by its style
      {nullptr, "marilim2", "chblk", false, 0},
      {nullptr, "roadwy01", "chblk", false, 1},  // black by its style
      {nullptr, "Roadwy01", "chblk", false, 0},  // styles compare exactly
      {nullptr, nullptr, "chblk", false, 0},     // no colour at all
      {"chblk", nullptr, "chblk", true, 0},      // a text that never masks
  };
  // Rows share the one text, whose colour is set anew each time, but get a line of their own. A
  // nullptr leaves the attribute unset, so a row tests its absence and not an empty value.
  for (const auto& c : cases) {
    const int line = throughText();
    if (c.lineColour) setAttr(line, output::kAttrColour, c.lineColour);
    if (c.lineStyle) setAttr(line, output::kAttrDrawingStyle, c.lineStyle);
    setAttr(text, output::kAttrColour, c.textColour);
    // Nothing clears this mark again, so the row that sets it has to stay last: later rows would
    // answer 0 whatever their colours.
    if (c.neverMask) setAttr(text, output::kAttrHiddenMark, "1");
    const int edgesBefore = liveEdges();
    EXPECT_EQ(maskLine(paper, line), c.expected) << (c.lineStyle ? c.lineStyle : c.lineColour) << " " << c.textColour;
    if (c.expected == 0) {
      EXPECT_EQ(liveEdges(), edgesBefore) << "nothing changed";
      EXPECT_EQ(elements(line).size(), 1u);
    }
    EXPECT_EQ(featuresOfClass(kMaskClass), 0);
    call("chDelFeature*2", {num(paper), num(line)});
  }
}

TEST_F(PaperMaskLine, SoundingsMaskBlackLinesOnly) {
  setAttr(text, output::kAttrColour, "chred");  // the text masks neither line
  const int sounding = pointFeature(output::kClassSounding, 0, 0);
  setAttr(sounding, output::kAttrDepth, "12.5");
  // Shows first that the sounding has an outline to mask with. Without that, the 0 for the magenta
  // line could simply mean that there was nothing in its way.
  const int outlines = call("CrtBorderEdges*2", {num(paper), num(sounding)});
  ASSERT_GT(outlines, 0) << "the sounding has an outline";
  // The outlines were made only for the check above and are taken out again, so that the lines are
  // masked in a chart without them.
  for (int k = 1; k <= host().ArrayCount(outlines); ++k)
    ch_DeleteEdgeAndNodes(&chart->topology, host().ArrayItem(outlines, k).ToInt());
  const int magenta = throughText();
  setAttr(magenta, output::kAttrDrawingStyle, "marilim2");
  EXPECT_EQ(maskLine(paper, magenta), 0);
  const int black = throughText();
  setAttr(black, output::kAttrColour, "chblk");
  EXPECT_EQ(maskLine(paper, black), 1);
}

TEST_F(PaperMaskLine, ALineAwayFromTheTextIsLeftAsItWas) {
  // Ten text widths up. The label is wider than high, so this clears it easily, and since the line
  // spans the same x range as the text, only the height keeps them apart.
  const double height = 10 * (right - left);
  const int line = lineFeature(left, right, middle + height);
  setAttr(line, output::kAttrColour, "chblk");
  const int edgesBefore = liveEdges();
  EXPECT_EQ(maskLine(paper, line), 0);
  EXPECT_EQ(liveEdges(), edgesBefore);
  EXPECT_EQ(elements(line).size(), 1u);
  EXPECT_EQ(featuresOfClass(kMaskClass), 0);
}

TEST_F(PaperMaskLine, AnOffsetLineIsMaskedOnlyWhenTheAnswerIsYes) {
  const int line = throughText();
  setAttr(line, output::kAttrColour, "chblk");
  setAttr(line, output::kAttrOffsetFromLineStart, "2.5");
  std::vector<platform::ui::MessageBoxRequest> asked;
  int answer = platform::ui::kIdNo;
  // The presenter refers to asked and answer rather than copying them, so changing answer further
  // down changes the reply without installing it again.
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    asked.push_back(request);
    return answer;
  });
  EXPECT_EQ(maskLine(paper, line), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].text, "This line contains offsets and/or shifts and may be masked improperly...\nMask it anyway?");
  // The low four bits of a message box style hold the set of buttons; icon and default button lie
  // above them and are masked out.
  EXPECT_EQ(asked[0].style & 0xF, platform::ui::kYesNo);
  // After No the line is still in one piece, so the same line can serve for the Yes that follows.
  EXPECT_EQ(elements(line).size(), 1u);
  answer = platform::ui::kIdYes;
  EXPECT_EQ(maskLine(paper, line), 1);
  platform::ui::setMessageBoxPresenter(previous);

  // Nobody to ask: the default answer masks, without blocking.
  const int other = throughText();
  setAttr(other, output::kAttrColour, "chblk");
  setAttr(other, output::kAttrOffset2, "1");
  EXPECT_EQ(maskLine(paper, other), 1);
  // An offset of 0 asks nothing.
  asked.clear();
  // This presenter answers No, so an unwanted question would show twice: in asked, and as a 0 from
  // maskLine.
  platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    asked.push_back(request);
    return platform::ui::kIdNo;
  });
  const int level = throughText();
  setAttr(level, output::kAttrColour, "chblk");
  setAttr(level, output::kAttrOffset1, "0");
  EXPECT_EQ(maskLine(paper, level), 1);
  EXPECT_TRUE(asked.empty());
  platform::ui::setMessageBoxPresenter(previous);
}

TEST_F(PaperMaskLine, BadHandlesAndOtherChartsGiveNothing) {
  const int line = throughText();
  // The line passes through the text in the text's colour and could be masked, so a 0 below comes
  // from the handles and not from the line.
  setAttr(line, output::kAttrColour, "chblk");
  const int plain = plainDataset();
  ASSERT_GT(plain, 0) << host().Message();
  const int road = call("chCrtFeature*2", {num(plain), num(60160)});
  const struct {
    int dataset, feature;
    bool reported;
  } cases[] = {
      {plain, road, false},        // no paper chart
      {paper, line + 100, true},   // no such feature
      {paper + 1000, line, true},  // no such dataset
  };
  for (const auto& c : cases) {
    host().SetMessage("");
    EXPECT_EQ(maskLine(c.dataset, c.feature), 0);
    EXPECT_EQ(host().Message().find("illegal") != std::string::npos, c.reported) << host().Message();
  }
  EXPECT_EQ(elements(line).size(), 1u);
}

}  // namespace
}  // namespace app
