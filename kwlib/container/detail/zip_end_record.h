#pragma once
// The end record of a zip archive's central directory, read from the file's
// end: minizip takes a record cut short for an archive without members, and
// writes only the 16-bit member count of archives of 65,535 members or more.

#include <cstdint>
#include <string>

namespace kwlib::detail {

inline constexpr std::uint32_t kZipEndRecordBytes = 22;

struct ZipEndRecord {
  std::uint64_t at = 0;  // the record's offset in the file
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
  std::uint16_t entries = 0;
  bool zip64Locator = false;  // a zip64 end locator lies right before it
};

// The last whole end record (its comment reaching exactly to the file's
// end); false when the file has none or cannot be read.
bool zipReadEndRecord(const std::string& path, ZipEndRecord* out);

// True when the central directory the end record names holds exactly the
// entries it counts (in its 16 bits), one header after the other. An end record that counts
// fewer hides the last members from every reader. (Not checked for archives
// with zip64 end records, whose 16-bit count may be a placeholder.)
bool zipDirectoryMatchesEndRecord(const std::string& path, const ZipEndRecord& end);

}  // namespace kwlib::detail
