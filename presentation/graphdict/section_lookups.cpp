// Lookups in the sections of a graphic library: elements by key, the text
// list, the order lists and the named lists.

#include <cstring>

#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"

namespace {

using graphdict::detail::childOf;
using graphdict::detail::section;

// The type is not looked at, so this counts values of whatever type the section holds; a missing
// section counts as 0.
int sectionValueCount(const GraphDict_t* dict, std::uint32_t key) {
  const DictNode* list = section(dict, key);
  return list && list->count > 0 ? list->count : 0;
}

std::uint32_t orderKeyAt(const GraphDict_t* dict, std::uint32_t sectionKey, int index) {
  const auto key = graphdict::detail::integerAt(section(dict, sectionKey), index);
  // 0 stands for a missing or unreadable entry, so callers cannot tell it from a stored 0. A
  // negative value wraps to the unsigned key with the same low 32 bits: -1 becomes 0xFFFFFFFF.
  return key ? static_cast<std::uint32_t>(*key) : 0;
}

}  // namespace

const DictNode* GraphDict_GetSymbol(std::uint32_t key, const GraphDict_t* dict) {
  // The key is searched only among the children of this section, so the same key may also name a
  // line or an area without clashing.
  return childOf(section(dict, graphdict::kSymbolsKey), key);
}

const DictNode* GraphDict_GetLine(std::uint32_t key, const GraphDict_t* dict) {
  return childOf(section(dict, graphdict::kLinesKey), key);
}

const DictNode* GraphDict_GetRegion(std::uint32_t key, const GraphDict_t* dict) {
  return childOf(section(dict, graphdict::kAreasKey), key);
}

int GraphDict_GetColourCount(const GraphDict_t* dict) {
  const DictNode* colours = section(dict, graphdict::kColoursKey);
  // Colours are child nodes, so only a DICT_DATUM section has any to count; values of another type
  // are not colours.
  return colours && colours->type == DICT_DATUM && colours->count > 0 ? colours->count : 0;
}

const DictNode* GraphDict_GetColour(int index, const GraphDict_t* dict) {
  return graphdict::detail::childAt(section(dict, graphdict::kColoursKey), index);
}

int GraphDict_GetTextCount(const GraphDict_t* dict) {
  const DictNode* texts = section(dict, graphdict::kTextsKey);
  // Unlike the colours, the texts are the values of one DICT_STRING node and not child nodes,
  // which is why they are counted by that type and read with textAt.
  return texts && texts->type == DICT_STRING && texts->count > 0 ? texts->count : 0;
}

const char* GraphDict_GetText(int index, const GraphDict_t* dict) {
  const char* text = graphdict::detail::textAt(section(dict, graphdict::kTextsKey), index);
  // Null never reaches the caller, who therefore cannot tell a missing text from an empty one.
  return text ? text : "";
}

int GraphDict_GetSymbolOrderCount(const GraphDict_t* dict) { return sectionValueCount(dict, graphdict::kSymbolOrderKey); }

std::uint32_t GraphDict_GetSymbolOrderKey(int index, const GraphDict_t* dict) {
  // Returns only the key; the element itself comes from passing it to GraphDict_GetSymbol. The
  // line and area order lists work the same way with their own sections.
  return orderKeyAt(dict, graphdict::kSymbolOrderKey, index);
}

int GraphDict_GetLineOrderCount(const GraphDict_t* dict) { return sectionValueCount(dict, graphdict::kLineOrderKey); }

std::uint32_t GraphDict_GetLineOrderKey(int index, const GraphDict_t* dict) {
  return orderKeyAt(dict, graphdict::kLineOrderKey, index);
}

int GraphDict_GetAreaOrderCount(const GraphDict_t* dict) { return sectionValueCount(dict, graphdict::kAreaOrderKey); }

std::uint32_t GraphDict_GetAreaOrderKey(int index, const GraphDict_t* dict) {
  return orderKeyAt(dict, graphdict::kAreaOrderKey, index);
}

// From the last list to the first, so that a later definition of a name
// hides an earlier one.
const DictNode* GraphDict_FindNamedList(const char* name, const GraphDict_t* dict) {
  const DictNode* lists = section(dict, graphdict::kNamedListsKey);
  if (!name || !lists || lists->type != DICT_DATUM) return nullptr;
  // If a name stands at positions 1 and 4, the list at 4 is returned. An empty section starts at
  // -1 and falls through to null.
  for (int i = lists->count - 1; i >= 0; --i) {
    const DictNode* list = graphdict::detail::childAt(lists, i);
    // The comparison is case-sensitive, and lists without a name are passed over.
    if (list && list->name && std::strcmp(list->name, name) == 0) return list;
  }
  return nullptr;
}

int GraphDict_GetListCount(const char* name, const GraphDict_t* dict) {
  // Counts only the list that the name resolves to; earlier lists of the same name are hidden, not
  // merged in. GraphDict_GetListItem resolves the name in the same way, so its indexes match this
  // count.
  const DictNode* list = GraphDict_FindNamedList(name, dict);
  return list && list->count > 0 ? list->count : 0;
}

const DictNode* GraphDict_GetListItem(int index, const char* name, const GraphDict_t* dict) {
  // The name is searched again at each call, so walking a list item by item repeats the scan over
  // the named lists for every item.
  return graphdict::detail::childAt(GraphDict_FindNamedList(name, dict), index);
}
