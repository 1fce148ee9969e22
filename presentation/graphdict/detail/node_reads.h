#pragma once
// The sections of a graphic library, and the node readers of the dictionary
// library under the names the accessors use.

#include <cstdint>

#include "support/dictionary/dict_node_values.h"
#include "support/dictionary/dict_tree.h"

struct GraphDict_t;

namespace graphdict::detail {

using dictionary::childAt;
using dictionary::childOf;
using dictionary::integerAt;
using dictionary::realAt;
using dictionary::textAt;

// A section of the library: the root's child with that key, or null.
const DictNode* section(const GraphDict_t* dict, std::uint32_t key);

}  // namespace graphdict::detail
