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

inline void putU32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Sets the uncompressed size of the archive's first member in its local
// header and its directory entry.
inline std::string withClaimedSize(std::string zip, std::uint32_t size) {
  putU32(zip, 22, size);
  const std::size_t central = zip.find("PK\x01\x02");
  putU32(zip, central + 24, size);
  return zip;
}

// A member's CRC-32 changed in its local header and its directory entry, as
// a flipped bit in its data would make it wrong: the named member, or the
// first. The archive as it was when no member has the name.
inline std::string withWrongCrc(std::string zip, const std::string& member = "") {
  for (std::size_t central = zip.find("PK\x01\x02"); central != std::string::npos;
       central = zip.find("PK\x01\x02", central + 4)) {
    auto u16 = [&](std::size_t at) { return std::size_t(std::uint8_t(zip[at])) | std::size_t(std::uint8_t(zip[at + 1])) << 8; };
    const std::size_t local = u16(central + 42) | u16(central + 44) << 16;
    if (!member.empty() && zip.compare(central + 46, u16(central + 28), member) != 0) continue;
    for (std::size_t at : {local + 14, central + 16}) zip[at] = static_cast<char>(zip[at] ^ 0x5A);
    break;
  }
  return zip;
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
