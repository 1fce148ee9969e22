#pragma once
// Positions (from 1) of kwxWin32's built-ins, as the group runners of the
// drawing and dialog files switch on them.

namespace script::win32::detail {

enum Win32Builtin : int {
  kWin32BuiltinsBefore = 0,
#define KWX_WIN32_BUILTIN(identifier, key, runner) identifier,
#include "script/win32/detail/win32_builtins.def"
#undef KWX_WIN32_BUILTIN
  kWin32BuiltinsEnd
};

}  // namespace script::win32::detail
