#pragma once
// Test helper: a chart (not registered) with an empty topology, a feature
// table and a small dictionary compiled from source, whose items carry the
// properties the feature operations read: attribute groups, the repeat
// property of merged lists, class categories, "group_S" lists.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/detail/element_rows.h"
#include "chart/model/detail/feature_rows.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_compiler.h"
#include "support/dictionary/dict_handle.h"

namespace chart::test {

// Codes of the small dictionary.
inline constexpr std::uint16_t kBuoy = 10;        // geo; attributes NAME COLOUR, then group_S INFO NAME
inline constexpr std::uint16_t kContour = 43;     // depth contour
inline constexpr std::uint16_t kAggregate = 400;  // collection
inline constexpr std::uint16_t kLand = 71;        // area class with the area group mark in the dictionary
inline constexpr std::int16_t kName = 116;        // type 8, group 4
inline constexpr std::int16_t kColour = 75;       // type 2
inline constexpr std::int16_t kSymbols = 76;      // type 2 with repeats allowed
inline constexpr std::int16_t kInfo = 102;        // type 8, group 2
inline constexpr std::int16_t kCount = 6;         // type 6
inline constexpr std::int16_t kDepth = 174;       // type 3
inline constexpr std::int16_t kWide = 300;        // type 12
inline constexpr std::int16_t kNatName = 301;     // type 8
inline constexpr std::int16_t kTags = 22;         // type 22
inline constexpr std::int16_t kLabel = 13;        // type 13

inline const char* const kMiniDictionarySource = R"(
int4 version 3;
string title "mini";
idcode ListOfAllObjects { BUOY DEPCNT C_AGGR LNDARE };
idcode ListOfAllAttributes { OBJNAM COLOUR SYMBLS INFORM COUNT VALDCO NATXT NOBJNM TAGS LABEL };
BUOY { uint2 dx90code 10; string geo; idcode group_A { OBJNAM COLOUR }; idcode group_S { INFORM OBJNAM }; }
DEPCNT { uint2 dx90code 43; string geo; idcode group_A { VALDCO }; }
C_AGGR { uint2 dx90code 400; string collection; }
LNDARE { uint2 dx90code 71; string geo; }
OBJNAM { uint2 dx90code 116; byte type 8; byte group 4; }
COLOUR { uint2 dx90code 75; byte type 2; }
SYMBLS { uint2 dx90code 76; byte type 2; byte +2809656194 1; }
INFORM { uint2 dx90code 102; byte type 8; byte group 2; }
COUNT { uint2 dx90code 6; byte type 6; }
VALDCO { uint2 dx90code 174; byte type 3; }
NATXT { uint2 dx90code 300; byte type 12; }
NOBJNM { uint2 dx90code 301; byte type 8; }
TAGS { uint2 dx90code 22; byte type 22; }
LABEL { uint2 dx90code 13; byte type 13; }
)";

// An auxiliary dictionary that marks LNDARE for group 1.
inline const char* const kMiniAuxSource = R"(
int4 version -3;
string title "miniaux";
idcode ListOfAllObjects { LNDARE };
idcode ListOfAllAttributes { OBJNAM };
LNDARE { uint2 dx90code 71; string +2376145311; }
OBJNAM { uint2 dx90code 116; byte type 8; }
)";

// Compiles and opens a dictionary; title is its identity in the chart
// engine (the file name it would have).
inline DictHandle* openDictionaryText(const char* text, const char* title) {
  char error[DICT_ERROR_TEXT_SIZE] = "";
  DictTree* tree = Dict_CompileText(text, error);
  EXPECT_NE(tree, nullptr) << error;
  if (!tree) return nullptr;
  std::snprintf(tree->title, sizeof tree->title, "%s", title);
  int code = 0;
  DictHandle* handle = Dict_OpenTree(tree, &code);
  EXPECT_NE(handle, nullptr) << code;
  return handle;
}

// A packed list from values given as (code, type, data bytes).
struct AttrValue {
  std::int16_t code;
  std::uint8_t type;
  std::vector<std::uint8_t> data;
};

inline std::vector<std::uint8_t> packedList(const std::vector<AttrValue>& values) {
  std::vector<std::uint8_t> bytes(6, 0);
  for (const AttrValue& value : values) {
    bytes.push_back(static_cast<std::uint8_t>(value.code));
    bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(value.code) >> 8));
    bytes.push_back(value.type);
    bytes.insert(bytes.end(), value.data.begin(), value.data.end());
  }
  const auto size = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
  bytes[4] = static_cast<std::uint8_t>(values.size());
  bytes[5] = static_cast<std::uint8_t>(values.size() >> 8);
  return bytes;
}

inline std::vector<std::uint8_t> listBytes(const ChAttrList* list) {
  if (!list) return {};
  const auto* b = reinterpret_cast<const std::uint8_t*>(list);
  const std::uint32_t size = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  return std::vector<std::uint8_t>(b, b + size);
}

inline std::vector<std::uint8_t> text(const std::string& s) {
  std::vector<std::uint8_t> bytes(s.begin(), s.end());
  bytes.push_back(0);
  return bytes;
}

class FeatureFixture : public ::testing::Test {
 protected:
  FeatureFixture() {
    const GeodProjection record{};
    chart = ch_CreateChart("fixture", &record, 0);
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
    chart->featureTable = ch_CreateFeatureTable();
    table = chart->featureTable;
    dictionary = openDictionaryText(kMiniDictionarySource, "mini");
  }
  ~FeatureFixture() override {
    ch_DestroyFeatureTable(chart->featureTable);
    ch_FreeTopology(&chart->topology);
    Tool_HeapDestroy(chart->heap);
    Dict_Close(dictionary);
  }

  // A live feature of the class on the mini dictionary; returns its row.
  std::int32_t feature(std::uint16_t classCode, const std::vector<AttrValue>& values = {}) {
    ChFeature* record = ch_CreateFeature(classCode, table, dictionary);
    EXPECT_NE(record, nullptr);
    if (!values.empty()) setList(record, values);
    return ch_FeatureRow(table, record);
  }

  void setList(ChFeature* record, const std::vector<AttrValue>& values) {
    const std::vector<std::uint8_t> bytes = packedList(values);
    record->block->list = static_cast<ChAttrList*>(Tool_HeapMemDup(table->heap, bytes.data(), bytes.size()));
  }

  ChFeature* at(std::int32_t row) { return ch_FeatureAt(table, row); }

  std::int32_t node(std::int32_t x, std::int32_t y) {
    ChNodeGroup& nodes = chart->topology.tables->nodes;
    const std::int32_t index = nodes.count++;
    nodes.records[index] = ChNodeRecord{kChNodeLive, x, y};
    ++nodes.live;
    return index;
  }

  _chart_* chart;
  ChFeatureTable* table;
  DictHandle* dictionary;
};

}  // namespace chart::test
