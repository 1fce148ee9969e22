// Borders of paper-chart features through the application built-ins: the
// corners of the outline the output engine draws around a text, and the
// edges made of the outlines its masks use.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/torvane_doc.h"
#include "appcore/dataset_handles.h"
#include "chart/model/topology.h"
#include "output/core/pc_codes.h"
#include "platform/win/files.h"
#include "tests/app/app_fixture.h"
#include "tests/script/core/test_proc.h"

namespace app {
namespace {

using script_test::ansiText;
using script_test::num;
using script_test::outcomeOf;

class PaperBorders : public app_test::AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    settings().writeInt("Settings", "EditAll", 0);
    document = std::make_unique<TorvaneDoc>();
    document->SetConsole([](const std::string&) {});
    ASSERT_EQ(document->OnNewDocument(), 1);
    host().SetErrorMode(1);
    paper = call("chCrtPaperChart*6", {ansiText("Sheet"), num(25000), num(47), num(9), num(47), ansiText("W84")});
    ASSERT_GT(paper, 0) << host().Message();
    text = pointFeature(output::kClassString, 0, 0);
    setText(text, output::kAttrText, "Harbour");
    setText(text, output::kAttrFontName, "Arial");
    setText(text, output::kAttrFontHeight, "10");
    setText(text, output::kAttrColour, "chblk");
  }
  ApplicationProc& host() { return document->ScriptHost(); }
  int call(const char* name, std::initializer_list<kwxVariant> args) {
    const std::string outcome = outcomeOf(host(), name, args);
    EXPECT_EQ(outcome.rfind("int ", 0), 0u) << name << ": " << outcome;
    return outcome.rfind("int ", 0) == 0 ? std::stoi(outcome.substr(4)) : -999;
  }
  // A feature of the class at a new node of the paper chart.
  int pointFeature(int objectClass, double x, double y, int dataset = 0) {
    dataset = dataset ? dataset : paper;
    const int node = call("chCrtNode*3", {num(dataset), script_test::realValue(x), script_test::realValue(y)});
    const int feature = call("chCrtFeature*2", {num(dataset), num(objectClass)});
    EXPECT_GT(feature, 0) << host().Message();
    EXPECT_EQ(call("chSetFeatureNode*3", {num(dataset), num(feature), num(node)}), 1) << host().Message();
    return feature;
  }
  void setText(int feature, int attribute, const char* value) {
    EXPECT_EQ(call("chSetAttrText*4", {num(paper), num(feature), num(attribute), ansiText(value)}), 1)
        << attribute << ": " << host().Message();
  }
  // "GetStringBorder*10" into the variables x1..y4 (set to -1 before).
  int stringBorder(int dataset, int feature) {
    for (const char* name : kCorners) host().SetVariable(name, num(-1));
    host().PushValue(num(dataset));
    host().PushValue(num(feature));
    for (const char* name : kCorners) script_test::pushVariable(host(), name);
    EXPECT_EQ(host().CallBuiltin(host().LookupBuiltin("GetStringBorder*10")), 0);
    return host().ValueStack().Pop().value.ToInt();
  }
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
  EXPECT_LT(xs[0], xs[1]) << "corner 2 ends the last letter";
  EXPECT_LT(xs[3], xs[2]);

  // A longer text gives a wider border.
  setText(text, output::kAttrText, "Harbour entrance");
  ASSERT_EQ(stringBorder(paper, text), 1);
  double longer = 0;
  for (int k = 0; k < 4; ++k) longer = std::max(longer, std::abs(corner(2 * k) - corner(0)));
  EXPECT_GT(longer, width);
}

TEST_F(PaperBorders, OtherFeaturesAndDatasetsGiveNothingAndLeaveTheVariables) {
  const int area = call("chCrtFeature*2", {num(paper), num(output::kClassFirstUndrawn)});
  const std::string dictionary = (platform::win::programFolder() / "city_plan.dic").string();
  const int plain = call("CreateDataset*3", {ansiText("plain"), ansiText(dictionary), num(10000)});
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
  for (const auto& c : cases) {
    host().SetMessage("");
    EXPECT_EQ(stringBorder(c.dataset, c.feature), 0) << c.dataset << " " << c.feature;
    for (int k = 0; k < 8; ++k) EXPECT_EQ(corner(k), -1) << k;
    EXPECT_EQ(host().Message().find("illegal") != std::string::npos, c.reported) << host().Message();
  }
}

TEST_F(PaperBorders, EveryMaskOutlineBecomesAClosedEdgeOfItsOwnNode) {
  _chart_* chart = ChartOfDatasetHandle(static_cast<std::uint32_t>(paper));
  const ChTopology before = chart->topology;
  const int edges = call("CrtBorderEdges*2", {num(paper), num(text)});
  ASSERT_GT(edges, 0) << host().Message();
  const int count = host().ArrayCount(edges);
  EXPECT_GE(count, 7) << "an outline for each letter at least";
  std::vector<int> nodes;
  for (int k = 1; k <= count; ++k) {
    const ChEdgeRecord& edge = chart->topology.tables->edges.records[host().ArrayItem(edges, k).ToInt()];
    EXPECT_NE(edge.beginNode, 0);
    EXPECT_EQ(edge.beginNode, edge.endNode) << "closed on its node";
    EXPECT_GE(edge.vertexCount, 5) << "four corners and the return";
    EXPECT_EQ(edge.vertices[0].x, edge.vertices[edge.vertexCount - 1].x);
    nodes.push_back(edge.beginNode);
  }
  std::sort(nodes.begin(), nodes.end());
  EXPECT_EQ(std::unique(nodes.begin(), nodes.end()), nodes.end()) << "a node of its own for each edge";
  const ChTopology& after = chart->topology;
  EXPECT_EQ(after.width, before.width) << "the extent is as it was";
  EXPECT_EQ(after.xmin, before.xmin);
  EXPECT_EQ(after.ymax, before.ymax);

  // Classes without borders, other datasets and bad handles make nothing.
  const int area = call("chCrtFeature*2", {num(paper), num(output::kClassFirstUndrawn)});
  const int edgeCount = chart->topology.tables->edges.count;
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper), num(area)}), 0);
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper), num(text + 100)}), 0);
  EXPECT_NE(host().Message().find("illegal feature handle"), std::string::npos) << host().Message();
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper + 1000), num(text)}), 0);
  EXPECT_EQ(chart->topology.tables->edges.count, edgeCount);

  // A text without letters has no outline: no array either.
  setText(text, output::kAttrText, " ");
  EXPECT_EQ(call("CrtBorderEdges*2", {num(paper), num(text)}), 0);
  EXPECT_EQ(chart->topology.tables->edges.count, edgeCount);
}

}  // namespace
}  // namespace app
