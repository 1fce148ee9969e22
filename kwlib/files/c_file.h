#pragma once
// cFile: a path with a platform file handle.

#include <cstdint>

#include "kwlib/files/c_path.h"

class cFile : public cPath {
 public:
  cFile() = default;
  // Stores the path; with isFolder a "\" is appended when missing.
  cFile(const char* path, bool isFolder);
  ~cFile() override;

  // Closes the handle and replaces the path.
  void SetPath(const char* path);
  bool OpenRead();       // read access, existing file
  bool OpenReadWrite();  // read and write, existing file
  bool Create();         // read and write, always created anew
  void Close();
  bool IsOpen() const { return m_handle >= 0; }

  // True when exactly n bytes were transferred (a zero-byte read is true).
  bool Read(void* buffer, std::uint32_t n);
  bool Write(std::uint32_t n, const void* buffer);
  bool Seek(std::uint32_t offset);
  std::uint32_t SeekEnd();  // the new position (0xFFFFFFFF on failure)
  std::uint32_t Tell();     // (0xFFFFFFFF on failure)
  // The open file's size, or the size of the file at the path (0 for a missing
  // file or a folder).
  std::uint32_t GetSize();
  // Deletes an existing file that is not a folder, read-only or not.
  bool Delete();
  // Renames the file (never over an existing one); the path becomes the new one.
  bool MoveTo(const char* newPath);

  // Steps the search to the next plain file whose attributes hold all the
  // required bits and not all the excluded ones; the output's path becomes the
  // search folder and that name.
  static bool FindNextFile(cPath& search, cFile& output);

 private:
  bool OpenWith(int flags, bool forWriting);
  int m_handle = -1;
};
