#pragma once
// Builds small zip archives for the reader tests with minizip itself, and
// tells what a reader sees of one.

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <cstdint>

#include <sstream>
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

// A member given as raw deflate data with its CRC-32 and inflated size: an
// archive can then hold a member far larger than the test's memory.
struct PackedMember {
  std::string name;
  std::string packed;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
};

// Bytes deflated alone (no back reference before them) and ended on a byte
// boundary, so that such pieces join into one raw deflate stream.
inline std::string deflatePiece(const std::string& bytes) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<Bytef> out(deflateBound(&stream, bytes.size()) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FULL_FLUSH);
  const std::string piece(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(stream.total_out));
  deflateEnd(&stream);
  return piece;
}

// The prefix followed by zero bytes up to size bytes: a 1 MiB block of zeros
// packed once and repeated, so a 1 GiB member costs a few seconds and no
// memory to make.
inline PackedMember zeroFilledMember(const std::string& name, const std::string& prefix, std::uint64_t size) {
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  const std::string block(kBlock, '\0');
  const std::string packedBlock = deflatePiece(block);
  const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), kBlock);
  PackedMember member{name, deflatePiece(prefix), 0, size};
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(prefix.data()), static_cast<uInt>(prefix.size()));
  std::uint64_t left = size - prefix.size();
  for (; left >= kBlock; left -= kBlock) {
    member.packed += packedBlock;
    crc = crc32_combine(crc, blockCrc, kBlock);
  }
  // Less than a block is left; the mask tells the compiler so.
  const std::string rest(static_cast<std::size_t>(left) & (kBlock - 1), '\0');
  member.packed += deflatePiece(rest);
  crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(left)),
                      static_cast<z_off_t>(left));
  member.packed += std::string("\x03\x00", 2);  // the final, empty block
  member.crc = static_cast<std::uint32_t>(crc);
  return member;
}

// Members in order: the plain ones deflated from their content, then the
// packed ones as given.
inline bool makeZipWithPacked(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members,
                              const std::vector<PackedMember>& packed) {
  zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  zip_fileinfo info{};
  info.dosDate = 0x5A210000;
  for (const auto& [name, content] : members) {
    ok = ok && zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION) == ZIP_OK;
    ok = ok && (content.empty() ||
                zipWriteInFileInZip(zip, content.data(), static_cast<unsigned>(content.size())) == ZIP_OK);
    ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
  }
  for (const PackedMember& member : packed) {
    ok = ok && zipOpenNewFileInZip2(zip, member.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                    Z_BEST_COMPRESSION, 1) == ZIP_OK;
    ok = ok && zipWriteInFileInZip(zip, member.packed.data(), static_cast<unsigned>(member.packed.size())) == ZIP_OK;
    ok = ok && zipCloseFileInZipRaw(zip, static_cast<uLong>(member.size), member.crc) == ZIP_OK;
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

// What a reader sees of an archive: per member in directory order, every
// field of its directory entry but the compressed size and the offset (so
// not how it was deflated), and its bytes unpacked, checked against their
// CRC-32. An archive that cannot be read whole sees nothing.
struct ZipSeen {
  std::string directory;
  std::vector<std::string> contents;
  bool operator==(const ZipSeen&) const = default;
};

inline ZipSeen zipAsSeen(const std::string& path) {
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return {};
  ZipSeen seen;
  std::ostringstream directory;
  bool ok = true;
  for (int code = unzGoToFirstFile(zip); ok && code == UNZ_OK; code = unzGoToNextFile(zip)) {
    unz_file_info64 info{};
    char name[256] = {};
    ok = unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK;
    directory << name << ": made by " << info.version << ", needs " << info.version_needed << ", flags "
              << info.flag << ", method " << info.compression_method << ", date " << info.dosDate << ", crc "
              << info.crc << ", size " << info.uncompressed_size << ", extra " << info.size_file_extra
              << ", comment " << info.size_file_comment << ", disk " << info.disk_num_start << ", internal "
              << info.internal_fa << ", external " << info.external_fa << "\n";
    std::string content(static_cast<std::size_t>(info.uncompressed_size), '\0');
    ok = ok && unzOpenCurrentFile(zip) == UNZ_OK;
    ok = ok && unzReadCurrentFile(zip, content.data(), static_cast<unsigned>(content.size())) ==
                   static_cast<int>(content.size());
    char beyond = 0;
    ok = ok && unzReadCurrentFile(zip, &beyond, 1) == 0;
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;  // UNZ_CRCERROR for bytes that do not match their CRC-32
    seen.contents.push_back(std::move(content));
  }
  unz_global_info64 global{};
  ok = ok && unzGetGlobalInfo64(zip, &global) == UNZ_OK && global.number_entry == seen.contents.size();
  directory << global.size_comment << " bytes of archive comment\n";
  unzClose(zip);
  if (!ok) return {};
  seen.directory = directory.str();
  return seen;
}

}  // namespace kwtest
