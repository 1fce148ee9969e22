#pragma once
// Tokens of the script language and of instruction text. One tokenizer
// (kwxTranslator::NextToken, lexer.cpp) serves the translator of script source
// and the assembler of instruction text; it reads 8-bit text from an offset and
// answers one token at a time as a kind, its text, where it starts and where
// reading goes on. It keeps no state between calls, so a caller "puts back" a
// token by reading again from the token's start.

#include <cstdint>
#include <string>

// Token kinds. A character that is none of these is a token of its own whose
// kind is the character's code ('(' is 40, ';' is 59, ...). Control characters
// other than tab, CR and LF also come back as their code, which collides with
// the kinds below; source text is expected to hold none.
enum kwxTokenKind : int {
  kTokenEnd = 1,  // end of text; also a string or block comment cut off by the end
  kTokenEqual = 3,         // ==
  kTokenLessEqual = 4,     // <=
  kTokenGreaterEqual = 5,  // >=
  kTokenNotEqual = 6,      // !=
  kTokenAndAnd = 7,        // &&
  kTokenOrOr = 8,          // ||
  kTokenString = 9,        // string literal; the text is its content
  kTokenOpenString = 10,   // LF inside a string (or inside a quoted part of a block comment)
  kTokenInteger = 11,
  kTokenReal = 12,
  kTokenName = 13,
  kTokenPlusPlus = 14,     // ++
  kTokenMinusMinus = 15,   // --
  kTokenPlusAssign = 16,   // +=
  kTokenMinusAssign = 17,  // -=
  kTokenTimesAssign = 18,  // *=
  kTokenDivideAssign = 19, // /=
  kTokenBadValue = 20,     // a number that cannot be read, a byte >= 128 outside a string, an overlong token
  kTokenAndAssign = 21,    // &=
  kTokenOrAssign = 22,     // |=
  kTokenModAssign = 23,    // %=
  kTokenXorAssign = 24,    // ^=
};

// Keyword codes (kwxTranslator::KeywordCode); 0 for any other word.
enum kwxKeyword : int {
  kKeywordNone = 0,
  kKeywordReturn = 1,
  kKeywordDo = 2,
  kKeywordWhile = 3,
  kKeywordFor = 4,
  kKeywordIf = 5,
  kKeywordGoto = 6,
  kKeywordContinue = 7,
  kKeywordBreak = 8,
  kKeywordElse = 9,
  kKeywordGlobal = 10,
  kKeywordLocal = 11,
  kKeywordConst = 12,
  kKeywordInclude = 13,
  kKeywordDebug = 14,
  kKeywordDump = 15,
  kKeywordProfile = 16,
};

// One token as the tokenizer hands it out. The text buffer is reused from
// call to call, so reading a whole file allocates only for its longest token.
struct kwxToken {
  int kind = kTokenEnd;
  std::string text;
  std::int32_t start = 0;  // offset of the token's first byte (of the first of joined string literals)
  std::int32_t next = 0;   // offset where reading goes on
};

// A name bound by "const": it reads as its text with its kind.
struct kwxDefineItem {
  std::string name;
  std::string text;
  int kind = kTokenInteger;
};

// Longest token text: what the 65535-byte token buffers hold with their
// terminating zero. A longer name, number or string reads as one bad value.
inline constexpr std::size_t kMaxTokenBytes = 65534;
