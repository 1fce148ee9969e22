// Generic property reads and the simple element properties.

#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"

namespace {

using graphdict::detail::childOf;
using graphdict::detail::integerAt;
using graphdict::detail::realAt;

// Value j of a list property as a double; the count for j < 0.
double listPropertyValue(std::uint32_t key, const DictNode* element, int j) {
  const DictNode* list = childOf(element, key);
  // A missing list answers 0 for every j, so a count of 0 does not tell an absent list from an
  // empty one.
  if (!list) return 0;
  if (j < 0) return list->count;
  return realAt(list, j).value_or(0);
}

}  // namespace

const char* GraphDict_PropText(std::uint32_t key, const DictNode* node, const char* defaultText) {
  // Only the first text of the property is read. The default comes back as the very pointer passed
  // in, so it must live as long as the caller uses the result; it may be null.
  const char* text = graphdict::detail::textAt(childOf(node, key), 0);
  return text ? text : defaultText;
}

// The default stands in only when no integer can be read: a stored 0 is returned as 0. Larger
// values are cut to their low 16 bits without a range check, so 70000 reads as 4464.
std::int16_t GraphDict_PropShort(std::uint32_t key, const DictNode* node, std::int16_t defaultValue) {
  // Read as 16 bits whatever the node's width: 65535 in an uint2 is -1.
  if (const auto value = integerAt(childOf(node, key), 0)) return static_cast<std::int16_t>(*value);
  return defaultValue;
}

double GraphDict_PropDouble(std::uint32_t key, const DictNode* node, double defaultValue) {
  // The default also applies when the property exists but gives no number at position 0.
  return realAt(childOf(node, key), 0).value_or(defaultValue);
}

double GraphDict_GetBegOffset(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kBegOffsetKey, element, 0);
}

double GraphDict_GetEndOffset(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kEndOffsetKey, element, 0);
}

// With three values stored, j = -1 gives 3, j = 2 the last value and j = 3 gives 0. Ask for the
// count first, since a 0 may also be a stored value.
double GraphDict_GetDx(const DictNode* element, const GraphDict_t*, int j) {
  return listPropertyValue(graphdict::kDxKey, element, j);
}

// Unlike dx, this is a single value: further entries of the property are not reachable here.
double GraphDict_GetDy(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kDyKey, element, 0);
}

double GraphDict_GetOffsetX(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kOffsetXKey, element, 0);
}

double GraphDict_GetOffsetY(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kOffsetYKey, element, 0);
}

double GraphDict_GetWidth(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kWidthKey, element, 0);
}

std::int16_t GraphDict_GetTextStart(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropShort(graphdict::kTextStartKey, element, 0);
}

double GraphDict_GetAngle(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kAngleKey, element, 0);
}

// The caller picks the default, so it can pass a value that is no valid alignment to detect a
// missing property.
std::int16_t GraphDict_GetAlignX(const DictNode* element, const GraphDict_t*, std::int16_t defaultValue) {
  return GraphDict_PropShort(graphdict::kAlignXKey, element, defaultValue);
}

std::int16_t GraphDict_GetAlignY(const DictNode* element, const GraphDict_t*, std::int16_t defaultValue) {
  return GraphDict_PropShort(graphdict::kAlignYKey, element, defaultValue);
}

std::int16_t GraphDict_GetElemCode(const DictNode* element, const GraphDict_t*, std::int16_t defaultValue) {
  return GraphDict_PropShort(graphdict::kElemCodeKey, element, defaultValue);
}

// A missing size reads as 1, not 0 like the other measures here; a stored 0 still comes back as 0.
double GraphDict_GetSize(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropDouble(graphdict::kSizeKey, element, 1);
}

// The dash list is read like the other lists: a value past the count is 0,
// never a read beyond the list.
double GraphDict_GetDash(const DictNode* element, const GraphDict_t*, int j) {
  return listPropertyValue(graphdict::kDashKey, element, j);
}

std::int16_t GraphDict_GetLineFlags(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropShort(graphdict::kLineFlagsKey, element, 0);
}

std::int16_t GraphDict_GetPropM(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropShort(graphdict::kPropMKey, element, 0);
}

std::int16_t GraphDict_GetExtraLineFlag(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropShort(graphdict::kExtraLineFlagKey, element, 0);
}

std::int16_t GraphDict_GetPerSegment(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropShort(graphdict::kPerSegmentKey, element, 0);
}

// Follows the list convention, count for a negative j and 0 for a missing entry, but in integers.
// The code keeps its int value here, while the width lookup in element_fonts.cpp narrows it to 16
// signed bits.
int GraphDict_GetChar(const DictNode* element, const GraphDict_t*, int j) {
  const DictNode* codes = childOf(element, graphdict::kCharsKey);
  if (!codes) return 0;
  if (j < 0) return codes->count;
  if (const auto code = integerAt(codes, j)) return static_cast<int>(*code);
  return 0;
}

// Null when the element has no such text, so callers must check before using it.
const char* GraphDict_GetRefName(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropText(graphdict::kRefNameKey, element, nullptr);
}

const char* GraphDict_GetHookName(const DictNode* element, const GraphDict_t*) {
  return GraphDict_PropText(graphdict::kHookNameKey, element, nullptr);
}

std::uint32_t GraphDict_GetIdent(const DictNode* element, const GraphDict_t*) {
  if (!element) return 0;
  // The test is for presence, not value: an alias of 0 wins over the element's own key. A negative
  // alias wraps, -1 becoming 4294967295.
  if (const auto alias = integerAt(childOf(element, graphdict::kIdentKey), 0))
    return static_cast<std::uint32_t>(*alias);
  return element->key;
}

const char* GraphDict_GetEntryTitle(const DictNode* element, const GraphDict_t*) {
  // The fallback is evaluated before the call, so the null check on the element must stay here.
  // The result is null when there is neither a title nor a name.
  return GraphDict_PropText(graphdict::kEntryTitleKey, element, element ? element->name : nullptr);
}
