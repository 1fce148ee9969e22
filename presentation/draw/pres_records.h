#pragma once
// The records a chart's presentation is made of: one item per feature with
// geometry, and the per-view presentation that owns them. The presentation
// build fills them, the presentation procedures write the item being built,
// the drawing reads them.

#include <cstdint>

#include "presentation/draw/pres_words.h"
#include "support/tool/tool_heap.h"

struct PresentationLibrary;
struct _chart_;

// PresItem::flags
inline constexpr std::uint32_t PRES_ITEM_GEOMETRY_COUNT_MASK = 0x3;  // always 1
inline constexpr std::uint32_t PRES_ITEM_SPECIAL_CONTOUR = 0x4;
inline constexpr int PRES_ITEM_GEOMETRY_KIND_SHIFT = 3;               // bits 3-5: 1 point, 2 line, 3 area
inline constexpr std::uint32_t PRES_ITEM_GEOMETRY_KIND_MASK = 0x7u << PRES_ITEM_GEOMETRY_KIND_SHIFT;
inline constexpr std::uint32_t PRES_ITEM_TEXT_AT_LINE_MIDDLES = 0x40;
inline constexpr std::uint32_t PRES_ITEM_TEXT_ALONG_LINE = 0x80;
inline constexpr std::uint32_t PRES_ITEM_TEXT_IN_AREA = 0x100;
inline constexpr std::uint32_t PRES_ITEM_TEXT_PLACEMENT_MASK = 0x1C0;
inline constexpr std::uint32_t PRES_ITEM_OUTER_RING_ONLY = 0x200;  // depth area of a version 12 or 22 dictionary
inline constexpr std::uint32_t PRES_ITEM_HIDDEN = 0x400;

// PresItem::groupAndMarks
inline constexpr std::uint32_t PRES_ITEM_GROUP_MASK = 0xFF;      // display-group index, 0: none
inline constexpr std::uint32_t PRES_ITEM_AREA_MARK = 0x100;      // an area feature
inline constexpr std::uint32_t PRES_ITEM_ANCHORED_MARK = 0x200;  // words of kinds 5, 6 or 10

inline constexpr std::uint32_t PRES_NO_MINIMUM_SCALE = 0x7FFFFFFF;

struct PresItem {
  const PresWord* words = nullptr;        // ended by a word of kind 0
  std::uint32_t geometry = 0;  // the feature's geometry reference as built; 0: none
  std::int32_t row = 0;
  std::uint32_t flags = 0;
  std::uint32_t groupAndMarks = 0;
  std::uint32_t minimumScale = 0;
  std::uint8_t displayBucket = 0;   // the layer
  std::uint8_t displaySubRank = 0;  // the category mask
  std::uint16_t displayRank = 0;    // the priority
  std::uint32_t reserved = 0;
};

// The presentation of one chart in one view.
struct ViewChartPresentation {
  ToolHeap* heap = nullptr;  // items and word pool; destroyed at every rebuild
  std::int16_t edition2 = 1;  // which S-57 dictionary editions are presented
  std::int16_t edition3 = 1;
  std::int32_t itemCount = 0;
  PresItem* items = nullptr;
  PresentationLibrary* library = nullptr;
  std::int32_t stamp = 0;  // the chart's change stamp at the last build; 0: none
};

// Destroys the presentation's heap (items and words with it): empty, no stamp.
void Draw_ClearPresentation(ViewChartPresentation* presentation);

// The chart's change stamp: 256 times its feature table's change counter
// plus the modification count of its element tables, so that edits of
// features and of geometry alone both change it; 0 for a chart without a
// feature table. A presentation built at one stamp is stale at any other.
std::int32_t Pres_ChartStamp(const _chart_* chart);
