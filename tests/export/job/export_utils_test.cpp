// The export's object and text utilities: class tests, category texts,
// language texts of the graphic library, text clean-up, the orders of the
// driver's tables and the ternary grouping of weighted points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "chart/model/detail/element_rows.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "codes/city_plan_codes.h"
#include "convert/object_classes.h"
#include "export/chart_edits/feature_rows.h"
#include "export/job/export_texts.h"
#include "export/job/record_orders.h"
#include "export/layers/chart_reduction.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "tests/export/kit/export_kit.h"

namespace {

using export_kit::ChartBuilder;

TEST(ExportClasses, TextPoiAndSpecialClasses) {
  struct Case {
    std::int32_t objectClass;
    int text, poi;
  };
  const Case cases[] = {{504, 1, 0},   {1667, 1, 0},  {1668, 0, 0},  {17999, 0, 0}, {18000, 0, 1}, {18059, 0, 0},
                        {18164, 0, 0}, {18899, 0, 1}, {18900, 0, 0}, {18058, 0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsTextClass(c.objectClass), c.text) << c.objectClass;
    EXPECT_EQ(IsPoiClass(c.objectClass), c.poi) << c.objectClass;
  }
  // 18164 is special whatever the dictionary says; 18900-18999 only without 1713.
  EXPECT_EQ(IsSpecialPoiClass(18164, nullptr), 1);
  EXPECT_EQ(IsSpecialPoiClass(18950, nullptr), 1);
  EXPECT_EQ(IsSpecialPoiClass(19000, nullptr), 0);
  EXPECT_EQ(IsSpecialPoiClass(18899, nullptr), 0);
}

TEST(ExportClassesInDictionary, Attribute1713MarksSpeedCameras) {
  static const char* const kSource = R"(
int4 version 3;
string title "cameras";
idcode ListOfAllObjects { CAMERA SIGN };
idcode ListOfAllAttributes { SPEED CAMKND };
CAMERA { uint2 dx90code 18950; byte geometry { 1 }; idcode group_B { SPEED CAMKND }; }
SIGN { uint2 dx90code 18951; byte geometry { 1 }; idcode group_A { SPEED }; idcode group_S { CAMKND }; }
SPEED { uint2 dx90code 1709; byte type 6; }
CAMKND { uint2 dx90code 1713; byte type 6; }
)";
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(kSource, error);
  ASSERT_TRUE(tree) << error;
  std::snprintf(tree->title, sizeof tree->title, "cameras");
  int code = 0;
  DictHandle* dictionary = Dict_OpenTree(tree, &code);
  ASSERT_TRUE(dictionary) << code;
  EXPECT_EQ(ClassHasAttr1713(18950, dictionary), 1);
  EXPECT_EQ(IsSpecialPoiClass(18950, dictionary), 0);  // a speed camera
  // The common list (group_S) is not one of the class's own lists.
  EXPECT_EQ(ClassHasAttr1713(18951, dictionary), 0);
  EXPECT_EQ(IsSpecialPoiClass(18951, dictionary), 1);
  EXPECT_EQ(ClassHasAttr1713(18952, dictionary), 0);  // unknown class
  EXPECT_EQ(ClassHasAttr1713(18950, nullptr), 0);
  Dict_Close(dictionary);
}

TEST(ExportTexts, EuropeanRoadNumbers) {
  const std::pair<std::u16string, int> cases[] = {
      {u"E95", 1},        {u"\u0415-95", 1}, {u"EAST", 0}, {u"Route E", 0}, {u"A1 / E45", 1},
      {u"e95", 0},        {u"E", 0},         {u"", 0},     {u"\u04159", 1},  {u"M-10 E-", 1}};
  for (const auto& [text, expected] : cases) EXPECT_EQ(HasEuropeanRoadNumber(text), expected);
}

TEST(ExportTexts, BlanksAreTrimmed) {
  const std::pair<std::string, std::string> cases[] = {
      {"\tName \r\n", "Name"}, {"  a b  ", "a b"}, {"x\t", "x\t"}, {"\t \r\n", ""}, {"", ""}, {"\n x", "\n x"}};
  for (const auto& [given, trimmed] : cases) {
    std::string text = given;
    EXPECT_EQ(std::string(TrimBlanks(text.data())), trimmed) << given;
  }
  EXPECT_EQ(TrimBlanks(nullptr), nullptr);
}

TEST(ExportTexts, BracketsAndCaretsAreReplaced) {
  char text[] = "(a)^b(c";
  EXPECT_EQ(ReplaceBracketsText(std::strlen(text), text), 4);
  EXPECT_STREQ(text, "[a] b[c");
  char shorter[] = "((((";
  EXPECT_EQ(ReplaceBracketsText(2, shorter), 2);
  EXPECT_STREQ(shorter, "[[((");
}

TEST(ExportTexts, PipeTextsCompareTheirHeadsFirst) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"Main|12|3", "Main|12|3", 0},
      {"Main|9|1", "Main|12|0", 1},            // heads "Main" equal over the shorter: tails "|9|1" vs "|12|0"
      {"Alpha|x|1", "Beta|a|0", -1},           // the heads decide
      {"Oak Street|5|1", "Oak|5|1", 0},        // heads equal over the shorter length, tails equal
      {"plain", "pipe|only", 1},               // fewer than two bars: byte order
      {"|a|b", "x|a|b", 1},                    // a second-last bar at the start: byte order
  };
  for (const Case& c : cases) {
    const int r = ComparePipeTexts(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
  EXPECT_LT(CompareText("Z", "\xC0"), 0);
}

TEST(ExportOrders, ObjectRecordsGroupByBytesAndSortByFields) {
  ExportObjectRecord a, b;
  a.category = b.category = 1;
  a.priority = 256;  // bytes 00 01 00 00
  b.priority = 1;    // bytes 01 00 00 00
  EXPECT_LT(CompareObjectRecordsBytes(a, b), 0);  // byte order: 00 before 01
  EXPECT_GT(CompareObjectRecordsFields(a, b), 0);  // numeric order
  a.priority = -1;
  EXPECT_GT(CompareObjectRecordsBytes(a, b), 0);
  EXPECT_LT(CompareObjectRecordsFields(a, b), 0);
  b = a;
  b.row = 99;
  EXPECT_EQ(CompareObjectRecordsBytes(a, b), 0);  // the row takes no part
  EXPECT_EQ(CompareObjectRecordsFields(a, b), 0);
  b.category = 0;
  EXPECT_GT(CompareObjectRecordsBytes(a, b), 0);  // the category decides first
  EXPECT_GT(CompareObjectRecordsFields(a, b), 0);
  b = a;
  b.objectClass = 0xFFFF;  // signed 16 bits: -1
  EXPECT_GT(CompareObjectRecordsFields(a, b), 0);
  EXPECT_LT(CompareObjectRecordsBytes(a, b), 0);

  // Sorting with the byte order groups equal records together.
  std::vector<ExportObjectRecord> records;
  for (int i = 0; i < 12; ++i) {
    ExportObjectRecord r;
    r.level = static_cast<std::uint16_t>(i % 3);
    r.priority = (i % 2) * 300;
    r.row = i;
    records.push_back(r);
  }
  std::sort(records.begin(), records.end(),
            [](const auto& x, const auto& y) { return CompareObjectRecordsBytes(x, y) < 0; });
  int groups = 1;
  for (std::size_t i = 1; i < records.size(); ++i) groups += CompareObjectRecordsBytes(records[i - 1], records[i]) != 0;
  EXPECT_EQ(groups, 6);
}

// Every comparison the ordering asks for, to count its work.
int g_comparisons = 0;
int countedBytes(const ExportObjectRecord& a, const ExportObjectRecord& b) {
  ++g_comparisons;
  return CompareObjectRecordsBytes(a, b);
}
int countedFields(const ExportObjectRecord& a, const ExportObjectRecord& b) {
  ++g_comparisons;
  return CompareObjectRecordsFields(a, b);
}

// `copies` copies of a table of records whose fields tell the two orders
// apart (bytes against numbers, signed 16-bit classes), rows numbered.
std::vector<ExportObjectRecord> copiedRecords(int copies) {
  std::vector<ExportObjectRecord> records;
  for (int copy = 0; copy < copies; ++copy)
    for (int i = 0; i < 60; ++i) {
      ExportObjectRecord r;
      r.category = i % 3;
      r.level = static_cast<std::uint16_t>(i % 2);
      r.objectClass = i % 5 == 0 ? 0xFFFF : static_cast<std::uint16_t>(i % 4);
      r.priority = (i % 7 == 0) ? -1 : (i % 3) * 255;
      r.scamin = (i % 4) * 256;
      r.scamax = i % 6 == 0 ? 0x7FFFFFFF : 0;
      r.row = static_cast<std::int32_t>(records.size());
      records.push_back(r);
    }
  return records;
}

TEST(ExportOrders, ObjectRecordsOrderAsAStableSortInWorkProportionalToThem) {
  for (const auto compare : {&countedBytes, &countedFields}) {
    std::vector<ExportObjectRecord> records = copiedRecords(3), sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const auto& a, const auto& b) { return compare(a, b) < 0; });
    OrderObjectRecords(records, compare);
    ASSERT_EQ(records.size(), sorted.size());
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].row, sorted[i].row) << i;

    // The comparisons sort the groups only: twice the copies, not one more
    // (a sort of the records would take over twice as many).
    std::vector<int> work;
    for (const int copies : {64, 128}) {
      std::vector<ExportObjectRecord> many = copiedRecords(copies);
      g_comparisons = 0;
      OrderObjectRecords(many, compare);
      work.push_back(g_comparisons);
    }
    EXPECT_EQ(work[1], work[0]);
  }
  std::vector<ExportObjectRecord> none;
  OrderObjectRecords(none, &CompareObjectRecordsBytes);
  EXPECT_TRUE(none.empty());
}

TEST(ExportOrders, LayerRecordsRankBuildingsFirst) {
  std::vector<LayerRecordKey> keys = {
      {0x500, 1.0}, {0x301, 5.0}, {0x305, 9.0}, {0x201, 2.0}, {0x301, 4.0}, {0x107, 0.0}};
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return CompareLayerRecords(a, b) < 0; });
  const std::uint32_t words[] = {0x107, 0x201, 0x305, 0x301, 0x301, 0x500};
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].referenceWord, words[i]) << i;
  EXPECT_EQ(keys[3].weight, 4.0);
  EXPECT_EQ(CompareLayerRecords({0x301, 4.0}, {0x301, 4.0}), 0);
}

TEST(ExportOrders, TernarySplitKeepsEveryBoxWithinTheLimit) {
  struct Case {
    std::vector<SplitPoint> points;
    std::vector<double> weights;
    double limit;
    std::vector<std::uint32_t> codes;
  };
  const Case cases[] = {
      // Wider than high: split at x = 50; the left half (3·0+1) weighs 2 ≤ 3, the right (2) weighs 2.
      {{{10, 5}, {20, 5}, {60, 5}, {90, 5}}, {1, 1, 1, 1}, 3, {1, 1, 2, 2}},
      // The right half is too heavy: it goes on as box (50, 0)-(100, 10), split at x = 75.
      {{{10, 5}, {60, 5}, {70, 5}, {90, 5}}, {1, 1, 1, 1}, 2, {1, 7, 7, 8}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    std::vector<std::uint32_t> codes(c.points.size(), 0);
    SplitPointsTernary(static_cast<std::uint32_t>(c.points.size()), c.points.data(), codes.data(), c.weights.data(), 0, 0,
                       100, 10, c.limit, 0);
    EXPECT_EQ(codes, c.codes) << k;
  }
  // Every box ends within the limit, whatever the points.
  std::vector<SplitPoint> points;
  std::vector<double> weights;
  for (int i = 0; i < 500; ++i) {
    points.push_back({(i * 7919) % 1000, (i * 104729) % 700});
    weights.push_back(1 + i % 5);
  }
  std::vector<std::uint32_t> codes(points.size(), 4);
  SplitPointsTernary(500, points.data(), codes.data(), weights.data(), 0, 0, 1000, 700, 40, 4);
  std::map<std::uint32_t, double> boxes;
  for (std::size_t i = 0; i < points.size(); ++i) boxes[codes[i]] += weights[i];
  for (const auto& [code, weight] : boxes) EXPECT_LE(weight, 40) << code;
  EXPECT_GT(boxes.size(), 30u);
}

// The split as a pass over every point for each box: the codes any faster
// split must give.
void splitByWholePasses(std::vector<std::uint32_t>& codes, const std::vector<SplitPoint>& points,
                        const std::vector<double>& weights, std::int32_t xmin, std::int32_t ymin, std::int32_t xmax,
                        std::int32_t ymax, double limit, std::uint32_t code) {
  while (code < 1162261467u) {
    const bool alongX = std::int64_t{xmax} - xmin > std::int64_t{ymax} - ymin;
    const auto middle = static_cast<std::int32_t>(alongX ? (std::int64_t{xmin} + xmax) / 2 : (std::int64_t{ymin} + ymax) / 2);
    double firstWeight = 0, secondWeight = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
      if (codes[i] != code) continue;
      const bool first = (alongX ? points[i].x : points[i].y) < middle;
      codes[i] = 3 * code + (first ? 1 : 2);
      (first ? firstWeight : secondWeight) += weights[i];
    }
    if (firstWeight > limit) {
      if (alongX) splitByWholePasses(codes, points, weights, xmin, ymin, middle, ymax, limit, 3 * code + 1);
      else splitByWholePasses(codes, points, weights, xmin, ymin, xmax, middle, limit, 3 * code + 1);
    }
    if (secondWeight <= limit) return;
    (alongX ? xmin : ymin) = middle;
    code = 3 * code + 2;
  }
}

TEST(ExportOrders, TernarySplitGivesTheCodesOfAPassOverEveryPointPerBox) {
  struct Case {
    const char* what;
    int points;
    double limit;
    int spread;  // points fall on a grid of this many steps a side: small spreads pile them up
  };
  const Case cases[] = {{"scattered", 2000, 37.5, 997}, {"piled on few places", 1500, 20, 7},
                        {"one box", 300, 1e9, 500},      {"down to the deepest boxes", 200, 0.5, 1}};
  for (const Case& c : cases) {
    std::vector<SplitPoint> points;
    std::vector<double> weights;
    // Points of another box (code 7 rather than 4) stay out of the split.
    std::vector<std::uint32_t> codes;
    for (int i = 0; i < c.points; ++i) {
      points.push_back({(i * 7919) % c.spread * (1000 / c.spread), (i * 104729) % c.spread * (700 / c.spread)});
      // Weights of mixed size: their sums depend on the order they are added in.
      weights.push_back(i % 3 == 0 ? 0.1 * (i % 11) : 1e-3 * (i % 101) + 1);
      codes.push_back(i % 9 == 0 ? 7 : 4);
    }
    std::vector<std::uint32_t> expected = codes;
    splitByWholePasses(expected, points, weights, 0, 0, 1000, 700, c.limit, 4);
    SplitPointsTernary(static_cast<std::uint32_t>(points.size()), points.data(), codes.data(), weights.data(), 0, 0,
                       1000, 700, c.limit, 4);
    EXPECT_EQ(codes, expected) << c.what;
  }
  // 1 + 1e-16 + 1e-16 is 1 when added in the points' order but more than 1
  // the other way round: the box of the first three must stay whole.
  const std::vector<SplitPoint> points = {{600, 5}, {610, 5}, {620, 5}, {900, 5}};
  const std::vector<double> weights = {1, 1e-16, 1e-16, 0.5};
  std::vector<std::uint32_t> codes(points.size(), 0);
  SplitPointsTernary(4, points.data(), codes.data(), weights.data(), 0, 0, 1000, 10, 1, 0);
  EXPECT_EQ(codes, (std::vector<std::uint32_t>{7, 7, 7, 8}));
}

class ExportAttributeTexts : public export_kit::ExportKit {};

TEST_F(ExportAttributeTexts, CategoryTextsInEveryNationalForm) {
  _chart_* chart = workChart(export_kit::kPaperChartId, "categories.dcf");
  ChartBuilder b(chart, paperChart());
  const std::int32_t plain = b.pointFeature(1651, b.node(0, 0));
  b.setText(plain, city_plan::kAttrCategory, "Cafe");
  const std::int32_t wide = b.pointFeature(1651, b.node(10, 0));
  b.setWideText(wide, city_plan::kAttrCategory, u"\u041a\u0430\u0444\u0435");
  const std::int32_t other = b.pointFeature(1651, b.node(20, 0));
  b.setRaw(other, city_plan::kAttrCategory, "\x1BRdata");
  const std::int32_t none = b.pointFeature(1651, b.node(30, 0));
  ChFeatureTable* table = chart->featureTable;
  char buffer[kCategoryTextBuffer];
  EXPECT_STREQ(GetPoiCategoryText(paperChart(), ch_FeatureAt(table, plain), buffer), "Cafe");
  platform::win::setAnsiCodePage(1251);
  const char* converted = GetPoiCategoryText(paperChart(), ch_FeatureAt(table, wide), buffer);
  platform::win::setAnsiCodePage(1252);
  EXPECT_EQ(converted, buffer);
  EXPECT_STREQ(converted, "\xCA\xE0\xF4\xE5");
  EXPECT_STREQ(GetPoiCategoryText(paperChart(), ch_FeatureAt(table, other), buffer), "data");
  EXPECT_EQ(GetPoiCategoryText(paperChart(), ch_FeatureAt(table, none), buffer), nullptr);
  EXPECT_EQ(GetPoiCategoryText(paperChart(), nullptr, buffer), nullptr);
}

TEST_F(ExportAttributeTexts, TextObjectsMatchTheCategoryOfTheirNode) {
  _chart_* chart = workChart(export_kit::kPaperChartId, "text_match.dcf");
  ChartBuilder b(chart, paperChart());
  const std::int32_t node = b.node(5, 5);
  const std::int32_t poi = b.pointFeature(1651, node);
  b.setText(poi, city_plan::kAttrCategory, "Fuel");
  ChFeatureTable* table = chart->featureTable;
  // Class 1667, a text class of 'city_plan', on the same node.
  ChFeature* label = ch_CreateFeature(1667, table, cityPlan());
  ASSERT_TRUE(label);
  const ChElementRef point = chMakeRef(node, kChKindNode);
  ASSERT_EQ(ch_SetFeatureGeometry(label, 1, &point, chart), 0);
  EXPECT_EQ(TextMatchesAtNode(label, chart, "Fuel"), 1);
  EXPECT_EQ(TextMatchesAtNode(label, chart, "Cafe"), 0);
  EXPECT_EQ(TextMatchesAtNode(ch_FeatureAt(table, poi), chart, "Fuel"), 0);  // not a text object
  // The export releases its chart's user lists after the router's copy; the
  // POI lists still ask this afterwards.
  ReleaseUserLists(chart);
  ASSERT_FALSE(chart->topology.tables->presence & kChHasCrossRefs);
  EXPECT_EQ(TextMatchesAtNode(label, chart, "Fuel"), 1);
  EXPECT_EQ(TextMatchesAtNode(label, chart, "Cafe"), 0);
}

TEST_F(ExportAttributeTexts, ValueListsAreCutTo255) {
  _chart_* chart = workChart(export_kit::kPaperChartId, "lists.dcf");
  ChartBuilder b(chart, paperChart());
  std::vector<std::uint16_t> many(300);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<std::uint16_t>(1000 + i);
  const std::int32_t big = b.pointFeature(1651, b.node(0, 0));
  b.setShorts(big, kValueListAttr, many);
  const std::int32_t small = b.pointFeature(1651, b.node(1, 0));
  b.setShorts(small, kValueListAttr, {7, 8});
  const std::int32_t none = b.pointFeature(1651, b.node(2, 0));
  std::uint16_t out[256] = {};
  ASSERT_EQ(GetAttr20000List(ch_FeatureAt(chart->featureTable, big), chart->featureTable, out), kValueListAttr);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[1], 1000);
  EXPECT_EQ(out[255], 1254);
  ASSERT_EQ(GetAttr20000List(ch_FeatureAt(chart->featureTable, small), chart->featureTable, out), kValueListAttr);
  EXPECT_EQ(out[0], 2);
  EXPECT_EQ(out[2], 8);
  EXPECT_EQ(GetAttr20000List(ch_FeatureAt(chart->featureTable, none), chart->featureTable, out), 0);
}

TEST_F(ExportAttributeTexts, LanguageTextsOfTheGraphicLibrary) {
  GraphDict_t* library = graphLibrary();
  ASSERT_TRUE(library);
  char buffer[96];
  int codePage = 0, number = -1;
  // RU with the draw flag: from the code page after the dollar sign (1251) into UTF-8.
  ASSERT_EQ(LookupLibraryText(&codePage, buffer, library, "Cafe", "RU", 65001, true, &number, sizeof buffer), buffer);
  EXPECT_STREQ(buffer, "\xD0\x9A\xD0\xB0\xD1\x84\xD0\xB5");
  EXPECT_EQ(codePage, 1251);
  EXPECT_EQ(number, 7);
  // Without the flag the plain entry; a wanted page of 0 keeps the bytes.
  ASSERT_TRUE(LookupLibraryText(&codePage, buffer, library, "Cafe", "RU", 0, false, nullptr, sizeof buffer));
  EXPECT_STREQ(buffer, "\xEA\xE0\xF4\xE5");
  // From 866 into 1251; an entry without a number reports 0.
  ASSERT_TRUE(LookupLibraryText(&codePage, buffer, library, "Fuel", "RU", 1251, true, &number, sizeof buffer));
  EXPECT_STREQ(buffer, "\xC0\xC7\xD1");
  EXPECT_EQ(codePage, 866);
  EXPECT_EQ(number, 0);
  // Cut to the buffer.
  char small[5];
  ASSERT_TRUE(LookupLibraryText(nullptr, small, library, "Fuel", "EN", 0, true, nullptr, sizeof small));
  EXPECT_STREQ(small, "Fuel");
  EXPECT_EQ(LookupLibraryText(nullptr, buffer, library, "Fuel", "DE", 0, true, nullptr, sizeof buffer), nullptr);
  EXPECT_EQ(LookupLibraryText(nullptr, buffer, library, "Bank", "EN", 0, true, nullptr, sizeof buffer), nullptr);
  EXPECT_EQ(LookupLibraryText(nullptr, buffer, nullptr, "Cafe", "EN", 0, true, nullptr, sizeof buffer), nullptr);
}

}  // namespace
