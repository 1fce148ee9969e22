// Arbitrary formats and input for "printf*2", "StrScan*3" and "fscanf*3":
// the first byte picks the value printf formats (integer, real, text), the
// rest is the format, a zero byte, and the text to scan. Every call must
// answer with a bounded text or a flag, never reach past its buffers.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

namespace {

kwxProc& fuzzProc() {
  static kwxProc* const proc = [] {
    auto* created = new kwxProc();
    created->ResetProgram();
    created->SetErrorMode(0);
    created->SetVariable("v", kwxVariant());
    return created;
  }();
  return *proc;
}

kwxVariant textOf(std::string_view bytes) {
  kwxVariant v;
  v.InitWideText(script::wideFromFileText(bytes));
  return v;
}

void pushVariable(kwxProc& proc) {
  const int number = proc.FindVariable("v");
  const int value = proc.Variables()[static_cast<std::size_t>(number)].valueIndex;
  proc.ValueStack().Push(*proc.VariableValue("v"), value);
}

// Calls a built-in with its arguments on the stack; exactly its one result
// must be there afterwards. Answers the result as an integer.
int call(kwxProc& proc, const char* name) {
  if (proc.CallBuiltin(proc.LookupBuiltin(name)) != 0 || proc.ValueStack().Count() != 1) std::abort();
  const kwxVariant& result = proc.ValueStack().Top().value;
  if (result.IsString() && result.TextLength() > kwxProc::kMaxResultChars) std::abort();
  const int answer = result.ToInt();
  proc.ValueStack().Drop();
  return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kwxProc& proc = fuzzProc();
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t cut = rest.find('\0');
  const std::string_view format = rest.substr(0, cut);
  const std::string_view input = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);

  kwxVariant value;
  switch (data[0] % 3) {
    case 0: value.InitInt(static_cast<std::int32_t>(input.size()) * 7919 - 100000); break;
    case 1: value.InitDouble(static_cast<double>(input.size()) * 1.25e37 - 3.5); break;
    default: value = textOf(input); break;
  }
  proc.PushValue(textOf(format));
  proc.PushValue(value);
  call(proc, "printf*2");

  proc.PushValue(textOf(input));
  proc.PushValue(textOf(format));
  pushVariable(proc);
  call(proc, "StrScan*3");

  const int fd = ::memfd_create("fscanf-input", 0);
  if (fd < 0) return 0;
  if (::write(fd, input.data(), input.size()) == static_cast<ssize_t>(input.size())) {
    proc.PushValue(textOf("/proc/self/fd/" + std::to_string(fd)));
    proc.PushValue(textOf("r"));
    const int handle = call(proc, "fopen*2");
    if (handle > 0) {
      proc.PushInt(handle);
      proc.PushValue(textOf(format));
      pushVariable(proc);
      call(proc, "fscanf*3");
      proc.PushInt(handle);
      call(proc, "fclose*1");
    }
  }
  ::close(fd);
  return 0;
}
