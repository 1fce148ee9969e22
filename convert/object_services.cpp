/*
 * Moves one edge of a line object onto an object of its own, and checks, sets, stores and orders
 * values for converters. The split gives the object a private line if others use the same one,
 * builds a one-edge line, shortens the old line and hands the new one to a clone. Attribute writes
 * can pass through a check of the class's own attributes and then of its group list, both answered
 * by scanning dictionary items. Objects and lines are looked up again by index after steps that
 * may move or replace them.
 */
#include "convert/object_services.h"

#include <span>
#include <vector>

#include "chart/model/attr_list.h"
#include "chart/model/element_edit.h"
#include "chart/model/element_view.h"
#include "chart/model/feature_copy.h"
#include "chart/model/feature_links.h"
#include "chart/model/feature_table.h"
#include "support/dictionary/dict_handle.h"
#include "support/dictionary/dict_tree.h"

namespace {

// Failure codes are negative, so a caller can tell them from a row index.
constexpr std::int32_t kSplitNotFound = -1;
constexpr std::int32_t kSplitNoMemory = -2;
constexpr std::int32_t kSplitEngineFailed = -3;

std::int32_t lineFeatureUsers(const ChTopology& topology, std::int32_t line) {
  const chart::model::LineTable lines = chart::model::Elements(&topology).lines();
  // Without user lists sharing cannot be looked up, so the line counts as having one user and the
  // split edits it in place.
  if (!lines.hasUserLists()) return 1;
  return static_cast<std::int32_t>(lines.featureUsers(line).size());
}

// Gives the object a line of its own with the same references; the new
// line's index, or -1.
std::int32_t ownLineCopy(_chart_* chart, std::int32_t row, std::int32_t line) {
  ChTopology& topology = chart->topology;
  const auto lineRefs = chart::model::Elements(&topology).lines()[line].refs();
  // The references are copied out first, because the next call adds a line to the same topology
  // the span points into.
  const std::vector<ChElementRef> refs(lineRefs.begin(), lineRefs.end());
  std::int32_t copy = 0;
  if (ch_CreateLine(&topology, &copy, static_cast<std::int32_t>(refs.size()), refs.data()) != 0) return -1;
  ChFeature* feature = ch_FeatureAt(chart->featureTable, row);
  const ChElementRef ref = chMakeRef(copy, kChKindLine);
  // The old geometry is unlinked before the new one is set, and a failed unlink keeps the second
  // call from running.
  if (ch_UnlinkFeatureGeometry(feature, nullptr, chart) != 0 || ch_SetFeatureGeometry(feature, 1, &ref, chart) != 0)
    return -1;
  return copy;
}

bool classListNames(std::uint32_t key, std::int16_t classItem, std::int16_t attrItem, const DictHandle* dictionary) {
  const int count = Dict_GetListCount(key, classItem, dictionary);
  for (int i = 0; i < count; ++i) {
    if (Dict_GetListRef(key, i, classItem, dictionary) == attrItem) return true;
  }
  return false;
}

}  // namespace

std::int32_t ObjSplitOffEdge(_chart_* chart, std::int32_t row, std::int32_t edgeIndex) {
  ChFeature* feature = chart ? ch_FeatureAt(chart->featureTable, row) : nullptr;
  const ChElementRef* geometry = feature ? ch_GetFeatureGeomRef(feature) : nullptr;
  if (!geometry || !(chRefBits(*geometry) & kChKindLine)) return kSplitNotFound;
  std::int32_t line = chRefIndex(*geometry);
  ChTopology& topology = chart->topology;
  const chart::model::Elements elements(&topology);
  if (!elements.lines().contains(line)) return kSplitNotFound;
  std::span<const ChElementRef> refs = elements.lines()[line].refs();
  std::int32_t at = -1;
  // The search runs backwards, so an edge that occurs twice is taken at its last place: for edges
  // 4, 7, 4 and edgeIndex 4, at becomes 2.
  for (std::int32_t i = static_cast<std::int32_t>(refs.size()) - 1; i >= 0; --i) {
    if (chRefIndex(refs[static_cast<std::size_t>(i)]) == edgeIndex) {
      at = i;
      break;
    }
  }
  if (at < 0) return kSplitNotFound;
  // Testing this before the sharing check spares a shared one-edge line a needless copy.
  if (refs.size() == 1) return row;
  // Editing a shared line would take the edge from the other objects too. The private copy has the
  // same references in the same order, so at still holds, but refs must be read again.
  if (lineFeatureUsers(topology, line) > 1) {
    line = ownLineCopy(chart, row, line);
    if (line < 0) return kSplitEngineFailed;
    refs = elements.lines()[line].refs();
  }
  // The whole reference is kept, not just edgeIndex, so the bits it carries beside the index reach
  // the new line too.
  const ChElementRef split = refs[static_cast<std::size_t>(at)];
  std::vector<ChElementRef> rest;
  try {
    rest.reserve(refs.size() - 1);
    for (std::size_t i = 0; i < refs.size(); ++i) {
      if (i != static_cast<std::size_t>(at)) rest.push_back(refs[i]);
    }
  } catch (const std::bad_alloc&) {
    return kSplitNoMemory;
  }
  std::int32_t single = 0;
  // The one-edge line is made before the old one is shortened, so if the edit fails just this new
  // line has to be deleted.
  if (ch_CreateLine(&topology, &single, 1, &split) != 0) return kSplitEngineFailed;
  if (ch_EditLine(&topology, line, static_cast<std::int32_t>(rest.size()), rest.data()) != 0) {
    ch_DeleteLine(&topology, single);
    return kSplitEngineFailed;
  }
  const std::int32_t clone = ch_CloneFeature(chart, row);
  if (clone < 0) return kSplitEngineFailed;
  const ChElementRef ref = chMakeRef(single, kChKindLine);
  if (ch_SetFeatureGeometry(ch_FeatureAt(chart->featureTable, clone), 1, &ref, chart) != 0) return kSplitEngineFailed;
  return clone;
}

int ConvAttrInClass(std::int32_t attributeCode, const DictHandle* dictionary, std::int32_t objectClass) {
  const std::int16_t attrItem = Dict_AttrItemByCode(attributeCode, dictionary);
  const std::int16_t classItem = Dict_ObjectItemByCode(objectClass, dictionary);
  if (attrItem < 0 || classItem < 0) return 0;
  const int count = Dict_GetObjectAttrCount(classItem, dictionary);
  for (int i = 0; i < count; ++i) {
    if (Dict_GetObjectAttr(i, classItem, dictionary) == attrItem) return 1;
  }
  return 0;
}

int ConvAttrAllowed(std::int32_t attributeCode, const DictHandle* dictionary, std::int32_t objectClass) {
  if (ConvAttrInClass(attributeCode, dictionary, objectClass)) return 1;
  const std::int16_t attrItem = Dict_AttrItemByCode(attributeCode, dictionary);
  const std::int16_t classItem = Dict_ObjectItemByCode(objectClass, dictionary);
  if (attrItem < 0 || classItem < 0) return 0;
  return classListNames(Dict_NameKey("group_S"), classItem, attrItem, dictionary) ? 1 : 0;
}

int ConvSetObjAttr(const DictHandle* dictionary, ChFeature* feature, std::int32_t attributeCode, const void* value,
                   ChFeatureTable* table, int options) {
  // The check needs the feature's class, so a null feature skips it and goes straight to
  // ch_EditSetAttr.
  if ((options & kConvOptionAllowedAttrsOnly) && feature &&
      !ConvAttrAllowed(attributeCode, dictionary, ch_GetFeatureCode(feature)))
    return 1;
  return ch_EditSetAttr(feature, static_cast<std::int16_t>(attributeCode), value, dictionary, table, kChSetReplace);
}

ConvTextLine::ConvTextLine(std::string_view line) {
  // At most one line feed goes: a line ending in two keeps one, and a carriage return stays.
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  text.assign(line);
}

int CompareId64(const void* a, const void* b) {
  const std::uint64_t x = *static_cast<const std::uint64_t*>(a);
  const std::uint64_t y = *static_cast<const std::uint64_t*>(b);
  // The values are compared, not subtracted, because a 64-bit difference could lose its sign when
  // narrowed to int.
  return x < y ? -1 : (x > y ? 1 : 0);
}
