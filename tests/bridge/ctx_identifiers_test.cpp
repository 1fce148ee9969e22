// CtxProc's identifier built-ins: identifier texts of nodes, edges and
// features, setting and finding identifiers, stamping a chart file, and the
// conversion of text attributes.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "chart/model/dataset_params.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_table.h"
#include "tests/bridge/ctx_test_document.h"
#include "tests/common/test_paths.h"

namespace ctx_identifiers_test {

using script_test::ansiText;
using script_test::num;
using script_test::txt;

class CtxIdentifiers : public ctx_test::CtxTest {
 protected:
  void SetUp() override {
    CtxTest::SetUp();
    chart = mercator("identifiers");
    ASSERT_NE(chart, 0);
  }
  _chart_* held() { return ChartOfDatasetHandle(static_cast<std::uint32_t>(chart)); }
  std::string printed(std::initializer_list<kwxVariant> args, const char* name = "chPrintS57ID*4") {
    std::vector<kwxVariant> out;
    const int result = callWithVariables(name, args, {"text"}, &out).ToInt();
    return result ? out[0].ToCString() : "fails: " + proc.Message();
  }
  std::int32_t chart = 0;
};

TEST_F(CtxIdentifiers, IdentifierTexts) {
  const std::int32_t a = callInt("chCrtNode*3", {num(chart), num(0), num(0)});
  const std::int32_t b = callInt("chCrtNode*3", {num(chart), num(9), num(0)});
  const std::int32_t e = callInt("chCrtEdge*3", {num(chart), num(a), num(b)});
  ChElementTables& t = *held()->topology.tables;
  ASSERT_NE(t.edges.idAttrs, nullptr);
  const auto setId = [](ChIdAttrRecord& record, std::uint8_t name, std::uint32_t number) {
    record.id[0] = name;
    std::memcpy(record.id + 1, &number, sizeof number);
  };
  setId(t.edges.idAttrs[e], 130, 7);
  setId(t.nodes.idAttrs[a], 120, 42);
  setId(t.nodes.idAttrs[b], 77, 3);
  EXPECT_EQ(printed({num(chart), num(2), num(e)}), "VE-0000000007");
  EXPECT_EQ(printed({num(chart), num(1), num(a)}), "VC-0000000042");
  EXPECT_EQ(printed({num(chart), num(1), num(b)}), "77-0000000003");
  EXPECT_EQ(printed({num(chart), num(2), num(99)}), "fails: illegal edge: 99");
  // An edge without a record identifier has no text: 0, without a message.
  setId(t.edges.idAttrs[e], 0, 0);
  proc.SetMessage("");
  EXPECT_EQ(printed({num(chart), num(2), num(e)}), "fails: ");

  const std::int32_t f = callInt("chCrtFeature*2", {num(chart), num(5)});
  EXPECT_EQ(call("chSetS57ID*5", {num(chart), num(f), num(65000), num(12), num(1)}), "int 1");
  EXPECT_EQ(printed({num(chart), num(64), num(f)}), "?\?-0000000012-00001");
  EXPECT_EQ(printed({num(chart), num(f)}, "chPrintS57ID*3"), "?\?-0000000012-00001");
  EXPECT_EQ(call("chSetS57ID*5", {num(chart), num(f), num(550), num(12), num(1)}), "int 1");
  EXPECT_EQ(printed({num(chart), num(f)}, "chPrintS57ID*3"), "US-0000000012-00001");
  EXPECT_EQ(call("chGetFeatureByS57ID*4", {num(chart), num(550), num(12), num(1)}), "int " + std::to_string(f));
  EXPECT_EQ(call("chGetFeatureByS57ID*4", {num(chart), num(550), num(12), num(2)}), "int 0");
  std::vector<kwxVariant> out;
  EXPECT_EQ(callWithVariables("chGetS57ID*5", {num(chart), num(f)}, {"a", "n", "s"}, &out).ToInt(), 1);
  EXPECT_EQ(out[0].ToInt(), 550);
  EXPECT_EQ(out[1].ToInt(), 12);
  EXPECT_EQ(out[2].ToInt(), 1);
}

TEST_F(CtxIdentifiers, StampingAChartFile) {
  const std::filesystem::path folder = kwtest::scratchPath("ctx_identifiers_stamp");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "stamped.dcf").string();
  held()->featureTable->datasetParams->agen = 550;  // a stamp needs the producing agency
  callInt("chCrtFeature*2", {num(chart), num(5)});
  ASSERT_EQ(call("SaveDataset*4", {num(chart), ansiText(path), num(0), num(0)}), "int 1");

  EXPECT_EQ(call("chStamp*3", {ansiText(path), num(20240131), num(3)}), "int 1") << proc.Message();
  const std::int32_t loaded = callInt("LoadDataset*1", {ansiText(path)});
  ASSERT_NE(loaded, 0);
  std::vector<kwxVariant> out;
  callWithVariables("chGetProperty*3", {num(loaded), num(105)}, {"v"}, &out);
  EXPECT_EQ(out[0].ToCString(), "3");
  callWithVariables("chGetProperty*3", {num(loaded), num(106)}, {"v"}, &out);
  EXPECT_EQ(out[0].ToCString(), "0");
  callWithVariables("chGetProperty*3", {num(loaded), num(107)}, {"v"}, &out);
  EXPECT_EQ(out[0].ToInt(), 20240131);
  EXPECT_EQ(call("CloseDataset*1", {num(loaded)}), "int 1");

  EXPECT_EQ(call("chStamp*3", {ansiText(path), num(0), num(0)}), "int 1") << proc.Message();
  EXPECT_EQ(call("chStamp*3", {ansiText((folder / "missing.dcf").string()), num(1), num(1)}), "int 0");
  std::filesystem::remove_all(folder);
}

TEST_F(CtxIdentifiers, TextAttributesConvert) {
  const std::int32_t first = callInt("chCrtFeature*2", {num(chart), num(5)});
  const std::int32_t second = callInt("chCrtFeature*2", {num(chart), num(5)});
  for (std::int32_t f : {first, second}) {
    ASSERT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(116), txt(u"\u00C6r\u00F8")}), "int 1");
    ASSERT_EQ(call("chSetAttrValue*4", {num(chart), num(f), num(301), txt(u"\u0416")}), "int 1");
  }
  EXPECT_EQ(call("chToUTF8*2", {num(chart), num(first)}), "int 2");
  // All features: the counts summed (the first has nothing left to convert).
  EXPECT_EQ(call("chToUTF8*2", {num(chart), num(0)}), "int 2");
  EXPECT_EQ(call("chToUnicode*2", {num(chart), num(0)}), "int 4");
  std::vector<kwxVariant> out;
  callWithVariables("chGetAttrValue*4", {num(chart), num(first), num(116)}, {"v"}, &out);
  EXPECT_EQ(out[0].ToWideString(), u"\u00C6r\u00F8");
  EXPECT_EQ(call("chToUTF8*2", {num(4321), num(0)}), "int -1");
  EXPECT_EQ(call("chToUnicode*2", {num(chart), num(77)}), "int -1");
  EXPECT_EQ(proc.Message(), "illegal feature handle: 77");
}

}  // namespace ctx_identifiers_test
