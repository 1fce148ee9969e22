// The virtual machine: runs the assembled records on the value stack and the
// call stack.
//
// One loop (Run) with its hot state in locals: the record pointer, the code
// and the value stack's top. Before anything outside the loop can look at
// them (name resolution, the type rules, built-ins, entering a function,
// error reports, the dump) the loop saves them into m_pc and the stack, so
// that every slow path sees the state a single Step would. Why each fast path
// exists:
// - Every handler jumps straight to the next record's handler (threaded
//   dispatch), which the processor predicts far better than one shared jump.
// - A position marker only notes itself; the save applies it to the position
//   registers, since nothing reads them before a save. The labels and
//   markers between statements go in one step: a short run of them by one
//   dispatch (see skipDispatch), those after a jump's label with the jump
//   (see kwxOperator::landing).
// - Integer arithmetic, pushes, pops and jumps run inline, and so do the
//   number paths of the value operations they use; everything else is a
//   function of its own.
// - A call of a script function whose callee is resolved enters it inline
//   (the frame, the opening markers, parameters that were bound before), as
//   EnterFunction would: a function call is as frequent as a statement.
//
// Outside single steps, a push that starts a run of records such as "push a;
// push b; add; pop x" executes the whole run at once when nothing in it can
// fail (see kwxFusion); otherwise the records run one by one as usual. A run
// that leaves an integer on the top hands it in a register to a run that
// takes its left operand from there, so that an expression of several runs
// does not wait for each result to be stored and loaded again.
//
// Names are resolved the first time a record runs and kept in its cache. The
// assembler produces only opcodes below kOpCount, so the loop trusts the
// opcodes; what it cannot trust in hand-written instruction text (running off
// the end of the code, popping an empty stack, jumping to a label that is
// missing) it reports as a failure of the record.

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

namespace {

constexpr std::string_view kDynamicCall = "call*";

// The name a text operand holds, as 8-bit text.
std::string operandText(const kwxOperator& op) {
  return script::ansiFromWide(std::u16string_view(op.operand.Text(), op.operand.TextLength()));
}

// An operation of two integers into result; false for a remainder whose
// divisor is not positive (zero fails, -1 needs care: the slow path).
[[gnu::always_inline]] inline bool vmIntegerOperation(const int opcode, const std::int32_t l, const std::int32_t r,
                                                      std::int32_t& result) {
  // 32-bit wrap-around: computed unsigned, where overflow is defined.
  const auto ul = static_cast<std::uint32_t>(l), ur = static_cast<std::uint32_t>(r);
  // The second operation of a run is known only when it runs: the most
  // frequent one is tried first, ahead of the switch's jump table.
  if (opcode == kOpAdd) {
    result = static_cast<std::int32_t>(ul + ur);
    return true;
  }
  switch (opcode) {
    case kOpSub: result = static_cast<std::int32_t>(ul - ur); return true;
    case kOpMul: result = static_cast<std::int32_t>(ul * ur); return true;
    case kOpMod:
      if (r <= 0) return false;
      result = l % r;
      return true;
    case kOpGt: result = l > r; return true;
    case kOpLt: result = l < r; return true;
    case kOpEq: result = l == r; return true;
    case kOpNeq: result = l != r; return true;
    case kOpGe: result = l >= r; return true;
    default: result = l <= r; return true;
  }
}

// What "add" appends to a text in place: a text, or a number in decimal.
bool appendsForAdd(std::uint16_t type) { return type == VT_BSTR || type == VT_I4 || type == VT_R8; }

// Appends as "add" does; false, with the text unchanged, when the value does
// not append or memory runs out (the records then run one by one and report
// it as ever).
bool appendForAdd(kwxVariant& text, const kwxVariant& value) {
  try {
    return text.AppendValueText(value);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// What a fused run reports: not taken (0, the records run one by one), done,
// or done with an integer result on the top of the stack, also in topInt.
constexpr int kRunDone = 1;
constexpr int kIntegerOnTop = 2;

// The runs that take their left operand from the top, which can take it in
// a register from the run before: the dispatch codes of kFusePushOp and
// kFusePushOpPop are consecutive.
constexpr int kFirstOnTopDispatch = fusedDispatch(kFusePushOp, kOpAdd);
constexpr unsigned kOnTopDispatches = 4 * std::size(kFusableOperations);
static_assert(fusedDispatch(kFusePushOpPop, kOpLe, true) == kFirstOnTopDispatch + kOnTopDispatches - 1);

// Room for a number's decimal text appended to a copied text.
constexpr std::size_t kNumberChars = 16;

}  // namespace

int kwxProc::Step() { return Execute(true); }

int kwxProc::CurrentTextOffset() const {
  if (m_pc >= 0 && static_cast<std::size_t>(m_pc) < m_code.size())
    return m_code[static_cast<std::size_t>(m_pc)].textOffset;
  if (m_code.empty()) return -1;
  // Running off the end of the code: the end of the text, which is not 0
  // since the text held at least one record.
  return m_codeTextLength > 0 ? m_codeTextLength : -1;
}

int kwxProc::FailRun(std::string_view text) {
  m_message = FormatPosition();
  m_message += text;
  return CurrentTextOffset();
}

// A pop, an operation or a void with too few items: only hand-written
// instruction text gets here, since the translator balances every statement.
int kwxProc::FailEmptyStack() { return FailRun("cannot pop: stack is destroyed"); }

int kwxProc::FailOutsideCode(std::int32_t pc) {
  if (m_code.empty()) return FailRun("no code is loaded");
  return FailRun("program counter outside the code: " + std::to_string(pc));
}

int kwxProc::FailPush(const kwxOperator& op) {
  if (op.opcode == kOpPushConst) return FailRun("cannot push constant");
  const bool known = m_functionIndex >= 0 && static_cast<std::size_t>(m_functionIndex) < m_functionNames.size();
  const std::string function = known ? m_functionNames[static_cast<std::size_t>(m_functionIndex)] : "???";
  return FailRun("cannot push value of '" + operandText(op) + "' in " + function + "()");
}

// A parameter bound before: the variable exists, only what it stands for
// changes (its own value, or the caller's variable the argument came from).
[[gnu::always_inline]] inline void kwxProc::RebindParameter(std::int32_t var, kwxStackItem& argument) {
  const bool plain = argument.ref < 0 || static_cast<std::size_t>(argument.ref) >= m_values.size();
  BindValue(var, plain ? var : argument.ref);
  if (plain) m_values[static_cast<std::size_t>(var)] = std::move(argument.value);
}

// A run is dispatched as one once every name its pushes and its pop use is
// resolved; its literals then get entries in the slot table, so that the run
// reads every operand through the table, and its jump's label is looked up,
// so that the run need not check it. A label that is missing leaves the run
// to the single records, whose jump reports it when it is taken.
bool kwxProc::PrepareFusedRun(kwxOperator& first) {
  kwxOperator* const stop = &first + fusionLength(fusionOfDispatch(first.runDispatch));
  for (const kwxOperator* record = &first; record < stop; ++record)
    if ((record->opcode == kOpPushVar || record->opcode == kOpPop) && record->cache < 0) return false;
  try {
    for (kwxOperator* record = &first; record < stop; ++record) {
      const bool jump = record->opcode == kOpGoto || record->opcode == kOpGoif || record->opcode == kOpGoifn;
      if (jump && record->cache < 0 && !LookUpJump(*record)) return false;
      if (record->opcode == kOpPushConst && record->cache == -1) record->cache = m_slots.AddLiteral(&record->operand);
    }
  } catch (const std::bad_alloc&) {
    return false;  // the records run one by one, as before
  }
  first.dispatch = first.runDispatch;
  return true;
}

// The callee's opening (its markers and the pops of its parameters) is
// checked once here and noted in its entry (see kwxOperator::landing), so
// the call neither walks nor tests it. A text literal is left to the stack:
// copying it into the parameter could run out of memory after the frame is
// made, where the pushes would have failed before it.
bool kwxProc::PrepareArgumentCall(kwxOperator& call) {
  const auto id = static_cast<std::size_t>(call.cache);
  const std::size_t at = static_cast<std::size_t>(&call - m_code.data());
  std::size_t body = id + 1, firstPop = 0, lastMarker = 0;
  int count = 0;
  for (; body < m_code.size(); ++body) {
    const kwxOperator& record = m_code[body];
    if (record.opcode == kOpMark) {
      lastMarker = body - id;
      continue;
    }
    if (record.opcode != kOpPop) break;
    if (record.cache < 0 || record.functionIndex >= m_functionNames.size()) return false;
    // The pops stand together, as the translator writes them.
    if (count > 0 && firstPop + static_cast<std::size_t>(count) != body - id) return false;
    if (count == 0) firstPop = body - id;
    ++count;
  }
  if (count == 0 || count > kMaxDirectArguments || static_cast<std::size_t>(count) > at || body == m_code.size() ||
      firstPop > 15 || lastMarker > 15)
    return false;
  kwxOperator& first = m_code[at - static_cast<std::size_t>(count)];
  if (first.dispatch != first.opcode || first.runDispatch != first.opcode) return false;
  for (const kwxOperator* push = &first; push < &call; ++push) {
    const bool variable = push->opcode == kOpPushVar && push->cache >= 0;
    const std::uint16_t type = push->operand.Type();
    const bool number = push->opcode == kOpPushConst && (type == VT_I4 || type == VT_R8);
    if (!variable && !number) return false;
  }
  kwxOperator& entry = m_code[id];
  if (entry.cache < 0) entry.cache = static_cast<std::int32_t>(body);
  entry.landing = static_cast<std::uint8_t>(firstPop << 4 | lastMarker);
  first.landing = static_cast<std::uint8_t>(count);
  first.dispatch = callArgumentsDispatch(count);
  return true;
}

bool kwxProc::AppendInPlace(const kwxOperator* run) {
  kwxVariant* const target = m_slots.Base()[run[3].cache];
  if (m_slots.Base()[run[0].cache] != target || target->Type() != VT_BSTR) return false;
  return appendForAdd(*target, *m_slots.Base()[run[1].cache]);
}

bool kwxProc::PushConcatenation(kwxStackItem& slot, const kwxVariant& text, const kwxVariant& value) {
  if (!appendsForAdd(value.Type())) return false;
  try {
    slot.value.InitTextWithRoom(text, value.Type() == VT_BSTR ? value.TextLength() : kNumberChars);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!appendForAdd(slot.value, value)) return false;
  slot.ref = -1;
  return true;
}

bool kwxProc::CodeIsClosed() const {
  return !m_code.empty() && (m_code.back().opcode == kOpReturn || m_code.back().opcode == kOpGoto);
}

int kwxProc::Execute(bool singleStep) {
  if (singleStep) return Run<true, true>();
  return CodeIsClosed() ? Run<false, false>() : Run<false, true>();
}

// The loop keeps each field as wide as it is: gcc would otherwise copy a call
// frame through vector registers (by way of the stack) and merge neighbouring
// stores, so that a later load reads across several stores at once, which the
// processor cannot forward and must wait for (a call and its return went
// 15 % slower so).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("no-tree-slp-vectorize", "no-store-merging")
#endif
template <bool kSingleStep, bool kOpenEnd>
int kwxProc::Run() {
  // Hot state in locals: the record pointer, the code (which changes only
  // when a built-in loads a new program) and the value stack's top. Both are
  // written back (save) before anything else can look at them, and the stack
  // is taken again (reload) after anything that may have changed it.
  // A step after a run ended (pc -2) or from a pc a host set: nothing to run.
  if (m_pc < 0 || static_cast<std::size_t>(m_pc) > m_code.size()) return FailOutsideCode(m_pc);
  kwxOperator* code = m_code.data();
  kwxOperator* end = code + m_code.size();
  kwxOperator* ip = code + m_pc;
  kwxStackItem* base = m_stack.Data();
  kwxStackItem* sp = base + m_stack.Count();  // the next free slot
  kwxStackItem* limit = base + m_stack.Capacity();
  // The last position marker run and not yet applied: a marker only notes
  // itself, and save applies it to the position registers, since nothing
  // reads them before a save and most statements pass without one.
  const kwxOperator* mark = nullptr;
// Writes the hot state back (and applies a noted marker) before anything
// outside the loop looks at it; KW_VM_RELOAD takes the stack again after
// anything that may have changed it. Macros rather than lambdas: a lambda that
// captured the record pointer and the stack top by reference, and was itself
// captured by another one, would keep both in memory instead of registers.
#define KW_VM_APPLY_MARK()                                                        \
  do {                                                                            \
    if (mark) {                                                                   \
      m_functionIndex = mark->functionIndex == kNoIndex ? -1 : mark->functionIndex; \
      m_sourceIndex = mark->sourceIndex == kNoIndex ? -1 : mark->sourceIndex;     \
      m_line = mark->operand.IntValue();                                          \
      mark = nullptr;                                                             \
    }                                                                             \
  } while (0)
#define KW_VM_SAVE()                                                              \
  do {                                                                            \
    m_pc = static_cast<std::int32_t>(ip - code);                                  \
    m_stack.SetCount(static_cast<std::int32_t>(sp - base));                       \
    KW_VM_APPLY_MARK();                                                           \
  } while (0)
// Jumps to the label of a resolved jump and past the labels and markers
// after it that the jump noted, noting the last of those markers (the step
// over labels and markers passes any more); single steps land after the
// label.
#define KW_VM_LAND(jump)                                                   \
  do {                                                                     \
    kwxOperator* const label = code + (jump).cache;                        \
    if constexpr (kSingleStep) {                                           \
      ip = label + 1;                                                      \
    } else {                                                               \
      const unsigned landing = (jump).landing;                             \
      if (landing & 15) mark = label + (landing & 15);                     \
      ip = label + 1 + (landing >> 4);                                     \
    }                                                                      \
  } while (0)
#define KW_VM_RELOAD()                   \
  do {                                   \
    base = m_stack.Data();               \
    sp = base + m_stack.Count();         \
    limit = base + m_stack.Capacity();   \
  } while (0)
  // The value a push of a run pushes (its literal's or its variable's entry:
  // the run is dispatched as one only once it has both).
  const auto operandOf = [this](const kwxOperator& push) __attribute__((always_inline)) -> const kwxVariant& {
    return *m_slots.Base()[push.cache];
  };
  // The integer result a run leaves on the top of the stack, handed to a run
  // that takes its left operand from the top (see KW_VM_HAND_ON) in a
  // register: the next run need not wait for it to travel through memory,
  // and the top's slot is written only when something else comes next (or
  // the next run misses its fast path), since the run that takes it pops it
  // or overwrites it.
  std::int32_t topInt = 0;
  // Runs the run of records that starts at the push at ip in one go (see
  // kwxFusion); its names are resolved, since it is dispatched as one only
  // then. kRunDone, or kIntegerOnTop with the result in topInt and its slot
  // not yet written; 0, with nothing changed, when an operand is no integer
  // (or the operation needs its slow path): the records then run one by one.
  // Each handler passes its kind, operation and whether its right operand is
  // an integer literal as constants, so every one compiles to straight code.
  const auto runFused = [&](const int kind, const int opcode, const bool literal) __attribute__((always_inline)) -> int {
    if (kind == kFusePushPop) {
      const kwxVariant& value = operandOf(ip[0]);
      if (value.Type() != VT_I4 && value.Type() != VT_R8) return false;
      m_slots.Base()[ip[1].cache]->Assign(value);
      ip += 2;
      return true;
    }
    const bool onTop = kind == kFusePushOp || kind == kFusePushOpPop;
    if (onTop && sp == base) return false;
    const bool jumps = kind == kFusePushPushOpPopGoto;
    // Three pushes: the operation takes the second and the third.
    const int first = kind == kFusePushPushPushOpOp ? 1 : 0;
    const kwxVariant& left = onTop ? sp[-1].value : operandOf(ip[first]);
    // An integer literal is read from its record, its type known.
    const kwxOperator& rightPush = ip[rightOperandOfRun(static_cast<kwxFusion>(kind))];
    const kwxVariant& right = literal ? rightPush.operand : operandOf(rightPush);
    kwxOperator* const operation = onTop ? ip + 1 : ip + first + 2;
    if (opcode == kOpAdd && left.Type() == VT_BSTR) {
      // Texts: appended in place where the left text is the run's own (on
      // the stack, or the variable the run assigns), else copied once with
      // room for what is appended.
      switch (kind) {
        case kFusePushPushOpPop:
        case kFusePushPushOpPopGoto:
          if (!AppendInPlace(ip)) return false;
          if (jumps)
            KW_VM_LAND(ip[4]);
          else
            ip += 4;
          return true;
        case kFusePushOp:
        case kFusePushOpPop:
          if (!appendForAdd(sp[-1].value, right)) return false;
          sp[-1].ref = -1;
          if (kind == kFusePushOpPop) {
            --sp;
            *m_slots.Base()[operation[1].cache] = std::move(sp->value);
          }
          ip = operation + (kind == kFusePushOpPop ? 2 : 1);
          return true;
        case kFusePushPushOp:
          if (sp == limit || !PushConcatenation(*sp, left, right)) return false;
          ++sp;
          ip = operation + 1;
          return true;
        default: return false;
      }
    }
    if (left.Type() != VT_I4 || (!literal && right.Type() != VT_I4)) return false;
    std::int32_t result;
    if (!vmIntegerOperation(opcode, left.IntValue(), right.IntValue(), result)) return false;
    const kwxOperator& last = operation[1];
    switch (kind) {
      case kFusePushPushOp:
        if (sp == limit) return false;
        ++sp;
        ip = operation + 1;
        topInt = result;
        return kIntegerOnTop;
      case kFusePushPushOpGoif:
      case kFusePushPushOpGoifn:
        if ((result != 0) == (kind == kFusePushPushOpGoif)) {
          KW_VM_LAND(last);
        } else {
          ip = operation + 2;
        }
        return true;
      case kFusePushOp:
        ip = operation + 1;
        topInt = result;
        return kIntegerOnTop;
      case kFusePushPushPushOpOp: {
        const kwxVariant& outer = operandOf(ip[0]);
        if (sp == limit || outer.Type() != VT_I4 || !vmIntegerOperation(last.opcode, outer.IntValue(), result, result))
          return false;
        ++sp;
        ip = operation + 2;
        topInt = result;
        return kIntegerOnTop;
      }
      case kFusePushPushOpOp:
        if (sp == base || sp[-1].value.Type() != VT_I4 ||
            !vmIntegerOperation(last.opcode, sp[-1].value.IntValue(), result, result))
          return false;
        ip = operation + 2;
        topInt = result;
        return kIntegerOnTop;
      default:  // kFusePushPushOpPop, kFusePushOpPop, kFusePushPushOpPopGoto
        if (kind == kFusePushOpPop) --sp;
        m_slots.Base()[last.cache]->InitInt(result);
        if (jumps)
          KW_VM_LAND(operation[2]);
        else
          ip = operation + 2;
        return true;
    }
  };
  // A run that takes its left operand from the top, entered with that
  // operand, an integer, in topInt (its slot not yet written). Done (or
  // kIntegerOnTop) as runFused; 0, with nothing changed, when the right
  // operand is no integer or the operation needs its slow path: the top's
  // slot is then written and the run's own handler reads it.
  const auto runOnTop = [&](const int kind, const int opcode, const bool literal) __attribute__((always_inline)) -> int {
    const kwxVariant& right = literal ? ip[0].operand : operandOf(ip[0]);
    std::int32_t result;
    if ((!literal && right.Type() != VT_I4) || !vmIntegerOperation(opcode, topInt, right.IntValue(), result)) return 0;
    if (kind == kFusePushOp) {
      ip += 2;
      topInt = result;
      return kIntegerOnTop;
    }
    --sp;
    m_slots.Base()[ip[2].cache]->InitInt(result);
    ip += 3;
    return kRunDone;
  };
  // A push of a variable or a constant; 0, or the failure's result.
  const auto push = [&](kwxOperator& op) __attribute__((always_inline)) -> int {
    const kwxVariant* value = &op.operand;
    std::int32_t ref = -1;
    if (op.opcode == kOpPushVar) {
      std::int32_t var = op.cache;
      if (var < 0) {
        KW_VM_SAVE();
        if ((var = ResolveVariable(op)) < 0) return CurrentTextOffset();
      }
      ref = m_variables[static_cast<std::size_t>(var)].valueIndex;
      value = m_slots.Variable(static_cast<std::size_t>(var));
    }
    bool pushed = sp != limit;
    if (!pushed) {
      KW_VM_SAVE();
      pushed = m_stack.Grow();
      KW_VM_RELOAD();
    }
    if (pushed) {
      try {
        sp->value.Assign(*value);
        sp->ref = ref;
        ++sp;
      } catch (const std::bad_alloc&) {
        pushed = false;
      }
    }
    if (!pushed) [[unlikely]] {
      KW_VM_SAVE();
      return FailPush(op);
    }
    ++ip;
    return 0;
  };

  // Enters the callee of a call whose arguments' pushes start at ip (see
  // the handlers of callArgumentsDispatch); false, with nothing changed,
  // when the records must run one by one. Each handler passes its count as a
  // constant, so the loops over the arguments unroll.
  const auto enterWithArguments = [&](const unsigned count) __attribute__((always_inline)) -> bool {
    if (!m_callStack.has_room()) [[unlikely]]
      return false;
    kwxOperator* const first = ip;
    kwxOperator* const call = first + count;
    // Every argument is read before a parameter is bound: a recursive call
    // may pass a parameter on as another one.
    std::int32_t sources[kMaxDirectArguments];
    const std::size_t valueCount = m_values.size();
    for (unsigned k = 0; k < count; ++k) {
      sources[k] = -1;
      if (first[k].opcode == kOpPushVar) {
        sources[k] = m_variables[static_cast<std::size_t>(first[k].cache)].valueIndex;
        if (static_cast<std::size_t>(sources[k]) >= valueCount) [[unlikely]]
          return false;
      }
    }
    const std::int32_t id = call->cache;
    kwxOperator& entry = code[id];
    KW_VM_APPLY_MARK();
    m_callStack.push_back(
        kwxCallStackItem{id, static_cast<std::int32_t>(call - code), m_functionIndex, m_sourceIndex, m_line});
    const unsigned opening = entry.landing;
    if (opening & 15) mark = &entry + (opening & 15);
    const kwxOperator* pop = &entry + (opening >> 4);
    for (unsigned k = count; k-- > 0; ++pop) {
      const std::int32_t parameter = pop->cache;
      if (sources[k] >= 0) {
        BindValue(parameter, sources[k]);
      } else {
        BindValue(parameter, parameter);
        m_values[static_cast<std::size_t>(parameter)].Assign(first[k].operand);
      }
    }
    ip = code + entry.cache;
    return true;
  };

  // Handlers by dispatch code; each ends with KW_VM_NEXT, which jumps to the
  // next record's handler, or in a single step returns after its one record.
// The operations a fused run may hold, in the order of fusableOperationIndex:
// one list for the handlers' labels and for the handlers themselves.
#define KW_VM_EACH_FUSABLE_OPERATION(M, kind, variant, literal)                                   \
  M(kind, variant, Add, literal) M(kind, variant, Sub, literal) M(kind, variant, Mul, literal)   \
  M(kind, variant, Mod, literal) M(kind, variant, Gt, literal) M(kind, variant, Lt, literal)     \
  M(kind, variant, Eq, literal) M(kind, variant, Neq, literal) M(kind, variant, Ge, literal)     \
  M(kind, variant, Le, literal)
#define KW_VM_OPERATION_LABEL(kind, variant, operation, literal) &&fuse##kind##variant##operation,
#define KW_VM_FUSED_LABELS(kind)                                      \
  KW_VM_EACH_FUSABLE_OPERATION(KW_VM_OPERATION_LABEL, kind, , false) \
  KW_VM_EACH_FUSABLE_OPERATION(KW_VM_OPERATION_LABEL, kind, Literal, true)
  static const void* const kHandlers[] = {
      // ORDER OP
      &&opMark, &&opLabel, &&opPush, &&opPush, &&opPop, &&opCall, &&opGoto, &&opJumpIf, &&opJumpIf, &&opArithmetic,
      &&opArithmetic, &&opArithmetic, &&opArithmetic, &&opArithmetic, &&opArithmetic, &&opArithmetic,
      &&opArithmetic, &&opArithmetic, &&opArithmetic, &&opLogical, &&opLogical, &&opReturn, &&opVoid, &&opBitwise,
      &&opBitwise, &&opDump, &&opArithmetic, &&opJumpIf, &&opJumpIf, &&opBitwise,
      // kOpCount + the runs with an operation, kind by kind, the runs with a
      // literal after the others (fusedDispatch)
      KW_VM_FUSED_LABELS(PushPushOp) KW_VM_FUSED_LABELS(PushPushOpPop) KW_VM_FUSED_LABELS(PushPushOpGoif)
      KW_VM_FUSED_LABELS(PushPushOpGoifn) KW_VM_FUSED_LABELS(PushOp) KW_VM_FUSED_LABELS(PushOpPop)
      KW_VM_FUSED_LABELS(PushPushOpOp) KW_VM_FUSED_LABELS(PushPushOpPopGoto) KW_VM_FUSED_LABELS(PushPushPushOpOp)
      &&fusePushPop,
      &&opGotoReturn,
      &&opCallFunction,
      &&opCallArguments1, &&opCallArguments2, &&opCallArguments3, &&opCallArguments,
      // skipDispatch(length, lastMarker), length by length
      &&skip10, &&skip11, &&skip20, &&skip21, &&skip22, &&skip30, &&skip31, &&skip32, &&skip33,
  };
  static_assert(std::size(kHandlers) == kLastDispatch + 1u, "a handler for every dispatch code");
  static_assert(callArgumentsDispatch(1) == kCallFunctionDispatch + 1 && kShortArguments == 3 &&
                    skipDispatch(1, 0) == callArgumentsDispatch(kShortArguments + 1) + 1 &&
                    skipDispatch(2, 0) == skipDispatch(1, 1) + 1 && skipDispatch(3, 0) == skipDispatch(2, 2) + 1 &&
                    kShortSkip == 3,
                "the labels follow skipDispatch");
  // The same runs entered with their left operand in topInt.
  static const void* const kOnTopHandlers[] = {KW_VM_FUSED_LABELS(OnTopPushOp) KW_VM_FUSED_LABELS(OnTopPushOpPop)};
  static_assert(std::size(kOnTopHandlers) == kOnTopDispatches);
  static_assert(fusedDispatch(kFusePushPushPushOpOp, kOpLe, true) + 1 == fusedDispatch(kFusePushPop) &&
                    fusedDispatch(kFusePushPushOp, kOpAdd, true) == fusedDispatch(kFusePushPushOp, kOpLe) + 1 &&
                    fusableOperationIndex(kOpLe) == 9 && fusableOperationIndex(kOpAdd) == 0,
                "the labels follow kFusableOperations");
// A label or a marker that starts a run longer than kShortSkip: the run is
// stepped over here, the last marker noted, without a dispatch each. The
// step is a loop whose branches the processor predicts, so that the next
// record's address does not wait for a load. Code that ends in a return or
// a goto cannot end in labels or markers, so only open code checks for its
// end on the way.
#define KW_VM_NEXT_AFTER(pastMarkers)                             \
  do {                                                            \
    if constexpr (kSingleStep) {                                  \
      KW_VM_SAVE();                                               \
      return 0;                                                   \
    } else {                                                      \
      if (kOpenEnd && ip >= end) [[unlikely]]                     \
        goto outsideCode;                                         \
      if (pastMarkers) {                                          \
        static_assert(kOpMark == 0 && kOpLabel == 1);             \
        while (ip->dispatch <= kOpLabel) {                        \
          if (ip->dispatch == kOpMark) mark = ip;                 \
          ++ip;                                                   \
          if (kOpenEnd && ip >= end) [[unlikely]]                 \
            goto outsideCode;                                     \
        }                                                         \
      }                                                           \
      goto* kHandlers[ip->dispatch];                              \
    }                                                             \
  } while (0)
// After a run that left an integer result in topInt for the top: a run
// that takes it from there next is entered with it in a register; for
// anything else it is written to the top's slot.
#define KW_VM_WRITE_TOP()          \
  do {                             \
    sp[-1].value.InitInt(topInt);  \
    sp[-1].ref = -1;               \
  } while (0)
#define KW_VM_HAND_ON()                                                                  \
  do {                                                                                  \
    if (!kOpenEnd || ip < end) [[likely]] {                                             \
      const unsigned onTop = ip->dispatch - static_cast<unsigned>(kFirstOnTopDispatch); \
      if (onTop < kOnTopDispatches) goto* kOnTopHandlers[onTop];                        \
      if (ip->dispatch == kGotoReturnDispatch) goto returnInteger;                      \
    }                                                                                   \
    KW_VM_WRITE_TOP();                                                                  \
  } while (0)
// Pops the frame of a return into the calling record's index. The caller's
// position registers come back with the frame, which also makes a marker of
// the callee noted and not yet applied moot. The frame's fields are read one
// by one, as the call wrote them: a copy of the whole frame would read
// across several of the call's stores at once, which the processor cannot
// forward and waits for.
#define KW_VM_LEAVE_FRAME(returnPc)                                 \
  do {                                                              \
    const kwxCallStackItem& frame = m_callStack.back();             \
    returnPc = frame.returnPc;                                      \
    m_functionIndex = frame.functionIndex;                          \
    m_sourceIndex = frame.sourceIndex;                              \
    m_line = frame.line;                                            \
    m_callStack.pop_back();                                         \
    mark = nullptr;                                                 \
  } while (0)
#define KW_VM_NEXT() KW_VM_NEXT_AFTER(false)
#define KW_VM_NEXT_PAST_MARKERS() KW_VM_NEXT_AFTER(true)
  int failed;
  try {
    if (ip >= end) [[unlikely]]
      goto outsideCode;
    // The assembler produces no opcode at or above kOpCount.
    assert(ip->opcode < kOpCount);
    goto* kHandlers[kSingleStep ? ip->opcode : ip->dispatch];

  // A marker or a label that starts a run longer than kShortSkip, or any in
  // single steps: the markers and labels that follow go in one step.
  opMark:
    mark = ip++;
    KW_VM_NEXT_PAST_MARKERS();

  opLabel:
    ++ip;
    KW_VM_NEXT_PAST_MARKERS();

  // A short run of labels and markers, passed at once.
#define KW_VM_SKIP_HANDLER(length, lastMarker)      \
  skip##length##lastMarker:                         \
    if (lastMarker > 0) mark = ip + (lastMarker - 1); \
    ip += length;                                   \
    KW_VM_NEXT();
  KW_VM_SKIP_HANDLER(1, 0)
  KW_VM_SKIP_HANDLER(1, 1)
  KW_VM_SKIP_HANDLER(2, 0)
  KW_VM_SKIP_HANDLER(2, 1)
  KW_VM_SKIP_HANDLER(2, 2)
  KW_VM_SKIP_HANDLER(3, 0)
  KW_VM_SKIP_HANDLER(3, 1)
  KW_VM_SKIP_HANDLER(3, 2)
  KW_VM_SKIP_HANDLER(3, 3)

  opPush:
    // A push that starts a run is dispatched as the run from now on once
    // the run's names are resolved (single steps keep to single records).
    if constexpr (!kSingleStep) {
      if (ip->runDispatch != ip->dispatch && PrepareFusedRun(*ip)) goto* kHandlers[ip->dispatch];
    }
  plainPush:
    if ((failed = push(*ip)) != 0) return failed;
    KW_VM_NEXT();

  // A run that cannot be taken as one runs its records one by one, from the
  // plain push of its first record.
#define KW_VM_FUSED_HANDLER(kind, variant, operation, literal)                                   \
  fuse##kind##variant##operation : if constexpr (kSingleStep) goto plainPush;                    \
  else {                                                                                         \
    const int done = runFused(kFuse##kind, kOp##operation, literal);                             \
    if (!done) goto plainPush;                                                                   \
    if (done == kIntegerOnTop) KW_VM_HAND_ON();                                                  \
  }                                                                                              \
  KW_VM_NEXT();
#define KW_VM_FUSED_HANDLERS(kind)                                   \
  KW_VM_EACH_FUSABLE_OPERATION(KW_VM_FUSED_HANDLER, kind, , false) \
  KW_VM_EACH_FUSABLE_OPERATION(KW_VM_FUSED_HANDLER, kind, Literal, true)
  KW_VM_FUSED_HANDLERS(PushPushOp)
  KW_VM_FUSED_HANDLERS(PushPushOpPop)
  KW_VM_FUSED_HANDLERS(PushPushOpGoif)
  KW_VM_FUSED_HANDLERS(PushPushOpGoifn)
  KW_VM_FUSED_HANDLERS(PushOp)
  KW_VM_FUSED_HANDLERS(PushOpPop)
  KW_VM_FUSED_HANDLERS(PushPushOpOp)
  KW_VM_FUSED_HANDLERS(PushPushOpPopGoto)
  KW_VM_FUSED_HANDLERS(PushPushPushOpOp)
  // A run that cannot use the operand in topInt reads it from the stack.
#define KW_VM_ON_TOP_HANDLER(kind, variant, operation, literal)                                  \
  fuseOnTop##kind##variant##operation : if constexpr (!kSingleStep) {                            \
    const int done = runOnTop(kFuse##kind, kOp##operation, literal);                             \
    if (!done) {                                                                                 \
      KW_VM_WRITE_TOP();                                                                         \
      goto fuse##kind##variant##operation;                                                       \
    }                                                                                            \
    if (done == kIntegerOnTop) KW_VM_HAND_ON();                                                  \
  }                                                                                              \
  KW_VM_NEXT();
#define KW_VM_ON_TOP_HANDLERS(kind)                                   \
  KW_VM_EACH_FUSABLE_OPERATION(KW_VM_ON_TOP_HANDLER, kind, , false) \
  KW_VM_EACH_FUSABLE_OPERATION(KW_VM_ON_TOP_HANDLER, kind, Literal, true)
  KW_VM_ON_TOP_HANDLERS(PushOp)
  KW_VM_ON_TOP_HANDLERS(PushOpPop)
  fusePushPop:
    if constexpr (kSingleStep) goto plainPush;
    else if (!runFused(kFusePushPop, kOpCount, false)) goto plainPush;
    KW_VM_NEXT();

  opPop: {
    kwxOperator& op = *ip;
    std::int32_t var = op.cache;
    if (var < 0) {
      KW_VM_SAVE();
      if ((var = ResolveVariable(op)) < 0) return CurrentTextOffset();
    }
    if (sp == base) [[unlikely]] {
      KW_VM_SAVE();
      return FailEmptyStack();
    }
    --sp;
    // The popped slot is above the top and no built-in is reading it:
    // its value can move into the variable instead of being copied.
    *m_slots.Variable(static_cast<std::size_t>(var)) = std::move(sp->value);
    ++ip;
    KW_VM_NEXT();
  }

  opCallFunction:
  callFunction: {
    // A script function called before, entered here as EnterFunction would,
    // but with the stack top in its register and parameters bound before
    // rebound inline; a parameter that needs more (the first binding, a
    // missing argument, a pop outside every function, whose index is
    // kNoIndex) goes through BindParameter. Nothing outside reads the pc or
    // the stack before the next save, so only the position registers that
    // the frame keeps are brought up to date.
    const std::int32_t id = ip->cache;
    kwxOperator& entry = code[id];
    KW_VM_APPLY_MARK();
    m_callStack.push_back(
        kwxCallStackItem{id, static_cast<std::int32_t>(ip - code), m_functionIndex, m_sourceIndex, m_line});
    ip = &entry + 1;
    if (entry.cache > id) {
      // The opening markers and pops were found to need nothing more once
      // (the entry's cache is where the body starts): only the arguments
      // are counted.
      kwxOperator* const body = code + entry.cache;
      for (; ip < body; ++ip) {
        if (ip->opcode == kOpMark) {
          mark = ip;
        } else if (sp != base) [[likely]] {
          RebindParameter(ip->cache, *--sp);
        } else {
          break;  // a missing argument fails below
        }
      }
      if (ip == body) KW_VM_NEXT();
    }
    bool plainOpening = true;
    const std::size_t functionCount = m_functionNames.size();
    for (; ip < end; ++ip) {
      if (ip->opcode == kOpMark) {
        mark = ip;
        continue;
      }
      if (ip->opcode != kOpPop) break;
      const std::int32_t var = ip->cache;
      if (var < 0 || ip->functionIndex >= functionCount || sp == base) [[unlikely]] {
        KW_VM_SAVE();
        failed = BindParameter(*ip);
        KW_VM_RELOAD();
        if (failed) return failed;
        plainOpening = false;
        continue;
      }
      RebindParameter(var, *--sp);
    }
    if (plainOpening && entry.cache < 0) entry.cache = static_cast<std::int32_t>(ip - code);
    KW_VM_NEXT();
  }

  // The pushes of a call's arguments and the call in one step: each
  // parameter is bound to what its push names, as the opening's pop would
  // bind it to the pushed item (a variable's value by alias, a literal's
  // copy as its own), and the opening's last marker is noted. A call stack
  // that would have to grow (or meet its depth limit) has the records run
  // one by one, so that growth and its failure stay where they were.
#define KW_VM_CALL_ARGUMENTS_HANDLER(label, count)  \
  label:                                             \
    if (!enterWithArguments(count)) goto plainPush; \
    KW_VM_NEXT();
  KW_VM_CALL_ARGUMENTS_HANDLER(opCallArguments1, 1)
  KW_VM_CALL_ARGUMENTS_HANDLER(opCallArguments2, 2)
  KW_VM_CALL_ARGUMENTS_HANDLER(opCallArguments3, 3)
  KW_VM_CALL_ARGUMENTS_HANDLER(opCallArguments, ip->landing)

  opCall: {
    kwxOperator& op = *ip;
    std::int32_t id = op.cache;
    if (id >= 0 && id < kFirstBuiltinId && code + id < end && code[id].opcode == kOpLabel) [[likely]] {
      // A script function called before: its entry stays where it is while
      // this code is loaded, so the call needs no more checks from now on.
      if constexpr (!kSingleStep) {
        op.dispatch = kCallFunctionDispatch;
        PrepareArgumentCall(op);
      }
      goto callFunction;
    }
    KW_VM_SAVE();
    if (id < 0 && (id = ResolveCall(op)) < 0) return CurrentTextOffset();
    if (id < kFirstBuiltinId) {
      if ((failed = EnterFunction(id)) != 0) return failed;
      KW_VM_RELOAD();
      ip = code + m_pc;
      KW_VM_NEXT();
    }
    // `op` may not outlive the built-in: a nested run could load new
    // code. The pc is set back to the calling record afterwards.
    const std::int32_t pc = m_pc;
    const int result = CallBuiltin(id);
    m_pc = pc;
    KW_VM_RELOAD();
    if (static_cast<std::size_t>(pc) >= m_code.size()) [[unlikely]]
      return FailRun("program counter outside the code: " + std::to_string(pc));
    code = m_code.data();
    end = code + m_code.size();
    ip = code + pc;
    if (result == -2) return -2;
    if (result != 0) {
      m_message.insert(0, FormatPosition());
      return CurrentTextOffset();
    }
    ++ip;
    if constexpr (!kOpenEnd) {
      // A built-in may have loaded new code, which may lead past its end
      // (or the next record may be past it already): the loop that checks
      // for that goes on from here.
      if (ip >= end || !CodeIsClosed()) [[unlikely]] {
        KW_VM_SAVE();
        return Run<false, true>();
      }
    }
    KW_VM_NEXT();
  }

  opGoto: {
    kwxOperator& op = *ip;
    if (op.cache < 0) {
      KW_VM_SAVE();
      if (ResolveJump(op) < 0) return CurrentTextOffset();
    }
    KW_VM_LAND(op);
    if constexpr (!kSingleStep) {
      // A jump to a return past nothing but labels (a function's end has
      // two before its return), as every return statement makes, returns
      // at once from now on.
      if ((!kOpenEnd || ip < end) && ip->opcode == kOpReturn && (op.landing & 15) == 0)
        op.dispatch = kGotoReturnDispatch;
    }
    KW_VM_NEXT();
  }

  opGotoReturn:
    if (sp == base || m_callStack.empty()) [[unlikely]] {
      // The return fails as itself, at its own record.
      ip = code + ip->cache + 1;
      while (ip->opcode == kOpLabel) ++ip;
      goto opReturn;
    }
    goto returnChecked;

  opJumpIf: {
    kwxOperator& op = *ip;
    if (sp == base) [[unlikely]] {
      KW_VM_SAVE();
      return FailEmptyStack();
    }
    const bool peek = op.opcode == kOpGosif || op.opcode == kOpGosifn;
    const kwxVariant& value = peek ? sp[-1].value : (--sp)->value;
    int truth;
    if (value.Type() == VT_I4) {
      truth = value.IntValue() != 0;
    } else {
      KW_VM_SAVE();
      if ((truth = TruthForJump(value, peek)) < 0) return CurrentTextOffset();
    }
    const bool jumpWhenTrue = op.opcode == kOpGoif || op.opcode == kOpGosif;
    if ((truth != 0) != jumpWhenTrue) {
      ++ip;
      KW_VM_NEXT();
    }
    if (op.cache < 0) {
      KW_VM_SAVE();
      if (ResolveJump(op) < 0) return CurrentTextOffset();
    }
    KW_VM_LAND(op);
    KW_VM_NEXT();
  }

  opArithmetic: {
    const kwxOperator& op = *ip;
    if (sp - base < 2) [[unlikely]] {
      KW_VM_SAVE();
      return FailEmptyStack();
    }
    kwxStackItem& left = sp[-2];
    const kwxVariant& right = sp[-1].value;
    // Two integers take the fast path, except a division (always a
    // real) and a remainder whose divisor needs a second look.
    const bool fast = left.value.Type() == VT_I4 && right.Type() == VT_I4 && op.opcode != kOpDiv &&
                      (op.opcode != kOpMod || right.IntValue() > 0);
    if (!fast) {
      KW_VM_SAVE();
      failed = BinaryOperation(op.opcode);
      KW_VM_RELOAD();
      if (failed) return failed;
      ++ip;
      KW_VM_NEXT();
    }
    std::int32_t result = 0;  // the operation sets it: a remainder gets here with a positive divisor only
    vmIntegerOperation(op.opcode, left.value.IntValue(), right.IntValue(), result);
    left.value.InitInt(result);
    left.ref = -1;
    --sp;
    ++ip;
    KW_VM_NEXT();
  }

  opLogical: {
    if (sp - base < 2) [[unlikely]] {
      KW_VM_SAVE();
      return FailEmptyStack();
    }
    kwxStackItem& left = sp[-2];
    const bool l = left.value.IsTrue(), r = sp[-1].value.IsTrue();
    left.value.InitInt(ip->opcode == kOpAnd ? (l && r) : (l || r));
    left.ref = -1;
    --sp;
    ++ip;
    KW_VM_NEXT();
  }

  opBitwise: {
    if (sp - base < 2) [[unlikely]] {
      KW_VM_SAVE();
      return FailEmptyStack();
    }
    kwxStackItem& left = sp[-2];
    const kwxVariant& right = sp[-1].value;
    if (left.value.Type() != VT_I4 || right.Type() != VT_I4) {
      KW_VM_SAVE();
      return ReportBadValue(left.value.Type() != VT_I4 ? left.value.Type() : right.Type());
    }
    const std::int32_t l = left.value.IntValue(), r = right.IntValue();
    const int opcode = ip->opcode;
    left.value.InitInt(opcode == kOpBitAnd ? (l & r) : opcode == kOpBitOr ? (l | r) : (l ^ r));
    left.ref = -1;
    --sp;
    ++ip;
    KW_VM_NEXT();
  }

  opReturn:
    if (sp == base) [[unlikely]] {
      KW_VM_SAVE();
      return FailRun("cannot return: stack is destroyed");
    }
    if (m_callStack.empty()) [[unlikely]] {
      sp[-1].ref = -1;
      KW_VM_SAVE();
      return FailRun("cannot return: call stack is destroyed");
    }
  returnChecked: {
    sp[-1].ref = -1;
    std::int32_t returnPc;
    KW_VM_LEAVE_FRAME(returnPc);
    if (returnPc == -2 || m_callStack.empty()) {
      m_pc = returnPc;
      m_stack.SetCount(static_cast<std::int32_t>(sp - base));
      return -2;
    }
    ip = code + returnPc + 1;
    KW_VM_NEXT();
  }

  returnInteger: {
    // A return of the integer a run left in topInt, as returnChecked
    // returns, to a caller that goes on in the loop: the result stays in the
    // register for a run after the call that takes its left operand from
    // the top. A return to native code has the top written first.
    if (m_callStack.size() < 2 || m_callStack.back().returnPc == -2) {
      KW_VM_WRITE_TOP();
      goto opGotoReturn;
    }
    std::int32_t returnPc;
    KW_VM_LEAVE_FRAME(returnPc);
    ip = code + returnPc + 1;
    KW_VM_HAND_ON();
    KW_VM_NEXT();
  }

  opVoid:
    if (sp == base) [[unlikely]] {
      KW_VM_SAVE();
      return FailEmptyStack();
    }
    --sp;
    ++ip;
    KW_VM_NEXT();

  opDump:
    KW_VM_SAVE();
    DumpState(7);
    KW_VM_RELOAD();
    ++ip;
    KW_VM_NEXT();

  outsideCode:
    KW_VM_SAVE();
    return FailOutsideCode(m_pc);
  } catch (const std::bad_alloc&) {
    KW_VM_SAVE();
    return FailRun("out of memory");
  } catch (const std::exception& error) {
    KW_VM_SAVE();
    return FailRun(error.what());
  }
#undef KW_VM_NEXT
#undef KW_VM_NEXT_AFTER
#undef KW_VM_NEXT_PAST_MARKERS
#undef KW_VM_APPLY_MARK
#undef KW_VM_SAVE
#undef KW_VM_RELOAD
#undef KW_VM_LAND
#undef KW_VM_SKIP_HANDLER
#undef KW_VM_EACH_FUSABLE_OPERATION
#undef KW_VM_OPERATION_LABEL
#undef KW_VM_FUSED_LABELS
#undef KW_VM_FUSED_HANDLER
#undef KW_VM_FUSED_HANDLERS
#undef KW_VM_ON_TOP_HANDLER
#undef KW_VM_ON_TOP_HANDLERS
#undef KW_VM_HAND_ON
#undef KW_VM_CALL_ARGUMENTS_HANDLER
#undef KW_VM_LEAVE_FRAME
#undef KW_VM_WRITE_TOP
}

template int kwxProc::Run<true, true>();
template int kwxProc::Run<false, true>();
template int kwxProc::Run<false, false>();
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

// --- Name resolution -----------------------------------------------------

// A name in the function, else in the source, else a global; a name none of
// them has becomes a new variable of the function.
int kwxProc::ResolveVariable(kwxOperator& op) {
  const std::string name = operandText(op);
  const bool inFunction = op.functionIndex != kNoIndex && op.functionIndex < m_functionNames.size();
  const bool inSource = op.sourceIndex != kNoIndex && op.sourceIndex < m_sourceNames.size();
  std::string local;
  if (inFunction) {
    local = m_functionNames[op.functionIndex] + '|' + name;
    op.cache = FindVariable(local);
  }
  if (op.cache < 0 && inSource) op.cache = FindVariable(m_sourceNames[op.sourceIndex] + '|' + name);
  if (op.cache < 0) op.cache = FindVariable(name);
  if (op.cache >= 0) return op.cache;
  // Code before the first position marker belongs to no function, so there
  // is no function to give the variable to.
  if (!inFunction) {
    FailRun("variable '" + name + "' is not found");
    return -1;
  }
  op.cache = AddDefaultVariable(local);
  return op.cache;
}

int kwxProc::ResolveJump(kwxOperator& op) {
  if (!LookUpJump(op)) {
    ReportMissingLabel(operandText(op));
    return -1;
  }
  return op.cache;
}

bool kwxProc::LookUpJump(kwxOperator& op) {
  const std::u16string_view label(op.operand.Text(), op.operand.TextLength());
  const int target = FindFunctionW(label);
  if (target < 0) return false;
  op.cache = target;
  std::uint8_t passed = 0, lastMarker = 0;
  for (std::size_t next = static_cast<std::size_t>(target) + 1; next < m_code.size() && passed < 15; ++next) {
    const int opcode = m_code[next].opcode;
    if (opcode != kOpMark && opcode != kOpLabel) break;
    ++passed;
    if (opcode == kOpMark) lastMarker = passed;
  }
  op.landing = static_cast<std::uint8_t>(passed << 4 | lastMarker);
  return true;
}

// "name*argc" (or "source|name*argc") is looked up once and cached. "call*N"
// with N not starting with 0 is a dynamic call: the callee comes from the
// stack, as an id (an entry or built-in id the script looked up) or as a name
// to which "*" and N - 1 are added; it is looked up every time.
int kwxProc::ResolveCall(kwxOperator& op) {
  const std::string word = operandText(op);
  std::int32_t id = -1;
  const bool dynamic = word.starts_with(kDynamicCall) && (word.size() == kDynamicCall.size() || word[5] != '0');
  if (!dynamic) {
    id = FindCall(word);
    if (id >= 0) op.cache = id;
  } else if (!m_stack.IsEmpty()) {
    const kwxVariant& callee = m_stack.Top().value;
    if (callee.Type() == VT_I4) {
      id = m_stack.Pop().value.IntValue();
    } else if (callee.IsString()) {
      const int count = std::atoi(word.c_str() + kDynamicCall.size());
      std::string name = PopText();
      name += '*';
      name += std::to_string(count - 1);
      id = FindCall(name);
    }
  }
  // An id that names no function entry (a stale or made-up number) fails like
  // a name that is not found; built-in ids no class knows fail in CallBuiltin.
  if (id >= 0 && id < kFirstBuiltinId &&
      (static_cast<std::size_t>(id) >= m_code.size() || m_code[static_cast<std::size_t>(id)].opcode != kOpLabel))
    id = -1;
  if (id < 0) {
    FailRun("function '" + word + "' is not found");
    return -1;
  }
  return id;
}

// --- Calls and returns ---------------------------------------------------

int kwxProc::EnterFunction(int entry) {
  if (entry < 0 || static_cast<std::size_t>(entry) >= m_code.size() ||
      m_code[static_cast<std::size_t>(entry)].opcode != kOpLabel) {
    if (m_code.empty()) return FailRun("no code is loaded");
    return FailRun("no function entry at " + std::to_string(entry));
  }
  // Hosts call this outside the machine's loop: memory running out while the
  // frame or a parameter is made fails the entry, it does not escape.
  try {
    m_callStack.push_back(kwxCallStackItem{entry, m_pc, m_functionIndex, m_sourceIndex, m_line});
    // The position marker and the parameter pops that open the function are
    // handled here, so the first step runs the first body record.
    std::int32_t pc = entry + 1;
    const auto size = static_cast<std::int32_t>(m_code.size());
    for (; pc < size; ++pc) {
      kwxOperator& op = m_code[static_cast<std::size_t>(pc)];
      if (op.opcode == kOpMark) {
        m_functionIndex = op.functionIndex == kNoIndex ? -1 : op.functionIndex;
        m_sourceIndex = op.sourceIndex == kNoIndex ? -1 : op.sourceIndex;
        m_line = op.operand.IntValue();
      } else if (op.opcode == kOpPop) {
        m_pc = pc;
        if (const int failed = BindParameter(op)) return failed;
      } else {
        break;
      }
    }
    m_pc = pc;
  } catch (const std::bad_alloc&) {
    return FailRun("out of memory");
  } catch (const kwxCallDepthExceeded& error) {
    return FailRun(error.what());
  }
  return 0;
}

// A parameter is the variable "function|name", one per function (not per
// call). A plain argument gives it its own value; an argument that came from
// a variable (a bare name in the call) makes it an alias of that variable's
// value, so assigning the parameter assigns the caller's variable.
int kwxProc::BindParameter(kwxOperator& op) {
  if (op.functionIndex == kNoIndex || op.functionIndex >= m_functionNames.size()) {
    // No function to own the parameter: bind it as an ordinary pop.
    std::int32_t var = op.cache;
    if (var < 0 && (var = ResolveVariable(op)) < 0) return CurrentTextOffset();
    if (m_stack.IsEmpty()) return FailEmptyStack();
    *m_slots.Variable(static_cast<std::size_t>(var)) = std::move(m_stack.Pop().value);
    return 0;
  }
  std::int32_t var = op.cache;
  if (var >= 0) [[likely]] {
    // Bound before: the variable exists, only its value changes.
    if (m_stack.IsEmpty()) return FailEmptyStack();
    RebindParameter(var, m_stack.Pop());
    return 0;
  }
  const std::string name = m_functionNames[op.functionIndex] + '|' + operandText(op);
  var = FindVariable(name);
  if (m_stack.IsEmpty()) return FailEmptyStack();
  kwxStackItem& item = m_stack.Pop();
  if (item.ref < 0 || static_cast<std::size_t>(item.ref) >= m_values.size()) {
    if (var < 0) {
      var = AddVariable(name, item.value);
    } else {
      BindValue(var, var);
      m_values[static_cast<std::size_t>(var)] = std::move(item.value);
    }
  } else {
    const std::int32_t ref = item.ref;
    if (var < 0) var = AddDefaultVariable(name);
    BindValue(var, ref);
  }
  op.cache = var;
  return 0;
}

// --- Truth of a value ----------------------------------------------------

int kwxProc::TruthForJump(const kwxVariant& value, bool peek) {
  switch (value.Type()) {
    case VT_I4: return value.IntValue() != 0;
    case VT_R8: return value.GetDouble() != 0.0;  // a NaN is true
    case VT_BSTR: return value.Text()[0] != u'\0';
    case VT_DISPATCH:
      if (peek) break;
      return value.ObjectHandle() != 0;
    default: break;
  }
  ReportBadValue(value.Type());
  return -1;
}

// --- Values of variables, for hosts and tests ----------------------------

const kwxVariant* kwxProc::VariableValue(std::string_view name) const {
  const int number = FindVariable(name);
  if (number < 0) return nullptr;
  return &m_values[static_cast<std::size_t>(m_variables[static_cast<std::size_t>(number)].valueIndex)];
}
