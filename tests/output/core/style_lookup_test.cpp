// Styles of features: by name, inline, by the acronym of the object class;
// and the extent of an area from its first boundary element.

#include "output/core/style_lookup.h"

#include <gtest/gtest.h>

#include "chart/model/feature_table.h"
#include "output/core/pc_codes.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "tests/export/kit/export_kit.h"
#include "tests/output/core/output_test_library.h"

namespace output {
namespace {

// Gives each test its own open fixture library and an empty work chart of the paper-chart
// dictionary. Tests keep row numbers and turn them into feature pointers only at the call that
// needs one.
class StyleLookup : public export_kit::ExportKit {
 protected:
  void SetUp() override {
    ExportKit::SetUp();
    m_dict = test::openLibrary(test::outputLibraryPath());
    ASSERT_NE(m_dict, nullptr);
    m_chart = workChart(paper_chart::kDictionaryId, "style lookup");
    ASSERT_NE(m_chart, nullptr);
  }

  ChFeature* feature(std::int32_t row) { return ch_FeatureAt(m_chart->featureTable, row); }

  test::GraphDictHolder m_dict;
  _chart_* m_chart = nullptr;
};

// With an empty name the lookup uses the acronym of the feature's class, and only within the
// requested section. A symbol feature therefore finds SYMBOL among the symbols but gets null when
// the line styles are asked.
TEST_F(StyleLookup, AnEmptyNameFindsTheStyleOfTheClassAcronym) {
  export_kit::ChartBuilder b(m_chart, paperChart());
  const std::int32_t node = b.node(0, 0);
  const struct {
    int objectClass;
    StyleSection section;
    const char* expected;  // the style's name, null for none
  } cases[] = {
      {kClassSymbol, StyleSection::kSymbols, "SYMBOL"},
      {kClassLineObject, StyleSection::kLines, "LINOBJ"},
      {kClassAreaObject, StyleSection::kRegions, "ARAOBJ"},
      {kClassTextObject, StyleSection::kSymbols, nullptr},  // no style TXTOBJ
      {kClassSymbol, StyleSection::kLines, nullptr},        // SYMBOL is no line style
  };
  for (const auto& c : cases) {
    const std::int32_t row = b.pointFeature(static_cast<std::uint16_t>(c.objectClass), node);
    // A fresh description for each case keeps one lookup from influencing the next.
    InlineDescription description;
    const DictNode* style =
        ResolveStyle("", m_chart->featureTable, feature(row), c.section, m_dict.get(), description);
    if (!c.expected) {
      EXPECT_EQ(style, nullptr) << c.objectClass;
      continue;
    }
    ASSERT_NE(style, nullptr) << c.objectClass;
    EXPECT_STREQ(style->name, c.expected);
  }
}

TEST_F(StyleLookup, NamesAndInlineDescriptions) {
  export_kit::ChartBuilder b(m_chart, paperChart());
  const std::int32_t row = b.pointFeature(kClassSymbol, b.node(0, 0));
  InlineDescription description;
  const DictNode* named = ResolveStyle("pair", m_chart->featureTable, feature(row), StyleSection::kSymbols,
                                       m_dict.get(), description);
  ASSERT_NE(named, nullptr);
  // The part count identifies the style that was found: the library's "pair" has two parts.
  EXPECT_EQ(GraphDict_GetPartCount(named, m_dict.get()), 2);
  // A name that is not in the library gives null. It does not fall back to the class acronym,
  // although this feature's class does have the style SYMBOL.
  EXPECT_EQ(ResolveStyle("missing", m_chart->featureTable, feature(row), StyleSection::kSymbols, m_dict.get(),
                         description),
            nullptr);
  // A text starting with # describes the style itself, so the library needs no entry of that name.
  // Here z4 comes back as a style of size 4.
  const DictNode* inlined = ResolveStyle("#z4", m_chart->featureTable, feature(row), StyleSection::kSymbols,
                                         m_dict.get(), description);
  ASSERT_NE(inlined, nullptr);
  EXPECT_EQ(GraphDict_GetSize(inlined, m_dict.get()), 4);
  // Without a graphic dictionary only inline descriptions exist.
  EXPECT_EQ(FindDefaultStyle(m_chart->featureTable, feature(row), StyleSection::kSymbols, nullptr), nullptr);
  EXPECT_EQ(FindStyleByName("pair", StyleSection::kSymbols, nullptr), nullptr);
}

TEST_F(StyleLookup, AnAreaExtentIsTheBoxOfItsFirstBoundaryElement) {
  export_kit::ChartBuilder b(m_chart, paperChart());
  const std::int32_t a = b.node(0, 0);
  const std::int32_t c = b.node(100, 300);
  // The edge starts and ends at node a, so it closes a ring by itself. Its corners (0,0), (0,500),
  // (400,500) and (400,0) give the box 0, 0, 400, 500.
  const std::int32_t ringEdge = b.edge(a, a, {{0, 500}, {400, 500}, {400, 0}});
  const std::int32_t east = b.edge(a, c, {{50, 20}});
  const std::int32_t west = b.edge(c, a, {{-70, 150}});
  // Two edges make this ring, from a to c and back to a. The box must cover both: -70 comes from
  // the bend of west, 100 and 300 from node c, and the lower y of 0 from node a.
  const std::int32_t ringLine = b.line({east, west});
  // The edge is referenced with a minus sign, and the expected box is still that of the edge's own
  // points.
  const std::int32_t byEdge = b.area({-ringEdge});
  const std::int32_t byLine = b.area({ringLine});

  const ChExtent* edgeBox = GetFeatureGeomRecord(byEdge, m_chart);
  ASSERT_NE(edgeBox, nullptr);
  EXPECT_EQ(*edgeBox, (ChExtent{0, 0, 400, 500}));
  const ChExtent* lineBox = GetFeatureGeomRecord(byLine, m_chart);
  ASSERT_NE(lineBox, nullptr);
  EXPECT_EQ(*lineBox, (ChExtent{-70, 0, 100, 300}));
  // Row 0, a row past the last feature and a null chart all give null, so callers must test the
  // result before reading the box.
  EXPECT_EQ(GetFeatureGeomRecord(0, m_chart), nullptr);
  EXPECT_EQ(GetFeatureGeomRecord(byLine + 10, m_chart), nullptr);
  EXPECT_EQ(GetFeatureGeomRecord(byEdge, nullptr), nullptr);
}

}  // namespace
}  // namespace output
