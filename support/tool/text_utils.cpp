/*
 * Tests, edits and converts zero-terminated texts byte by byte, with its own ASCII tests so that
 * the locale plays no part. The functions keep no state between calls. In-place edits never
 * lengthen a text, so they need no spare room; only Tool_NormalizeNumberText and Tool_FormatHex32
 * write to a separate output, and the latter can allocate it. The trimming and number checks build
 * on the blank and decimal tests.
 */
#include "support/tool/text_utils.h"

#include <cstdio>
#include <cstring>

#include "support/tool/tool_heap.h"

namespace {

bool isBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Leaves out CR, unlike isBlankByte, so a CR stops trimming: "a \r\n" trimmed at the end keeps "a
// \r".
bool isTrimByte(char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
char toLower(char c) { return isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char toUpper(char c) { return isLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }

// A digit counts as a word break, so mode 4 of Tool_ChangeCase turns "3rd" into "3Rd".
bool startsWord(char previous) {
  return isBlankByte(previous) || previous == '\v' || previous == '\f' || isDigit(previous) || previous == '\'' ||
         previous == '-' || previous == '.' || previous == ';' || previous == '`';
}

// Gives -1 for the terminating zero too, which is what ends the loops of the hexadecimal parsers.
int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

char* Tool_StrReplaceChar(char* text, char oldByte, char newByte) {
  if (!text || oldByte == 0) return text;
  // A zero newByte ends the text at the first match, but the loop still runs to the old end.
  for (char* p = text; *p != 0; ++p)
    if (*p == oldByte) *p = newByte;
  return text;
}

int Tool_CountChar(const char* text, char byte) {
  if (!text || byte == 0) return 0;
  int count = 0;
  for (; *text != 0; ++text) count += *text == byte;
  return count;
}

int Tool_IsBlank(const char* text) {
  if (!text) return 1;
  for (; *text != 0; ++text)
    if (!isBlankByte(*text)) return 0;
  return 1;
}

int Tool_IsDigitsOrBlanks(const char* text) {
  if (!text) return 1;
  for (; *text != 0; ++text)
    if (*text != ' ' && !isDigit(*text)) return 0;
  return 1;
}

int Tool_IsDecimalNumber(const char* text) {
  // Only spaces are skipped. "." and an empty rest pass, while "1.2.3" fails at its second point.
  if (!text) return 1;
  while (*text == ' ') ++text;
  int points = 0;
  for (; *text != 0; ++text) {
    if (*text == '.') {
      if (++points > 1) return 0;
    } else if (!isDigit(*text)) {
      return 0;
    }
  }
  return 1;
}

char* Tool_TrimText(char* text, int flags) {
  if (!text) return nullptr;
  // This test counts CR as blank, so "\r\n" becomes empty here although the steps below would keep
  // its CR.
  if (Tool_IsBlank(text)) {
    text[0] = 0;
    return text;
  }
  if (flags & TOOL_TRIM_LEADING) {
    std::size_t skip = 0;
    while (isTrimByte(text[skip])) ++skip;
    // The ranges overlap, hence memmove; the extra byte carries the terminator along.
    std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  }
  if (flags & TOOL_TRIM_TRAILING) {
    std::size_t length = std::strlen(text);
    while (length > 0 && isTrimByte(text[length - 1])) --length;
    text[length] = 0;
  }
  // The first byte stays even when it is a blank: " a b" with this flag alone becomes " ab". The
  // empty check keeps the scan from starting beyond the terminator.
  if ((flags & TOOL_TRIM_INNER) && text[0] != 0) {
    char* out = text + 1;
    for (const char* in = text + 1; *in != 0; ++in)
      if (!isTrimByte(*in)) *out++ = *in;
    *out = 0;
  }
  return text;
}

char* Tool_ChangeCase(char* text, int mode) {
  if (!text) return nullptr;
  // Starting from a blank makes the first letter begin a word.
  char previous = ' ';
  for (char* p = text; *p != 0; ++p) {
    const char c = *p;
    switch (mode) {
      case 1: *p = toLower(c); break;
      case 2: *p = toUpper(c); break;
      case 3: *p = isUpper(c) ? toLower(c) : toUpper(c); break;
      case 4: *p = startsWord(previous) ? toUpper(c) : toLower(c); break;
      default: return text;
    }
    previous = c;
  }
  return text;
}

void* Tool_ReverseBytes(void* buffer, std::size_t count) {
  // The early return also keeps count - 1 from wrapping when count is 0.
  if (!buffer || count < 2) return buffer;
  auto* bytes = static_cast<unsigned char*>(buffer);
  for (std::size_t i = 0, j = count - 1; i < j; ++i, --j) {
    const unsigned char t = bytes[i];
    bytes[i] = bytes[j];
    bytes[j] = t;
  }
  return buffer;
}

int Tool_CheckNumberZeros(const char* text) {
  if (!text || std::strlen(text) < 2 || !Tool_IsDecimalNumber(text)) return 0;
  // Leading zeros win over trailing ones: "007.10" gives 1, "1.50" gives 2, and "100" gives 0
  // because it has no point.
  if (text[0] == '0' && text[1] != '.') return 1;
  const std::size_t length = std::strlen(text);
  if (std::strchr(text, '.') && text[length - 1] == '0') return 2;
  return 0;
}

char* Tool_NormalizeNumberText(const char* number, char* output) {
  if (!output) return nullptr;
  output[0] = 0;
  if (!number) return output;
  const char* start = number;
  if (!(start[0] == '0' && start[1] == '.')) {
    while (*start == '0') ++start;
  }
  std::size_t length = std::strlen(start);
  if (const char* point = std::strchr(start, '.')) {
    // For "0.50" the length drops from 4 to 3, giving "0.5". For "5.00" it stops just after the
    // point, which then goes too, giving "5".
    const std::size_t pointAt = static_cast<std::size_t>(point - start);
    while (length > pointAt + 1 && start[length - 1] == '0') --length;
    // Only a fraction made of zeros loses its point: "12." has none and stays.
    const bool hadFraction = start[pointAt + 1] != 0;
    if (hadFraction && length == pointAt + 1) length = pointAt;
  }
  std::memmove(output, start, length);
  output[length] = 0;
  return output;
}

int Tool_ParseHex(const char* text) {
  if (!text) return 0;
  std::uint32_t value = 0;
  int digits = 0;
  for (; hexDigitValue(text[digits]) >= 0; ++digits) {
    // Checked before the shift, so a ninth digit never pushes bits out. Eight digits fill the
    // whole int, so "ffffffff" also yields -1.
    if (digits == 8) return -1;
    value = value << 4 | static_cast<std::uint32_t>(hexDigitValue(text[digits]));
  }
  return static_cast<int>(value);
}

char* Tool_FormatHex32(std::uint32_t value, char* buffer) {
  constexpr std::size_t kSize = 12;
  char* result = buffer;
  // The caller owns a block made here and frees it through the process heap. The text takes 11
  // bytes with its terminator.
  if (!result) result = static_cast<char*>(Tool_HeapAllocFlags(Tool_ProcessHeap(), kSize, TOOL_HEAP_ZERO_MEMORY));
  if (!result) return nullptr;
  std::snprintf(result, kSize, "0x%08x", static_cast<unsigned>(value));
  return result;
}

std::uint32_t Tool_ParseHex32Text(const char* text) {
  if (!text || text[0] != '0' || text[1] != 'x') return 0;
  std::uint32_t value = 0;
  // A short text stops at its terminator, so text[10] is read only after eight valid digits.
  // "0x0000001f" gives 31.
  for (int i = 2; i < 10; ++i) {
    const int digit = hexDigitValue(text[i]);
    if (digit < 0) return 0;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  return text[10] == 0 ? value : 0;
}
