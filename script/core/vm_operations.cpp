// The value rules of the arithmetic and comparison instructions: what two
// operands of which types give, and the messages when they give nothing.
//
//   left, right     add            sub mul    div     mod     comparisons
//   int, int        int (wraps)    int        real    int     int 1/0
//   number, real    real           real       real    fmod    numeric
//   real, int       real           real       real    fmod    numeric
//   text, text      concatenation  cast error ...     ...     by UTF-16 units
//   text, number    text + number  cast error ...     ...     cast error
//   number, text    cast error for every instruction
//   anything else   wrong variant (an empty operand: uninitialized variable);
//                   eq of an int and an object reference tests for null
//
// Here "int" is VT_I4 and "real" VT_R8 only: the narrow types that
// automation hands in are no operands of the machine.

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"
#include "script/core/number_text.h"

namespace {

bool isNumber(std::uint16_t type) { return type == VT_I4 || type == VT_R8; }

double numberOf(const kwxVariant& value) {
  return value.Type() == VT_I4 ? static_cast<double>(value.IntValue()) : value.GetDouble();
}

std::u16string_view textOf(const kwxVariant& value) { return {value.Text(), value.TextLength()}; }

// An operand as messages print it: an integer unsigned ("%u", so -1 reads
// 4294967295), a real with "%f", a text quoted, anything else "?".
std::string messageText(const kwxVariant& value) {
  switch (value.Type()) {
    case VT_I4: return std::to_string(static_cast<std::uint32_t>(value.IntValue()));
    case VT_R8: {
      char text[400];
      const std::size_t length = script::detail::formatFixed(value.GetDouble(), text, sizeof text);
      return std::string(text, length);
    }
    case VT_BSTR: {
      std::string text(1, '\'');
      text += script::ansiFromWide(textOf(value));
      text += '\'';
      return text;
    }
    default: return "?";
  }
}

// Results of comparisons by sign of a three-way comparison.
int compareResult(int opcode, int order) {
  switch (opcode) {
    case kOpGt: return order > 0;
    case kOpLt: return order < 0;
    case kOpEq: return order == 0;
    case kOpNeq: return order != 0;
    case kOpGe: return order >= 0;
    default: return order <= 0;  // kOpLe
  }
}

bool isComparison(int opcode) {
  return opcode == kOpGt || opcode == kOpLt || opcode == kOpEq || opcode == kOpNeq || opcode == kOpGe ||
         opcode == kOpLe;
}

int compareReals(int opcode, double l, double r) {
  // Not through a three-way order: every comparison with a NaN is false,
  // except != which is true.
  switch (opcode) {
    case kOpGt: return l > r;
    case kOpLt: return l < r;
    case kOpEq: return l == r;
    case kOpNeq: return l != r;
    case kOpGe: return l >= r;
    default: return l <= r;
  }
}

}  // namespace

int kwxProc::BinaryOperation(int opcode) {
  const std::int32_t top = m_stack.Count();
  kwxStackItem& leftItem = m_stack.At(top - 2);
  kwxVariant& left = leftItem.value;
  const kwxVariant& right = m_stack.At(top - 1).value;
  const std::uint16_t lt = left.Type(), rt = right.Type();

  const auto castError = [&] {
    return FailRun("type cast error: " + messageText(left) + kOpOperatorTexts[opcode] + messageText(right));
  };
  const auto divideByZero = [&] { return FailRun("devide by zero: " + messageText(left) + " / 0"); };
  const auto finish = [&] {
    leftItem.ref = -1;
    m_stack.Drop();
    return 0;
  };

  if (lt == VT_EMPTY || rt == VT_EMPTY) return ReportBadValue(VT_EMPTY);

  if (lt == VT_I4 && rt == VT_I4) {
    const std::int32_t l = left.IntValue(), r = right.IntValue();
    const auto ul = static_cast<std::uint32_t>(l), ur = static_cast<std::uint32_t>(r);
    switch (opcode) {
      case kOpAdd: left.InitInt(static_cast<std::int32_t>(ul + ur)); break;
      case kOpSub: left.InitInt(static_cast<std::int32_t>(ul - ur)); break;
      case kOpMul: left.InitInt(static_cast<std::int32_t>(ul * ur)); break;
      case kOpDiv:
        if (r == 0) return divideByZero();
        left.InitDouble(static_cast<double>(l) / static_cast<double>(r));
        break;
      case kOpMod:
        if (r == 0) return divideByZero();
        // -2147483648 % -1 overflows in the processor's division (a trap on
        // x86); the remainder is 0.
        left.InitInt(r == -1 ? 0 : l % r);
        break;
      default: left.InitInt(compareResult(opcode, (l > r) - (l < r))); break;
    }
    return finish();
  }

  if (isNumber(lt) && isNumber(rt)) {
    const double l = numberOf(left), r = numberOf(right);
    switch (opcode) {
      case kOpAdd: left.InitDouble(l + r); break;
      case kOpSub: left.InitDouble(l - r); break;
      case kOpMul: left.InitDouble(l * r); break;
      case kOpDiv:
        if (r == 0.0) return divideByZero();
        left.InitDouble(l / r);
        break;
      case kOpMod:
        if (r == 0.0) return divideByZero();
        left.InitDouble(std::fmod(l, r));
        break;
      default: left.InitInt(compareReals(opcode, l, r)); break;
    }
    return finish();
  }

  if (lt == VT_BSTR && rt == VT_BSTR) {
    if (opcode == kOpAdd) {
      left.AppendValueText(right);
      return finish();
    }
    if (!isComparison(opcode)) return castError();
    const int order = textOf(left).compare(textOf(right));
    left.InitInt(compareResult(opcode, (order > 0) - (order < 0)));
    return finish();
  }

  if (lt == VT_BSTR && isNumber(rt)) {
    if (opcode != kOpAdd) return castError();
    left.AppendValueText(right);
    return finish();
  }

  if (isNumber(lt) && rt == VT_BSTR) return castError();

  if (opcode == kOpEq && lt == VT_I4 && rt == VT_DISPATCH) {
    // Comparing with 0 is how scripts test an object for null; the integer
    // itself is not looked at.
    left.InitInt(right.ObjectHandle() == 0);
    return finish();
  }
  const bool leftUsable = lt == VT_I4 || lt == VT_R8 || lt == VT_BSTR;
  return ReportBadValue(leftUsable ? rt : lt);
}
