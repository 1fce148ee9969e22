// CtxProc's built-ins on the active dataset's dictionary and its current
// feature: choosing and stepping, look-ups, attributes by acronym,
// identifiers, links and the rectangle search.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "chart/model/feature_table.h"
#include "support/tool/host_callbacks.h"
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

// "DeleteFeature*1" cleans up the deleted feature's geometry by its kind and
// by bit 0 of the mode: what is left live, and which feature becomes current.
TEST_F(CtxCurrentFeature, DeletingTheCurrentFeatureCleansUpItsGeometry) {
  struct Element {
    std::uint32_t kind;
    const char* name;  // a name of the set-up below
    bool liveMode0, liveMode1;
  };
  struct Case {
    const char* what;
    std::vector<Element> elements;
  };
  const Case cases[] = {
      {"node used by nothing", {{1, "node", false, false}}},
      {"node of a second feature", {{1, "node", true, true}}},
      {"node under an edge end", {{1, "node", true, true}, {2, "edge", true, true}}},
      {"sounding edge", {{2, "sounding", false, false}}},
      {"plain edge", {{2, "edge", true, false}, {1, "node", true, true}}},
      {"line of two edges", {{4, "line", false, false}, {2, "edge", true, false}, {2, "edge2", true, false}}},
      {"area of one ring", {{8, "area", false, false}, {4, "line", false, false}, {2, "edge", true, false}}},
  };
  for (const int mode : {0, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " mode " + std::to_string(mode));
      const std::int32_t set = mercator("deleting");
      ASSERT_NE(set, 0);
      _chart_* held = ChartOfDatasetHandle(static_cast<std::uint32_t>(set));
      const auto crt = [&](const char* name, std::vector<kwxVariant> args) {
        args.insert(args.begin(), num(set));
        return script_test::callBuiltin(proc, name, std::span<const kwxVariant>(args)).value.ToInt();
      };
      std::map<std::string, std::int32_t> made;
      made["node"] = crt("chCrtNode*3", {realValue(0), realValue(0)});
      const std::int32_t far = crt("chCrtNode*3", {realValue(1000), realValue(0)});
      const std::int32_t top = crt("chCrtNode*3", {realValue(1000), realValue(1000)});
      made["edge"] = crt("chCrtEdge*3", {num(made["node"]), num(far)});
      made["edge2"] = crt("chCrtEdge*3", {num(far), num(top)});
      const std::int32_t closing = crt("chCrtEdge*3", {num(top), num(made["node"])});
      made["sounding"] = crt("chCrtEdge3D*4", {realValue(500), realValue(500), num(-25)});
      const std::int32_t before = crt("chCrtFeature*2", {num(kBeacon)});
      const std::int32_t target = crt("chCrtFeature*2", {num(kBeacon)});
      ASSERT_EQ(target, 2) << proc.Message();
      const std::string what = c.what;
      if (what == "node used by nothing") {
        callInt("chDelEdge*2", {num(set), num(made["edge"])});
        callInt("chDelEdge*2", {num(set), num(closing)});
        ASSERT_EQ(crt("chSetFeatureNode*3", {num(target), num(made["node"])}), 1) << proc.Message();
      } else if (what == "node of a second feature") {
        callInt("chDelEdge*2", {num(set), num(made["edge"])});
        callInt("chDelEdge*2", {num(set), num(closing)});
        ASSERT_EQ(crt("chSetFeatureNode*3", {num(target), num(made["node"])}), 1) << proc.Message();
        ASSERT_EQ(crt("chSetFeatureNode*3", {num(before), num(made["node"])}), 1) << proc.Message();
      } else if (what == "node under an edge end") {
        ASSERT_EQ(crt("chSetFeatureNode*3", {num(target), num(made["node"])}), 1) << proc.Message();
      } else if (what == "sounding edge") {
        ASSERT_EQ(crt("chSetFeatureEdge*3", {num(target), num(made["sounding"])}), 1) << proc.Message();
      } else if (what == "plain edge") {
        ASSERT_EQ(crt("chSetFeatureEdge*3", {num(target), num(made["edge"])}), 1) << proc.Message();
      } else {
        made["line"] = crt("chCrtLine*1", {});
        crt("chIncLine*5", {num(made["line"]), num(0), num(made["edge"]), num(0)});
        crt("chIncLine*5", {num(made["line"]), num(0), num(made["edge2"]), num(0)});
        if (what == "line of two edges") {
          ASSERT_EQ(crt("chSetFeatureLine*3", {num(target), num(made["line"])}), 1) << proc.Message();
        } else {
          crt("chIncLine*5", {num(made["line"]), num(0), num(closing), num(0)});
          made["area"] = crt("chCrtArea*1", {});
          ASSERT_EQ(crt("chIncArea*5", {num(made["area"]), num(1), num(made["line"]), num(4)}), 1) << proc.Message();
          ASSERT_EQ(crt("chSetFeatureArea*3", {num(target), num(made["area"])}), 1) << proc.Message();
        }
      }
      callInt("UseDataset*1", {num(set)});
      ASSERT_EQ(callInt("UseFeature*1", {num(target)}), target);
      // The last live feature wraps round to the first.
      EXPECT_EQ(call("DeleteFeature*1", {num(mode)}), "int 1") << proc.Message();
      EXPECT_EQ(call("GetCurFeature*0"), "int 1");
      for (const Element& e : c.elements)
        EXPECT_EQ(proc.IsLiveElement(held, e.kind, made[e.name]), mode == 0 ? e.liveMode0 : e.liveMode1) << e.name;
      callInt("CloseDataset*1", {num(set)});
    }
  }
}

// The answers of "DeleteFeature*1": the next live feature, 0 when none is
// left; a deletion the host refuses answers -1 and deletes nothing.
TEST_F(CtxCurrentFeature, DeleteFeatureAnswersTheNextOrNothing) {
  activate();
  beacon();
  beacon();
  const std::int32_t node = callInt("chCrtNode*3", {num(chart), realValue(0), realValue(0)});
  ASSERT_EQ(callInt("chSetFeatureNode*3", {num(chart), num(1), num(node)}), 1);
  ASSERT_EQ(callInt("UseFeature*1", {num(1)}), 1);
  static int refusals = 0;
  const ToolCallback previous = Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, reinterpret_cast<ToolCallback>(
                                                                             +[](void*, int, int) { return ++refusals; }));
  EXPECT_EQ(call("DeleteFeature*1", {num(1)}), "int -1");
  Tool_SetCallback(TOOL_SLOT_OBJECT_CHANGE, previous);
  EXPECT_EQ(refusals, 1);
  _chart_* held = ChartOfDatasetHandle(static_cast<std::uint32_t>(chart));
  EXPECT_TRUE(proc.IsFeatureRow(1, held));
  EXPECT_TRUE(proc.IsLiveElement(held, 1, node));
  EXPECT_EQ(call("GetCurFeature*0"), "int 1");

  EXPECT_EQ(call("DeleteFeature*1", {num(1)}), "int 2");
  EXPECT_FALSE(proc.IsLiveElement(held, 1, node));
  EXPECT_EQ(call("DeleteFeature*1", {num(0)}), "int 0");
  EXPECT_EQ(call("GetCurFeature*0"), "int 0");
}

}  // namespace ctx_current_feature_test
