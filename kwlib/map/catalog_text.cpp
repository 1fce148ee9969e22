/*
 * The scans move one pointer forward through a zero-terminated text, with the NUL as the sole end
 * mark and no length kept. Prefix and word tests leave the cursor in place, as does a key integer
 * without digits. Returned views point into the text and copy nothing, so the text must outlive
 * them.
 */
#include "kwlib/map/catalog_text.h"

#include <cstring>

namespace kwlib::catalog {
namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool endsText(char c) { return c == '\0' || c == '\t' || c == '\n' || c == '\r' || c == '>' || c == '|'; }

// strncmp stops at the NUL, so a prefix longer than the remaining text gives false without reading
// beyond it.
bool CatalogCursor::startsWith(std::string_view prefix) const {
  return std::strncmp(m_at, prefix.data(), prefix.size()) == 0;
}

bool CatalogCursor::take(std::string_view prefix) {
  if (!startsWith(prefix)) return false;
  m_at += prefix.size();
  return true;
}

bool CatalogCursor::nextLine() {
  while (*m_at && !isLineEnd(*m_at)) ++m_at;
  while (isLineEnd(*m_at)) ++m_at;
  // Empty lines vanish in the run of line ends, so true means the cursor is on a line with at
  // least one character.
  return *m_at != '\0';
}

bool CatalogCursor::findLine(std::string_view prefix) {
  for (;;) {
    if (take(prefix)) return true;
    if (!nextLine()) return false;
  }
}

bool CatalogCursor::find(char c) {
  while (*m_at && *m_at != c) ++m_at;
  return *m_at != '\0';
}

void CatalogCursor::skipBlanks() {
  while (isBlank(*m_at)) ++m_at;
}

std::string_view CatalogCursor::token(bool blankEnds) {
  const char* start = m_at;
  while (!endsText(*m_at) && !(blankEnds && *m_at == ' ')) ++m_at;
  return {start, static_cast<std::size_t>(m_at - start)};
}

std::string_view CatalogCursor::textValue() {
  std::string_view value = token(false);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  return value;
}

bool CatalogCursor::lineHolds(std::string_view word) const {
  for (const char* p = m_at; *p && !isLineEnd(*p); ++p) {
    std::size_t k = 0;
    while (k < word.size() && p[k] && asciiLower(p[k]) == asciiLower(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

bool CatalogCursor::readKeyInteger(std::int32_t* value) {
  // A local pointer, stored back on success, keeps a failed read from moving the cursor.
  const char* p = m_at;
  while (isBlank(*p)) ++p;
  const bool negative = *p == '-';
  if (negative) ++p;
  if (!isDigit(*p)) return false;
  // Unsigned arithmetic wraps instead of overflowing: "-12" gives 12, then 0 - 12 = 4294967284,
  // which converts to -12.
  std::uint32_t magnitude = 0;
  for (; isDigit(*p); ++p) magnitude = magnitude * 10 + static_cast<std::uint32_t>(*p - '0');
  m_at = p;
  *value = static_cast<std::int32_t>(negative ? 0u - magnitude : magnitude);
  return true;
}

std::uint32_t CatalogCursor::readUnsigned() {
  skipBlanks();
  // A minus sign is not taken: "-5" gives 0 and leaves the cursor on the "-".
  if (!isDigit(*m_at)) return 0;
  std::uint32_t value = 0;
  for (; isDigit(*m_at); ++m_at) value = value * 10 + static_cast<std::uint32_t>(*m_at - '0');
  if (isBlank(*m_at)) ++m_at;
  return value;
}

double CatalogCursor::readDegrees(bool* digits) {
  skipBlanks();
  bool negative = false, any = false, fraction = false;
  double value = 0.0, scale = 1.0;
  // For "-12.5 " the digits build 12, the "." switches to fractions, 5 adds 5 * 0.1, the blank is
  // consumed and the sign gives -12.5. A second "." ends the number.
  for (;; ++m_at) {
    const char c = *m_at;
    if (isDigit(c)) {
      any = true;
      if (fraction) {
        scale /= 10.0;
        value += (c - '0') * scale;
      } else {
        value = value * 10.0 + (c - '0');
      }
    } else if (c == '.' && !fraction) {
      fraction = true;
    } else if (c == '-') {
      negative = true;
    } else {
      // The ending character is taken when something was read, but a line
      // end stays for the line step.
      if ((any || negative) && c != '\0' && !isLineEnd(c)) ++m_at;
      break;
    }
  }
  if (digits) *digits = any;
  return negative ? -value : value;
}

}  // namespace kwlib::catalog
