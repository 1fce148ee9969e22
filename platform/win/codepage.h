#pragma once
// Code-page conversion over glibc iconv. Pages are named by their Windows
// numbers (1251, 866, 65001 …) because stored formats and settings use those.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::win {

inline constexpr std::uint32_t kCodePageUtf8 = 65001;
inline constexpr std::uint32_t kCodePageUtf16Le = 1200;

class CodePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// True when the page is known and iconv can convert it.
bool isCodePageSupported(std::uint32_t codePage);
// The iconv name of a page ("CP1251"), or empty for an unknown one.
std::string iconvName(std::uint32_t codePage);

struct ConversionOptions {
  // Strict: a byte sequence or character that has no counterpart raises
  // CodePageError. Otherwise it becomes the replacement (U+FFFD when decoding,
  // '?' when encoding) and the result reports it.
  bool strict = false;
  // Single-byte pages only: a byte the page leaves undefined (0x81 in 1252,
  // 0x98 in 1251) reads as the Unicode control of the same number (U+0081),
  // and that control writes back as the byte, as the original platform's
  // conversion does; bytes then survive a round trip through text.
  bool undefinedBytesAsControls = false;
};

struct DecodeResult {
  std::u16string text;
  bool replaced = false;  // some input could not be decoded
};
struct EncodeResult {
  std::string bytes;
  bool replaced = false;  // some character had no counterpart in the page
};

// Bytes in a page → UTF-16. Throws CodePageError for an unknown page.
DecodeResult decode(std::string_view bytes, std::uint32_t codePage, ConversionOptions options = {});
// UTF-16 → bytes in a page. Throws CodePageError for an unknown page.
EncodeResult encode(std::u16string_view text, std::uint32_t codePage, ConversionOptions options = {});

// Shorthands that ignore the replacement flag.
std::u16string toUtf16(std::string_view bytes, std::uint32_t codePage);
std::string fromUtf16(std::u16string_view text, std::uint32_t codePage);
std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view text);
// Bytes in a page → UTF-8, as utf16ToUtf8(toUtf16(bytes, codePage)) gives.
std::string toUtf8(std::string_view bytes, std::uint32_t codePage);

// True when every byte (unit) is below 0x80: such text reads the same in
// UTF-8 and in every single-byte page, so it needs no converter.
bool isAscii(std::string_view bytes);
bool isAscii(std::u16string_view text);

// The process-wide "ANSI" page that legacy single-byte text is read and written
// in (default 1252). Throws CodePageError for an unsupported page.
std::uint32_t ansiCodePage();
void setAnsiCodePage(std::uint32_t codePage);

}  // namespace platform::win
