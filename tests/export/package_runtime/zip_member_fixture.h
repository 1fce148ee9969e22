// Archives for the member-replacement tests: members stored or deflated with
// fixed dates, and a raw look at every member (compressed bytes, method, CRC,
// sizes, DOS date) to compare archives before and after a rewrite.
#pragma once

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zipmembers {

struct Member {
  std::string name;
  std::string content;
  bool stored = false;
  std::uint32_t dosDate = 0x5A210000;
};

// Once a step fails, ok stays false and the && skips the remaining member calls, but the handle is
// still closed. An archive already at the path is replaced.
inline bool writeArchive(const std::string& path, const std::vector<Member>& members) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const Member& m : members) {
    zip_fileinfo info{};
    info.dosDate = m.dosDate;
    ok = ok && zipOpenNewFileInZip(zip, m.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   m.stored ? 0 : Z_DEFLATED, m.stored ? 0 : Z_DEFAULT_COMPRESSION) == ZIP_OK;
    // An empty member has no bytes to write but is still opened and closed, so it gets its entry.
    ok = ok && (m.content.empty() ||
                zipWriteInFileInZip(zip, m.content.data(), static_cast<unsigned>(m.content.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  // zipClose stands first so that it runs, and frees the handle, even when ok is false.
  return zipClose(zip, nullptr) == ZIP_OK && ok;
}

struct RawMember {
  std::string name;
  int method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0, size = 0;
  std::uint32_t dosDate = 0;
  std::string compressed;
  std::string content;

  // content is left out: equal raw bytes with the same method unpack to equal content, while equal
  // content could still have been compressed anew.
  bool sameRawAs(const RawMember& other) const {
    return name == other.name && method == other.method && crc == other.crc && compressedSize == other.compressedSize &&
           size == other.size && dosDate == other.dosDate && compressed == other.compressed;
  }
};

// Every member in archive order, read raw and decompressed.
inline std::vector<RawMember> readArchive(const std::string& path) {
  std::vector<RawMember> members;
  unzFile zip = unzOpen64(path.c_str());
  // An archive that cannot be opened gives the same empty list as one without members.
  if (!zip) return members;
  for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
    RawMember member;
    unz_file_info64 info;
    char name[1024];
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    member.name = name;
    member.crc = static_cast<std::uint32_t>(info.crc);
    member.compressedSize = info.compressed_size;
    member.size = info.uncompressed_size;
    member.dosDate = static_cast<std::uint32_t>(info.dosDate);
    int level = 0;
    // The final 1 opens the member raw, so the read gives its bytes as compressed; method is
    // filled in on the way.
    unzOpenCurrentFile2(zip, &member.method, &level, 1);
    member.compressed.resize(info.compressed_size);
    if (!member.compressed.empty()) unzReadCurrentFile(zip, member.compressed.data(), static_cast<unsigned>(info.compressed_size));
    unzCloseCurrentFile(zip);
    // The member is opened a second time, now decompressing, because one open gives either raw or
    // unpacked bytes.
    unzOpenCurrentFile(zip);
    member.content.resize(info.uncompressed_size);
    if (!member.content.empty()) unzReadCurrentFile(zip, member.content.data(), static_cast<unsigned>(info.uncompressed_size));
    unzCloseCurrentFile(zip);
    members.push_back(member);
  }
  unzClose(zip);
  return members;
}

// A file that cannot be opened gives an empty string, not an error.
inline std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace zipmembers
