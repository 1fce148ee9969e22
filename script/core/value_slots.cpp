#include "script/core/value_slots.h"

std::int32_t kwxValueSlots::AddLiteral(kwxVariant* literal) {
  if (m_literals + 2 > m_front) {
    // No room before index -1: the front doubles, and every index stays
    // valid, since indices count from index 0's place.
    const std::size_t more = m_front;
    m_entries.insert(m_entries.begin(), more, nullptr);
    m_front += more;
    m_base = m_entries.data() + m_front;
  }
  m_entries[m_front - 2 - m_literals] = literal;
  return -2 - static_cast<std::int32_t>(m_literals++);
}

void kwxValueSlots::Clear() {
  m_entries.assign(kFirstFront, nullptr);
  m_front = kFirstFront;
  m_literals = 0;
  m_base = m_entries.data() + m_front;
}
