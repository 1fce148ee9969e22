#pragma once
// Scanning the "Catalog" text member of a packaged map: a cursor over the
// zero-terminated single-byte text with the operations both programs'
// catalogue readers are built from (prefix tests, lines, blanks, tokens,
// numbers). Lines end with CR LF as the writers write them, or with a lone
// LF or CR; moving to the next line skips any run of CR and LF.
//
// A number reader never consumes a line end: the next line is found by the
// line step alone, so LF-only text reads like CR LF text (the cell line's
// flags integer then reads 0 instead of the next line's digits).

#include <cstdint>
#include <string_view>

namespace kwlib::catalog {

// Characters that end a text value or a name.
bool endsText(char c);

class CatalogCursor {
 public:
  explicit CatalogCursor(const char* text) : m_at(text) {}

  const char* at() const { return m_at; }
  void moveTo(const char* at) { m_at = at; }
  bool atEnd() const { return *m_at == '\0'; }
  char current() const { return *m_at; }

  // Whether the text at the cursor begins with the prefix (case-sensitive).
  bool startsWith(std::string_view prefix) const;
  // Moves past the prefix when the text begins with it.
  bool take(std::string_view prefix);
  // Moves to the first character after the next run of CR and LF; false (and
  // at the end) when the text ends first.
  bool nextLine();
  // Moves line by line (the current line included) to the first line that
  // begins with the prefix and places the cursor after the prefix.
  bool findLine(std::string_view prefix);
  // Moves to the first character that is the given one; false at the end.
  bool find(char c);
  void skipBlanks();
  // The characters up to NUL, TAB, LF, CR, ">" or "|" (and blank when asked);
  // the cursor is left on the terminator.
  std::string_view token(bool blankEnds);
  // A text value: a token with trailing blanks removed.
  std::string_view textValue();
  // Whether the rest of the line (up to CR or LF) holds the word, ignoring the
  // letter case of ASCII letters.
  bool lineHolds(std::string_view word) const;
  // An integer key's value: blanks and tabs skipped, an optional "-", digits.
  // False (nothing consumed) when there are no digits.
  bool readKeyInteger(std::int32_t* value);
  // Blanks and tabs skipped, then decimal digits without a sign; the number
  // ends at the first non-digit, which is consumed when it is a blank or a tab
  // after at least one digit. No digits: 0, nothing after the blanks consumed.
  std::uint32_t readUnsigned();
  // A decimal degree number: blanks and tabs skipped, digits with an optional
  // "." and fraction and a "-" anywhere; ends at a blank or tab after a digit
  // or sign (consumed) or at any other character (consumed unless it ends the
  // line or the text). digits reports whether any digit was read.
  double readDegrees(bool* digits);

 private:
  const char* m_at;
};

}  // namespace kwlib::catalog
