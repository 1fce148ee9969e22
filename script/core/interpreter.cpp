// The interpreter object: construction and destruction, built-in
// registration and dispatch, and the run-state settings.

#include "script/core/interpreter.h"

#include <cstdio>
#include <iterator>

// ORDER BUILTIN: the rows follow base_builtins.def.
constexpr BuiltinRow<kwxProc> kwxProc::kBuiltinRows[] = {
#define KWX_BASE_BUILTIN(identifier, key) {key, &kwxProc::Builtin_##identifier},
#include "script/core/base_builtins.def"
#undef KWX_BASE_BUILTIN
};

std::span<const BuiltinRow<kwxProc>> kwxProc::Builtins() {
  static_assert(std::size(kBuiltinRows) == static_cast<std::size_t>(kwxBaseBuiltin::Count));
  return kBuiltinRows;
}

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

void kwxProc::RegisterBuiltins() { RegisterRows(kBuiltinBase, Builtins()); }

std::int32_t kwxProc::Lookup(const NameMap& map, std::string_view name) {
  const auto it = map.find(name);
  return it == map.end() ? -1 : it->second;
}

int kwxProc::LookupBuiltin(std::string_view name) {
  const std::int32_t id = Lookup(m_builtinMap, name);
  return id >= 0 ? id : ResolveUnknownName(name);
}

int kwxProc::CallBuiltin(int id) {
  const BuiltinRow<kwxProc>* row = RowOf(id, kBuiltinBase, Builtins());
  if (!row) {
    m_runningBuiltin = 0;
    char text[64];
    std::snprintf(text, sizeof text, "unknown builtin id: 0x%x", static_cast<unsigned>(id));
    m_message = text;
    return -1;
  }
  return RunRow(id, kBuiltinBase, *row, true);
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
  m_slots.Clear();
  m_variableMap.clear();
  m_removedVariables.clear();
  m_callStack.clear();
  m_code.clear();
  m_functionNameMap.clear();
  m_labelMap.clear();
  m_builtinMap.clear();
  m_functionNames.clear();
  m_sourceNames.clear();
  m_stack.Reset();
  RegisterBuiltins();
}

// --- Run state -----------------------------------------------------------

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
  m_translator.SetScriptFolder(m_scriptFolder);
}
