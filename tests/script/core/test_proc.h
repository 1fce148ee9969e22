#pragma once
// Test helpers: an interpreter that records what it writes and lets a test
// place the running code, a call of a built-in by name with arguments, and
// values built and described as the tests write them.

#include <initializer_list>
#include <span>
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

// Short forms for tables of cases: an integer, a text, and a text given as
// the engine's 8-bit text (UTF-8).
inline kwxVariant num(int value) { return intValue(value); }
inline kwxVariant txt(std::u16string_view text) { return textValue(text); }
inline kwxVariant ansiText(const std::string& utf8) {
  kwxVariant v;
  v.InitText(utf8);
  return v;
}

// A value as the tests and golden files write it: "int 5", "real 3.5",
// "text abc", "empty", the narrow types as "i2 5", "i1 5" and "r4 0.1", or
// "tag N" for any other type.
inline std::string describe(const kwxVariant& value) {
  switch (value.Type()) {
    case VT_EMPTY: return "empty";
    case VT_I4: return "int " + value.ToCString();
    case VT_R8: return "real " + value.ToCString();
    case VT_BSTR: return "text " + value.ToCString();
    case VT_I2: return "i2 " + value.ToCString();
    case VT_I1: return "i1 " + value.ToCString();
    case VT_R4: return "r4 " + value.ToCString();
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
inline CallResult callBuiltin(kwxProc& proc, std::string_view name, std::span<const kwxVariant> args) {
  for (const kwxVariant& arg : args) proc.PushValue(arg);
  const int before = proc.ValueStack().Count() - static_cast<int>(args.size());
  CallResult result{proc.CallBuiltin(proc.LookupBuiltin(name)), kwxVariant()};
  if ((result.code == 0 || result.code == -2) && proc.ValueStack().Count() == before + 1)
    result.value = proc.ValueStack().Pop().value;
  while (proc.ValueStack().Count() > before && proc.ValueStack().Count() > 0) proc.ValueStack().Drop();
  return result;
}

inline CallResult callBuiltin(kwxProc& proc, std::string_view name, std::initializer_list<kwxVariant> args = {}) {
  return callBuiltin(proc, name, std::span<const kwxVariant>(args.begin(), args.size()));
}

// What a call of a built-in gives, as one text for tables of cases: the
// result as describe writes it, or "fails: " and the message when the
// built-in ended the run.
inline std::string outcomeOf(kwxProc& proc, std::string_view name, std::span<const kwxVariant> args) {
  const CallResult r = callBuiltin(proc, name, args);
  return r.code == 0 ? describe(r.value) : "fails: " + proc.Message();
}

inline std::string outcomeOf(kwxProc& proc, std::string_view name, std::initializer_list<kwxVariant> args = {}) {
  return outcomeOf(proc, name, std::span<const kwxVariant>(args.begin(), args.size()));
}

// Pushes a variable as the code pushes a by-reference argument.
template <class Proc>
void pushVariable(Proc& proc, std::string_view name) {
  const int number = proc.FindVariable(name);
  const int value = proc.Variables()[static_cast<std::size_t>(number)].valueIndex;
  proc.ValueStack().Push(*proc.VariableValue(name), value);
}

}  // namespace script_test
