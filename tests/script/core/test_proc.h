#pragma once
// Test helpers: an interpreter that records what it writes and lets a test
// place the running code, a call of a built-in by name with arguments, and
// values built and described as the tests write them.

#include <initializer_list>
#include <string>
#include <vector>

#include "script/core/interpreter.h"

namespace script_test {

inline kwxVariant intValue(int value) {
  kwxVariant v;
  v.InitInt(value);
  return v;
}

inline kwxVariant realValue(double value) {
  kwxVariant v;
  v.InitDouble(value);
  return v;
}

inline kwxVariant textValue(std::u16string_view text) {
  kwxVariant v;
  v.InitWideText(text);
  return v;
}

// A value as the tests and golden files write it: "int 5", "real 3.5",
// "text abc", "empty", or "tag N" for any other type.
inline std::string describe(const kwxVariant& value) {
  switch (value.Type()) {
    case VT_EMPTY: return "empty";
    case VT_I4: return "int " + value.ToCString();
    case VT_R8: return "real " + value.ToCString();
    case VT_BSTR: return "text " + value.ToCString();
    default: return "tag " + std::to_string(value.Type());
  }
}

// Records written lines and state dumps instead of printing them.
template <class Base = kwxProc>
class Recording : public Base {
 public:
  std::vector<std::string> written;
  std::vector<int> dumps;
  int resets = 0;
  bool realDumps = false;  // also write the dumps (through WriteMessage)

  // Registered as an assembly would, through the most derived class.
  Recording() { this->ResetProgram(); }

  void WriteMessage(std::string_view text) override { written.emplace_back(text); }
  void DumpState(int selector) override {
    dumps.push_back(selector);
    if (realDumps) Base::DumpState(selector);
  }

  // CallFunctionByName, but one record per Step (nothing runs fused).
  int CallStepping(kwxVariant& result, std::string_view name) {
    const int entry = this->FindFunction(name);
    if (entry < 0) return this->CallFunctionByName(result, name);
    this->m_pc = -2;
    const std::size_t frames = this->m_callStack.size();
    int code = this->EnterFunction(entry);
    const std::int32_t depth = this->m_stack.Count();
    while (code == 0) code = this->Step();
    if (code != -2) {
      this->DumpState(7);
      return code;
    }
    result.Assign(this->m_stack.Pop().value);
    this->m_stack.Truncate(depth);
    if (this->m_callStack.size() > frames) this->m_callStack.resize(frames);
    return code;
  }
  void SetPc(int pc) { this->m_pc = pc; }
  void SetEmptyStart(bool on) { this->m_emptyStart = on ? 1 : 0; }
  void ResetRunState() override {
    ++resets;
    Base::ResetRunState();
  }

  // Places the running code at a line of a function in a source.
  void SetPosition(const std::string& source, int line, const std::string& function) {
    this->m_sourceNames = {source};
    this->m_functionNames = {function};
    this->m_sourceIndex = 0;
    this->m_functionIndex = 0;
    this->m_line = line;
  }
  void ClearPosition() {
    this->m_sourceIndex = -1;
    this->m_functionIndex = -1;
    this->m_line = -1;
  }
  void SetRunningBuiltin(int id) { this->m_runningBuiltin = id; }
  void AddLabel(const std::string& word, int record) { this->m_labelMap[word] = record; }
  void SetModuleName(const std::string& name) { this->m_moduleName = name; }
  std::vector<kwxVariable>& Variables() { return this->m_variables; }
};

using TestProc = Recording<>;

struct CallResult {
  int code;
  kwxVariant value;  // the pushed result (empty when the call failed)
};

// Pushes the arguments first to last, calls the built-in by name through the
// most derived class and takes its result.
inline CallResult callBuiltin(kwxProc& proc, std::string_view name, std::initializer_list<kwxVariant> args = {}) {
  for (const kwxVariant& arg : args) proc.PushValue(arg);
  const int before = proc.ValueStack().Count() - static_cast<int>(args.size());
  CallResult result{proc.CallBuiltin(proc.LookupBuiltin(name)), kwxVariant()};
  if ((result.code == 0 || result.code == -2) && proc.ValueStack().Count() == before + 1)
    result.value = proc.ValueStack().Pop().value;
  while (proc.ValueStack().Count() > before && proc.ValueStack().Count() > 0) proc.ValueStack().Drop();
  return result;
}

}  // namespace script_test
