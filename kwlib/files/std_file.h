#pragma once
// cStdFile: a C-library file stream with its path, kept as narrow text (UTF-8
// file names on Linux) or as UTF-16; path helpers that take the path apart;
// stored-array reads and writes; and a safe-save mode in which a new file is
// written under a temporary name and renamed into place when it is closed.
// The temporary file is locked while it is written (platform/win/file_lock.h):
// a second writer of the same name fails at once instead of writing into it,
// and one that an interrupted run left is found and written anew.
// Paths may use "\" or "/"; a name given in another letter case than on disk is
// found. Every operation that changes the path first closes an open file.
//
// The helpers that depend on where an extension begins (cStdFile_SetExt,
// cStdFile_GetTitle, cStdFile_GetExt ...) and cStdFile_ReadAll differ between
// the builds: see "kwlib/workbench/std_file.h" and "kwlib/maptool/std_file.h".

#include <cstdint>
#include <cstdio>
#include <string>

#include "kwlib/array/c_array.h"

struct cStdFile {
  std::FILE* fp = nullptr;
  cArray path;     // the path with its NUL: item size 1 narrow, 2 UTF-16
  cArray scratch;  // the last result of a path helper (valid until the next call)
  char sep[2] = {'\\', 0};
  char16_t wsep[2] = {u'\\', 0};
  std::uint8_t safeSave = 0;  // the open file is the temporary name of a safe save
  // The safe save found its temporary file left by a run that did not end
  // (nobody held it) and writes it anew.
  std::uint8_t leftoverReplaced = 0;
  int error = 0;  // errno of the last failed open, write, flush or close; 0 when none
};

inline constexpr std::uint32_t kStdFileFailure = 0xFFFFFFFFu;

void cStdFile_Init(cStdFile* file);
void cStdFile_InitPath(cStdFile* file, const char* path, bool isFolder);
void cStdFile_InitWidePath(cStdFile* file, const char16_t* path);
void cStdFile_Free(cStdFile* file);

// Closes the stream. After a safe save the temporary file is synced and renamed
// over the path in one step, so the old file stays intact until the new one is
// complete; false when any step fails (the temporary file is then removed).
bool cStdFile_Close(cStdFile* file);
// Writes what the stream buffers to the file; false (error set) when it cannot.
bool cStdFile_Flush(cStdFile* file);
// Gives up what is being written: closes the stream and removes the written
// file (after a safe save its temporary file, so the old file stays as it was).
// Without an open stream nothing is removed.
void cStdFile_Discard(cStdFile* file);

// A null or empty path leaves the record without a path. With isFolder a
// separator is appended unless the path ends with "/" or "\".
void cStdFile_SetPath(cStdFile* file, const char* path, bool isFolder);
void cStdFile_SetPathW(cStdFile* file, const char16_t* path, bool isFolder);
void cStdFile_SetWidePath(cStdFile* file, const char16_t* path);
// Appends the separator unless the path ends with one; the path, or null when empty.
void* cStdFile_EnsureSeparator(cStdFile* file);
// Converts the stored path between narrow (UTF-8) and UTF-16 form.
bool cStdFile_ToWidePath(cStdFile* file);
bool cStdFile_ToNarrowPath(cStdFile* file);
// Replaces everything after the last "/" or "\" (the whole path when there is
// none) by the name; the path takes the name's form.
char* cStdFile_SetName(cStdFile* file, const char* name);
char16_t* cStdFile_SetNameW(cStdFile* file, const char16_t* name);
char16_t* cStdFile_SetWideName(cStdFile* file, const char16_t* name);

// The path up to and including its last ":", "/" or "\" (the path itself when
// it ends with "/" or "\"; "" without one); null when the path has the other form.
const char* cStdFile_GetFolder(cStdFile* file);
const char16_t* cStdFile_GetWideFolder(cStdFile* file);
const char* cStdFile_GetPath(const cStdFile* file);
const char* cStdFile_GetNarrowPath(const cStdFile* file);
const char16_t* cStdFile_GetWidePath(const cStdFile* file);
namespace kwlib {
// The path in UTF-8 whichever form it has ("" when none), for messages.
std::string stdFilePathText(const cStdFile* file);
// The file the open stream writes: during a safe save its temporary file,
// else (also after a failed opening) the path; UTF-8 with "/" separators, ""
// when none.
std::string stdFileWritingPath(const cStdFile* file);
// The cause of the last failure ("No space left on device"), "" when none.
std::string stdFileErrorText(const cStdFile* file);
}  // namespace kwlib

// Opening: with a path the path is set first (no folder flag). "rb", "w+b"
// (in safe mode the temporary name: folder + title + "._" + extension without
// its dot; false when the path has no extension or is too long, and, with
// error EWOULDBLOCK, when another process writes that temporary file), "r+b",
// "a+b".
bool cStdFile_OpenRead(cStdFile* file, const char* path = nullptr);
bool cStdFile_OpenReadWide(cStdFile* file, const char16_t* path = nullptr);
bool cStdFile_OpenWrite(cStdFile* file, const char* path = nullptr, bool safe = false);
bool cStdFile_OpenWriteW(cStdFile* file, const char16_t* path = nullptr, bool safe = false);
bool cStdFile_OpenWriteWide(cStdFile* file, const char16_t* path = nullptr, bool safe = false);
bool cStdFile_OpenUpdate(cStdFile* file, const char* path = nullptr);
bool cStdFile_OpenAppend(cStdFile* file);

// Size in bytes (position kept) and position; kStdFileFailure when no file is
// open or the file is 4 GiB or larger.
std::uint32_t cStdFile_GetSize(cStdFile* file);
std::uint32_t cStdFile_Tell(cStdFile* file);
bool cStdFile_Seek(cStdFile* file, std::uint32_t offset);
std::uint32_t cStdFile_Read(cStdFile* file, void* buffer, std::uint32_t n);
bool cStdFile_ReadExact(cStdFile* file, void* buffer, std::uint32_t n);
bool cStdFile_WriteAll(cStdFile* file, const void* buffer, std::uint32_t n);
// True when at least one character was written; the wide form writes UTF-16LE.
bool cStdFile_Printf(cStdFile* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool cStdFile_WPrintf(cStdFile* file, const char16_t* format, ...);

// Stored arrays: the current position becomes the reference's offset, the
// array's count its count (and item size); the array's checksum is added to
// the running sum when one is given; then all bytes are written.
bool cStdFile_WriteArray(cStdFile* file, const cArray* array, ArrayRef* ref, std::uint32_t* checksumSum);
bool cStdFile_WriteArraySized(cStdFile* file, const cArray* array, ArrayRefSized* ref, std::uint32_t* checksumSum);
bool cStdFile_WriteArrayItems(cStdFile* file, const cArray* array);
// As cStdFile_WriteArray without checksum, padded with zeros to a multiple of 4.
bool cStdFile_WriteArrayPadded(cStdFile* file, const cArray* array, ArrayRef* ref);
// Reads a stored array back (emptied first; a zero count is success). False
// when the stored bytes lie outside the file or not every byte arrives.
bool cStdFile_LoadArray(cStdFile* file, const ArrayRef& ref, cArray* array);
bool cStdFile_LoadArraySized(cStdFile* file, const ArrayRefSized& ref, cArray* array);
