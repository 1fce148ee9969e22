// The state dump: the value stack, the call stack, the sources and the
// variables, one line at a time through WriteMessage. The "dump" instruction
// and a failed run write it with the selector 7; error mode 2 writes it before
// a built-in's failure report.
//
//   >>>>>>>>>>>>>>>>>>>>>>>>>>>>
//   >> stack:                        (bit 1, top first)
//   >>       [value]                 a plain value
//   >>       [value]<-index:name     a value pushed from a variable
//   >> callstack:                    (bit 2, innermost first)
//   >>    function                   its locals unless bit 8:
//   >>       name             [value] <- owner
//   >> sources:                      (bit 4, last first; " <-" marks the running one)
//   >>    source <-                  its file-local variables unless bit 8
//   >> variables:                    (bit 8, every variable)
//   >>    name                             [value] <- owner
//
// The dump is written when a run fails, also when memory ran out or the
// calls nested as deep as they may: so it stays small whatever the state
// holds. A text value shows its first characters and its length; the stack
// and the call stack show the items nearest the top and count the others.

#include <algorithm>
#include <new>
#include <string>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

namespace {

constexpr std::size_t kShownTextChars = 200;
constexpr std::size_t kShownStackItems = 40;
constexpr std::size_t kShownCalls = 40;

// The value as the dump shows it: a long text cut, with its length.
std::string shownValue(const kwxVariant& value) {
  if (!value.IsString() || value.TextLength() <= kShownTextChars) return value.ToCString();
  return script::ansiFromWide(std::u16string_view(value.Text(), kShownTextChars)) + "... (" +
         std::to_string(value.TextLength()) + " characters)";
}

std::string padded(std::string_view text, std::size_t width) {
  std::string out(text);
  if (out.size() < width) out.append(width - out.size(), ' ');
  return out;
}

}  // namespace

void kwxProc::DumpState(int selector) {
  // Memory that ran out for the script may run out for the dump too: the
  // dump then ends where it got to, and the run still ends with its error.
  try {
    WriteStateDump(selector);
  } catch (const std::bad_alloc&) {
    WriteMessage(">> the state dump ends here: out of memory");
  }
}

void kwxProc::WriteStateDump(int selector) {
  const auto valueText = [](const kwxVariant& value) { return shownValue(value); };
  // " <- owner" for a variable that uses another one's value.
  const auto aliasNote = [&](std::size_t number) {
    const std::int32_t valueIndex = m_variables[number].valueIndex;
    if (valueIndex == static_cast<std::int32_t>(number) || valueIndex < 0 ||
        static_cast<std::size_t>(valueIndex) >= m_variables.size())
      return std::string();
    return " <- " + m_variables[static_cast<std::size_t>(valueIndex)].name;
  };
  const auto variableLine = [&](std::size_t number, std::string_view shownName, std::size_t width,
                                const char* indent) {
    const kwxVariable& variable = m_variables[number];
    WriteMessage(std::string(indent) + padded(shownName, width) + " [" +
                 valueText(m_values[static_cast<std::size_t>(variable.valueIndex)]) + "]" + aliasNote(number));
  };
  // Variables "prefix|name"; with singleLevel, only names without a further
  // bar (a source's file-local variables, not its functions' locals).
  const auto listScope = [&](const std::string& prefix, bool singleLevel) {
    for (std::size_t number = 0; number < m_variables.size(); ++number) {
      const std::string& name = m_variables[number].name;
      if (name.size() <= prefix.size() + 1 || name.compare(0, prefix.size(), prefix) != 0 ||
          name[prefix.size()] != '|')
        continue;
      const std::string_view rest = std::string_view(name).substr(prefix.size() + 1);
      if (singleLevel && rest.find('|') != std::string_view::npos) continue;
      variableLine(number, rest, 16, ">>       ");
    }
  };

  WriteMessage(">>>>>>>>>>>>>>>>>>>>>>>>>>>>");

  if ((selector & 1) && !m_stack.IsEmpty()) {
    WriteMessage(">> stack:");
    const std::int32_t count = m_stack.Count();
    const std::int32_t shown = std::min<std::int32_t>(count, static_cast<std::int32_t>(kShownStackItems));
    for (std::int32_t k = count; k-- > count - shown;) {
      const kwxStackItem& item = m_stack.At(k);
      std::string line = ">>       [" + valueText(item.value) + "]";
      if (item.ref >= 0) {
        line += "<-" + std::to_string(item.ref) + ":";
        if (static_cast<std::size_t>(item.ref) < m_variables.size())
          line += m_variables[static_cast<std::size_t>(item.ref)].name;
      }
      WriteMessage(line);
    }
    if (count > shown) WriteMessage(">>       ... " + std::to_string(count - shown) + " values more");
  }

  if (selector & 2) {
    WriteMessage(">> callstack:");
    const std::size_t count = m_callStack.size();
    const std::size_t shown = std::min(count, kShownCalls);
    for (std::size_t k = count; k-- > count - shown;) {
      const std::int32_t entry = m_callStack[k].entry;
      std::string function;
      if (entry >= 0 && static_cast<std::size_t>(entry) < m_code.size()) {
        const kwxVariant& label = m_code[static_cast<std::size_t>(entry)].operand;
        function = script::ansiFromWide(std::u16string_view(label.Text(), label.TextLength()));
      }
      WriteMessage(">>    " + function);
      if (!(selector & 8)) listScope(function, false);
    }
    if (count > shown) WriteMessage(">>    ... " + std::to_string(count - shown) + " calls more");
  }

  if (selector & 4) {
    WriteMessage(">> sources:");
    const bool pcInCode = m_pc >= 0 && static_cast<std::size_t>(m_pc) < m_code.size();
    for (std::size_t k = m_sourceNames.size(); k-- > 0;) {
      const bool running = pcInCode && m_code[static_cast<std::size_t>(m_pc)].sourceIndex == k;
      WriteMessage(">>    " + m_sourceNames[k] + (running ? " <-" : ""));
      if (!(selector & 8)) listScope(m_sourceNames[k], true);
    }
  }

  if (selector & 8) {
    WriteMessage(">> variables:");
    for (std::size_t number = 0; number < m_variables.size(); ++number) {
      // A deleted variable keeps its number but no name.
      if (m_variables[number].name.empty()) continue;
      variableLine(number, m_variables[number].name, 32, ">>    ");
    }
  }
}
