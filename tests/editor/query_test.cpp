// Queries: their stored form, ".query" files, names in a container, the
// query dictionary and the evaluation over a chart.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "editor/query/query_file.h"
#include "formats/opener/chart_opener.h"
#include "formats/opener/update_loading.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_values.h"
#include "platform/ui/qt_support.h"
#include "tests/editor/query_fixture.h"

namespace editor_test {
namespace {

using editor::DraskQuery;
using editor::DraskQueryItem;
using editor::QueryContainer;
namespace fs = std::filesystem;

std::vector<std::uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::int32_t int32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Bytes of a file built record by record.
struct FileBuilder {
  std::vector<std::uint8_t> bytes{'Q', '0', '0', '1'};
  FileBuilder& word(std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i)));
    return *this;
  }
  FileBuilder& record(std::int32_t tag, const std::vector<std::uint8_t>& body) {
    word(tag).word(static_cast<std::int32_t>(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  FileBuilder& version(std::int32_t value) { return word(1).word(4).word(value); }
};

class QueryRecordsTest : public QueryTest {
 protected:
  // A query with every kind of item: a fixed-size value, a text, a list, a
  // subquery with items and one without.
  DraskQuery sample(const std::string& name) {
    DraskQuery query(&queryDictionary);
    query.name = name;
    query.checkFlag = 0;
    query.inversed = 1;
    query.combine = 1;
    DraskQueryItem orient = item(kOrient, editor::kOpGreaterEqual);
    orient.SetValue(doubleBytes(2.5));
    query.items.push_back(orient);
    DraskQueryItem text = item(kInform, editor::kOpLike, editor::kConnectOr);
    text.SetText(u"A*C");
    query.items.push_back(text);
    DraskQueryItem access = item(kAccess, editor::kOpEqual);
    access.SetValue(listBytes({2, 5}));
    query.items.push_back(access);
    DraskQueryItem nested = item(editor::kQuerySubquery, 0);
    nested.subquery->items.push_back(item(editor::kQueryObjectClass, editor::kOpNotEqual));
    query.items.push_back(std::move(nested));
    query.items.push_back(item(editor::kQuerySubquery, 0, editor::kConnectOr));
    return query;
  }
};

TEST_F(QueryRecordsTest, TheStoredFormReadsBackToTheSameBytes) {
  const DraskQuery query = sample("Deep water");
  std::vector<std::uint8_t> stored;
  const std::size_t appended = query.Serialize(stored);
  ASSERT_EQ(appended, stored.size());

  // Name length with its terminator, the name, the four flags, the item count.
  EXPECT_EQ(int32At(stored, 0), 11);
  EXPECT_EQ(std::string(stored.begin() + 4, stored.begin() + 14), "Deep water");
  EXPECT_EQ(stored[14], 0);
  EXPECT_EQ((std::vector<std::int32_t>{int32At(stored, 15), int32At(stored, 19), int32At(stored, 23),
                                       int32At(stored, 27), int32At(stored, 31)}),
            (std::vector<std::int32_t>{0, 1, 0, 1, 5}));
  // The first item: code, operator, connector, the double's eight bytes.
  EXPECT_EQ(int32At(stored, 35), kOrient);
  EXPECT_EQ(stored[39], editor::kOpGreaterEqual);
  EXPECT_EQ(int32At(stored, 41), 8);

  DraskQuery read(&queryDictionary);
  read.modified = 1;
  ASSERT_EQ(read.Deserialize(stored.data(), stored.size()), stored.size());
  EXPECT_EQ(read.modified, 0u);
  std::vector<std::uint8_t> again;
  read.Serialize(again);
  EXPECT_EQ(again, stored);

  EXPECT_EQ(read.items[1].GetText(), u"A*C");
  ASSERT_TRUE(read.items[3].IsSubquery());
  EXPECT_EQ(read.items[3].subquery->items.size(), 1u);
  // The subquery without items: stored with length 0, read as an empty "Subquery".
  ASSERT_TRUE(read.items[4].IsSubquery());
  EXPECT_EQ(read.items[4].subquery->name, "Subquery");
  EXPECT_TRUE(read.items[4].subquery->items.empty());
  EXPECT_EQ(int32At(stored, stored.size() - 4), 0);
}

TEST_F(QueryRecordsTest, DamagedLengthsAreRefusedWithoutReadingPastThem) {
  std::vector<std::uint8_t> stored;
  sample("Q").Serialize(stored);
  struct Damage {
    const char* what;
    std::size_t at;
    std::int32_t value;
  };
  const Damage damages[] = {
      {"name longer than the bytes", 0, 1000},
      {"negative name length", 0, -5},
      {"more items than the bytes hold", 22, 100000},
      {"an item value past the end", 32, 1 << 20},
  };
  for (const Damage& damage : damages) {
    std::vector<std::uint8_t> bytes = stored;
    std::memcpy(bytes.data() + damage.at, &damage.value, 4);
    DraskQuery read(&queryDictionary);
    EXPECT_EQ(read.Deserialize(bytes.data(), bytes.size()), 0u) << damage.what;
  }
  DraskQuery read(&queryDictionary);
  EXPECT_EQ(read.Deserialize(stored.data(), stored.size() - 1), 0u) << "cut by one byte";
}

TEST_F(QueryRecordsTest, CopiesLeaveTheSubqueryAndInsertionFollowsItsSource) {
  DraskQuery query(&queryDictionary);
  query.InsertItem(0, 0);
  ASSERT_EQ(query.items.size(), 1u);
  EXPECT_EQ(query.items[0].attribute, editor::kQueryObjectClass);
  EXPECT_EQ(query.modified, 1u);

  query.items[0] = item(kOrient, editor::kOpLess);
  query.InsertItem(5, -1);  // past the end: a copy of the last item at the end
  ASSERT_EQ(query.items.size(), 2u);
  EXPECT_EQ(query.items[1].attribute, kOrient);
  EXPECT_EQ(query.items[1].op, editor::kOpLess);

  query.items.push_back(item(editor::kQuerySubquery, 0));
  query.InsertItem(0, 2);  // the source is a subquery: an object-class item instead
  EXPECT_EQ(query.items[0].attribute, editor::kQueryObjectClass);
  const DraskQueryItem copy(query.items[3]);
  EXPECT_TRUE(copy.IsSubquery());
  EXPECT_EQ(copy.subquery, nullptr);

  query.DeleteItem(99);
  EXPECT_EQ(query.items.size(), 3u);
  EXPECT_FALSE(query.items.back().IsSubquery());
}

TEST_F(QueryRecordsTest, ItemsShowTheirValuesAsTheSheetDoes) {
  DraskQueryItem orient = item(kOrient, editor::kOpEqual);
  EXPECT_TRUE(orient.IsEmpty()) << "a new item holds the null value";
  EXPECT_EQ(orient.ValueText(), "...");
  orient.SetValue(doubleBytes(12.5));
  EXPECT_FALSE(orient.IsEmpty());
  EXPECT_NE(orient.ValueText().find("12.5"), std::string::npos) << orient.ValueText();
  EXPECT_EQ(orient.AttributeText(), "Orientation");

  DraskQueryItem objectClass = item(editor::kQueryObjectClass, editor::kOpNotEqual, editor::kConnectOr);
  objectClass.SetValue(listBytes({1, 3}));
  EXPECT_EQ(objectClass.AttributeText(), "[ Object Class ]");
  EXPECT_EQ(objectClass.ValueText(), "Symbol (point object), Area object");
  EXPECT_EQ(objectClass.OperatorText(), "<>");
  EXPECT_EQ(objectClass.ConnectorText(), "OR");

  DraskQueryItem spatial = item(editor::kQuerySpatial, 3);
  EXPECT_EQ(spatial.OperatorText(), "intersect");
  DraskQueryItem nested = item(editor::kQuerySubquery, 0);
  nested.subquery->items.push_back(item(kOrient, 1));
  EXPECT_EQ(nested.AttributeText(), "< Subquery >");
  EXPECT_EQ(nested.ValueText(), "1 predicates");
  DraskQueryItem text = item(kInform, editor::kOpEqual);
  EXPECT_TRUE(text.IsText());
  EXPECT_EQ(text.ValueText(), "...");
}

// --- Files ------------------------------------------------------------------------------

TEST_F(QueryRecordsTest, QueryFilesWriteReadAndWriteTheSameBytes) {
  EXPECT_EQ(editor::ProposedQueryFileName("Deep water  east"), "Deep_water__east.query");
  const DraskQuery query = sample("Deep water");
  const std::string first = (folder / "first.query").string();
  ASSERT_EQ(editor::WriteQueryFile(first, query, queryDictionary), "");
  const std::vector<std::uint8_t> bytes = fileBytes(first);
  const std::string title = Dict_GetFileTitle(queryDictionary);
  std::vector<std::uint8_t> stored;
  query.Serialize(stored);
  FileBuilder expected;
  expected.version(1650).record(2, std::vector<std::uint8_t>(title.begin(), title.end())).record(3, stored);
  EXPECT_EQ(bytes, expected.bytes);

  editor::QueryFileContents contents;
  ASSERT_EQ(editor::ReadQueryFile(first, contents), "");
  EXPECT_EQ(contents.version, 1650);
  EXPECT_EQ(contents.dictionaryTitle, title);
  DraskQuery read(&queryDictionary);
  ASSERT_EQ(read.Deserialize(contents.query.data(), contents.query.size()), contents.query.size());
  const std::string second = (folder / "second.query").string();
  ASSERT_EQ(editor::WriteQueryFile(second, read, queryDictionary), "");
  EXPECT_EQ(fileBytes(second), bytes);
}

TEST_F(QueryRecordsTest, FilesWithoutAQueryOrWithDamageAreRefused) {
  std::vector<std::uint8_t> stored;
  sample("Q").Serialize(stored);
  std::vector<std::uint8_t> runsPast = stored;
  const std::int32_t huge = 5000;
  std::memcpy(runsPast.data() + 32, &huge, 4);  // the first item's value length
  const std::vector<std::uint8_t> title{'P', 'C'};
  std::vector<std::uint8_t> cut = FileBuilder().version(1650).record(3, stored).bytes;
  cut.resize(cut.size() - 3);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool loads;
  };
  const std::vector<Case> cases = {
      {"all three records", FileBuilder().version(1650).record(2, title).record(3, stored).bytes, true},
      {"an unknown record between the others",
       FileBuilder().version(1650).record(7, {1, 2, 3}).record(2, title).record(3, stored).bytes, true},
      {"records in another order", FileBuilder().record(3, stored).record(2, title).version(1650).bytes, true},
      {"only the version and title", FileBuilder().version(1650).record(2, title).bytes, false},
      {"version 0", FileBuilder().version(0).record(2, title).record(3, stored).bytes, false},
      {"no version", FileBuilder().record(2, title).record(3, stored).bytes, false},
      {"a query running past its record", FileBuilder().version(1650).record(3, runsPast).bytes, false},
      {"a record running past the file", FileBuilder().version(1650).record(3, stored).word(9).word(1000).bytes,
       false},
      {"cut inside the query record", cut, false},
      {"three bytes", {'Q', '0', '0'}, false},
  };
  const std::string path = (folder / "case.query").string();
  for (const Case& c : cases) {
    writeBytes(path, c.bytes);
    editor::QueryFileContents contents;
    EXPECT_EQ(editor::ReadQueryFile(path, contents), c.loads ? "" : "Error reading " + path) << c.what;
  }
  writeBytes(path, {'Q', '0', '0', '2', 1, 0, 0, 0});
  editor::QueryFileContents contents;
  EXPECT_EQ(editor::ReadQueryFile(path, contents), "Wrong file format");
  const std::string missing = (folder / "missing.query").string();
  EXPECT_EQ(editor::ReadQueryFile(missing, contents), "Cannot open file " + missing);
  EXPECT_EQ(editor::WriteQueryFile((folder / "no" / "x.query").string(), sample("Q"), queryDictionary),
            "Cannot create file " + (folder / "no" / "x.query").string());
}

TEST_F(QueryRecordsTest, LoadingReplacesAQueryOfTheSameNameInAnyLetterCase) {
  programFolderIsTheTestFolder();
  QueryContainer& container = doc->QueryContainerAt(0);
  ASSERT_EQ(doc->ContainerForDictionary(paper), 0);
  container.Current();
  container.Queries().clear();
  container.SetCurrentIndex(container.NewQuery());
  container.Current()->name = "A";
  container.SetCurrentIndex(container.NewQuery());
  container.Current()->name = "B";

  DraskQuery loaded = sample("a");
  const std::string path = (folder / "a.query").string();
  ASSERT_EQ(editor::WriteQueryFile(path, loaded, container.Dictionary()), "");
  EXPECT_EQ(doc->LoadQueryFile(path, 0), 0);
  std::vector<std::string> names;
  for (const auto& query : container.Queries()) names.push_back(query->name);
  EXPECT_EQ(names, (std::vector<std::string>{"B", "a"}));
  EXPECT_EQ(container.CurrentIndex(), 1);
  EXPECT_EQ(container.Current()->items.size(), 5u);
  EXPECT_EQ(doc->RecentQueryFolder(), folder.string());
  EXPECT_TRUE(questions.empty());
}

TEST_F(QueryRecordsTest, AFileOfAnUnknownDictionaryIsNotLoaded) {
  programFolderIsTheTestFolder();
  ASSERT_EQ(doc->ContainerForDictionary(paper), 0);
  std::vector<std::uint8_t> stored;
  sample("Q").Serialize(stored);
  const std::string path = (folder / "other.query").string();
  for (const std::string title : {"NoSuchDictionary", "../../NoSuchDictionary"}) {
    questions.clear();
    writeBytes(path, FileBuilder()
                         .version(987654)
                         .record(2, std::vector<std::uint8_t>(title.begin(), title.end()))
                         .record(3, stored)
                         .bytes);
    EXPECT_EQ(doc->LoadQueryFile(path, 0), -1);
    EXPECT_EQ(questions, std::vector<std::string>{"Cannot find dictionary " + title});
  }
  EXPECT_EQ(doc->QueryContainerAt(0).Queries().size(), 0u);
}

// --- Names ------------------------------------------------------------------------------

TEST_F(QueryTest, NewQueriesTakeTheLowestFreeNumber) {
  QueryContainer container;
  EXPECT_EQ(container.NewQuery(), 0);
  EXPECT_EQ(Dict_GetVersion(container.Dictionary()), 1650) << "the paper-chart dictionary when unbound";
  EXPECT_FALSE(container.OwnsDictionary());
  EXPECT_EQ(container.DeleteQuery(), 0) << "the last query stays";
  EXPECT_EQ(container.Queries().size(), 1u);
  container.NewQuery();
  container.NewQuery();
  container.SetCurrentIndex(1);
  ASSERT_EQ(container.DeleteQuery(), 1);
  container.Queries()[1]->name = "newquery003";  // letter case does not make a name free
  EXPECT_EQ(container.Queries()[container.NewQuery()]->name, "NewQuery002");
  EXPECT_EQ(container.Queries()[container.NewQuery()]->name, "NewQuery004");
  container.SetCurrentIndex(3);
  ASSERT_EQ(container.DeleteQuery(), 1);
  EXPECT_EQ(container.CurrentIndex(), 2) << "clamped to the new last index";
}

// --- The query dictionary ---------------------------------------------------------------

TEST_F(QueryTest, TheQueryDictionaryPutsClassAndGeometryFirst) {
  const std::string insertion = editor::QueryDictionaryInsertion(paper);
  EXPECT_EQ(insertion.substr(0, insertion.find("Symbol")),
            "datum geotyp { string title=\"[ Type of Geometry ]\" byte type=2\n"
            "int2 dx90code=1686 string values={ \"Point\" \"Contour\" \"Area\" }}\n"
            "datum objcls { string title=\"[ Object Class ]\" byte type=2 int2 dx90code=1682 string values={\n\"");
  EXPECT_TRUE(insertion.ends_with("\"}} idcode ListOfAllAttributes { objcls geotyp"));

  EXPECT_EQ(Dict_GetItemCode(Dict_GetAttrItem(0, queryDictionary), queryDictionary), 1682);
  EXPECT_EQ(Dict_GetItemCode(Dict_GetAttrItem(1, queryDictionary), queryDictionary), 1686);
  EXPECT_EQ(Dict_GetAttrCount(queryDictionary), Dict_GetAttrCount(paper) + 2);
  const std::int16_t objcls = Dict_AttrItemByCode(1682, queryDictionary);
  EXPECT_EQ(Dict_GetAttrType(objcls, queryDictionary), 2);
  EXPECT_STREQ(Dict_GetValueName(2, objcls, queryDictionary), "Area object");
  EXPECT_EQ(Dict_GetVersion(queryDictionary), 1650);
  EXPECT_STREQ(Dict_GetFileTitle(queryDictionary), Dict_GetFileTitle(paper));
  EXPECT_TRUE(fs::exists(folder / (std::string(Dict_GetFileTitle(paper)) + ".~~query~~.dic")));

  DictHandle* big = openSource(sourceWithClasses(300, 7300), "Big");
  ASSERT_NE(big, nullptr);
  DictHandle* bigQuery = editor::MakeQueryDictionary(big, folder.string());
  ASSERT_NE(bigQuery, nullptr);
  EXPECT_EQ(Dict_GetAttrType(Dict_AttrItemByCode(1682, bigQuery), bigQuery), 22);
  EXPECT_STREQ(Dict_GetValueName(299, Dict_AttrItemByCode(1682, bigQuery), bigQuery), "Class 299");
  Dict_Close(bigQuery);
  Dict_Close(big);
}

TEST_F(QueryTest, ASavedQueryDictionaryIsReusedOnlyWhileNewerThanItsSource) {
  DictHandle* source = openSource(sourceWithClasses(3, 7400), "Reused");
  ASSERT_NE(source, nullptr);
  const fs::path saved = folder / "Reused.~~query~~.dic";
  const fs::path sourceFile = folder / "Reused.dic";
  std::ofstream(sourceFile) << "source";
  // A saved file that differs from what a rebuild makes: five classes.
  fs::create_directories(folder / "m");
  DictHandle* marker = openSource(sourceWithClasses(5, 7400), "Reused");
  Dict_Close(editor::MakeQueryDictionary(marker, (folder / "m").string()));
  Dict_Close(marker);
  fs::copy_file(folder / "m" / "Reused.~~query~~.dic", saved);
  const auto now = fs::file_time_type::clock::now();

  auto classesOfQueryDictionary = [&] {
    DictHandle* made = editor::MakeQueryDictionary(source, folder.string());
    const int count = Dict_GetObjectCount(made);
    Dict_Close(made);
    return count;
  };
  fs::last_write_time(sourceFile, now - std::chrono::hours(1));
  fs::last_write_time(saved, now);
  EXPECT_EQ(classesOfQueryDictionary(), 5) << "newer than the source: reused";
  fs::last_write_time(sourceFile, now + std::chrono::hours(1));
  EXPECT_EQ(classesOfQueryDictionary(), 3) << "older than the source: rebuilt";
  fs::remove(sourceFile);
  fs::last_write_time(saved, now + std::chrono::hours(2));
  EXPECT_EQ(classesOfQueryDictionary(), 3) << "no source file: rebuilt";
  Dict_Close(source);
}

TEST_F(QueryTest, ADictionaryWithTheObjectClassAttributeIsUsedAsItIs) {
  DictHandle* own = openSource(sourceWithClasses(2, 7500, true), "Own");
  ASSERT_NE(own, nullptr);
  // Only a query dictionary that is made shows the wait cursor.
  std::vector<bool> cursor;
  auto previous = platform::ui::setWaitCursorObserver([&cursor](bool begun) { cursor.push_back(begun); });
  {
    QueryContainer container;
    container.SetDictionary(own);
    EXPECT_EQ(container.Dictionary(), own);
    EXPECT_FALSE(container.OwnsDictionary());
    EXPECT_TRUE(cursor.empty());
    container.SetDictionary(paper);
    EXPECT_TRUE(container.OwnsDictionary());
    EXPECT_EQ(cursor, (std::vector<bool>{true, false})) << "made under the wait cursor";
  }
  platform::ui::setWaitCursorObserver(std::move(previous));
  EXPECT_EQ(Dict_GetVersion(own), 7500) << "an unowned dictionary outlives its container";
  Dict_Close(own);
}

TEST(QueryIdentity, TheIdentifierWinsOverTheVersionWhenPositive) {
  struct Case {
    const char* source;
    std::int32_t identifier;
    std::int32_t identity;
  };
  const Case cases[] = {
      {"int4 version 33; int4 identifier 64033;", 64033, 64033},
      {"int4 version 33; int4 identifier 0;", 0, 33},
      {"int4 version 33;", -1, 33},
  };
  for (const Case& c : cases) {
    const std::string text = std::string(c.source) +
                             "\nidcode ListOfAllObjects { A };\nidcode ListOfAllAttributes { B };\n"
                             "A { uint2 dx90code 1; }\nB { uint2 dx90code 2; byte type 1; }\n";
    DictTree* tree = Dict_CompileText(text.c_str(), nullptr);
    ASSERT_NE(tree, nullptr) << c.source;
    DictHandle* dictionary = Dict_OpenTree(tree, nullptr);
    ASSERT_NE(dictionary, nullptr);
    EXPECT_EQ(Dict_GetIdentifier(dictionary), c.identifier) << c.source;
    EXPECT_EQ(editor::DictionaryIdentity(dictionary), c.identity) << c.source;
    Dict_Close(dictionary);
  }
  EXPECT_EQ(Dict_GetIdentifier(nullptr), -1);
}

// --- Evaluation ---------------------------------------------------------------------------

TEST(LikePatterns, SegmentsAreLookedForAsStoredQueriesExpect) {
  struct Case {
    const char16_t* text;
    const char16_t* pattern;
    bool matches;
  };
  const Case cases[] = {
      {u"ABC", u"A*C", true},   {u"AXC", u"A*C", true},    {u"AXC", u"A*B*C", true},  // the middle is not looked for
      {u"AXC", u"A*B*", false}, {u"ABX", u"A*B*", true},   {u"XXBYY", u"*B*", true},
      {u"XXYY", u"*B*", false}, {u"abc", u"A*C", true},    {u"ABC", u"abc", true},
      {u"XABC", u"ABC", false}, {u"ABCD", u"*CD", true},   {u"ABCD", u"*BC", false},
      {u"anything", u"*", true}, {u"ACB", u"*B*C*", false}, {u"ABXC", u"*B*C*", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(editor::LikeMatches(c.text, c.pattern), c.matches)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)) << " like "
        << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
}

class QueryEvaluationTest : public QueryTest {
 protected:
  void SetUp() override {
    QueryTest::SetUp();
    symbolA = feature(1651);
    setText(symbolA, "ABC");
    setDouble(symbolA, kOrient, 5);
    setList(symbolA, {5, 9});
    setGeometry(symbolA, node({10, 10}));
    symbolB = feature(1651);
    setText(symbolB, "AXC");
    setDouble(symbolB, kOrient, 10);
    lineFeature = feature(1652);
    setDouble(lineFeature, kOrient, 5);
    setGeometry(lineFeature, line({20, 20}, {30, 30}));
    fontless = feature(1661);
    setDouble(fontless, kPrimitiveValue, 1);
    areaFeature = feature(1653);
    setText(areaFeature, "xbx");
    setDouble(areaFeature, kPrimitiveValue, 1);
    setGeometry(areaFeature, square({100, 100}, 50));
    hidden = feature(1664);
    marks = feature(1669);
  }

  struct Condition {
    std::int32_t attribute;
    std::uint8_t op;
    std::vector<std::uint8_t> value;
    std::uint8_t connector = editor::kConnectAnd;
  };
  static Condition text(std::int16_t code, std::uint8_t op, const std::u16string& t,
                   std::uint8_t connector = editor::kConnectAnd) {
    DraskQueryItem made;
    made.SetText(t);
    return {code, op, made.value, connector};
  }

  DraskQuery query(const std::vector<Condition>& conditions, bool inversed = false) {
    DraskQuery made(&queryDictionary);
    made.inversed = inversed;
    for (const Condition& condition : conditions) {
      DraskQueryItem one = item(condition.attribute, condition.op, condition.connector);
      if (!condition.value.empty() || condition.attribute == kInform) one.SetValue(condition.value);
      made.items.push_back(std::move(one));
    }
    return made;
  }

  std::int32_t symbolA = 0, symbolB = 0, lineFeature = 0, fontless = 0, areaFeature = 0, hidden = 0, marks = 0;
};

TEST_F(QueryEvaluationTest, ItemsGroupsAndOperatorsSelectTheirFeatures) {
  using namespace editor;
  const std::vector<std::uint8_t> none;
  struct Case {
    const char* what;
    std::vector<Condition> items;
    std::vector<std::int32_t> expected;
    bool inversed = false;
  };
  const std::vector<Case> cases = {
      {"= a number", {{kOrient, kOpEqual, doubleBytes(5)}}, {symbolA, lineFeature}},
      {"> a number", {{kOrient, kOpGreater, doubleBytes(5)}}, {symbolB}},
      {"<= a number", {{kOrient, kOpLessEqual, doubleBytes(5)}}, {symbolA, lineFeature}},
      {"< a number", {{kOrient, kOpLess, doubleBytes(10)}}, {symbolA, lineFeature}},
      {">= a number", {{kOrient, kOpGreaterEqual, doubleBytes(6)}}, {symbolB}},
      {"<> a number counts the features without it", {{kOrient, kOpNotEqual, doubleBytes(5)}},
       {symbolB, fontless, areaFeature, hidden, marks}},
      {"= empty: without the attribute", {{kInform, kOpEqual, none}}, {lineFeature, fontless, hidden, marks}},
      {"<> empty: with the attribute", {{kInform, kOpNotEqual, none}}, {symbolA, symbolB, areaFeature}},
      {"byte list = {2, 5} meets {5, 9}", {{kAccess, kOpEqual, listBytes({2, 5})}}, {symbolA}},
      {"byte list <> {2, 5}", {{kAccess, kOpNotEqual, listBytes({2, 5})}},
       {symbolB, lineFeature, fontless, areaFeature, hidden, marks}},
      {"byte list = {7}", {{kAccess, kOpEqual, listBytes({7})}}, {}},
      {"text = in any letter case", {text(kInform, kOpEqual, u"abc")}, {symbolA}},
      {"text <>", {text(kInform, kOpNotEqual, u"ABC")}, {symbolB, lineFeature, fontless, areaFeature, hidden, marks}},
      {"like A*C", {text(kInform, kOpLike, u"A*C")}, {symbolA, symbolB}},
      {"like A*B*C", {text(kInform, kOpLike, u"A*B*C")}, {symbolA, symbolB}},
      {"like A*B*", {text(kInform, kOpLike, u"A*B*")}, {symbolA}},
      {"like *B*", {text(kInform, kOpLike, u"*B*")}, {symbolA, areaFeature}},
      {"not like A*C", {text(kInform, kOpNotLike, u"a*c")}, {lineFeature, fontless, areaFeature, hidden, marks}},
      {"A AND B OR C",
       {{kOrient, kOpEqual, doubleBytes(5)}, text(kInform, kOpEqual, u"AXC"),
        text(kInform, kOpLike, u"*B*", kConnectOr)},
       {symbolA, areaFeature}},
      {"A OR B AND C",
       {{kOrient, kOpEqual, doubleBytes(10)}, {kOrient, kOpEqual, doubleBytes(5), kConnectOr},
        text(kInform, kOpEqual, u"ABC")},
       {symbolA, symbolB}},
      {"1658 is absent on class 1661", {{kPrimitiveValue, kOpNotEqual, none}}, {areaFeature}},
      {"objcls of the paper chart", {{kQueryObjectClass, kOpEqual, listBytes({1, 3})}},
       {symbolA, symbolB, areaFeature}},
      {"objcls by title past the twelfth class", {{kQueryObjectClass, kOpEqual, listBytes({14, 16})}},
       {hidden, marks}},
      {"objcls 11 is class 1661", {{kQueryObjectClass, kOpEqual, listBytes({11})}}, {fontless}},
      {"geotyp point or area", {{kQueryGeometryType, kOpEqual, listBytes({1, 3})}}, {symbolA, areaFeature}},
      {"geotyp contour", {{kQueryGeometryType, kOpEqual, listBytes({2})}}, {lineFeature}},
      {"geotyp <> contour leaves out features without geometry",
       {{kQueryGeometryType, kOpNotEqual, listBytes({2})}},
       {symbolA, symbolB, fontless, areaFeature, hidden, marks}},
      {"feature number", {{kQueryFeatureNumber, kOpEqual, {static_cast<std::uint8_t>(symbolB + 1), 0, 0, 0}}},
       {symbolB}},
      {"an empty query matches nothing", {}, {}},
      {"an inversed empty query gives every live feature", {},
       {symbolA, symbolB, lineFeature, fontless, areaFeature, hidden, marks}, true},
      {"inversed", {{kOrient, kOpEqual, doubleBytes(5)}}, {symbolB, fontless, areaFeature, hidden, marks}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(evaluate(query(c.items, c.inversed)), c.expected) << c.what;

  // A subquery is one item, its own groups inside.
  DraskQuery nested = query({{kOrient, kOpEqual, doubleBytes(10)}});
  DraskQueryItem sub = item(kQuerySubquery, 0, kConnectOr);
  sub.subquery->items.push_back(item(kQueryGeometryType, kOpEqual));
  sub.subquery->items.back().SetValue(listBytes({3}));
  sub.subquery->items.push_back(item(kQueryGeometryType, kOpEqual, kConnectOr));
  sub.subquery->items.back().SetValue(listBytes({2}));
  nested.items.push_back(std::move(sub));
  EXPECT_EQ(evaluate(nested), (std::vector<std::int32_t>{symbolB, lineFeature, areaFeature}));

  // A deleted feature is no longer evaluated, whatever the query.
  ch_DeleteFeature(chart, symbolB);
  EXPECT_EQ(evaluate(query({}, true)),
            (std::vector<std::int32_t>{symbolA, lineFeature, fontless, areaFeature, hidden, marks}));
}

TEST_F(QueryEvaluationTest, ItemsOfAnotherDictionaryMatchNothing) {
  DictHandle* other = openSource(sourceWithClasses(2, 7600), "Other");
  ASSERT_NE(other, nullptr);
  DraskQuery query(&other);
  DraskQueryItem depth(&other);
  depth.SetAttribute(7001);
  query.items.push_back(depth);
  query.inversed = 1;
  EXPECT_EQ(evaluate(query).size(), 7u) << "no item matches, so the inversed query has them all";
  query.inversed = 0;
  EXPECT_TRUE(evaluate(query).empty());
  Dict_Close(other);
}

TEST_F(QueryEvaluationTest, SpatialItemsPlaceFeaturesAgainstAReference) {
  using namespace editor;
  // A square area (0,0)-(100,100), points inside, on its boundary and
  // outside, lines inside, crossing and outside, an area overlapping.
  const std::int32_t area = feature(1653);
  setGeometry(area, square({0, 0}, 100));
  const std::int32_t inside = feature(1651), onBoundary = feature(1651), outside = feature(1651);
  setGeometry(inside, node({50, 50}));
  setGeometry(onBoundary, node({100, 50}));
  setGeometry(outside, node({300, 300}));
  const std::int32_t lineIn = feature(1652), lineCrossing = feature(1652), lineOut = feature(1652);
  setGeometry(lineIn, line({20, 20}, {80, 20}));
  setGeometry(lineCrossing, line({50, 60}, {150, 60}));
  setGeometry(lineOut, line({200, 0}, {200, 90}));
  const std::int32_t overlapping = feature(1653), farArea = feature(1653);
  setGeometry(overlapping, square({50, 20}, 100));
  setGeometry(farArea, square({400, 400}, 10));
  const std::vector<std::int32_t> tested{inside, onBoundary, outside, lineIn, lineCrossing, lineOut, overlapping, farArea};

  auto spatial = [&](std::uint8_t op, std::int32_t reference) {
    DraskQuery made(&queryDictionary);
    DraskQueryItem one = item(kQuerySpatial, op);
    one.SetInt32Value(reference + 1);
    made.items.push_back(one);
    return evaluate(made, tested);
  };
  // "Inside" is touching for lines and sharing inner parts for areas.
  EXPECT_EQ(spatial(1, area), (std::vector<std::int32_t>{inside, onBoundary, lineIn, lineCrossing, overlapping}));
  EXPECT_EQ(spatial(2, area), (std::vector<std::int32_t>{outside, lineOut, farArea}));
  EXPECT_EQ(spatial(3, area), (std::vector<std::int32_t>{inside, onBoundary, lineIn, lineCrossing, overlapping}));
  // Against a point: the same coordinates are inside.
  EXPECT_EQ(spatial(1, inside), (std::vector<std::int32_t>{inside}));
  EXPECT_EQ(spatial(2, inside), (std::vector<std::int32_t>{onBoundary, outside, lineIn, lineCrossing, lineOut, farArea}));

  ch_DeleteFeature(chart, area);
  for (const std::uint8_t op : {1, 2, 3}) EXPECT_TRUE(spatial(op, area).empty()) << "deleted reference, op " << int(op);
}

// --- A real cell ---------------------------------------------------------------------------

// "<class> <attribute> <operator> <value> <without updates> <with updates>"
// from tests/data/s57/query_counts.txt.
struct CountedQuery {
  std::string objectClass, attribute, op;
  double value = 0;
  std::size_t base = 0, applied = 0;
};

std::vector<CountedQuery> countedQueries() {
  std::ifstream in(kwtest::testDataDir() / "s57" / "query_counts.txt");
  std::vector<CountedQuery> queries;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    CountedQuery q;
    fields >> q.objectClass >> q.attribute >> q.op >> q.value >> q.base >> q.applied;
    queries.push_back(q);
  }
  return queries;
}

TEST_F(QueryTest, QueriesOnARealCellCountWhatGdalCounts) {
  const fs::path cell = folder / "cell";
  fs::create_directories(cell);
  for (int n = 0; n <= 4; ++n) {
    const std::string name = "US5WA22M.00" + std::to_string(n);
    fs::copy_file(kwtest::testDataDir() / "s57" / "US5WA22M" / name, cell / name);
  }
  _chart_* s57 = Load_OpenChartFile((cell / "US5WA22M.000").string().c_str());
  ASSERT_NE(s57, nullptr);
  DictHandle* source = ch_ChartDictionary(s57->featureTable, 0);
  DictHandle* dictionary = editor::MakeQueryDictionary(source, folder.string());
  ASSERT_NE(dictionary, nullptr);
  const auto queries = countedQueries();
  ASSERT_EQ(queries.size(), 3u);
  auto count = [&](const CountedQuery& q) {
    DraskQuery query(&dictionary);
    DraskQueryItem objectClass(&dictionary);
    objectClass.SetAttribute(editor::kQueryObjectClass);
    const std::int16_t classItem = Dict_FindObjectByAcronym(q.objectClass.c_str(), source);
    int position = 0;
    while (Dict_GetObjectItem(position, source) != classItem) ++position;
    objectClass.SetValue({1, static_cast<std::uint8_t>(position + 1)});
    DraskQueryItem attribute(&dictionary);
    attribute.SetAttribute(Dict_GetItemCode(Dict_FindAttrByAcronym(q.attribute.c_str(), source), source));
    attribute.op = q.op == ">=" ? editor::kOpGreaterEqual : editor::kOpLess;
    attribute.value.assign(8, 0);
    std::memcpy(attribute.value.data(), &q.value, 8);
    query.items = {objectClass, attribute};
    std::vector<std::int32_t> rows;
    query.Evaluate(s57, 0, nullptr, rows);
    return rows.size();
  };
  for (const CountedQuery& q : queries) EXPECT_EQ(count(q), q.base) << q.objectClass << " " << q.attribute;
  ASSERT_EQ(Load_ApplyUpdateFiles(s57, nullptr), 0);
  for (const CountedQuery& q : queries) EXPECT_EQ(count(q), q.applied) << q.objectClass << " " << q.attribute;
  Dict_Close(dictionary);
  Load_CloseChart(s57);
}

}  // namespace
}  // namespace editor_test
