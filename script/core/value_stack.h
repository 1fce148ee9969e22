#pragma once
// kwxStack: the interpreter's value stack. Items above the top keep their
// values until a later push overwrites them, so a popped item (and the text it
// holds) stays readable for the rest of the built-in call that popped it.

#include <cstdint>
#include <vector>

#include "script/core/values.h"

struct kwxStackItem {
  kwxVariant value;
  // Index in the interpreter's values of the variable whose value was pushed
  // (a by-reference argument), or -1 for a plain value.
  std::int32_t ref = -1;
};

class kwxStack {
 public:
  static constexpr std::int32_t kGrowStep = 128;

  // Copies the value onto the top. Returns 1, or 0 when the stack could not
  // grow (nothing pushed).
  int Push(const kwxVariant& value, std::int32_t ref = -1);
  // Makes room for one more item and returns it, or null when the stack could
  // not grow. The caller fills the value and the reference in place.
  kwxStackItem* PushSlot() {
    if (static_cast<std::size_t>(m_top) == m_items.size() && !Grow()) return nullptr;
    kwxStackItem& item = m_items[static_cast<std::size_t>(m_top++)];
    item.ref = -1;
    return &item;
  }
  // Removes the top item and returns it (valid until pushed over). Throws
  // std::invalid_argument below the bottom.
  kwxStackItem& Pop() {
    if (m_top <= 0) ThrowEmpty();
    return m_items[static_cast<std::size_t>(--m_top)];
  }
  // Removes the top item without looking at it.
  void Drop() {
    if (m_top > 0) --m_top;
  }
  // Removes the items above the first count (their values stay until pushed
  // over, as after pops).
  void Truncate(std::int32_t count) {
    if (count >= 0 && count < m_top) m_top = count;
  }

  std::int32_t Count() const { return m_top; }
  bool IsEmpty() const { return m_top == 0; }
  // Item i counted from the bottom (0) up to Count() - 1.
  kwxStackItem& At(std::int32_t i) { return m_items[static_cast<std::size_t>(i)]; }
  const kwxStackItem& At(std::int32_t i) const { return m_items[static_cast<std::size_t>(i)]; }
  // The top item of a stack that is not empty.
  kwxStackItem& Top() { return At(m_top - 1); }
  // Capacity in items (grows in steps of kGrowStep, never shrinks until Reset).
  std::int32_t Capacity() const { return static_cast<std::int32_t>(m_items.size()); }
  // Empties the stack and releases its items.
  void Reset();

  // For the virtual machine, which keeps the top in a register while it runs
  // and writes it back before anything else looks at the stack: the items,
  // the count in use (at most the capacity), and one more growth step (false
  // when memory runs out).
  kwxStackItem* Data() { return m_items.data(); }
  void SetCount(std::int32_t count) { m_top = count; }
  bool Grow();

 private:
  [[noreturn]] static void ThrowEmpty();

  std::vector<kwxStackItem> m_items;
  std::int32_t m_top = 0;
};
