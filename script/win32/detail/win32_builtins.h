#pragma once
// Positions (from 1) of kwxWin32's built-ins, as the dispatchers of the
// drawing, dialog and other files switch on them.

namespace script::win32::detail {

enum Win32Builtin : int {
  kWin32BuiltinsBefore = 0,
#define KWX_WIN32_BUILTIN(identifier, name) identifier,
#include "script/win32/detail/win32_builtins.def"
#undef KWX_WIN32_BUILTIN
  kWin32BuiltinsEnd
};

}  // namespace script::win32::detail
