#pragma once
// Turns a parse into the pooled form: each distinct text once in the string
// pool, the values of lists appended to the array of their element type,
// single values inline (single real8 values in the double array), and every
// datum's children sorted by ascending unsigned key.

#include <vector>

#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/detail/source_parser.h"

namespace dictionary::detail {

// Throws std::bad_alloc, also when a pool outgrows its 32-bit size field.
FlatTree poolParse(const std::vector<ParseNode>& items);

}  // namespace dictionary::detail
