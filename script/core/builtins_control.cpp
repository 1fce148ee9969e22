// Built-ins that control the run: output, error mode, exit, values' types,
// the program's folder and module, function lookup and compiling a script.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/win/files.h"
#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

namespace {

// The longest message "CompileScript*2" hands back, in bytes.
constexpr std::size_t kCompileMessageBytes = 511;

// Memory the system can still give without swapping ("MemAvailable").
std::uint64_t availablePhysicalBytes() {
  std::ifstream info("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (info >> key >> kib >> unit)
    if (key == "MemAvailable:") return kib << 10;
  return 0;
}

// Address space the process may still map: its limit (or the 47-bit user
// space of the processor) less what it has mapped.
std::uint64_t availableVirtualBytes() {
  std::uint64_t total = std::uint64_t{1} << 47;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) total = limit.rlim_cur;
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  const std::uint64_t used = pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return total > used ? total - used : 0;
}

}  // namespace

int kwxProc::Builtin_exit_1() {
  // The argument stays on the stack as the result of the run.
  kwxVariant& value = PopValue();
  PushValue(value);
  return -2;
}

int kwxProc::Builtin_OnError_1() {
  PushInt(SetErrorMode(PopInt()));
  return 0;
}

int kwxProc::Builtin_puts_1() {
  WriteMessage(PopText());
  PushInt(0);
  return 0;
}

int kwxProc::Builtin_EmptyValue_0() {
  PushValue(kwxVariant());
  return 0;
}

int kwxProc::Builtin_TypeOf_1() {
  const kwxVariant& value = PopValue();
  int type = 0;
  if (value.IsInteger()) type = 2;
  else if (value.Type() == VT_R4 || value.Type() == VT_R8) type = 3;
  else if (value.IsString()) type = 1;
  PushInt(type);
  return 0;
}

int kwxProc::Builtin_ShowTestResult_0() {
  char text[96];
  std::snprintf(text, sizeof text, "Available Phys = %d MB   Virt = %d MB",
                static_cast<int>(availablePhysicalBytes() >> 20), static_cast<int>(availableVirtualBytes() >> 20));
  WriteMessage(text);
  PushInt(0);
  return 0;
}

int kwxProc::Builtin_GetStartPath_0() {
  const std::string folder = platform::win::programFolder().string();
  PushStr(folder.empty() ? folder : folder + '\\');
  return 0;
}

int kwxProc::Builtin_GetModuleName_0() {
  PushStr(GetSourceName());
  return 0;
}

int kwxProc::Builtin_FindLocalCall_1() {
  PushInt(FindLocalFunction(PopText()));
  return 0;
}

int kwxProc::Builtin_FindGlobalCall_1() {
  PushInt(FindFunction(PopText()));
  return 0;
}

int kwxProc::Builtin_FindNativeCall_1() {
  PushInt(LookupBuiltin(PopText()));
  return 0;
}

int kwxProc::Builtin_FindCall_1() {
  PushInt(FindCall(PopText()));
  return 0;
}

int kwxProc::Builtin_CompileScript_2() {
  kwxVariant& message = PopVarRef();
  const char* name = PopText();
  std::string report;
  const int result = CompileToListing(name, report);
  // Cut to the byte limit without splitting a character.
  char cut[kCompileMessageBytes + 1];
  script::ansiFromWide(script::wideFromAnsi(report), cut, sizeof cut);
  message.InitText(cut);
  PushInt(result);
  return 0;
}
