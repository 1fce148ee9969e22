// Packed attribute lists: layout, lookups, set modes and merges, removal,
// dictionary order, whole-table uses, text conversions and the attribute
// list of parsed update instructions.

#include "chart/model/attr_list.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <string>
#include <tuple>
#include <vector>

#include "chart/model/feature_edit.h"
#include "chart/model/held_updates.h"
#include "platform/win/codepage.h"
#include "tests/chart/feature_fixture.h"

namespace {

using chart::test::AttrValue;
using chart::test::listBytes;
using chart::test::packedList;
using chart::test::text;
using Bytes = std::vector<std::uint8_t>;

std::vector<std::tuple<std::int32_t, std::uint32_t>> g_attrCalls;
void recordAttrCall(ChFeatureTable*, std::int32_t row, std::uint32_t operation) { g_attrCalls.emplace_back(row, operation); }

class AttrListTest : public chart::test::FeatureFixture {
 protected:
  AttrListTest() { g_attrCalls.clear(); }

  int set(std::int32_t row, std::int16_t code, const Bytes& data, int mode) {
    return ch_EditSetAttr(at(row), code, data.data(), dictionary, table, mode);
  }
  Bytes list(std::int32_t row) { return listBytes(ch_GetFeatureAttrList(at(row))); }
};

Bytes f64Bytes(double value) {
  Bytes bytes(8);
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return bytes;
}

TEST_F(AttrListTest, OneTextValueIsElevenBytes) {
  const std::int32_t row = feature(chart::test::kBuoy);
  const ChFeatureCallback previous = ch_SetFeatureCallback(recordAttrCall);
  ASSERT_EQ(set(row, chart::test::kName, text("A"), kChSetReplace), 0);
  ch_SetFeatureCallback(previous);
  EXPECT_EQ(list(row), (Bytes{11, 0, 0, 0, 1, 0, 116, 0, 8, 65, 0}));
  EXPECT_EQ(ch_GetFeatureAttrCount(at(row)), 1);
  EXPECT_EQ(g_attrCalls, (std::vector<std::tuple<std::int32_t, std::uint32_t>>{{row, 116u << 8 | 8}}));

  std::uint8_t type = 0;
  int group = -1;
  const std::uint8_t* data = ch_GetFeatureAttr(at(row), chart::test::kName, dictionary, &type, &group);
  ASSERT_NE(data, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(data), "A");
  EXPECT_EQ(type, kChAttrText);
  EXPECT_EQ(group, 0);  // group 4 reads as 0

  // Removing the only value frees the list.
  ASSERT_EQ(ch_EditDeleteAttr(at(row), chart::test::kName, dictionary, table), 0);
  EXPECT_EQ(ch_GetFeatureAttrList(at(row)), nullptr);
  EXPECT_EQ(ch_GetFeatureAttrCount(at(row)), 0);
  EXPECT_EQ(ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), chart::test::kName, nullptr), nullptr);
  EXPECT_EQ(ch_EditDeleteAttr(at(row), chart::test::kName, dictionary, table), -1);
  EXPECT_EQ(ch_EditDeleteAttr(nullptr, chart::test::kName, dictionary, table), 1);
}

TEST_F(AttrListTest, ModesOnAPresentCode) {
  const std::int32_t row = feature(chart::test::kBuoy);
  ASSERT_EQ(set(row, chart::test::kName, text("first"), kChSetAppend), 0);
  ASSERT_EQ(set(row, chart::test::kName, text("second"), kChSetAppend), 0);
  EXPECT_EQ(ch_GetFeatureAttrCount(at(row)), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), 116, nullptr)), "first");

  const Bytes before = list(row);
  EXPECT_EQ(set(row, chart::test::kName, text("x"), kChSetNew), -1);
  EXPECT_EQ(list(row), before);
  EXPECT_EQ(set(row, 999, text("x"), kChSetReplace), 2);  // not in the dictionary
  EXPECT_EQ(ch_EditSetAttr(at(row), 116, nullptr, dictionary, table, kChSetReplace), 1);

  // Replacing takes out the first value and appends the new one.
  ASSERT_EQ(set(row, chart::test::kName, text("third"), kChSetReplace), 0);
  EXPECT_EQ(list(row), packedList({{116, 8, text("second")}, {116, 8, text("third")}}));
}

// Replacing a value rebuilds the list around it wherever it stands; values
// of a damaged list past the first one that runs over its end are dropped.
TEST_F(AttrListTest, ReplacingKeepsTheOtherValuesInPlace) {
  using chart::test::kColour;
  using chart::test::kCount;
  using chart::test::kInfo;
  using chart::test::kName;
  const std::vector<AttrValue> values = {
      {kName, 8, text("north")}, {kColour, 2, {2, 1, 3}}, {kCount, 6, {9, 0, 0, 0}}, {kInfo, 8, text("i")}};
  for (std::size_t replaced = 0; replaced < values.size(); ++replaced) {
    const std::int32_t row = feature(chart::test::kBuoy);
    ASSERT_NE(ch_AttrListAppend(&at(row)->block->list, values[0].code, values[0].type, values[0].data.data(), table->heap),
              nullptr);
    for (std::size_t k = 1; k < values.size(); ++k)
      ASSERT_EQ(set(row, values[k].code, values[k].data, kChSetAppend), 0);
    const Bytes fresh = replaced == 2 ? Bytes{7, 0, 0, 0} : replaced == 1 ? Bytes{1, 5} : text("new");
    ASSERT_EQ(set(row, values[replaced].code, fresh, kChSetReplace), 0) << replaced;
    std::vector<AttrValue> expected;
    for (std::size_t k = 0; k < values.size(); ++k)
      if (k != replaced) expected.push_back(values[k]);
    expected.push_back({values[replaced].code, values[replaced].type, fresh});
    EXPECT_EQ(list(row), packedList(expected)) << replaced;
  }
  // A list whose last value runs past its stored size.
  Bytes damaged = packedList({{kName, 8, text("ab")}, {kCount, 6, {1, 0, 0, 0}}, {kInfo, 8, {'x', 'y'}}});
  const std::int32_t row = feature(chart::test::kBuoy);
  at(row)->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(table->heap, damaged.data(), damaged.size()));
  ASSERT_EQ(set(row, kName, text("cd"), kChSetReplace), 0);
  EXPECT_EQ(list(row), packedList({{kCount, 6, {1, 0, 0, 0}}, {kName, 8, text("cd")}}));
}

// Values set in one go leave the list, and tell the callback, what the same
// replacing calls one after the other do: a present code's first value goes
// and the new one comes last, a code set twice keeps its last value, a code
// the dictionary lacks or a missing value is left out.
TEST_F(AttrListTest, ValuesSetInOneGoAsOneAfterTheOther) {
  using chart::test::kColour;
  using chart::test::kCount;
  using chart::test::kName;
  struct Setting {
    std::int16_t code;
    Bytes data;  // empty: no value given
  };
  // More values than a short list holds: a repeated present code and
  // settings that replace some of its values.
  std::vector<Setting> manyPresent, manySettings;
  for (std::uint8_t k = 0; k < 40; ++k)
    manyPresent.push_back(k % 3 ? Setting{kCount, {k, 0, 0, 0}} : Setting{kColour, {1, k}});
  for (std::uint8_t k = 0; k < 20; ++k) {
    // A count is read as four bytes whatever the caller holds: give it four.
    manySettings.push_back(k % 2 ? Setting{kName, text(std::string(k, 'w'))} : Setting{kCount, {k, 0, 0, 0}});
  }
  const struct {
    const char* name;
    std::vector<Setting> present;  // appended before
    std::vector<Setting> settings;
  } cases[] = {
      {"a long list", manyPresent, manySettings},
      {"onto no list", {}, {{kName, text("a")}, {kCount, {5, 0, 0, 0}}}},
      {"replacing", {{kName, text("old")}, {kColour, {1, 2}}}, {{kName, text("new")}, {kCount, {7, 0, 0, 0}}}},
      {"a code twice", {{kColour, {1, 3}}}, {{kName, text("x")}, {kColour, {1, 4}}, {kName, text("y")}}},
      {"a repeated present code", {{kName, text("1")}, {kName, text("2")}}, {{kName, text("3")}, {kName, text("4")}}},
      {"unknown and missing", {{kCount, {1, 0, 0, 0}}}, {{999, text("z")}, {kName, {}}, {kColour, {1, 9}}}},
      {"nothing to set", {{kCount, {1, 0, 0, 0}}}, {{999, text("z")}}},
  };
  for (const auto& c : cases) {
    const std::int32_t oneByOne = feature(chart::test::kBuoy), inOneGo = feature(chart::test::kBuoy);
    for (const std::int32_t row : {oneByOne, inOneGo})
      for (const Setting& p : c.present) ASSERT_EQ(set(row, p.code, p.data, kChSetAppend), 0) << c.name;
    const ChFeatureCallback previous = ch_SetFeatureCallback(recordAttrCall);
    g_attrCalls.clear();
    for (const Setting& s : c.settings)
      ch_EditSetAttr(at(oneByOne), s.code, s.data.empty() ? nullptr : s.data.data(), dictionary, table, kChSetReplace);
    auto expectedCalls = g_attrCalls;
    for (auto& call : expectedCalls) std::get<0>(call) = inOneGo;
    g_attrCalls.clear();
    std::vector<ChAttrSetting> settings;
    for (const Setting& s : c.settings) settings.push_back({s.code, s.data.empty() ? nullptr : s.data.data()});
    EXPECT_EQ(ch_EditSetAttrs(at(inOneGo), settings.data(), static_cast<std::int32_t>(settings.size()), dictionary, table), 0)
        << c.name;
    ch_SetFeatureCallback(previous);
    EXPECT_EQ(list(inOneGo), list(oneByOne)) << c.name;
    EXPECT_EQ(g_attrCalls, expectedCalls) << c.name;
    // The types a caller keeps (unknown codes left to the lookup) change nothing.
    const std::int32_t typed = feature(chart::test::kBuoy);
    for (const Setting& p : c.present) ASSERT_EQ(set(typed, p.code, p.data, kChSetAppend), 0) << c.name;
    for (ChAttrSetting& setting : settings) {
      const std::int16_t item = Dict_AttrItemByCode(static_cast<std::uint16_t>(setting.code), dictionary);
      setting.type = item < 0 ? -1 : static_cast<std::uint8_t>(Dict_GetAttrType(item, dictionary));
    }
    EXPECT_EQ(ch_EditSetAttrs(at(typed), settings.data(), static_cast<std::int32_t>(settings.size()), dictionary, table), 0)
        << c.name;
    EXPECT_EQ(list(typed), list(oneByOne)) << c.name;
  }
  EXPECT_EQ(ch_EditSetAttrs(nullptr, nullptr, 0, dictionary, table), 1);
}

TEST_F(AttrListTest, MergesByStoredType) {
  struct Case {
    const char* name;
    std::int16_t code;
    Bytes stored;
    Bytes added;
    int result;
    Bytes merged;
  };
  const Case cases[] = {
      {"byte list", chart::test::kColour, {2, 1, 2}, {3, 2, 3, 0}, 0, {4, 1, 2, 3, 0}},
      {"byte list with repeats", chart::test::kSymbols, {2, 1, 2}, {3, 2, 3, 0}, 0, {5, 1, 2, 2, 3, 0}},
      {"zeros always join", chart::test::kColour, {1, 0}, {2, 0, 0}, 0, {3, 0, 0, 0}},
      {"16-bit list", chart::test::kTags, {2, 0, 1, 0, 2, 0}, {2, 0, 2, 0, 7, 1}, 0, {3, 0, 1, 0, 2, 0, 7, 1}},
      {"texts", chart::test::kName, text("A"), text("B"), 0, text("A; B")},
      {"wide texts", chart::test::kWide, {'A', 0, 0, 0}, {'B', 0, 0, 0}, 0, {'A', 0, ';', 0, ' ', 0, 'B', 0, 0, 0}},
      {"prefixed texts", chart::test::kLabel, {1, 2, 3, 'A', 0}, {4, 5, 6, 'B', 0}, 0, {1, 2, 3, 'A', ';', ' ', 'B', 0}},
      {"integer", chart::test::kCount, {1, 0, 0, 0}, {2, 0, 0, 0}, -1, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t row = feature(chart::test::kBuoy);
    ASSERT_EQ(set(row, c.code, c.stored, kChSetReplace), 0);
    EXPECT_EQ(set(row, c.code, c.added, kChSetMerge), c.result);
    const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), c.code, nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + c.merged.size()), c.merged);
    EXPECT_EQ(ch_GetFeatureAttrCount(at(row)), 1);
  }
}

TEST_F(AttrListTest, MergeOfAWideTextIntoAByteTextStaysReadable) {
  const std::int32_t row = feature(chart::test::kBuoy);
  ASSERT_EQ(set(row, chart::test::kName, text("A"), kChSetReplace), 0);
  ASSERT_EQ(set(row, chart::test::kName, Bytes{27, 2, 'B', 0, 0, 0}, kChSetMerge), 0);
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), chart::test::kName, nullptr);
  EXPECT_EQ(Bytes(data, data + 12), (Bytes{27, 2, 'A', 0, ';', 0, ' ', 0, 'B', 0, 0, 0}));
}

// Out of memory while replacing: the old value stays.
TEST_F(AttrListTest, FailedReplaceKeepsTheOldList) {
  const std::int32_t row = feature(chart::test::kBuoy);
  ASSERT_EQ(set(row, chart::test::kColour, Bytes{1, 4}, kChSetReplace), 0);
  ASSERT_EQ(set(row, chart::test::kName, text("kept"), kChSetReplace), 0);
  const Bytes before = list(row);
  ToolHeap* own = table->heap;
  table->heap = Tool_HeapCreate(0, 16);  // no room for any list
  EXPECT_EQ(set(row, chart::test::kName, text("new"), kChSetReplace), -2);
  EXPECT_EQ(set(row, chart::test::kColour, Bytes{1, 5}, kChSetMerge), -2);
  Tool_HeapDestroy(table->heap);
  table->heap = own;
  EXPECT_EQ(list(row), before);
}

TEST_F(AttrListTest, ValueLengthsByType) {
  struct Case {
    std::uint8_t type;
    Bytes data;
    std::uint32_t length;
  };
  const Case cases[] = {
      {1, {3}, 1},
      {2, {3, 1, 2, 3}, 4},
      {3, f64Bytes(1.5), 8},
      {8, text("abc"), 4},
      {8, {27, 2, 'a', 0, 0, 0}, 6},
      {8, {27, 'e', 'a', 0}, 4},
      {12, {'a', 0, 0, 1, 0, 0}, 6},
      {13, {9, 9, 9, 'a', 'b', 0}, 6},
      {22, {2, 0, 1, 0, 2, 0}, 6},
      {250, {1, 2, 3, 4}, 4},
      {251, {1, 2}, 2},
      {252, {1}, 1},
      {99, {}, 0},
  };
  for (const Case& c : cases) {
    Bytes value{0x2C, 0x01, c.type};
    value.insert(value.end(), c.data.begin(), c.data.end());
    value.push_back(0xEE);  // the next value would start here
    std::int16_t code = 0;
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 99;
    std::uint8_t type = 0;
    const std::uint8_t* next = ch_ReadAttrValue(value.data(), &code, &data, &length, &type);
    EXPECT_EQ(length, c.length) << int(c.type);
    EXPECT_EQ(next, value.data() + 3 + c.length) << int(c.type);
    EXPECT_EQ(code, 300);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(data, value.data() + 3);
  }
}

TEST_F(AttrListTest, WellFormedListsAndTruncations) {
  const Bytes good = packedList({{116, 8, text("name")}, {75, 2, {2, 1, 2}}, {6, 6, {1, 0, 0, 0}}});
  EXPECT_TRUE(chart::model::attrListIsWellFormed(good.data(), good.size()));
  // The look-up finds each code at its data; in a list cut short (its size
  // field says so) only values that lie wholly inside it.
  const auto* goodList = reinterpret_cast<const ChAttrList*>(good.data());
  const struct {
    std::int16_t code;
    std::size_t dataAt, length;
    std::uint8_t type;
  } found[] = {{116, 9, 5, 8}, {75, 17, 3, 2}, {6, 23, 4, 6}};
  for (const auto& f : found) {
    std::uint8_t type = 0;
    EXPECT_EQ(ch_FindAttrValue(goodList, f.code, &type), good.data() + f.dataAt) << f.code;
    EXPECT_EQ(type, f.type) << f.code;
  }
  EXPECT_EQ(ch_FindAttrValue(goodList, 7, nullptr), nullptr);
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    Bytes damaged(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    if (damaged.size() >= 4) damaged[0] = static_cast<std::uint8_t>(cut);
    EXPECT_FALSE(chart::model::attrListIsWellFormed(damaged.data(), damaged.size())) << cut;
    if (cut < 6) continue;
    for (const auto& f : found) {
      const std::uint8_t* data = ch_FindAttrValue(reinterpret_cast<const ChAttrList*>(damaged.data()), f.code, nullptr);
      EXPECT_EQ(data, cut >= f.dataAt + f.length ? damaged.data() + f.dataAt : nullptr) << cut << " " << f.code;
    }
  }
  Bytes overCounted = good;
  overCounted[4] = 4;
  EXPECT_FALSE(chart::model::attrListIsWellFormed(overCounted.data(), overCounted.size()));
  // A walk over a damaged list stops at the end instead of reading past it.
  Bytes unterminated = packedList({{116, 8, {'a', 'b'}}});
  EXPECT_EQ(ch_FindAttrValue(reinterpret_cast<const ChAttrList*>(unterminated.data()), 116, nullptr), nullptr);
}

// Texts are measured several bytes at a time: every length and every place
// of the terminator within a word, bytes that only look like a terminator
// (a zero byte inside a UTF-16 unit, a zero pair straddling two units), and
// a list that ends before the terminator.
TEST_F(AttrListTest, TextsOfEveryLengthAreMeasuredToTheirTerminator) {
  const std::uint8_t filler[] = {'a', 0x01, 0x80, 0xFF, 0x7F, 0xFE, 0x81, 'z'};
  const auto fill = [&](std::size_t n) {
    Bytes bytes;
    for (std::size_t i = 0; i < n; ++i) bytes.push_back(filler[i % sizeof filler]);
    return bytes;
  };
  // UTF-16 units with zero bytes in them: 0x0100, 0x0001 (01 00 | 00 01 holds
  // a zero pair at an odd offset), 0x8000.
  const auto units = [](std::size_t n) {
    const Bytes pattern = {0x00, 0x01, 0x01, 0x00, 0x00, 0x80, 'b', 0x00};
    Bytes bytes;
    for (std::size_t i = 0; i < n; ++i) {
      bytes.push_back(pattern[(2 * i) % pattern.size()]);
      bytes.push_back(pattern[(2 * i + 1) % pattern.size()]);
    }
    return bytes;
  };
  const auto joined = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  for (std::size_t n = 0; n <= 40; ++n) {
    struct Form {
      std::uint8_t type;
      Bytes data;  // with its terminator
    };
    const Form forms[] = {
        {8, joined(fill(n), {0})},
        {8, joined(joined({27, 2}, units(n)), {0, 0})},
        {8, joined(joined({27, 27, 'x'}, units(n)), {0, 0})},
        {12, joined(units(n), {0, 0})},
        {13, joined(joined({9, 9, 9}, fill(n)), {0})},
        {13, joined(joined({9, 9, 9, 27, 2}, units(n)), {0, 0})},
    };
    for (const Form& form : forms) {
      const Bytes whole = packedList({{116, form.type, form.data}, {6, 6, {1, 2, 3, 4}}});
      const auto* list = reinterpret_cast<const ChAttrList*>(whole.data());
      chart::model::AttrCursor cursor(list);
      ASSERT_TRUE(cursor.next());
      EXPECT_EQ(cursor.length(), form.data.size()) << n << " type " << int(form.type);
      EXPECT_EQ(ch_FindAttrValue(list, 6, nullptr), whole.data() + 6 + 3 + form.data.size() + 3)
          << n << " type " << int(form.type);
      EXPECT_EQ(chart::model::attrDataLength(form.type, form.data.data()), form.data.size()) << n;
      // The same text without its last byte, ending the list: nothing to find.
      Bytes cut = packedList({{116, form.type, Bytes(form.data.begin(), form.data.end() - 1)}});
      chart::model::AttrCursor short_(reinterpret_cast<const ChAttrList*>(cut.data()));
      EXPECT_FALSE(short_.next()) << n << " type " << int(form.type);
    }
  }
}

TEST_F(AttrListTest, AppendAndRemoveInPlace) {
  Bytes room(64, 0);
  Bytes start = packedList({{75, 2, {1, 7}}});
  std::copy(start.begin(), start.end(), room.begin());
  auto* list = reinterpret_cast<ChAttrList*>(room.data());
  const Bytes name = text("n");
  EXPECT_EQ(ch_AttrListAppend(&list, 116, 8, name.data(), nullptr), list);
  EXPECT_EQ(listBytes(list), packedList({{75, 2, {1, 7}}, {116, 8, text("n")}}));
  ChAttrList* none = nullptr;
  EXPECT_EQ(ch_AttrListAppend(&none, 116, 8, name.data(), nullptr), nullptr);

  EXPECT_EQ(ch_AttrListRemove(list, 75), 1);
  EXPECT_EQ(listBytes(list), packedList({{116, 8, text("n")}}));
  EXPECT_EQ(ch_AttrListRemove(list, 75), -1);
  EXPECT_EQ(ch_AttrListRemove(list, 116), 0);  // the last value: left for the caller
  EXPECT_EQ(listBytes(list), packedList({{116, 8, text("n")}}));
  EXPECT_EQ(ch_AttrListRemove(nullptr, 116), -1);

  ChAttrList* fresh = nullptr;
  ASSERT_NE(ch_AttrListAppend(&fresh, 6, 6, Bytes{5, 0, 0, 0}.data(), table->heap), nullptr);
  EXPECT_EQ(listBytes(fresh), packedList({{6, 6, {5, 0, 0, 0}}}));
}

TEST_F(AttrListTest, DictionaryOrderKeepsEachCodeOnce) {
  // BUOY orders OBJNAM, COLOUR, then group_S INFORM, OBJNAM again.
  const std::int32_t row = feature(chart::test::kBuoy, {{102, 8, text("info")},
                                                        {6, 6, {1, 0, 0, 0}},
                                                        {75, 2, {1, 3}},
                                                        {116, 8, text("first")},
                                                        {116, 8, text("second")}});
  ChAttrList* list = ch_GetFeatureAttrList(at(row));
  const std::size_t capacity = listBytes(list).size();
  EXPECT_EQ(ch_SortAttrList(chart::test::kBuoy, list, dictionary), 3);
  const Bytes sorted = listBytes(list);
  EXPECT_EQ(sorted, packedList({{116, 8, text("first")}, {75, 2, {1, 3}}, {102, 8, text("info")}}));
  EXPECT_LE(sorted.size(), capacity);
  EXPECT_EQ(ch_SortAttrList(chart::test::kBuoy, nullptr, dictionary), 0);
}

// A list already in the class's order is left as it is; anything else the
// order would change (a code the class lacks, a repeat, room behind the
// values) is rewritten as the dictionary order gives it.
TEST_F(AttrListTest, ListsInOrderAreKeptAndOthersRewritten) {
  const ChAttrOrder order(chart::test::kBuoy, dictionary);
  const std::vector<AttrValue> inOrder = {{116, 8, text("n")}, {75, 2, {1, 3}}, {102, 8, text("i")}};
  const struct {
    std::vector<AttrValue> stored, sorted;
    std::size_t room;  // bytes behind the values that the size field counts
  } cases[] = {
      {inOrder, inOrder, 0},
      {{{116, 8, text("n")}, {6, 6, {1, 0, 0, 0}}, {75, 2, {1, 3}}}, {{116, 8, text("n")}, {75, 2, {1, 3}}}, 0},
      {{{116, 8, text("n")}, {102, 8, text("i")}, {116, 8, text("again")}},
       {{116, 8, text("n")}, {102, 8, text("i")}},
       0},
      {inOrder, inOrder, 4},
  };
  for (const auto& c : cases) {
    Bytes bytes = packedList(c.stored);
    bytes.resize(bytes.size() + c.room, 0);
    bytes[0] = static_cast<std::uint8_t>(bytes.size());
    auto* list = reinterpret_cast<ChAttrList*>(bytes.data());
    EXPECT_EQ(ch_SortAttrListInOrder(list, order), static_cast<int>(c.sorted.size()));
    EXPECT_EQ(listBytes(list), packedList(c.sorted));
  }
  EXPECT_EQ(order.placeOf(116), 0);
  EXPECT_EQ(order.placeOf(102), 2);  // NAME named again in group_S keeps its first place
  EXPECT_EQ(order.placeOf(6), -1);
}

// A long list (more values and bytes than a short one) sorts as a short one:
// each code's first value, in the class's order.
TEST_F(AttrListTest, LongListsSortLikeShortOnes) {
  const ChAttrOrder order(chart::test::kBuoy, dictionary);
  std::vector<AttrValue> stored;
  for (std::uint8_t k = 0; k < 12; ++k) {
    stored.push_back({102, 8, text("information " + std::to_string(k))});
    stored.push_back({6, 6, {k, 0, 0, 0}});
    stored.push_back({116, 8, text("a name long enough to fill the list " + std::to_string(k))});
    stored.push_back({75, 2, {1, k}});
  }
  Bytes bytes = packedList(stored);
  ASSERT_GT(bytes.size(), 512u);
  auto* list = reinterpret_cast<ChAttrList*>(bytes.data());
  EXPECT_EQ(ch_SortAttrListInOrder(list, order), 3);
  EXPECT_EQ(listBytes(list), packedList({{116, 8, text("a name long enough to fill the list 0")},
                                         {75, 2, {1, 0}},
                                         {102, 8, text("information 0")}}));
}

// Equal lists compare alike at once, but a code standing twice with two
// values still makes a list differ from itself outside the skipped code.
TEST_F(AttrListTest, EqualListsAndRepeatedCodes) {
  const std::int32_t a = feature(chart::test::kBuoy, {{116, 8, text("x")}, {75, 2, {1, 1}}});
  const std::int32_t b = feature(chart::test::kBuoy, {{116, 8, text("x")}, {75, 2, {1, 1}}});
  const std::int32_t twice = feature(chart::test::kBuoy, {{116, 8, text("x")}, {116, 8, text("y")}});
  at(b)->block = at(a)->block;
  EXPECT_EQ(ch_SameAttributesExcept(at(a), at(b), 0), 1);
  EXPECT_EQ(ch_SameAttributesExcept(at(twice), at(twice), 0), 0);
  EXPECT_EQ(ch_SameAttributesExcept(at(twice), at(twice), 116), 1);
}

TEST_F(AttrListTest, ComparisonsOfFeatures) {
  const std::int32_t a = feature(chart::test::kBuoy, {{116, 8, text("x")}, {75, 2, {1, 1}}});
  const std::int32_t b = feature(chart::test::kBuoy, {{116, 8, text("x")}, {75, 2, {1, 1}}});
  const std::int32_t c = feature(chart::test::kBuoy, {{116, 8, text("y")}, {75, 2, {1, 1}}});
  const std::int32_t d = feature(chart::test::kContour, {{116, 8, text("x")}, {75, 2, {1, 1}}});
  EXPECT_EQ(ch_SameAttributes(at(a), at(b)), 1);
  EXPECT_EQ(ch_SameAttributes(at(a), at(c)), 0);
  EXPECT_EQ(ch_SameAttributes(at(a), at(d)), 0);
  EXPECT_EQ(ch_SameAttributesExcept(at(a), at(c), 116), 1);
  EXPECT_EQ(ch_SameAttributesExcept(at(a), at(c), 75), 0);
  const std::int32_t e = feature(chart::test::kBuoy);
  const std::int32_t f = feature(chart::test::kBuoy);
  EXPECT_EQ(ch_SameAttributes(at(e), at(f)), 1);
  EXPECT_EQ(ch_SameAttributes(at(a), at(e)), 0);
}

TEST_F(AttrListTest, EnumeratedAndNullValues) {
  EXPECT_EQ(ch_AttrHasEnumValue(3, 1, Bytes{3}.data()), 1);
  EXPECT_EQ(ch_AttrHasEnumValue(0x10003, 1, Bytes{3}.data()), 1);  // low 16 bits
  EXPECT_EQ(ch_AttrHasEnumValue(2, 2, Bytes{3, 1, 4, 2}.data()), 1);
  EXPECT_EQ(ch_AttrHasEnumValue(5, 2, Bytes{3, 1, 4, 2}.data()), 0);
  EXPECT_EQ(ch_AttrHasEnumValue(258, 14, Bytes{2, 1}.data()), 1);
  EXPECT_EQ(ch_AttrHasEnumValue(258, 22, Bytes{2, 0, 1, 0, 2, 1}.data()), 1);
  EXPECT_EQ(ch_AttrHasEnumValue(1, 6, Bytes{1, 0, 0, 0}.data()), 0);
  EXPECT_EQ(ch_AttrHasEnumValue(1, 1, nullptr), 0);

  EXPECT_EQ(ch_AttrValueNotNull(dictionary, chart::test::kCount, Bytes{1, 0, 0, 0}.data()), 1);
  EXPECT_EQ(ch_AttrValueNotNull(dictionary, chart::test::kCount, Bytes{0xFF, 0xFF, 0xFF, 0x7F}.data()), 0);
  EXPECT_EQ(ch_AttrValueNotNull(dictionary, chart::test::kCount, nullptr), 0);

  EXPECT_EQ(ch_AttrGroup(chart::test::kInfo, dictionary), 2);
  EXPECT_EQ(ch_AttrGroup(chart::test::kColour, dictionary), 255);  // no group
  EXPECT_EQ(ch_AttrGroup(999, dictionary), 255);
}

TEST_F(AttrListTest, NextContourDepth) {
  for (const double depth : {5.0, 10.0, 20.0}) feature(chart::test::kContour, {{174, 3, f64Bytes(depth)}});
  EXPECT_EQ(ch_NextContourDepth(table, 7), 10.0);
  EXPECT_EQ(ch_NextContourDepth(table, 10), 10.0);
  EXPECT_EQ(ch_NextContourDepth(table, 25), 12000.0);
  EXPECT_EQ(ch_NextContourDepth(table, -1), 12000.0);
  EXPECT_EQ(ch_NextContourDepth(nullptr, 1), 12000.0);
  // A contour without value, or with the null value, counts as depth 0.
  feature(chart::test::kContour);
  feature(chart::test::kContour, {{174, 3, f64Bytes(DBL_MAX)}});
  EXPECT_EQ(ch_NextContourDepth(table, 0), 0.0);
  EXPECT_EQ(ch_NextContourDepth(table, 0.5), 5.0);
}

TEST_F(AttrListTest, UsageAndTextLevels) {
  feature(chart::test::kBuoy, {{116, 8, text("plain")}, {301, 8, {27, 'r', 0xE0, 0}}});
  feature(chart::test::kBuoy, {{116, 8, {'c', 0xE9, 0}}, {6, 6, {0xFF, 0xFF, 0xFF, 0x7F}}});
  feature(chart::test::kBuoy, {{102, 8, {27, 'u', 0xC3, 0xA9, 0}}});
  const std::int16_t codes[] = {116, 301, 6, 102, 75};
  std::int32_t counts[5];
  std::uint8_t nulls[5];
  std::int32_t levels[5];
  ASSERT_EQ(ch_AttrUsage(table, 5, codes, counts, nulls, levels), 0);
  EXPECT_EQ(std::vector<std::int32_t>(counts, counts + 5), (std::vector<std::int32_t>{2, 1, 1, 1, 0}));
  EXPECT_EQ(std::vector<std::uint8_t>(nulls, nulls + 5), (std::vector<std::uint8_t>{0, 0, 1, 0, 0}));
  EXPECT_EQ(std::vector<std::int32_t>(levels, levels + 5), (std::vector<std::int32_t>{1, 10, 0, 2, 0}));
  EXPECT_EQ(ch_AttrUsage(table, 5, codes, nullptr, nulls, levels), -1);

  std::int32_t international = -1;
  std::int32_t national = -1;
  ASSERT_EQ(ch_TextLexicalLevels(table, &international, &national), 0);
  EXPECT_EQ(international, 2);
  EXPECT_EQ(national, 10);
  EXPECT_EQ(ch_TextLexicalLevels(table, nullptr, &national), -1);
}

TEST_F(AttrListTest, NationalLevelIsAtLeastOne) {
  feature(chart::test::kBuoy, {{116, 8, text("plain")}});
  std::int32_t international = -1;
  std::int32_t national = -1;
  ASSERT_EQ(ch_TextLexicalLevels(table, &international, &national), 0);
  EXPECT_EQ(international, 0);
  EXPECT_EQ(national, 1);
}

TEST_F(AttrListTest, TextsToUtf8AndToWide) {
  // é in the ANSI page, Cyrillic а in DOS page 866, an already UTF-8 text.
  const std::int32_t row = feature(chart::test::kBuoy, {{116, 8, {'c', 0xE9, 0}},
                                                        {301, 8, {27, 'r', 0xA0, 0}},
                                                        {102, 8, {27, 'u', 'o', 'k', 0}}});
  EXPECT_EQ(ch_FeatureTextsToUtf8(table, at(row)), 2);
  const ChAttrList* list = ch_GetFeatureAttrList(at(row));
  const std::uint8_t* name = ch_FindAttrValue(list, 116, nullptr);
  EXPECT_EQ(Bytes(name, name + 6), (Bytes{27, 'u', 'c', 0xC3, 0xA9, 0}));
  const std::uint8_t* national = ch_FindAttrValue(list, 301, nullptr);
  EXPECT_EQ(Bytes(national, national + 5), (Bytes{27, 'u', 0xD0, 0xB0, 0}));
  const std::uint8_t* info = ch_FindAttrValue(list, 102, nullptr);
  EXPECT_EQ(Bytes(info, info + 5), (Bytes{27, 'u', 'o', 'k', 0}));

  // To UTF-16: the type 8 attributes keep the UTF-16 tag.
  EXPECT_EQ(ch_FeatureTextsToWide(table, at(row)), 3);
  name = ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), 116, nullptr);
  EXPECT_EQ(Bytes(name, name + 8), (Bytes{27, 2, 'c', 0, 0xE9, 0, 0, 0}));
}

TEST_F(AttrListTest, UnconvertibleTextIsReported) {
  // A lone surrogate has no UTF-8 form.
  const std::int32_t row = feature(chart::test::kBuoy, {{116, 8, {27, 2, 0x00, 0xD8, 0, 0}}});
  const Bytes before = list(row);
  EXPECT_EQ(ch_FeatureTextsToUtf8(table, at(row)), -2);
  EXPECT_EQ(list(row), before);
}

TEST_F(AttrListTest, WideTextAttributeTakesBareUnits) {
  // An attribute the dictionary types as 12 holds the units without a tag.
  const std::int32_t row = feature(chart::test::kBuoy);
  ChFeature* record = at(row);
  const Bytes stored = text("ab");
  ASSERT_NE(ch_AttrListAppend(&record->block->list, chart::test::kWide, 8, stored.data(), table->heap), nullptr);
  EXPECT_EQ(ch_FeatureTextsToWide(table, record), 1);
  std::uint8_t type = 0;
  const std::uint8_t* data = ch_FindAttrValue(ch_GetFeatureAttrList(record), chart::test::kWide, &type);
  EXPECT_EQ(type, kChAttrWideText);
  EXPECT_EQ(Bytes(data, data + 6), (Bytes{'a', 0, 'b', 0, 0, 0}));
}

TEST_F(AttrListTest, UpdateRecordAttributes) {
  ChUpdateRecord record{};
  record.dictionaryId = 3;
  const Bytes name = text("Pier");
  EXPECT_EQ(ch_UpdateRecordSetAttr(&record, 116, name.data(), 1, table), -100);  // no feature uses it yet
  feature(chart::test::kBuoy);
  EXPECT_EQ(ch_UpdateRecordSetAttr(&record, 116, name.data(), 1, table), 0);
  EXPECT_EQ(ch_UpdateRecordSetAttr(&record, 75, nullptr, 0, table), 0);
  EXPECT_EQ(ch_UpdateRecordSetAttr(&record, 75, nullptr, 0, table), 2);  // already there: its position
  EXPECT_EQ(ch_UpdateRecordSetAttr(nullptr, 75, nullptr, 0, table), -1);
  ASSERT_EQ(record.attrCount, 2);

  std::int16_t code = 0;
  const std::uint8_t* data = nullptr;
  std::uint16_t length = 0;
  ChUpdateAttr* next = ch_UpdateRecordNextAttr(&record, record.attrs, &code, &data, &length);
  EXPECT_EQ(code, 116);
  EXPECT_EQ(length, 5);
  EXPECT_EQ(Bytes(data, data + length), name);
  EXPECT_NE(data, name.data());  // a copy on the table heap
  EXPECT_EQ(next, record.attrs + 1);
  EXPECT_EQ(ch_UpdateRecordNextAttr(&record, next, &code, &data, &length), nullptr);
  EXPECT_EQ(code, 75);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(data, nullptr);
  ChUpdateAttr foreign{};
  EXPECT_EQ(ch_UpdateRecordNextAttr(&record, &foreign, &code, &data, &length), nullptr);
}

TEST_F(AttrListTest, EditCopyChangesReportNothing) {
  const std::int32_t row = feature(chart::test::kBuoy, {{116, 8, text("old")}});
  ChFeatureEdit* edit = ch_BeginFeatureEdit(chart, nullptr, row);
  ASSERT_NE(edit, nullptr);
  const ChFeatureCallback previous = ch_SetFeatureCallback(recordAttrCall);
  EXPECT_EQ(ch_EditSetAttr(&edit->record, 116, text("new").data(), dictionary, table, kChSetReplace), 0);
  ch_SetFeatureCallback(previous);
  EXPECT_TRUE(g_attrCalls.empty());
  EXPECT_STREQ(reinterpret_cast<const char*>(ch_FindAttrValue(ch_GetFeatureAttrList(at(row)), 116, nullptr)), "old");
  EXPECT_STREQ(reinterpret_cast<const char*>(ch_FindAttrValue(edit->block.list, 116, nullptr)), "new");
  ch_CancelFeatureEdit(&edit);
}

}  // namespace
