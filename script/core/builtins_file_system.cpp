// Built-ins that remove, rename, copy and move files and make and remove
// folders. Names may use '\' or '/' and are found in another letter case; a
// failure gives 0 and no message.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "script/core/ansi_text.h"
#include "script/core/disk_path.h"
#include "script/core/interpreter.h"

namespace {

namespace fs = std::filesystem;

bool unlinkScriptFile(const fs::path& path) { return ::unlink(path.c_str()) == 0; }

// Renames without replacing: the original platform's rename and move fail
// when the target exists.
bool renameKeepingTarget(const fs::path& from, const fs::path& to) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

// A move to another file system: copied (never over an existing file), then
// the source removed.
bool moveAcrossFileSystems(const fs::path& from, const fs::path& to) {
  std::error_code error;
  if (!fs::is_regular_file(from, error)) return false;
  if (!fs::copy_file(from, to, fs::copy_options::none, error)) return false;
  if (unlinkScriptFile(from)) return true;
  fs::remove(to, error);
  return false;
}

}  // namespace

int kwxProc::Builtin_fremove_1() {
  PushInt(unlinkScriptFile(script::detail::diskPath(PopText())) ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fdelete_1() {
  PushInt(unlinkScriptFile(script::detail::diskPath(PopText())) ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_frename_2() {
  const fs::path to = script::detail::diskPath(PopText());
  const fs::path from = script::detail::diskPath(PopText());
  PushInt(renameKeepingTarget(from, to) ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fmove_2() {
  const fs::path to = script::detail::diskPath(PopText());
  const fs::path from = script::detail::diskPath(PopText());
  bool moved = renameKeepingTarget(from, to);
  if (!moved && errno == EXDEV) moved = moveAcrossFileSystems(from, to);
  PushInt(moved ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fcopy_2() {
  const fs::path to = script::detail::diskPath(PopText());
  const fs::path from = script::detail::diskPath(PopText());
  std::error_code error;
  const bool copied = fs::is_regular_file(from, error) &&
                      fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  PushInt(copied ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_fmakedir_1() {
  const fs::path folder = script::detail::diskPath(script::ansiFromWide(PopStringView()));
  PushInt(::mkdir(folder.c_str(), 0777) == 0 ? 1 : 0);
  return 0;
}

int kwxProc::Builtin_delfolder_1() {
  PushInt(::rmdir(script::detail::diskPath(PopText()).c_str()) == 0 ? 1 : 0);
  return 0;
}
