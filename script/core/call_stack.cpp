#include "script/core/call_stack.h"

#include <algorithm>

void kwxCallStack::Grow() { Reserve(2 * m_capacity + 16); }

void kwxCallStack::Reserve(std::size_t capacity) {
  if (capacity <= m_capacity) return;
  auto frames = std::make_unique<kwxCallStackItem[]>(capacity);
  std::copy(m_frames.get(), m_frames.get() + m_count, frames.get());
  m_frames = std::move(frames);
  m_capacity = capacity;
}

void kwxCallStack::resize(std::size_t count) {
  Reserve(count);
  for (std::size_t k = m_count; k < count; ++k) m_frames[k] = kwxCallStackItem{};
  m_count = count;
}
