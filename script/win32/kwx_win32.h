#pragma once
// kwxWin32: the interpreter layer between kwxProc and the database layer. Its
// table of built-ins starts at the id base 0x100100; ids it does not own go
// down to kwxProc. The built-ins themselves are added with the drawing,
// dialog and process services; until then the table is empty and every id
// passes through.

#include <cstdint>
#include <span>

#include "script/core/interpreter.h"

class kwxWin32 : public kwxProc {
 public:
  static constexpr std::int32_t kWin32Base = 0x100100;

  static std::span<const char* const> BuiltinNames();

  void RegisterBuiltins() override;
  int CallBuiltin(int id) override;
};
