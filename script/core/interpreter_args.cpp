// Arguments and results of built-ins. Pops take values in place or copy them
// into the preallocated text ring, so the common call allocates nothing.

#include <new>
#include <string_view>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"

namespace {
// Moves arguments and results of built-ins between the operand stack and C++ types. Arguments come
// off last one first. Each typed pop removes the top item before checking its type, so a mismatch
// throws kwxException with the item already gone. Most pushes reserve a slot and then fill it in
// place; a full stack shows as a null slot and leaves the stack unchanged.
constexpr const char* kNumberExpected = "wrong argument type - number expected";
constexpr const char* kStringExpected = "wrong argument type - string expected";
}  // namespace

kwxVariant& kwxProc::PopValue() { return m_stack.Pop().value; }

std::int32_t kwxProc::PopInt() {
  const kwxVariant& value = m_stack.Pop().value;
  if (!value.IsNumber()) throw kwxException(kNumberExpected);
  return value.ToInt();
}

double kwxProc::PopDouble() {
  const kwxVariant& value = m_stack.Pop().value;
  if (!value.IsNumber()) throw kwxException(kNumberExpected);
  return value.ToDouble();
}

const char16_t* kwxProc::PopString() {
  const kwxVariant& value = m_stack.Pop().value;
  if (!value.IsString()) throw kwxException(kStringExpected);
  return value.Text();
}

std::u16string_view kwxProc::PopStringView() {
  const kwxVariant& value = m_stack.Pop().value;
  if (!value.IsString()) throw kwxException(kStringExpected);
  return value.TextBeforeZero();
}

const char* kwxProc::PopText() {
  const kwxVariant& value = m_stack.Pop().value;
  if (!value.IsString()) throw kwxException(kStringExpected);
  // Converts the full TextLength through the shared m_textConversion buffer, then copies into the
  // next ring slot. The returned pointer therefore stays good only until kTextRingSize further
  // PopText calls come round to the same slot.
  script::ansiFromWide(std::u16string_view(value.Text(), value.TextLength()), m_textConversion);
  LightText& slot = m_textRing[m_textRingNext];
  m_textRingNext = (m_textRingNext + 1) % kTextRingSize;
  slot.AssignText(m_textConversion);
  // A slot that could not grow holds no buffer; an argument silently read as
  // the empty text would be worse than a failed call.
  if (slot.Capacity() == 0) throw std::bad_alloc();
  return slot.Text();
}

kwxVariant& kwxProc::PopVarRef() {
  const kwxStackItem& item = m_stack.Pop();
  // Items pushed as plain values carry ref -1 and are refused here; only an index inside m_values
  // gives a slot the built-in may write to.
  if (item.ref < 0 || static_cast<std::size_t>(item.ref) >= m_values.size())
    throw kwxException("wrong argument reference");
  return m_values[static_cast<std::size_t>(item.ref)];
}

int kwxProc::PushValue(const kwxVariant& value) { return m_stack.Push(value, -1); }

int kwxProc::PushInt(std::int32_t value) {
  kwxStackItem* item = m_stack.PushSlot();
  if (!item) return 0;
  item->value.InitInt(value);
  return 1;
}

int kwxProc::PushDouble(double value) {
  kwxStackItem* item = m_stack.PushSlot();
  if (!item) return 0;
  item->value.InitDouble(value);
  return 1;
}

int kwxProc::PushStr(std::string_view text) {
  kwxStackItem* item = m_stack.PushSlot();
  if (!item) return 0;
  try {
    item->value.InitText(text);
  } catch (const std::bad_alloc&) {
    // The slot is already on the stack, so it is taken off again; otherwise the caller would get 0
    // with an unfilled item left behind.
    m_stack.Drop();
    return 0;
  }
  return 1;
}

void kwxProc::PushValueOf(std::u16string_view text) {
  kwxStackItem* item = m_stack.PushSlot();
  if (!item) return;
  try {
    item->value.InitWideText(text);
  } catch (const std::bad_alloc&) {
    m_stack.Drop();
  }
}
