// Borders of paper-chart features through the application built-ins: the
// corners of the outline the output engine draws around a text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "app/torvane_doc.h"
#include "appcore/dataset_handles.h"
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

}  // namespace
}  // namespace app
