#pragma once
// Reading a node's values by the node's own type, so that a value of an
// unexpected type is converted (or refused) instead of read past its end.
// Every lookup of the dictionary library and every reader of dictionary
// trees elsewhere (graphic libraries, schemes) goes through these.

#include <cstdint>
#include <optional>

#include "support/dictionary/dict_tree.h"

namespace dictionary {

// The child with that key of a datum node, or null (also for other types,
// whose Dict_FindKey would read the key as an element index).
const DictNode* childOf(const DictNode* node, std::uint32_t key);
// Child n of a datum node, or null.
const DictNode* childAt(const DictNode* node, int n);

// Element n read by the node's type: integers of any width and idcode keys;
// reals truncated (saturating). Nothing for texts, datums, bad types, n
// outside.
std::optional<std::int64_t> integerAt(const DictNode* node, int n);
// Any number as a double.
std::optional<double> realAt(const DictNode* node, int n);
// A string element, or null.
const char* textAt(const DictNode* node, int n);
// Count of a node, 0 for null or a negative count.
int countOf(const DictNode* node);

}  // namespace dictionary
