// The assembler: instruction text → the records and tables of the loaded
// program.
//
// A line is a position marker ("# line function source"), a label (": word"),
// a declaration (". name value") or an instruction (mnemonic and operand).
// Lines are read token by token with the script tokenizer; the words of
// markers, labels, calls, pops and jumps are read raw instead (up to a blank,
// tab, CR or LF), since function, source and label names hold characters
// that are no name tokens ("*", "|", "&", "."). An instruction without an
// operand ends after its mnemonic, so "eq add" on one line is two records.
//
// Names are not resolved here: the machine resolves each record's variable,
// jump target or callee on its first run and caches it. What the assembler
// does check once is what the machine then relies on: every record has an
// opcode of the instruction set and carries the operand kind its opcode reads.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "platform/win/c_locale.h"
#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"
#include "script/core/translator.h"

namespace {

// Code grows by this many records at a time: programs of a few thousand lines
// never reallocate, and large ones grow without doubling a big block.
constexpr std::size_t kCodeGrowRecords = 40960;
// Longest token text quoted in a message: an overlong token (a bad value
// of up to 64 KB) is cut there.
constexpr std::size_t kMaxQuotedToken = 200;

// An assembly error: the message text and the offset whose line it reports.
struct AsmError {
  std::string text;
  std::size_t offset;
};
// The offset of an error that belongs to the line being read as a whole: an
// operand missing at the end of the text is reported on its instruction's
// line, not on the line after the text's last LF.
constexpr std::size_t kRecordLine = static_cast<std::size_t>(-1);

std::string unexpectedToken(std::string_view token) {
  std::string text = "unexpected token: '";
  if (token.size() > kMaxQuotedToken) {
    text.append(token.substr(0, kMaxQuotedToken));
    text.append("...");
  } else {
    text.append(token);
  }
  text.push_back('\'');
  return text;
}

unsigned char byteAt(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// A word operand: after blanks and tabs, up to the next blank, tab, CR, LF
// or the end of the text.
std::string_view readWord(std::string_view text, std::size_t& i) {
  while (byteAt(text, i) == ' ' || byteAt(text, i) == '\t') ++i;
  const std::size_t start = i;
  for (unsigned char c = byteAt(text, i); c != 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n';
       c = byteAt(text, i))
    ++i;
  return text.substr(start, i - start);
}

// The rest of the line up to its LF, which stays to separate the next token.
void skipLine(std::string_view text, std::size_t& i) {
  while (byteAt(text, i) != 0 && byteAt(text, i) != '\n') ++i;
}

// Mnemonics are told apart by a few lower-case letters, the others are not
// looked at ("subtract" assembles as sub). -1 for a word that matches no row;
// kOpPushConst stands for both pushes until the operand decides.
int decodeMnemonic(std::string_view word) {
  const auto at = [&](std::size_t i) { return i < word.size() ? word[i] : '\0'; };
  switch (at(0)) {
    case 'p': return at(1) == 'u' ? kOpPushConst : at(1) == 'o' ? kOpPop : -1;
    case 'c': return kOpCall;
    case 'g':
      if (at(1) == 't') return kOpGt;
      if (at(1) == 'e') return kOpGe;
      if (at(1) != 'o') return -1;
      if (at(2) == 't') return kOpGoto;
      if (at(2) == 'i') return word.size() == 4 ? kOpGoif : word.size() >= 5 && word[4] == 'n' ? kOpGoifn : -1;
      if (at(2) == 's') return word.size() == 5 ? kOpGosif : word.size() >= 6 && word[5] == 'n' ? kOpGosifn : -1;
      return -1;
    case 'a': return at(1) == 'd' ? kOpAdd : at(1) == 'n' ? kOpAnd : -1;
    case 's': return kOpSub;
    case 'm': return at(1) == 'u' ? kOpMul : at(1) == 'o' ? kOpMod : -1;
    case 'd': return at(1) == 'i' ? kOpDiv : at(1) == 'u' ? kOpDump : -1;
    case 'l': return at(1) == 't' ? kOpLt : at(1) == 'e' ? kOpLe : -1;
    case 'e': return kOpEq;
    case 'n': return kOpNeq;
    case 'o': return kOpOr;
    case 'r': return kOpReturn;
    case 'v': return kOpVoid;
    case 'b': return at(3) == 'a' ? kOpBitAnd : at(3) == 'o' ? kOpBitOr : at(3) == 'x' ? kOpBitXor : -1;
    default: return -1;
  }
}

bool isHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Escapes of a text constant, which the tokenizer left in the text: \a \f \n
// \r \t and \u with four hexadecimal digits; before any other character (and
// before a u without four digits) the backslash is dropped.
std::u16string decodeEscapes(std::u16string_view in) {
  std::u16string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'\\') {
      out.push_back(in[i]);
      continue;
    }
    if (++i == in.size()) break;
    switch (in[i]) {
      case u'a': out.push_back(7); break;
      case u'f': out.push_back(12); break;
      case u'n': out.push_back(10); break;
      case u'r': out.push_back(13); break;
      case u't': out.push_back(9); break;
      case u'u':
        if (i + 4 < in.size() && isHexDigit(in[i + 1]) && isHexDigit(in[i + 2]) && isHexDigit(in[i + 3]) &&
            isHexDigit(in[i + 4])) {
          char16_t unit = 0;
          for (std::size_t k = 1; k <= 4; ++k) {
            const char16_t c = in[i + k];
            unit = static_cast<char16_t>(unit * 16 + (c <= u'9' ? c - u'0' : (c | 0x20) - u'a' + 10));
          }
          out.push_back(unit);
          i += 4;
        } else {
          out.push_back(u'u');
        }
        break;
      default: out.push_back(in[i]); break;
    }
  }
  return out;
}

// Reads the operands of instruction text that take more than one token:
// literals (with their sign) and declaration names.
class Assembler {
 public:
  explicit Assembler(std::string_view text) : m_text(text) {}

  // A literal operand (of a push or a declaration) from offset i: a number or
  // text token, optionally preceded by "-". A name is handed back in name
  // (for a push of a variable); nameAllowed says whether one may stand here.
  kwxVariant readLiteral(std::size_t& i, bool nameAllowed, std::string* name) {
    kwxToken& token = m_token;
    int kind = kwxTranslator::NextToken(m_text, static_cast<std::int32_t>(i), token);
    bool negate = false;
    if (kind == '-') {
      negate = true;
      kind = kwxTranslator::NextToken(m_text, token.next, token);
    }
    i = static_cast<std::size_t>(token.next);
    kwxVariant value;
    switch (kind) {
      case kTokenEnd: throw AsmError{"unexpected end of code", kRecordLine};
      case kTokenInteger: {
        const std::uint32_t number = parseUnsigned(token);
        value.InitInt(static_cast<std::int32_t>(negate ? 0u - number : number));
        return value;
      }
      case kTokenReal: {
        char* end = nullptr;
        const double number = platform::win::cStrtod(token.text.c_str(), &end);
        if (end == token.text.c_str()) throw AsmError{"cannot parse double value: '" + token.text + "'", tokenStart()};
        value.InitDouble(negate ? -number : number);
        return value;
      }
      case kTokenString: {
        if (negate) throw AsmError{"unexpected token: '\"'", tokenStart()};
        // The token buffer's limit keeps a constant within 65535 UTF-16
        // units: a longer literal reads as a bad value.
        value.InitWideText(decodeEscapes(script::wideFromAnsi(token.text)));
        return value;
      }
      case kTokenName:
        if (nameAllowed && !negate) {
          *name = token.text;
          return value;
        }
        [[fallthrough]];
      default: throw AsmError{unexpectedToken(token.text), tokenStart()};
    }
  }

  // The name of a declaration: a name token, then name, "#" and "." tokens
  // written together, then optionally "|" and one more name. Blanks end it
  // (the next token starts the value), so a source name holding a blank or a
  // minus sign is refused instead of read as another name.
  std::string readDeclarationName(std::size_t& i) {
    kwxToken& token = m_token;
    int kind = kwxTranslator::NextToken(m_text, static_cast<std::int32_t>(i), token);
    if (kind != kTokenName) throw AsmError{unexpectedToken(token.text), tokenStart()};
    std::string name = token.text;
    std::int32_t end = token.next;
    for (;;) {
      kind = kwxTranslator::NextToken(m_text, end, token);
      if (token.start != end) break;
      if (kind == kTokenName || kind == '#' || kind == '.') {
        name += token.text;
        end = token.next;
        continue;
      }
      if (kind == '|') {
        const std::int32_t afterBar = token.next;
        kind = kwxTranslator::NextToken(m_text, afterBar, token);
        if (kind != kTokenName || token.start != afterBar)
          throw AsmError{unexpectedToken(token.text), tokenStart()};
        name += '|';
        name += token.text;
        end = token.next;
      }
      break;
    }
    i = static_cast<std::size_t>(end);
    return name;
  }

  kwxToken& token() { return m_token; }
  std::string_view text() const { return m_text; }
  std::size_t tokenStart() const { return static_cast<std::size_t>(m_token.start); }

 private:
  // An integer token as an unsigned 32-bit number: decimal, or hexadecimal
  // after "0x".
  std::uint32_t parseUnsigned(const kwxToken& token) const {
    const std::string& t = token.text;
    const bool hex = t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    std::uint64_t value = 0;
    bool any = false;
    for (std::size_t k = hex ? 2 : 0; k < t.size(); ++k) {
      const char c = t[k];
      unsigned digit;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (hex && ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) digit = static_cast<unsigned>((c | 0x20) - 'a' + 10);
      else break;
      value = value * (hex ? 16 : 10) + digit;
      any = true;
      if (value > std::numeric_limits<std::uint32_t>::max())
        throw AsmError{"cannot parse integer value: '" + t + "'", tokenStart()};
    }
    if (!any && !(t == "0"))
      throw AsmError{"cannot parse integer value: '" + t + "'", tokenStart()};
    return static_cast<std::uint32_t>(value);
  }

  std::string_view m_text;
  kwxToken m_token;
};

std::u16string wideOf(std::string_view text) { return script::wideFromAnsi(text); }

bool isPush(int opcode) { return opcode == kOpPushVar || opcode == kOpPushConst; }

bool isFusableOperation(int opcode) { return fusableOperationIndex(opcode) >= 0; }

bool isMarkOrLabel(int opcode) { return opcode == kOpMark || opcode == kOpLabel; }

// The dispatch code of the label or marker at i: a short run of labels and
// markers from it to the next other record is passed in one step.
std::uint8_t markOrLabelDispatch(const std::vector<kwxOperator>& code, std::size_t i) {
  int length = 0, lastMarker = 0;
  for (std::size_t k = i; k < code.size() && isMarkOrLabel(code[k].opcode); ++k) {
    if (++length > kShortSkip) return code[i].opcode;
    if (code[k].opcode == kOpMark) lastMarker = length;
  }
  return skipDispatch(length, lastMarker);
}

// Sets every record's dispatch code to its opcode (labels and markers to the
// step over their run), and for a push that starts a run the machine may
// execute in one go (the longest run wins) notes the run's code, which the
// machine takes up once the run's names are resolved; see kwxFusion.
void markFusions(std::vector<kwxOperator>& code) {
  const auto opcodeAt = [&](std::size_t k) { return k < code.size() ? static_cast<int>(code[k].opcode) : -1; };
  for (std::size_t i = 0; i < code.size(); ++i) {
    code[i].dispatch = isMarkOrLabel(code[i].opcode) ? markOrLabelDispatch(code, i) : code[i].opcode;
    code[i].runDispatch = code[i].opcode;
    if (!isPush(code[i].opcode)) continue;
    const int next = opcodeAt(i + 1);
    kwxFusion fusion = kFuseNone;
    int operation = kOpCount;
    if (isPush(next) && isPush(opcodeAt(i + 2)) && isFusableOperation(opcodeAt(i + 3)) &&
        isFusableOperation(opcodeAt(i + 4))) {
      operation = opcodeAt(i + 3);
      fusion = kFusePushPushPushOpOp;
    } else if (isPush(next) && isFusableOperation(opcodeAt(i + 2))) {
      operation = opcodeAt(i + 2);
      const int after = opcodeAt(i + 3);
      fusion = after == kOpPop && opcodeAt(i + 4) == kOpGoto ? kFusePushPushOpPopGoto
               : after == kOpPop                         ? kFusePushPushOpPop
               : after == kOpGoif                      ? kFusePushPushOpGoif
               : after == kOpGoifn                     ? kFusePushPushOpGoifn
               : isFusableOperation(after)             ? kFusePushPushOpOp
                                                       : kFusePushPushOp;
    } else if (isFusableOperation(next)) {
      operation = next;
      fusion = opcodeAt(i + 2) == kOpPop ? kFusePushOpPop : kFusePushOp;
    } else if (next == kOpPop) {
      fusion = kFusePushPop;
    }
    if (fusion == kFuseNone) continue;
    const kwxOperator& right = code[i + static_cast<std::size_t>(rightOperandOfRun(fusion))];
    const bool literal = fusion != kFusePushPop && right.opcode == kOpPushConst && right.operand.Type() == VT_I4;
    code[i].runDispatch = fusedDispatch(fusion, operation, literal);
  }
}

// The line of an offset, for messages.
int lineOfOffset(std::string_view text, std::size_t offset) {
  std::size_t line = 1;
  for (std::size_t k = 0; k < offset && k < text.size(); ++k)
    if (text[k] == '\n') ++line;
  return static_cast<int>(std::min<std::size_t>(line, std::numeric_limits<int>::max()));
}

// Room for one more record.
void reserveRecord(std::vector<kwxOperator>& code, std::size_t textSize) {
  if (code.size() != code.capacity()) return;
  // A small text needs no full step: a record takes two bytes at least.
  const std::size_t first = std::min(kCodeGrowRecords, textSize / 2 + 1);
  code.reserve(code.empty() ? first : code.capacity() + kCodeGrowRecords);
}

// An instruction: the mnemonic just read and the operand its opcode takes.
void readInstruction(Assembler& in, std::size_t& i, std::size_t errorAt, kwxOperator& op) {
  const int opcode = decodeMnemonic(in.token().text);
  if (opcode < 0) throw AsmError{unexpectedToken(in.token().text), errorAt};
  op.opcode = static_cast<std::uint8_t>(opcode);
  switch (opcode) {
    case kOpCall: case kOpPop: case kOpGoto: case kOpGoif: case kOpGoifn: case kOpGosif: case kOpGosifn:
      op.operand.InitWideText(wideOf(readWord(in.text(), i)));
      skipLine(in.text(), i);
      break;
    case kOpPushConst: {
      std::string name;
      kwxVariant literal = in.readLiteral(i, true, &name);
      if (!name.empty()) {
        op.opcode = kOpPushVar;
        op.operand.InitWideText(wideOf(name));
      } else {
        op.operand = std::move(literal);
      }
      break;
    }
    default: break;
  }
}

// A name from a marker becomes current; a name that comes back after another
// one came in between is refused, so each function's and each source's code
// stands in one piece. known(word) tells whether the name came before. True
// when the name was added.
template <typename Known>
bool enterName(std::string_view word, std::vector<std::string>& names, std::int32_t& current, Known known,
               const char* tooMany, std::size_t errorAt) {
  if (current >= 0 && names[static_cast<std::size_t>(current)] == word) return false;
  if (current >= 0 && known(word)) throw AsmError{"duplicate definition of " + std::string(word), errorAt};
  if (names.size() >= kNoIndex) throw AsmError{tooMany, errorAt};
  names.emplace_back(word);
  current = static_cast<std::int32_t>(names.size() - 1);
  return true;
}

}  // namespace

int kwxProc::Assemble(std::string_view text) {
  ResetProgram();
  // Offsets are 32-bit; the text ends at a zero byte as a C string would.
  if (const std::size_t zero = text.find('\0'); zero != std::string_view::npos) text = text.substr(0, zero);
  m_codeTextLength = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t currentFunction = -1, currentSource = -1;
  Assembler in(text);
  kwxToken& token = in.token();
  std::size_t i = 0;
  std::size_t errorAt = 0;
  const auto fail = [&](const std::string& message, std::size_t offset) {
    markFusions(m_code);  // the records made so far stay consistent
    const int line = lineOfOffset(text, offset);
    m_message = ".code.[" + std::to_string(line) + "]: " + message;
    return line;
  };
  const auto knownFunction = [&](std::string_view word) { return m_functionNameMap.find(word) != m_functionNameMap.end(); };
  const auto knownSource = [&](std::string_view word) {
    return std::find(m_sourceNames.begin(), m_sourceNames.end(), word) != m_sourceNames.end();
  };

  try {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      throw AsmError{"instruction text is too long", 0};
    for (;;) {
      const int kind = kwxTranslator::NextToken(text, static_cast<std::int32_t>(i), token);
      errorAt = in.tokenStart();
      if (kind == kTokenEnd) break;
      reserveRecord(m_code, text.size());
      m_code.emplace_back();
      const std::size_t record = m_code.size() - 1;
      kwxOperator& op = m_code[record];
      op.textOffset = token.start;
      i = static_cast<std::size_t>(token.next);

      if (kind == kTokenName) {
        readInstruction(in, i, errorAt, op);
      } else if (kind == '#') {
        // A position marker: line (hexadecimal), function and source.
        const std::string_view number = readWord(text, i);
        op.operand.InitInt(static_cast<std::int32_t>(std::strtoul(std::string(number).c_str(), nullptr, 16)));
        const std::string_view function = readWord(text, i);
        const std::string_view source = readWord(text, i);
        skipLine(text, i);
        if (enterName(function, m_functionNames, currentFunction, knownFunction, "too many functions", errorAt))
          m_functionNameMap.insert_or_assign(std::string(function), currentFunction);
        enterName(source, m_sourceNames, currentSource, knownSource, "too many sources", errorAt);
      } else if (kind == ':') {
        op.opcode = kOpLabel;
        const std::string_view label = readWord(text, i);
        skipLine(text, i);
        op.operand.InitWideText(wideOf(label));
        m_labelMap.insert_or_assign(std::string(label), static_cast<std::int32_t>(record));
      } else if (kind == '.') {
        // A declaration gives a variable its start value; its record stays an
        // empty marker that no run reaches (declarations precede every
        // function).
        const std::string name = in.readDeclarationName(i);
        DeclareVariable(name, in.readLiteral(i, false, nullptr));
      } else {
        throw AsmError{unexpectedToken(token.text), errorAt};
      }
      op.sourceIndex = currentSource < 0 ? kNoIndex : static_cast<std::uint16_t>(currentSource);
      op.functionIndex = currentFunction < 0 ? kNoIndex : static_cast<std::uint16_t>(currentFunction);
    }
  } catch (const AsmError& error) {
    return fail(error.text, error.offset == kRecordLine ? errorAt : error.offset);
  } catch (const std::bad_alloc&) {
    return fail("out of memory", errorAt);
  }
  markFusions(m_code);
  m_pc = 0;
  m_line = -1;
  m_sourceIndex = -1;
  m_functionIndex = -1;
  return 0;
}

void kwxProc::DeclareVariable(const std::string& name, const kwxVariant& value) {
  const int var = FindVariable(name);
  if (var < 0) {
    AddVariable(name, value);
    return;
  }
  BindValue(var, var);
  m_values[static_cast<std::size_t>(var)] = value;
}
