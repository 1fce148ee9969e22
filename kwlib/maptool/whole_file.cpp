#include "kwlib/maptool/whole_file.h"

#include <cstdint>
#include <limits>

#include "kwlib/files/std_file.h"

namespace kwlib::maptool {

bool StdFile_WriteWhole(const std::string& path, const void* bytes, std::size_t size) {
  if (size > std::numeric_limits<std::uint32_t>::max()) return false;
  cStdFile file;
  cStdFile_Init(&file);
  bool written = cStdFile_OpenWrite(&file, path.c_str(), false) &&
                 (size == 0 || cStdFile_WriteAll(&file, bytes, static_cast<std::uint32_t>(size)));
  written = cStdFile_Close(&file) && written;
  cStdFile_Free(&file);
  return written;
}

}  // namespace kwlib::maptool
