/*
 * Converts between narrow text and UTF-16, with code page 1251 handled by a pair of small tables
 * and other pages by the system. CodePageToWide and WideTo1251 work on caller buffers, cut what
 * does not fit and terminate the result. The two cTextConv functions wrap them with storage held
 * by the converter. Towards 1251, the system's table is asked only for characters that the own
 * table leaves open.
 */
#include "kwlib/maptool/text/codepage.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "kwlib/array/array_ops.h"
#include "kwlib/text/text_ops.h"
#include "platform/win/codepage.h"

namespace kwlib::maptool {
namespace {

char16_t from1251(unsigned char byte) {
  // The letters lie in one run in both sets, so a fixed offset serves: 0xC0 becomes 0x410 and 0xFF
  // becomes 0x44F. to1251 subtracts the same offset.
  if (byte >= 0xC0) return static_cast<char16_t>(byte + 0x350);
  switch (byte) {
    case 0xA8: return 0x0401;
    case 0xAA: return 0x0404;
    case 0xAF: return 0x0407;
    case 0xB2: return 0x0406;
    case 0xB3: return 0x0456;
    case 0xB8: return 0x0451;
    case 0xBA: return 0x0454;
    case 0xBF: return 0x0457;
    default: return byte;
  }
}

// The system's code page 1251 for the characters the own table does not cover.
char systemTo1251(char16_t c) {
  // Built once, on the first call, by decoding each byte from 0x80 to 0xFF on its own and storing
  // the pair the other way round.
  static const std::unordered_map<char16_t, char> table = [] {
    std::unordered_map<char16_t, char> map;
    for (int b = 0x80; b < 0x100; ++b) {
      try {
        const auto decoded = platform::win::decode(std::string(1, static_cast<char>(b)), 1251, {true});
        if (decoded.text.size() == 1) map.emplace(decoded.text[0], static_cast<char>(b));
      } catch (const platform::win::CodePageError&) {
        // 0x98 has no character in the page.
      }
    }
    return map;
  }();
  const auto found = table.find(c);
  return found == table.end() ? '?' : found->second;
}

char to1251(char16_t c) {
  if (c >= 0x410 && c <= 0x44F) return static_cast<char>(c - 0x350);
  switch (c) {
    case 0x0401: return static_cast<char>(0xA8);
    case 0x0404: return static_cast<char>(0xAA);
    case 0x0406: return static_cast<char>(0xB2);
    case 0x0407: return static_cast<char>(0xAF);
    case 0x0451: return static_cast<char>(0xB8);
    case 0x0454: return static_cast<char>(0xBA);
    case 0x0456: return static_cast<char>(0xB3);
    case 0x0457: return static_cast<char>(0xBF);
    // Below 0x100 the value passes through as the byte, the counterpart of the default in
    // from1251; only higher characters reach the system's table.
    default: return c < 0x100 ? static_cast<char>(c) : systemTo1251(c);
  }
}

}  // namespace

void CodePageToWide(std::uint32_t codePage, std::uint32_t capacity, char16_t* output, const char* input) {
  if (!output || capacity == 0) return;
  // Read the whole input before writing, so a caller may convert in place into
  // a buffer that starts with the narrow text.
  const std::string text = input ? input : "";
  if (codePage == 1251) {
    // One place is kept for the terminator: capacity 4 takes three characters of a longer text.
    // The test for capacity 0 above keeps this subtraction from wrapping.
    const std::size_t n = std::min<std::size_t>(text.size(), capacity - 1);
    for (std::size_t i = 0; i < n; ++i) output[i] = from1251(static_cast<unsigned char>(text[i]));
    output[n] = 0;
    return;
  }
  try {
    // Page 0 is resolved only here, after the test for 1251, so a process whose ANSI page is 1251
    // still gets the system's conversion and not the own table.
    const std::uint32_t page = codePage == 0 ? platform::win::ansiCodePage() : codePage;
    std::u16string wide = platform::win::decode(text, page).text;
    if (wide.size() > capacity - 1) wide.resize(capacity - 1);
    std::memcpy(output, wide.data(), wide.size() * sizeof(char16_t));
    output[wide.size()] = 0;
  } catch (const platform::win::CodePageError&) {
    output[0] = 0;
  }
}

std::uint32_t WideTo1251(std::uint32_t size, char* output, const char16_t* input) {
  if (!output || size == 0) return 0;
  const std::u16string text = input ? input : u"";
  const std::size_t n = std::min<std::size_t>(text.size(), size - 1);
  for (std::size_t i = 0; i < n; ++i) output[i] = to1251(text[i]);
  output[n] = 0;
  return static_cast<std::uint32_t>(n);
}

const char16_t* cTextConv_ToWide(cTextConv* converter, std::uint32_t codePage, const char* text,
                                 std::uint32_t length) {
  return textConvToWide(converter, codePage, text, length,
                        [](std::uint32_t page, const char* copy, std::uint32_t count, char16_t* wide) {
                          CodePageToWide(page, count + 1, wide, copy);
                        });
}

const char* cTextConv_ToNarrow(cTextConv* converter, const char16_t* text, std::uint32_t length) {
  cArray_Empty(&converter->narrow);
  cArray_Empty(&converter->wide);
  if (!text) {
    text = u"";
    length = 0;
  }
  if (length == 0) length = detail::textLength(text);
  // WideTo1251 stops at a zero and takes no input length, so the caller's length takes effect
  // through this copy.
  const char16_t* copy = cArray_SetWideText(&converter->wide, length, nullptr, text, false);
  // Code page 1251 needs one byte per character, so this size never cuts the text: length 5 gives
  // 11 bytes, of which at most 6 are used.
  const std::uint32_t size = 2 * length + 1;
  auto* narrow = static_cast<char*>(detail::arrayAddMany(&converter->narrow, size, nullptr, nullptr));
  // A missing copy counts as a failure only when there was text to copy; for length 0 the
  // conversion goes on with "".
  if (!narrow || (!copy && length)) return nullptr;
  WideTo1251(size, narrow, copy ? copy : u"");
  return narrow;
}

}  // namespace kwlib::maptool
