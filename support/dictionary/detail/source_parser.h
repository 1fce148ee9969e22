#pragma once
// The parse of dictionary source: items in source order, before pooling.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/dictionary/detail/source_lexer.h"

namespace dictionary::detail {

struct ParseNode {
  std::int16_t type = 0;
  std::string name;
  std::uint32_t key = 0;
  std::vector<std::uint32_t> words;  // byte to uint4 (truncated), real4 bits, idcode keys
  std::vector<double> reals;         // real8
  std::vector<std::string> texts;    // string
  std::vector<ParseNode> children;   // datum

  std::size_t count() const { return words.size() + reals.size() + texts.size() + children.size(); }
};

// The type of a keyword ("byte" ... "datum"), or 0.
std::int16_t typeOfKeyword(const std::string& word);
// The keyword of a type, or null.
const char* keywordOfType(std::int16_t type);

class Parser {
 public:
  explicit Parser(Lexer& lexer) : m_lexer(lexer) {}

  // The top-level items up to the end of the input. Throws CompileError.
  std::vector<ParseNode> parseSource();

 private:
  using SiblingKeys = std::map<std::uint32_t, std::string>;

  std::optional<ParseNode> parseItem(SiblingKeys& siblings, int depth);
  void parseValue(ParseNode& node, int depth);
  void parseList(ParseNode& node, int depth);
  void parseElement(ParseNode& node, SiblingKeys& siblings, int depth);
  void parseTypedef();
  void skipOptionalSemicolon();

  // Tokens with "define" statements processed and defined names replaced.
  // With allowEnd, the end of the input gives nothing instead of an error.
  std::optional<std::string> substitutedToken(bool allowEnd);
  std::string substitutedToken() { return *substitutedToken(false); }
  std::string rawToken();
  void readDefinitions();
  std::string stringValue();

  Lexer& m_lexer;
  std::map<std::string, std::string> m_macros;
  std::map<std::string, std::int16_t> m_typedefs;
};

}  // namespace dictionary::detail
