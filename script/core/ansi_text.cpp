/*
 * Converts script text between UTF-16 and 8-bit strings, which are UTF-8 here despite the "ansi"
 * in the names. Both directions work one code point at a time through shared helpers, and
 * malformed input is replaced rather than refused. File text instead goes through the platform's
 * ANSI code page. Source text is converted only when a legacy page has been set and the bytes are
 * not already valid UTF-8; that setting is an atomic shared by all threads.
 */
#include "script/core/ansi_text.h"

#include <atomic>

#include "platform/win/codepage.h"

namespace script {
namespace {

// Zero means that no legacy page is set and source bytes are taken as they are.
std::atomic<std::uint32_t> g_legacySourcePage{0};

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Reads one code point from UTF-16 at position i (advanced past it); a lone
// surrogate gives '?', the default character of the 8-bit conversion.
char32_t nextWide(std::u16string_view text, std::size_t& i) {
  const char32_t unit = text[i++];
  if (isHighSurrogate(unit)) {
    // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. When no low surrogate
    // follows, the next unit is not consumed and is read on its own in the next call.
    if (i < text.size() && isLowSurrogate(text[i])) {
      const char32_t low = text[i++];
      return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    return U'?';
  }
  return isLowSurrogate(unit) ? U'?' : unit;
}

// UTF-8 bytes of one code point into out (4 bytes at most); returns the count.
std::size_t encodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  // U+20AC, for example, becomes E2 82 AC.
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// Decodes one UTF-8 sequence at position i (advanced past it). Returns false,
// advancing by one byte, for a byte that starts no well-formed sequence
// (overlong forms, surrogates and values above U+10FFFF included).
bool nextUtf8(std::string_view text, std::size_t& i, char32_t& cp) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  if (lead < 0x80) {
    cp = lead;
    ++i;
    return true;
  }
  std::size_t length;
  char32_t minimum;
  // C0 and C1 are left out because they could only start overlong forms of ASCII characters.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, cp = lead & 0x07;
  } else {
    ++i;
    return false;
  }
  // Checked before any continuation byte is read, so a sequence cut off at the end never reads
  // past the text.
  if (text.size() - i < length) {
    ++i;
    return false;
  }
  for (std::size_t k = 1; k < length; ++k) {
    const unsigned next = byte(i + k);
    if ((next & 0xC0) != 0x80) {
      // Skipping only the lead byte lets decoding resume at the next one: in E2 41, the E2 fails
      // and the 41 is still read as "A".
      ++i;
      return false;
    }
    cp = (cp << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms that the lead byte lets through: E0 80 80 decodes to 0,
  // below 0x800.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += length;
  return true;
}

}  // namespace

void ansiFromWide(std::u16string_view text, std::string& out) {
  out.clear();
  char bytes[4];
  for (std::size_t i = 0; i < text.size();) {
    const char32_t unit = text[i];
    if (unit < 0x80) {  // the common case, without the general decoder
      out.push_back(static_cast<char>(unit));
      ++i;
      continue;
    }
    // The bytes array is passed as a pointer, so it is already filled by encodeUtf8 when append
    // reads it.
    out.append(bytes, encodeUtf8(nextWide(text, i), bytes));
  }
}

std::string ansiFromWide(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  ansiFromWide(text, out);
  return out;
}

// Returns the bytes written without the terminator. Size 0 leaves the buffer untouched, with no
// terminator either.
std::size_t ansiFromWide(std::u16string_view text, char* buffer, std::size_t size) {
  if (size == 0) return 0;
  std::size_t written = 0;
  char bytes[4];
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t count = encodeUtf8(nextWide(text, i), bytes);
    // Stops before a character that would not fit whole, keeping one byte for the terminator: "a€"
    // with size 4 gives just "a", as 1 + 3 exceeds 3.
    if (written + count > size - 1) break;
    for (std::size_t k = 0; k < count; ++k) buffer[written++] = bytes[k];
  }
  buffer[written] = '\0';
  return written;
}

std::u16string wideFromAnsi(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence gives more units than it has bytes; four bytes make
  // two.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    if (!nextUtf8(text, i, cp)) {
      // One replacement character stands for each rejected byte, not for a whole broken sequence.
      out.push_back(u'\uFFFD');
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

bool isValidAnsi(std::string_view bytes) {
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();)
    if (!nextUtf8(bytes, i, cp)) return false;
  return true;
}

std::u16string wideFromFileText(std::string_view bytes) {
  return platform::win::decode(bytes, platform::win::ansiCodePage(), {.undefinedBytesAsControls = true}).text;
}

std::string fileTextFromWide(std::u16string_view text) {
  return platform::win::encode(text, platform::win::ansiCodePage(), {.undefinedBytesAsControls = true}).bytes;
}

// Pages 0 and 3 mean the platform's ANSI page, and 1 the page paired with it below: 1252 gives
// 850, an unlisted one 437. Other numbers pass through unchecked.
std::uint32_t scriptCodePage(std::int32_t page) {
  if (page == 0 || page == 3) return platform::win::ansiCodePage();
  if (page != 1) return static_cast<std::uint32_t>(page);
  switch (platform::win::ansiCodePage()) {
    case 1250: return 852;
    case 1251: return 866;
    case 1252: return 850;
    default: return 437;
  }
}

std::uint32_t legacySourceCodePage() { return g_legacySourcePage.load(); }

void setLegacySourceCodePage(std::uint32_t codePage) {
  // Throws before the store, so a rejected page leaves the former setting in force; 0 is accepted
  // and turns conversion off.
  if (codePage != 0 && !platform::win::isCodePageSupported(codePage))
    throw platform::win::CodePageError("unsupported code page " + std::to_string(codePage));
  g_legacySourcePage.store(codePage);
}

std::string sourceTextToAnsi(std::string_view bytes) {
  const std::uint32_t page = legacySourceCodePage();
  // With page 1252, a lone byte E9 is not valid UTF-8 and becomes C3 A9, while plain ASCII comes
  // back unchanged.
  if (page == 0 || isValidAnsi(bytes)) return std::string(bytes);
  return ansiFromWide(platform::win::toUtf16(bytes, page));
}

}  // namespace script
