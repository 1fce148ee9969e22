// The interpreter object: construction, built-in registration and dispatch,
// and the messages every layer reports through.

#include "script/core/interpreter.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace {

constexpr const char* kBaseNames[] = {
#define KWX_BASE_BUILTIN(identifier, name) name,
#include "script/core/base_builtins.def"
#undef KWX_BASE_BUILTIN
};
static_assert(std::size(kBaseNames) == static_cast<std::size_t>(kwxBaseBuiltin::Count));
static_assert(std::size(kBaseNames) == 132, "kwxProc offers 132 built-ins");

std::string formatText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (length <= 0) return std::string();
  std::string text(static_cast<std::size_t>(length), '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

}  // namespace

std::span<const char* const> kwxProc::BuiltinNames() { return kBaseNames; }

kwxProc::kwxProc() : m_scratch(std::make_unique<char16_t[]>(kScratchChars)) {
  for (LightText& slot : m_textRing) slot.Init();
}

kwxProc::~kwxProc() {
  m_scratch.reset();
  // Virtual calls from a destructor reach kwxProc's own operations: the
  // unclosed-file lines go to the standard output whatever the host.
  kwxProc::CloseAllFiles();
  kwxProc::FreeAllArrays();
}

// --- Built-in names and dispatch -----------------------------------------

int kwxProc::ResolveUnknownName(std::string_view) { return -1; }

void kwxProc::RegisterTable(int base, std::span<const char* const> names) {
  for (std::size_t k = names.size(); k-- > 0;)
    m_builtinMap.insert_or_assign(std::string(names[k]), base + static_cast<std::int32_t>(k) + 1);
}

void kwxProc::RegisterBuiltins() { RegisterTable(kBuiltinBase, kBaseNames); }

std::int32_t kwxProc::Lookup(const NameMap& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

int kwxProc::LookupBuiltin(std::string_view name) {
  const std::int32_t id = Lookup(m_builtinMap, name);
  return id >= 0 ? id : ResolveUnknownName(name);
}

int kwxProc::CallBuiltin(int id) {
  if (!InTable(id, kBuiltinBase, kBaseNames)) {
    m_runningBuiltin = 0;
    char text[64];
    std::snprintf(text, sizeof text, "unknown builtin id: 0x%x", static_cast<unsigned>(id));
    m_message = text;
    return -1;
  }
  return RunBuiltin(id, kBaseNames[id - kBuiltinBase - 1], true, [&] { return RunBaseBuiltin(id); });
}

int kwxProc::BuiltinFailed(const char* name, std::string_view text) {
  m_message.assign(name);
  m_message += ": ";
  m_message += text;
  m_runningBuiltin = 0;
  ResetRunState();
  return 1;
}

void kwxProc::ResetProgram() {
  m_values.clear();
  m_variables.clear();
  m_variableMap.clear();
  m_functionNameMap.clear();
  m_labelMap.clear();
  m_builtinMap.clear();
  m_functionNames.clear();
  m_sourceNames.clear();
  m_stack.Reset();
  RegisterBuiltins();
}

// --- Run state -----------------------------------------------------------

void kwxProc::DumpState(int) {}

void kwxProc::PrepareDrawingRun() {}

void kwxProc::ResetRunState() {}

std::string kwxProc::GetSourceName() const { return m_moduleName; }

int kwxProc::SetErrorMode(int mode) {
  const int previous = m_errorMode;
  m_errorMode = static_cast<std::int8_t>(static_cast<std::uint8_t>(mode & 0xFF));
  return previous;
}

void kwxProc::SetScriptFolder(std::string_view folder) {
  m_scriptFolder.assign(folder);
  if (m_scriptFolder.empty() || (m_scriptFolder.back() != '\\' && m_scriptFolder.back() != '/'))
    m_scriptFolder.push_back('\\');
}

// --- Messages ------------------------------------------------------------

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

void kwxProc::ReportBuiltinError(int base, std::span<const char* const> names, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = formatText(format, args);
  va_end(args);
  ReportBuiltinErrorText(base, names, std::move(message));
}

void kwxProc::ReportBuiltinErrorText(int base, std::span<const char* const> names, std::string message) {
  m_message = std::move(message);
  if (m_errorMode >= 3) throw kwxException(m_message);
  if (m_errorMode != 1 && m_errorMode != 2) return;
  if (m_errorMode == 2) DumpState(7);
  if (m_runningBuiltin == 0) {
    WriteMessage(m_message);
  } else if (InTable(m_runningBuiltin, base, names)) {
    WriteMessage(FormatPosition() + names[static_cast<std::size_t>(m_runningBuiltin - base - 1)] + ": " +
                 m_message);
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
