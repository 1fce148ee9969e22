// Between the offset form of a tree (file, compiler) and the pointer form
// (DictTree). Every offset and index of the offset form is checked here,
// once, so that a damaged file can never make a node point outside its pools.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/detail/tree_memory.h"

namespace dictionary::detail {

namespace {

// A node's count is a signed 16-bit number, so a longer child list would change its length in the
// cast.
constexpr std::uint32_t kMaxCount = std::numeric_limits<std::int16_t>::max();

template <typename T>
T* copyArray(const std::vector<T>& source) {
  T* block = allocArray<T>(source.size());
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  if (!source.empty()) std::memcpy(block, source.data(), source.size() * sizeof(T));
  return block;
}

void copyField(char (&field)[DICT_TEXT_FIELD_SIZE], const std::string& text) {
  // Longer text is cut without an error; the last byte of the field is kept for the NUL.
  const std::size_t n = std::min(text.size(), DICT_TEXT_FIELD_SIZE - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// True when first .. first + count lies within size elements.
bool inRange(std::uint32_t first, std::int16_t count, std::size_t size) {
  // The sum is made in 64 bits: in 32 bits, first 0xFFFFFFFF with count 2 would wrap to 1 and
  // pass. Callers must have ruled out a negative count, which fillNode does.
  return static_cast<std::uint64_t>(first) + static_cast<std::uint64_t>(count) <= size;
}

// Turns FlatNodes into DictNodes by recursion, replacing each offset or index with a pointer into
// the tree's pools. The pools and their counts must be in place before it runs, because every
// check compares against them.
class Builder {
 public:
  explicit Builder(DictTree& tree) : m_tree(tree) {}

  // Children are written into nodes that already sit in the tree, so a
  // failure part-way leaves a tree Dict_FreeTree can still walk.
  void fillChildren(DictNode& parent, const std::vector<FlatNode>& children, int depth) {
    // This matters for the root list, whose length has no stored count to match; for nested datums
    // fillNode has already compared the two.
    if (children.size() > kMaxCount) throw DamagedTree{"too many children"};
    parent.type = DICT_DATUM;
    parent.count = static_cast<std::int16_t>(children.size());
    if (children.empty()) return;
    parent.value.child = allocArray<DictNode>(children.size());
    // Top-level items are at depth 1, the same numbering the parser uses against kMaxNesting.
    for (std::size_t i = 0; i < children.size(); ++i) fillNode(parent.value.child[i], children[i], depth + 1);
  }

 private:
  void fillNode(DictNode& out, const FlatNode& in, int depth) {
    if (depth > kMaxNesting) throw DamagedTree{"nesting too deep"};
    // With an empty pool every offset fails here, so a tree that has nodes needs at least one byte
    // of pool.
    if (in.nameOffset >= m_tree.poolSize) throw DamagedTree{"name offset outside the string pool"};
    if (in.count < 0) throw DamagedTree{"negative count"};
    out.key = in.key;
    out.name = m_tree.pool + in.nameOffset;
    if (in.type == DICT_DATUM) {
      // The child count is stored twice, as count and as the length of children; a disagreement is
      // rejected rather than one of them being chosen.
      if (in.children.size() != static_cast<std::size_t>(in.count)) throw DamagedTree{"child count"};
      fillChildren(out, in.children, depth);
      return;
    }
    out.type = in.type;
    out.count = in.count;
    if (in.count == 0) return;
    // The meaning of the value word depends on the count. For int4, count 1 and word 7 is the
    // number 7 itself, while count 3 and word 7 means elements 7 to 9 of the longs pool.
    if (in.count == 1)
      fillSingle(out, in.value);
    else
      fillList(out, in.value);
  }

  void fillSingle(DictNode& out, std::uint32_t word) {
    switch (out.type) {
      case DICT_BYTE:
      case DICT_UBYTE:
        out.value.u8 = static_cast<std::uint8_t>(word);
        return;
      case DICT_INT2:
      case DICT_UINT2:
        out.value.u16 = static_cast<std::uint16_t>(word);
        return;
      case DICT_REAL4:
        // The word carries the float's bit pattern, not a number to convert: 0x3F800000 becomes
        // 1.0.
        out.value.f32 = std::bit_cast<float>(word);
        return;
      case DICT_REAL8:
        // A real8 does not fit in the word, so even a single one is an index into the doubles
        // pool.
        if (word >= m_tree.doubleCount) throw DamagedTree{"double index"};
        out.value.real8 = m_tree.doubles + word;
        return;
      case DICT_STRING:
        if (word >= m_tree.poolSize) throw DamagedTree{"string offset"};
        out.value.text = m_tree.pool + word;
        return;
      default:  // 32-bit types, and the raw word of a node without a usable type
        out.value.u32 = word;
        return;
    }
  }

  void fillList(DictNode& out, std::uint32_t first) {
    const std::int16_t n = out.count;
    switch (out.type) {
      case DICT_BYTE:
      case DICT_UBYTE:
        // Ranges count elements, not bytes. In a pool of 5, first 3 with count 2 ends at 5 and
        // passes; first 4 would end at 6 and throws.
        if (!inRange(first, n, m_tree.byteCount)) throw DamagedTree{"byte array range"};
        out.value.bytes = m_tree.bytes + first;
        return;
      case DICT_INT2:
      case DICT_UINT2:
        if (!inRange(first, n, m_tree.shortCount)) throw DamagedTree{"16-bit array range"};
        out.value.shorts = m_tree.shorts + first;
        return;
      case DICT_INT4:
      case DICT_UINT4:
      case DICT_IDCODE:
        if (!inRange(first, n, m_tree.longCount)) throw DamagedTree{"32-bit array range"};
        out.value.longs = m_tree.longs + first;
        return;
      case DICT_REAL4:
        if (!inRange(first, n, m_tree.floatCount)) throw DamagedTree{"float array range"};
        out.value.floats = m_tree.floats + first;
        return;
      case DICT_REAL8:
        if (!inRange(first, n, m_tree.doubleCount)) throw DamagedTree{"double array range"};
        out.value.real8 = m_tree.doubles + first;
        return;
      case DICT_STRING:
        if (!inRange(first, n, m_tree.stringCount)) throw DamagedTree{"string table range"};
        // The range covers the table of pointers; the texts behind them were checked when
        // materialise filled that table.
        out.value.texts = m_tree.strings + first;
        return;
      default:  // a list of an unusable type has nothing to point to
        out.value.child = nullptr;
        return;
    }
  }

  DictTree& m_tree;
};

}  // namespace

// Builds the pointer form from pools outward: text pool, string table into it, numeric pools, then
// the nodes that point into all of them. Bad offsets throw DamagedTree and failed allocations
// throw bad_alloc. The caller owns the returned tree and frees it with Dict_FreeTree.
DictTree* materialise(const FlatTree& flat) {
  // Every text offset is checked to lie in the pool; a pool that ends in a
  // NUL then guarantees every such text ends inside it too.
  if (!flat.pool.empty() && flat.pool.back() != 0) throw DamagedTree{"string pool not terminated"};
  // poolSize has 32 bits; a larger pool would have its size cut, and offsets would be checked
  // against the wrong limit.
  if (flat.pool.size() > std::numeric_limits<std::uint32_t>::max()) throw std::bad_alloc();

  TreePtr tree(static_cast<DictTree*>(allocZeroed(sizeof(DictTree))));
  // The root's key stays 0 from the zero fill, and Dict_FreeTree depends on that: it refuses a
  // tree whose root key is anything else.
  tree->root.type = DICT_DATUM;
  copyField(tree->title, flat.title);
  copyField(tree->folder, flat.folder);

  tree->pool = copyArray(flat.pool);
  tree->poolSize = static_cast<std::uint32_t>(flat.pool.size());
  tree->strings = allocArray<const char*>(flat.strings.size());
  tree->stringCount = static_cast<std::uint32_t>(flat.strings.size());
  for (std::size_t i = 0; i < flat.strings.size(); ++i) {
    if (flat.strings[i] >= tree->poolSize) throw DamagedTree{"string table offset"};
    tree->strings[i] = tree->pool + flat.strings[i];
  }
  tree->bytes = copyArray(flat.bytes);
  tree->byteCount = static_cast<std::uint32_t>(flat.bytes.size());
  tree->shorts = copyArray(flat.shorts);
  tree->shortCount = static_cast<std::uint32_t>(flat.shorts.size());
  tree->longs = copyArray(flat.longs);
  tree->longCount = static_cast<std::uint32_t>(flat.longs.size());
  tree->floats = copyArray(flat.floats);
  tree->floatCount = static_cast<std::uint32_t>(flat.floats.size());
  tree->doubles = copyArray(flat.doubles);
  tree->doubleCount = static_cast<std::uint32_t>(flat.doubles.size());

  // Must come last, since Builder reads the pool pointers and counts set above.
  Builder(*tree).fillChildren(tree->root, flat.roots, 0);
  return tree.release();
}

namespace {

// The reverse of Builder: walks the DictNodes and turns their pointers back into offsets and
// indices. These stay valid in the FlatTree because flatten copies every pool whole and in order.
class Flattener {
 public:
  explicit Flattener(const DictTree& tree) : m_tree(tree) {}

  void nodes(const DictNode& parent, std::vector<FlatNode>& out, int depth) {
    // Nested nodes with a negative count are rejected in node before they get here, so a negative
    // count can come from the root alone and gives an empty list.
    if (parent.count <= 0) return;
    if (!parent.value.child) throw DamagedTree{"datum without children"};
    // Sized once before the recursion, so the references handed to node are not moved by a growing
    // vector.
    out.resize(static_cast<std::size_t>(parent.count));
    for (int i = 0; i < parent.count; ++i) node(parent.value.child[i], out[static_cast<std::size_t>(i)], depth + 1);
  }

 private:
  // Position of p among count elements of size bytes from base, or a throw.
  static std::uint32_t indexIn(const void* p, const void* base, std::size_t count, std::size_t size,
                               std::size_t elements = 1) {
    // Compared as integers, because ordering or subtracting pointers into different blocks is not
    // defined in C++.
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const auto begin = reinterpret_cast<std::uintptr_t>(base);
    // The pointer must also sit on an element boundary: with base 1000 and size 4, 1012 is index
    // 3, but 1010 leaves a remainder of 2 and throws.
    if (!p || !base || at < begin || (at - begin) % size != 0) throw DamagedTree{"pointer outside its pool"};
    const std::size_t index = (at - begin) / size;
    // index >= count is tested first so that count - index cannot wrap. With count 5 and index 3,
    // a run of 2 passes and a run of 3 throws.
    if (index >= count || elements > count - index) throw DamagedTree{"pointer outside its pool"};
    return static_cast<std::uint32_t>(index);
  }

  std::uint32_t poolOffset(const char* text) const { return indexIn(text, m_tree.pool, m_tree.poolSize, 1); }

  void node(const DictNode& in, FlatNode& out, int depth) {
    if (depth > kMaxNesting) throw DamagedTree{"nesting too deep"};
    out.type = in.type;
    out.count = in.count;
    out.key = in.key;
    // A null name throws here, so each node needs a name inside the pool, even if it is an empty
    // one.
    out.nameOffset = poolOffset(in.name);
    if (in.count < 0) throw DamagedTree{"negative count"};
    if (in.type == DICT_DATUM) {
      nodes(in, out.children, depth);
      return;
    }
    if (in.count == 1)
      out.value = singleWord(in);
    else if (in.count > 1)
      out.value = listIndex(in);
  }

  // Must mirror fillSingle case by case, or a tree would not survive the round trip.
  std::uint32_t singleWord(const DictNode& in) const {
    switch (in.type) {
      case DICT_BYTE:
      case DICT_UBYTE:
        return in.value.u8;
      case DICT_INT2:
      case DICT_UINT2:
        return in.value.u16;
      case DICT_REAL4:
        return std::bit_cast<std::uint32_t>(in.value.f32);
      case DICT_REAL8:
        return indexIn(in.value.real8, m_tree.doubles, m_tree.doubleCount, sizeof(double));
      case DICT_STRING:
        return poolOffset(in.value.text);
      default:
        return in.value.u32;
    }
  }

  // Gives the index of the first element, after checking that the whole run of n lies in its pool.
  std::uint32_t listIndex(const DictNode& in) const {
    const auto n = static_cast<std::size_t>(in.count);
    switch (in.type) {
      case DICT_BYTE:
      case DICT_UBYTE:
        return indexIn(in.value.bytes, m_tree.bytes, m_tree.byteCount, 1, n);
      case DICT_INT2:
      case DICT_UINT2:
        return indexIn(in.value.shorts, m_tree.shorts, m_tree.shortCount, 2, n);
      case DICT_INT4:
      case DICT_UINT4:
      case DICT_IDCODE:
        return indexIn(in.value.longs, m_tree.longs, m_tree.longCount, 4, n);
      case DICT_REAL4:
        return indexIn(in.value.floats, m_tree.floats, m_tree.floatCount, sizeof(float), n);
      case DICT_REAL8:
        return indexIn(in.value.real8, m_tree.doubles, m_tree.doubleCount, sizeof(double), n);
      case DICT_STRING:
        // Measured in the string table, not the text pool; flatten converts the table's own
        // entries.
        return indexIn(in.value.texts, m_tree.strings, m_tree.stringCount, sizeof(const char*), n);
      default:
        return 0;
    }
  }

  const DictTree& m_tree;
};

}  // namespace

FlatTree flatten(const DictTree& tree) {
  FlatTree flat;
  // strnlen stops at the field's size, so a field filled to its last byte without a NUL is not
  // read past its end.
  flat.title.assign(tree.title, strnlen(tree.title, DICT_TEXT_FIELD_SIZE));
  flat.folder.assign(tree.folder, strnlen(tree.folder, DICT_TEXT_FIELD_SIZE));
  if (tree.poolSize > 0) flat.pool.assign(tree.pool, tree.pool + tree.poolSize);
  flat.strings.reserve(tree.stringCount);
  for (std::uint32_t i = 0; i < tree.stringCount; ++i) {
    const auto at = reinterpret_cast<std::uintptr_t>(tree.strings[i]);
    const auto begin = reinterpret_cast<std::uintptr_t>(tree.pool);
    // Each entry becomes an offset at the same position in the new table, which keeps the indices
    // from listIndex right. A null entry throws.
    if (!tree.strings[i] || at < begin || at - begin >= tree.poolSize) throw DamagedTree{"string table entry"};
    flat.strings.push_back(static_cast<std::uint32_t>(at - begin));
  }
  if (tree.byteCount) flat.bytes.assign(tree.bytes, tree.bytes + tree.byteCount);
  if (tree.shortCount) flat.shorts.assign(tree.shorts, tree.shorts + tree.shortCount);
  if (tree.longCount) flat.longs.assign(tree.longs, tree.longs + tree.longCount);
  if (tree.floatCount) flat.floats.assign(tree.floats, tree.floats + tree.floatCount);
  if (tree.doubleCount) flat.doubles.assign(tree.doubles, tree.doubles + tree.doubleCount);
  Flattener(tree).nodes(tree.root, flat.roots, 0);
  return flat;
}

}  // namespace dictionary::detail
