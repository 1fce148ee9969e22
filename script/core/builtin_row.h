#pragma once
// The built-ins of an interpreter class, one row each, the way Lua's luaL_Reg
// arrays list a library's functions: the key scripts call it by, its name,
// '*' and its number of arguments ("StrLen*1", written as a call site writes
// it, so a search for a call finds its row), and the member that runs it. A
// class's rows are its whole table: the row at position k (from 0) has the id
// base + k + 1, registration enters the row's key for it, and the dispatcher
// calls the row's member. Compiled scripts and the Java natives reach
// built-ins by these ids, so a row is never moved or removed; a withdrawn
// built-in leaves a retired place behind.
//
// A runner pops its arguments (exactly as many as the key says), pushes one
// result and answers the dispatcher's code. Where one switch runs several
// built-ins, their rows name that group runner instead; it is handed the
// row's position (from 1) and answers -1 for a position it has no case for.
//
// Rows are made when the program is compiled: a malformed row (no name, a name
// scripts cannot write, no argument count or one past 99, no runner) does not
// compile.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace script::detail {
// Never defined: a row or a position that calls one while being compiled
// fails to compile, and the compiler's message names the function.
void malformedBuiltinRow();
void noRowHasThisKey();
}  // namespace script::detail

// The text scripts call a built-in by: its name, '*' and its number of
// arguments ("StrLen*1"), as a call site writes it.
class BuiltinKey {
 public:
  // Longest key and its terminator.
  static constexpr std::size_t kCapacity = 32;

  // A retired place: no key.
  consteval BuiltinKey() = default;
  consteval BuiltinKey(std::string_view key) {
    const std::size_t star = key.find('*');
    const std::size_t digits = key.size() - star - 1;
    if (star == 0 || star == std::string_view::npos || digits < 1 || digits > 2 || key.size() >= kCapacity)
      script::detail::malformedBuiltinRow();
    int arity = 0;
    for (std::size_t k = 0; k < key.size(); ++k) {
      const char c = key[k];
      const bool digit = c >= '0' && c <= '9';
      if (k > star) {
        if (!digit) script::detail::malformedBuiltinRow();
        arity = arity * 10 + (c - '0');
      } else if (k < star && !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || (digit && k > 0))) {
        script::detail::malformedBuiltinRow();
      }
      m_text[k] = c;
    }
    m_nameLength = static_cast<std::uint8_t>(star);
    m_arity = static_cast<std::uint8_t>(arity);
  }

  constexpr const char* Text() const { return m_text; }
  constexpr std::string_view View() const { return m_text; }
  constexpr std::string_view Name() const { return {m_text, m_nameLength}; }
  constexpr int Arity() const { return m_arity; }
  constexpr bool Retired() const { return m_text[0] == '\0'; }

 private:
  char m_text[kCapacity] = {};
  std::uint8_t m_nameLength = 0;
  std::uint8_t m_arity = 0;
};

// One built-in of the class Owner. A runner may be a member of a base class.
template <class Owner>
struct BuiltinRow {
  using Runner = int (Owner::*)();
  using GroupRunner = int (Owner::*)(int position);

  // A row without a runner does not compile: a null runner chooses the deleted
  // constructor. (Comparing a member pointer with null is no constant
  // expression in an instrumented build, so the check cannot be a test.)
  consteval BuiltinRow(std::string_view scriptKey, Runner runner) : key(scriptKey), run(runner) {}
  consteval BuiltinRow(std::string_view scriptKey, GroupRunner runner) : key(scriptKey), runGroup(runner) {}
  BuiltinRow(std::string_view scriptKey, std::nullptr_t) = delete;
  // A place whose built-in was withdrawn: its id stays taken, no name reaches it.
  static consteval BuiltinRow Retired() { return BuiltinRow(); }

  BuiltinKey key;
  Runner run = nullptr;
  GroupRunner runGroup = nullptr;

 private:
  consteval BuiltinRow() = default;
};

// The position (from 1) of a key among a class's rows, for a group runner's
// cases; a key no row has does not compile.
template <class Owner, std::size_t kCount>
consteval int BuiltinPosition(const BuiltinRow<Owner> (&rows)[kCount], std::string_view key) {
  for (std::size_t k = 0; k < kCount; ++k)
    if (rows[k].key.View() == key) return static_cast<int>(k) + 1;
  script::detail::noRowHasThisKey();
  return 0;
}
