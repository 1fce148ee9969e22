// The path of a cStdFile: setting it, converting its form and taking it apart.

#include <string>

#include "kwlib/array/array_ops.h"
#include "kwlib/files/detail/path_split.h"
#include "kwlib/files/std_file.h"
#include "kwlib/files/std_file_ops.h"
#include "platform/win/codepage.h"

namespace win = platform::win;

namespace kwlib::detail {

bool isWidePath(const cStdFile* file) { return file->path.itemSize == 2; }
bool hasPath(const cStdFile* file) { return file->path.count > 1; }

std::string narrowPath(const cStdFile* file) {
  if (!hasPath(file) || isWidePath(file)) return {};
  return std::string(static_cast<const char*>(file->path.items));
}

std::u16string widePath(const cStdFile* file) {
  if (!hasPath(file) || !isWidePath(file)) return {};
  return std::u16string(static_cast<const char16_t*>(file->path.items));
}

// The path as UTF-8 text, whatever its stored form.
std::string pathUtf8(const cStdFile* file) {
  return isWidePath(file) ? win::utf16ToUtf8(widePath(file)) : narrowPath(file);
}

void storeNarrow(cArray* array, const std::string& text) {
  cArray_Free(array);
  array->itemSize = 1;
  if (!text.empty()) arrayAddText(array, text.c_str(), static_cast<std::uint32_t>(text.size()), nullptr, false);
}

void storeWide(cArray* array, const std::u16string& text) {
  cArray_Free(array);
  array->itemSize = 2;
  if (!text.empty()) cArray_SetWideText(array, static_cast<std::uint32_t>(text.size()), nullptr, text.c_str(), false);
}

const char* scratchNarrow(cStdFile* file, const std::string& text) {
  cArray_Empty(&file->scratch);
  file->scratch.itemSize = 1;
  return arrayAddText(&file->scratch, text.c_str(), static_cast<std::uint32_t>(text.size()), nullptr, false);
}

const char16_t* scratchWide(cStdFile* file, const std::u16string& text) {
  cArray_Free(&file->scratch);
  file->scratch.itemSize = 2;
  if (text.empty()) return u"";
  return cArray_SetWideText(&file->scratch, static_cast<std::uint32_t>(text.size()), nullptr, text.c_str(), false);
}

}  // namespace kwlib::detail

using namespace kwlib::detail;

namespace {

template <typename Char>
bool endsWithSeparator(const std::basic_string<Char>& text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

template <typename Char>
std::basic_string<Char> withName(const std::basic_string<Char>& path, const Char* name) {
  std::size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  return path.substr(0, cut) + (name ? name : std::basic_string<Char>());
}

}  // namespace

void cStdFile_SetPath(cStdFile* file, const char* path, bool isFolder) {
  cStdFile_Close(file);
  std::string text = path ? path : "";
  if (isFolder && !text.empty() && !endsWithSeparator(text)) text += file->sep;
  storeNarrow(&file->path, text);
}

void cStdFile_SetPathW(cStdFile* file, const char16_t* path, bool isFolder) {
  cStdFile_Close(file);
  std::u16string text = path ? path : u"";
  if (isFolder && !text.empty() && !endsWithSeparator(text)) text += file->wsep;
  storeWide(&file->path, text);
}

void cStdFile_SetWidePath(cStdFile* file, const char16_t* path) { cStdFile_SetPathW(file, path, false); }

void* cStdFile_EnsureSeparator(cStdFile* file) {
  if (!hasPath(file)) return nullptr;
  if (isWidePath(file)) {
    const std::u16string text = widePath(file);
    if (!endsWithSeparator(text)) storeWide(&file->path, text + file->wsep);
  } else {
    const std::string text = narrowPath(file);
    if (!endsWithSeparator(text)) storeNarrow(&file->path, text + file->sep);
  }
  return file->path.items;
}

bool cStdFile_ToWidePath(cStdFile* file) {
  if (!isWidePath(file)) storeWide(&file->path, win::utf8ToUtf16(narrowPath(file)));
  return true;
}

bool cStdFile_ToNarrowPath(cStdFile* file) {
  if (isWidePath(file)) storeNarrow(&file->path, win::utf16ToUtf8(widePath(file)));
  return true;
}

char* cStdFile_SetName(cStdFile* file, const char* name) {
  cStdFile_Close(file);
  cStdFile_ToNarrowPath(file);
  storeNarrow(&file->path, withName(narrowPath(file), name));
  return static_cast<char*>(file->path.items);
}

char16_t* cStdFile_SetNameW(cStdFile* file, const char16_t* name) {
  cStdFile_Close(file);
  cStdFile_ToWidePath(file);
  storeWide(&file->path, withName(widePath(file), name));
  return static_cast<char16_t*>(file->path.items);
}

char16_t* cStdFile_SetWideName(cStdFile* file, const char16_t* name) { return cStdFile_SetNameW(file, name); }

const char* cStdFile_GetFolder(cStdFile* file) {
  if (isWidePath(file)) return nullptr;
  return scratchNarrow(file, folderOf(narrowPath(file)));
}

const char16_t* cStdFile_GetWideFolder(cStdFile* file) {
  if (!isWidePath(file)) return nullptr;
  return scratchWide(file, folderOf(widePath(file)));
}

const char* cStdFile_GetPath(const cStdFile* file) {
  return !isWidePath(file) && hasPath(file) ? static_cast<const char*>(file->path.items) : nullptr;
}

const char* cStdFile_GetNarrowPath(const cStdFile* file) { return cStdFile_GetPath(file); }

const char16_t* cStdFile_GetWidePath(const cStdFile* file) {
  return isWidePath(file) && hasPath(file) ? static_cast<const char16_t*>(file->path.items) : nullptr;
}

std::string kwlib::stdFilePathText(const cStdFile* file) {
  if (const char16_t* wide = cStdFile_GetWidePath(file)) return platform::win::utf16ToUtf8(wide);
  const char* narrow = cStdFile_GetNarrowPath(file);
  return narrow ? narrow : "";
}

// --- The operations each build parameterises ----------------------------------

namespace kwlib::detail {

char* setExtension(cStdFile* file, const char* extension, ExtensionRule rule) {
  cStdFile_Close(file);
  cStdFile_ToNarrowPath(file);
  std::string path = narrowPath(file);
  const std::size_t dot = extensionStart(path, rule, false);
  if (dot != kNoPosition) path.resize(dot);
  path += extension ? extension : "";
  storeNarrow(&file->path, path);
  return static_cast<char*>(file->path.items);
}

char16_t* setWideExtension(cStdFile* file, const char16_t* extension, ExtensionRule rule) {
  cStdFile_Close(file);
  cStdFile_ToWidePath(file);
  std::u16string path = widePath(file);
  const std::size_t dot = extensionStart(path, rule, false);
  if (dot != kNoPosition) path.resize(dot);
  path += extension ? extension : u"";
  storeWide(&file->path, path);
  return static_cast<char16_t*>(file->path.items);
}

const char* fileTitle(cStdFile* file, ExtensionRule rule) {
  if (isWidePath(file)) return nullptr;
  return scratchNarrow(file, titleOf(narrowPath(file), rule));
}

const char16_t* wideFileTitle(cStdFile* file, ExtensionRule rule) {
  if (!isWidePath(file)) return nullptr;
  return scratchWide(file, titleOf(widePath(file), rule));
}

char* fileExtension(cStdFile* file, ExtensionRule rule) {
  if (isWidePath(file) || !hasPath(file)) return nullptr;
  const std::size_t dot = extensionStart(narrowPath(file), rule, false);
  return dot == kNoPosition ? nullptr : static_cast<char*>(file->path.items) + dot;
}

char16_t* wideFileExtension(cStdFile* file, ExtensionRule rule) {
  if (!isWidePath(file) || !hasPath(file)) return nullptr;
  const std::size_t dot = extensionStart(widePath(file), rule, false);
  return dot == kNoPosition ? nullptr : static_cast<char16_t*>(file->path.items) + dot;
}

}  // namespace kwlib::detail
