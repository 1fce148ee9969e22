#pragma once
// A 'city_plan' working chart for the tests of the Polish reader's services,
// schemes compiled from text, and readers of the features they make.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "convert/attr_text.h"
#include "convert/attr_values.h"
#include "convert/work_chart.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/import/common/import_fixture.h"

namespace polish_test {

struct TreeDeleter {
  void operator()(DictTree* tree) const { Dict_FreeTree(tree); }
};
using SchemeTree = std::unique_ptr<DictTree, TreeDeleter>;

// A scheme compiled from source text; fails the test on a source error.
inline SchemeTree compileScheme(const std::string& text) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  SchemeTree tree(Dict_CompileText(text.c_str(), message));
  EXPECT_NE(tree, nullptr) << message;
  return tree;
}

class WorkChartTest : public import_test::WorkChartImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    openWorkChart(47, 9, 47, 10000, 50, 50, 10, "polish.dcf");
  }

  ChTopology* topology() { return &m_chart->topology; }
  ChFeatureTable* table() { return m_chart->featureTable; }
  ChFeature* feature(std::int32_t row) { return ch_FeatureAt(table(), row); }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(topology(), &index, {x, y}), 0);
    return index;
  }
  // An edge from node a to node b through the inner points.
  std::int32_t edge(std::int32_t a, std::int32_t b, const std::vector<_xy_>& inner = {}) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateEdge(topology(), &index, a, b, static_cast<std::int32_t>(inner.size()),
                            inner.empty() ? nullptr : inner.data(), nullptr),
              0);
    return index;
  }
  std::int32_t line(const std::vector<std::int32_t>& signedEdges) {
    std::vector<ChElementRef> refs;
    for (const std::int32_t e : signedEdges) refs.push_back(chMakeRef(e < 0 ? -e : e, e < 0 ? kChRefReversed : 0));
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(topology(), &index, static_cast<std::int32_t>(refs.size()), refs.data()), 0);
    return index;
  }

  std::optional<std::u16string> text(std::int32_t row, std::int32_t code) {
    return ConvObjAttrWide(feature(row), code, 1252);
  }
  std::optional<double> number(std::int32_t row, std::int32_t code) { return ConvNumberAttr(feature(row), code); }
  std::vector<std::uint16_t> list(std::int32_t row, std::int32_t code) { return ConvListAttr(feature(row), code); }

};

}  // namespace polish_test
