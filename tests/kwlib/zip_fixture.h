#pragma once
// Builds small zip archives for the reader tests with minizip itself.

#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace kwtest {

// Members in order: name and content; deflated unless stored is set.
inline bool makeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
                    bool stored = false) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const auto& [name, content] : members) {
    zip_fileinfo info{};
    info.dosDate = 0x5A210000;  // 2025-01-01
    ok = ok && zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && (content.empty() ||
                zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Deterministic bytes that do not compress (a linear congruential sequence).
inline std::string noiseBytes(std::size_t n, unsigned seed = 12345) {
  std::string bytes(n, '\0');
  for (auto& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

// Bytes that compress well: short words repeated with variations.
inline std::string textBytes(std::size_t n) {
  static const char* words[] = {"street ", "town ", "river ", "harbour ", "42 ", "north ", "road\r\n"};
  std::string text;
  for (unsigned i = 0; text.size() < n; ++i) text += words[(i * 7 + i / 5) % 7];
  text.resize(n);
  return text;
}

}  // namespace kwtest
