#include "script/core/value_stack.h"

#include <new>
#include <stdexcept>

bool kwxStack::Grow() {
  try {
    m_items.resize(m_items.size() + kGrowStep);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

int kwxStack::Push(const kwxVariant& value, std::int32_t ref) {
  if (static_cast<std::size_t>(m_top) == m_items.size()) {
    // The value may live in this stack (a popped item pushed back): growing
    // would move it, so copy it first.
    kwxVariant copy;
    try {
      copy = value;
    } catch (const std::bad_alloc&) {
      return 0;
    }
    if (!Grow()) return 0;
    kwxStackItem& item = m_items[static_cast<std::size_t>(m_top++)];
    item.value = std::move(copy);
    item.ref = ref;
    return 1;
  }
  kwxStackItem& item = m_items[static_cast<std::size_t>(m_top)];
  try {
    item.value.Assign(value);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  item.ref = ref;
  ++m_top;
  return 1;
}

void kwxStack::ThrowEmpty() { throw std::invalid_argument("value stack is empty"); }

void kwxStack::Reset() {
  m_items.clear();
  m_items.shrink_to_fit();
  m_top = 0;
}
