// Grammar of dictionary source (the first token of an item, and every value
// token but strings, is read with substitution):
//
//   source   := item* END
//   item     := typedef* head value
//   typedef  := "typedef" TYPE NAME [";"]          TYPE not "datum"
//   head     := TYPE NAME | TYPEDEF_NAME | NAME     (the last: a datum)
//   value    := ";" | "{" element* "}" [";"] | element [";"]
//   element  := item (in a datum) | one value of the item's type
//   define   := "define" NAME (STRING | TOKEN)      before any substituted token

#include "support/dictionary/detail/source_parser.h"

#include <bit>
#include <cstdlib>
#include <limits>
#include <new>

#include "platform/win/c_locale.h"
#include "support/dictionary/detail/flat_tree.h"
#include "support/dictionary/dict_tree.h"

namespace dictionary::detail {

namespace {

struct Keyword {
  const char* word;
  std::int16_t type;
};

constexpr Keyword kKeywords[] = {
    {"byte", DICT_BYTE},   {"ubyte", DICT_UBYTE},   {"int2", DICT_INT2},     {"uint2", DICT_UINT2},
    {"int4", DICT_INT4},   {"uint4", DICT_UINT4},   {"real4", DICT_REAL4},   {"real8", DICT_REAL8},
    {"string", DICT_STRING}, {"datum", DICT_DATUM}, {"idcode", DICT_IDCODE},
};

// Counts are stored as signed 16-bit numbers.
constexpr std::size_t kMaxElements = std::numeric_limits<std::int16_t>::max();

std::uint32_t truncated(long long value, std::int16_t type) {
  const auto word = static_cast<std::uint32_t>(static_cast<unsigned long long>(value));
  switch (type) {
    case DICT_BYTE:
    case DICT_UBYTE:
      return word & 0xFFu;
    case DICT_INT2:
    case DICT_UINT2:
      return word & 0xFFFFu;
    default:
      return word;
  }
}

}  // namespace

std::int16_t typeOfKeyword(const std::string& word) {
  for (const Keyword& k : kKeywords)
    if (word == k.word) return k.type;
  return 0;
}

const char* keywordOfType(std::int16_t type) {
  for (const Keyword& k : kKeywords)
    if (type == k.type) return k.word;
  return nullptr;
}

std::vector<ParseNode> Parser::parseSource() {
  std::vector<ParseNode> items;
  SiblingKeys keys;
  try {
    for (;;) {
      std::optional<ParseNode> item = parseItem(keys, 0);
      if (!item) break;
      if (items.size() >= kMaxElements) m_lexer.fail("Too many top-level items");
      items.push_back(std::move(*item));
    }
  } catch (const EndOfInput&) {
    m_lexer.fail("Unexpected end of file");
  } catch (const std::bad_alloc&) {
    m_lexer.fail("No memory!");
  }
  return items;
}

// item := typedef* head value. Nothing at depth 0 when the input ends where
// an item would begin.
std::optional<ParseNode> Parser::parseItem(SiblingKeys& siblings, int depth) {
  if (depth + 1 > kMaxNesting) m_lexer.fail("Items nested too deeply");
  std::optional<std::string> first = substitutedToken(depth == 0);
  while (first && *first == "typedef") {
    parseTypedef();
    first = substitutedToken(depth == 0);
  }
  if (!first) return std::nullopt;

  ParseNode node;
  if (const std::int16_t type = typeOfKeyword(*first); type != 0) {
    node.type = type;
    node.name = substitutedToken();
  } else if (const auto bound = m_typedefs.find(*first); bound != m_typedefs.end()) {
    node.type = bound->second;
    node.name = *first;
  } else {
    node.type = DICT_DATUM;
    node.name = *first;
  }
  node.key = Dict_NameKey(node.name.c_str());
  if (const auto earlier = siblings.find(node.key); earlier != siblings.end()) {
    m_lexer.fail("Datum <" + node.name + "> is already defined as <" + earlier->second + ">");
  }
  siblings.emplace(node.key, node.name);
  parseValue(node, depth);
  return node;
}

// typedef := "typedef" TYPE NAME [";"]
void Parser::parseTypedef() {
  const std::string keyword = substitutedToken();
  const std::int16_t type = typeOfKeyword(keyword);
  if (type == 0 || type == DICT_DATUM) m_lexer.fail("Unknown type <" + keyword + ">");
  const std::string name = substitutedToken();
  if (m_typedefs.count(name)) m_lexer.fail("Typedef <" + name + "> is already defined");
  m_typedefs.emplace(name, type);
  skipOptionalSemicolon();
}

// value := ";" | "{" element* "}" [";"] | element [";"]
void Parser::parseValue(ParseNode& node, int depth) {
  const int c = m_lexer.peek();
  if (c < 0) throw EndOfInput{};
  if (c == ';') {
    m_lexer.skip();
    return;
  }
  if (c == '{') {
    m_lexer.skip();
    parseList(node, depth);
    skipOptionalSemicolon();
    return;
  }
  SiblingKeys children;
  parseElement(node, children, depth);
  skipOptionalSemicolon();
}

// element* "}" (after the "{"); the items of a datum's list are siblings.
void Parser::parseList(ParseNode& node, int depth) {
  SiblingKeys children;
  for (;;) {
    const int c = m_lexer.peek();
    if (c < 0) throw EndOfInput{};
    if (c == '}') {
      m_lexer.skip();
      return;
    }
    if (node.count() >= kMaxElements) m_lexer.fail("Too many elements in <" + node.name + ">");
    parseElement(node, children, depth);
  }
}

// element := item (in a datum) | one value of the item's type
void Parser::parseElement(ParseNode& node, SiblingKeys& siblings, int depth) {
  switch (node.type) {
    case DICT_DATUM:
      node.children.push_back(std::move(*parseItem(siblings, depth + 1)));
      return;
    case DICT_STRING:
      node.texts.push_back(stringValue());
      return;
    case DICT_IDCODE:
      node.words.push_back(Dict_NameKey(substitutedToken().c_str()));
      return;
    case DICT_REAL4:
    case DICT_REAL8: {
      const std::string token = substitutedToken();
      char* end = nullptr;
      const double value = platform::win::cStrtod(token.c_str(), &end);
      if (end == token.c_str()) m_lexer.fail("Cannot read " + token + ", 0 assumed");
      if (node.type == DICT_REAL8)
        node.reals.push_back(value);
      else
        node.words.push_back(std::bit_cast<std::uint32_t>(static_cast<float>(value)));
      return;
    }
    default: {
      // As "%li" reads: decimal, 0x hexadecimal or 0 octal, then truncated
      // to the element's width.
      const std::string token = substitutedToken();
      char* end = nullptr;
      const long long value = std::strtoll(token.c_str(), &end, 0);
      if (end == token.c_str()) m_lexer.fail("Cannot read integer " + token + ", 0 assumed");
      node.words.push_back(truncated(value, node.type));
      return;
    }
  }
}

void Parser::skipOptionalSemicolon() {
  if (m_lexer.peek() == ';') m_lexer.skip();
}

std::string Parser::rawToken() { return m_lexer.token(); }

// define := "define" NAME (STRING | TOKEN); more may follow directly.
void Parser::readDefinitions() {
  std::string name = rawToken();
  if (m_macros.count(name)) m_lexer.fail("Redefinition of <" + name + ">");
  std::string value = m_lexer.peek() == '"' ? m_lexer.quoted() : rawToken();
  m_macros.emplace(std::move(name), std::move(value));
}

// define* TOKEN, the token replaced when it is a defined name.
std::optional<std::string> Parser::substitutedToken(bool allowEnd) {
  for (;;) {
    std::string token;
    try {
      token = rawToken();
    } catch (const EndOfInput&) {
      if (allowEnd) return std::nullopt;
      throw;
    }
    if (token == "define") {
      readDefinitions();
      continue;
    }
    // Replaced once: a value that is itself a defined name stays as it is.
    if (const auto macro = m_macros.find(token); macro != m_macros.end()) return macro->second;
    return token;
  }
}

// A quoted string, or a bare token that is a defined name.
std::string Parser::stringValue() {
  for (;;) {
    if (m_lexer.peek() == '"') return m_lexer.quoted();
    const std::string token = rawToken();
    if (token == "define") {
      readDefinitions();
      continue;
    }
    const auto macro = m_macros.find(token);
    if (macro == m_macros.end()) m_lexer.fail("Cannot find beginning of string");
    return macro->second;
  }
}

}  // namespace dictionary::detail
