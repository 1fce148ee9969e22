#include "script/core/call_stack.h"

#include <algorithm>

#include <string>

kwxCallDepthExceeded::kwxCallDepthExceeded()
    : std::runtime_error("too deep recursion: more than " + std::to_string(kwxCallStack::kMaxDepth) + " nested calls") {}

// The limit is met when the storage would grow past it, so the push itself
// costs no test.
void kwxCallStack::Grow() {
  if (m_capacity >= kMaxDepth) throw kwxCallDepthExceeded();
  Reserve(std::min(2 * m_capacity + 16, kMaxDepth));
}

void kwxCallStack::Reserve(std::size_t capacity) {
  if (capacity <= m_capacity) return;
  auto frames = std::make_unique<kwxCallStackItem[]>(capacity);
  std::copy(m_frames.get(), m_frames.get() + m_count, frames.get());
  m_frames = std::move(frames);
  m_capacity = capacity;
}

void kwxCallStack::resize(std::size_t count) {
  if (count > kMaxDepth) throw kwxCallDepthExceeded();
  Reserve(count);
  for (std::size_t k = m_count; k < count; ++k) m_frames[k] = kwxCallStackItem{};
  m_count = count;
}
