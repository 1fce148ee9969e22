#pragma once
// The tag list of the OpenStreetMap element being parsed: key/value pairs of
// UTF-8 text in insertion order, looked up by key in that order while the
// list is short, else through a sorted copy that is built on the first
// lookup after a change. The text pool and the entry arrays are reused from
// element to element and only grow.

#include <cstdint>
#include <string_view>
#include <vector>

class OsmTagList {
 public:
  // Entries grow by this many at first, then by doubling.
  static constexpr std::size_t kEntryStep = 256;
  static constexpr std::size_t kPoolStep = 256;
  // Lists up to this long are searched in insertion order.
  static constexpr std::size_t kSearchedInOrder = 16;

  // Adds the pair (a missing value is stored as the empty text); false when
  // memory ran out (nothing stored then).
  bool Add(std::string_view key, std::string_view value);
  // The value of an entry whose key equals key byte for byte, else fallback.
  // Of two entries with the same key either may be found.
  const char* Find(std::string_view key, const char* fallback = nullptr) const;
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  // The i-th entry in insertion order; null past the end.
  const char* KeyAt(std::size_t i) const;
  const char* ValueAt(std::size_t i) const;
  std::size_t Count() const { return m_entries.size(); }
  // Empties the list for the next element (keeps the memory).
  void Clear();

  std::size_t EntryCapacity() const { return m_entries.capacity(); }
  std::size_t PoolCapacity() const { return m_pool.capacity(); }

 private:
  struct Entry {
    std::uint32_t key;    // offset of the key in the pool; the value follows its zero
    std::uint32_t value;  // offset of the value
  };
  const char* text(std::uint32_t offset) const { return m_pool.data() + offset; }
  // The key without measuring it: its value starts right after its zero.
  std::string_view keyOf(const Entry& e) const { return {text(e.key), e.value - e.key - 1}; }
  void sortIfNeeded() const;
  // One of 64 bits for a key, from its first and last byte and its length:
  // most keys an element is asked for are not there, and their bit tells so
  // without a search.
  static std::uint64_t keyBit(std::string_view key) {
    if (key.empty()) return 1;
    const unsigned mix = static_cast<unsigned char>(key.front()) * 7u + static_cast<unsigned char>(key.back()) * 3u +
                         static_cast<unsigned>(key.size());
    return std::uint64_t{1} << (mix & 63u);
  }

  std::vector<char> m_pool;
  std::vector<Entry> m_entries;
  mutable std::vector<Entry> m_sorted;
  mutable bool m_isSorted = false;
  std::uint64_t m_keyBits = 0;  // the bits of the keys present
};
