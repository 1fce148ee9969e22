#include "script/win32/kwx_win32.h"

std::span<const char* const> kwxWin32::BuiltinNames() { return {}; }

void kwxWin32::RegisterBuiltins() {
  kwxProc::RegisterBuiltins();
  RegisterTable(kWin32Base, BuiltinNames());
}

int kwxWin32::CallBuiltin(int id) { return kwxProc::CallBuiltin(id); }
