// kwxWin32: its table of built-ins, registration, dispatch and message output.

#include "script/win32/kwx_win32.h"

#include <iterator>

#include "platform/ui/message_box.h"
#include "script/win32/detail/win32_builtins.h"

namespace {

namespace B = script::win32::detail;

constexpr const char* kWin32Names[] = {
#define KWX_WIN32_BUILTIN(identifier, name) name,
#include "script/win32/detail/win32_builtins.def"
#undef KWX_WIN32_BUILTIN
};
static_assert(std::size(kWin32Names) == 52, "kwxWin32 offers 52 built-ins");
static_assert(std::size(kWin32Names) == B::kWin32BuiltinsEnd - 1);

}  // namespace

std::span<const char* const> kwxWin32::BuiltinNames() { return kWin32Names; }

int kwxWin32::ResolveUnknownName(std::string_view) { return -1; }

void kwxWin32::RegisterBuiltins() {
  kwxProc::RegisterBuiltins();
  RegisterTable(kWin32Base, kWin32Names);
}

int kwxWin32::CallBuiltin(int id) {
  if (!InTable(id, kWin32Base, kWin32Names)) return kwxProc::CallBuiltin(id);
  // This layer leaves the running built-in as it was.
  return RunBuiltin(id, kWin32Names[id - kWin32Base - 1], false, [&] { return RunOwn(id - kWin32Base); });
}

void kwxWin32::ResetRunState() {
  m_points.clear();
  kwxProc::ResetRunState();
}

void kwxWin32::WriteMessage(std::string_view text) {
  platform::ui::messageBox(std::string(text), "puts()", platform::ui::kOk);
}

int kwxWin32::RunOwn(int position) {
  switch (position) {
    case B::OpenFileDlg_5: case B::SaveFileDlg_5: case B::ListDlg_2: case B::ParamsDlg_2: case B::MultiListDlg_2:
    case B::OpenMultiFileDlg_2: case B::OpenFileDlg_3: case B::SelectFolderDlg_4: case B::MessageBox_2:
      return RunDialog(position);
    case B::Exec_2: {
      const int wait = PopInt();
      PushInt(Exec(PopText(), wait));
      return 0;
    }
    case B::MarkerLine_4: {
      const int array = PopInt();
      const int step = PopInt();
      const int first = PopInt();
      PushInt(MarkerLine(PopText(), first, step, array));
      return 0;
    }
    default:
      return RunDrawing(position);
  }
}

int kwxWin32::LoadPoints(int arrayHandle) {
  const int size = ArSize(arrayHandle);
  const int count = size > 0 ? size / 2 : 0;
  if (m_points.size() < static_cast<std::size_t>(count)) m_points.resize(static_cast<std::size_t>(count));
  const kwxVarArray* array = count > 0 ? ArrayFromHandle(arrayHandle) : nullptr;
  for (int i = 0; i < count; ++i)
    m_points[static_cast<std::size_t>(i)] = {array->items[static_cast<std::size_t>(2 * i)].ToInt(),
                                             array->items[static_cast<std::size_t>(2 * i + 1)].ToInt()};
  return count;
}
