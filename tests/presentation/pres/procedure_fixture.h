/*
 * Turns a table row into a real feature on a small chart, runs the dispatcher on it and compares
 * the outcome as text. checkRows builds the feature from the row's geometry and attribute bytes,
 * and present resets the item, calls Pres_PresentFeature and writes the context's words out
 * through describeWord. The order and the group are then read from the item which that call left
 * behind. All rows of a test share one chart, one context and one set of word tables, so only the
 * item, the word count and a few flags start fresh for each row.
 */
#pragma once
// A chart on the S-57 catalogue with a topology (cross-references kept),
// features built on points, lines and squares with attributes given by
// value, and the words of the presentation procedures written out as the
// class tables write them: sym(2, 206), line(27, 0, 1), pat(2; 150 32),
// fill(3, 0x210026), val(13), text("by 12" -1 -1), vec(line(2, -1, 1) 30 0),
// arc(line(16, 0, 1) 20).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/element_attrs.h"
#include "chart/model/element_edit.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "chart/model/topology.h"
#include "presentation/draw/draw_styles.h"
#include "presentation/draw/label_placement.h"
#include "presentation/draw/word_records.h"
#include "presentation/pres/pres_framework.h"
#include "support/tool/name_list.h"
#include "tests/formats/s57/s57_dictionary.h"
#include "tests/presentation/pres/pres_fixture.h"

namespace pres_test {

// An attribute value as stored: its code and bytes.
struct Attr {
  std::int16_t code;
  std::vector<std::uint8_t> bytes;
};

inline Attr real(std::int16_t code, double value) {
  std::vector<std::uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return {code, bytes};
}
inline Attr enumerated(std::int16_t code, int value) { return {code, {static_cast<std::uint8_t>(value)}}; }
// The first byte is the number of values and each value takes one byte after it, so {14} is stored
// as 1, 14. Count and values are cut to eight bits.
inline Attr list(std::int16_t code, std::vector<int> values) {
  std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(values.size())};
  for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
  return {code, bytes};
}
// The closing zero is part of the stored value, so an empty text still takes one byte.
inline Attr textValue(std::int16_t code, const std::string& value) {
  std::vector<std::uint8_t> bytes(value.begin(), value.end());
  bytes.push_back(0);
  return {code, bytes};
}

// One word as the class tables write it.
inline std::string describeWord(PresTables* tables, PresWord word);

inline std::string describeLine(const DrawLineStyle& line) {
  return "line(" + std::to_string(line.colour) + ", " + std::to_string(line.style) + ", " +
         std::to_string(line.width) + ")";
}

inline std::string describeWord(PresTables* tables, PresWord word) {
  const void* record = Draw_GetRecord(tables, word);
  char buffer[160];
  if (Pres_WordKind(word) == 0) return "empty";
  switch (Pres_WordKind(word)) {
    case PRES_KIND_SYMBOL: {
      const auto& symbol = *static_cast<const DrawSymbolStyle*>(record);
      std::string text = "sym(" + std::to_string(static_cast<std::int32_t>(symbol.colour)) + ", " +
                         std::to_string(symbol.symbol & 0x1FFF);
      // The symbol field holds the symbol in bits 0 to 12, the rotation in bits 13 to 21 and a
      // mark in bit 22. A rotation of 0 isn't written out, so a row can't tell a zero angle from
      // none. An angle of -90 reads as 422, its lowest nine bits.
      const std::uint32_t rotation = (symbol.symbol >> 13) & 0x1FF;
      if (rotation) text += " rot " + std::to_string(rotation);
      if (symbol.symbol & (1u << 22)) text += " north";
      return text + ")";
    }
    case PRES_KIND_LINE:
      return describeLine(*static_cast<const DrawLineStyle*>(record));
    case PRES_KIND_PATTERN_LINE: {
      const auto& pattern = *static_cast<const DrawPatternLineStyle*>(record);
      std::string text = "pat(" + std::to_string(pattern.colour) + ";";
      // Stops at a zero or at the end of the array, whichever comes first. The unsigned cast makes
      // code 145 print as 145 and not as a negative number.
      for (std::size_t i = 0; i < sizeof pattern.characters && pattern.characters[i]; ++i)
        text += " " + std::to_string(static_cast<unsigned char>(pattern.characters[i]));
      return text + ")";
    }
    case PRES_KIND_AREA_FILL: {
      const auto& fill = *static_cast<const DrawAreaStyle*>(record);
      // Pattern 0 is left out of the text, so fill(31) in a table also asserts that the fill has
      // no pattern.
      if (fill.pattern == 0) return "fill(" + std::to_string(fill.colour) + ")";
      std::snprintf(buffer, sizeof buffer, "fill(%u, 0x%x)", fill.colour, fill.pattern);
      return buffer;
    }
    case PRES_KIND_VALUE:
      // The number sits in the upper 24 bits of the word itself, and the signed shift keeps a
      // negative value negative.
      return "val(" + std::to_string(static_cast<std::int32_t>(word) >> 8) + ")";
    case PRES_KIND_TEXT: {
      const auto text = recordOf<LabelTextRecord>(tables, word);
      return "text(\"" + std::string(Draw_GetTextString(tables, text.stringWord)) + "\" " + std::to_string(text.dx) +
             " " + std::to_string(text.dy) + ")";
    }
    case PRES_KIND_VECTOR: {
      const auto& vector = *static_cast<const DrawVectorItem*>(record);
      // The vector record holds another word, and a second lookup leads from it to the line style.
      const auto& line = *static_cast<const DrawLineStyle*>(Draw_GetRecord(tables, vector.lineStyle));
      return "vec(" + describeLine(line) + " " + std::to_string(vector.dx) + " " + std::to_string(vector.dy) + ")";
    }
    case PRES_KIND_ARC: {
      const DrawArcItem arc = Draw_ReadArcItem(record);
      const auto& line = *static_cast<const DrawLineStyle*>(Draw_GetRecord(tables, arc.lineStyle));
      return "arc(" + describeLine(line) + " " + std::to_string(arc.radius) + ")";
    }
    case PRES_KIND_SOUNDING_GROUP:
      return "soundings";
    default:
      return "kind " + std::to_string(Pres_WordKind(word));
  }
}

// One row of a class table: (class, geometry 1 point 2 line 3 area,
// attributes, context flags) → words, and order and group when given.
struct ProcedureRow {
  int code;
  int geometry;
  std::vector<Attr> attrs;
  std::uint32_t flags;
  // Must not be null, unlike the two fields below, because checkRows joins it into a label. The
  // text "null" is how a row expects no item.
  const char* words;
  const char* order;  // null: not checked
  const char* group;  // null: not checked
};

class ProcedureFixture : public ::testing::Test {
 protected:
  ProcedureFixture() {
    const GeodProjection record{};
    chart = ch_CreateChart("procedures", &record, 0);
    EXPECT_EQ(ch_InitEmptyTopology(&chart->topology, 0, 0, 0, 0, 0, 0, kChHasCrossRefs | kChHasIdAttrs), CH_OK);
    chart->featureTable = ch_CreateFeatureTable();
    dictionary = const_cast<DictHandle*>(s57_test::s57Dictionary());
    EXPECT_NE(dictionary, nullptr);
    EXPECT_EQ(ch_AddChartDictionary(chart->featureTable, dictionary), 0);
    // The holder is built before this body runs, so the context gets the created chart only here.
    context.chart = chart;
    context.dictionaryCount = 1;
    context.dictionaryVersions = &m_version;
    // Both kinds of text are switched on, so whether a text word appears in a row doesn't hang on
    // a missing text flag.
    context.flags = PRES_FLAG_IMPORTANT_TEXTS | PRES_FLAG_OTHER_TEXTS;
    context.safetyContour = 10;
  }
  ~ProcedureFixture() override {
    // The feature table and the topology are reached through the chart, so the chart's heap goes
    // last. The holder is destroyed after this body.
    ch_DestroyFeatureTable(chart->featureTable);
    ch_FreeTopology(&chart->topology);
    Tool_HeapDestroy(chart->heap);
  }

  // The default point lies inside the default square; the default line, at y 200, lies outside it.
  ChElementRef point(std::int32_t x = 100, std::int32_t y = 100) {
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateNode(&chart->topology, &index, {x, y}), 0);
    return chMakeRef(index, kChKindNode);
  }
  ChElementRef line(std::int32_t x0 = 10, std::int32_t y0 = 200, std::int32_t x1 = 240, std::int32_t y1 = 200) {
    const _xy_ points[] = {{x0, y0}, {x1, y1}};
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &edge, 0, 0, 2, points, nullptr), 0);
    const ChElementRef edgeRef = chMakeRef(edge, 0);
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateLine(&chart->topology, &index, 1, &edgeRef), 0);
    return chMakeRef(index, kChKindLine);
  }
  ChElementRef square(std::int32_t x0 = 20, std::int32_t y0 = 20, std::int32_t x1 = 180, std::int32_t y1 = 150) {
    // The ring repeats its first corner to close, so four corners take five points.
    const _xy_ ring[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    std::int32_t edge = 0;
    EXPECT_EQ(ch_CreateEdge(&chart->topology, &edge, 0, 0, 5, ring, nullptr), 0);
    const ChElementRef ringRef = chMakeRef(edge, kChKindEdge);
    std::int32_t index = 0;
    EXPECT_EQ(ch_CreateArea(&chart->topology, &index, 1, &ringRef), 0);
    return chMakeRef(index, kChKindArea);
  }
  // A geometry of kind 1 point, 2 line, 3 area.
  ChElementRef geometryOf(int kind) { return kind == 1 ? point() : kind == 2 ? line() : square(); }

  ChFeature* feature(int code, ChElementRef geometry, const std::vector<Attr>& attrs = {}) {
    ChFeature* record = ch_CreateFeature(static_cast<std::uint16_t>(code), chart->featureTable, dictionary);
    EXPECT_NE(record, nullptr);
    // The bytes are passed without a length, so each value must come from the helper that fits the
    // attribute's type: a list needs its leading count, a text its closing zero. The feature is
    // created in the chart's table and stays there until the fixture ends.
    for (const Attr& attr : attrs)
      EXPECT_EQ(ch_EditSetAttr(record, attr.code, attr.bytes.data(), dictionary, chart->featureTable, 2), 0)
          << attr.code;
    EXPECT_EQ(ch_SetFeatureGeometry(record, 1, &geometry, chart), 0);
    return record;
  }

  // Each row presented by the dispatcher on a new feature, its flags added
  // to the context's.
  void checkRows(const std::vector<ProcedureRow>& rows) {
    const std::uint32_t baseFlags = context.flags;
    for (const ProcedureRow& row : rows) {
      // Starting again from the base flags keeps one row's flags, and any mark the dispatcher left
      // in the context, from reaching the next row.
      context.flags = baseFlags | row.flags;
      const std::string label = std::to_string(row.code) + "/" + std::to_string(row.geometry) + " " + row.words;
      // The order and group checks read the item left by this call, so it has to come first.
      // EXPECT lets the later rows run after a failure.
      EXPECT_EQ(present(feature(row.code, geometryOf(row.geometry), row.attrs)), row.words) << label;
      if (row.order) {
        EXPECT_EQ(order(), row.order) << label;
      }
      if (row.group) {
        EXPECT_EQ(group(), row.group) << label;
      }
    }
    context.flags = baseFlags;
  }

  // The words the dispatcher gives, written out; "null" for no item.
  std::string present(const ChFeature* record) {
    startItem();
    const PresWord* words = Pres_PresentFeature(record, &context);
    // A non-null result without words gives an empty string, distinct from "null" and from
    // "empty", which is one word of kind 0.
    return words ? describe() : "null";
  }
  std::string describe() {
    std::string text;
    for (int i = 0; i < context.wordCount; ++i) {
      if (i) text += ", ";
      text += describeWord(&holder.tables, context.words[i]);
    }
    return text;
  }
  void startItem() {
    holder.item = PresItem{};
    context.wordCount = 0;
    // Cleared right before each presentation, so a mark read afterwards is new. For the same
    // reason, neither flag reaches the dispatcher when a row asks for it.
    context.flags &= ~(PRES_FLAG_IGNORE_SCAMIN | PRES_FLAG_SPECIAL_CONTOUR);
  }
  // layer/priority/mask of the item.
  std::string order() const {
    return std::to_string(holder.item.displayBucket) + "/" + std::to_string(holder.item.displayRank) + "/" +
           std::to_string(holder.item.displaySubRank);
  }
  std::string group() const {
    const auto index = static_cast<int>(holder.item.groupAndMarks & PRES_ITEM_GROUP_MASK);
    // Index 0 stands for no group and is answered without a lookup.
    const char* name = index ? Tool_NameListGet(holder.groups->names, index) : nullptr;
    return name ? name : "";
  }

  // The "version" of the chart's dictionary the dispatchers see (odd: presented).
  void setDictionaryVersion(std::int32_t version) { m_version = version; }

  _chart_* chart;
  DictHandle* dictionary;
  PresContextHolder holder{chart};
  PresContext& context = holder.context;

 private:
  std::int32_t m_version = 3;
};

}  // namespace pres_test
