#pragma once
// A dictionary tree with offsets and indices in place of pointers: the form
// both the compiled file and the compiler produce, and from which the pointer
// tree is built in one place (materialise), where every offset is checked.

#include <cstdint>
#include <string>
#include <vector>

#include "support/dictionary/dict_tree.h"

namespace dictionary::detail {

struct FlatNode {
  std::int16_t type = 0;
  std::int16_t count = 0;
  std::uint32_t key = 0;
  std::uint32_t nameOffset = 0;  // in the string pool
  // Count 1: the value word of byte, 16-bit, 32-bit, float and idcode types,
  // the pool offset of a string, the double index of a real8. Count 2 or more:
  // the index of the first element in the type's array (byte offset for the
  // byte array, entry of the string-pointer table for strings). Unused for datums.
  std::uint32_t value = 0;
  std::vector<FlatNode> children;  // datum only: count children
};

struct FlatTree {
  std::string title;
  std::string folder;
  std::vector<char> pool;
  std::vector<std::uint32_t> strings;  // pool offsets
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> shorts;
  std::vector<std::uint32_t> longs;
  std::vector<float> floats;
  std::vector<double> doubles;
  std::vector<FlatNode> roots;
};

// Thrown by materialise for an offset, index, count or type out of range.
struct DamagedTree {
  const char* what;
};

// Builds the pointer tree on the process heap. Throws DamagedTree (nothing
// left allocated) or std::bad_alloc.
DictTree* materialise(const FlatTree& flat);

// The flat form of a pointer tree, for writing. Throws DamagedTree when a
// node points outside the tree's own pools.
FlatTree flatten(const DictTree& tree);

// Deepest nesting of items that the compiler, the reader and the writer
// accept: real dictionaries nest a handful of levels, and the recursive walks
// must not exhaust the stack on a crafted file or source.
inline constexpr int kMaxNesting = 200;

}  // namespace dictionary::detail
