#pragma once
// Lines and tokens of dictionary source.
//
// Word characters are A-Z, a-z, 0-9 and "$+-._~"; a token is a maximal run of
// them. The double quote, ";", "{" and "}" are special; every other character
// separates tokens and is otherwise ignored (so "type=2" reads as "type" and
// "2"). "//" comments to the end of the line, "/*" to the next "*/" across
// lines. Lines are read whole, however long.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace dictionary::detail {

// A source error: stops the compilation with "(line): message".
struct CompileError {
  int line;
  std::string message;
};

// The end of the input where a token was expected; the parser decides
// whether that ends the source or is an error.
struct EndOfInput {};

class LineSource {
 public:
  virtual ~LineSource() = default;
  // The next line with its newline (absent on the last line); false at the end.
  virtual bool next(std::string& line) = 0;
};

class TextLines final : public LineSource {
 public:
  explicit TextLines(const char* text) : m_at(text) {}
  bool next(std::string& line) override;

 private:
  const char* m_at;
};

class FileLines final : public LineSource {
 public:
  explicit FileLines(std::FILE* file) : m_file(file) {}
  bool next(std::string& line) override;

 private:
  std::FILE* m_file;
};

class Lexer {
 public:
  explicit Lexer(LineSource& source) : m_source(source) {}

  // Reads the first line; false when the input has none.
  bool start();
  int line() const { return m_line; }

  // The next character that is not a separator or inside a comment: a word
  // character, a special one, or -1 at the end of the input.
  int peek();
  void skip() { ++m_pos; }

  // A token; "Unexpected <c>, ignored" when a special character stands
  // there, EndOfInput at the end.
  std::string token();
  // A quoted string at the current position (peek() gave '"').
  std::string quoted();

  [[noreturn]] void fail(const std::string& message) const { throw CompileError{m_line, message}; }

  static bool isWordChar(int c);

 private:
  bool nextLine();

  LineSource& m_source;
  std::string m_text;
  std::size_t m_pos = 0;
  int m_line = 0;
  bool m_inComment = false;
};

}  // namespace dictionary::detail
