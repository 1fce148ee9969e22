/*
 * Manages a malloc'ed byte buffer with its length and capacity. Operations that bring in text work
 * out a capacity with CapacityFor, obtain it through Reserve, and write only if Reserve succeeded.
 * Reserve is thus where growth happens and where a failed allocation empties the object. Sources
 * that point into the object's own buffer get separate handling, because growing may free or move
 * the bytes they view.
 */
#include "script/core/light_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

namespace {
constexpr std::int64_t kStep = 64;
}

LightText::LightText(LightText&& other) noexcept
    : m_length(std::exchange(other.m_length, 0)),
      m_capacity(std::exchange(other.m_capacity, 0)),
      m_text(std::exchange(other.m_text, nullptr)) {}

LightText& LightText::operator=(LightText&& other) noexcept {
  // Without this test a self-move would free the buffer and lose the text.
  if (this != &other) {
    Free();
    m_length = std::exchange(other.m_length, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_text = std::exchange(other.m_text, nullptr);
  }
  return *this;
}

// Length 62 needs 63 bytes and gets 64; length 63 needs 64 and already gets 128, so a spare byte
// remains. The -1 makes Reserve fail, which frees the text.
std::int64_t LightText::CapacityFor(std::int64_t length) {
  const std::int64_t capacity = ((length + 1) / kStep + 1) * kStep;
  return capacity > std::numeric_limits<std::int32_t>::max() ? -1 : capacity;
}

void LightText::Free() {
  std::free(m_text);
  m_text = nullptr;
  m_length = 0;
  m_capacity = 0;
}

bool LightText::Reserve(std::int64_t capacity, bool keep) {
  if (capacity < 0) {
    Free();
    return false;
  }
  if (capacity <= m_capacity) return true;
  // A failed realloc leaves the old block allocated, so the Free below is needed in both cases.
  void* grown = keep ? std::realloc(m_text, static_cast<std::size_t>(capacity))
                     : std::malloc(static_cast<std::size_t>(capacity));
  if (!grown) {
    Free();
    return false;
  }
  if (!keep) std::free(m_text);
  m_text = static_cast<char*>(grown);
  m_capacity = static_cast<std::int32_t>(capacity);
  if (!keep) {
    m_length = 0;
    m_text[0] = '\0';
  }
  return true;
}

// The buffer must already hold text.size() + 1 bytes. memmove allows source and target to overlap.
void LightText::CopyIn(std::string_view text) {
  if (!text.empty()) std::memmove(m_text, text.data(), text.size());
  m_length = static_cast<std::int32_t>(text.size());
  m_text[m_length] = '\0';
}

void LightText::Init() {
  Free();
  if (Reserve(kStep, false)) m_text[0] = '\0';
}

void LightText::InitText(std::string_view text) {
  Free();
  if (Reserve(CapacityFor(static_cast<std::int64_t>(text.size())), false)) CopyIn(text);
}

void LightText::InitCopy(const LightText& other) {
  if (this == &other) return;
  InitText(other.View());
}

void LightText::Assign(const LightText& other) {
  if (this == &other) return;
  // Grows to the other's capacity, as a copy of it would have.
  const std::int64_t wanted = std::max<std::int64_t>(other.m_capacity, CapacityFor(other.m_length));
  if (Reserve(wanted, false)) CopyIn(other.View());
}

void LightText::AssignText(std::string_view text) {
  // The text may lie inside our own buffer: keep the content while growing
  // is unnecessary then (memmove copies within it).
  const bool inside = m_text && text.data() >= m_text && text.data() < m_text + m_capacity;
  if (inside) {
    CopyIn(text);
    return;
  }
  if (Reserve(CapacityFor(static_cast<std::int64_t>(text.size())), false)) CopyIn(text);
}

void LightText::Append(const LightText& other) { AppendText(other.View()); }

void LightText::AppendText(std::string_view text) {
  const std::int64_t total = static_cast<std::int64_t>(m_length) + static_cast<std::int64_t>(text.size());
  // The text may be a part of our own buffer, which growing can move.
  const bool inside = m_text && text.data() >= m_text && text.data() < m_text + m_capacity;
  // Kept as an offset because realloc may move the block and leave text.data() dangling; the
  // source is rebuilt from the new m_text.
  const std::ptrdiff_t offset = inside ? text.data() - m_text : 0;
  const std::int32_t oldLength = m_length;
  if (!Reserve(CapacityFor(total), true)) return;
  const char* source = inside ? m_text + offset : text.data();
  if (!text.empty()) std::memmove(m_text + oldLength, source, text.size());
  m_length = static_cast<std::int32_t>(total);
  m_text[m_length] = '\0';
}

void LightText::Clear() {
  // Length 0 can mean there is no buffer, so the zero is written only when there was text.
  if (m_length != 0) {
    m_length = 0;
    m_text[0] = '\0';
  }
}

bool LightText::Overwrite(std::int32_t at, std::string_view text) {
  // The sum is taken in 64 bits so that it cannot wrap. Length and final zero stay as they are.
  if (at < 0 || static_cast<std::int64_t>(at) + static_cast<std::int64_t>(text.size()) > m_length) return false;
  if (!text.empty()) std::memmove(m_text + at, text.data(), text.size());
  return true;
}
