// kwxWin32: its table of built-ins, registration, dispatch and message output.

#include "script/win32/kwx_win32.h"

#include <iterator>

#include "platform/ui/message_box.h"
#include "script/win32/detail/win32_builtins.h"

// The enum of positions expands the same .def file, so row i belongs to position i + 1 and a
// reordered entry moves both together.
constexpr BuiltinRow<kwxWin32> kwxWin32::kBuiltinRows[] = {
#define KWX_WIN32_BUILTIN(identifier, key, runner) {key, &kwxWin32::runner},
#include "script/win32/detail/win32_builtins.def"
#undef KWX_WIN32_BUILTIN
};

std::span<const BuiltinRow<kwxWin32>> kwxWin32::Builtins() {
  // Positions start at 1 and the end mark follows the last one, so the row count is the end mark
  // minus one.
  static_assert(std::size(kBuiltinRows) == script::win32::detail::kWin32BuiltinsEnd - 1);
  return kBuiltinRows;
}

int kwxWin32::ResolveUnknownName(std::string_view) { return -1; }

void kwxWin32::RegisterBuiltins() {
  kwxProc::RegisterBuiltins();
  RegisterRows(kWin32Base, Builtins());
}

int kwxWin32::CallBuiltin(int id) {
  const BuiltinRow<kwxWin32>* row = RowOf(id, kWin32Base, Builtins());
  if (!row) return kwxProc::CallBuiltin(id);
  // This layer leaves the running built-in as it was.
  return RunRow(id, kWin32Base, *row, false);
}

void kwxWin32::ResetRunState() {
  m_points.clear();
  kwxProc::ResetRunState();
}

void kwxWin32::WriteMessage(std::string_view text) {
  platform::ui::messageBox(std::string(text), "puts()", platform::ui::kOk);
}

int kwxWin32::RunExec() {
  // Arguments come off the stack last first. The wait flag is popped in a statement of its own
  // because C++ does not fix the order in which call arguments are evaluated.
  const int wait = PopInt();
  PushInt(Exec(PopText(), wait));
  return 0;
}

int kwxWin32::RunMarkerLine() {
  const int array = PopInt();
  const int step = PopInt();
  const int first = PopInt();
  PushInt(MarkerLine(PopText(), first, step, array));
  return 0;
}

int kwxWin32::LoadPoints(int arrayHandle) {
  const int size = ArSize(arrayHandle);
  const int count = size > 0 ? size / 2 : 0;
  // The buffer only grows here and may hold older points past the count, so callers must go by the
  // returned count, not by its size. An array of 5 elements gives 2 points.
  if (m_points.size() < static_cast<std::size_t>(count)) m_points.resize(static_cast<std::size_t>(count));
  const kwxVarArray* array = count > 0 ? ArrayFromHandle(arrayHandle) : nullptr;
  for (int i = 0; i < count; ++i)
    m_points[static_cast<std::size_t>(i)] = {array->items[static_cast<std::size_t>(2 * i)].ToInt(),
                                             array->items[static_cast<std::size_t>(2 * i + 1)].ToInt()};
  return count;
}
