#pragma once
// kwxTranslator: the translator from script source to instruction text.
//
//   lexer.cpp               the tokenizer that the assembler shares, the reader
//                           that replaces names bound by "const" (the define
//                           table), the reader that turns the tokenizer's error
//                           kinds into messages, and the keyword table
//   expression_parser.cpp   one expression into a kwxExpression
//   expression_code.cpp     its code, folded by operator priority
//   statements.cpp          function bodies, statement by statement
//   source_front_end.cpp    the top level of a source: declarations, constants,
//                           includes and switches; error positions
//
// Error convention: a compiling operation answers the offset where reading
// goes on, or the bitwise complement of the offset of an error (a negative
// number) with the text in Message(). CompileSource turns that into the
// message "%s[%d]: %s" (source, line, text) and answers the offset plus one.
// The parser never writes instruction text itself: it asks a kwxCodeWriter.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/code_writer.h"
#include "script/core/expression.h"
#include "script/core/lexer.h"
#include "script/core/light_text.h"

class kwxTranslator {
 public:
  // Longest label that a jump can name: the machine looks labels up through a
  // 256-byte area. Function names and source labels beyond it are refused.
  static constexpr std::size_t kMaxLabelBytes = 255;
  // Deepest nesting of parentheses, calls, assignments, blocks and includes.
  // Parsing and code generation recurse once per level, so this bounds the
  // native stack that a hostile source can take.
  static constexpr int kMaxNesting = 200;

  // --- Tokens (lexer.cpp) ---------------------------------------------------
  // Reads the token that starts at or after offset (blanks and comments are
  // skipped) and returns its kind. The text ends at its size or at a zero
  // byte, whichever comes first. Names: ASCII letters, digits, '_' and '$' (the
  // "C" locale's letters); numbers are read in the "C" locale whatever the
  // process's locale.
  static int NextToken(std::string_view text, std::int32_t offset, kwxToken& token);

  // As NextToken; a name the define table holds reads as the define's text
  // and kind (the replacement is not tokenized again). A control character
  // other than tab, CR and LF reads as a bad value (NextToken gives it the
  // kind of its code).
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

  // --- Source front end (source_front_end.cpp) -------------------------------
  // Translates one source. At the top level the translator starts afresh
  // (listing lines on, label counter, defines, included files and
  // declarations emptied) and out becomes the declarations followed by the
  // code; otherwise (an include) the code is appended to out and the
  // declarations join the shared ones. 0 on success; otherwise the error
  // offset plus one, with "%s[%d]: %s" as the message, and (at the top level)
  // out empty. The text ends at its size or at a zero byte. The folder is the
  // source's folder for includes written with double quotes.
  int CompileSource(LightText& out, std::string_view text, std::string_view sourceName,
                    std::string_view sourceFolder, bool topLevel);
  // Turns the message into "%s[%d]: %s" with the current source's name and the
  // line of offsetPlusOne - 1 (1 plus the LF bytes before it; at or beyond the
  // end of the text, the text's last line). Returns offsetPlusOne.
  int FormatError(std::int32_t offsetPlusOne);
  // The next generated label, "&%08x" of a counter that counts up from 1 and
  // starts again with every top-level compilation.
  std::string NewLabel();
  // Folder for includes written with angle brackets (kept with its trailing
  // separator as given; kwxProc::SetScriptFolder supplies it).
  void SetScriptFolder(std::string_view folder) { m_scriptFolder.assign(folder); }
  const std::string& ScriptFolder() const { return m_scriptFolder; }
  // Position markers before expression statements, after loops and after
  // labels (the "debug" switch); function starts always get one.
  bool ListingLines() const { return m_listingLines; }

  // --- Expressions (expression_parser.cpp, expression_code.cpp) ---------------
  // Parses one expression from offset into list. The token that ends it is not
  // consumed: the answer is the offset to read it from.
  std::int32_t ParseExpression(kwxExpression& list, std::int32_t offset);
  // An expression used as a statement or, with valueWanted, as a value (a
  // condition, a returned value): checks by counting what the code leaves on
  // the stack, drops an unwanted value ("void") and pushes the assigned
  // variable where a value is wanted but the code leaves none.
  std::int32_t CompileExpressionStatement(LightText& code, bool valueWanted, std::int32_t offset);

  // --- Statements (statements.cpp) ------------------------------------------
  // Each takes the offset of the statement's first token (its keyword).
  std::int32_t CompileKeyword(LightText& code, int keyword, std::int32_t offset);
  std::int32_t CompileIf(LightText& code, std::int32_t offset);
  std::int32_t CompileWhile(LightText& code, std::int32_t offset);
  std::int32_t CompileDo(LightText& code, std::int32_t offset);
  std::int32_t CompileFor(LightText& code, std::int32_t offset);
  std::int32_t CompileReturn(LightText& code, std::int32_t offset);
  std::int32_t CompileGoto(LightText& code, std::int32_t offset);
  std::int32_t CompileBreak(LightText& code, std::int32_t offset);
  std::int32_t CompileContinue(LightText& code, std::int32_t offset);
  // The statements after a "{" up to and including the matching "}".
  std::int32_t CompileBlock(LightText& code, std::int32_t offset);
  // One statement as the body of if, else, while, do and for.
  std::int32_t CompileStatement(LightText& code, std::int32_t offset);
  // A function from its name (offset of the name) to its closing "}".
  std::int32_t CompileFunction(LightText& code, std::int32_t offset, bool fileLocal);

 private:
  // Counts one level of nesting while it lives.
  class NestingGuard {
   public:
    explicit NestingGuard(kwxTranslator& translator) : m_translator(translator) { ++m_translator.m_nesting; }
    ~NestingGuard() { --m_translator.m_nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool TooDeep() const { return m_translator.m_nesting > kMaxNesting; }

   private:
    kwxTranslator& m_translator;
  };

  // --- Errors: set the message and answer ~offset ----------------------------
  std::int32_t Fail(std::int32_t offset, std::string message);
  // "unexpected token: '%s'"; for the tokenizer's error kinds (end of text, a
  // string not closed, a bad value) their own messages instead.
  std::int32_t Unexpected(const kwxToken& token);
  // "'%s' expected" at the token.
  std::int32_t Expected(const kwxToken& token, std::string_view what);
  // Reads the next token and requires its kind; the answer is the offset after
  // it, or the error "'%s' expected" with what (a tokenizer error kind gives
  // its own message).
  std::int32_t Expect(std::int32_t offset, int kind, std::string_view what);

  // --- Parsing helpers -------------------------------------------------------
  std::int32_t ParseElement(kwxSubExpression& element, std::int32_t offset);
  std::int32_t ParseOperand(kwxSubExpression& element, std::int32_t offset);
  std::int32_t ParseAfterName(kwxSubExpression& element, std::int32_t offset);
  std::int32_t ParseArguments(kwxSubExpression& element, std::int32_t offset);
  std::int32_t ParseParenthesised(kwxSubExpression& element, std::int32_t offset);
  // A string, integer or real token as the element's operand; the answer is
  // the offset after it.
  std::int32_t ParseLiteral(kwxSubExpression& element, const kwxToken& token);
  std::int32_t CompileExpressionThenSemicolon(LightText& code, std::int32_t offset);
  // The condition of if, while and do, up to and including its ")".
  std::int32_t CompileConditionThenClose(LightText& code, std::int32_t offset);
  std::int32_t CompileSourceLabel(LightText& code, const kwxToken& name);
  // The ";" that ends a jump statement (return, goto, break, continue), then
  // the jump to label; the answer is the offset after the ";".
  std::int32_t JumpAfterSemicolon(LightText& code, std::int32_t offset, const std::string& label);
  // "break" or "continue" with the label of the innermost loop's exit or next
  // round (empty outside a loop).
  std::int32_t CompileLoopJump(LightText& code, std::int32_t offset, const std::string& label);

  // --- Top level ---------------------------------------------------------------
  std::int32_t CompileTopLevel(LightText& code);
  std::int32_t CompileDeclaration(LightText& code, std::int32_t offset, bool fileLocal);
  std::int32_t CompileConst(std::int32_t offset);
  std::int32_t CompileInclude(LightText& code, std::int32_t offset);
  std::int32_t CompileDebug(std::int32_t offset);

  // 1 plus the LF bytes before offset in the current text.
  std::int32_t LineOf(std::int32_t offset);
  // A position marker for the line of offset, with the function and source
  // being compiled, when listing lines are on.
  void MarkLine(LightText& code, std::int32_t offset);
  // "%s&%s&%s" of source, function and label; empty when it is too long.
  std::string SourceLabel(std::string_view name) const;

  std::string_view m_text;  // the source being read (text cursor)
  std::string m_message;
  std::vector<kwxDefineItem> m_defines;  // sorted by name
  std::string m_sourceName;    // file name with extension, no folder
  std::string m_sourceFolder;  // folder of the source, for includes by double quotes
  std::string m_functionName;  // "%s*%d" or "%s|%s*%d"; empty outside functions
  std::string m_breakLabel;    // of the innermost loop; empty outside loops
  std::string m_continueLabel;
  std::string m_scriptFolder;
  LightText m_declarations;  // declaration lines of all sources of one compilation
  std::vector<std::string> m_includedFiles;  // where each included file was found, letter case folded
  bool m_listingLines = true;
  std::uint32_t m_labelCounter = 0;
  int m_nesting = 0;
  std::int32_t m_includeResult = 0;  // an included source's failure, passed on unchanged
  // LineOf counts from its last answer, since markers follow the text.
  std::int32_t m_lineCacheOffset = 0;
  std::int32_t m_lineCacheLine = 1;
};
