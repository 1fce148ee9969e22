/*
 * Finds the end record at the tail of a zip archive and checks that the directory it points to is
 * really there in full. The first function scans the file's last bytes backwards and fills a
 * ZipEndRecord; the second takes that record with the same path, opens the file again and walks
 * the directory's headers. No state is kept between the two, so the record only describes the file
 * as it was when read.
 */
#include "kwlib/container/detail/zip_end_record.h"

#include <cstdio>
#include <vector>

#include "kwlib/files/os_path.h"
#include "platform/bytes/byte_io.h"

namespace kwlib::detail {
namespace {

constexpr std::uint32_t kZipEndSignature = 0x06054b50u;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50u;
constexpr std::uint32_t kZip64LocatorBytes = 20;
constexpr std::uint32_t kZipMaxComment = 0xFFFF;

}  // namespace

bool zipReadEndRecord(const std::string& path, ZipEndRecord* out) {
  std::FILE* file = std::fopen(resolveExisting(path.c_str()).c_str(), "rb");
  if (!file) return false;
  bool ok = std::fseek(file, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(file) : -1;
  // A failed seek or ftell leaves size at -1 and is refused here too; past this point the
  // subtraction that starts the scan cannot wrap.
  ok = size >= static_cast<long>(kZipEndRecordBytes);
  // The record, its comment, and room for a zip64 locator before it.
  const long tail = ok ? std::min<long>(size, kZipEndRecordBytes + kZipMaxComment + kZip64LocatorBytes) : 0;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(tail));
  ok = ok && std::fseek(file, size - tail, SEEK_SET) == 0 && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!ok) return false;
  // The test lowers at before the body runs, so the scan starts at the last place a whole record
  // fits and ends at 0.
  for (std::size_t at = bytes.size() - kZipEndRecordBytes + 1; at-- > 0;) {
    const std::uint8_t* p = bytes.data() + at;
    // The signature's bytes may also occur inside a comment, so the record's own comment length
    // must reach exactly to the end of the file.
    if (platform::bytes::loadU32le(p) != kZipEndSignature ||
        at + kZipEndRecordBytes + platform::bytes::loadU16le(p + 20) != bytes.size())
      continue;
    out->at = static_cast<std::uint64_t>(size - tail) + at;
    out->entries = platform::bytes::loadU16le(p + 10);
    out->directorySize = platform::bytes::loadU32le(p + 12);
    out->directoryOffset = platform::bytes::loadU32le(p + 16);
    out->zip64Locator =
        at >= kZip64LocatorBytes && platform::bytes::loadU32le(p - kZip64LocatorBytes) == kZip64LocatorSignature;
    return true;
  }
  return false;
}

bool zipDirectoryMatchesEndRecord(const std::string& path, const ZipEndRecord& end) {
  if (end.zip64Locator) return true;
  constexpr std::uint32_t kCentralSignature = 0x02014b50u;
  constexpr std::uint32_t kCentralHeaderBytes = 46;
  // Comparing the offset first keeps the subtraction from wrapping; with the record at 1000 and
  // the directory at 900, a size up to 100 passes.
  if (end.directoryOffset > end.at || end.directorySize > end.at - end.directoryOffset) return false;
  std::FILE* file = std::fopen(resolveExisting(path.c_str()).c_str(), "rb");
  if (!file) return false;
  std::vector<std::uint8_t> bytes(end.directorySize);
  const bool read = std::fseek(file, static_cast<long>(end.directoryOffset), SEEK_SET) == 0 &&
                    std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
  std::fclose(file);
  if (!read) return false;
  std::uint32_t entries = 0;
  std::size_t at = 0;
  // Each step adds the lengths of the name, extra field and comment; lengths that overrun carry at
  // past the end, which the final comparison refuses.
  while (at + kCentralHeaderBytes <= bytes.size() && platform::bytes::loadU32le(bytes.data() + at) == kCentralSignature) {
    const std::uint8_t* header = bytes.data() + at;
    at += kCentralHeaderBytes + platform::bytes::loadU16le(header + 28) + platform::bytes::loadU16le(header + 30) +
          platform::bytes::loadU16le(header + 32);
    ++entries;
  }
  // A writer that knows no zip64 records keeps the count's low 16 bits, or
  // (minizip's) stops it at 0xFFFF.
  const bool counted =
      static_cast<std::uint16_t>(entries) == end.entries || (end.entries == 0xFFFF && entries >= 0xFFFF);
  // For example, 70000 entries pass with a recorded count of 4464 (70000 - 65536) or 0xFFFF.
  return at == bytes.size() && counted;
}

}  // namespace kwlib::detail
