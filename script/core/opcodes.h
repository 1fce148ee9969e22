#pragma once
// The instruction set of the script virtual machine and the records the
// assembler makes of instruction text.
//
// Instruction text holds one instruction, label, position marker or
// declaration a line; the assembler (assembler.cpp) turns each into one
// kwxOperator, and the machine (vm.cpp) runs them. Names are not resolved when
// assembling: a record's cache takes the variable, jump target or callee the
// first time the record runs.

#include <cstddef>
#include <cstdint>
#include <iterator>

#include "script/core/values.h"

// ORDER OP: the name tables below follow this order.
enum kwxOpcode : std::uint8_t {
  //                operand               effect
  kOpMark,       // line number (VT_I4)   current function, source and line := the record's
  kOpLabel,      // label word            none
  kOpPushVar,    // variable name         push a copy of the variable's value, as a reference to it
  kOpPushConst,  // literal               push a copy of the literal
  kOpPop,        // variable name         pop into the variable (through an alias, the aliased one)
  kOpCall,       // callee word           call a script function or a built-in
  kOpGoto,       // label word            jump
  kOpGoif,       // label word            pop; jump when true
  kOpGoifn,      // label word            pop; jump when false
  kOpAdd,        // -                     pop r, l; push l + r (texts: concatenation)
  kOpSub,        // -                     pop r, l; push l - r
  kOpMul,        // -                     pop r, l; push l * r
  kOpDiv,        // -                     pop r, l; push l / r (always a real)
  kOpGt,         // -                     pop r, l; push l > r (1 or 0)
  kOpLt,         // -                     pop r, l; push l < r
  kOpEq,         // -                     pop r, l; push l == r
  kOpNeq,        // -                     pop r, l; push l != r
  kOpGe,         // -                     pop r, l; push l >= r
  kOpLe,         // -                     pop r, l; push l <= r
  kOpAnd,        // -                     pop r, l; push both true
  kOpOr,         // -                     pop r, l; push either true
  kOpReturn,     // -                     return from the function; the top is its value
  kOpVoid,       // -                     drop the top
  kOpBitAnd,     // -                     pop r, l (integers); push l & r
  kOpBitOr,      // -                     pop r, l (integers); push l | r
  kOpDump,       // -                     write a state dump (selector 7)
  kOpMod,        // -                     pop r, l; push the remainder of l / r
  kOpGosif,      // label word            jump when the top is true; it stays
  kOpGosifn,     // label word            jump when the top is false; it stays
  kOpBitXor,     // -                     pop r, l (integers); push l ^ r
  kOpCount
};

// Mnemonics as instruction text writes them (the marker and the label by
// their leading token). ORDER OP.
inline constexpr const char* kOpNames[] = {
    "#",   ":",   "push", "push",   "pop",  "call", "goto",   "goif",  "goifn", "add",
    "sub", "mul", "div",  "gt",     "lt",   "eq",   "neq",    "ge",    "le",    "and",
    "or",  "return", "void", "bitand", "bitor", "dump", "mod", "gosif", "gosifn", "bitxor",
};
static_assert(std::size(kOpNames) == kOpCount, "ORDER OP");

// Operator texts of the arithmetic and comparison instructions, as type cast
// errors print them; null for the others. ORDER OP.
inline constexpr const char* kOpOperatorTexts[] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, " + ",
    " - ",   " * ",   " / ",   " > ",   " < ",   " == ",  " != ",  " >= ",  " <= ",  nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, " % ",   nullptr, nullptr, nullptr,
};
static_assert(std::size(kOpOperatorTexts) == kOpCount, "ORDER OP");

// Runs of records that the machine may execute in one go (superinstructions):
// a record that starts one carries its kind. A run is dispatched as one only
// once every name its pushes and pop use is resolved and its jump's label is
// looked up, and taken only when every operand is an integer, so it can fail
// in no way; otherwise the records run one by one, and their failures are
// reported as ever. A record names its run, the run's operation and whether
// the operation's right operand is an integer literal in its dispatch code
// (see fusedDispatch), so each has a handler of its own, and one with an
// integer literal reads it from its record without looking at its type.
// Jumps land only after label records and returns only after calls, neither
// of which a run holds, so no jump lands inside one.
enum kwxFusion : std::uint8_t {
  kFuseNone,
  kFusePushPushOp,       // push a; push b; op             push a op b
  kFusePushPushOpPop,    // push a; push b; op; pop x      x = a op b
  kFusePushPushOpGoif,   // push a; push b; op; goif       jump when a op b
  kFusePushPushOpGoifn,  // push a; push b; op; goifn      jump unless a op b
  kFusePushOp,           // push b; op                     top = top op b
  kFusePushOpPop,        // push b; op; pop x              x = top op b, popped
  kFusePushPushOpOp,     // push a; push b; op; op2        top = top op2 (a op b)
  kFusePushPushOpPopGoto,  // push a; push b; op; pop x; goto   x = a op b, then jump (a loop's step)
  kFusePushPushPushOpOp,   // push a; push b; push c; op; op2   push a op2 (b op c)
  kFusePushPop,          // push a; pop x                  x = a (a number)
};

// The operations a run can hold: those with an integer result for two
// integers (division gives a real). The order numbers the dispatch codes.
inline constexpr kwxOpcode kFusableOperations[] = {kOpAdd, kOpSub, kOpMul, kOpMod, kOpGt,
                                                   kOpLt,  kOpEq,  kOpNeq, kOpGe,  kOpLe};

// The operation's place in kFusableOperations, or -1.
constexpr int fusableOperationIndex(int opcode) {
  for (std::size_t i = 0; i < std::size(kFusableOperations); ++i)
    if (kFusableOperations[i] == opcode) return static_cast<int>(i);
  return -1;
}

// The dispatch code of a push that starts a run of the given kind with the
// given operation (none for kFusePushPop), whose right operand is an integer
// literal or not: kOpCount, then for each kind with an operation ten codes
// and ten with the literal, then the code of kFusePushPop.
constexpr std::uint8_t fusedDispatch(kwxFusion kind, int opcode = kOpCount, bool literal = false) {
  constexpr int kOperations = static_cast<int>(std::size(kFusableOperations));
  const int first = static_cast<int>(kOpCount);
  if (kind == kFusePushPop) return static_cast<std::uint8_t>(first + (kFusePushPop - 1) * 2 * kOperations);
  return static_cast<std::uint8_t>(first + ((static_cast<int>(kind) - 1) * 2 + (literal ? 1 : 0)) * kOperations +
                                   fusableOperationIndex(opcode));
}

// The dispatch code of a goto that lands on a return (after labels), once
// the machine has seen it land there: it returns at once.
inline constexpr std::uint8_t kGotoReturnDispatch = fusedDispatch(kFusePushPop) + 1;
// The dispatch code of a call whose callee, a script function, is looked up
// and checked: it enters the function without looking again.
inline constexpr std::uint8_t kCallFunctionDispatch = kGotoReturnDispatch + 1;
// The dispatch code of the first of the pushes that give such a call its
// arguments, once the machine has found that each is a variable or a number
// literal and that the callee's opening pops them all: the parameters take
// the arguments straight from the variables and literals, without the
// stack (see kwxProc::PrepareArgumentCall). Calls of up to kShortArguments
// arguments, the most frequent, have a code for each count, whose handler
// knows it; longer ones share one.
inline constexpr int kShortArguments = 3;
constexpr std::uint8_t callArgumentsDispatch(int count) {
  return static_cast<std::uint8_t>(kCallFunctionDispatch + (count <= kShortArguments ? count : kShortArguments + 1));
}
// The dispatch codes of a label or a marker from which a run of at most
// kShortSkip labels and markers leads to the next other record: the machine
// passes the run in one step whose length and last marker (counted from 1,
// 0 for none) are its handler's constants, not read from the code, so that
// the next record's address waits for no load. A longer run dispatches on
// its opcode and is passed record by record.
inline constexpr int kShortSkip = 3;
constexpr std::uint8_t skipDispatch(int length, int lastMarker) {
  return static_cast<std::uint8_t>(callArgumentsDispatch(kShortArguments + 1) + 1 + (length - 1) * (length + 2) / 2 +
                                   lastMarker);
}
inline constexpr std::uint8_t kLastDispatch = skipDispatch(kShortSkip, kShortSkip);

// The number of records a run of the given kind spans.
constexpr int fusionLength(kwxFusion kind) {
  switch (kind) {
    case kFusePushOp:
    case kFusePushPop: return 2;
    case kFusePushPushOp:
    case kFusePushOpPop: return 3;
    case kFuseNone: return 1;
    case kFusePushPushOpPopGoto:
    case kFusePushPushPushOpOp: return 5;
    default: return 4;
  }
}

// The kind of run a dispatch code at or above kOpCount stands for.
constexpr kwxFusion fusionOfDispatch(int dispatch) {
  constexpr int kOperations = static_cast<int>(std::size(kFusableOperations));
  return static_cast<kwxFusion>((dispatch - static_cast<int>(kOpCount)) / (2 * kOperations) + 1);
}

// The record of a run of the given kind whose value is its operation's right
// operand, counted from the run's first push.
constexpr int rightOperandOfRun(kwxFusion kind) {
  switch (kind) {
    case kFusePushOp:
    case kFusePushOpPop: return 0;
    case kFusePushPushPushOpOp: return 2;
    default: return 1;
  }
}

// "No function" and "no source" in a record.
inline constexpr std::uint16_t kNoIndex = 0xFFFF;

// One record of assembled code, one per line of instruction text. The fields
// are ordered to fill 32 bytes, so that the machine indexes records by a shift.
struct kwxOperator {
  // The literal of kOpPushConst; the name (text) of kOpPushVar and kOpPop; the
  // word (text) of a call, jump or label; the line (VT_I4) of a marker; empty
  // for the others (and for declaration lines, which stay empty markers).
  kwxVariant operand;
  // -1 until the record first runs; then the variable number (push, pop), the
  // label record (jumps) or the callee's id (calls that are not dynamic). A
  // literal's push keeps -1 until a run reading it is dispatched as one, then
  // holds the literal's index in the slot table (-2 and below). A function's
  // label keeps -1 until a call finds the function's opening (its markers
  // and parameter pops) needs nothing but the arguments, then holds the
  // record where the body starts.
  std::int32_t cache = -1;
  std::int32_t textOffset = 0;  // offset of the line's first token in the instruction text
  std::uint16_t sourceIndex = kNoIndex;
  std::uint16_t functionIndex = kNoIndex;
  std::uint8_t opcode = kOpMark;  // below kOpCount: the assembler makes no other
  // What the machine dispatches on outside single steps: the opcode, the
  // run's code once the names of the run this push starts are resolved, or
  // for a label or a marker the step over its short run (see skipDispatch).
  std::uint8_t dispatch = kOpMark;
  // The dispatch code of the run this push starts (see fusedDispatch), else
  // the opcode.
  std::uint8_t runDispatch = kOpMark;
  // A jump's landing, noted when its label is looked up: how many labels and
  // markers follow the label (high four bits, at most 15) and which of them
  // is the last marker, counted from 1 (low four bits, 0 for none). The
  // jump lands past them at once, its target and the count read together,
  // rather than stepping over them one by one after landing. In the first
  // push of a call's arguments dispatched as callArgumentsDispatch: the
  // number of arguments, the call being that many records on. In the entry
  // label of a function such calls enter: where its parameters' pops start
  // (high four bits) and where its opening's last marker stands (low four
  // bits, 0 for none), counted from the label.
  std::uint8_t landing = 0;
};
static_assert(sizeof(kwxOperator) == 32, "records fill 32 bytes");

