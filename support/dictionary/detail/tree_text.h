#pragma once

#include <string>

#include "support/dictionary/dict_tree.h"

namespace dictionary::detail {

// The whole source form of a tree (what Dict_TreeToText cuts into a buffer).
std::string treeToText(const DictTree& tree);

}  // namespace dictionary::detail
