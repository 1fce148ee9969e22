// The top level of a source: declarations of variables and functions,
// constants, includes and the two switches; and the shared services of the
// translator: errors and their positions, labels and position markers.

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "script/core/ansi_text.h"
#include "script/core/source_file.h"
#include "script/core/translator.h"

namespace {

// CompileTopLevel's answer when an included source failed: its error is
// formatted already and passes on unchanged.
constexpr std::int32_t kIncludeFailed = std::numeric_limits<std::int32_t>::min();

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lowerAscii(x) == lowerAscii(y);
         });
}

bool endsWithIgnoringCase(std::string_view text, std::string_view ending) {
  return text.size() >= ending.size() && equalIgnoringCase(text.substr(text.size() - ending.size()), ending);
}

// "-" before a number's text; a text that has one already (a negative
// constant) loses it instead.
std::string negated(std::string_view text) {
  if (text.starts_with('-')) return std::string(text.substr(1));
  return "-" + std::string(text);
}

std::string withoutCarriageReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

}  // namespace

// --- Errors, labels, lines ------------------------------------------------

std::int32_t kwxTranslator::Fail(std::int32_t offset, std::string message) {
  m_message = std::move(message);
  return ~offset;
}

std::int32_t kwxTranslator::Unexpected(const kwxToken& token) {
  switch (token.kind) {
    case kTokenEnd: return Fail(token.start, "Unexpected EOF");
    case kTokenOpenString: return Fail(token.start, "String is not closed: " + token.text);
    case kTokenBadValue: return Fail(token.start, "Bad value: " + token.text);
    default: return Fail(token.start, "unexpected token: '" + token.text + "'");
  }
}

std::int32_t kwxTranslator::Expected(const kwxToken& token, std::string_view what) {
  return Fail(token.start, "'" + std::string(what) + "' expected");
}

std::int32_t kwxTranslator::Expect(std::int32_t offset, int kind, std::string_view what) {
  kwxToken token;
  const int found = NextTokenExpanded(m_text, offset, token);
  if (found == kind) return token.next;
  if (found == kTokenOpenString || found == kTokenBadValue) return Unexpected(token);
  return Expected(token, what);
}

int kwxTranslator::FormatError(std::int32_t offsetPlusOne) {
  const std::int32_t offset = offsetPlusOne - 1;
  const auto size = static_cast<std::int32_t>(m_text.size());
  // An error at the end of the text (a missing "}") belongs to its last line.
  const std::int32_t line = offset < size ? LineOf(offset) : LineOf(size > 0 ? size - 1 : 0);
  m_message = m_sourceName + "[" + std::to_string(line) + "]: " + m_message;
  return offsetPlusOne;
}

std::int32_t kwxTranslator::LineOf(std::int32_t offset) {
  offset = std::clamp<std::int32_t>(offset, 0, static_cast<std::int32_t>(m_text.size()));
  if (offset < m_lineCacheOffset) {
    m_lineCacheOffset = 0;
    m_lineCacheLine = 1;
  }
  m_lineCacheLine += static_cast<std::int32_t>(
      std::count(m_text.begin() + m_lineCacheOffset, m_text.begin() + offset, '\n'));
  m_lineCacheOffset = offset;
  return m_lineCacheLine;
}

void kwxTranslator::MarkLine(LightText& code, std::int32_t offset) {
  if (m_listingLines) kwxCodeWriter(code).Mark(LineOf(offset), m_functionName, m_sourceName);
}

std::string kwxTranslator::SourceLabel(std::string_view name) const {
  std::string label = m_sourceName + "&" + m_functionName + "&" + std::string(name);
  if (label.size() > kMaxLabelBytes) label.clear();
  return label;
}

std::string kwxTranslator::NewLabel() {
  char label[16];
  std::snprintf(label, sizeof label, "&%08x", static_cast<unsigned>(++m_labelCounter));
  return label;
}

// --- Sources ----------------------------------------------------------------

int kwxTranslator::CompileSource(LightText& out, std::string_view text, std::string_view sourceName,
                                 std::string_view sourceFolder, bool topLevel) {
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  // Offsets and their complements must fit 32 bits.
  if (text.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    text = text.substr(0, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - 1);
  m_text = text;
  m_sourceName.assign(sourceName);
  m_sourceFolder.assign(sourceFolder);
  m_functionName.clear();
  m_breakLabel.clear();
  m_continueLabel.clear();
  m_lineCacheOffset = 0;
  m_lineCacheLine = 1;
  if (topLevel) {
    m_listingLines = true;
    m_labelCounter = 0;
    m_nesting = 0;
    m_defines.clear();
    m_includedFiles.clear();
    m_declarations.Free();
    out.Clear();
  }

  LightText topCode;
  LightText& code = topLevel ? topCode : out;
  std::int32_t result;
  try {
    result = CompileTopLevel(code);
    if (result == 0 && topLevel) {
      kwxCodeWriter writer(out);
      writer.Code(m_declarations.View());
      writer.Code(code.View());
    }
  } catch (const std::bad_alloc&) {
    m_message = "out of memory";
    result = ~static_cast<std::int32_t>(m_text.size());
  }
  if (result == 0) return 0;
  if (topLevel) out.Clear();
  if (result == kIncludeFailed) return m_includeResult;
  return FormatError(~result + 1);
}

// source := { "global" declaration | "local" declaration | "const" constant
//           | "include" include | "debug" switch | "dump" }
std::int32_t kwxTranslator::CompileTopLevel(LightText& code) {
  std::int32_t offset = 0;
  for (;;) {
    kwxToken token;
    const int kind = NextTokenExpanded(m_text, offset, token);
    if (kind == kTokenEnd) {
      // A string that the end of the text cuts off is no clean end.
      if (token.start < static_cast<std::int32_t>(m_text.size())) return Unexpected(token);
      return 0;
    }
    if (kind == kTokenOpenString) return Fail(token.start, "open string detected");
    if (kind != kTokenName) return Unexpected(token);
    switch (KeywordCode(token.text)) {
      case kKeywordGlobal: offset = CompileDeclaration(code, token.next, false); break;
      case kKeywordLocal: offset = CompileDeclaration(code, token.next, true); break;
      case kKeywordConst: offset = CompileConst(token.next); break;
      case kKeywordInclude: offset = CompileInclude(code, token.next); break;
      case kKeywordDebug: offset = CompileDebug(token.next); break;
      case kKeywordDump:
        // Outside every function: never executed.
        kwxCodeWriter(code).Operation(kOpDump);
        offset = token.next;
        break;
      default: return Unexpected(token);
    }
    if (offset < 0) return offset;
  }
}

// declaration := name value
//              | name "(" [ name { "," name } ] ")" "{" block
// value := [ "-" ] ( integer | real ) | string      (a constant reads as its value)
// Variables get a declaration line: ".name value" for a global one,
// ".source|name value" for a file-local one.
std::int32_t kwxTranslator::CompileDeclaration(LightText& code, std::int32_t offset, bool fileLocal) {
  kwxToken name;
  if (NextTokenExpanded(m_text, offset, name) != kTokenName) return Unexpected(name);
  kwxToken value;
  int kind = NextTokenExpanded(m_text, name.next, value);
  const bool minus = kind == '-';
  if (minus) kind = NextTokenExpanded(m_text, value.next, value);

  std::string written;
  switch (kind) {
    case kTokenString:
      if (minus) return Fail(value.start, "unexpected token: '\"'");
      written = kwxCodeWriter::Quoted(value.text);
      break;
    case kTokenInteger:
    case kTokenReal:
      written = minus ? negated(value.text) : value.text;
      break;
    case '(':
      if (minus) return Unexpected(value);
      return CompileFunction(code, name.start, fileLocal);
    default:
      return Unexpected(value);
  }
  // The assembler reads the value back as one token.
  if (written.size() > kMaxTokenBytes) return Fail(name.start, "declaration is too long: '" + name.text + "'");
  const std::string variable = fileLocal ? m_sourceName + "|" + name.text : name.text;
  kwxCodeWriter(m_declarations).Declaration(variable, written);
  return value.next;
}

// constant := name value
// The name is read as written, so that a constant can be bound again.
std::int32_t kwxTranslator::CompileConst(std::int32_t offset) {
  kwxToken name;
  if (NextToken(m_text, offset, name) != kTokenName || KeywordCode(name.text) != kKeywordNone)
    return Unexpected(name);
  kwxToken value;
  int kind = NextTokenExpanded(m_text, name.next, value);
  const bool minus = kind == '-';
  if (minus) kind = NextTokenExpanded(m_text, value.next, value);
  switch (kind) {
    case kTokenString:
      if (minus) return Fail(value.start, "unexpected token: '\"'");
      SetDefine(name.text, value.text, kind);
      return value.next;
    case kTokenInteger:
    case kTokenReal:
      SetDefine(name.text, minus ? negated(value.text) : value.text, kind);
      return value.next;
    default:
      return Unexpected(value);
  }
}

// switch := "on" | "off"      (after "debug")
std::int32_t kwxTranslator::CompileDebug(std::int32_t offset) {
  kwxToken token;
  const int kind = NextTokenExpanded(m_text, offset, token);
  if (kind == kTokenName && token.text == "on") m_listingLines = true;
  else if (kind == kTokenName && token.text == "off") m_listingLines = false;
  else return Unexpected(token);
  return token.next;
}

// include := string | "<" { token } ">"
// A name in double quotes is found beside the including source, one in angle
// brackets in the script folder ("/" written as "\"). Without ".d" or ".dh"
// a name longer than three characters gets ".d". Each file is compiled once,
// however its name is written; its code stands where the include stands.
std::int32_t kwxTranslator::CompileInclude(LightText& code, std::int32_t offset) {
  const NestingGuard guard(*this);
  kwxToken token;
  const int kind = NextTokenExpanded(m_text, offset, token);
  const std::int32_t position = token.start;
  std::string name, prefix;
  std::int32_t next = token.next;
  if (kind == kTokenString) {
    name = token.text;
    prefix = m_sourceFolder;
    if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  } else if (kind == '<') {
    for (;;) {
      kwxToken part;
      const int partKind = NextTokenExpanded(m_text, next, part);
      if (partKind == kTokenEnd) return Expected(part, ">");
      next = part.next;
      if (partKind == '>') break;
      name += partKind == '/' ? std::string("\\") : part.text;
    }
    prefix = m_scriptFolder;
  } else {
    return Unexpected(token);
  }
  if (guard.TooDeep()) return Fail(position, "includes are nested too deeply");

  std::string extension;
  if (name.size() > 3) {
    const std::size_t ending = endsWithIgnoringCase(name, ".dh") ? 3 : endsWithIgnoringCase(name, ".d") ? 2 : 0;
    if (ending != 0) {
      extension = name.substr(name.size() - ending);
      name.resize(name.size() - ending);
    } else {
      extension = ".d";
    }
  }

  // "system" has the old name "tVarn": a folder may hold either.
  const bool system = equalIgnoringCase(name, "system") || equalIgnoringCase(name, "tVarn");
  std::optional<script::detail::SourceFile> file;
  for (const std::string& candidate : system ? std::vector<std::string>{"system", "tVarn"} : std::vector{name}) {
    file = script::detail::readSourceFile(prefix + candidate + extension);
    if (file) {
      name = candidate;
      break;
    }
  }
  if (!file) return Fail(position, "Cannot read source file " + prefix + (system ? "system" : name) + extension);

  std::string key = script::detail::includedFileKey(file->found);
  if (std::find(m_includedFiles.begin(), m_includedFiles.end(), key) != m_includedFiles.end()) return next;
  m_includedFiles.push_back(std::move(key));

  const std::size_t separator = name.find_last_of("\\/");
  const std::string includedName =
      (separator == std::string::npos ? name : name.substr(separator + 1)) + extension;
  const std::string includedFolder = prefix + (separator == std::string::npos ? "" : name.substr(0, separator + 1));
  const std::string text = withoutCarriageReturns(script::sourceTextToAnsi(file->bytes));

  // The included source has its own text, names and lines; ours come back.
  const std::string_view savedText = m_text;
  std::string savedSource = std::move(m_sourceName), savedFolder = std::move(m_sourceFolder);
  std::string savedFunction = std::move(m_functionName), savedBreak = std::move(m_breakLabel),
              savedContinue = std::move(m_continueLabel);
  const int result = CompileSource(code, text, includedName, includedFolder, false);
  m_text = savedText;
  m_sourceName = std::move(savedSource);
  m_sourceFolder = std::move(savedFolder);
  m_functionName = std::move(savedFunction);
  m_breakLabel = std::move(savedBreak);
  m_continueLabel = std::move(savedContinue);
  m_lineCacheOffset = 0;
  m_lineCacheLine = 1;
  if (result != 0) {
    m_includeResult = result;
    return kIncludeFailed;
  }
  return next;
}
