// Reading single attribute values by their stored type.

#include "output/core/attr_values.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "chart/model/attr_list.h"
#include "chart/model/feature_table.h"
#include "platform/bytes/byte_io.h"
#include "platform/win/codepage.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace output {

namespace {

using platform::bytes::loadLe;

// UTF-16 units from data up to a zero unit or the end of the bytes.
std::u16string unitsUpToZero(const std::uint8_t* data, std::size_t bytes) {
  std::u16string text;
  // An odd last byte is left out: five bytes give at most two units.
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    const auto unit = static_cast<char16_t>(loadLe(data + i, 2));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

// The bytes of a zero-terminated byte text, bounded by the value.
std::string_view bytesUpToZero(const std::uint8_t* data, std::size_t bytes) {
  const auto* text = reinterpret_cast<const char*>(data);
  // Without a zero byte the search returns the end, so the view covers the whole value and reads
  // nothing past it.
  return std::string_view(text, std::find(text, text + bytes, '\0') - text);
}

bool isWideNational(const std::uint8_t* data, std::size_t bytes) {
  return bytes >= 2 && data[0] == TOOL_NATIONAL_ESCAPE && data[1] == TOOL_NATIONAL_UTF16;
}

// The double-escape form: 27, 27, one byte, then UTF-16 units.
bool isDoubleEscapeNational(const std::uint8_t* data, std::size_t bytes) {
  return bytes >= 3 && data[0] == TOOL_NATIONAL_ESCAPE && data[1] == TOOL_NATIONAL_ESCAPE;
}

// Accepts the UTF-16 and double-escape forms too, as they start with the same byte. A caller that
// treats them differently must test for those two first.
bool isTaggedNational(const std::uint8_t* data, std::size_t bytes) {
  return bytes >= 2 && data[0] == TOOL_NATIONAL_ESCAPE;
}

// A tagged national text (not UTF-16) as UTF-16, through the tool library's
// conversion of each code.
std::u16string taggedToWide(std::string_view text) {
  // The view carries no terminator of its own and the library call takes a C string, so the text
  // is copied first.
  const std::string terminated(text);
  char16_t* wide = Tool_NationalToWide(terminated.c_str(), nullptr, 0);
  if (!wide) return {};
  // Copied before the free: the converted text is a block of the tool heap that this function has
  // to give back.
  std::u16string result(wide);
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  return result;
}

// The national text of a value: type 8 from its data, type 13 after its
// three leading bytes. Null for other types.
const std::uint8_t* nationalTextOf(const AttrValue& value, std::size_t& bytes) {
  if (value.type == kChAttrText) {
    bytes = value.length;
    return value.data;
  }
  // The length test keeps the subtraction below from wrapping; a shorter prefixed value counts as
  // no text.
  if (value.type == kChAttrPrefixedText && value.length >= 3) {
    bytes = value.length - 3;
    return value.data + 3;
  }
  return nullptr;
}

std::string wideToAnsi(const std::u16string& text) {
  return platform::win::encode(text, platform::win::ansiCodePage()).bytes;
}

// Cuts by bytes: "Sounding" in a buffer of 6 becomes "Sound". Size 0 returns before size - 1 is
// formed.
char* copyCut(std::string_view text, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return buffer;
  const std::size_t n = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

}  // namespace

const std::uint8_t* SkipAttrValue(const std::uint8_t* value) {
  // With 4 bytes of data behind the code and type, the next value starts at value + 7.
  return value + 3 + chart::model::attrDataLength(value[2], value + 3);
}

AttrValue FindAttr(const ChAttrList* list, std::int16_t code) {
  chart::model::AttrCursor cursor(list);
  while (cursor.next()) {
    // The search stops at the first match, while a walk over the whole list, as the attribute
    // readers do it, lets a later value of the same code replace an earlier one.
    if (cursor.code() == code) return {cursor.data(), cursor.length(), cursor.type()};
  }
  return {};
}

AttrValue FindFeatureAttr(const ChFeature* feature, std::int16_t code) {
  return feature ? FindAttr(ch_GetFeatureAttrList(feature), code) : AttrValue{};
}

// The type decides width and sign: the byte 0xFF reads as 255 under type 1 and as -1 under type 4,
// the bytes FF FF as -1 under type 5 and as 65535 under type 14. Data shorter than its type needs
// gives no number, so no load runs past the value.
std::optional<double> AttrNumber(const AttrValue& value) {
  if (!value) return std::nullopt;
  const auto fits = [&](std::uint32_t size) { return value.length >= size; };
  switch (value.type) {
    case 1:
    case 252:
      if (fits(1)) return static_cast<double>(value.data[0]);
      break;
    case 4:
      if (fits(1)) return static_cast<double>(static_cast<std::int8_t>(value.data[0]));
      break;
    case 5:
      if (fits(2)) return static_cast<double>(static_cast<std::int16_t>(loadLe(value.data, 2)));
      break;
    case 14:
    case 251:
      if (fits(2)) return static_cast<double>(loadLe(value.data, 2));
      break;
    case 6:
    case 7:
      if (fits(4)) return static_cast<double>(static_cast<std::int32_t>(loadLe(value.data, 4)));
      break;
    case 9:
    case 250:
      if (fits(4)) return static_cast<double>(loadLe(value.data, 4));
      break;
    case 3:
    case 11:
      if (fits(8)) return platform::bytes::loadF64le(value.data);
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Goes through AttrNumber first, so a double of 2.9 gives 2, and a signed type can give a negative
// result despite the name.
std::optional<int> AttrByte(const AttrValue& value) {
  if (const auto number = AttrNumber(value)) {
    // Out-of-range numbers (and NaN) give no byte rather than undefined casts.
    if (!(*number > -2147483648.0 && *number < 2147483648.0)) return std::nullopt;
    return static_cast<int>(*number);
  }
  // Reached by texts, lists, unknown types and numbers too short for their type. A counted list
  // gives its count here, not its first entry.
  if (value && value.length >= 1) return value.data[0];
  return std::nullopt;
}

// The span points at the value's own bytes and owns nothing, so it lasts only as long as they do.
std::span<const std::uint8_t> AttrByteList(const AttrValue& value) {
  if (!value || value.type != kChAttrEnumList || value.length < 1) return {};
  // The count byte is held against the length: a count of 5 in a value of 4 bytes gives 3 entries.
  const std::size_t count = std::min<std::size_t>(value.data[0], value.length - 1);
  return {value.data + 1, count};
}

std::u16string AttrWideText(const AttrValue& value) {
  if (!value) return {};
  if (value.type == kChAttrWideText) return unitsUpToZero(value.data, value.length);
  std::size_t bytes = 0;
  const std::uint8_t* text = nationalTextOf(value, bytes);
  if (!text) return {};
  // The shortened lengths here and in the next test cannot wrap, as each test has made sure that
  // the prefix it skips is there.
  if (isWideNational(text, bytes)) return unitsUpToZero(text + 2, bytes - 2);
  if (isDoubleEscapeNational(text, bytes)) return unitsUpToZero(text + 3, bytes - 3);
  const std::string_view body = bytesUpToZero(text, bytes);
  if (isTaggedNational(text, bytes)) return taggedToWide(body);
  return platform::win::toUtf16(body, platform::win::ansiCodePage());
}

char* AttrTextToAnsi(const AttrValue& value, char* buffer, std::size_t size) {
  if (!buffer || size == 0) return buffer;
  buffer[0] = '\0';
  if (!value) return buffer;
  if (value.type == kChAttrWideText) return copyCut(wideToAnsi(AttrWideText(value)), buffer, size);
  std::size_t bytes = 0;
  const std::uint8_t* text = nationalTextOf(value, bytes);
  if (!text) return buffer;
  // Each escaped form goes by way of UTF-16; text without the escape keeps its bytes unchanged.
  if (isTaggedNational(text, bytes)) return copyCut(wideToAnsi(AttrWideText(value)), buffer, size);
  return copyCut(bytesUpToZero(text, bytes), buffer, size);
}

// Null tells a missing attribute from an empty one: a value that is present but holds no text
// returns the buffer with an empty string. A null buffer gives null as well, even when the
// attribute is there.
char* GetAttrTextAnsi(std::int16_t code, const ChFeature* feature, char* buffer, std::size_t size) {
  if (buffer && size > 0) buffer[0] = '\0';
  const AttrValue value = FindFeatureAttr(feature, code);
  if (!value) return nullptr;
  return AttrTextToAnsi(value, buffer, size);
}

}  // namespace output
