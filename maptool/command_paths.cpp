/*
 * Derives paths purely as strings, without touching the disk, and sends both kinds of output
 * through one whole-file write whose result is returned.
 */
#include "maptool/command_paths.h"

#include "kwlib/maptool/whole_file.h"

namespace maptool {

std::string PathFolder(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string PathWithExtension(const std::string& path, const char* extension) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t dot = path.find_last_of('.');
  // A dot counts only after the last separator: in "maps.v2/city" the dot is at 4 and the slash at
  // 7, so the extension is appended.
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? path.substr(0, dot) : path) + extension;
}

bool WriteCommandFile(const std::string& path, const std::string& bytes) {
  return kwlib::maptool::StdFile_WriteWhole(path, bytes.data(), bytes.size());
}

bool WriteWideTextFile(const std::string& path, const std::u16string& text, bool byteOrderMark) {
  std::string bytes = byteOrderMark ? "\xFF\xFE" : "";
  for (char16_t c : text) {
    // Low byte first whatever the host's byte order: U+0416 becomes 16 04.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return WriteCommandFile(path, bytes);
}

}  // namespace maptool
