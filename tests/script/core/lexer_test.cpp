// The tokenizer: kinds, token texts and offsets, numbers, strings and
// comments, the keyword table, the define table and the error reader.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/translator.h"

namespace {

struct Tok {
  int kind;
  std::string text;
  bool operator==(const Tok&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tok& t) { return out << "{" << t.kind << ", '" << t.text << "'}"; }

// Every token up to the end (the end itself is left out).
std::vector<Tok> tokens(std::string_view text) {
  std::vector<Tok> out;
  kwxToken token;
  std::int32_t offset = 0;
  for (int guard = 0; guard < 1000; ++guard) {
    const int kind = kwxTranslator::NextToken(text, offset, token);
    if (kind == kTokenEnd) break;
    out.push_back({kind, token.text});
    offset = token.next;
  }
  return out;
}

TEST(Lexer, TokenKindsAndTexts) {
  struct Case {
    const char* text;
    std::vector<Tok> expected;
  };
  const Case cases[] = {
      {"a<=b", {{kTokenName, "a"}, {kTokenLessEqual, "<="}, {kTokenName, "b"}}},
      {"a< =b", {{kTokenName, "a"}, {'<', "<"}, {'=', "="}, {kTokenName, "b"}}},
      {"== != >= && || ++ -- += -= *= /= &= |= %= ^=",
       {{kTokenEqual, "=="}, {kTokenNotEqual, "!="}, {kTokenGreaterEqual, ">="}, {kTokenAndAnd, "&&"},
        {kTokenOrOr, "||"}, {kTokenPlusPlus, "++"}, {kTokenMinusMinus, "--"}, {kTokenPlusAssign, "+="},
        {kTokenMinusAssign, "-="}, {kTokenTimesAssign, "*="}, {kTokenDivideAssign, "/="}, {kTokenAndAssign, "&="},
        {kTokenOrAssign, "|="}, {kTokenModAssign, "%="}, {kTokenXorAssign, "^="}}},
      {"!%&*+-/<=>^|(){}[],;:#.", {{'!', "!"}, {'%', "%"}, {'&', "&"}, {'*', "*"}, {'+', "+"}, {'-', "-"},
                                   {'/', "/"}, {kTokenLessEqual, "<="}, {'>', ">"}, {'^', "^"}, {'|', "|"},
                                   {'(', "("}, {')', ")"}, {'{', "{"}, {'}', "}"}, {'[', "["}, {']', "]"},
                                   {',', ","}, {';', ";"}, {':', ":"}, {'#', "#"}, {'.', "."}}},
      // Numbers: no sign belongs to one; digits alone make an integer.
      {"1.0 100 1e3 3000000000 0x1F 007 .5 5. 2147483647 2147483648",
       {{kTokenReal, "1.0"}, {kTokenInteger, "100"}, {kTokenReal, "1e3"}, {kTokenReal, "3000000000"},
        {kTokenInteger, "0x1F"}, {kTokenInteger, "007"}, {kTokenReal, ".5"}, {kTokenReal, "5."},
        {kTokenInteger, "2147483647"}, {kTokenReal, "2147483648"}}},
      {"-5 x.y 1e 2e+5 3E-2 1.5.5",
       {{'-', "-"}, {kTokenInteger, "5"}, {kTokenName, "x"}, {'.', "."}, {kTokenName, "y"}, {kTokenInteger, "1"},
        {kTokenName, "e"}, {kTokenReal, "2e+5"}, {kTokenReal, "3E-2"}, {kTokenReal, "1.5"}, {kTokenReal, ".5"}}},
      // An exponent of at most three digits; the rest starts a new number.
      {"1e1234", {{kTokenReal, "1e123"}, {kTokenInteger, "4"}}},
      {"0x 0xFFFFFFFF 0x100000000 1e999", {{kTokenInteger, "0"}, {kTokenName, "x"}, {kTokenInteger, "0xFFFFFFFF"},
                                           {kTokenBadValue, "0x100000000"}, {kTokenBadValue, "1e999"}}},
      {"_a $b a1_$", {{kTokenName, "_a"}, {kTokenName, "$b"}, {kTokenName, "a1_$"}}},
      // Bytes of 128 and more start no name, whatever the locale.
      {"\xc3\xa9t\xc3\xa9", {{kTokenBadValue, "\xc3"}, {kTokenBadValue, "\xa9"}, {kTokenName, "t"},
                             {kTokenBadValue, "\xc3"}, {kTokenBadValue, "\xa9"}}},
      // Strings: kept escapes, dropped backslashes, joined literals.
      {R"("a\"b")", {{kTokenString, "a\"b"}}},
      {R"("\n\t\\\u0041\f\r")", {{kTokenString, R"(\n\t\\\u0041\f\r)"}}},
      {R"("\a\q")", {{kTokenString, "aq"}}},
      {"\"a\\\nb\"", {{kTokenString, "a\nb"}}},
      {"\"ab\" /* x */ \"cd\" // y\n \"ef\" x", {{kTokenString, "abcdef"}, {kTokenName, "x"}}},
      {"\"ab\" x \"cd\"", {{kTokenString, "ab"}, {kTokenName, "x"}, {kTokenString, "cd"}}},
      {"\"ab\ncd\"", {{kTokenOpenString, "ab"}, {kTokenName, "cd"}}},
      // Comments; a "*/" inside a quoted part does not end a block comment.
      {"a // b */ c\nd", {{kTokenName, "a"}, {kTokenName, "d"}}},
      {"a /* \"*/\" */ b", {{kTokenName, "a"}, {kTokenName, "b"}}},
      // An LF in a quoted part: the comment ends there; the quote that closed
      // the part now opens a string the end of text cuts off.
      {"a /* \"x\ny\" */ b", {{kTokenName, "a"}, {kTokenOpenString, "x"}, {kTokenName, "y"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.expected) << c.text;
}

TEST(Lexer, TheEndOfTextEndsEverything) {
  // A string or block comment cut off by the end reads as the end; so does a
  // zero byte.
  for (const std::string_view text : {std::string_view("\"abc"), std::string_view("/* abc"),
                                      std::string_view("/* \"abc"), std::string_view("   "),
                                      std::string_view("\0x", 2), std::string_view("// only")}) {
    kwxToken token;
    EXPECT_EQ(kwxTranslator::NextToken(text, 0, token), kTokenEnd) << text;
  }
}

TEST(Lexer, OffsetsOfTokens) {
  kwxToken token;
  const std::string_view text = "  ab /*c*/ \"x\" \"y\"  12";
  EXPECT_EQ(kwxTranslator::NextToken(text, 0, token), kTokenName);
  EXPECT_EQ(token.start, 2);
  EXPECT_EQ(token.next, 4);
  EXPECT_EQ(kwxTranslator::NextToken(text, token.next, token), kTokenString);
  EXPECT_EQ(token.start, 11);  // the first of the joined literals
  EXPECT_EQ(token.next, 18);
  EXPECT_EQ(token.text, "xy");
  EXPECT_EQ(kwxTranslator::NextToken(text, token.next, token), kTokenInteger);
  EXPECT_EQ(token.start, 20);
  EXPECT_EQ(kwxTranslator::NextToken(text, token.next, token), kTokenEnd);
  EXPECT_EQ(token.start, static_cast<std::int32_t>(text.size()));
}

TEST(Lexer, OverlongTokensAreBadValues) {
  const std::string name(kMaxTokenBytes + 1, 'n');
  kwxToken token;
  EXPECT_EQ(kwxTranslator::NextToken(name + " x", 0, token), kTokenBadValue);
  EXPECT_EQ(token.text.size(), kMaxTokenBytes);
  EXPECT_EQ(token.next, static_cast<std::int32_t>(name.size()));  // reading goes on after the whole name
  EXPECT_EQ(kwxTranslator::NextToken(name.substr(1), 0, token), kTokenName);

  const std::string text = "\"" + std::string(kMaxTokenBytes + 1, 's') + "\" x";
  EXPECT_EQ(kwxTranslator::NextToken(text, 0, token), kTokenBadValue);
  EXPECT_EQ(kwxTranslator::NextToken(text, token.next, token), kTokenName);
  const std::string halves = "\"" + std::string(kMaxTokenBytes / 2 + 1, 's') + "\" \"" +
                             std::string(kMaxTokenBytes / 2 + 1, 's') + "\"";
  EXPECT_EQ(kwxTranslator::NextToken(halves, 0, token), kTokenBadValue);
  EXPECT_EQ(kwxTranslator::NextToken(halves, token.next, token), kTokenEnd);
}

TEST(Lexer, Keywords) {
  const char* words[] = {"return", "do", "while", "for", "if", "goto", "continue", "break",
                         "else", "global", "local", "const", "include", "debug", "dump", "profile"};
  for (int k = 0; k < 16; ++k) EXPECT_EQ(kwxTranslator::KeywordCode(words[k]), k + 1) << words[k];
  EXPECT_EQ(kwxTranslator::KeywordCode("Return"), kKeywordNone);
  EXPECT_EQ(kwxTranslator::KeywordCode("returns"), kKeywordNone);
  EXPECT_EQ(kwxTranslator::KeywordCode(""), kKeywordNone);
}

TEST(Lexer, DefinesReplaceNames) {
  kwxTranslator translator;
  translator.SetDefine("N", "10", kTokenInteger);
  translator.SetDefine("GREETING", "hi", kTokenString);
  translator.SetDefine("A", "1.5", kTokenReal);
  translator.SetDefine("N", "20", kTokenInteger);  // replaced, not added
  ASSERT_EQ(translator.Defines().size(), 3u);
  EXPECT_EQ(translator.Defines()[0].name, "A");
  EXPECT_EQ(translator.Defines()[1].name, "GREETING");
  EXPECT_EQ(translator.Defines()[2].name, "N");
  EXPECT_EQ(translator.FindDefine("N")->text, "20");
  EXPECT_EQ(translator.FindDefine("n"), nullptr);

  kwxToken token;
  EXPECT_EQ(translator.NextTokenExpanded("GREETING", 0, token), kTokenString);
  EXPECT_EQ(token.text, "hi");
  EXPECT_EQ(token.kind, kTokenString);
  // Only names are looked up, and the replacement is not read again.
  translator.SetDefine("X", "N", kTokenName);
  EXPECT_EQ(translator.NextTokenExpanded("X", 0, token), kTokenName);
  EXPECT_EQ(token.text, "N");
  EXPECT_EQ(translator.NextTokenExpanded("\"N\"", 0, token), kTokenString);
  EXPECT_EQ(token.text, "N");
  // The plain tokenizer knows no defines.
  EXPECT_EQ(kwxTranslator::NextToken("N", 0, token), kTokenName);
  EXPECT_EQ(token.text, "N");
}

TEST(Lexer, ReadTokenTurnsErrorKindsIntoMessages) {
  struct Case {
    const char* text;
    std::int32_t start;
    const char* message;
  };
  const Case cases[] = {
      {"   ", 3, "Unexpected EOF"},
      {"  \"ab\ncd\"", 2, "String is not closed: ab"},
      {" 0x1FFFFFFFF", 1, "Bad value: 0x1FFFFFFFF"},
      {"\xff", 0, "Bad value: \xff"},
  };
  for (const Case& c : cases) {
    kwxTranslator translator;
    kwxToken token;
    EXPECT_EQ(translator.ReadToken(c.text, 0, token), ~c.start) << c.text;
    EXPECT_EQ(translator.Message(), c.message);
  }
  kwxTranslator translator;
  kwxToken token;
  translator.SetDefine("K", "7", kTokenInteger);
  EXPECT_EQ(translator.ReadToken("K", 0, token), kTokenInteger);
  EXPECT_EQ(token.text, "7");
}

}  // namespace
