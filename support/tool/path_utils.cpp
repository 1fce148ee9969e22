/*
 * Splits and edits path text in place or into caller buffers, and builds paths below the program
 * folder. The splitting functions share fileNameStart, so they agree on where the name begins.
 * Tool_ProgramFolder and Tool_ModuleFilePath share one result buffer, so each call overwrites the
 * other's result.
 */
#include "support/tool/path_utils.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/win/files.h"

namespace win = platform::win;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Index just after the last separator or colon; 0 when there is none.
std::size_t fileNameStart(const char* path) {
  // A separator wins over a colon wherever both occur: "C:\charts\a.000" gives 10, "C:a.000" gives
  // 2.
  std::size_t afterSeparator = 0, afterColon = 0;
  for (std::size_t i = 0; path[i] != 0; ++i) {
    if (isSeparator(path[i])) afterSeparator = i + 1;
    else if (path[i] == ':') afterColon = i + 1;
  }
  return afterSeparator != 0 ? afterSeparator : afterColon;
}

// One buffer at a fixed address: callers keep the pointer until the next call.
// A path longer than the system accepts (PATH_MAX) leaves it empty, so the
// open that follows fails instead of reaching a cut-off name.
char g_folderBuffer[PATH_MAX];

const char* storeInBuffer(const std::string& path) {
  // Strictly less, to leave room for the final zero.
  const bool fits = path.size() < sizeof g_folderBuffer;
  std::memcpy(g_folderBuffer, path.data(), fits ? path.size() : 0);
  g_folderBuffer[fits ? path.size() : 0] = 0;
  return g_folderBuffer;
}

std::string programFolderText() {
  std::string folder = win::programFolder().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

const char* Tool_FileNamePart(const char* path) { return path ? path + fileNameStart(path) : nullptr; }
char* Tool_FileNamePart(char* path) { return path ? path + fileNameStart(path) : nullptr; }

// Keeps the trailing separator, so folder and name parts join back to the full path. The output
// may be the path itself, because memmove allows overlap.
char* Tool_FolderPart(const char* path, char* output) {
  if (!output) return nullptr;
  const std::size_t length = path ? fileNameStart(path) : 0;
  std::memmove(output, path ? path : "", length);
  output[length] = 0;
  return output;
}

char* Tool_ChangeExtension(char* path, const char* extension) {
  if (!path) return nullptr;
  if (!extension) return path;
  // The dot is searched in the name only, so "v1.2/readme" keeps its folder and gains the
  // extension. The buffer needs room for a longer result.
  char* name = path + fileNameStart(path);
  if (char* dot = std::strrchr(name, '.')) *dot = 0;
  if (extension[0] != '.') std::strcat(path, ".");
  std::strcat(path, extension);
  return path;
}

// Follows the path's own style: "a/b" becomes "a/b/", while "a" or a mixed path gets a backslash.
// Needs one spare byte.
char* Tool_AddBackslash(char* path) {
  if (!path || path[0] == 0) return path;
  const std::size_t length = std::strlen(path);
  if (isSeparator(path[length - 1])) return path;
  const bool slashesOnly = std::strchr(path, '/') && !std::strchr(path, '\\');
  path[length] = slashesOnly ? '/' : '\\';
  path[length + 1] = 0;
  return path;
}

const char* Tool_ProgramFolder() { return storeInBuffer(programFolderText()); }

const char* Tool_ModuleFilePath(const char* fileName) {
  const std::string name = win::toSlashes(fileName ? fileName : "");
  std::string path = programFolderText() + name;
  if (!name.empty()) {
    if (const auto found = win::findExisting(path)) {
      path = found->string();
    } else if (name.find('/') == std::string::npos) {
      if (const auto data = win::findDataFile(name)) path = data->string();
    }
  }
  return storeInBuffer(path);
}
