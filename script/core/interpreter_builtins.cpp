// The dispatcher of kwxProc's own built-ins: one member per table entry,
// called through a table generated from the same list as the names, so the
// ids and the members cannot drift apart.

#include <iterator>

#include "script/core/interpreter.h"

int kwxProc::RunBaseBuiltin(int id) {
  using Member = int (kwxProc::*)();
  static constexpr Member kMembers[] = {
#define KWX_BASE_BUILTIN(identifier, name) &kwxProc::Builtin_##identifier,
#include "script/core/base_builtins.def"
#undef KWX_BASE_BUILTIN
  };
  static_assert(std::size(kMembers) == static_cast<std::size_t>(kwxBaseBuiltin::Count));
  return (this->*kMembers[id - kBuiltinBase - 1])();
}
