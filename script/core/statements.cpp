// Function bodies, statement by statement. Each statement compiler takes the
// offset of the statement's first token and answers the offset after the
// statement, or the complement of an error offset (translator.h).
//
// Templates (Lb break, Lc continue, Lt top; the markers are position markers,
// written only while listing lines are on):
//   if (c) s                c  goifn F  s  :F
//   if (c) s else t         c  goifn F  s  goto E  :F  t  :E
//   while (c) s             :Lc  c  goifn Lb  s  goto Lc  :Lb  marker
//   do s while (c);         :Lt  s  :Lc  marker  c  goif Lt  :Lb  marker
//   for (i; c; n) s         i  :Lt  marker  c  goifn Lb  s  :Lc  n  goto Lt  :Lb  marker
//   return;  return e;      push 0 | e,  goto __function
//   goto name;              goto source&function&name
//   break;  continue;       goto Lb | Lc
// Loops number their labels when they start (Lb, Lc, then Lt); the targets of
// if are named when they are placed, their jumps waiting in patch lists.

#include "script/core/translator.h"

namespace {

// Saves the labels of the enclosing loop and puts them back at the end.
class LoopLabels {
 public:
  LoopLabels(std::string& breakLabel, std::string& continueLabel, const std::string& newBreak,
             const std::string& newContinue)
      : m_break(breakLabel), m_continue(continueLabel), m_savedBreak(breakLabel), m_savedContinue(continueLabel) {
    m_break = newBreak;
    m_continue = newContinue;
  }
  ~LoopLabels() {
    m_break = std::move(m_savedBreak);
    m_continue = std::move(m_savedContinue);
  }
  LoopLabels(const LoopLabels&) = delete;
  LoopLabels& operator=(const LoopLabels&) = delete;

 private:
  std::string& m_break;
  std::string& m_continue;
  std::string m_savedBreak, m_savedContinue;
};

bool isWord(const kwxToken& token, int kind, std::string_view word) { return kind == kTokenName && token.text == word; }

}  // namespace

// block := { statement | name ":" | "(" expression ")" ";" } "}"
std::int32_t kwxTranslator::CompileBlock(LightText& code, std::int32_t offset) {
  const NestingGuard guard(*this);
  if (guard.TooDeep()) return Fail(offset, "block is nested too deeply");
  for (;;) {
    kwxToken token;
    const int kind = ReadToken(m_text, offset, token);
    if (kind < 0) return kind;
    if (kind == '}') return token.next;
    if (kind == kTokenName) {
      if (const int keyword = KeywordCode(token.text); keyword != kKeywordNone) {
        offset = CompileKeyword(code, keyword, token.start);
      } else {
        kwxToken after;
        if (NextTokenExpanded(m_text, token.next, after) == ':') {
          offset = CompileSourceLabel(code, token);
          if (offset >= 0) offset = after.next;
        } else {
          offset = CompileExpressionThenSemicolon(code, token.start);
        }
      }
    } else if (kind == '(') {
      // A statement that starts with a parenthesis is the parenthesised
      // expression alone.
      offset = CompileExpressionStatement(code, false, token.next);
      if (offset >= 0) offset = Expect(offset, ')', ")");
      if (offset >= 0) offset = Expect(offset, ';', ";");
    } else if (kind == ';') {
      offset = token.next;
    } else if (kind == '{') {
      offset = CompileBlock(code, token.next);
    } else {
      return Unexpected(token);
    }
    if (offset < 0) return offset;
  }
}

// statement := "{" block | ";" | keyword-statement | expression ";"
std::int32_t kwxTranslator::CompileStatement(LightText& code, std::int32_t offset) {
  const NestingGuard guard(*this);
  if (guard.TooDeep()) return Fail(offset, "statement is nested too deeply");
  kwxToken token;
  const int kind = ReadToken(m_text, offset, token);
  if (kind < 0) return kind;
  if (kind == '{') return CompileBlock(code, token.next);
  if (kind == ';') return token.next;
  if (kind == kTokenName)
    if (const int keyword = KeywordCode(token.text); keyword != kKeywordNone)
      return CompileKeyword(code, keyword, token.start);
  return CompileExpressionThenSemicolon(code, token.start);
}

std::int32_t kwxTranslator::CompileExpressionThenSemicolon(LightText& code, std::int32_t offset) {
  const std::int32_t end = CompileExpressionStatement(code, false, offset);
  if (end < 0) return end;
  return Expect(end, ';', ";");
}

std::int32_t kwxTranslator::CompileConditionThenClose(LightText& code, std::int32_t offset) {
  const std::int32_t end = CompileExpressionStatement(code, true, offset);
  if (end < 0) return end;
  return Expect(end, ')', ")");
}

// label := name ":"        (the statement that follows is compiled on its own)
std::int32_t kwxTranslator::CompileSourceLabel(LightText& code, const kwxToken& name) {
  const std::string label = SourceLabel(name.text);
  if (label.empty()) return Fail(name.start, "name is too long: '" + name.text + "'");
  kwxCodeWriter(code).Label(label);
  MarkLine(code, name.start);
  return name.next;
}

// keyword-statement := return-statement | do-statement | while-statement
//                    | for-statement | if-statement | goto-statement
//                    | continue-statement | break-statement | "dump"
std::int32_t kwxTranslator::CompileKeyword(LightText& code, int keyword, std::int32_t offset) {
  switch (keyword) {
    case kKeywordReturn: return CompileReturn(code, offset);
    case kKeywordDo: return CompileDo(code, offset);
    case kKeywordWhile: return CompileWhile(code, offset);
    case kKeywordFor: return CompileFor(code, offset);
    case kKeywordIf: return CompileIf(code, offset);
    case kKeywordGoto: return CompileGoto(code, offset);
    case kKeywordContinue: return CompileContinue(code, offset);
    case kKeywordBreak: return CompileBreak(code, offset);
    default: break;
  }
  kwxToken token;
  NextToken(m_text, offset, token);
  if (keyword == kKeywordDump) {
    // A ";" after it is an empty statement of its own.
    kwxCodeWriter(code).Operation(kOpDump);
    return token.next;
  }
  return Unexpected(token);
}

// if-statement := "if" "(" expression ")" statement [ "else" ( if-statement | statement ) ]
// A chain of else-if shares one end target; the last test without an else
// jumps straight to it.
std::int32_t kwxTranslator::CompileIf(LightText& code, std::int32_t offset) {
  kwxCodeWriter out(code);
  kwxJumpTarget end;
  kwxToken token;
  NextToken(m_text, offset, token);  // "if"
  offset = token.next;
  for (;;) {
    offset = Expect(offset, '(', "(");
    if (offset < 0) return offset;
    offset = CompileConditionThenClose(code, offset);
    if (offset < 0) return offset;
    kwxJumpTarget notTaken;
    out.Jump(kOpGoifn, notTaken);
    offset = CompileStatement(code, offset);
    if (offset < 0) return offset;

    kwxToken next;
    if (!isWord(next, NextTokenExpanded(m_text, offset, next), "else")) {
      end.waiting.insert(end.waiting.end(), notTaken.waiting.begin(), notTaken.waiting.end());
      end.label = NewLabel();
      out.Place(end);
      return offset;
    }
    out.Jump(kOpGoto, end);
    notTaken.label = NewLabel();
    out.Place(notTaken);
    kwxToken after;
    if (isWord(after, NextTokenExpanded(m_text, next.next, after), "if")) {
      offset = after.next;
      continue;
    }
    offset = CompileStatement(code, next.next);
    if (offset < 0) return offset;
    end.label = NewLabel();
    out.Place(end);
    return offset;
  }
}

// while-statement := "while" "(" expression ")" statement
std::int32_t kwxTranslator::CompileWhile(LightText& code, std::int32_t offset) {
  const std::string breakLabel = NewLabel(), continueLabel = NewLabel();
  const LoopLabels loop(m_breakLabel, m_continueLabel, breakLabel, continueLabel);
  kwxCodeWriter out(code);
  kwxToken token;
  NextToken(m_text, offset, token);  // "while"
  offset = Expect(token.next, '(', "(");
  if (offset < 0) return offset;
  out.Label(continueLabel);
  offset = CompileConditionThenClose(code, offset);
  if (offset < 0) return offset;
  out.Jump(kOpGoifn, breakLabel);
  offset = CompileStatement(code, offset);
  if (offset < 0) return offset;
  out.Jump(kOpGoto, continueLabel);
  out.Label(breakLabel);
  MarkLine(code, offset - 1);
  return offset;
}

// do-statement := "do" statement "while" "(" expression ")" ";"
std::int32_t kwxTranslator::CompileDo(LightText& code, std::int32_t offset) {
  const std::string breakLabel = NewLabel(), continueLabel = NewLabel(), topLabel = NewLabel();
  const LoopLabels loop(m_breakLabel, m_continueLabel, breakLabel, continueLabel);
  kwxCodeWriter out(code);
  kwxToken token;
  NextToken(m_text, offset, token);  // "do"
  out.Label(topLabel);
  offset = CompileStatement(code, token.next);
  if (offset < 0) return offset;
  kwxToken whileToken;
  const int kind = NextTokenExpanded(m_text, offset, whileToken);
  if (kind == kTokenOpenString || kind == kTokenBadValue) return Unexpected(whileToken);
  if (!isWord(whileToken, kind, "while")) return Expected(whileToken, "while");
  out.Label(continueLabel);
  MarkLine(code, whileToken.start);
  // The missing "(" is reported as a missing ";", as it always was.
  offset = Expect(whileToken.next, '(', ";");
  if (offset < 0) return offset;
  offset = CompileConditionThenClose(code, offset);
  if (offset < 0) return offset;
  offset = Expect(offset, ';', ";");
  if (offset < 0) return offset;
  out.Jump(kOpGoif, topLabel);
  out.Label(breakLabel);
  MarkLine(code, offset - 1);
  return offset;
}

// for-statement := "for" "(" [expression] ";" [expression] ";" [expression] ")" statement
// An empty condition loops until break or return. The increment is compiled
// before the body, since it stands before it, but written after it.
std::int32_t kwxTranslator::CompileFor(LightText& code, std::int32_t offset) {
  const std::string breakLabel = NewLabel(), continueLabel = NewLabel(), topLabel = NewLabel();
  kwxCodeWriter out(code);
  kwxToken token;
  NextToken(m_text, offset, token);  // "for"
  offset = Expect(token.next, '(', "(");
  if (offset < 0) return offset;

  kwxToken next;
  if (NextTokenExpanded(m_text, offset, next) != ';') {
    offset = CompileExpressionStatement(code, false, offset);
    if (offset < 0) return offset;
  }
  kwxToken semicolon;
  NextTokenExpanded(m_text, offset, semicolon);
  offset = Expect(offset, ';', ";");
  if (offset < 0) return offset;
  out.Label(topLabel);
  MarkLine(code, semicolon.start);

  if (NextTokenExpanded(m_text, offset, next) != ';') {
    offset = CompileExpressionStatement(code, true, offset);
    if (offset < 0) return offset;
    out.Jump(kOpGoifn, breakLabel);
  }
  offset = Expect(offset, ';', ";");
  if (offset < 0) return offset;

  LightText increment;
  if (NextTokenExpanded(m_text, offset, next) != ')') {
    offset = CompileExpressionStatement(increment, false, offset);
    if (offset < 0) return offset;
  }
  offset = Expect(offset, ')', ")");
  if (offset < 0) return offset;

  const LoopLabels loop(m_breakLabel, m_continueLabel, breakLabel, continueLabel);
  offset = CompileStatement(code, offset);
  if (offset < 0) return offset;
  out.Label(continueLabel);
  out.Code(increment.View());
  out.Jump(kOpGoto, topLabel);
  out.Label(breakLabel);
  MarkLine(code, offset - 1);
  return offset;
}

// return-statement := "return" [ expression ] ";"
std::int32_t kwxTranslator::CompileReturn(LightText& code, std::int32_t offset) {
  kwxToken token;
  NextToken(m_text, offset, token);  // "return"
  offset = token.next;
  kwxToken next;
  if (NextTokenExpanded(m_text, offset, next) == ';') {
    kwxCodeWriter(code).Push("0");
  } else {
    offset = CompileExpressionStatement(code, true, offset);
    if (offset < 0) return offset;
  }
  return JumpAfterSemicolon(code, offset, "__" + m_functionName);
}

// goto-statement := "goto" name ";"
std::int32_t kwxTranslator::CompileGoto(LightText& code, std::int32_t offset) {
  kwxToken token;
  NextToken(m_text, offset, token);  // "goto"
  kwxToken name;
  const int kind = ReadToken(m_text, token.next, name);
  if (kind < 0) return kind;
  if (kind != kTokenName || KeywordCode(name.text) != kKeywordNone) return Unexpected(name);
  const std::string label = SourceLabel(name.text);
  if (label.empty()) return Fail(name.start, "name is too long: '" + name.text + "'");
  return JumpAfterSemicolon(code, name.next, label);
}

// break-statement := "break" ";"
std::int32_t kwxTranslator::CompileBreak(LightText& code, std::int32_t offset) {
  return CompileLoopJump(code, offset, m_breakLabel);
}

// continue-statement := "continue" ";"
std::int32_t kwxTranslator::CompileContinue(LightText& code, std::int32_t offset) {
  return CompileLoopJump(code, offset, m_continueLabel);
}

std::int32_t kwxTranslator::CompileLoopJump(LightText& code, std::int32_t offset, const std::string& label) {
  kwxToken token;
  NextToken(m_text, offset, token);  // "break" or "continue"
  if (label.empty()) return Unexpected(token);
  return JumpAfterSemicolon(code, token.next, label);
}

std::int32_t kwxTranslator::JumpAfterSemicolon(LightText& code, std::int32_t offset, const std::string& label) {
  offset = Expect(offset, ';', ";");
  if (offset < 0) return offset;
  kwxCodeWriter(code).Jump(kOpGoto, label);
  return offset;
}

// function := name "(" [ name { "," name } ] ")" "{" block
// Entry label, position marker (always), the parameters popped from the last
// to the first, the body, then the end that "return" jumps to.
std::int32_t kwxTranslator::CompileFunction(LightText& code, std::int32_t offset, bool fileLocal) {
  kwxToken name;
  int kind = ReadToken(m_text, offset, name);
  if (kind < 0) return kind;
  if (kind != kTokenName || KeywordCode(name.text) != kKeywordNone) return Unexpected(name);
  kwxToken token;
  kind = ReadToken(m_text, name.next, token);
  if (kind < 0) return kind;
  if (kind != '(') return Unexpected(token);

  std::vector<std::string> parameters;
  kind = ReadToken(m_text, token.next, token);
  if (kind < 0) return kind;
  if (kind != ')') {
    for (;;) {
      if (kind != kTokenName || KeywordCode(token.text) != kKeywordNone) return Unexpected(token);
      parameters.push_back(token.text);
      kind = ReadToken(m_text, token.next, token);
      if (kind < 0) return kind;
      if (kind == ')') break;
      if (kind != ',') return Unexpected(token);
      kind = ReadToken(m_text, token.next, token);
      if (kind < 0) return kind;
    }
  }
  offset = token.next;

  std::string function;
  if (fileLocal) function = m_sourceName + "|";
  function += name.text + "*" + std::to_string(parameters.size());
  // "return" jumps to "__" and the name.
  if (function.size() + 2 > kMaxLabelBytes) return Fail(name.start, "name is too long: '" + name.text + "'");
  m_functionName = function;

  kwxCodeWriter out(code);
  out.Label(m_functionName);
  out.Mark(LineOf(name.start), m_functionName, m_sourceName);
  for (auto parameter = parameters.rbegin(); parameter != parameters.rend(); ++parameter) out.Pop(*parameter);

  kind = ReadToken(m_text, offset, token);
  if (kind < 0) return kind;
  if (kind != '{') return Unexpected(token);
  offset = CompileBlock(code, token.next);
  if (offset < 0) return offset;

  out.Push("0");
  out.Label("__" + m_functionName);
  out.Label(NewLabel());
  out.Operation(kOpReturn);
  m_functionName.clear();
  return offset;
}
