/*
 * Reads and writes whole files for the picture code and takes file names apart. Reading looks the
 * name up on disk without regard to letter case, while writing uses the name as given, fills a
 * temporary file beside the target and renames it over the target. The name functions work on a
 * std::string copy and cut their result to fit a fixed-size buffer.
 */
#include "formats/raster/picture_files.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/win/files.h"

namespace {

namespace fs = std::filesystem;

// Shared by Pic_PathExtension and Pic_WithExtension: a result holds until the next call of either.
char g_pathBuffer[PIC_PATH_BUFFER];

// The name as given, or the one on disk that differs only in letter case.
fs::path resolved(const char* path) {
  if (const auto found = platform::win::findExisting(path)) return *found;
  return platform::win::pathFromText(path);
}

void copyCut(char* buffer, const std::string& text) {
  const std::size_t n = std::min(text.size(), PIC_PATH_BUFFER - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

std::size_t nameStart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> Pic_ReadFile(const char* path) {
  if (!path) return std::nullopt;
  std::ifstream in(resolved(path), std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.empty()) return std::nullopt;
  return bytes;
}

bool Pic_FileReadable(const char* path) {
  if (!path) return false;
  std::error_code error;
  const fs::path file = resolved(path);
  if (!fs::is_regular_file(file, error)) return false;
  return static_cast<bool>(std::ifstream(file, std::ios::binary));
}

bool Pic_WriteFile(const char* path, std::span<const std::uint8_t> bytes) {
  if (!path) return false;
  const fs::path target = platform::win::pathFromText(path);
  fs::path temporary = target;
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename, because Windows does not rename a file
    // that is still open like this.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      out.close();
      std::error_code ignored;
      fs::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temporary, target, error);
  if (error) fs::remove(temporary, error);
  return !error;
}

char* Pic_FileExtension(const char* path, char* buffer) {
  const std::string text = path ? path : "";
  const std::size_t dot = text.find_last_of('.');
  // A dot in a folder name does not count: in "maps.v2/chart" the last dot is at 4 and the name
  // starts at 8, so the result is empty.
  copyCut(buffer, dot == std::string::npos || dot < nameStart(text) ? std::string() : text.substr(dot));
  return buffer;
}

const char* Pic_PathExtension(const char* path) { return Pic_FileExtension(path, g_pathBuffer); }

char* Pic_ReplaceExtension(const char* path, const char* extension, char* buffer) {
  std::string text = path ? path : "";
  const std::size_t dot = text.find_last_of('.');
  if (dot != std::string::npos) text.resize(dot);
  // The new text is complete before the buffer is written, so path or extension may point into
  // that same buffer.
  copyCut(buffer, text + (extension ? extension : ""));
  return buffer;
}

const char* Pic_WithExtension(const char* path, const char* extension) {
  return Pic_ReplaceExtension(path, extension, g_pathBuffer);
}

std::string Pic_LowerExtension(const char* path) {
  char buffer[PIC_PATH_BUFFER];
  std::string extension = Pic_FileExtension(path, buffer);
  // std::tolower is undefined for most negative values, which a plain char above 127 can be.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension;
}
