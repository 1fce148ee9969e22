#pragma once
// kwxValueSlots: the table through which the virtual machine reads and writes
// the operands of its fused runs. Variable k's entry is at index k and points
// at the value the variable uses (its own, or the one it aliases); the
// literals of resolved pushes get entries at negative indices from -2 down,
// each pointing at the literal in its record, and -1 stays "no entry". With
// both kinds in one table, a run reads either operand the same way, without
// asking which kind it is.
//
// Entries point into the interpreter's values and into the loaded code: the
// interpreter refreshes the variables' entries when its values move, and
// clears the table whenever it loads other code.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "script/core/values.h"

class kwxValueSlots {
 public:
  kwxValueSlots() { Clear(); }
  kwxValueSlots(const kwxValueSlots&) = delete;
  kwxValueSlots& operator=(const kwxValueSlots&) = delete;

  // Where index 0 lies: Base()[k] is variable k's entry, Base()[-2 - j] the
  // entry of literal j. Valid until a variable or a literal is added.
  kwxVariant* const* Base() const { return m_base; }

  std::size_t VariableCount() const { return m_entries.size() - m_front; }
  kwxVariant*& Variable(std::size_t var) { return m_base[var]; }
  kwxVariant* Variable(std::size_t var) const { return m_base[var]; }
  // Room for one more variable, so that the following AppendVariable cannot
  // fail. Throws std::bad_alloc.
  void ReserveVariable() {
    if (m_entries.size() == m_entries.capacity()) {
      m_entries.reserve(2 * m_entries.size() + 16);
      m_base = m_entries.data() + m_front;
    }
  }
  void AppendVariable(kwxVariant* value) {
    m_entries.push_back(value);
    m_base = m_entries.data() + m_front;
  }

  // An entry for the literal of a push record; returns its index (-2, -3,
  // ...), which the record keeps in its cache. Throws std::bad_alloc.
  std::int32_t AddLiteral(kwxVariant* literal);

  // No variables and no literals.
  void Clear();

 private:
  static constexpr std::size_t kFirstFront = 16;
  // Literal j at m_front - 2 - j (the last added first), the unused place
  // of index -1 at m_front - 1, the variables from m_front on.
  std::vector<kwxVariant*> m_entries;
  std::size_t m_front = kFirstFront;
  std::size_t m_literals = 0;
  kwxVariant** m_base = nullptr;  // &m_entries[m_front], taken again whenever m_entries moves
};
