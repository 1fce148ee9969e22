/*
 * Builds small query worlds for tests: dictionaries compiled from text, features with attributes
 * and geometry on the harness's chart, and query items ready to evaluate. A test creates features
 * by row number, gives them attributes and node, line or area references, puts items into a query
 * and passes it to evaluate(), which returns the matching rows in sorted order. All of it shares
 * the chart from EditorTest, the paper-chart dictionary and the query dictionary made from it. The
 * chart and the dictionaries exist only between SetUp and TearDown, so the helpers work only
 * inside a test.
 */
#pragma once
// Queries over the harness's paper chart: a query dictionary made in a
// folder of the test's own, features with attributes and geometry, and
// items of the query dictionary.

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/feature_links.h"
#include "chart/model/topology_edit.h"
#include "codes/paperchart_codes.h"
#include "editor/query/drask_query.h"
#include "support/dictionary/dict_compiler.h"
#include "tests/editor/editor_harness.h"

namespace editor_test {

// Paper-chart attribute codes the queries use.
inline constexpr std::int16_t kInform = 102;         // text
inline constexpr std::int16_t kOrient = 117;         // double
inline constexpr std::int16_t kExternalNumber = 128;  // int32
inline constexpr std::int16_t kPrimitiveValue = 1658;  // double; absent on class 1661
inline constexpr std::int16_t kAccess = 17509;       // byte list

// A dictionary source with n object classes and one attribute.
inline std::string sourceWithClasses(int n, int version, bool objectClassAttribute = false) {
  // Classes are named C0, C1 and so on, with codes from 20000: n = 2 gives codes 20000 and 20001.
  // The caller picks the version, so several sources can be told apart.
  std::string text = "int4 version " + std::to_string(version) + ";\nstring title \"Test\";\nidcode ListOfAllObjects {";
  for (int i = 0; i < n; ++i) text += " C" + std::to_string(i);
  text += " };\nidcode ListOfAllAttributes { DEPTH";
  text += objectClassAttribute ? " OBJCLS };\n" : " };\n";
  for (int i = 0; i < n; ++i)
    text += "C" + std::to_string(i) + " { uint2 dx90code " + std::to_string(20000 + i) + "; string title \"Class " +
            std::to_string(i) + "\"; }\n";
  text += "DEPTH { uint2 dx90code 7001; string title \"Depth\"; byte type 3; }\n";
  // Adds the object class attribute as a list (type 2), for sources that bring their own.
  if (objectClassAttribute) text += "OBJCLS { uint2 dx90code 1682; string title \"Class\"; byte type 2; }\n";
  return text;
}

inline DictHandle* openSource(const std::string& text, const char* title) {
  char message[DICT_ERROR_TEXT_SIZE] = {};
  DictTree* tree = Dict_CompileText(text.c_str(), message, sizeof message);
  // A compile error fails the test with the compiler's message, and the caller gets null, so check
  // the result before using it.
  EXPECT_NE(tree, nullptr) << message;
  if (!tree) return nullptr;
  // Replaces the title from the source text, so one source can be opened under several titles.
  std::strncpy(tree->title, title, sizeof tree->title - 1);
  return Dict_OpenTree(tree, nullptr);
}

class QueryTest : public EditorTest {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place with the name it has
    // created.
    char pattern[] = "/tmp/kw_query_XXXXXX";
    folder = mkdtemp(pattern);
    EditorTest::SetUp();
    paper = ch_DictionaryById(paper_chart::kDictionaryId);
    ASSERT_NE(paper, nullptr);
    // Needs both the folder, which receives the dictionary, and the paper-chart dictionary, which
    // is available only after the base SetUp.
    queryDictionary = editor::MakeQueryDictionary(paper, folder.string());
    ASSERT_NE(queryDictionary, nullptr);
  }
  void TearDown() override {
    Dict_Close(queryDictionary);
    EditorTest::TearDown();
    // Undoes programFolderIsTheTestFolder before the folder is deleted, so that later tests do not
    // look for their files in a folder that is gone.
    platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
    std::filesystem::remove_all(folder);
  }

  ChFeatureTable* table() { return chart->featureTable; }
  // Containers the document binds write their query dictionaries here
  // (after the dictionaries the test needs are loaded).
  void programFolderIsTheTestFolder() { platform::win::setProgramFolderForTesting(folder); }

  // Returns the new feature's row, by which the other helpers address it, or -1 after a reported
  // failure.
  std::int32_t feature(std::uint16_t code) {
    ChFeature* f = ch_CreateFeature(code, table(), paper);
    EXPECT_NE(f, nullptr);
    return f ? ch_FeatureRow(table(), f) : -1;
  }
  // The data must already have the attribute's stored form, as no length is passed: a terminated
  // text, eight bytes for a double, or a list that starts with its count.
  void set(std::int32_t row, std::int16_t code, const void* data) {
    ASSERT_EQ(ch_EditSetAttr(ch_FeatureAt(table(), row), code, data, paper, table(), kChSetReplace), 0) << code;
  }
  void setText(std::int32_t row, const std::string& text) { set(row, kInform, text.c_str()); }
  void setDouble(std::int32_t row, std::int16_t code, double value) { set(row, code, &value); }
  void setList(std::int32_t row, std::vector<std::uint8_t> values) {
    // The list is taken by value so that the count can be put in front: {5, 9} becomes 2, 5, 9.
    values.insert(values.begin(), static_cast<std::uint8_t>(values.size()));
    set(row, kAccess, values.data());
  }
  void setGeometry(std::int32_t row, ChElementRef ref) {
    ASSERT_EQ(ch_SetFeatureGeometry(ch_FeatureAt(table(), row), 1, &ref, chart), 0);
  }
  ChElementRef node(_xy_ at) {
    std::int32_t n = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &n, at), CH_OK);
    return chMakeRef(n, kChKindNode);
  }
  // A line of one edge between two new nodes.
  ChElementRef line(_xy_ from, _xy_ to) {
    const std::int32_t a = chRefIndex(node(from));
    const std::int32_t b = chRefIndex(node(to));
    std::int32_t e = 0, l = 0;
    // The edge runs straight from a to b with no points between; the line then consists of this
    // single edge.
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &e, a, b, 0, nullptr, nullptr), CH_OK);
    const ChElementRef ref = chMakeRef(e, kChKindEdge);
    EXPECT_EQ(ch_CreateLine(&chart->topology, &l, 1, &ref), CH_OK);
    return chMakeRef(l, kChKindLine);
  }
  // A square area of one closed edge.
  ChElementRef square(_xy_ corner, std::int32_t side) {
    // One node is both start and end of the edge, which closes the ring. Only the other three
    // corners are inner points: corner (0, 0) with side 10 gives (10, 0), (10, 10) and (0, 10).
    const std::int32_t n = chRefIndex(node(corner));
    const std::vector<_xy_> inner{
        {corner.x + side, corner.y}, {corner.x + side, corner.y + side}, {corner.x, corner.y + side}};
    std::int32_t e = 0, area = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &e, n, n, 3, inner.data(), nullptr), CH_OK);
    const ChElementRef ring = chMakeRef(e, kChKindEdge);
    EXPECT_EQ(ch_CreateArea(&chart->topology, &area, 1, &ring), CH_OK);
    return chMakeRef(area, kChKindArea);
  }

  editor::DraskQueryItem item(std::int32_t attribute, std::uint8_t op,
                              std::uint8_t connector = editor::kConnectAnd) {
    editor::DraskQueryItem made(&queryDictionary);
    made.SetAttribute(attribute);
    // Set after the attribute, so the operator and connector asked for win over anything
    // SetAttribute leaves there.
    made.op = op;
    made.connector = connector;
    return made;
  }
  static std::vector<std::uint8_t> doubleBytes(double value) {
    std::vector<std::uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
  }
  static std::vector<std::uint8_t> listBytes(std::vector<std::uint8_t> values) {
    // The count takes one byte, so a list holds at most 255 values; {1, 3} becomes 2, 1, 3.
    values.insert(values.begin(), static_cast<std::uint8_t>(values.size()));
    return values;
  }

  std::vector<std::int32_t> evaluate(const editor::DraskQuery& query, const std::vector<std::int32_t>& rows = {}) {
    std::vector<std::int32_t> result;
    // Without rows, Evaluate gets a count of 0 and a null pointer instead of the address of an
    // empty vector.
    query.Evaluate(chart, rows.size(), rows.empty() ? nullptr : rows.data(), result);
    // Sorted so that tests can compare with a fixed list whatever order the evaluation finds the
    // rows in.
    std::sort(result.begin(), result.end());
    return result;
  }

  std::filesystem::path folder;
  // Looked up by its id and not opened here, so TearDown closes only the query dictionary.
  DictHandle* paper = nullptr;
  DictHandle* queryDictionary = nullptr;
};

}  // namespace editor_test
