// Measuring, walking, copying and searching national texts, and converting
// their line breaks.

#include <cstring>

#include "support/tool/detail/national_form.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

using namespace tool::detail;

namespace {


std::size_t prefixLength(const char* text) { return hasPrefix(text) ? 2 : 0; }

// Appends UTF-16 units at the end of a wide destination, then a zero unit.
void appendUnits(char* destination, const char16_t* units) {
  char* end = destination + 2 + 2 * storedUnitCount(destination + 2);
  for (; *units != 0; ++units, end += 2) writeUnit(end, *units);
  writeUnit(end, 0);
}

// The characters after a text's prefix: bytes, or UTF-16 units of the wide
// form. Lets the line-break conversions treat both forms alike and never
// touch the prefix (code 10 is itself a line-feed byte).
struct Characters {
  const char* body;
  bool wide;
  std::size_t count;

  explicit Characters(const char* text)
      : body(text + prefixLength(text)),
        wide(isWide(text)),
        count(wide ? storedUnitCount(body) : std::strlen(body)) {}
  char16_t at(std::size_t i) const {
    return wide ? readUnit(body + 2 * i) : static_cast<unsigned char>(body[i]);
  }
};

class CharacterWriter {
 public:
  CharacterWriter(char* output, bool wide) : m_out(output), m_wide(wide) {}
  void put(char16_t c) {
    if (m_wide) {
      writeUnit(m_out, c);
      m_out += 2;
    } else {
      *m_out++ = static_cast<char>(c);
    }
  }
  void end() { put(0); }

 private:
  char* m_out;
  bool m_wide;
};

// Length of a line break starting at i (CR LF, LF CR, lone CR or LF), or 0.
std::size_t lineBreakAt(const Characters& chars, std::size_t i) {
  const char16_t c = chars.at(i);
  if (c != '\r' && c != '\n') return 0;
  if (i + 1 < chars.count) {
    const char16_t next = chars.at(i + 1);
    if ((c == '\r' && next == '\n') || (c == '\n' && next == '\r')) return 2;
  }
  return 1;
}

template <typename Convert>
char* convertLineBreaks(const char* text, char* output, std::size_t newBlockSize, Convert convert) {
  if (!text) return nullptr;
  char* result = output ? output : static_cast<char*>(newZeroBlock(newBlockSize));
  if (!result) return nullptr;
  const Characters chars(text);
  const std::size_t prefix = prefixLength(text);
  std::memmove(result, text, prefix);
  CharacterWriter writer(result + prefix, chars.wide);
  for (std::size_t i = 0; i < chars.count;) i += convert(chars, i, writer);
  writer.end();
  return result;
}

}  // namespace

std::size_t Tool_NationalTextLength(const char* text) {
  if (!text || text[0] == 0) return 0;
  if (isWide(text)) return 2 + 2 * storedUnitCount(text + 2);
  if (isDoubleEscape(text) && text[2] != 0) return 3 + 2 * storedUnitCount(text + 3);
  return std::strlen(text);
}

std::size_t Tool_NationalTextSize(const char* text) {
  if (!text) return 0;
  const std::size_t length = Tool_NationalTextLength(text);
  const bool wideTerminator = isWide(text) || (isDoubleEscape(text) && text[2] != 0);
  return length + (wideTerminator ? 2 : 1);
}

const char* Tool_NextNationalText(const char* text) { return text ? text + Tool_NationalTextSize(text) : nullptr; }

const char16_t* Tool_NextWideString(const char16_t* text) {
  return text ? text + wideLength(text) + 1 : nullptr;
}

char* Tool_CopyNationalText(char* destination, const char* source) {
  if (!destination) return nullptr;
  if (!source) {
    destination[0] = 0;
    return destination;
  }
  std::memmove(destination, source, Tool_NationalTextSize(source));
  return destination;
}

char* Tool_AppendNationalText(char* destination, const char* source) {
  if (!destination || !source) return destination;
  // Appending bytewise to an empty text would leave a wide source without
  // its two-byte terminator; an empty destination simply becomes the source.
  if (destination[0] == 0) return Tool_CopyNationalText(destination, source);
  if (isWide(destination)) {
    // The source's characters: a byte source is converted, never read as units.
    char16_t* units = Tool_NationalToWide(source, nullptr, 0);
    if (!units) return destination;
    appendUnits(destination, units);
    Tool_HeapFree(Tool_ProcessHeap(), units);
    return destination;
  }
  const char* tail = source;
  if (hasPrefix(destination) && hasPrefix(source) && destination[1] == source[1]) tail = source + 2;
  std::strcat(destination, tail);
  return destination;
}

char* Tool_NationalTextDup(const char* text) {
  if (!text) return nullptr;
  return static_cast<char*>(Tool_HeapMemDup(Tool_ProcessHeap(), text, Tool_NationalTextSize(text)));
}

std::size_t Tool_FindNationalText(const char* text, const char* pattern) {
  if (!text) return 1;
  if (isWide(text)) {
    const std::size_t units = 1 + storedUnitCount(text + 2);  // the prefix counts as one unit
    if (!pattern || !isWide(pattern)) return units + 1;
    const std::size_t patternUnits = storedUnitCount(pattern + 2);
    for (std::size_t pos = 0; pos + patternUnits <= units; ++pos) {
      if (std::memcmp(text + 2 * pos, pattern + 2, 2 * patternUnits) == 0) return pos;
    }
    return units + 1;
  }
  const std::size_t length = std::strlen(text);
  if (!pattern) return length + 1;
  const char* body = pattern + prefixLength(pattern);
  const std::size_t patternLength = std::strlen(body);
  for (std::size_t pos = 0; pos + patternLength <= length; ++pos) {
    if (std::memcmp(text + pos, body, patternLength) == 0) return pos;
  }
  return length + 1;
}

int Tool_IsPlainText(const char* text) {
  if (!text) return 1;
  const auto plain = [](char16_t c) { return c == 9 || c == 10 || (c >= 32 && c <= 127); };
  if (isWide(text)) {
    // A wide text is judged by its characters, not by the bytes of its units.
    for (const char* p = text + 2; readUnit(p) != 0; p += 2)
      if (!plain(readUnit(p))) return 0;
    return 1;
  }
  for (const char* p = text + prefixLength(text); *p != 0; ++p)
    if (!plain(static_cast<unsigned char>(*p))) return 0;
  return 1;
}

char* Tool_BarsToLineBreaks(const char* text, char* output) {
  const std::size_t blockSize = text ? 2 * Tool_NationalTextLength(text) + 1 : 0;
  return convertLineBreaks(text, output, blockSize, [](const Characters& chars, std::size_t i, CharacterWriter& out) {
    const std::size_t breakLength = chars.at(i) == '|' ? 1 : lineBreakAt(chars, i);
    if (breakLength == 0) {
      out.put(chars.at(i));
      return std::size_t{1};
    }
    out.put('\r');
    out.put('\n');
    return breakLength;
  });
}

char* Tool_LineBreaksToBars(const char* text, char* output) {
  const std::size_t blockSize = Tool_NationalTextSize(text);
  return convertLineBreaks(text, output, blockSize, [](const Characters& chars, std::size_t i, CharacterWriter& out) {
    const std::size_t breakLength = lineBreakAt(chars, i);
    out.put(breakLength == 0 ? chars.at(i) : u'|');
    return breakLength == 0 ? std::size_t{1} : breakLength;
  });
}
