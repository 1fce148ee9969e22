// The texts of chart values: stored attribute values, dictionary values,
// element and feature names, scales, hundredths, distances, latitudes and
// longitudes, and coordinates read back from a string.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "appcore/coordinate_text.h"
#include "appcore/uni_string.h"
#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/element_ids.h"
#include "chart/model/feature_table.h"
#include "platform/win/codepage.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"
#include "support/geodesy/angle_text.h"
#include "support/geodesy/angles.h"
#include "support/tool/options.h"
#include "tests/chart/dictionary_fixture.h"
#include "tests/chart/topology_builder.h"
#include "formats/load_errors.h"
#include "formats/opener/chart_opener.h"
#include "tests/formats/s57/s57_loading_fixture.h"

namespace chart_value_text_test {

// Takes ints so that the tables below can mix decimal and hexadecimal byte values; each is cut to
// its low eight bits.
std::vector<unsigned char> bytesOf(std::initializer_list<int> values) {
  std::vector<unsigned char> bytes;
  for (int v : values) bytes.push_back(static_cast<unsigned char>(v));
  return bytes;
}

// Copies the value's bytes in the machine's own order, as the formatters read them from memory. On
// a little-endian machine the 16-bit value -300 becomes D4 FE.
template <typename T>
std::vector<unsigned char> stored(T value) {
  std::vector<unsigned char> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Writes each UTF-16 unit low byte first and ends with a two-byte zero: Б, U+0411, becomes 11 04.
// The prefix goes in front untouched; the cases use 27, 2 to mark wide text inside a type that
// otherwise holds narrow text.
std::vector<unsigned char> wideStored(std::u16string_view text, std::initializer_list<int> prefix = {}) {
  std::vector<unsigned char> bytes = bytesOf(prefix);
  for (char16_t unit : text) bytes.push_back(unit & 0xFF), bytes.push_back(unit >> 8);
  bytes.push_back(0), bytes.push_back(0);
  return bytes;
}

// The closing zero is added by hand because the iterators of a std::string stop before its
// terminator.
std::vector<unsigned char> narrowStored(const std::string& text) {
  std::vector<unsigned char> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

TEST(ChartValueText, StoredValuesByType) {
  struct Case {
    int type;
    std::vector<unsigned char> data;
    std::u16string expected;
  };
  // Type 2 starts with a one-byte count and type 22 with a two-byte one: 2C 01 is 300, then 7 0 is
  // 7. Types 4 and -4 read the same byte size signed and unsigned, so FE is -2 and FF is 255. Type
  // 7 counts seconds: 86399 is still within the first day and shows only the time, 86400 adds the
  // date. Type 9 holds the date as decimal digits, 20070305. Type 13 skips three characters before
  // the text. Types without a format of their own give a text between question marks.
  const Case cases[] = {
      {1, bytesOf({200}), u"200"},
      {4, bytesOf({0xFE}), u"-2"},
      {5, stored<std::int16_t>(-300), u"-300"},
      {6, stored<std::int32_t>(-70000), u"-70000"},
      {14, stored<std::uint16_t>(65000), u"65000"},
      {-4, bytesOf({255}), u"255"},
      {-5, stored<std::uint16_t>(65535), u"65535"},
      {-6, stored<std::uint32_t>(4000000000u), u"4000000000"},
      {2, bytesOf({3, 1, 2, 3}), u"1,2,3"},
      {2, bytesOf({0}), u""},
      {22, bytesOf({2, 0, 0x2C, 0x01, 7, 0}), u"300,7"},
      {3, stored(2.5), u"2.500000"},
      {21, stored(0.25f), u"0.250000"},
      {11, stored(12.34), u"12.3"},
      {7, stored<std::int32_t>(3600), u"01:00"},
      {7, stored<std::int32_t>(86399), u"23:59"},
      {7, stored<std::int32_t>(86400), u"00:00 02.01.1970"},
      {7, stored<std::int32_t>(1173096000), u"12:00 05.03.2007"},
      {9, stored<std::uint32_t>(20070305), u"05.03.2007"},
      {10, narrowStored("US"), u"US"},
      {8, narrowStored("Caf\xE9"), u"Café"},
      {8, wideStored(u"Буй", {27, 2}), u"Буй"},
      {12, wideStored(u"Жёлтый"), u"Жёлтый"},
      {13, narrowStored("abcRed"), u"Red"},
      {15, stored(0), u"?type FU2_10?"},
      {16, stored(0), u"?type FU2_100?"},
      {17, stored(0), u"?type F2_10?"},
      {18, stored(0), u"?type FU4_10?"},
      {19, stored(0), u"?type F4_10?"},
      {20, stored(0), u"?type F4_100?"},
      {33, stored(0), u"?type N_STR?"},
      {99, stored(0), u"?unknown type?"},
      {0, stored(0), u"?unknown type?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The earlier content must be gone afterwards: formatting replaces the text and does not
    // append to it.
    CUniString text = CUniString::CUniStringFromW(u"old");
    EXPECT_EQ(text.FormatValue(c.type, c.data.data()).Text(), c.expected);
  }
}

// Each case is a callable, because the formatters under test take different arguments but share
// one check.
TEST(ChartValueText, ScalesHundredthsAndDistances) {
  struct Case {
    std::function<void(CUniString&)> format;
    std::u16string expected;
  };
  // Scales are grouped in threes from the right. A real scale is rounded to the nearest whole
  // number, so 0.5 gives 1 while 0.4 gives a question mark, as do negative values and NaN;
  // 4294967293 is the largest value accepted. Distances lose their sign, and each unit has its own
  // number of decimals: six for NM and Km, five for cbl, three for m. Hundredths keep their sign
  // even when the whole part is 0, as -7 shows.
  const Case cases[] = {
      {[](CUniString& s) { s.FormatScale(0); }, u"1 : 0"},
      {[](CUniString& s) { s.FormatScale(999); }, u"1 : 999"},
      {[](CUniString& s) { s.FormatScale(1000); }, u"1 : 1 000"},
      {[](CUniString& s) { s.FormatScale(15000); }, u"1 : 15 000"},
      {[](CUniString& s) { s.FormatScale(1234567); }, u"1 : 1 234 567"},
      {[](CUniString& s) { s.FormatScale(999999999); }, u"1 : 999 999 999"},
      {[](CUniString& s) { s.FormatScale(1000000007); }, u"1 : 1 000 000 007"},
      {[](CUniString& s) { s.FormatScaleValue(0.4); }, u"1 : ?"},
      {[](CUniString& s) { s.FormatScaleValue(-5); }, u"1 : ?"},
      {[](CUniString& s) { s.FormatScaleValue(NAN); }, u"1 : ?"},
      {[](CUniString& s) { s.FormatScaleValue(4294967294.0); }, u"1 : ?"},
      {[](CUniString& s) { s.FormatScaleValue(4294967293.0); }, u"1 : 4 294 967 293"},
      {[](CUniString& s) { s.FormatScaleValue(0.5); }, u"1 : 1"},
      {[](CUniString& s) { s.FormatScaleValue(24999.5); }, u"1 : 25 000"},
      {[](CUniString& s) { s.FormatHundredths(12345); }, u"123.45"},
      {[](CUniString& s) { s.FormatHundredths(-7); }, u"-0.07"},
      {[](CUniString& s) { s.FormatDistance(1.5, 1); }, u"1.500000 NM"},
      {[](CUniString& s) { s.FormatDistance(-2.5, 2); }, u"2.50000 cbl"},
      {[](CUniString& s) { s.FormatDistance(3, 3); }, u"3.000000 Km"},
      {[](CUniString& s) { s.FormatDistance(-12.3456, 4); }, u"12.346 m"},
      {[](CUniString& s) { s.FormatDistance(1, 5); }, u"old"},
      {[](CUniString& s) { s.FormatDistance(1, 0); }, u"old"},
  };
  for (const Case& c : cases) {
    // The old text is what units 0 and 5 must leave behind, since an unknown unit changes nothing.
    CUniString text = CUniString::CUniStringFromW(u"old");
    c.format(text);
    EXPECT_EQ(text.Text(), c.expected);
  }
  // One string runs through these calls in order: the unknown unit 9 is seen to keep the text of
  // the call before it, so the lines can't be swapped.
  std::string narrow = "old";
  EXPECT_EQ(FormatDistanceText(narrow, -2.5, 2), "2.50000 cbl");
  EXPECT_EQ(FormatDistanceText(narrow, 1, 9), "2.50000 cbl");  // unknown unit: unchanged
  EXPECT_EQ(FormatDistanceText(narrow, 0.5, 1), "0.500000 NM");
  EXPECT_EQ(FormatDistanceText(narrow, 7, 3), "7.000000 Km");
  EXPECT_EQ(FormatDistanceText(narrow, 2, 4), "2.000 m");
  EXPECT_EQ(FormatHundredths(narrow, 5), "0.05");
}

// ---- Element names ----------------------------------------------------------------------------

std::array<std::uint8_t, kChElementIdSize> recordId(std::uint8_t kind, std::uint32_t number, std::uint16_t version) {
  // Byte 0 is the record kind, bytes 1 to 4 the number and bytes 5 and 6 the version, both low
  // byte first; the rest stays zero. Number 1234 is stored as D2 04 00 00.
  std::array<std::uint8_t, kChElementIdSize> id{};
  id[0] = kind;
  for (int i = 0; i < 4; ++i) id[1 + i] = static_cast<std::uint8_t>(number >> (8 * i));
  id[5] = static_cast<std::uint8_t>(version);
  id[6] = static_cast<std::uint8_t>(version >> 8);
  return id;
}

// Builds one small topology and names its elements under different flags. The indices in the
// expected texts follow from the order of creation: the nodes start at 1, so vc is 2, and edge3D
// is the second edge. Index 0 is the phantom element.
TEST(ChartValueText, ElementNames) {
  chart::test::TopologyBuilder topo;
  const std::int32_t vi = topo.node(0, 0);
  const std::int32_t vc = topo.node(1, 0);
  const std::int32_t other = topo.node(2, 0);
  const std::int32_t bare = topo.node(3, 0);  // identifier left zero
  const std::int32_t edge = topo.edge({{0, 0}, {1, 0}}, vi, vc);
  const std::int32_t edge3D = topo.edge({{0, 0}, {2, 0}}, vi, other, kChEdge3D);
  const std::int32_t edge2 = topo.edge({{1, 0}, {2, 0}});
  const std::int32_t edge3 = topo.edge({{2, 0}, {3, 0}});
  const std::int32_t oneEdgeLine = topo.line({chMakeRef(edge, 0)});
  const std::int32_t threeEdgeLine = topo.line({chMakeRef(edge, 0), chMakeRef(edge2, 0), chMakeRef(edge3, 0)});
  // An area's reference carries the edge kind when it points straight at an edge, and no kind when
  // it points at a line.
  const std::int32_t areaOfEdge = topo.area({chMakeRef(edge2, kChKindEdge)});
  const std::int32_t areaOfLine = topo.area({chMakeRef(oneEdgeLine, 0)});
  // The line brings three edges and the direct reference one more, which makes the "4 edges"
  // expected below. edge2 is counted twice, since it is also part of the line: references are
  // counted, not distinct edges.
  const std::int32_t areaMixed = topo.area({chMakeRef(threeEdgeLine, 0), chMakeRef(edge2, kChKindEdge)});
  // The assertion returns only from this lambda, so a failed call is reported but the test goes
  // on.
  const auto setId = [&](std::uint32_t kind, std::int32_t index, std::array<std::uint8_t, kChElementIdSize> id) {
    ASSERT_EQ(ch_SetElementId(topo.get(), kind, index, id.data()), 0);
  };
  setId(kChKindNode, vi, recordId(kChRecordIsolatedNode, 7, 1));
  setId(kChKindNode, vc, recordId(kChRecordConnectedNode, 1234, 3));
  // No letters belong to kind 77, so the name shows the number itself.
  setId(kChKindNode, other, recordId(77, 5, 2));
  setId(kChKindEdge, edge, recordId(kChRecordEdge, 42, 9));
  setId(kChKindEdge, edge3D, recordId(kChRecordEdge, 43, 1));
  // An edge with a connected node's record kind: as a plain edge it is named by the bare number
  // 120, as a 3D edge by the letters VC.
  setId(kChKindEdge, edge2, recordId(kChRecordConnectedNode, 44, 0));
  std::array<std::uint8_t, kChElementIdSize> text{};
  // The copy takes characters only and no terminator, so the name has to be read by its fixed
  // length.
  std::memcpy(text.data(), "HARBOUR-NE", kChElementIdSize);
  setId(kChKindEdge, edge3, text);

  // This topology is created without identifiers, so a request for a record name falls back to the
  // index.
  chart::test::TopologyBuilder noNames(kChHasCrossRefs);
  const std::int32_t plainNode = noNames.node(0, 0);

  struct Case {
    std::uint32_t type;
    std::int32_t index;
    const ChTopology* topology;
    std::uint32_t flags;
    std::u16string expected;
  };
  const ChTopology* t = topo.get();
  // A negative index gives only the word for the type, and 0 the phantom form. Flag 0x40 asks for
  // the record name, and 0x80 adds the version after a colon; without a name flag the index is
  // padded to five digits. Without a topology a node asked for its record name shows the index
  // unpadded and with a trailing space, whereas an edge keeps the padded form. Extra type bits
  // such as 0x10 are ignored beside a known type, but alone they leave the text as it was.
  const Case cases[] = {
      // Nodes.
      {1, -1, t, 0x40, u"Node"},
      {1, 0, t, 0x40, u"Phantom node"},
      {1, vc, t, 0, u"Node [00002]"},
      {1, vc, nullptr, 0x40, u"Node [2] "},
      {1, plainNode, noNames.get(), 0x40, u"Node [1] "},
      {1, vi, t, 0x40, u"Node [VI-0000000007]"},
      {1, vc, t, 0xC0, u"Node [VC-0000001234]:3"},
      {1, other, t, 0xC0, u"Node [77-0000000005]:2"},
      {1, bare, t, 0x40, u"Node [0-0000000000]"},
      {1 | 0x10, vc, t, 0x40, u"Node [VC-0000001234]"},
      {1, vc, nullptr, 0x20, u"Node [00002]"},
      // Edges: the kinds an edge knows; 120 is not among them.
      {2, -1, t, 0x40, u"Edge"},
      {2, 0, t, 0x40, u"Phantom edge"},
      {2, edge, nullptr, 0x40, u"Edge [00001]"},
      {2, edge, t, 0, u"Edge [00001]"},
      {2, edge, t, 0x40, u"Edge [VE-0000000042]"},
      {2, edge, t, 0xC0, u"Edge [VE-0000000042]:9"},
      {2, edge2, t, 0x40, u"Edge [120-0000000044]"},
      {2, edge3, t, 0x20, u"Edge [HARBOUR-NE]"},
      {2, edge3, t, 0x60, u"Edge [HARBOUR-NE]"},
      {2 | 0x10, edge, t, 0x40, u"Edge [VE-0000000042]"},
      // An edge with the 3D flag is named as a 3D edge.
      {2, edge3D, t, 0, u"3D Edge [00002]"},
      {2, edge3D, t, 0x40, u"3D Edge [VE-0000000043]"},
      {0x22, -1, t, 0, u"3D Edge"},
      {0x22, 0, t, 0, u"Phantom 3D Edge"},
      {0x22, edge2, t, 0xC0, u"3D Edge [VC-0000000044]:0"},
      // Contours and areas name their single edge, or count them.
      {4, -1, t, 0, u"Contour"},
      {4, 0, t, 0, u"Phantom contour"},
      {4, oneEdgeLine, t, 0, u"Contour [00001]"},
      {4, oneEdgeLine, nullptr, 0x40, u"Contour [00001]"},
      {4, oneEdgeLine, t, 0x40, u"Edge [VE-0000000042]"},
      {4, threeEdgeLine, t, 0x40, u"3 edges"},
      {8, -1, t, 0, u"Area"},
      {8, 0, t, 0, u"Phantom area"},
      {8, areaOfEdge, t, 0, u"Area [00001]"},
      {8, areaOfEdge, t, 0x40, u"Edge [120-0000000044]"},
      {8, areaOfLine, t, 0x40, u"Edge [VE-0000000042]"},
      {8, areaMixed, t, 0x40, u"4 edges"},
      // Other types leave the text.
      {0x10, 1, t, 0x40, u"old"},
      {0x40, 1, t, 0x40, u"old"},
      {0x80 | 1, vc, t, 0, u"Node [00002]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " index " << c.index << " flags " << c.flags);
    CUniString name = CUniString::CUniStringFromW(u"old");
    EXPECT_EQ(FormatElementName(name, c.type, c.index, c.topology, c.flags).Text(), c.expected);
  }
}

// ---- Dictionary values and feature names -------------------------------------------------------

using DictionaryPtr = std::unique_ptr<DictHandle, void (*)(DictHandle*)>;

// A small catalogue of the given version: a lateral buoy with a colour list,
// a name and a shape, and a class whose acronym is written in lower case.
DictionaryPtr smallDictionary(int version, bool caseSensitive) {
  // The version is put into the source text because feature names depend on it. Without the
  // "casesensitive" statement the acronym buoysp is shown in upper case.
  const std::string text = "int4 version " + std::to_string(version) + ";" + (caseSensitive ? " casesensitive;" : "") +
                           R"(
      idcode ListOfAllObjects { BOYLAT buoysp };
      idcode ListOfAllAttributes { BOYSHP COLOUR OBJNAM NATXT };
      BOYLAT { uint2 dx90code 17; string title "Buoy, lateral"; idcode group_A { BOYSHP COLOUR OBJNAM }; }
      buoysp { uint2 dx90code 19; string title "Buoy, special purpose"; }
      BOYSHP { uint2 dx90code 4; string title "Buoy shape"; byte type 1; string values { "conical" "can" }; }
      COLOUR { uint2 dx90code 75; string title "Colour"; byte type 2;
               string values { "white" "black" "red" "green" "blue" }; }
      OBJNAM { uint2 dx90code 116; string title "Object name"; byte type 8; }
      NATXT { uint2 dx90code 300; string title "National text"; byte type 8; }
  )";
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(text.c_str(), error);
  EXPECT_NE(tree, nullptr) << error;
  int code = 0;
  // The handle closes itself through Dict_Close. If compilation failed the pointer is null, and a
  // unique_ptr does not call its deleter for null, so callers only need to test it.
  return DictionaryPtr(tree ? Dict_OpenTree(tree, &code) : nullptr, Dict_Close);
}

std::int16_t attributeItem(const char* acronym, const DictHandle* dictionary) {
  return Dict_FindAttrByAcronym(acronym, dictionary);
}

// Value lists are numbered from 1, so COLOUR 3, 1, 4 gives red, white, green. Code 0 in a list is
// an empty entry, hence "; blue", while codes beyond the five values are reported as errors. A
// list with count 0 gives an empty text, but a single value 0 or an empty string gives "<empty>".
TEST(ChartValueText, DictionaryValues) {
  DictionaryPtr dictionary = smallDictionary(3, false);
  ASSERT_TRUE(dictionary);
  const DictHandle* d = dictionary.get();
  struct Case {
    const char* attribute;
    std::vector<unsigned char> data;
    int textFlag;
    std::u16string expected;
  };
  // With the text flag set, the four kinds of line break, including both two-character orders,
  // each become one bar; without it they stay. The character after the escape byte selects how the
  // bytes are read: after r, 81 E3 A9 come out as Буй. The escape is written as a separate literal
  // before "e" because e is a hexadecimal digit and would otherwise be taken into the number.
  const Case cases[] = {
      {"COLOUR", bytesOf({2, 0, 5}), 0, u"; blue"},
      {"COLOUR", bytesOf({3, 3, 1, 4}), 0, u"red; white; green"},
      {"COLOUR", bytesOf({2, 6, 99}), 0, u"Error: Code 6; Error: Code 99"},
      {"COLOUR", bytesOf({0}), 0, u""},
      {"OBJNAM", narrowStored(""), 0, u"<empty>"},
      {"OBJNAM", narrowStored("Caf\xE9"), 1, u"Caf\u00E9"},
      {"OBJNAM", narrowStored("two\r\nlines"), 0, u"two\r\nlines"},
      {"NATXT", narrowStored("\x1B" "eFirst\r\nSecond\nThird\n\rFourth\rFifth"), 1,
       u"First|Second|Third|Fourth|Fifth"},
      {"NATXT", narrowStored("\x1B" "eFirst\r\nSecond"), 0, u"First\r\nSecond"},
      {"NATXT", narrowStored("\x1Br\x81\xE3\xA9\r\n\x8A"), 1, u"Буй|К"},
      {"NATXT", wideStored(u"Буй\nдва", {27, 2}), 1, u"Буй|два"},
      {"NATXT", wideStored(u"", {27, 2}), 1, u"<empty>"},
      {"BOYSHP", bytesOf({2}), 0, u"can"},
      {"BOYSHP", bytesOf({0}), 0, u"<empty>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    CUniString text = CUniString::CUniStringFromW(u"old");
    EXPECT_EQ(text.FormatAttrValue(attributeItem(c.attribute, d), d, c.data.data(), c.textFlag).Text(), c.expected);
  }
}

// A feature table of one small catalogue holding:
//   row 0: BOYLAT, user value 0, identifier with printable bytes
//   row 1: a class the catalogue lacks (code 999)
//   row 2: BOYLAT, user value 42, identifier US-1234-5, version 4,
//          group 7, colour red
//   row 3: the lower-case class
class FeatureChart {
 public:
  // Rows are numbered in order of creation, so the calls below must keep their order for the
  // tests' row numbers to hold. The pointers to rows 0 and 2 are used after further features are
  // created, which relies on records staying where they are.
  FeatureChart(int version, bool caseSensitive)
      : m_dictionary(smallDictionary(version, caseSensitive)), m_table(ch_CreateFeatureTable()) {
    DictHandle* d = m_dictionary.get();
    ChFeature* named = ch_CreateFeature(17, m_table, d);
    // Creating a feature needs no matching class in the catalogue; its name then shows the code
    // instead.
    ch_CreateFeature(999, m_table, d);
    ChFeature* main = ch_CreateFeature(17, m_table, d);
    ch_CreateFeature(19, m_table, d);
    // A user value of 0 counts as none, so a name asking for it shows the row number instead.
    ch_SetFeatureUserValue(named, m_table, 0);
    ch_SetFeatureUserValue(main, m_table, 42);
    *ch_GetFeatureId(m_table, 0) = ChFeatureId{0x4241, 0x46454443, 0x4847, 0x4A49};
    *ch_GetFeatureId(m_table, 2) = ChFeatureId{550, 1234, 5, 0};
    main->version = 4;
    ch_SetFeatureTG(main, 7);
    // A list value: one entry, code 3, which the catalogue calls red.
    const unsigned char red[] = {1, 3};
    ch_AttrListAppend(&main->block->list, 75, 2, red, m_table->heap);
    ch_AttrListAppend(&named->block->list, 116, 8, "Buoy 4", m_table->heap);
  }
  // The body runs before the members are destroyed, so the table goes first and the dictionary it
  // was built with is closed after it.
  ~FeatureChart() { ch_DestroyFeatureTable(m_table); }

  // The result is copied into a string of its own because the text object ends with this call.
  std::u16string name(std::int32_t row, std::uint32_t flags) {
    CUniString text = CUniString::CUniStringFromW(u"old");
    return std::u16string(text.FormatFeatureName(m_table, row, flags).Text());
  }

 private:
  DictionaryPtr m_dictionary;
  ChFeatureTable* m_table;
};

// The agency list comes with the S-57 catalogue in the program folder.
using FeatureNames = chart::test::S57Dictionary;

// Each flag adds one part, and the last case, 0xF9B, sets nine of them together to fix their
// order. The four charts hold the same features and differ only in catalogue version and case
// handling.
TEST_F(FeatureNames, StepsInOrder) {
  FeatureChart edition3(3, false);
  FeatureChart edition2(2, false);
  FeatureChart edition5(5, false);
  FeatureChart edition33(33, true);
  struct Case {
    FeatureChart* chart;
    std::int32_t row;
    std::uint32_t flags;
    std::u16string expected;
  };
  // Flag 0x400 shows the row counted from 0, and the top bit raises it by one: row 2 becomes 3.
  // When the user value is missing and the row is already shown, as with 0x401 on row 0, it is not
  // repeated. The identifier of row 0 reads ABCDEFGHIJ as bytes, but 16961-1178944579-18503 as
  // numbers, since 0x4241 is 16961. Each part ends with a space except the attribute in angle
  // brackets, and the version drops the space before it: "BOYLAT:4 ".
  const Case cases[] = {
      {&edition3, 2, 0, u""},
      {&edition3, 2, 0x100, u"(3) "},
      {&edition3, 2, 0x400, u"[00002] "},
      {&edition3, 2, 0x80000400, u"[00003] "},
      {&edition3, 2, 0x1, u"[FE-000042] "},
      {&edition3, 0, 0x1, u"[00000] "},
      {&edition3, 0, 0x401, u"[00000] "},
      {&edition3, 2, 0x401, u"[00002] [FE-000042] "},
      {&edition2, 2, 0x1, u""},
      {&edition3, 2, 0x8, u"BOYLAT "},
      {&edition3, 3, 0x8, u"BUOYSP "},
      {&edition33, 3, 0x8, u"buoysp "},
      {&edition3, 2, 0x10, u"Buoy, lateral "},
      {&edition3, 1, 0x8, u"?[code 999] "},
      {&edition3, 1, 0x18, u"?[code 999] ?[code 999] "},
      // Record names: edition 2 (or style 0x20) the identifier bytes, edition
      // 3 (or style 0x40) the identifier with the agency's letters or number.
      {&edition2, 0, 0x2, u"[ABCDEFGHIJ] "},
      {&edition3, 0, 0x22, u"[ABCDEFGHIJ] "},
      {&edition3, 2, 0x2, u"[US-0000001234-00005] "},
      {&edition33, 2, 0x2, u"[US-0000001234-00005] "},
      {&edition5, 2, 0x42, u"[US-0000001234-00005] "},
      {&edition3, 0, 0x2, u"[16961-1178944579-18503] "},
      {&edition5, 2, 0x2, u"[FE-000042] "},
      {&edition5, 0, 0x2, u"[00000] "},
      {&edition5, 2, 0x403, u"[00002] [FE-000042] "},
      // The record version after the trimmed text, edition 3 only.
      {&edition3, 2, 0x88, u"BOYLAT:4 "},
      {&edition5, 2, 0x88, u"BOYLAT "},
      {&edition3, 2, 0x800, u"TG7 "},
      {&edition2, 2, 0x800, u""},
      // The first attribute of the class's list the feature holds.
      {&edition3, 2, 0x200, u"<red>"},
      {&edition3, 0, 0x200, u"<Buoy 4>"},
      {&edition3, 1, 0x200, u""},
      {&edition3, 2, 0xF9B, u"(3) [00002] [FE-000042] BOYLAT Buoy, lateral [US-0000001234-00005]:4 TG7 <red>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " flags 0x" << std::hex << c.flags);
    EXPECT_EQ(c.chart->name(c.row, c.flags), c.expected);
  }
}

using RealCell = formats_test::S57Loading;

// Flags 0x21A combine the acronym, the title, the record name and the first attribute. The same
// path is checked here on a chart loaded from disk, whose identifiers are not chosen by the test.
TEST_F(RealCell, FeatureNameOfABuoy) {
  const std::string path = (kwtest::testDataDir() / "s57" / "US5WA22M" / "US5WA22M.000").string();
  _chart_* chart = Load_OpenChartFile(path.c_str());
  ASSERT_TRUE(chart && chart->featureTable);
  ChFeatureTable* table = chart->featureTable;
  // Stays -1 when the chart has no feature of class 17, which the assertion after the loop turns
  // into a clear failure.
  std::int32_t row = -1;
  for (ChFeature* f = ch_NextFeature(table, nullptr); f; f = ch_NextFeature(table, f)) {
    if (ch_GetFeatureCode(f) == 17) {
      row = ch_FeatureRow(table, f);
      break;
    }
  }
  ASSERT_GE(row, 0);
  CUniString text;
  const std::string name = text.FormatFeatureName(table, row, 0x21A).ToCString();
  EXPECT_TRUE(std::regex_match(name, std::regex(R"(BOYLAT Buoy, lateral \[US-\d{10}-\d{5}\] <.+>)"))) << name;
  const ChFeatureId* id = ch_GetFeatureId(table, row);
  ASSERT_TRUE(id);
  char expected[64];
  // The pattern above checks only the shape of the name. This builds the expected number and
  // subdivision from the stored identifier, which is read before the chart is closed.
  std::snprintf(expected, sizeof expected, "[US-%010u-%05u]", id->number, static_cast<unsigned>(id->subdivision));
  EXPECT_NE(name.find(expected), std::string::npos) << name;
  EXPECT_EQ(Load_CloseChart(chart), LOAD_OK);
}

// ---- Latitudes, longitudes and coordinates ----------------------------------------------------

class Options {
 public:
  // Tool_SetOption returns the value it replaces, which is what the members keep for the
  // destructor.
  Options(int format, int decimals)
      : m_format(Tool_SetOption(24, format)), m_decimals(Tool_SetOption(25, decimals)) {}
  ~Options() {
    Tool_SetOption(24, m_format);
    Tool_SetOption(25, m_decimals);
  }

 private:
  int m_format;
  int m_decimals;
};

// Builds the expected text with the geodesy routine itself, then widens it through page 1252. The
// tests using it therefore check which flags and decimals are chosen, not the layout of the angle
// text.
std::u16string angleText(double degrees, int flags, int decimals) {
  char buffer[kGeodAngleTextSize] = {};
  return platform::win::toUtf16(Geod_AngleToText(degrees * M_PI / 180, flags, decimals, buffer), 1252);
}

TEST(ChartValueText, LatitudesAndLongitudes) {
  // Has to stay alive through the whole test: the first case passes -1 for both arguments and so
  // falls back to these options.
  const Options options(GEOD_TEXT_DEG_MIN, 3);
  const double angle = -33.5125 * M_PI / 180;
  struct Case {
    const char* what;
    std::function<void(CUniString&)> format;
    std::u16string expected;
  };
  // Adding 4π is two full turns, so the reduced longitude is -33.5125 degrees again. A half turn
  // to the west is the edge of the range and must become +180, not -180.
  const Case cases[] = {
      {"options 24 and 25", [&](CUniString& s) { s.FormatLatitude(angle, -1, -1); },
       angleText(-33.5125, Tool_GetOption(24) | GEOD_TEXT_LATITUDE, 3)},
      {"given format and decimals", [&](CUniString& s) { s.FormatLatitude(angle, GEOD_TEXT_DEG_MIN_SEC, 1); },
       angleText(-33.5125, GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_LATITUDE, 1)},
      {"a format without decimals: decimal degrees with five",
       [&](CUniString& s) { s.FormatLatitude(angle, GEOD_TEXT_NO_SIGNS, 1); },
       angleText(-33.5125, GEOD_TEXT_NO_SIGNS | GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LATITUDE, 5)},
      {"longitude", [&](CUniString& s) { s.FormatLongitude(angle, GEOD_TEXT_SIGNED_DEGREES, 2, false); },
       angleText(-33.5125, GEOD_TEXT_SIGNED_DEGREES | GEOD_TEXT_LONGITUDE, 2)},
      {"reduced when asked",
       [&](CUniString& s) { s.FormatLongitude(angle + 4 * M_PI, GEOD_TEXT_DEG_MIN, 2, true); },
       angleText(-33.5125, GEOD_TEXT_DEG_MIN | GEOD_TEXT_LONGITUDE, 2)},
      {"a half turn reduces to east", [&](CUniString& s) { s.FormatLongitude(-M_PI, GEOD_TEXT_DECIMAL_DEGREES, 1, true); },
       angleText(180, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LONGITUDE, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CUniString text;
    c.format(text);
    EXPECT_EQ(text.Text(), c.expected);
    EXPECT_FALSE(c.expected.empty());
  }
  // Not reduced unless asked: the angle reaches the text routine as given.
  CUniString unreduced, reduced;
  // 200 degrees east is 360 less when reduced, -160. The second check makes sure that the
  // unreduced call really gives a different text.
  unreduced.FormatLongitude(200 * M_PI / 180, GEOD_TEXT_DECIMAL_DEGREES, 1, false);
  reduced.FormatLongitude(200 * M_PI / 180, GEOD_TEXT_DECIMAL_DEGREES, 1, true);
  EXPECT_EQ(reduced.Text(), angleText(-160, GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_LONGITUDE, 1));
  EXPECT_NE(unreduced.Text(), reduced.Text());
}

// Both pages encode the degree sign as the byte B0, so the sign must survive the way into UTF-16
// and back under either of them.
TEST(ChartValueText, TheDegreeSignPassesThroughTheAnsiPage) {
  for (std::uint32_t page : {1251u, 1252u}) {
    SCOPED_TRACE(page);
    const std::uint32_t previous = platform::win::ansiCodePage();
    platform::win::setAnsiCodePage(page);
    CUniString text;
    text.FormatLatitude(0.5, GEOD_TEXT_DEG_MIN, 2);
    EXPECT_NE(text.Text().find(u'°'), std::u16string::npos) << text.ToCString();
    EXPECT_EQ(text.ToCString().find('\xB0') != std::string::npos, true);
    // The page is a process-wide setting, so it is restored in each round. The checks above do not
    // end the test on failure, which means this line is still reached.
    platform::win::setAnsiCodePage(previous);
  }
}

// The default letter applies only when the text has none: "55 30 s" stays south although N is
// offered, and "55 30" with S turns negative. Minutes are divided by 60, so 122 15 is 122.25. The
// range follows the letter: 95 is refused as a latitude but accepted as a longitude. A letter of 0
// offers no default, which lets a minus sign stand alone. Empty text, or a letter without digits,
// is not read.
TEST(ChartValueText, ParseCoordinateAddsTheDefaultLetterOnlyWithoutOne) {
  struct Case {
    std::u16string text;
    char16_t letter;
    bool read;
    double degrees;
  };
  const Case cases[] = {
      {u"55 30", u'N', true, 55.5},
      {u"55 30", u'S', true, -55.5},
      {u"55 30 s", u'N', true, -55.5},
      {u"122 15", u'W', true, -122.25},
      {u"e 122 15", u'W', true, 122.25},
      {u"-55 30", u'N', false, 0},  // the sign and the added letter together
      {u"-55 30", 0, true, -55.5},
      {u"95", u'N', false, 0},
      {u"95", u'E', true, 95},
      {u"55° 30′", u'N', true, 55.5},
      {u"", u'N', false, 0},
      {u"n", u'N', false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::win::utf16ToUtf8(c.text));
    // A value outside the results expected here, so a refused text can be seen to leave the output
    // as it was.
    double angle = 1234;
    EXPECT_EQ(CUniString(c.text).ParseCoordinate(&angle, c.letter), c.read ? 1 : 0);
    if (c.read) {
      // The parser returns radians, while the table is written in degrees.
      EXPECT_NEAR(angle * 180 / M_PI, c.degrees, 1e-9);
    } else {
      EXPECT_EQ(angle, 1234);
    }
  }
}

}  // namespace chart_value_text_test
