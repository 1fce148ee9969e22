// Lookup of script functions and built-ins by name, and the call of a script
// function from native code.

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

int kwxProc::FindFunction(std::string_view name) { return Lookup(m_labelMap, name); }

int kwxProc::FindFunctionW(std::u16string_view name) {
  char text[256];
  script::ansiFromWide(name, text, sizeof text);
  return FindFunction(text);
}

int kwxProc::FindLocalFunction(std::string_view name) {
  if (m_sourceIndex < 0 || static_cast<std::size_t>(m_sourceIndex) >= m_sourceNames.size()) return -1;
  std::string local = m_sourceNames[static_cast<std::size_t>(m_sourceIndex)];
  local += '|';
  local += name;
  return FindFunction(local);
}

int kwxProc::FindCall(std::string_view name) {
  int found = FindLocalFunction(name);
  if (found < 0) found = FindFunction(name);
  if (found < 0) found = LookupBuiltin(name);
  return found;
}

int kwxProc::CallFunctionByName(kwxVariant& result, std::string_view name) {
  const int entry = FindFunction(name);
  if (entry < 0) {
    m_message = "function '";
    m_message += name;
    m_message += "' is not found";
    return -1;
  }
  return CallFunction(result, entry);
}

int kwxProc::CallFunction(kwxVariant& result, int entry) {
  // The outermost frame returns to pc -2, which ends this run (a built-in may
  // start a nested run on the same stacks).
  m_pc = -2;
  EnterFunction(entry);
  int code;
  do {
    code = Step();
  } while (code == 0);
  if (code == -2) {
    if (m_stack.IsEmpty()) result.Clear();
    else result.Assign(m_stack.Pop().value);
  } else {
    DumpState(7);
  }
  return code;
}

// Without loaded code there is nothing to enter or execute: a step fails.
int kwxProc::EnterFunction(int) { return 0; }

int kwxProc::Step() {
  m_message = FormatPosition() + "no code is loaded";
  return CurrentTextOffset();
}

int kwxProc::CurrentTextOffset() const { return -1; }
