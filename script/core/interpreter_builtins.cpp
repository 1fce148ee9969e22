// The dispatcher of kwxProc's own built-ins. Each case pops its arguments last
// first and pushes exactly one result.

#include <string>

#include "platform/win/files.h"
#include "script/core/interpreter.h"

namespace {
using B = kwxBaseBuiltin;
}

int kwxProc::RunBaseBuiltin(int id) {
  switch (static_cast<B>(id - kBuiltinBase - 1)) {
    // --- Control ---
    case B::exit_1: {
      // The argument stays on the stack as the result of the run.
      kwxVariant& value = PopValue();
      PushValue(value);
      return -2;
    }
    case B::OnError_1:
      PushInt(SetErrorMode(PopInt()));
      return 0;
    case B::puts_1:
      WriteMessage(PopText());
      PushInt(0);
      return 0;
    case B::EmptyValue_0:
      PushValue(kwxVariant());
      return 0;
    case B::GetStartPath_0: {
      const std::string folder = platform::win::programFolder().string();
      PushStr(folder.empty() ? folder : folder + '\\');
      return 0;
    }
    case B::GetModuleName_0:
      PushStr(GetSourceName());
      return 0;
    case B::FindLocalCall_1:
      PushInt(FindLocalFunction(PopText()));
      return 0;
    case B::FindGlobalCall_1:
      PushInt(FindFunction(PopText()));
      return 0;
    case B::FindNativeCall_1:
      PushInt(LookupBuiltin(PopText()));
      return 0;
    case B::FindCall_1:
      PushInt(FindCall(PopText()));
      return 0;

    // --- Arrays ---
    case B::ArCreate_1:
      PushInt(ArCreate(PopInt()));
      return 0;
    case B::ArAdd_2: {
      const kwxVariant& value = PopValue();
      const int handle = PopInt();
      const int count = ArAdd(handle, value);
      PushInt(count);
      return 0;
    }
    case B::ArSize_1:
      PushInt(ArSize(PopInt()));
      return 0;
    case B::ArGet_2: {
      const int position = PopInt();
      const int handle = PopInt();
      const kwxVariant* element = ArElement(handle, position);
      if (element) PushValue(*element);
      else PushInt(0);
      return 0;
    }
    case B::ArFree_1:
      PushInt(ArFree(PopInt()));
      return 0;
    case B::ArFreeAll_0:
      FreeAllArrays();
      PushInt(0);
      return 0;

    // --- Files ---
    case B::fopen_2: {
      const char* mode = PopText();
      const char* name = PopText();
      PushInt(FOpen(name, mode));
      return 0;
    }
    case B::fclose_1:
      PushInt(FClose(PopInt()));
      return 0;
    case B::fcloseall_0:
      CloseAllFiles();
      PushInt(0);
      return 0;

    // --- Directory searches ---
    case B::ffindfirst_1:
      PushInt(FindFirst(PopText()));
      return 0;
    case B::ffindnext_1:
      PushInt(FindNext(PopInt()));
      return 0;
    case B::ffindclose_1:
      PushInt(FindClose(PopInt()));
      return 0;
    case B::ffindname_1:
      PushStr(FindName(PopInt()));
      return 0;

    default:
      // Named in the table but not served by this build.
      m_message = std::string(BuiltinNames()[static_cast<std::size_t>(id - kBuiltinBase - 1)]) + ": not available";
      return -1;
  }
}
