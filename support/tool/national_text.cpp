/*
 * Converts stored national texts to UTF-16 and back, and to Windows single-byte text. Reading goes
 * by the prefix: wide units are copied, UTF-8 is decoded, other tagged bytes are mapped one by
 * one, and untagged text follows the caller's flag. Writing first counts the character classes
 * present, lets them pick one code for the whole text, then encodes each unit with that code. The
 * conversions to and from UTF-16 can allocate their result, while the single-byte conversions need
 * the caller's buffer.
 */
#include "support/tool/national_text.h"

#include <cstring>
#include <string_view>

#include "platform/win/codepage.h"
#include "support/tool/detail/national_form.h"
#include "support/tool/detail/national_tables.h"
#include "support/tool/tool_heap.h"

using namespace tool::detail;

namespace {


// Decodes the UTF-8 body of a 'u' text; false when it is not valid UTF-8.
bool decodeUtf8(const char* body, char16_t* output) {
  platform::win::DecodeResult decoded;
  try {
    decoded = platform::win::decode(std::string_view(body), platform::win::kCodePageUtf8, {.strict = true});
  } catch (const platform::win::CodePageError&) {
    return false;
  }
  // UTF-8 never yields more units than it has bytes, so the output's room
  // (one unit per byte after the escape) always suffices.
  std::memcpy(output, decoded.text.data(), decoded.text.size() * sizeof(char16_t));
  output[decoded.text.size()] = 0;
  return true;
}

void decodeBytes(const char* body, unsigned char code, char16_t* output) {
  std::size_t i = 0;
  for (; body[i] != 0; ++i) output[i] = taggedByteToUnicode(code, static_cast<unsigned char>(body[i]));
  output[i] = 0;
}

void decodeCp1252(const char* text, char16_t* output) {
  std::size_t i = 0;
  for (; text[i] != 0; ++i) output[i] = cp1252ToUnicode(static_cast<unsigned char>(text[i]));
  output[i] = 0;
}

// The classes of characters that decide the code byte of a stored text.
struct CharacterCounts {
  int russian = 0;
  int ukrainian = 0;
  int serbian = 0;
  int western = 0;
  int latinExtended = 0;
  int other = 0;
};

// The letters Є, І, Ї and Ґ in both cases, which lie outside the run U+0410 to U+044F counted as
// Russian.
bool isUkrainian(char16_t c) {
  return c == 0x0404 || c == 0x0454 || c == 0x0406 || c == 0x0456 || c == 0x0407 || c == 0x0457 ||
         c == 0x0490 || c == 0x0491;
}
bool isSerbian(char16_t c) {
  return c == 0x0402 || c == 0x0452 || c == 0x0408 || c == 0x0458 || c == 0x0409 || c == 0x0459 ||
         c == 0x040A || c == 0x045A || c == 0x040B || c == 0x045B || c == 0x040F || c == 0x045F;
}

CharacterCounts countClasses(const char16_t* text) {
  CharacterCounts counts;
  for (; *text != 0; ++text) {
    const char16_t c = *text;
    // These units belong to no class, so "5°" gets no tag and its degree sign is stored as the low
    // byte 0xB0.
    if (c <= 0x00BF) continue;
    if ((c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451) {
      ++counts.russian;
    } else if (isUkrainian(c)) {
      ++counts.ukrainian;
    } else if (isSerbian(c)) {
      ++counts.serbian;
    } else if (c <= 0x00FF || c == 0x0160 || c == 0x0161 || c == 0x017D || c == 0x017E) {
      // Š, š, Ž and ž are caught here, ahead of the wider range below that also covers them, so
      // they count as Western.
      ++counts.western;
    } else if (c >= 0x0100 && c <= 0x017E) {
      ++counts.latinExtended;
    } else {
      ++counts.other;
    }
  }
  return counts;
}

// The lowercase letters are split in this code page: п (U+043F) becomes 0xAF, but the next letter
// р (U+0440) becomes 0xE0.
unsigned char encodeDosCyrillic(char16_t c) {
  if (c >= 0x0410 && c <= 0x043F) return static_cast<unsigned char>(0x80 + (c - 0x0410));
  if (c >= 0x0440 && c <= 0x044F) return static_cast<unsigned char>(0xE0 + (c - 0x0440));
  if (c == 0x0401) return 0xF0;
  if (c == 0x0451) return 0xF1;
  return '.';
}

unsigned char encodeByTable(const UpperHalf& table, char16_t c) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (table[i] == c) return static_cast<unsigned char>(0x80 + i);
  return '.';
}

unsigned char encodeUnit(int code, char16_t c) {
  if (c < 0x80) return static_cast<unsigned char>(c);
  switch (code) {
    // Code 0 is chosen only when no unit lies above U+00BF, so the low byte loses nothing.
    case 0: return static_cast<unsigned char>(c & 0xFF);
    case TOOL_NATIONAL_DOS_CYRILLIC: return encodeDosCyrillic(c);
    case TOOL_NATIONAL_WESTERN: return encodeByTable(westernTable(), c);
    default: return encodeByTable(cyrillicBalticTable(), c);
  }
}

// DOS Cyrillic letters to Windows-1251: А-п move up by 0x40, р-я by 0x10.
unsigned char dosCyrillicToAnsi(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0xAF) return static_cast<unsigned char>(byte + 0x40);
  if (byte >= 0xE0 && byte <= 0xEF) return static_cast<unsigned char>(byte + 0x10);
  return byte;
}

// The Windows-1252 byte of a Western-table byte. Positions whose character
// the page lacks (ƒ was replaced by 'f', box drawing, the soft hyphen and
// accent used as dashes) take the byte that looks alike.
unsigned char westernToAnsi(unsigned char byte) {
  if (byte < 0x80) return byte;
  switch (byte) {
    // In Windows-1252 these four results are ƒ, the em dash, the right single quote and the en
    // dash.
    case 0x9F: return 0x83;
    case 0xC4: return 0x97;
    case 0xEF: return 0x92;
    case 0xF0: return 0x96;
    default: break;
  }
  unsigned char ansi = ' ';
  unicodeToCp1252(westernTable()[byte - 0x80], ansi);
  return ansi;
}

}  // namespace

char16_t* Tool_NationalToWide(const char* text, char16_t* output, int untaggedIsDos) {
  if (!text) return nullptr;
  char16_t* result = output;
  if (!result) {
    // The size is in bytes and includes the terminator: "abc" has size 4, which gives 13 bytes,
    // and the result needs four units, or 8 bytes.
    result = static_cast<char16_t*>(newZeroBlock(2 * Tool_NationalTextSize(text) + 5));
    if (!result) return nullptr;
  }
  if (isWide(text)) {
    const std::size_t count = storedUnitCount(text + 2);
    // The bound includes count itself, so the terminating zero unit is copied too.
    for (std::size_t i = 0; i <= count; ++i) result[i] = readUnit(text + 2 + 2 * i);
  } else if (hasPrefix(text)) {
    const unsigned char code = byteAt(text, 1);
    if (code == TOOL_NATIONAL_UTF8) {
      if (!decodeUtf8(text + 2, result)) {
        // Only a block allocated here is freed; a caller's buffer stays with the caller.
        if (!output) Tool_HeapFree(Tool_ProcessHeap(), result);
        return nullptr;
      }
    } else {
      decodeBytes(text + 2, code, result);
    }
  } else if (untaggedIsDos) {
    decodeBytes(text, TOOL_NATIONAL_DOS_CYRILLIC, result);
  } else {
    decodeCp1252(text, result);
  }
  return result;
}

// Ukrainian or Serbian letters alone have no byte form among the codes a
// text is stored with; the wide form keeps them instead of losing them to
// their low bytes.
int Tool_ChooseNationalCode(const char16_t* text) {
  if (!text) return 0;
  const CharacterCounts counts = countClasses(text);
  if (counts.other > 0 || counts.latinExtended > 0) return TOOL_NATIONAL_UTF16;
  // Counts the classes present, not the letters: "Привет" gives 1 and is tagged 'r', while adding
  // an "é" gives 2 and makes the text wide.
  const int classes = (counts.russian > 0) + (counts.ukrainian > 0) + (counts.serbian > 0) + (counts.western > 0);
  if (classes > 1) return TOOL_NATIONAL_UTF16;
  if (counts.ukrainian > 0 || counts.serbian > 0) return TOOL_NATIONAL_UTF16;
  if (counts.russian > 0) return TOOL_NATIONAL_DOS_CYRILLIC;
  if (counts.western > 0) return TOOL_NATIONAL_WESTERN;
  return 0;
}

char* Tool_WideToNational(const char16_t* text, char* output, int allowCode10) {
  if (!text) return nullptr;
  const std::size_t units = wideLength(text);
  int code = Tool_ChooseNationalCode(text);
  // Changed before any byte is written, so the tag and the table used for encoding agree.
  if (allowCode10 && code == TOOL_NATIONAL_DOS_CYRILLIC) code = TOOL_NATIONAL_CYRILLIC_BALTIC;
  char* result = output;
  if (!result) {
    // Three units need 2 + 6 + 2 = 10 bytes in the wide form and get 12; as tagged bytes they need
    // 2 + 3 + 1 = 6 and get 7.
    const std::size_t size = code == TOOL_NATIONAL_UTF16 ? 2 * units + 6 : units + 4;
    result = static_cast<char*>(newZeroBlock(size));
    if (!result) return nullptr;
  }
  char* out = result;
  if (code == TOOL_NATIONAL_UTF16) {
    *out++ = static_cast<char>(TOOL_NATIONAL_ESCAPE);
    *out++ = static_cast<char>(TOOL_NATIONAL_UTF16);
    for (std::size_t i = 0; i <= units; ++i, out += 2) writeUnit(out, text[i]);
    return result;
  }
  if (code != 0) {
    *out++ = static_cast<char>(TOOL_NATIONAL_ESCAPE);
    *out++ = static_cast<char>(code);
  }
  for (std::size_t i = 0; i < units; ++i) *out++ = static_cast<char>(encodeUnit(code, text[i]));
  *out = 0;
  return result;
}

// Must run only once on a text: 0xAF becomes 0xEF, and a second pass would turn that into 0xFF.
char* Tool_DosCyrillicToAnsi(char* text) {
  if (!text) return nullptr;
  for (char* p = text; *p != 0; ++p) *p = static_cast<char>(dosCyrillicToAnsi(static_cast<unsigned char>(*p)));
  return text;
}

char* Tool_NationalToAnsi(const char* text, char* output) {
  if (!output) return nullptr;
  // The output must not be the text itself, because its first byte is cleared before the text is
  // read.
  output[0] = 0;
  // A null text returns the emptied output, while a wide text returns null.
  if (!text || isWide(text)) return text ? nullptr : output;
  if (!hasPrefix(text)) {
    std::strcpy(output, text);
    return Tool_DosCyrillicToAnsi(output);
  }
  const unsigned char code = byteAt(text, 1);
  const char* body = text + 2;
  std::size_t i = 0;
  // Each body byte gives one output byte, so the result is shorter than the tagged text by the two
  // prefix bytes.
  for (; body[i] != 0; ++i) {
    const unsigned char byte = static_cast<unsigned char>(body[i]);
    unsigned char ansi = byte;
    if (code == 'R' || code == 'r') ansi = dosCyrillicToAnsi(byte);
    else if (code == 'e' || code == 's') ansi = westernToAnsi(byte);
    output[i] = static_cast<char>(ansi);
  }
  output[i] = 0;
  return output;
}
