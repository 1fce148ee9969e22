#include "formats/iso8211/detail/record_layout.h"

#include <string_view>

namespace iso8211::detail {

namespace {

std::int64_t binaryLength(const std::uint8_t* bytes, bool reversed) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint8_t b = reversed ? bytes[3 - i] : bytes[i];
    value |= static_cast<std::uint32_t>(b) << (8 * i);
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

int digitValue(std::uint8_t c) { return c >= '0' && c <= '9' ? c - '0' : -1; }

std::int64_t decimalField(const std::uint8_t* text, int n) {
  int i = 0;
  while (i < n && text[i] == ' ') ++i;
  if (i == n) return -1;
  std::int64_t value = 0;
  for (; i < n; ++i) {
    const int digit = digitValue(text[i]);
    if (digit < 0) return -1;
    value = value * 10 + digit;
  }
  return value;
}

bool decodeLeaderNumbers(const std::uint8_t* leader, std::uint32_t fileFlags, LeaderNumbers& out) {
  if (fileFlags & ISO8211_BINARY_LEADERS) {
    const bool reversed = (fileFlags & ISO8211_REVERSED_LEADERS) != 0;
    out.recordLength = binaryLength(leader, reversed);
    out.baseAddress = binaryLength(leader + 12, reversed);
    return true;
  }
  out.recordLength = decimalField(leader, 5);
  out.baseAddress = decimalField(leader + 12, 5);
  return out.recordLength >= 0 && out.baseAddress >= 0;
}

bool decodeEntryMap(const std::uint8_t* leader, EntryMap& out) {
  out.sizeLength = digitValue(leader[20]);
  out.sizePosition = digitValue(leader[21]);
  out.sizeTag = digitValue(leader[23]);
  return out.sizeLength > 0 && out.sizePosition > 0 && out.sizeTag > 0 &&
         out.sizeTag <= ISO8211_MAX_TAG_SIZE;
}

bool parseDirectory(const std::uint8_t* text, std::size_t length, const EntryMap& map,
                    std::vector<Iso8211DirEntry>& out) {
  const std::size_t entrySize = static_cast<std::size_t>(map.sizeTag + map.sizeLength + map.sizePosition);
  if (length == 0 || length % entrySize != 0) {
    out.clear();
    return false;
  }
  // A reader reuses one record for every record of a file: the entries left
  // from the record before take the new tags in place (a tag fits a string's
  // own room), so a directory costs no string made and destroyed per entry.
  out.resize(length / entrySize);
  std::size_t at = 0;
  for (Iso8211DirEntry& slot : out) {
    const std::uint8_t* entry = text + at;
    at += entrySize;
    const std::int64_t fieldLength = decimalField(entry + map.sizeTag, map.sizeLength);
    const std::int64_t position = decimalField(entry + map.sizeTag + map.sizeLength, map.sizePosition);
    // Nine digits at most per number, so both fit 32 bits.
    if (fieldLength < 0 || position < 0 || fieldLength > INT32_MAX || position > INT32_MAX) {
      out.clear();
      return false;
    }
    // Records of a kind follow one another with the same tags: a tag that is
    // already there is left as it is.
    const auto tagSize = static_cast<std::size_t>(map.sizeTag);
    const char* tag = reinterpret_cast<const char*>(entry);
    if (std::string_view(slot.tag) != std::string_view(tag, tagSize)) slot.tag.assign(tag, tagSize);
    slot.length = static_cast<std::int32_t>(fieldLength);
    slot.position = static_cast<std::int32_t>(position);
  }
  return true;
}

bool entriesInside(const std::vector<Iso8211DirEntry>& entries, std::int64_t fieldAreaLength) {
  for (const Iso8211DirEntry& entry : entries) {
    if (static_cast<std::int64_t>(entry.position) + entry.length > fieldAreaLength) return false;
  }
  return true;
}

std::size_t findByte(const std::uint8_t* data, std::size_t from, std::size_t end, std::uint8_t value) {
  while (from < end && data[from] != value) ++from;
  return from;
}

}  // namespace iso8211::detail
