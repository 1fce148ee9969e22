/*
 * Feeds the parser with the next significant character, a bare token or a quoted string. Text
 * arrives line by line from memory or from a file, and m_text, m_pos and m_inComment carry the
 * reading state between calls. peek skips comments and every character that can neither form a
 * word nor act as punctuation, but leaves the character it returns unread. quoted steps over one
 * character blindly, so peek must have just returned a quote.
 */
#include "support/dictionary/detail/source_lexer.h"

#include <cstring>

namespace dictionary::detail {

// Each line keeps its '\n': "a\nb" yields "a\n", then "b", then false.
bool TextLines::next(std::string& line) {
  if (!m_at || *m_at == 0) return false;
  const char* end = std::strchr(m_at, '\n');
  const std::size_t length = end ? static_cast<std::size_t>(end - m_at) + 1 : std::strlen(m_at);
  line.assign(m_at, length);
  m_at += length;
  return true;
}

bool FileLines::next(std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(m_file)) != EOF) {
    line.push_back(static_cast<char>(c));
    if (c == '\n') break;
  }
  // Sources written on Windows end their lines with CR LF; text-mode reading
  // there never showed the CR to the compiler.
  if (line.size() >= 2 && line[line.size() - 1] == '\n' && line[line.size() - 2] == '\r') {
    line.erase(line.size() - 2, 1);
  }
  // A blank line still holds its '\n', so an empty string here means the file has ended.
  return !line.empty();
}

bool Lexer::isWordChar(int c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  // strchr also matches the terminating NUL of its string, so 0 has to be ruled out first.
  return c != 0 && std::strchr("$+-._~", c) != nullptr;
}

namespace {

bool isSpecial(int c) { return c == '"' || c == ';' || c == '{' || c == '}'; }

}  // namespace

bool Lexer::start() { return nextLine(); }

bool Lexer::nextLine() {
  if (!m_source.next(m_text)) return false;
  m_pos = 0;
  ++m_line;
  return true;
}

int Lexer::peek() {
  for (;;) {
    if (m_pos >= m_text.size()) {
      if (!nextLine()) return -1;
      continue;
    }
    if (m_inComment) {
      const std::size_t end = m_text.find("*/", m_pos);
      if (end == std::string::npos) {
        m_pos = m_text.size();
        continue;
      }
      m_pos = end + 2;
      m_inComment = false;
      continue;
    }
    // Unsigned, so a byte above 127 cannot turn negative and look like the -1 that marks the end.
    const auto c = static_cast<unsigned char>(m_text[m_pos]);
    if (c == '/' && m_pos + 1 < m_text.size()) {
      if (m_text[m_pos + 1] == '/') {
        m_pos = m_text.size();
        continue;
      }
      if (m_text[m_pos + 1] == '*') {
        m_pos += 2;
        m_inComment = true;
        continue;
      }
    }
    if (isWordChar(c) || isSpecial(c)) return c;
    ++m_pos;
  }
}

std::string Lexer::token() {
  const int c = peek();
  if (c < 0) throw EndOfInput{};
  if (isSpecial(c)) fail(std::string("Unexpected <") + static_cast<char>(c) + ">, ignored");
  const std::size_t start = m_pos;
  while (m_pos < m_text.size() && isWordChar(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  return m_text.substr(start, m_pos - start);
}

std::string Lexer::quoted() {
  std::string text;
  ++m_pos;  // the opening quote
  for (;;) {
    // Stored texts end at a NUL byte, so one inside quotes ends the string as the line end does.
    if (m_pos >= m_text.size() || m_text[m_pos] == '\n' || m_text[m_pos] == 0) fail("Cannot find end of string");
    char c = m_text[m_pos++];
    if (c == '"') return text;
    if (c == '\\') {
      if (m_pos >= m_text.size()) fail("Cannot find end of string");
      // A backslash does not continue a string onto the next line: the newline is taken as text,
      // and the next pass then fails at the end of m_text.
      c = m_text[m_pos++];
      switch (c) {
        case 'a':
          c = '\a';
          break;
        case 'n':
          c = '\n';
          break;
        case 'r':
          c = '\r';
          break;
        case 't':
          c = '\t';
          break;
        default:  // '"', '\\' and any other character stand for themselves
          break;
      }
    }
    text.push_back(c);
  }
}

}  // namespace dictionary::detail
