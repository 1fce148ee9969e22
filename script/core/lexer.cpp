// The tokenizer of script source and instruction text, the define table and
// the keyword table.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/win/c_locale.h"
#include "script/core/translator.h"

namespace {

// Reads bytes of the text; past its end, and at a zero byte, the text ends.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : m_text(text) {}
  unsigned char at(std::size_t i) const { return i < m_text.size() ? static_cast<unsigned char>(m_text[i]) : 0; }
  std::string_view slice(std::size_t from, std::size_t to) const { return m_text.substr(from, to - from); }

 private:
  std::string_view m_text;
};

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Letters as the "C" locale classifies them: bytes of 128 and more never start
// a name, whatever locale the process runs in.
bool isNameStart(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; }
bool isNameChar(unsigned char c) { return isNameStart(c) || isDigit(c); }
bool isBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int finish(kwxToken& token, int kind, std::size_t start, std::size_t next) {
  token.kind = kind;
  token.start = static_cast<std::int32_t>(start);
  token.next = static_cast<std::int32_t>(next);
  return kind;
}

// Token text that may not outgrow the token buffer: appends report false once
// the limit is reached (the rest is dropped).
bool appendLimited(std::string& out, char c) {
  if (out.size() >= kMaxTokenBytes) return false;
  out.push_back(c);
  return true;
}

// Skips blanks and comments from i. Returns 0 with i on the next token, or the
// kind of a comment that ends the reading: kTokenEnd for the end of text
// inside a block comment, kTokenOpenString for an LF inside a quoted part of
// one (token text: the quoted part so far; start: its quote; i after the LF).
int skipSpace(const Cursor& in, std::size_t& i, kwxToken& token, std::size_t& errorStart) {
  for (;;) {
    const unsigned char c = in.at(i);
    if (isBlank(c)) {
      ++i;
    } else if (c == '/' && in.at(i + 1) == '/') {
      i += 2;
      while (in.at(i) != 0 && in.at(i) != '\n') ++i;
    } else if (c == '/' && in.at(i + 1) == '*') {
      // A "*/" inside a double-quoted part does not end the comment, so
      // commented-out code that prints "*/" stays commented out.
      i += 2;
      for (;;) {
        const unsigned char d = in.at(i);
        if (d == 0) return kTokenEnd;
        if (d == '*' && in.at(i + 1) == '/') {
          i += 2;
          break;
        }
        if (d != '"') {
          ++i;
          continue;
        }
        errorStart = i++;
        token.text.clear();
        for (;;) {
          const unsigned char q = in.at(i);
          if (q == 0) return kTokenEnd;
          ++i;
          if (q == '"') break;
          if (q == '\n') return kTokenOpenString;
          appendLimited(token.text, static_cast<char>(q));
        }
      }
    } else {
      return 0;
    }
  }
}

// Reads one string literal whose quote is at i into out (appending). Escapes
// the assembler decodes (backslash before \, f, n, r, t, u) are kept as the two
// characters; before any other character the backslash is dropped and the
// character kept. Returns kTokenString with i after the closing quote,
// kTokenOpenString with i after an LF, kTokenEnd at the end of text, or
// kTokenBadValue when the content outgrew the token buffer.
int readString(const Cursor& in, std::size_t& i, std::string& out) {
  ++i;
  bool fits = true;
  for (;;) {
    const unsigned char c = in.at(i);
    if (c == 0) return kTokenEnd;
    if (c == '"') {
      ++i;
      return fits ? kTokenString : kTokenBadValue;
    }
    if (c == '\n') {
      ++i;
      return kTokenOpenString;
    }
    if (c == '\\') {
      const unsigned char escaped = in.at(i + 1);
      if (escaped == 0) {
        ++i;
        continue;
      }
      if (std::strchr("\\fnrtu", escaped)) fits = appendLimited(out, '\\') && fits;
      fits = appendLimited(out, static_cast<char>(escaped)) && fits;
      i += 2;
      continue;
    }
    fits = appendLimited(out, static_cast<char>(c)) && fits;
    ++i;
  }
}

// A number starting at i: hexadecimal after "0x", else up to 126 characters of
// digits, one point with at most 63 digits after it, and an exponent of at
// most three digits (taken only when a digit follows the 'e' and its sign).
int readNumber(const Cursor& in, std::size_t start, kwxToken& token) {
  std::size_t i = start;
  if (in.at(i) == '0' && (in.at(i + 1) == 'x' || in.at(i + 1) == 'X')) {
    // Read as a 32-bit unsigned number: "0x" without a digit reads as the 0
    // alone, as the C library's strtoul does.
    std::size_t j = i + 2;
    std::uint64_t value = 0;
    bool overflow = false;
    while (isHexDigit(in.at(j))) {
      const unsigned char c = in.at(j++);
      const unsigned digit = isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
      value = value * 16 + digit;
      if (value > 0xFFFFFFFFu) {
        overflow = true;
        value = 0xFFFFFFFFu;
      }
    }
    if (j == i + 2) j = i + 1;
    const std::string_view text = in.slice(i, j);
    token.text.assign(text.substr(0, kMaxTokenBytes));
    return finish(token, overflow || text.size() > kMaxTokenBytes ? kTokenBadValue : kTokenInteger, start, j);
  }

  constexpr std::size_t kMaxScan = 126, kMaxFraction = 63, kMaxExponent = 3;
  std::size_t n = 0;
  bool digitsOnly = true;
  while (n < kMaxScan && isDigit(in.at(i))) ++i, ++n;
  if (n < kMaxScan && in.at(i) == '.') {
    digitsOnly = false;
    ++i, ++n;
    for (std::size_t f = 0; f < kMaxFraction && n < kMaxScan && isDigit(in.at(i)); ++f) ++i, ++n;
  }
  if (n < kMaxScan && (in.at(i) == 'e' || in.at(i) == 'E')) {
    std::size_t j = i + 1;
    if (in.at(j) == '+' || in.at(j) == '-') ++j;
    if (isDigit(in.at(j)) && n + (j - i) < kMaxScan) {
      digitsOnly = false;
      n += j - i;
      i = j;
      for (std::size_t e = 0; e < kMaxExponent && n < kMaxScan && isDigit(in.at(i)); ++e) ++i, ++n;
    }
  }
  // A number starts with a digit or with a point before a digit, so the scan
  // always takes at least one character.
  token.text.assign(in.slice(start, i));
  errno = 0;
  char* end = nullptr;
  const double value = platform::win::cStrtod(token.text.c_str(), &end);
  if (errno == ERANGE || end == token.text.c_str()) return finish(token, kTokenBadValue, start, i);
  int kind = kTokenReal;
  if (value == std::floor(value) && value <= 2147483647.0 && digitsOnly) kind = kTokenInteger;
  return finish(token, kind, start, i);
}

// Operators of two characters, by their first and second character; 0 when
// the pair is none.
int pairKind(unsigned char first, unsigned char second) {
  switch (first) {
    case '!': return second == '=' ? kTokenNotEqual : 0;
    case '%': return second == '=' ? kTokenModAssign : 0;
    case '&': return second == '&' ? kTokenAndAnd : second == '=' ? kTokenAndAssign : 0;
    case '*': return second == '=' ? kTokenTimesAssign : 0;
    case '+': return second == '+' ? kTokenPlusPlus : second == '=' ? kTokenPlusAssign : 0;
    case '-': return second == '-' ? kTokenMinusMinus : second == '=' ? kTokenMinusAssign : 0;
    case '/': return second == '=' ? kTokenDivideAssign : 0;
    case '<': return second == '=' ? kTokenLessEqual : 0;
    case '=': return second == '=' ? kTokenEqual : 0;
    case '>': return second == '=' ? kTokenGreaterEqual : 0;
    case '^': return second == '=' ? kTokenXorAssign : 0;
    case '|': return second == '|' ? kTokenOrOr : second == '=' ? kTokenOrAssign : 0;
    default: return 0;
  }
}

constexpr std::string_view kKeywords[] = {
    "return", "do", "while", "for", "if", "goto", "continue", "break",
    "else", "global", "local", "const", "include", "debug", "dump", "profile",
};
static_assert(std::size(kKeywords) == kKeywordProfile, "one word per keyword code, ORDER KEYWORD");

}  // namespace

int kwxTranslator::NextToken(std::string_view text, std::int32_t offset, kwxToken& token) {
  const Cursor in(text);
  std::size_t i = offset < 0 ? 0 : static_cast<std::size_t>(offset);
  token.text.clear();

  std::size_t commentStart = i;
  if (const int kind = skipSpace(in, i, token, commentStart)) {
    if (kind == kTokenEnd) token.text.clear();
    return finish(token, kind, kind == kTokenEnd ? i : commentStart, i);
  }

  const std::size_t start = i;
  const unsigned char c = in.at(i);
  if (c == 0) return finish(token, kTokenEnd, start, start);

  if (const int kind = pairKind(c, in.at(i + 1))) {
    token.text.assign(in.slice(i, i + 2));
    return finish(token, kind, start, i + 2);
  }

  if (isDigit(c) || (c == '.' && isDigit(in.at(i + 1)))) return readNumber(in, start, token);

  if (c == '"') {
    int kind = readString(in, i, token.text);
    // Literals separated only by blanks and comments form one, so that long
    // texts can be written over several lines.
    while (kind == kTokenString) {
      std::size_t j = i;
      kwxToken skipped;
      std::size_t ignored = j;
      if (skipSpace(in, j, skipped, ignored) != 0 || in.at(j) != '"') break;
      std::string more;
      const int nextKind = readString(in, j, more);
      if (nextKind != kTokenString) break;
      if (token.text.size() + more.size() > kMaxTokenBytes) kind = kTokenBadValue;
      else token.text += more;
      i = j;
    }
    return finish(token, kind, start, i);
  }

  if (isNameStart(c)) {
    std::size_t j = i;
    while (isNameChar(in.at(j))) ++j;
    const std::string_view name = in.slice(i, j);
    token.text.assign(name.substr(0, kMaxTokenBytes));
    return finish(token, name.size() > kMaxTokenBytes ? kTokenBadValue : kTokenName, start, j);
  }

  token.text.assign(1, static_cast<char>(c));
  return finish(token, c >= 128 ? kTokenBadValue : static_cast<int>(c), start, i + 1);
}

int kwxTranslator::NextTokenExpanded(std::string_view text, std::int32_t offset, kwxToken& token) const {
  const int kind = NextToken(text, offset, token);
  // A control character comes back as the kind of its code (a byte 11 as an
  // integer, a byte 1 as the end); in source text it is a bad value, so that
  // it neither ends the source early nor reaches the instruction text.
  const std::size_t start = static_cast<std::size_t>(token.start);
  const unsigned char first = start < text.size() ? static_cast<unsigned char>(text[start]) : 0;
  if (first != 0 && first < 32 && first != '\t' && first != '\n' && first != '\r') {
    token.kind = kTokenBadValue;
    return kTokenBadValue;
  }
  if (kind != kTokenName) return kind;
  const kwxDefineItem* define = FindDefine(token.text);
  if (!define) return kind;
  token.text = define->text;
  token.kind = define->kind;
  return define->kind;
}

int kwxTranslator::ReadToken(std::string_view text, std::int32_t offset, kwxToken& token) {
  const int kind = NextTokenExpanded(text, offset, token);
  switch (kind) {
    case kTokenEnd:
      m_message = "Unexpected EOF";
      return ~token.start;
    case kTokenOpenString:
      m_message.assign("String is not closed: ").append(token.text);
      return ~token.start;
    case kTokenBadValue:
      m_message.assign("Bad value: ").append(token.text);
      return ~token.start;
    default:
      return kind;
  }
}

int kwxTranslator::KeywordCode(std::string_view word) {
  for (std::size_t k = 0; k < std::size(kKeywords); ++k)
    if (kKeywords[k] == word) return static_cast<int>(k) + 1;
  return kKeywordNone;
}

// Names compare as bytes: UTF-8 text sorts by code point in byte order, which
// is the multibyte-aware order the table needs.
const kwxDefineItem* kwxTranslator::FindDefine(std::string_view name) const {
  const auto it = std::lower_bound(m_defines.begin(), m_defines.end(), name,
                                   [](const kwxDefineItem& item, std::string_view key) { return item.name < key; });
  return it != m_defines.end() && it->name == name ? &*it : nullptr;
}

void kwxTranslator::SetDefine(std::string_view name, std::string_view text, int kind) {
  const auto it = std::lower_bound(m_defines.begin(), m_defines.end(), name,
                                   [](const kwxDefineItem& item, std::string_view key) { return item.name < key; });
  if (it != m_defines.end() && it->name == name) {
    it->text.assign(text);
    it->kind = kind;
    return;
  }
  m_defines.insert(it, kwxDefineItem{std::string(name), std::string(text), kind});
}
