#include "script/core/call_stack.h"

void kwxCallStack::Grow() { m_frames.resize(2 * m_frames.size() + 16); }

void kwxCallStack::resize(std::size_t count) {
  if (count > m_frames.size()) m_frames.resize(count);
  for (std::size_t k = m_count; k < count; ++k) m_frames[k] = kwxCallStackItem{};
  m_count = count;
}
