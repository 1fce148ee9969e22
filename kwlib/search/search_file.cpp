/*
 * Holds the text helpers and the file builder shared by the search files. The assembler starts
 * with zeroed header space, appends arrays behind it while adding up their checksums, and fills in
 * the header last, when the sum is final. The text helpers compare without regard to case, skip
 * separators, bracket a name's second part and index sorted words by first letter.
 */
#include "kwlib/search/search_file.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "kwlib/files/time_stamps.h"
#include "kwlib/packed/checksum.h"
#include "kwlib/text/text.h"
#include "platform/bytes/byte_io.h"

bool SearchSeparator_Is(char16_t character) {
  switch (character) {
    case u' ':
    case u'\t':
    case u'#':
    case u'$':
    case u'%':
    case u'@':
    case u'&':
    case u'^':
    case u'-':
    case u'+':
    case u'|':
    case u'/':
    case u'(':
    case u'{':
    case u'[':
    case u'.':
    case u',':
    case u'\\':
    case u'"':
    case u'\u00AB':
    case u'\r':
    case u'\n': return true;
    default: return false;
  }
}

// Stops at the terminating 0, so a text of separators alone gives a pointer to that 0.
const char16_t* SearchText_SkipSeparators(const char16_t* text) {
  while (*text != 0 && SearchSeparator_Is(*text)) ++text;
  return text;
}

std::uint16_t SearchStamp_Hours() { return static_cast<std::uint16_t>(kwlib::packedHoursNow()); }

std::uint32_t SearchStamp_Minutes() { return PackedMinutesNow(); }

SearchFileAssembler::SearchFileAssembler() : m_bytes(kSearchHeaderWorkbenchBytes, 0) {}

ArrayRef SearchFileAssembler::add(const void* items, std::uint32_t count, std::uint32_t itemSize, bool countTwice) {
  const std::uint64_t size = std::uint64_t(count) * itemSize;
  // Taken before the insert, so the offset is where this array will begin, counted from the file's
  // start. An empty array still gets the current offset and leaves the checksum alone.
  ArrayRef ref{static_cast<std::uint32_t>(m_bytes.size()), count};
  // Offsets are 32-bit: a file that would pass 4 GiB cannot be described.
  if (m_bytes.size() + size > 0xFFFFFFFFu) {
    // Stays set for the assembler's lifetime, so writeFile refuses even if later, smaller arrays
    // fit.
    m_tooLarge = true;
    return ArrayRef{};
  }
  if (size > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(items);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    // Starting each array from 0 makes the total independent of the order in which arrays are
    // added.
    const std::uint32_t sum = kwlib::crc32Continue(0, bytes, static_cast<std::size_t>(size));
    m_checksum += countTwice ? 2 * sum : sum;
  }
  return ref;
}

ArrayRefSized SearchFileAssembler::addSized(const void* items, std::uint32_t count, std::uint32_t itemSize) {
  const ArrayRef ref = add(items, count, itemSize);
  return ArrayRefSized{ref.offset, ref.count, itemSize};
}

// The header is a copy, so the caller's own keeps its values. Its bytes are not part of the
// checksum, which covers the added arrays only.
std::vector<std::uint8_t> SearchFileAssembler::finish(SearchHeader header) {
  header.checksum = m_checksum;
  header.headerSize = kSearchHeaderWorkbenchBytes;
  SearchHeader_Write(header, m_bytes.data(), kSearchHeaderWorkbenchBytes);
  return m_bytes;
}

bool SearchFileAssembler::writeFile(const std::filesystem::path& path, const SearchHeader& header) {
  if (m_tooLarge) return false;
  return SearchFile_WriteBytes(path, finish(header));
}

bool SearchFile_WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes buffered bytes, so a write error that shows up only then is still caught by
  // the test below.
  file.close();
  return !file.fail();
}

int SearchText_CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t k = 0; k < n; ++k) {
    const char16_t p = wchar_ToUpper(a[k]), q = wchar_ToUpper(b[k]);
    if (p != q) return p < q ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// Grows the table up to the letter, filling gaps with -1 and 0: a first "C" (67) makes 68 entries.
// Only the first index is kept, so a letter's words must be adjacent for first and count to
// describe them.
void SearchLetterTable::add(char16_t upperLetter, std::uint32_t entry) {
  if (upperLetter >= m_first.size()) {
    m_first.resize(upperLetter + 1u, -1);
    m_count.resize(upperLetter + 1u, 0);
  }
  if (m_first[upperLetter] < 0) m_first[upperLetter] = static_cast<std::int32_t>(entry);
  ++m_count[upperLetter];
}

std::vector<std::uint8_t> SearchLetterTable::bytes() const {
  std::vector<std::uint8_t> out(m_first.size() * 8);
  for (std::size_t c = 0; c < m_first.size(); ++c) {
    // The -1 of an unused letter is stored as 0xFFFFFFFF.
    platform::bytes::storeU32le(out.data() + 8 * c, static_cast<std::uint32_t>(m_first[c]));
    platform::bytes::storeU32le(out.data() + 8 * c + 4, m_count[c]);
  }
  return out;
}

bool SearchText_HasPrefixNoCase(std::u16string_view text, std::size_t at, std::u16string_view prefix) {
  // Testing the position first keeps the unsigned subtraction from wrapping.
  if (at > text.size() || text.size() - at < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k)
    if (wchar_ToUpper(text[at + k]) != wchar_ToUpper(prefix[k])) return false;
  return true;
}

// With splitter "/", "Main/Oak" loses the slash, gets " (" at 4 and becomes "Main (Oak)",
// returning 4. "Main/ Oak" already has a blank at 4, so only "(" goes in at 5, with the same
// result.
std::int32_t SearchText_BracketSecondPart(std::u16string* text, std::u16string_view splitters) {
  const std::size_t first = text->find_first_of(splitters);
  if (first == std::u16string::npos) return -1;
  std::erase_if(*text, [](char16_t c) { return c == u'^' || c == u'/' || c == u'\\'; });
  if (first < text->size() && (*text)[first] == u' ') text->insert(first + 1, u"(");
  else text->insert(first, u" (");
  text->push_back(u')');
  return static_cast<std::int32_t>(first);
}
