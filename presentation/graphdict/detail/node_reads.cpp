/*
 * Finds a top-level section of a library by key; a null dictionary or tree gives null.
 */
#include "presentation/graphdict/detail/node_reads.h"

#include "presentation/graphdict/detail/graph_dict_impl.h"

namespace graphdict::detail {

const DictNode* section(const GraphDict_t* dict, std::uint32_t key) {
  return dict && dict->tree ? childOf(&dict->tree->root, key) : nullptr;
}

}  // namespace graphdict::detail
