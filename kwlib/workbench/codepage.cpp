/*
 * Turns byte texts into UTF-16, either into a caller's buffer or into the arrays of a converter.
 * The buffer forms end in CodePageToWide, which maps page 1251 byte by byte and hands other pages
 * to the platform decoder. The two converter functions share one signature, so a caller can hold
 * either as a pointer, for narrow or already wide text.
 */
#include "kwlib/workbench/codepage.h"

#include <cstring>
#include <string>

#include "kwlib/array/array_ops.h"
#include "platform/win/codepage.h"

namespace kwlib::workbench {
namespace {

char16_t from1251(unsigned char byte) {
  if (byte < 0x80) return byte;
  // The 64 bytes from 0xC0 lie in the same order as U+0410 to U+044F, so one offset serves: 0xC0 +
  // 0x350 is 0x410 and 0xFF + 0x350 is 0x44F.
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
    default: return static_cast<char16_t>(0xFF00 | byte);  // the byte sign-extended
  }
}

void setEmpty(char16_t* destination, std::int32_t size) {
  if (destination && size > 0) destination[0] = 0;
}

}  // namespace

void CodePageToWide(std::uint32_t codePage, std::uint32_t flags, const char* text, std::int32_t length,
                    char16_t* destination, std::int32_t size) {
  if (!destination || size <= 0) return;
  if (!text) {
    destination[0] = 0;
    return;
  }
  const bool measured = length < 0;
  const std::size_t byteCount = measured ? std::strlen(text) : static_cast<std::size_t>(length);
  if (codePage == 1251) {
    // One unit is held back for the NUL, so a size of 4 takes at most 3 bytes of a longer text and
    // cuts it there without an error.
    const std::size_t n = std::min<std::size_t>(byteCount, static_cast<std::size_t>(size - 1));
    // Read all input before writing, so a caller may convert in place.
    const std::string input(text, n);
    for (std::size_t i = 0; i < n; ++i) destination[i] = from1251(static_cast<unsigned char>(input[i]));
    destination[n] = 0;
    return;
  }
  try {
    const std::uint32_t page = codePage == 0 ? platform::win::ansiCodePage() : codePage;
    const bool strict = (flags & kErrorInvalidChars) != 0;
    if (!measured && byteCount == 0) return setEmpty(destination, size);
    std::u16string wide = platform::win::decode(std::string_view(text, byteCount), page, {strict}).text;
    if (measured) wide.push_back(0);  // the system converts the NUL along
    // The added NUL counts here: a measured "abc" needs a size of 4, while the same text with
    // length 3 fits in 3.
    if (wide.size() > static_cast<std::size_t>(size)) return setEmpty(destination, size);
    std::memcpy(destination, wide.data(), wide.size() * sizeof(char16_t));
  } catch (const platform::win::CodePageError&) {
    setEmpty(destination, size);
  }
}

void CodePageToWideSimple(std::uint32_t codePage, const char* text, std::int32_t length, char16_t* destination,
                          std::int32_t size) {
  CodePageToWide(codePage, 0, text, length, destination, size);
}

char16_t* CodePageToWideZ(std::uint32_t codePage, const char* text, char16_t* destination, std::int32_t size) {
  CodePageToWide(codePage, 0, text, -1, destination, size);
  return destination;
}

const char16_t* cTextConv_ToWide(cTextConv* converter, std::uint32_t codePage, const char* text,
                                 std::uint32_t length) {
  return textConvToWide(converter, codePage, text, length,
                        [](std::uint32_t page, const char* copy, std::uint32_t count, char16_t* wide) {
                          const auto units = static_cast<std::int32_t>(count);
                          // The extra unit is room for the NUL; without it page 1251 would lose
                          // the last byte.
                          CodePageToWide(page, 0, copy, units, wide, units + 1);
                        });
}

const char16_t* cTextConv_PassThrough(cTextConv* converter, std::uint32_t, const char* text, std::uint32_t length) {
  cArray_Empty(&converter->narrow);
  cArray_Empty(&converter->wide);
  if (!text) return nullptr;
  // Looks at byte pairs because the text need not be aligned for char16_t; the bytes 41 00 42 00
  // 00 00 give a length of 2.
  if (length == 0)
    while (text[2 * length] || text[2 * length + 1]) ++length;
  auto* wide = static_cast<char16_t*>(detail::arrayAddMany(&converter->wide, length + 1, nullptr, nullptr));
  if (!wide) return nullptr;
  std::memcpy(wide, text, std::size_t(length) * sizeof(char16_t));
  wide[length] = 0;
  return wide;
}

}  // namespace kwlib::workbench
