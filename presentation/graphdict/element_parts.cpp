// Parts and linked elements: inline elements, or keys of elements of the
// section that holds the element itself.

#include "presentation/graphdict/detail/node_reads.h"
#include "presentation/graphdict/graph_dict_access.h"
#include "presentation/graphdict/graph_dict_keys.h"

namespace {

using graphdict::detail::childOf;

// The symbols, lines or areas section that gives back this very element for
// its key. Keys alone cannot tell: a symbol and a line may share a key.
const DictNode* owningSection(const DictNode* element, const GraphDict_t* dict) {
  for (const std::uint32_t key : {graphdict::kSymbolsKey, graphdict::kLinesKey, graphdict::kAreasKey}) {
    const DictNode* candidate = graphdict::detail::section(dict, key);
    if (candidate && childOf(candidate, element->key) == element) return candidate;
  }
  return nullptr;
}

// Entry i of a part or link property.
const DictNode* referencedElement(const DictNode* property, int index, const DictNode* element,
                                  const GraphDict_t* dict) {
  if (property->type == DICT_DATUM) return graphdict::detail::childAt(property, index);
  if (property->type != DICT_IDCODE) return nullptr;
  const auto key = graphdict::detail::integerAt(property, index);
  if (!key) return nullptr;
  return childOf(owningSection(element, dict), static_cast<std::uint32_t>(*key));
}

}  // namespace

int GraphDict_GetPartCount(const DictNode* element, const GraphDict_t*) {
  const DictNode* parts = childOf(element, graphdict::kPartsKey);
  if (!parts) return 1;
  return parts->count > 0 ? parts->count : 0;
}

const DictNode* GraphDict_GetPart(int index, const DictNode* element, const GraphDict_t* dict) {
  if (!element) return nullptr;
  const DictNode* parts = childOf(element, graphdict::kPartsKey);
  if (!parts) return index == 0 ? element : nullptr;
  return referencedElement(parts, index, element, dict);
}

const DictNode* GraphDict_GetLinked(const DictNode* element, const GraphDict_t* dict) {
  const DictNode* link = childOf(element, graphdict::kLinkedKey);
  return link ? referencedElement(link, 0, element, dict) : nullptr;
}
