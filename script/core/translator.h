#pragma once
// kwxTranslator: the state of the translator from script source to
// instruction text. Its reading layer lives in lexer.cpp: the tokenizer that
// the assembler shares, the reader that replaces names bound by "const" (the
// define table), the reader that turns the tokenizer's error kinds into
// messages, and the keyword table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/lexer.h"

class kwxTranslator {
 public:
  // Reads the token that starts at or after offset (blanks and comments are
  // skipped) and returns its kind. The text ends at its size or at a zero
  // byte, whichever comes first. Names: ASCII letters, digits, '_' and '$' (the
  // "C" locale's letters); numbers are read in the "C" locale whatever the
  // process's locale.
  static int NextToken(std::string_view text, std::int32_t offset, kwxToken& token);

  // As NextToken; a name the define table holds reads as the define's text
  // and kind (the replacement is not tokenized again).
  int NextTokenExpanded(std::string_view text, std::int32_t offset, kwxToken& token) const;

  // As NextTokenExpanded, but the end of text, a string that is not closed and
  // a bad value are errors: the message becomes "Unexpected EOF", "String is
  // not closed: " + text or "Bad value: " + text, and the result is the
  // bitwise complement of the token's start (a negative number). Otherwise the
  // result is the kind.
  int ReadToken(std::string_view text, std::int32_t offset, kwxToken& token);

  // Code of a keyword (exact comparison, case matters), 0 for any other word.
  static int KeywordCode(std::string_view word);

  // The define of a name, or null. The table is sorted by name in byte order
  // and searched by bisection.
  const kwxDefineItem* FindDefine(std::string_view name) const;
  // Replaces the text and kind of an existing define, or adds one.
  void SetDefine(std::string_view name, std::string_view text, int kind);
  void ClearDefines() { m_defines.clear(); }
  const std::vector<kwxDefineItem>& Defines() const { return m_defines; }

  const std::string& Message() const { return m_message; }
  void SetMessage(std::string text) { m_message = std::move(text); }

 private:
  std::string m_message;
  std::vector<kwxDefineItem> m_defines;  // sorted by name
};
