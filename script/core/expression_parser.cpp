// Parsing of one expression into a flat list of elements (expression.h). The
// list is folded by operator priority only when its code is made
// (expression_code.cpp), so the parser needs no precedence levels: it reads
// operand after operand, each with the operator before it.

#include <limits>

#include "script/core/translator.h"

namespace {

// ParseElement's answer when the token read ends the expression.
constexpr std::int32_t kEnded = std::numeric_limits<std::int32_t>::min();

bool isAssignmentToken(int kind) {
  return kind == '=' || (kind >= kTokenPlusAssign && kind <= kTokenDivideAssign) ||
         (kind >= kTokenAndAssign && kind <= kTokenXorAssign);
}

// Operators that may stand before an operand. "=" is missing: it is taken
// only after a name; "++" and "--" are no operators at all and end an
// expression.
bool isOperator(int kind) {
  switch (kind) {
    case kTokenEqual: case kTokenLessEqual: case kTokenGreaterEqual: case kTokenNotEqual:
    case kTokenAndAnd: case kTokenOrOr:
    case kTokenPlusAssign: case kTokenMinusAssign: case kTokenTimesAssign: case kTokenDivideAssign:
    case kTokenAndAssign: case kTokenOrAssign: case kTokenModAssign: case kTokenXorAssign:
    case '!': case '%': case '&': case '*': case '+': case '-': case '/': case '<': case '>': case '^': case '|':
      return true;
    default:
      return false;
  }
}

void setText(LightText& text, std::string_view value) {
  text.Clear();
  kwxCodeWriter(text).Code(value);
}

bool isLiteral(int kind) { return kind == kTokenString || kind == kTokenInteger || kind == kTokenReal; }

}  // namespace

bool kwxSubExpression::OperandIsName() const {
  const char c = operand.IsEmpty() ? '\0' : operand.Text()[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

std::int32_t kwxTranslator::ParseLiteral(kwxSubExpression& element, const kwxToken& token) {
  if (token.kind != kTokenString) {
    setText(element.operand, token.text);
    return token.next;
  }
  const std::string quoted = kwxCodeWriter::Quoted(token.text);
  // The assembler reads the literal back as one token.
  if (quoted.size() > kMaxTokenBytes) return Fail(token.start, "text is too long");
  setText(element.operand, quoted);
  return token.next;
}

// expression := { element }
std::int32_t kwxTranslator::ParseExpression(kwxExpression& list, std::int32_t offset) {
  const NestingGuard guard(*this);
  if (guard.TooDeep()) return Fail(offset, "expression is nested too deeply");
  for (;;) {
    list.items.emplace_back();
    const std::int32_t next = ParseElement(list.items.back(), offset);
    if (next == kEnded) {
      list.items.pop_back();
      break;
    }
    if (next < 0) return next;
    offset = next;
  }
  // A list that only wraps another one, as an argument or a parenthesis
  // holding a single operation does, is replaced by the inner element.
  while (list.items.size() == 1) {
    kwxSubExpression& only = list.items.front();
    if (only.operatorKind != 0 || only.callMarker != 0 || !only.operand.IsEmpty() || only.nested.items.size() != 1)
      break;
    kwxSubExpression inner = std::move(only.nested.items.front());
    only.operatorKind = inner.operatorKind;
    only.operatorText = std::move(inner.operatorText);
    only.callMarker = inner.callMarker;
    only.operand = std::move(inner.operand);
    only.nested = std::move(inner.nested);
  }
  return offset;
}

// element := "(" expression ")" after-parenthesis
//          | operator operand
//          | string | integer | real
//          | name after-name
// Any other token ends the expression and is left for the caller.
std::int32_t kwxTranslator::ParseElement(kwxSubExpression& element, std::int32_t offset) {
  kwxToken token;
  const int kind = ReadToken(m_text, offset, token);
  if (kind < 0) return kind;
  element.position = token.start;
  if (kind == '(') return ParseParenthesised(element, token.next);
  if (isOperator(kind)) {
    element.operatorKind = kind;
    setText(element.operatorText, token.text);
    return ParseOperand(element, token.next);
  }
  if (isLiteral(kind)) return ParseLiteral(element, token);
  if (kind == kTokenName) {
    if (KeywordCode(token.text) != kKeywordNone) return Unexpected(token);
    setText(element.operand, token.text);
    return ParseAfterName(element, token.next);
  }
  return kEnded;
}

// operand := string | integer | real
//          | name [ "(" arguments ]
//          | "(" expression ")" after-parenthesis
//          | "!"          (operand 0; the "!" begins the next element)
std::int32_t kwxTranslator::ParseOperand(kwxSubExpression& element, std::int32_t offset) {
  kwxToken token;
  const int kind = ReadToken(m_text, offset, token);
  if (kind < 0) return kind;
  if (isLiteral(kind)) return ParseLiteral(element, token);
  if (kind == kTokenName) {
    if (KeywordCode(token.text) != kKeywordNone) return Unexpected(token);
    setText(element.operand, token.text);
    kwxToken after;
    if (NextTokenExpanded(m_text, token.next, after) == '(') return ParseArguments(element, after.next);
    return token.next;
  }
  if (kind == '(') return ParseParenthesised(element, token.next);
  if (kind == '!') {
    // "a + !b" reads as a + (0 == b): the "!" becomes the operator of the
    // next element, which compares 0 with its operand.
    setText(element.operand, "0");
    return token.start;
  }
  return Unexpected(token);
}

// after-name := assignment-operator expression
//             | "(" arguments
//             | (nothing)
// assignment-operator := "=" | "+=" | "-=" | "*=" | "/=" | "&=" | "|=" | "%=" | "^="
// An assignment takes the rest of the expression, so it binds to the right.
std::int32_t kwxTranslator::ParseAfterName(kwxSubExpression& element, std::int32_t offset) {
  kwxToken token;
  const int kind = ReadToken(m_text, offset, token);
  if (kind < 0) return kind;
  if (isAssignmentToken(kind)) {
    element.operatorKind = kind;
    setText(element.operatorText, token.text);
    return ParseExpression(element.nested, token.next);
  }
  if (kind == '(') return ParseArguments(element, token.next);
  return offset;
}

// arguments := [ expression { "," expression } [ "," ] ] ")"
// Each argument becomes an element whose nested list is its expression.
std::int32_t kwxTranslator::ParseArguments(kwxSubExpression& element, std::int32_t offset) {
  element.callMarker = 1;
  for (;;) {
    kwxSubExpression& argument = element.nested.items.emplace_back();
    argument.position = offset;
    const std::int32_t end = ParseExpression(argument.nested, offset);
    if (end < 0) return end;
    kwxToken token;
    const int kind = ReadToken(m_text, end, token);
    if (kind < 0) return kind;
    if (argument.nested.items.empty()) {
      // "f()" and "f(a,)" have no last argument; "f(,a)" is an error.
      element.nested.items.pop_back();
      if (kind == ')') return token.next;
      return Unexpected(token);
    }
    argument.position = argument.nested.items.front().position;
    if (element.callMarker == std::numeric_limits<std::uint16_t>::max())
      return Fail(argument.position, "too many arguments");
    ++element.callMarker;
    if (kind == ')') return token.next;
    if (kind != ',') return Unexpected(token);
    offset = token.next;
  }
}

// parenthesised := expression ")" after-parenthesis     (the "(" is read)
// after-parenthesis := after-name, when the parentheses held a bare name
// Parentheses around a bare operand are dropped, so "(x) = 3" assigns x and
// "(f)(a)" calls f.
std::int32_t kwxTranslator::ParseParenthesised(kwxSubExpression& element, std::int32_t offset) {
  const std::int32_t end = ParseExpression(element.nested, offset);
  if (end < 0) return end;
  kwxToken token;
  const int kind = ReadToken(m_text, end, token);
  if (kind < 0) return kind;
  if (kind != ')') return Expected(token, ")");
  if (element.nested.items.empty()) return Unexpected(token);
  const kwxSubExpression& only = element.nested.items.front();
  if (element.nested.items.size() == 1 && only.operatorKind == 0 && only.callMarker == 0 &&
      only.nested.items.empty()) {
    LightText operand = std::move(element.nested.items.front().operand);
    element.nested.items.clear();
    element.operand = std::move(operand);
    if (element.OperandIsName()) return ParseAfterName(element, token.next);
  }
  return token.next;
}
