// Building a chart's presentation in a view: one item per feature with
// geometry, its words chosen by the presentation procedures, sorted into
// drawing order.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/chart_dictionaries.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"
#include "chart/model/feature_view.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/draw/views.h"
#include "presentation/pres/chart_presentation.h"
#include "presentation/pres/pres_framework.h"
#include "support/dictionary/dict_handle.h"
#include "support/tool/host_callbacks.h"

namespace {

// One heap holds the items, the version list and the word blocks.
constexpr std::size_t kPresentationHeapBytes = 10240;
constexpr int kProgressStep = 100;
constexpr const char* kProgressCaption = "Building presentation";
constexpr std::int16_t kMinimumScaleAttribute = 133;  // SCAMIN
constexpr std::int16_t kDeepValueAttribute = 87;      // DRVAL1
constexpr std::uint16_t kDepthArea = 42;
constexpr std::uint16_t kDredgedArea = 46;
constexpr std::uint32_t kTableNoDeepAreas = 0x4;
constexpr int kDeepAreaStep = 50;
constexpr int kResolutionShift = 2;
constexpr std::uint32_t kResolutionBits = 0x3FF;
constexpr std::uint32_t kWordKindMask = 0xFF;

// View flag bits copied into the context's bits 14 to 28, in that order.
constexpr int kCopiedViewBits[] = {4, 5, 6, 7, 8, 9, 10, 3, 14, 15, 17, 18, 19, 20, 21};
constexpr int kFirstCopiedContextBit = 14;

// The position in the list decides the target bit: view bit 4 is at index 0 and becomes context
// bit 14, while view bit 3 is at index 7 and becomes bit 21. Reordering the list changes what the
// presentation procedures read.
std::uint32_t contextFlagsOf(std::uint32_t viewFlags) {
  std::uint32_t flags = 0;
  for (int i = 0; i < static_cast<int>(std::size(kCopiedViewBits)); ++i)
    if (viewFlags & (1u << kCopiedViewBits[i])) flags |= 1u << (kFirstCopiedContextBit + i);
  return flags;
}

// The dictionary index presented: -1 for both editions, else the first
// dictionary of the wanted edition (the count when none is); false when
// neither edition is wanted.
bool dictionaryFilter(const ViewChartPresentation& presentation, const ChFeatureTable& table, std::int16_t* index) {
  if (presentation.edition2 && presentation.edition3) {
    *index = -1;
    return true;
  }
  if (!presentation.edition2 && !presentation.edition3) return false;
  const int edition = presentation.edition2 ? 2 : 3;
  *index = static_cast<std::int16_t>(table.dictionaryCount);
  for (int i = 0; i < table.dictionaryCount; ++i) {
    // The last digit of the version is the edition, so versions 12 and 22 both count as edition 2.
    if (Dict_GetVersion(ch_ChartDictionary(&table, i)) % 10 == edition) {
      *index = static_cast<std::int16_t>(i);
      break;
    }
  }
  return true;
}

const DictHandle* dictionaryOf(const ChFeatureTable& table, const ChFeature* feature) {
  return ch_ChartDictionary(&table, ch_GetFeatureDictIndex(feature));
}

// Geometry references of the depth and dredged areas at least as deep as
// the safety contour.
std::vector<std::uint32_t> deepAreas(ChFeatureTable& table, double safetyContour) {
  std::vector<std::uint32_t> areas;
  // A table with this flag set gives an empty list without walking its features.
  if (table.flags & kTableNoDeepAreas) return areas;
  for (ChFeature* feature = ch_NextFeature(&table, nullptr); feature; feature = ch_NextFeature(&table, feature)) {
    const int code = ch_GetFeatureCode(feature);
    if ((code != kDepthArea && code != kDredgedArea) || !ch_FeatureHasGeometry(feature)) continue;
    const DictHandle* dictionary = dictionaryOf(table, feature);
    std::uint8_t type = 0;
    const std::uint8_t* value = ch_GetFeatureAttr(feature, kDeepValueAttribute, dictionary, &type, nullptr);
    // Null values are dropped before the bytes are read as a depth.
    if (!ch_AttrValueNotNull(dictionary, kDeepValueAttribute, value)) continue;
    double depth = 0;
    // The attribute value is a byte pointer, so it is copied out rather than read through a double
    // pointer that might be misaligned.
    std::memcpy(&depth, value, sizeof depth);
    // An area exactly as deep as the contour is kept.
    if (depth < safetyContour) continue;
    // The list grows in steps of at least 50 entries whenever it is full: first 50, then 100, and
    // so on.
    if (areas.size() == areas.capacity()) areas.reserve(areas.size() + kDeepAreaStep);
    areas.push_back(chart::model::FeatureRow(feature).geometry());
  }
  return areas;
}

// A feature without a dictionary, or whose code gives a negative item index, has no acronym to
// test and is therefore kept.
bool skippedByAcronym(const ChFeatureTable& table, const ChFeature* feature) {
  const DictHandle* dictionary = dictionaryOf(table, feature);
  if (!dictionary) return false;
  const std::int16_t item = Dict_ObjectItemByCode(ch_GetFeatureCode(feature), dictionary);
  return item >= 0 && DisabledAcronyms::contains(Dict_GetItemAcronym(item, dictionary));
}

// Call this after the words are chosen: the build clears the ignore flag before each feature, so
// it is set here only if the hook or procedure set it for this feature.
std::uint32_t minimumScaleOf(const ChFeatureTable& table, const ChFeature* feature, const PresContext& context) {
  if (context.flags & PRES_FLAG_IGNORE_SCAMIN) return PRES_NO_MINIMUM_SCALE;
  std::uint8_t type = 0;
  const std::uint8_t* value = ch_GetFeatureAttr(feature, kMinimumScaleAttribute, dictionaryOf(table, feature), &type,
                                                nullptr);
  if (!value) return PRES_NO_MINIMUM_SCALE;
  std::uint32_t scale = 0;
  std::memcpy(&scale, value, sizeof scale);
  return scale;
}

// The words of the feature chosen by the hook or a dispatcher; null: no item.
const PresWord* chooseWords(const ChFeature* feature, PresContext& context, std::uint32_t viewFlags) {
  // The hook comes first; a nonzero result means that its words are in the context and no
  // dispatcher runs.
  if (Pres_Hook(feature, &context)) return context.words;
  if (viewFlags & PRES_VIEW_SIMPLIFIED_SYMBOLS) return Pres_DispatchSimplified(feature, &context);
  return Pres_PresentFeature(feature, &context);
}

// The word pool: blocks on the presentation heap, each holding the words of
// many items.
class WordPool {
 public:
  WordPool(ToolHeap* heap, std::int32_t blockWords) : m_heap(heap), m_blockWords(blockWords) {}
  // Copies n words, terminator included, and returns their lasting address, or null when the heap
  // gives no block. Blocks are never moved, so earlier addresses stay valid. When a block has n
  // words or fewer left, its rest is abandoned and a new one starts; a list longer than the block
  // size gets a block of its own length.
  PresWord* copy(const PresWord* words, std::int32_t n) {
    if (m_free <= n) {
      const std::int32_t size = std::max(m_blockWords, n);
      m_next = static_cast<PresWord*>(Tool_HeapAlloc(m_heap, sizeof(PresWord) * static_cast<std::size_t>(size)));
      if (!m_next) return nullptr;
      m_free = size;
    }
    PresWord* at = m_next;
    std::copy(words, words + n, at);
    m_next += n;
    m_free -= n;
    return at;
  }

 private:
  ToolHeap* m_heap;
  std::int32_t m_blockWords;
  PresWord* m_next = nullptr;
  std::int32_t m_free = 0;
};

}  // namespace

void Pres_SortItems(PresItem* items, std::int32_t count) {
  if (!items || count <= 1) return;
  // std::sort is not stable, so items equal in all three keys may end up in any order. Only the
  // item records move; the word lists they point to stay where they are in the pool.
  std::sort(items, items + count, [](const PresItem& a, const PresItem& b) {
    if (a.displayBucket != b.displayBucket) return a.displayBucket < b.displayBucket;
    if (a.displayRank != b.displayRank) return a.displayRank < b.displayRank;
    return a.displaySubRank < b.displaySubRank;
  });
}

int Pres_BuildChart(_chart_* chart, ZizEdovive* view) {
  if (!chart || !view) return DRAW_ERR_NULL;
  ViewChartEntry* entry = Draw_FindViewChartEntry(view, chart);
  if (!entry) return DRAW_ERR_NOT_IN_VIEW;
  ViewChartPresentation& presentation = entry->presentation;
  if (!presentation.library) return DRAW_OK;
  // The former build is cleared before the edition and memory checks below, so their early returns
  // do not leave it in place.
  Draw_ClearPresentation(&presentation);
  ChFeatureTable* table = chart->featureTable;
  const std::int32_t liveFeatures = table ? ch_FeatureCount(table) : 0;
  if (liveFeatures <= 0) {
    // Empty, but built for this state of the chart: its paints are not stale.
    presentation.stamp = Pres_ChartStamp(chart);
    return DRAW_OK;
  }

  PresContext context;
  if (!dictionaryFilter(presentation, *table, &context.dictionaryIndex)) return DRAW_ERR_NO_EDITION;
  presentation.heap = Tool_HeapCreate(kPresentationHeapBytes, 0);
  // Sized for all live features, an upper bound, because features without geometry, skipped
  // classes and features without words take no slot.
  auto* items = presentation.heap ? static_cast<PresItem*>(Tool_HeapAllocFlags(
                                        presentation.heap, sizeof(PresItem) * static_cast<std::size_t>(liveFeatures),
                                        TOOL_HEAP_ZERO_MEMORY))
                                  : nullptr;
  // At least one element is requested, which avoids a zero-sized allocation for a table without
  // dictionaries.
  auto* versions = presentation.heap ? static_cast<std::int32_t*>(Tool_HeapAlloc(
                                           presentation.heap, sizeof(std::int32_t) * std::max(1, table->dictionaryCount)))
                                     : nullptr;
  if (!items || !versions) {
    Draw_ClearPresentation(&presentation);
    return DRAW_ERR_NO_MEMORY;
  }
  // The heap returns raw memory, so each item is constructed in place to get its default member
  // values.
  for (std::int32_t i = 0; i < liveFeatures; ++i) new (&items[i]) PresItem;
  presentation.items = items;

  const std::uint32_t viewFlags = view->drawSettings.flags;
  context.chart = chart;
  context.tables = &presentation.library->tables;
  context.depthSettings = view->depthSettings;
  context.requestedSafetyDepth = view->depthSettings.depths[0];
  // The procedures get both depths: the one the view asks for and the contour found for it in this
  // chart's table. The deep areas below are measured against the contour.
  context.safetyContour = ch_NextContourDepth(table, context.requestedSafetyDepth);
  context.displayGroups = &entry->groups;
  context.currentItem = items;
  context.viewProjection = &view->projection;
  context.flags = contextFlagsOf(viewFlags);
  for (int i = 0; i < table->dictionaryCount; ++i) versions[i] = Dict_GetVersion(ch_ChartDictionary(table, i));
  context.dictionaryCount = table->dictionaryCount;
  context.dictionaryVersions = versions;
  std::vector<std::uint32_t> deep;
  // Running out of memory here only empties the deep area list; the build itself goes on.
  try {
    deep = deepAreas(*table, context.safetyContour);
  } catch (const std::bad_alloc&) {
    deep.clear();
  }
  // The context counts in 16 bits, so the number is capped at 32767.
  context.deepAreaCount = static_cast<std::int16_t>(std::min<std::size_t>(deep.size(), INT16_MAX));
  // The context only borrows the vector's storage, so the vector must stay unchanged while
  // procedures run; the pointer is taken back after the loop.
  context.deepAreas = deep.empty() ? nullptr : deep.data();
  context.flags &= ~PRES_FLAG_IGNORE_SCAMIN;
  const auto resolution = static_cast<std::uint32_t>(std::lround(view->projection.unitsPerMm));
  // The rounded units per millimetre go into bits 2 to 11, of which contextFlagsOf sets none. A
  // value of 4, for example, adds 4 << 2 = 16.
  context.flags |= (resolution & kResolutionBits) << kResolutionShift;

  // With 250 live features two steps are announced, and the loop reports one at the 100th and one
  // at the 200th feature with geometry, so it never reports more than announced.
  Tool_ProgressBegin(kProgressCaption, liveFeatures / kProgressStep);
  WordPool pool(presentation.heap, liveFeatures);
  std::int32_t built = 0;
  std::int32_t withGeometry = 0;
  for (ChFeature* feature = ch_NextFeature(table, nullptr); feature; feature = ch_NextFeature(table, feature)) {
    if (!ch_FeatureHasGeometry(feature)) continue;
    // The item array has liveFeatures slots and built never exceeds withGeometry, so stopping here
    // keeps the loop inside the array even if the walk yields more features than were counted.
    if (withGeometry >= liveFeatures) {
      chart->lastError = DRAW_ERR_TOO_MANY_FEATURES;
      break;
    }
    ++withGeometry;
    if (withGeometry % kProgressStep == 0) Tool_ProgressStep();
    // A skipped feature still counts for the progress and the limit but takes no item slot.
    if (skippedByAcronym(*table, feature)) continue;
    // These two flags are results of a single feature's procedure and must not carry over to the
    // next.
    context.flags &= ~(PRES_FLAG_IGNORE_SCAMIN | PRES_FLAG_SPECIAL_CONTOUR);
    context.wordCount = 0;
    PresItem& item = items[built];
    // The slot may have been used by a feature that got no words, since built advances only at the
    // end of a complete item; the reset removes what that procedure may have left in it.
    item = PresItem{};
    context.currentItem = &item;
    const PresWord* chosen = chooseWords(feature, context, viewFlags);
    if (!chosen) continue;
    // Kind 0 ends a word list, so clearing the kind byte after the last word terminates the
    // context's own list. The index is capped, which requires the array to have room for
    // PRES_MAX_WORDS + 1 entries. A list that lies elsewhere must bring its own terminator.
    context.words[std::min<int>(context.wordCount, PRES_MAX_WORDS)] &= ~kWordKindMask;
    std::int32_t n = 0;
    item.groupAndMarks &= ~PRES_ITEM_ANCHORED_MARK;
    while (true) {
      // The terminator is counted too: two words give n = 3, so the copy in the pool ends with
      // kind 0, where the paint loop stops.
      const PresWord word = chosen[n++];
      const auto kind = static_cast<PresWordKind>(word & kWordKindMask);
      if (kind == 0) break;
      if (kind == PRES_KIND_VECTOR || kind == PRES_KIND_ARC || kind == PRES_KIND_TEXT)
        item.groupAndMarks |= PRES_ITEM_ANCHORED_MARK;
    }
    PresWord* words = pool.copy(chosen, n);
    if (!words) break;
    item.words = words;
    item.geometry = chart::model::FeatureRow(feature).geometry();
    // The row leads back to the feature at paint time, when its TG byte may be needed for the
    // group test.
    item.row = ch_FeatureRow(table, feature);
    // The geometry count field is cleared before 1 is put in, as a plain OR would mix with bits
    // the procedure left. The paint reads this field as a signed number of two bits.
    item.flags = (item.flags & ~(PRES_ITEM_GEOMETRY_COUNT_MASK | PRES_ITEM_SPECIAL_CONTOUR | PRES_ITEM_OUTER_RING_ONLY)) |
                 1u | ((context.flags & PRES_FLAG_SPECIAL_CONTOUR) ? PRES_ITEM_SPECIAL_CONTOUR : 0);
    if (ch_GetFeatureGeomKind(feature) == static_cast<int>(kChGeomArea)) item.groupAndMarks |= PRES_ITEM_AREA_MARK;
    if (chart::model::FeatureRow(feature).hasClass()) {
      const std::int32_t version = Dict_GetVersion(dictionaryOf(*table, feature));
      // Only depth areas of these two dictionary versions are restricted to the outer ring.
      if ((version == 22 || version == 12) && ch_GetFeatureCode(feature) == kDepthArea)
        item.flags |= PRES_ITEM_OUTER_RING_ONLY;
    }
    item.minimumScale = minimumScaleOf(*table, feature, context);
    ++built;
  }
  Tool_ProgressEnd();
  presentation.itemCount = built;
  // The deep area list dies with this function, so the context drops its pointer to it.
  context.deepAreas = nullptr;
  context.deepAreaCount = 0;
  Pres_SortItems(items, built);
  // The stamp records the chart state this build belongs to; Pres_DrawChart refuses to draw when
  // it no longer matches.
  presentation.stamp = Pres_ChartStamp(chart);
  return DRAW_OK;
}
