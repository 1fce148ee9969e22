#pragma once
// Resource numbers of the script dialogs and their controls. Dialogs and
// controls carry them as object names, so tests and tools find them.

namespace script::win32 {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kListDialog = 29001;
inline constexpr int kListBox = 29002;
inline constexpr int kParamsDialog = 29003;
inline constexpr int kMultiListDialog = 29004;
inline constexpr int kSelectAll = 29005;
inline constexpr int kUnselectAll = 29006;
inline constexpr int kParamsSheet = 29007;   // the parameter sheet inside kParamsDialog
inline constexpr int kParamsEditor = 29008;  // its in-place editor

}  // namespace script::win32
