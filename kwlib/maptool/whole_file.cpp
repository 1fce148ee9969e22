#include "kwlib/maptool/whole_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "kwlib/files/std_file.h"
#include "kwlib/maptool/std_file.h"

namespace kwlib::maptool {

bool StdFile_WriteWhole(const std::string& path, const void* bytes, std::size_t size, int* error) {
  if (size > std::numeric_limits<std::uint32_t>::max()) {
    if (error) *error = EFBIG;
    return false;
  }
  cStdFile file;
  cStdFile_InitPath(&file, path.c_str(), false);
  const bool safe = cStdFile_GetExt(&file) != nullptr;
  const bool opened = cStdFile_OpenWrite(&file, path.c_str(), safe);
  const bool written = opened &&
                       (size == 0 || cStdFile_WriteAll(&file, bytes, static_cast<std::uint32_t>(size))) &&
                       cStdFile_Close(&file);
  if (!written && error) *error = file.error ? file.error : EIO;
  // A safe save that failed left no temporary file (or leaves none now); a
  // file written in place is removed rather than left cut short.
  if (!written && opened && safe) cStdFile_Discard(&file);
  const bool inPlace = !written && opened && !safe;
  cStdFile_Free(&file);
  if (inPlace) std::remove(path.c_str());
  return written;
}

}  // namespace kwlib::maptool
