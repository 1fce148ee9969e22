#pragma once
// What the workbench's search files (address ".ist", town ".tnm", POI ".poi",
// ".tsn", ".scm") share besides their 216-byte header (search_header.h): the
// separator set that splits names into words, the writing stamps, and the
// assembly of a file from its arrays with the header's checksum rule.
//
// Checksum: the library's checksum (kwlib/packed/checksum.h) of each array's
// bytes, each from 0, added modulo 2^32; address and POI files add the
// record bytes once more.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kwlib/search/search_header.h"

inline constexpr std::uint16_t kSearchVersionAddress = 5;
inline constexpr std::uint16_t kSearchVersionTown = 6;
inline constexpr std::uint16_t kSearchVersionPoi = 10;
inline constexpr std::uint32_t kSearchKindAddressSystem = 5;
inline constexpr std::uint32_t kSearchNoTown = 4095;
// Integer angle units per degree (2^31 / 180).
inline constexpr double kSearchUnitsPerDegree = 11930464.711111112;

// Space, tab, # $ % @ & ^ - + | / ( { [ . , \ " U+00AB, CR and LF.
bool SearchSeparator_Is(char16_t character);
// The first character of text that is no separator.
const char16_t* SearchText_SkipSeparators(const char16_t* text);

// Compares two texts letter by letter upper-cased (the library's case table):
// negative, 0 or positive; a text that ends first is the smaller.
int SearchText_CompareNoCase(std::u16string_view a, std::u16string_view b);

// True when the prefix stands in the text at the position, letters compared
// upper-cased.
bool SearchText_HasPrefixNoCase(std::u16string_view text, std::size_t at, std::u16string_view prefix);

// Puts the part after the first of the splitters in brackets: "^", "/" and
// "\" are removed, then " (" is inserted at the split (only "(" after it
// when a blank stands there) and ")" appended. The split's position, or -1
// when no splitter is in the text.
std::int32_t SearchText_BracketSecondPart(std::u16string* text, std::u16string_view splitters);

// The letter table of a sorted word index: entry c (an upper-cased code unit)
// holds the index of the first word entry starting with c, or -1, and the
// number of entries starting with it; the table ends after its last used
// entry. Stored as {i32 first, u32 count} per entry.
class SearchLetterTable {
 public:
  // Word entries are added in their sorted order.
  void add(char16_t upperLetter, std::uint32_t entry);
  std::uint32_t size() const { return static_cast<std::uint32_t>(m_first.size()); }
  std::vector<std::uint8_t> bytes() const;

 private:
  std::vector<std::int32_t> m_first;
  std::vector<std::uint32_t> m_count;
};

// The 16-bit hour stamp (offset 6) and the minute stamp (offset 188) of the
// local time now (the clock of kwlib/files/time_stamps.h, which tests set).
std::uint16_t SearchStamp_Hours();
std::uint32_t SearchStamp_Minutes();

// Writes the bytes as the whole file; false when it cannot be written whole.
bool SearchFile_WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Builds a search file: arrays are appended after the header space in the
// order they are added, each recorded in its descriptor and counted in the
// checksum; the header goes in front when the file is written.
class SearchFileAssembler {
 public:
  SearchFileAssembler();
  // Appends count items of itemSize bytes; countTwice adds the checksum once
  // more (the record bytes of address and POI files).
  ArrayRef add(const void* items, std::uint32_t count, std::uint32_t itemSize, bool countTwice = false);
  ArrayRefSized addSized(const void* items, std::uint32_t count, std::uint32_t itemSize);
  std::uint32_t checksum() const { return m_checksum; }
  // The file's bytes with the header (its checksum and header size filled in).
  std::vector<std::uint8_t> finish(SearchHeader header);
  // Writes finish() to the path; false when the file cannot be written whole.
  bool writeFile(const std::filesystem::path& path, const SearchHeader& header);

 private:
  std::vector<std::uint8_t> m_bytes;
  std::uint32_t m_checksum = 0;
  bool m_tooLarge = false;
};
