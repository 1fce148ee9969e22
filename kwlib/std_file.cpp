/*
 * Wraps a C stdio stream together with its path, which is kept as narrow or wide text in one array
 * whose item size tells the two apart. The path setters and open calls close the current stream
 * first, so a stream belongs to the path it was opened with. A safe save writes to a temporary
 * file beside the target, and closing renames it over the target. On top of this come bounded
 * reads, array blocks described by offset and count, and path queries whose folder and title
 * results share one scratch buffer.
 */
#include "kwlib/std_file.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "kwlib/checksum.h"
#include "kwlib/detail/array_ops.h"
#include "kwlib/detail/os_path.h"
#include "kwlib/detail/path_split.h"
#include "kwlib/detail/std_file_ops.h"
#include "kwlib/detail/wide_format.h"
#include "platform/win/codepage.h"
#include "platform/win/files.h"

using namespace kwlib::detail;
namespace win = platform::win;

namespace {

constexpr std::size_t kPathLimit = 260;

bool isWide(const cStdFile* file) { return file->path.itemSize == 2; }
// The count includes the terminating zero, so an array holding only that zero is treated as having
// no path.
bool hasPath(const cStdFile* file) { return file->path.count > 1; }

std::string narrowText(const cStdFile* file) {
  if (!hasPath(file) || isWide(file)) return {};
  return std::string(static_cast<const char*>(file->path.items));
}

std::u16string wideText(const cStdFile* file) {
  if (!hasPath(file) || !isWide(file)) return {};
  return std::u16string(static_cast<const char16_t*>(file->path.items));
}

// The path as UTF-8 text, whatever its stored form.
std::string pathUtf8(const cStdFile* file) {
  // The narrow form is passed on as it is, so narrow paths are taken to be UTF-8 already.
  return isWide(file) ? win::utf16ToUtf8(wideText(file)) : narrowText(file);
}

// The old buffer is freed before the text is copied in, so text must not live in the array;
// callers pass a string of their own. The item size is set for empty text too, because isWide
// reads it even when there is no path.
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

// The result lives in file->scratch, so it holds only until the next folder or title query on the
// same file.
const char* scratchNarrow(cStdFile* file, const std::string& text) {
  cArray_Empty(&file->scratch);
  file->scratch.itemSize = 1;
  return arrayAddText(&file->scratch, text.c_str(), static_cast<std::uint32_t>(text.size()), nullptr, false);
}

const char16_t* scratchWide(cStdFile* file, const std::u16string& text) {
  cArray_Free(&file->scratch);
  file->scratch.itemSize = 2;
  // Empty text yields a literal instead of the scratch buffer, so callers still get a terminated
  // string.
  if (text.empty()) return u"";
  return cArray_SetWideText(&file->scratch, static_cast<std::uint32_t>(text.size()), nullptr, text.c_str(), false);
}

template <typename Char>
bool endsWithSeparator(const std::basic_string<Char>& text) {
  return !text.empty() && (text.back() == '/' || text.back() == '\\');
}

// Temporary name of a safe save, from the folder, title and extension of the
// path ("C:\maps\x.kwmap" gives "C:\maps\x._kwmap"). Empty when the path has no
// extension or the limits of the platform's 260-character paths are passed.
std::string safeSaveName(const std::string& path) {
  const std::size_t dot = extensionStart(path, ExtensionRule::kMapTool, false);
  if (dot == kNoPosition) return {};
  const std::string folder = folderOf(path);
  const std::string title = titleOf(path, ExtensionRule::kMapTool);
  const std::string extension = path.substr(dot);
  if (folder.size() >= 255) return {};
  // Example with a folder of 200 characters and the extension ".kwmap" (6 with its dot): a title
  // of 50 gives 200 + 50 + 6 + 4 = 260 and passes the check below, a title of 51 gives 261 and is
  // refused.
  if (folder.size() + title.size() + 6 > kPathLimit) return {};
  if (folder.size() + title.size() + extension.size() + 4 > kPathLimit) return {};
  return folder + title + "._" + extension.substr(1);
}

// Overwrites file->fp without closing it, so callers close first. Writing and reading resolve the
// path by different rules; forWriting picks the one for a target that may not exist yet.
bool openStream(cStdFile* file, const char* mode, bool forWriting) {
  if (!hasPath(file)) return false;
  const std::string text = pathUtf8(file);
  const std::filesystem::path path = forWriting ? resolveForWrite(text) : resolveExisting(text);
  file->fp = std::fopen(path.c_str(), mode);
  return file->fp != nullptr;
}

// Zero bytes succeed without touching the pointer, so an empty array with null items can be
// written, but a missing stream fails even then.
bool writeBytes(cStdFile* file, const void* bytes, std::size_t n) {
  return file->fp && (n == 0 || std::fwrite(bytes, 1, n, file->fp) == n);
}

bool writeArrayBytes(cStdFile* file, const cArray* array, std::uint32_t* checksumSum, bool pad) {
  const std::size_t n = std::size_t(array->count) * array->itemSize;
  // Each array gets its own CRC started from 0, and these are added modulo 2^32. The total
  // therefore does not depend on the order of the arrays, and padding is not part of it.
  if (checksumSum) *checksumSum += kwlib::crc32Continue(0, array->items, array->items ? n : 0);
  if (!writeBytes(file, array->items, array->items ? n : 0)) return false;
  static const std::uint8_t kZeros[4] = {};
  // Fills up to a multiple of 4: 10 bytes get 2 zeros, 8 bytes get none.
  return !pad || writeBytes(file, kZeros, (4 - n % 4) % 4);
}

// Replaces the contents of the array, whose item size must be set beforehand. A count of 0
// succeeds with an empty array and never looks at the offset or the stream.
bool loadArray(cStdFile* file, std::uint32_t offset, std::uint32_t count, cArray* array) {
  cArray_Empty(array);
  if (count == 0) return true;
  if (array->itemSize == 0) return false;
  // Check the stored extent against the file before allocating anything.
  const std::uint64_t bytes = std::uint64_t(count) * array->itemSize;
  const std::uint32_t size = cStdFile_GetSize(file);
  if (size == kStdFileFailure || offset + bytes > size) return false;
  if (!cStdFile_Seek(file, offset)) return false;
  void* items = arrayAddMany(array, count, nullptr, nullptr);
  // The cast cannot truncate: the extent check has shown that bytes is no larger than the 32-bit
  // file size.
  return items && cStdFile_ReadExact(file, items, static_cast<std::uint32_t>(bytes));
}

}  // namespace

// Overwrites the whole struct without closing or freeing, so a file already in use needs
// cStdFile_Free first. Item size 1 makes the path start out narrow.
void cStdFile_Init(cStdFile* file) {
  *file = cStdFile{};
  cArray_Init(&file->path, 1, 256);
  cArray_Init(&file->scratch, 1, 256);
}

void cStdFile_InitPath(cStdFile* file, const char* path, bool isFolder) {
  cStdFile_Init(file);
  cStdFile_SetPath(file, path, isFolder);
}

void cStdFile_InitWidePath(cStdFile* file, const char16_t* path) {
  cStdFile_Init(file);
  cStdFile_SetWidePath(file, path);
}

void cStdFile_Free(cStdFile* file) {
  // Closing has to come before the path is freed, because finishing a safe save builds both file
  // names from it. The result is dropped here; a caller who must know whether a save succeeded
  // calls cStdFile_Close first.
  cStdFile_Close(file);
  cArray_Free(&file->path);
  cArray_Free(&file->scratch);
}

// Returns true when nothing was open. For a safe save, true means that the data was flushed and
// the rename onto the target succeeded.
bool cStdFile_Close(cStdFile* file) {
  bool ok = true;
  if (file->fp) {
    // A safe save must be on disk before it replaces the old file.
    if (file->safeSave) ok = std::fflush(file->fp) == 0 && ::fsync(::fileno(file->fp)) == 0;
    // fclose stands before "&& ok" so that the stream is released even when the flush failed.
    ok = std::fclose(file->fp) == 0 && ok;
    file->fp = nullptr;
  }
  if (!file->safeSave) return ok;
  // Cleared before the steps that can fail, so a second close does not try the rename again.
  file->safeSave = 0;
  const std::string path = pathUtf8(file);
  const std::string temporary = safeSaveName(path);
  // After a failed flush or close the rename is skipped and the old file stays in place.
  if (!ok || temporary.empty()) return false;
  // The original deleted the old file and then moved the new one in, which lost
  // the old file whenever the move failed. rename() replaces it in one step.
  const std::filesystem::path target = resolveForWrite(path);
  // Must build the same name as openWrite does. Taking the folder from the resolved target keeps
  // both names in one directory, where rename() can swap them.
  const std::filesystem::path source = target.parent_path() / win::pathFromText(temporary).filename();
  return std::rename(source.c_str(), target.c_str()) == 0;
}

// Null is treated as an empty path. The text is copied before the stored path is freed, so a
// pointer obtained from cStdFile_GetPath may be passed back in.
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

// Changes the path in its current form and, unlike the setters, leaves an open stream open. The
// returned pointer is into the path array and ends with the next change of the path.
void* cStdFile_EnsureSeparator(cStdFile* file) {
  if (!hasPath(file)) return nullptr;
  if (isWide(file)) {
    const std::u16string text = wideText(file);
    if (!endsWithSeparator(text)) storeWide(&file->path, text + file->wsep);
  } else {
    const std::string text = narrowText(file);
    if (!endsWithSeparator(text)) storeNarrow(&file->path, text + file->sep);
  }
  return file->path.items;
}

// Converts the form only; the text stays the same and an open stream is kept.
bool cStdFile_ToWidePath(cStdFile* file) {
  if (!isWide(file)) storeWide(&file->path, win::utf8ToUtf16(narrowText(file)));
  return true;
}

bool cStdFile_ToNarrowPath(cStdFile* file) {
  if (isWide(file)) storeNarrow(&file->path, win::utf16ToUtf8(wideText(file)));
  return true;
}

namespace {

// Keeps everything up to and including the last separator: "C:\maps\x.kwmap" with "y.kwmap" gives
// "C:\maps\y.kwmap". A path without a separator is replaced whole, and a null name leaves just the
// folder.
template <typename Char>
std::basic_string<Char> withName(const std::basic_string<Char>& path, const Char* name) {
  std::size_t cut = path.size();
  while (cut > 0 && path[cut - 1] != '/' && path[cut - 1] != '\\') --cut;
  return path.substr(0, cut) + (name ? name : std::basic_string<Char>());
}

}  // namespace

// Leaves the path narrow even if it was wide before; cStdFile_SetNameW does the opposite.
char* cStdFile_SetName(cStdFile* file, const char* name) {
  cStdFile_Close(file);
  cStdFile_ToNarrowPath(file);
  storeNarrow(&file->path, withName(narrowText(file), name));
  return static_cast<char*>(file->path.items);
}

char16_t* cStdFile_SetNameW(cStdFile* file, const char16_t* name) {
  cStdFile_Close(file);
  cStdFile_ToWidePath(file);
  storeWide(&file->path, withName(wideText(file), name));
  return static_cast<char16_t*>(file->path.items);
}

char16_t* cStdFile_SetWideName(cStdFile* file, const char16_t* name) { return cStdFile_SetNameW(file, name); }

// Answers only for a narrow path; a wide one gives null instead of being converted.
// cStdFile_GetWideFolder mirrors this.
const char* cStdFile_GetFolder(cStdFile* file) {
  if (isWide(file)) return nullptr;
  return scratchNarrow(file, folderOf(narrowText(file)));
}

const char16_t* cStdFile_GetWideFolder(cStdFile* file) {
  if (!isWide(file)) return nullptr;
  return scratchWide(file, folderOf(wideText(file)));
}

const char* cStdFile_GetPath(const cStdFile* file) {
  return !isWide(file) && hasPath(file) ? static_cast<const char*>(file->path.items) : nullptr;
}

const char* cStdFile_GetNarrowPath(const cStdFile* file) { return cStdFile_GetPath(file); }

const char16_t* cStdFile_GetWidePath(const cStdFile* file) {
  return isWide(file) && hasPath(file) ? static_cast<const char16_t*>(file->path.items) : nullptr;
}

// A null path opens the path already stored, which is how readAll reopens a closed file.
bool cStdFile_OpenRead(cStdFile* file, const char* path) {
  cStdFile_Close(file);
  if (path) cStdFile_SetPath(file, path, false);
  return openStream(file, "rb", false);
}

bool cStdFile_OpenReadWide(cStdFile* file, const char16_t* path) {
  cStdFile_Close(file);
  if (path) cStdFile_SetWidePath(file, path);
  return openStream(file, "rb", false);
}

namespace {

// Without safe, "w+b" empties the target at once. With safe, the target is untouched until
// cStdFile_Close, and a path without an extension fails because no temporary name can be formed.
bool openWrite(cStdFile* file, bool safe) {
  if (!safe) return openStream(file, "w+b", true);
  const std::string path = pathUtf8(file);
  const std::string temporary = safeSaveName(path);
  if (temporary.empty()) return false;
  const std::filesystem::path target = resolveForWrite(path);
  const std::filesystem::path source = target.parent_path() / win::pathFromText(temporary).filename();
  file->fp = std::fopen(source.c_str(), "w+b");
  if (!file->fp) return false;
  // Set only after the open succeeded, so a failed open leaves nothing for cStdFile_Close to
  // rename.
  file->safeSave = 1;
  return true;
}

}  // namespace

bool cStdFile_OpenWrite(cStdFile* file, const char* path, bool safe) {
  cStdFile_Close(file);
  if (path) cStdFile_SetPath(file, path, false);
  return openWrite(file, safe);
}

bool cStdFile_OpenWriteW(cStdFile* file, const char16_t* path, bool safe) {
  cStdFile_Close(file);
  if (path) cStdFile_SetWidePath(file, path);
  return openWrite(file, safe);
}

bool cStdFile_OpenWriteWide(cStdFile* file, const char16_t* path, bool safe) {
  return cStdFile_OpenWriteW(file, path, safe);
}

// "r+b" keeps the contents and fails when the file does not exist.
bool cStdFile_OpenUpdate(cStdFile* file, const char* path) {
  cStdFile_Close(file);
  if (path) cStdFile_SetPath(file, path, false);
  return openStream(file, "r+b", false);
}

// "a+b" creates a missing file, and writes go to its end whatever was sought before.
bool cStdFile_OpenAppend(cStdFile* file) {
  cStdFile_Close(file);
  return openStream(file, "a+b", true);
}

// Finds the size by seeking to the end and then back, so the caller's position is kept. A size
// that would reach the failure value is reported as a failure, since 32 bits cannot tell them
// apart.
std::uint32_t cStdFile_GetSize(cStdFile* file) {
  if (!file->fp) return kStdFileFailure;
  const off_t position = ::ftello(file->fp);
  if (position < 0 || ::fseeko(file->fp, 0, SEEK_END) != 0) return kStdFileFailure;
  const off_t size = ::ftello(file->fp);
  ::fseeko(file->fp, position, SEEK_SET);
  return size < 0 || size >= off_t(kStdFileFailure) ? kStdFileFailure : static_cast<std::uint32_t>(size);
}

std::uint32_t cStdFile_Tell(cStdFile* file) {
  if (!file->fp) return kStdFileFailure;
  const off_t position = ::ftello(file->fp);
  return position < 0 || position >= off_t(kStdFileFailure) ? kStdFileFailure : static_cast<std::uint32_t>(position);
}

// On streams open for both reading and writing, C requires a seek or flush between a write and a
// following read, and this call serves as one.
bool cStdFile_Seek(cStdFile* file, std::uint32_t offset) {
  return file->fp && ::fseeko(file->fp, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// Returns the bytes actually read, which may be fewer than n at the end of the file or on an
// error; cStdFile_ReadExact turns that into a failure.
std::uint32_t cStdFile_Read(cStdFile* file, void* buffer, std::uint32_t n) {
  if (!file->fp || n == 0) return 0;
  return static_cast<std::uint32_t>(std::fread(buffer, 1, n, file->fp));
}

bool cStdFile_ReadExact(cStdFile* file, void* buffer, std::uint32_t n) {
  return file->fp && cStdFile_Read(file, buffer, n) == n;
}

bool cStdFile_WriteAll(cStdFile* file, const void* buffer, std::uint32_t n) { return writeBytes(file, buffer, n); }

bool cStdFile_Printf(cStdFile* file, const char* format, ...) {
  if (!file->fp) return false;
  std::va_list args;
  va_start(args, format);
  const int written = std::vfprintf(file->fp, format, args);
  va_end(args);
  // Output of zero characters counts as failure, as it does in cStdFile_WPrintf.
  return written > 0;
}

bool cStdFile_WPrintf(cStdFile* file, const char16_t* format, ...) {
  if (!file->fp) return false;
  std::va_list args;
  va_start(args, format);
  const std::u16string text = formatWide(format, args);
  va_end(args);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  // Stores UTF-16 with the low byte first on any host: "A" (0x0041) becomes 41 00. No byte order
  // mark is added.
  for (char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return !text.empty() && writeBytes(file, bytes.data(), bytes.size());
}

// The reference is filled before the data is written, so it means something only when the call
// returns true. Its count is in items, not bytes.
bool cStdFile_WriteArray(cStdFile* file, const cArray* array, ArrayRef* ref, std::uint32_t* checksumSum) {
  const std::uint32_t position = cStdFile_Tell(file);
  if (position == kStdFileFailure) return false;
  if (ref) *ref = ArrayRef{position, array->count};
  return writeArrayBytes(file, array, checksumSum, false);
}

bool cStdFile_WriteArraySized(cStdFile* file, const cArray* array, ArrayRefSized* ref, std::uint32_t* checksumSum) {
  const std::uint32_t position = cStdFile_Tell(file);
  if (position == kStdFileFailure) return false;
  // The item size is stored as well, so cStdFile_LoadArraySized can set up the array from the
  // reference alone.
  if (ref) *ref = ArrayRefSized{position, array->count, array->itemSize};
  return writeArrayBytes(file, array, checksumSum, false);
}

bool cStdFile_WriteArrayItems(cStdFile* file, const cArray* array) {
  return writeArrayBytes(file, array, nullptr, false);
}

bool cStdFile_WriteArrayPadded(cStdFile* file, const cArray* array, ArrayRef* ref) {
  const std::uint32_t position = cStdFile_Tell(file);
  if (position == kStdFileFailure) return false;
  // The count leaves out the padding, so a reader gets just the real items.
  if (ref) *ref = ArrayRef{position, array->count};
  return writeArrayBytes(file, array, nullptr, true);
}

bool cStdFile_LoadArray(cStdFile* file, const ArrayRef& ref, cArray* array) {
  return loadArray(file, ref.offset, ref.count, array);
}

bool cStdFile_LoadArraySized(cStdFile* file, const ArrayRefSized& ref, cArray* array) {
  // Old items are released before the item size changes, since they were laid out for the old one.
  // An item size of 0 with a nonzero count is then refused by loadArray.
  cArray_Free(array);
  array->itemSize = static_cast<std::uint16_t>(ref.itemSize & 0xFFFF);
  return loadArray(file, ref.offset, ref.count, array);
}

// --- The operations each build parameterises --------------------------------------

namespace kwlib::detail {

// The extension is appended as given, so it must bring its own dot: "x.kwmap" with ".txt" gives
// "x.txt". Null or empty text removes the extension, and a path without one simply gets the new
// text at its end.
char* setExtension(cStdFile* file, const char* extension, ExtensionRule rule) {
  cStdFile_Close(file);
  cStdFile_ToNarrowPath(file);
  std::string path = narrowText(file);
  const std::size_t dot = extensionStart(path, rule, false);
  if (dot != kNoPosition) path.resize(dot);
  path += extension ? extension : "";
  storeNarrow(&file->path, path);
  return static_cast<char*>(file->path.items);
}

char16_t* setWideExtension(cStdFile* file, const char16_t* extension, ExtensionRule rule) {
  cStdFile_Close(file);
  cStdFile_ToWidePath(file);
  std::u16string path = wideText(file);
  const std::size_t dot = extensionStart(path, rule, false);
  if (dot != kNoPosition) path.resize(dot);
  path += extension ? extension : u"";
  storeWide(&file->path, path);
  return static_cast<char16_t*>(file->path.items);
}

const char* fileTitle(cStdFile* file, ExtensionRule rule) {
  if (isWide(file)) return nullptr;
  return scratchNarrow(file, titleOf(narrowText(file), rule));
}

const char16_t* wideFileTitle(cStdFile* file, ExtensionRule rule) {
  if (!isWide(file)) return nullptr;
  return scratchWide(file, titleOf(wideText(file), rule));
}

// Points into the stored path at the dot, not into scratch, so writing through it edits the path,
// and a change of the path ends it.
char* fileExtension(cStdFile* file, ExtensionRule rule) {
  if (isWide(file) || !hasPath(file)) return nullptr;
  const std::size_t dot = extensionStart(narrowText(file), rule, false);
  return dot == kNoPosition ? nullptr : static_cast<char*>(file->path.items) + dot;
}

char16_t* wideFileExtension(cStdFile* file, ExtensionRule rule) {
  if (!isWide(file) || !hasPath(file)) return nullptr;
  const std::size_t dot = extensionStart(wideText(file), rule, false);
  return dot == kNoPosition ? nullptr : static_cast<char16_t*>(file->path.items) + dot;
}

// Opens the stored path only when no stream is open, and closes only what it opened. The array
// must have its item size set; it receives the whole file from offset 0.
bool readAll(cStdFile* file, cArray* array, bool terminate, bool extraItems) {
  const bool opened = file->fp == nullptr;
  if (opened && !cStdFile_OpenRead(file, nullptr)) return false;
  bool ok = false;
  const std::uint32_t size = cStdFile_GetSize(file);
  if (size != kStdFileFailure && array->itemSize != 0) {
    // Round up: a size that is not a multiple of the item size must still fit.
    const bool extra = extraItems || terminate;  // the terminating bytes need room
    // For 10 bytes in 4-byte items this is (10 + 3) / 4 = 3 items, or 5 with the extra two. Two
    // more items are at least two bytes, enough for the terminator even at item size 1.
    const std::uint64_t items = (std::uint64_t(size) + array->itemSize - 1) / array->itemSize + (extra ? 2 : 0);
    auto* data = items > 0xFFFFFFFFu ? nullptr
                                     : static_cast<std::uint8_t*>(arrayAddMany(
                                           array, static_cast<std::uint32_t>(items), nullptr, nullptr));
    // No items are requested only for an empty file without extras; that is a success, not a
    // failed allocation.
    if (data || items == 0) {
      ok = cStdFile_Seek(file, 0) && (size == 0 || cStdFile_ReadExact(file, data, size));
      if (ok && terminate && data) data[size] = data[size + 1] = 0;
    }
  }
  if (opened) cStdFile_Close(file);
  return ok;
}

}  // namespace kwlib::detail
