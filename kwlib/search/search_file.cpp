#include "kwlib/search/search_file.h"

#include <cstring>
#include <fstream>

#include "kwlib/files/time_stamps.h"
#include "kwlib/packed/checksum.h"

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

const char16_t* SearchText_SkipSeparators(const char16_t* text) {
  while (*text != 0 && SearchSeparator_Is(*text)) ++text;
  return text;
}

std::uint16_t SearchStamp_Hours() { return static_cast<std::uint16_t>(kwlib::packedHoursNow()); }

std::uint32_t SearchStamp_Minutes() { return PackedMinutesNow(); }

SearchFileAssembler::SearchFileAssembler() : m_bytes(kSearchHeaderWorkbenchBytes, 0) {}

ArrayRef SearchFileAssembler::add(const void* items, std::uint32_t count, std::uint32_t itemSize, bool countTwice) {
  const std::uint64_t size = std::uint64_t(count) * itemSize;
  ArrayRef ref{static_cast<std::uint32_t>(m_bytes.size()), count};
  // Offsets are 32-bit: a file that would pass 4 GiB cannot be described.
  if (m_bytes.size() + size > 0xFFFFFFFFu) {
    m_tooLarge = true;
    return ArrayRef{};
  }
  if (size > 0) {
    const auto* bytes = static_cast<const std::uint8_t*>(items);
    m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    const std::uint32_t sum = kwlib::crc32Continue(0, bytes, static_cast<std::size_t>(size));
    m_checksum += countTwice ? 2 * sum : sum;
  }
  return ref;
}

ArrayRefSized SearchFileAssembler::addSized(const void* items, std::uint32_t count, std::uint32_t itemSize) {
  const ArrayRef ref = add(items, count, itemSize);
  return ArrayRefSized{ref.offset, ref.count, itemSize};
}

std::vector<std::uint8_t> SearchFileAssembler::finish(SearchHeader header) {
  header.checksum = m_checksum;
  header.headerSize = kSearchHeaderWorkbenchBytes;
  SearchHeader_Write(header, m_bytes.data(), kSearchHeaderWorkbenchBytes);
  return m_bytes;
}

bool SearchFileAssembler::writeFile(const std::filesystem::path& path, const SearchHeader& header) {
  if (m_tooLarge) return false;
  const std::vector<std::uint8_t> bytes = finish(header);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}
