#include "import/osm/osm_tag_list.h"

#include <algorithm>
#include <cstring>
#include <new>

bool OsmTagList::Add(std::string_view key, std::string_view value) {
  const std::size_t needed = key.size() + value.size() + 2;
  try {
    // A step at first, then as many again as the list holds: steps of a
    // fixed size copied the whole list at each, quadratic in an element's
    // tags (a million tags on one node took a minute).
    if (m_entries.size() == m_entries.capacity())
      m_entries.reserve(std::max(m_entries.capacity() + kEntryStep, 2 * m_entries.capacity()));
    // Grow in whole steps until key and value fit: one step can be less than
    // one long tag needs.
    std::size_t capacity = m_pool.capacity();
    while (capacity - m_pool.size() < needed) capacity += (m_pool.size() / kPoolStep + 1) * kPoolStep;
    m_pool.reserve(capacity);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const auto keyAt = static_cast<std::uint32_t>(m_pool.size());
  m_pool.insert(m_pool.end(), key.begin(), key.end());
  m_pool.push_back('\0');
  const auto valueAt = static_cast<std::uint32_t>(m_pool.size());
  m_pool.insert(m_pool.end(), value.begin(), value.end());
  m_pool.push_back('\0');
  m_entries.push_back({keyAt, valueAt});
  m_keyBits |= keyBit(key);
  m_isSorted = false;
  return true;
}

void OsmTagList::sortIfNeeded() const {
  if (m_isSorted) return;
  m_sorted = m_entries;
  std::sort(m_sorted.begin(), m_sorted.end(),
            [this](const Entry& a, const Entry& b) { return std::strcmp(text(a.key), text(b.key)) < 0; });
  m_isSorted = true;
}

const char* OsmTagList::Find(std::string_view key, const char* fallback) const {
  if (!(m_keyBits & keyBit(key))) return fallback;
  // An element has a few tags: they are looked at in order without a sorted
  // copy. The sort of that many entries keeps equal keys in their order, so
  // the entry found is the same either way.
  if (m_entries.size() <= kSearchedInOrder) {
    for (const Entry& e : m_entries)
      if (keyOf(e) == key) return text(e.value);
    return fallback;
  }
  sortIfNeeded();
  const auto at = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                                   [this](const Entry& e, std::string_view k) { return keyOf(e) < k; });
  if (at == m_sorted.end() || keyOf(*at) != key) return fallback;
  return text(at->value);
}

const char* OsmTagList::KeyAt(std::size_t i) const { return i < m_entries.size() ? text(m_entries[i].key) : nullptr; }

const char* OsmTagList::ValueAt(std::size_t i) const {
  return i < m_entries.size() ? text(m_entries[i].value) : nullptr;
}

void OsmTagList::Clear() {
  m_entries.clear();
  m_pool.clear();
  m_sorted.clear();
  m_isSorted = false;
  m_keyBits = 0;
}
