// Code of a parsed expression: every element's code, then the list folded by
// operator priority into one code, then the stack balance that the statement
// translator checks.
//
// Priorities (higher binds first; among equals the leftmost goes first):
//   8  !                      "eq" with 0
//   7  * / %                  mul div mod
//   6  + -                    add sub
//   5  & ^ |                  bitand bitxor bitor
//   4  == != < > <= >=        eq neq lt gt le ge
//   3  &&                     gosifn L ... and :L
//   2  ||                     gosif L ... or :L
//   1  = += -= *= /= &= |= %= ^=
//   0  none                   codes joined
// A "!" or "-" before the first element is unary: 0 is compared with, or
// subtracted from, what follows at the operator's own priority.

#include <string_view>

#include "script/core/translator.h"

namespace {

bool isCompoundAssignment(int kind) {
  return (kind >= kTokenPlusAssign && kind <= kTokenDivideAssign) || (kind >= kTokenAndAssign && kind <= kTokenXorAssign);
}

bool isAssignment(int kind) { return kind == '=' || isCompoundAssignment(kind); }

int priority(int kind) {
  switch (kind) {
    case '!': return 8;
    case '*': case '/': case '%': return 7;
    case '+': case '-': return 6;
    case '&': case '^': case '|': return 5;
    case kTokenEqual: case kTokenNotEqual: case '<': case '>': case kTokenLessEqual: case kTokenGreaterEqual:
      return 4;
    case kTokenAndAnd: return 3;
    case kTokenOrOr: return 2;
    default: return isAssignment(kind) ? 1 : 0;
  }
}

// The instruction that joins an element to the one before it; kOpCount for an
// operator that has none (an assignment in the middle of a list).
kwxOpcode binaryInstruction(int kind) {
  switch (kind) {
    case '!': case kTokenEqual: return kOpEq;
    case kTokenNotEqual: return kOpNeq;
    case kTokenLessEqual: return kOpLe;
    case kTokenGreaterEqual: return kOpGe;
    case '<': return kOpLt;
    case '>': return kOpGt;
    case '+': return kOpAdd;
    case '-': return kOpSub;
    case '*': return kOpMul;
    case '/': return kOpDiv;
    case '%': return kOpMod;
    case '&': return kOpBitAnd;
    case '^': return kOpBitXor;
    case '|': return kOpBitOr;
    default: return kOpCount;
  }
}

kwxOpcode compoundInstruction(int kind) {
  switch (kind) {
    case kTokenPlusAssign: return kOpAdd;
    case kTokenMinusAssign: return kOpSub;
    case kTokenTimesAssign: return kOpMul;
    case kTokenDivideAssign: return kOpDiv;
    case kTokenAndAssign: return kOpBitAnd;
    case kTokenOrAssign: return kOpBitOr;
    case kTokenModAssign: return kOpMod;
    default: return kOpBitXor;  // ^=
  }
}

class Generator {
 public:
  Generator(kwxTranslator& labels, std::string& message) : m_labels(labels), m_message(message) {}

  // Generates every element's code and folds the list into its first
  // element. -1, or the failing element's offset with the message set.
  int Generate(kwxExpression& list) {
    for (kwxSubExpression& element : list.items)
      if (const int failed = Emit(element); failed != -1) return failed;
    return Fold(list);
  }

 private:
  // The element's code after its nested list is generated and folded. An
  // assignment keeps its variable's name as operand, so that an enclosing
  // element can push the assigned value; every other element ends without.
  int Emit(kwxSubExpression& element) {
    if (const int failed = Generate(element.nested); failed != -1) return failed;
    LightText nestedCode, innerName;
    if (!element.nested.items.empty()) {
      kwxSubExpression& folded = element.nested.items.front();
      nestedCode = std::move(folded.code);
      innerName = std::move(folded.operand);  // set only by an assignment inside
    }
    element.nested.items.clear();
    // "+= 5" or "-= (x)" at the start of a list has nothing to assign to.
    if (isAssignment(element.operatorKind) && !element.OperandIsName()) {
      m_message = "Unexpected operation: '";
      m_message += element.operatorText.View();
      m_message += "'";
      return element.position;
    }
    kwxCodeWriter out(element.code);
    if (element.operatorKind == '=') {
      out.Code(nestedCode.View());
      if (!innerName.IsEmpty()) out.Push(innerName.View());
      out.Pop(element.operand.View());
    } else if (isCompoundAssignment(element.operatorKind)) {
      out.Push(element.operand.View());
      out.Code(nestedCode.View());
      if (!innerName.IsEmpty()) out.Push(innerName.View());
      out.Operation(compoundInstruction(element.operatorKind));
      out.Pop(element.operand.View());
    } else {
      out.Code(nestedCode.View());
      if (element.operand.IsEmpty()) element.operand = std::move(innerName);
      if (element.callMarker != 0) out.Call(element.operand.View(), element.callMarker - 1);
      else if (!element.operand.IsEmpty()) out.Push(element.operand.View());
      element.operand.Clear();
    }
    return -1;
  }

  // 0 - x or 0 == x for a "-" or "!" before the first element.
  static void ApplyUnary(kwxSubExpression& element) {
    LightText code;
    kwxCodeWriter out(code);
    out.Push("0");
    out.Code(element.code.View());
    out.Operation(element.operatorKind == '!' ? kOpEq : kOpSub);
    element.code = std::move(code);
    element.operatorKind = 0;
  }

  // Joins element to the one before it with its operator.
  int Merge(kwxSubExpression& into, kwxSubExpression& element) {
    kwxCodeWriter out(into.code);
    if (element.operatorKind == kTokenAndAnd || element.operatorKind == kTokenOrOr) {
      // Short cut: when the left value decides, it stays on the stack as the
      // result; otherwise "and" / "or" combine both into 1 or 0.
      const bool isAnd = element.operatorKind == kTokenAndAnd;
      const std::string label = m_labels.NewLabel();
      out.Jump(isAnd ? kOpGosifn : kOpGosif, label);
      out.Code(element.code.View());
      out.Operation(isAnd ? kOpAnd : kOpOr);
      out.Label(label);
      return -1;
    }
    const kwxOpcode instruction = binaryInstruction(element.operatorKind);
    if (instruction == kOpCount) {
      m_message = "Unknown operation: ";
      m_message += element.operatorText.View();
      return element.position;
    }
    out.Code(element.code.View());
    out.Operation(instruction);
    return -1;
  }

  // One pass per priority from the highest down, each from left to right: the
  // same order as taking the leftmost element of the highest priority again
  // and again, in linear time per pass.
  int Fold(kwxExpression& list) {
    std::vector<kwxSubExpression>& items = list.items;
    if (items.empty()) return -1;
    const int firstKind = items.front().operatorKind;
    if (firstKind != 0 && !isAssignment(firstKind) && firstKind != '!' && firstKind != '-') {
      m_message = "Unexpected operation: '";
      m_message += items.front().operatorText.View();
      m_message += "'";
      return items.front().position;
    }
    for (int level = 8; level >= 1 && items.size() > 1; --level) {
      std::size_t kept = 0;  // items [0, kept) remain
      for (std::size_t k = 0; k < items.size(); ++k) {
        kwxSubExpression& element = items[k];
        const bool chosen = priority(element.operatorKind) == level && !(k == 0 && isAssignment(element.operatorKind));
        if (chosen && k == 0) {
          ApplyUnary(element);
        } else if (chosen) {
          if (const int failed = Merge(items[kept - 1], element); failed != -1) return failed;
          continue;
        }
        if (kept != k) items[kept] = std::move(element);
        ++kept;
      }
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept), items.end());
    }
    if (items.size() > 1) {
      // What is left has no operator: the codes stand one after the other.
      kwxCodeWriter out(items.front().code);
      for (std::size_t k = 1; k < items.size(); ++k) out.Code(items[k].code.View());
      items.erase(items.begin() + 1, items.end());
    }
    if (items.front().operatorKind == '!' || items.front().operatorKind == '-') ApplyUnary(items.front());
    return -1;
  }

  kwxTranslator& m_labels;
  std::string& m_message;
};

// Stack effect of one line of code: +1 for what pushes, -1 for what pops,
// and a call takes its arguments. False for a call without an argument count.
bool addStackEffect(std::string_view line, int& balance) {
  static constexpr std::string_view kPushes[] = {"push ", "call ", "goif ", "goifn "};
  static constexpr std::string_view kPops[] = {"void", "pop ", "add", "sub", "mul", "div", "gt", "lt", "eq",
                                               "neq", "ge", "le", "and", "or", "bitand", "bitor", "bitxor", "mod"};
  for (const std::string_view word : kPushes)
    if (line.starts_with(word)) ++balance;
  for (const std::string_view word : kPops)
    if (line.starts_with(word)) --balance;
  if (!line.starts_with("call ")) return true;
  const std::size_t star = line.find('*');
  if (star == std::string_view::npos) return false;
  int count = 0;
  for (std::size_t i = star + 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && count < 100000; ++i)
    count = count * 10 + (line[i] - '0');
  balance -= count;
  return true;
}

}  // namespace

int kwxExpression::MakeCode(kwxTranslator& labels, LightText& code, std::string& lastAssigned, int& balance) {
  std::string message;
  code.Clear();
  lastAssigned.clear();
  balance = 0;
  const std::int32_t position = items.empty() ? 0 : items.front().position;
  if (const int failed = Generator(labels, message).Generate(*this); failed != -1) {
    kwxCodeWriter(code).Code(message);
    return failed;
  }
  if (items.empty()) return -1;
  code = std::move(items.front().code);
  items.clear();

  const std::string_view text = code.View();
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (!addStackEffect(line, balance)) {
      code.Clear();
      kwxCodeWriter(code).Code("internal error in MakeCode()");
      return position;
    }
    if (line.starts_with("pop ")) {
      const std::string_view word = line.substr(4);
      lastAssigned.assign(word.substr(0, word.find_first_of(" \t")));
    }
    start = end + 1;
  }
  return -1;
}

// expression-statement := expression      (the caller reads what ends it)
std::int32_t kwxTranslator::CompileExpressionStatement(LightText& code, bool valueWanted, std::int32_t offset) {
  if (m_listingLines) {
    kwxToken first;
    NextToken(m_text, offset, first);
    MarkLine(code, first.start);
  }
  kwxExpression expression;
  const std::int32_t end = ParseExpression(expression, offset);
  if (end < 0) return end;

  LightText expressionCode;
  std::string lastAssigned;
  int balance = 0;
  if (const int failed = expression.MakeCode(*this, expressionCode, lastAssigned, balance); failed != -1)
    return Fail(failed, std::string(expressionCode.View()));
  if (balance < 0) return Fail(offset, "decreasing stack suspected");
  if (balance > 1) return Fail(offset, "increasing stack suspected");

  kwxCodeWriter out(code);
  out.Code(expressionCode.View());
  if (!valueWanted && balance == 1) out.Operation(kOpVoid);
  if (valueWanted && balance == 0) {
    if (lastAssigned.empty()) return Fail(offset, "cannot find rvalue");
    out.Push(lastAssigned);
  }
  return end;
}
