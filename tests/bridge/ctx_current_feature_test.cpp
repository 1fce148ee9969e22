// CtxProc's built-ins on the active dataset's dictionary and its current
// feature: choosing and stepping, look-ups, attributes by acronym,
// identifiers, links and the rectangle search.

#include <gtest/gtest.h>

#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"

namespace ctx_current_feature_test {

using script_test::ansiText;
using script_test::num;
using script_test::realValue;

constexpr int kBeacon = 5;  // BCNCAR

class CtxCurrentFeature : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("current");
    ASSERT_NE(chart, 0);
  }
  void activate() { callInt("UseDataset*1", {num(chart)}); }
  // A new beacon made the current feature.
  std::int32_t beacon() { return callInt("CreateFeatureByCode*1", {num(kBeacon)}); }
  kwxVariant readOne(std::string_view name, std::vector<kwxVariant> args, int* result) {
    std::vector<kwxVariant> out;
    *result = callWithVariables(name, std::move(args), {"v"}, &out).ToInt();
    return out[0];
  }
  std::int32_t chart = 0;
};

TEST_F(CtxCurrentFeature, NeedsADatasetAndAFeature) {
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string result;
  };
  const Case cases[] = {
      {"GetFeatureCode*0", {}, "int 0"},
      {"GetNumberOfAttrs*0", {}, "int 0"},
      {"UpdateObject*0", {}, "int 0"},
      {"GetAttrs*1", {num(0)}, "int 0"},
      {"SetAttrVar*2", {ansiText("OBJNAM"), ansiText("x")}, "int 0"},
      {"LinkAsPeer*1", {num(1)}, "int 0"},
      {"GetPeers*1", {num(0)}, "int 0"},
      {"DeleteFeature*1", {num(0)}, "int -1"},
      {"GetMetricType*0", {}, "int 0"},
      {"InsertEdgeToLine*3", {num(1), num(1), num(1)}, "int 0"},
      {"ShrinkLine*2", {num(1), num(1)}, "int 0"},
      {"ShrinkArea*3", {num(1), num(0), num(1)}, "int 0"},
      {"GetAreaSize*1", {num(0)}, "int 0"},
  };
  callInt("UseDataset*1", {num(0)});
  for (const bool withDataset : {false, true}) {
    if (withDataset) activate();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      proc.SetMessage("");
      EXPECT_EQ(script_test::outcomeOf(proc, c.name, c.args), c.result);
      EXPECT_EQ(proc.Message(), withDataset ? "no active feature" : "no active dataset");
    }
  }
  // Without a dataset the stepping answers 0 silently.
  callInt("UseDataset*1", {num(0)});
  proc.SetMessage("");
  EXPECT_EQ(call("NextFeature*1", {num(0)}), "int 0");
  EXPECT_EQ(call("GetCurFeature*0"), "int 0");
  EXPECT_EQ(proc.Message(), "");
}

TEST_F(CtxCurrentFeature, FeaturesAreChosenCreatedSteppedAndDeleted) {
  activate();
  EXPECT_EQ(beacon(), 1);
  EXPECT_EQ(call("CreateFeature*1", {ansiText("BCNCAR")}), "int 2");
  EXPECT_EQ(call("GetCurFeature*0"), "int 2");
  EXPECT_EQ(call("CreateFeature*1", {ansiText("NOSUCH")}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal object acronym 'NOSUCH'");
  EXPECT_EQ(call("CreateFeatureByCode*1", {num(9999)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal object code 9999");
  EXPECT_EQ(call("GetCurFeature*0"), "int 2");
  EXPECT_EQ(beacon(), 3);

  EXPECT_EQ(call("NextFeature*1", {num(0)}), "int 1");
  EXPECT_EQ(call("NextFeature*1", {num(1)}), "int 2");
  EXPECT_EQ(call("NextFeature*1", {num(3)}), "int 0");
  EXPECT_EQ(call("NextFeature*1", {num(77)}), "int 0");  // not a live feature

  EXPECT_EQ(call("UseFeature*1", {num(1)}), "int 1");
  EXPECT_EQ(call("UseFeature*1", {num(77)}), "int 1");
  EXPECT_EQ(proc.Message(), "illegal feature handle: 77");
  EXPECT_EQ(call("GetFeatureCode*0"), "int 5");
  EXPECT_EQ(call("UpdateObject*0"), "int 1");

  // Deleting the current feature makes the next one current, the last
  // wraps to the first, and one deleted by handle is current no more.
  EXPECT_EQ(call("DeleteFeature*1", {num(0)}), "int 2");
  EXPECT_EQ(call("UseFeature*1", {num(3)}), "int 3");
  EXPECT_EQ(call("DeleteFeature*1", {num(0)}), "int 2");
  EXPECT_EQ(call("chDelFeature*2", {num(chart), num(2)}), "int 1");
  EXPECT_EQ(call("GetCurFeature*0"), "int 0");
  EXPECT_EQ(call("GetFeatureCode*0"), "int 0");
  EXPECT_EQ(proc.Message(), "no active feature");
  // Another dataset chosen leaves no current feature.
  beacon();
  const std::int32_t other = mercator("other");
  callInt("UseDataset*1", {num(other)});
  EXPECT_EQ(call("GetCurFeature*0"), "int 0");
}

TEST_F(CtxCurrentFeature, DictionaryOfTheActiveDataset) {
  callInt("UseDataset*1", {num(0)});
  // A text value is tested without any dictionary.
  EXPECT_EQ(call("dcAttrIsNull*2", {ansiText("COLOUR"), ansiText("<EMPTY>")}), "int 1");
  EXPECT_EQ(call("dcAttrIsNull*2", {ansiText("COLOUR"), ansiText("")}), "int 1");
  EXPECT_EQ(call("dcAttrIsNull*2", {ansiText("COLOUR"), ansiText("red")}), "int 0");
  EXPECT_EQ(call("dcObjCodeByAcro*1", {ansiText("BCNCAR")}), "int 0");
  EXPECT_EQ(proc.Message(), "no active dataset");
  EXPECT_EQ(call("dsGetObjects*2", {num(3), num(1)}), "int 1");  // needs no dataset
  EXPECT_EQ(call("dsGetObjects*2", {num(77), num(0)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal dic version '77'");
  activate();
  const int classes = callInt("dsGetObjects*2", {num(3), num(0)});
  EXPECT_GT(classes, 100);
  EXPECT_EQ(call("dsGetObjects*2", {num(3), num(classes + 1)}), "int 0");

  const int allowed = callInt("dcObjAttr*2", {num(kBeacon), num(0)});
  EXPECT_GT(allowed, 5);
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string result, message;
  };
  const Case cases[] = {
      {"dcObjCodeByAcro*1", {ansiText("BCNCAR")}, "int 5", ""},
      {"dcObjCodeByAcro*1", {ansiText("NOSUCH")}, "int 0", ""},
      {"dcAttrCodeByAcro*1", {ansiText("COLOUR")}, "int 75", ""},
      {"dcAttrTypeByCode*1", {num(75)}, "int 2", ""},
      {"dcAttrTypeByAcro*1", {ansiText("SCAMIN")}, "int 6", ""},
      {"dcAttrTypeByAcro*1", {ansiText("NOSUCH")}, "int 0", ""},
      {"dcObjAttr*2", {num(kBeacon), num(allowed + 1)}, "int 0", ""},
      {"dcObjAttr*2", {num(9999), num(0)}, "int 0", ""},
      {"dcAttrIsNull*2", {ansiText("SCAMIN"), num(22000)}, "int 0", ""},
      {"dcAttrIsNull*2", {ansiText("NOSUCH"), num(1)}, "int 0", "illegal attribute acronym 'NOSUCH'"},
      {"dcGetEnumCount*1", {ansiText("NOSUCH")}, "int 0", "illegal attribute acronym 'NOSUCH'"},
      {"dcGetEnumCount*1", {ansiText("SCAMIN")}, "int 0", ""},
      {"dcGetEnumValue*2", {ansiText("BCNSHP"), num(0)}, "text ", "illegal enum value num '-1' for 'BCNSHP'"},
      {"dcGetEnumValue*2", {ansiText("BCNSHP"), num(99)}, "text ", "illegal enum value num '98' for 'BCNSHP'"},
      {"dcGetEnumValue*2", {ansiText("BCNSHP"), num(2)}, "text whity", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proc.SetMessage("");
    EXPECT_EQ(script_test::outcomeOf(proc, c.name, c.args), c.result);
    EXPECT_EQ(proc.Message(), c.message);
  }
  EXPECT_GT(callInt("dcGetEnumCount*1", {ansiText("BCNSHP")}), 2);
  int result = 0;
  EXPECT_EQ(readOne("dcObjAcroByCode*2", {num(kBeacon)}, &result).ToCString(), "BCNCAR");
  EXPECT_EQ(readOne("dcObjAcroByCode*2", {num(9999)}, &result).ToCString(), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readOne("dcAttrAcroByCode*2", {num(75)}, &result).ToCString(), "COLOUR");
}

TEST_F(CtxCurrentFeature, AttributesByAcronym) {
  activate();
  ASSERT_EQ(beacon(), 1);
  struct Case {
    const char* acronym;
    kwxVariant value;
    std::string typed, text;
    double numeral;
  };
  const Case cases[] = {
      {"BCNSHP", num(2), "int 2", "2", 2},
      {"COLOUR", ansiText("3,12"), "text 3;12;", "3;12;", 2},
      {"SCAMIN", num(22000), "int 22000", "22000", 22000},
      {"HEIGHT", realValue(12.5), "real 12.5", "12.500000", 12.5},
      {"OBJNAM", ansiText("Rova"), "text Rova", "", 10},  // ESC 2 and four UTF-16 units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.acronym);
    EXPECT_EQ(call("SetAttrVar*2", {ansiText(c.acronym), c.value}), "int 1") << proc.Message();
    int result = 0;
    EXPECT_EQ(script_test::describe(readOne("GetAttrVar*2", {ansiText(c.acronym)}, &result)), c.typed);
    if (!c.text.empty()) {
      EXPECT_EQ(readOne("GetAttrText*2", {ansiText(c.acronym)}, &result).ToCString(), c.text);
    }
    EXPECT_EQ(readOne("GetAttrNumeral*2", {ansiText(c.acronym)}, &result).ToDouble(), c.numeral);
    EXPECT_EQ(result, 1);
  }
  EXPECT_EQ(call("GetNumberOfAttrs*0"), "int 5");
  EXPECT_EQ(call("SetAttrText*2", {ansiText("BCNSHP"), ansiText("3")}), "int 1") << proc.Message();
  int result = 0;
  EXPECT_EQ(readOne("GetAttrListVal*3", {ansiText("COLOUR"), num(2)}, &result).ToInt(), 12);

  // The n-th stored value with its acronym, as text.
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("GetAttribute*3", {num(1)}, {"a", "v"}, &out).ToInt(), 1);
  // The text set last went to the end of the list.
  EXPECT_EQ(out[0].ToCString(), "COLOUR");
  EXPECT_FALSE(out[1].ToWideString().empty());
  EXPECT_EQ(callWithVariables("GetAttribute*3", {num(6)}, {"a", "v"}, &out).ToInt(), 0);
  EXPECT_EQ(proc.Message(), "illegal attribute index 6");
  EXPECT_EQ(out[0].ToInt(), -777);
  const int allowed = callInt("GetAttrs*1", {num(0)});
  EXPECT_EQ(allowed, callInt("dcObjAttr*2", {num(kBeacon), num(0)}));
  EXPECT_EQ(call("GetAttrs*1", {num(1)}), "int " + std::to_string(callInt("dcObjAttr*2", {num(kBeacon), num(1)})));
  EXPECT_EQ(call("GetAttrs*1", {num(allowed + 1)}), "int 0");
  EXPECT_EQ(callWithVariables("GetFeatureAcronym*1", {}, {"a"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToCString(), "BCNCAR");

  struct Failure {
    const char* name;
    std::vector<kwxVariant> args;
    std::string message;
  };
  const Failure failures[] = {
      {"GetAttrListVal*3", {ansiText("COLOUR"), num(0)}, "illegal index 0 for list attribute 'COLOUR'"},
      {"GetAttrListVal*3", {ansiText("COLOUR"), num(3)}, "illegal index 3 for list attribute 'COLOUR'"},
      {"GetAttrListVal*3", {ansiText("SCAMIN"), num(1)}, "attribute 'SCAMIN' is not list"},
      {"GetAttrNumeral*2", {ansiText("DRVAL1")}, "attribute 'DRVAL1' is illegal for 'BCNCAR'"},
      {"GetAttrNumeral*2", {ansiText("NOSUCH")}, "illegal attribute acronym 'NOSUCH'"},
      {"GetAttrVar*2", {ansiText("NOSUCH")}, "illegal attribute acronym 'NOSUCH'"},
      {"GetAttrNumeral*2", {ansiText("CATCAM")}, ""},  // allowed, but not set
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    proc.SetMessage("");
    EXPECT_EQ(script_test::describe(callWithVariables(f.name, f.args, {"v"}, &out)), "int 0");
    EXPECT_EQ(out[0].ToInt(), -777);
    EXPECT_EQ(proc.Message(), f.message);
  }

  // Deleting: mode 0 removes (and is content when nothing is there), any
  // other mode leaves the null value.
  EXPECT_EQ(call("DeleteAttr*2", {ansiText("SCAMIN"), num(0)}), "int 1");
  EXPECT_EQ(call("DeleteAttr*2", {ansiText("SCAMIN"), num(0)}), "int 1");
  EXPECT_EQ(call("GetNumberOfAttrs*0"), "int 4");
  EXPECT_EQ(call("DeleteAttr*2", {ansiText("HEIGHT"), num(1)}), "int 1");
  EXPECT_EQ(call("GetNumberOfAttrs*0"), "int 4");
  EXPECT_EQ(call("chAttrIsNull*3", {num(chart), num(1), num(95)}), "int 1");
  EXPECT_EQ(call("DeleteAttr*2", {ansiText("DRVAL1"), num(0)}), "int 0");
}

TEST_F(CtxCurrentFeature, IdentifiersAndLinks) {
  activate();
  const std::int32_t a = beacon(), b = beacon(), c = beacon();
  ASSERT_EQ(c, 3);
  EXPECT_EQ(call("SetS57ID*3", {num(550), num(12), num(1)}), "int 1");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("GetS57ID*3", {}, {"a", "n", "s"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToInt() * 1000000 + out[1].ToInt() * 10 + out[2].ToInt(), 550000121);
  EXPECT_EQ(call("GetFeatureByS57ID*3", {num(550), num(12), num(1)}), "int 3");
  EXPECT_EQ(call("GetFeatureByS57ID*3", {num(550), num(13), num(1)}), "int 0");

  callInt("UseFeature*1", {num(a)});
  EXPECT_EQ(call("LinkAsPeer*1", {num(b)}), "int 1");
  EXPECT_EQ(call("LinkAsPeer*1", {num(b)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature 2 is already linked as peer");
  EXPECT_EQ(call("LinkAsMaster*1", {num(b)}), "int 0");
  EXPECT_EQ(proc.Message(), "feature 2 is already linked as peer");
  EXPECT_EQ(call("LinkAsSlave*1", {num(c)}), "int 1");
  EXPECT_EQ(call("LinkAsSlave*1", {num(99)}), "int 0");
  EXPECT_EQ(proc.Message(), "illegal feature handle: 99");
  EXPECT_EQ(call("GetPeers*1", {num(0)}), "int 1");
  EXPECT_EQ(call("GetPeers*1", {num(1)}), "int 2");
  EXPECT_EQ(call("GetSlaves*1", {num(1)}), "int 3");
  EXPECT_EQ(call("GetMasters*1", {num(0)}), "int 0");
  callInt("UseFeature*1", {num(c)});
  EXPECT_EQ(call("GetMasters*1", {num(1)}), "int 1");
  EXPECT_EQ(call("UnLink*1", {num(b)}), "int 1");  // not linked
  EXPECT_EQ(call("UnLink*1", {num(a)}), "int 1");
  EXPECT_EQ(call("GetMasters*1", {num(0)}), "int 0");
  callInt("UseFeature*1", {num(a)});
  EXPECT_EQ(call("GetSlaves*1", {num(0)}), "int 0");
  EXPECT_EQ(call("GetPeers*1", {num(0)}), "int 1");
}

TEST_F(CtxCurrentFeature, FindsFeaturesInARectangleOfDegrees) {
  activate();
  // Two point features 2000 units apart and one without geometry.
  for (const int x : {0, 2000}) {
    const std::int32_t node = callInt("chCrtNode*3", {num(chart), num(x), num(0)});
    const std::int32_t f = beacon();
    ASSERT_EQ(call("chSetFeatureNode*3", {num(chart), num(f), num(node)}), "int 1") << proc.Message();
  }
  beacon();
  _chart_* held = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart));
  const auto degrees = [&](int x, int y) {
    double lat = 0, lon = 0;
    EXPECT_TRUE(proc.ChartPointToGeo({x, y}, &lat, &lon, false, held));
    return std::pair{lat, lon};
  };
  const auto find = [&](std::pair<double, double> p, std::pair<double, double> q) {
    return callInt("FindFeatures*4", {realValue(p.first), realValue(p.second), realValue(q.first), realValue(q.second)});
  };
  const std::int32_t both = find(degrees(-100, -100), degrees(2100, 100));
  ASSERT_NE(both, 0);
  EXPECT_EQ(proc.ArrayCount(both), 2);
  EXPECT_EQ(proc.ArrayItem(both, 1).ToInt() + proc.ArrayItem(both, 2).ToInt(), 3);
  EXPECT_EQ(find(degrees(500, 500), degrees(1500, 1500)), 0);
  EXPECT_EQ(call("FindFeatures*4", {realValue(90), realValue(0), realValue(0), realValue(1)}), "int 0");
  EXPECT_EQ(proc.Message(), "wrong latitude: 90.000000");
  // The dialogs show nothing in an unattended run and answer 0.
  EXPECT_EQ(call("ChartListDlg*0"), "int 0");
  const auto at = degrees(0, 0);
  EXPECT_EQ(call("FoundListDlg*2", {realValue(at.first), realValue(at.second)}), "int 0");
}

}  // namespace ctx_current_feature_test
