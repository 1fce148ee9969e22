/*
 * Keeps equal-sized items in one growable heap block and builds NUL-terminated text on top of it.
 * Data enters through Append, which enlarges the block when needed, copies or zero-fills the new
 * items and raises the count. Growth and clearing go through the virtual Reallocate and Release.
 * The text methods count the NUL as an item, so joining two texts means dropping the first NUL
 * before Append writes the next. Addresses handed out hold only until the next growth or Clear.
 */
#include "kwlib/array/c_struct.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

cStruct::cStruct(std::uint32_t itemSize, std::uint32_t step) : m_itemSize(itemSize), m_step(step) {}

// Frees directly, because a virtual call made here would no longer reach a derived class's
// Release.
cStruct::~cStruct() {
  std::free(m_data);
  m_count = m_capacity = 0;
}

void cStruct::Clear() {
  Release(m_data);
  m_data = nullptr;
  m_count = m_capacity = m_reallocCount = 0;
}

void* cStruct::Allocate(std::size_t size) { return std::malloc(size); }
void* cStruct::Reallocate(void* block, std::size_t size) { return std::realloc(block, size); }
void cStruct::Release(void* block) { std::free(block); }

void* cStruct::Append(std::uint32_t n, const void* source, std::uint32_t* outIndex) {
  const std::uint64_t needed = std::uint64_t(m_count) + n;
  if (needed > m_capacity) {
    // Grows by the step or by n, whichever is larger: capacity 256 with step 256 becomes 512 for
    // 10 more items and 656 for 400.
    const std::uint64_t capacity = std::uint64_t(m_capacity) + std::max(n, m_step);
    const std::uint64_t bytes = capacity * m_itemSize;
    void* block = capacity > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu
                      ? nullptr
                      : Reallocate(m_data, std::max<std::size_t>(static_cast<std::size_t>(bytes), 1));
    // A failed reallocation leaves the old block allocated, so Clear has to release it; the
    // earlier contents are lost.
    if (!block) {
      Clear();
      return nullptr;
    }
    ++m_reallocCount;
    m_data = block;
    m_capacity = static_cast<std::uint32_t>(capacity);
  }
  if (outIndex) *outIndex = m_count;
  auto* first = static_cast<std::uint8_t*>(m_data) + std::size_t(m_count) * m_itemSize;
  const std::size_t bytes = std::size_t(n) * m_itemSize;
  if (source) std::memmove(first, source, bytes);
  else std::memset(first, 0, bytes);
  m_count += n;
  return first;
}

void* cStruct::SetCount(std::int32_t n, bool release) {
  // A negative n empties the buffer but keeps the storage even with release set, since only n = 0
  // reaches Clear.
  if (n <= 0) m_count = 0;
  else if (static_cast<std::uint32_t>(n) < m_count) m_count = static_cast<std::uint32_t>(n);
  if (n == 0 && release) Clear();
  return m_data;
}

void cStruct::Truncate(std::int32_t n) {
  SetCount(n, false);
  if (m_count == 0) Clear();
}

void* cStruct::GetData(std::uint32_t* outCount, std::uint32_t* outBytes) const {
  if (outCount) *outCount = m_count;
  if (outBytes) *outBytes = m_count * m_itemSize;
  return m_data;
}

void* cStruct::Reset(std::uint32_t n, const void* source) {
  Clear();
  return Append(n, source);
}

cStr::cStr() : cStruct(1, 256) {}

const char* cStr::Text() const { return m_count ? static_cast<const char*>(m_data) : ""; }

char* cStr::SetText(const char* text) {
  Clear();
  if (!text) return nullptr;
  return static_cast<char*>(Append(static_cast<std::uint32_t>(std::strlen(text)) + 1, text));
}

char* cStr::AppendText(const char* text, bool join) {
  if (!text) text = "";
  // Looks at the last stored byte, so a buffer that does not end in a NUL loses nothing.
  if (join && m_count > 0 && static_cast<const char*>(m_data)[m_count - 1] == 0) --m_count;
  Append(static_cast<std::uint32_t>(std::strlen(text)) + 1, text);
  return static_cast<char*>(m_data);
}

char* cStr::AddSlash() {
  const char* text = Text();
  const std::size_t length = std::strlen(text);
  // An empty text gets no separator, so an empty path does not turn into a root path.
  if (length > 0 && text[length - 1] != '\\' && text[length - 1] != '/') AppendText("\\", true);
  return static_cast<char*>(m_data);
}

void cStr::RemoveSlash() {
  char* text = static_cast<char*>(m_data);
  const std::size_t length = m_count ? std::strlen(text) : 0;
  if (length == 0 || (text[length - 1] != '\\' && text[length - 1] != '/')) return;
  // The NUL moves down with the text, so a later append joins cleanly.
  text[length - 1] = 0;
  // For "ab\" the length is 3 and the old count 4; the new count 3 covers "ab" and its NUL.
  m_count = static_cast<std::uint32_t>(length);
}
