#include "support/dictionary/detail/pooling.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>
#include <string>
#include <unordered_map>

namespace dictionary::detail {

namespace {

constexpr std::size_t kMaxIndex = std::numeric_limits<std::uint32_t>::max();

class Pooler {
 public:
  explicit Pooler(FlatTree& flat) : m_flat(flat) {}

  // Depth-first in source order, so the pool and the arrays are laid out the
  // same on every run; the children are sorted afterwards.
  void moveAll(const std::vector<ParseNode>& items, std::vector<FlatNode>& out) {
    out.resize(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) move(items[i], out[i]);
    std::sort(out.begin(), out.end(), [](const FlatNode& a, const FlatNode& b) { return a.key < b.key; });
  }

 private:
  std::uint32_t intern(const std::string& text) {
    if (const auto found = m_interned.find(text); found != m_interned.end()) return found->second;
    const std::size_t offset = m_flat.pool.size();
    if (text.size() + 1 > kMaxIndex - offset) throw std::bad_alloc();
    m_flat.pool.insert(m_flat.pool.end(), text.begin(), text.end());
    m_flat.pool.push_back(0);
    m_interned.emplace(text, static_cast<std::uint32_t>(offset));
    return static_cast<std::uint32_t>(offset);
  }

  template <typename T>
  static std::uint32_t nextIndex(const std::vector<T>& array, std::size_t adding) {
    if (adding > kMaxIndex - array.size()) throw std::bad_alloc();
    return static_cast<std::uint32_t>(array.size());
  }

  void move(const ParseNode& in, FlatNode& out) {
    out.type = in.type;
    out.count = static_cast<std::int16_t>(in.count());
    out.key = in.key;
    out.nameOffset = intern(in.name);
    const bool single = in.count() == 1;
    switch (in.type) {
      case DICT_DATUM:
        moveAll(in.children, out.children);
        return;
      case DICT_STRING:
        if (single) {
          out.value = intern(in.texts[0]);
          return;
        }
        out.value = nextIndex(m_flat.strings, in.texts.size());
        for (const std::string& text : in.texts) m_flat.strings.push_back(intern(text));
        return;
      case DICT_REAL8:
        out.value = nextIndex(m_flat.doubles, in.reals.size());
        m_flat.doubles.insert(m_flat.doubles.end(), in.reals.begin(), in.reals.end());
        return;
      default:
        break;
    }
    if (single) {
      out.value = in.words[0];
      return;
    }
    if (in.words.empty()) return;
    switch (in.type) {
      case DICT_BYTE:
      case DICT_UBYTE:
        out.value = nextIndex(m_flat.bytes, in.words.size());
        for (std::uint32_t w : in.words) m_flat.bytes.push_back(static_cast<std::uint8_t>(w));
        return;
      case DICT_INT2:
      case DICT_UINT2:
        out.value = nextIndex(m_flat.shorts, in.words.size());
        for (std::uint32_t w : in.words) m_flat.shorts.push_back(static_cast<std::uint16_t>(w));
        return;
      case DICT_REAL4:
        out.value = nextIndex(m_flat.floats, in.words.size());
        for (std::uint32_t w : in.words) m_flat.floats.push_back(std::bit_cast<float>(w));
        return;
      default:  // int4, uint4, idcode
        out.value = nextIndex(m_flat.longs, in.words.size());
        m_flat.longs.insert(m_flat.longs.end(), in.words.begin(), in.words.end());
        return;
    }
  }

  FlatTree& m_flat;
  std::unordered_map<std::string, std::uint32_t> m_interned;
};

}  // namespace

FlatTree poolParse(const std::vector<ParseNode>& items) {
  FlatTree flat;
  Pooler(flat).moveAll(items, flat.roots);
  return flat;
}

}  // namespace dictionary::detail
