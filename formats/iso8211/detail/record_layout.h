#pragma once
// Leader and directory layout shared by the DDR and DR readers.
//
// Leader (24 bytes):
//   0-4   record length, decimal (binary leaders: 32-bit integer in 0-3)
//   5     interchange level (DDR)           6   leader identifier: L, D or R
//   7     inline code extension (DDR)       8   version (DDR, blank = 0)
//   9     application indicator (DDR)       10-11 field control length (DDR)
//   12-16 base address of the field area, decimal (binary: 32-bit in 12-15)
//   17-19 extended character set (DDR)
//   20    size of field length              21  size of field position
//   22    '0'                               23  size of field tag
// Directory: entries of tag, length and position (decimal, of the sizes the
// leader gives), closed by a field terminator.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/iso8211/iso8211.h"

namespace iso8211::detail {

// The value of a digit, or -1.
int digitValue(std::uint8_t c);
// A decimal number written in n characters (leading blanks allowed); -1 when
// there is no number or anything else follows.
std::int64_t decimalField(const std::uint8_t* text, int n);

struct LeaderNumbers {
  std::int64_t recordLength = 0;
  std::int64_t baseAddress = 0;
};
// Decodes record length and base address by the file's leader form; false
// when a character-form number is not decimal.
bool decodeLeaderNumbers(const std::uint8_t* leader, std::uint32_t fileFlags, LeaderNumbers& out);

struct EntryMap {
  int sizeLength = 0;
  int sizePosition = 0;
  int sizeTag = 0;
};
// Reads the entry map of leader bytes 20, 21 and 23; false when one is not a
// digit, the tag is longer than the tag slots or an entry would be empty.
bool decodeEntryMap(const std::uint8_t* leader, EntryMap& out);

// Parses directory text (without its field terminator) into entries; false
// unless it is a whole, non-zero number of entries of decimal numbers.
bool parseDirectory(const std::uint8_t* text, std::size_t length, const EntryMap& map,
                    std::vector<Iso8211DirEntry>& out);
// True when every entry lies inside a field area of the given length.
bool entriesInside(const std::vector<Iso8211DirEntry>& entries, std::int64_t fieldAreaLength);

// The offset of the first byte equal to value in [from, end), or end.
std::size_t findByte(const std::uint8_t* data, std::size_t from, std::size_t end, std::uint8_t value);

}  // namespace iso8211::detail
