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
  // The source of the record at the pc; outside the code (a host's call), the
  // current source.
  std::int32_t source = m_sourceIndex;
  if (m_pc >= 0 && static_cast<std::size_t>(m_pc) < m_code.size()) {
    const std::uint16_t index = m_code[static_cast<std::size_t>(m_pc)].sourceIndex;
    source = index == kNoIndex ? -1 : index;
  }
  if (source < 0 || static_cast<std::size_t>(source) >= m_sourceNames.size()) return -1;
  std::string local = m_sourceNames[static_cast<std::size_t>(source)];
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
  const std::size_t frames = m_callStack.size();
  int code = EnterFunction(entry);
  const std::int32_t depth = m_stack.Count();  // the arguments are bound
  while (code == 0) code = Execute(false);
  if (code != -2) {
    DumpState(7);
    return code;
  }
  if (m_stack.IsEmpty()) result.Clear();
  else result.Assign(m_stack.Pop().value);
  // "exit*1" ends a run from inside nested calls: drop their frames and
  // operands, so that a completed run leaves both stacks as it found them and
  // a built-in that started it sees its own operands again.
  m_stack.Truncate(depth);
  if (m_callStack.size() > frames) m_callStack.resize(frames);
  return code;
}

std::optional<kwxVariant> kwxProc::CallBuiltinWith(std::string_view name, std::span<BuiltinArgument> arguments) {
  const int id = LookupBuiltin(name);
  if (id < kFirstBuiltinId) {
    m_message = "unknown built-in ";
    m_message += name;
    return std::nullopt;
  }
  return CallBuiltinById(id, arguments);
}

std::optional<kwxVariant> kwxProc::CallBuiltinById(std::int32_t id, std::span<BuiltinArgument> arguments) {
  // Outputs live in value slots after the variables' for the call only
  // (kept when the built-in added a variable, whose value follows them).
  const std::size_t firstSlot = m_values.size();
  const std::size_t variables = m_variables.size();
  const std::int32_t depth = m_stack.Count();
  struct Restore {
    kwxProc& proc;
    std::size_t firstSlot, variables;
    std::int32_t depth;
    ~Restore() {
      proc.m_stack.Truncate(depth);
      if (proc.m_variables.size() == variables && proc.m_values.size() > firstSlot) proc.m_values.resize(firstSlot);
    }
  } restore{*this, firstSlot, variables, depth};
  for (BuiltinArgument& argument : arguments) {
    std::int32_t ref = -1;
    if (argument.output) {
      ref = AppendValue(argument.value);
    }
    if (!m_stack.Push(argument.value, ref)) return std::nullopt;
  }
  if (CallBuiltin(id) != 0 || m_stack.Count() != depth + 1) return std::nullopt;
  kwxVariant result;
  result.Assign(m_stack.Top().value);
  std::size_t slot = firstSlot;
  for (BuiltinArgument& argument : arguments)
    if (argument.output) argument.value.Assign(m_values[slot++]);
  return result;
}
