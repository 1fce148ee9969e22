// Messages of the interpreter: the position text of the running code, the
// failure report of built-ins by error mode, and the messages of the virtual
// machine.

#include <cstdio>

#include "script/core/interpreter.h"

void kwxProc::WriteMessage(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string kwxProc::FormatPosition() const {
  const auto nameAt = [](const std::vector<std::string>& names, std::int32_t index) -> const std::string& {
    static const std::string unknown = "???";
    return index >= 0 && static_cast<std::size_t>(index) < names.size() ? names[static_cast<std::size_t>(index)]
                                                                         : unknown;
  };
  std::string text = nameAt(m_sourceNames, m_sourceIndex);
  text += '[';
  if (m_line >= 0) text += std::to_string(m_line);
  text += "] ";
  text += nameAt(m_functionNames, m_functionIndex);
  text += "(): ";
  return text;
}

void kwxProc::Fail(std::string message) {
  m_message = std::move(message);
  if (m_errorMode >= 3) throw kwxException(m_message);
}

void kwxProc::ReportTableError(int base, std::string_view runningKey, std::string message) {
  m_message = std::move(message);
  if (m_errorMode >= 3) throw kwxException(m_message);
  if (m_errorMode != 1 && m_errorMode != 2) return;
  if (m_errorMode == 2) DumpState(7);
  if (m_runningBuiltin == 0) {
    WriteMessage(m_message);
  } else if (!runningKey.empty()) {
    WriteMessage(FormatPosition() + std::string(runningKey) + ": " + m_message);
  } else if (m_runningBuiltin > base) {
    // A built-in of a later class runs: this table has no name for it.
    WriteMessage(FormatPosition() + m_message);
  }
}

int kwxProc::ReportBadValue(int tag) {
  m_message = FormatPosition();
  if (tag == VT_EMPTY) {
    m_message += "uninitialized variable";
  } else {
    m_message += "wrong variant on stack: ";
    m_message += std::to_string(tag);
  }
  return CurrentTextOffset();
}

int kwxProc::ReportMissingLabel(std::string_view name) {
  m_message = FormatPosition();
  m_message += "label '";
  m_message += name;
  m_message += "' is not found";
  return CurrentTextOffset();
}
