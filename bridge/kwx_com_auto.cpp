// kwxComAuto: its rows and their runners, the dispatcher, the cache of type
// descriptions and the late-bound call with its conversions.

#include "bridge/kwx_com_auto.h"

#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "script/core/ansi_text.h"
#include "script/win32/main_window.h"
#include "support/tool/printf_text.h"

namespace {

namespace automation = script::automation;

// The text of a result code: no system message table exists here.
std::string oleExceptionText(std::uint32_t code) {
  // The longest text is 20 characters, 8 hex digits and the terminator, 29 bytes in all, so the
  // buffer holds any code; 0x1F gives "OLE exception, code 0000001f".
  char text[48];
  std::snprintf(text, sizeof text, "OLE exception, code %08x", static_cast<unsigned>(code));
  return text;
}

// A script value converted to a declared parameter type (integer: any integer
// type; real: a double only); false when it does not convert.
bool convertArgument(const kwxVariant& value, std::uint16_t type, kwxVariant& out) {
  // Integers and reals are not converted into each other: the wrong kind is refused, so the caller
  // reports a mismatch instead of rounding. On false, out has not been written.
  const bool integer = value.IsInteger();
  switch (type) {
    // Keeps the low 16 bits: 70000 arrives as 4464.
    case VT_I2: if (!integer) return false; out.InitInt(static_cast<std::int16_t>(value.ToInt()), VT_I2); return true;
    case VT_I4: case VT_INT: if (!integer) return false; out.InitInt(value.ToInt(), type); return true;
    case VT_ERROR: if (!integer) return false; out.InitError(static_cast<std::uint32_t>(value.ToInt())); return true;
    case VT_R4: if (!value.IsDouble()) return false; out.InitFloat(static_cast<float>(value.GetDouble())); return true;
    case VT_R8: if (!value.IsDouble()) return false; out.InitDouble(value.GetDouble()); return true;
    case VT_DATE: if (!value.IsDouble()) return false; out.InitDate(value.GetDouble()); return true;
    case VT_BSTR: if (!value.IsString()) return false; out = value; return true;
    case VT_DISPATCH: if (value.Type() != VT_DISPATCH) return false; out = value; return true;
    // Any number but 0 is sent as -1, the variant form of true with all bits set.
    case VT_BOOL: if (!integer) return false; out.InitInt(value.ToInt() != 0 ? -1 : 0, VT_BOOL); return true;
    case automation::kVariantType: out = value; return true;
    // Keeps the low 8 bits: 300 arrives as 44.
    case VT_UI1: if (!integer) return false; out.InitInt(value.ToInt() & 0xFF, VT_UI1); return true;
    default: return false;
  }
}

// A value the server wrote into a by-reference parameter, put back into the
// script's element in the element's own type.
void writeBack(kwxVariant& element, const kwxVariant& written) {
  // Read before the element is overwritten, because InitInt below needs the type the element had.
  const std::uint16_t keep = element.Type();
  if (element.IsInteger()) {
    // A boolean counts by its low 16 bits and lands as -1 or 0, an error code is taken raw, and
    // anything else goes through ToInt, so a real written for an integer element becomes an
    // integer.
    const std::int32_t number = written.Type() == VT_BOOL ? ((written.IntValue() & 0xFFFF) != 0 ? -1 : 0)
                                                          : written.Type() == VT_ERROR ? written.IntValue()
                                                                                       : written.ToInt();
    element.InitInt(number, keep);
  } else if (element.IsDouble()) {
    element.InitDouble(written.Type() == VT_DATE ? written.GetDouble() : written.ToDouble());
  } else {
    // An element that is no number takes the written value whole, its type included.
    element = written;
  }
}

// A result converted for scripts; false when scripts cannot hold it.
bool convertResult(const kwxVariant& value, kwxVariant& out) {
  // An empty value falls to the default and gives false, so Invoke tests for it before converting.
  switch (value.Type()) {
    case VT_I2: case VT_I4: case VT_INT: case VT_UINT: case VT_UI4: case VT_I1: case VT_UI1: case VT_UI2:
      out.InitInt(value.ToInt());
      return true;
    case VT_ERROR:
      out.InitInt(value.IntValue());
      return true;
    case VT_R4: case VT_R8:
      out.InitDouble(value.ToDouble());
      return true;
    case VT_DATE:
      out.InitDouble(value.GetDouble());
      return true;
    case VT_BSTR: case VT_DISPATCH:
      out = value;
      return true;
    case VT_BOOL:
      // A boolean with all 16 low bits set reaches the script as 1, although convertArgument sends
      // true as -1.
      out.InitInt((value.IntValue() & 0xFFFF) == 0xFFFF ? 1 : 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

// --- Type descriptions ------------------------------------------------------

const kwxDispatchFunc* kwxDispatchTI::FindFunc(std::int32_t dispatchId, std::uint16_t invokeKind) {
  // The pointer returned leads into m_functions, so it holds only until a later lookup appends a
  // record and the vector moves its storage. Invoke is done with it before it could look up
  // another member.
  if (!m_info) return nullptr;
  // Id and kind must both match, since reading and writing one property share a dispatch id and
  // differ in the invoke kind.
  for (auto it = m_functions.rbegin(); it != m_functions.rend(); ++it)
    if (it->dispatchId == dispatchId && it->invokeKind == invokeKind) return &*it;
  for (std::size_t i = 0; i < m_info->FunctionCount(); ++i) {
    const automation::MemberInfo& member = m_info->Function(i);
    if (member.restricted || member.dispatchId != dispatchId || member.invokeKind != invokeKind) continue;
    kwxDispatchFunc& function = m_functions.emplace_back();
    // A member whose result scripts cannot hold keeps the fresh record, so
    // calls to it fail.
    if (member.returnType == automation::kUnsupportedType) return &function;
    function.dispatchId = member.dispatchId;
    function.invokeKind = member.invokeKind;
    function.returnType = member.returnType;
    function.optionalCount = member.optionalCount;
    for (const automation::ParameterInfo& parameter : member.parameters)
      function.parameters.push_back({parameter.type, parameter.flags});
    return &function;
  }
  return nullptr;
}

kwxDispatchTI* kwxComAuto::TypeInfoOf(const automation::AutomationObject& object) {
  std::shared_ptr<const automation::TypeInformation> info =
      const_cast<automation::AutomationObject&>(object).TypeInfo();
  if (!info) return nullptr;
  // Descriptions are compared by address. That is enough because each entry shares ownership of
  // its description, so the address cannot pass to another one while the entry exists.
  for (auto it = m_typeInfo.rbegin(); it != m_typeInfo.rend(); ++it)
    if ((*it)->Info() == info.get()) return it->get();
  // Each entry is allocated on its own, so pointers handed out earlier survive the growth of the
  // vector; ReleaseTypeInfo ends them.
  m_typeInfo.push_back(std::make_unique<kwxDispatchTI>(std::move(info)));
  return m_typeInfo.back().get();
}

// Pointers from TypeInfoOf and FindFunc are invalid afterwards. The next call on a described
// object builds its entry again.
void kwxComAuto::ReleaseTypeInfo() {
  while (!m_typeInfo.empty()) m_typeInfo.pop_back();
}

kwxComAuto::~kwxComAuto() { ReleaseTypeInfo(); }

// --- Registration and dispatch -------------------------------------------------

// ORDER: the row at position k has the id 0x102400 + k + 1.
constexpr BuiltinRow<kwxComAuto> kwxComAuto::kBuiltinRows[] = {
    {"coCreate*1", &kwxComAuto::RunCreate},
    {"coRelease*1", &kwxComAuto::RunRelease},
    {"coReleaseAll*0", &kwxComAuto::RunReleaseAll},
    {"coCall*3", &kwxComAuto::RunCall3},
    {"coCall*4", &kwxComAuto::RunCall4},
    {"coCall*5", &kwxComAuto::RunCall5},
    {"coGet*2", &kwxComAuto::RunGet2},
    {"coGet*3", &kwxComAuto::RunGet3},
    {"coSet*3", &kwxComAuto::RunSet3},
    {"coSet*4", &kwxComAuto::RunSet4},
    {"GetMainWnd*0", &kwxComAuto::RunGetMainWnd},
};

std::span<const BuiltinRow<kwxComAuto>> kwxComAuto::Builtins() { return kBuiltinRows; }

int kwxComAuto::ResolveUnknownName(std::string_view name) { return CtxProc::ResolveUnknownName(name); }

void kwxComAuto::RegisterBuiltins() {
  CtxProc::RegisterBuiltins();
  RegisterRows(kComAutoBase, Builtins());
}

// An id without a row here goes down to CtxProc. By the order rule "coCall*4", at position 4
// counted from 0, has the id 0x102405, and the last row has 0x10240B.
int kwxComAuto::CallBuiltin(int id) {
  const BuiltinRow<kwxComAuto>* row = RowOf(id, kComAutoBase, Builtins());
  if (!row) return CtxProc::CallBuiltin(id);
  return RunRow(id, kComAutoBase, *row, true);
}

void kwxComAuto::ReportError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = tool::vprintfText(format, args);
  va_end(args);
  ReportBuiltinErrorText(kComAutoBase, Builtins(), std::move(message));
}

// --- The built-ins -----------------------------------------------------------------

int kwxComAuto::RunCreate() {
  const std::string name = PopText();
  const std::uint32_t handle = automation::createObject(name);
  // A failed creation still pushes a result, the integer 0, so the script can test for it.
  if (handle == 0) {
    ReportError("cannot create dispatch %s", name.c_str());
    PushInt(0);
    return 0;
  }
  kwxVariant object;
  object.InitObject(handle);
  PushValue(object);
  return 0;
}

int kwxComAuto::RunRelease() {
  // Works on the script's variable itself, so the variable no longer holds the object afterwards.
  PopVarRef().Clear();
  PushInt(0);
  return 0;
}

int kwxComAuto::RunReleaseAll() {
  // Drops the cached type descriptions only; objects held in script variables are not touched.
  ReleaseTypeInfo();
  PushInt(0);
  return 0;
}

int kwxComAuto::RunCall3() { return CallMethod(false, false); }
int kwxComAuto::RunCall4() { return CallMethod(true, false); }
int kwxComAuto::RunCall5() { return CallMethod(true, true); }

int kwxComAuto::CallMethod(bool withWorkerFlag, bool withFreeFlag) {
  // Arguments come off the stack last one first, so this order mirrors the rows' parameters
  // backwards: object, name, array, worker flag, free flag. A flag the row lacks is not popped;
  // "coCall*3" thus runs on the script thread and frees the array.
  const bool freeArgs = withFreeFlag ? PopInt() != 0 : true;
  const bool onWorker = withWorkerFlag ? PopInt() != 0 : false;
  const int args = PopInt();
  const std::string name = PopText();
  const kwxVariant object = PopVarRef();
  kwxVariant result;
  const int done = Invoke(object, name, automation::kInvokeMethod, args, &result, onWorker, freeArgs);
  // A failed call and a member without a result both give the script the integer 0.
  if (done && result.Type() != VT_EMPTY) PushValue(result);
  else PushInt(0);
  return 0;
}

int kwxComAuto::RunGet2() { return GetProperty(false); }
int kwxComAuto::RunGet3() { return GetProperty(true); }

int kwxComAuto::GetProperty(bool withArgs) {
  const int args = withArgs ? PopInt() : 0;
  const std::string name = PopText();
  const kwxVariant object = PopVarRef();
  kwxVariant result;
  // The outcome is not tested: after a failure result is still empty, and that empty value is
  // pushed, where CallMethod would push 0.
  Invoke(object, name, automation::kInvokePropertyGet, args, &result, false, true);
  PushValue(result);
  return 0;
}

int kwxComAuto::RunSet3() { return SetProperty(false); }
int kwxComAuto::RunSet4() { return SetProperty(true); }

int kwxComAuto::SetProperty(bool withArgs) {
  int args = withArgs ? PopInt() : 0;
  const kwxVariant value = PopValue();
  const std::string name = PopText();
  const kwxVariant object = PopVarRef();
  // The value goes last; an array made here is freed whatever happens,
  // since the script never sees its handle.
  const bool ownArray = args == 0;
  // A handle of 0 counts as no array, so "coSet*4" with 0 behaves as "coSet*3".
  if (ownArray) args = NewArray();
  if (args != 0 && ArrayAppend(args, value) >= 0) {
    Invoke(object, name, automation::kInvokePropertyPut, args, nullptr, false, true);
    // Handles count from 1, so handle 5 is m_arrays[4]. After a success Invoke has already freed
    // the array, hence the test of the slot; after a failure it may still be there and is dropped
    // here.
    const auto index = static_cast<std::size_t>(args - 1);
    if (ownArray && index < m_arrays.size() && m_arrays[index]) m_arrays[index].reset();
  }
  PushInt(0);
  return 0;
}

int kwxComAuto::RunGetMainWnd() {
  PushInt(script::win32::mainWindowHandle());
  return 0;
}

// --- The call ------------------------------------------------------------------

int kwxComAuto::Invoke(const kwxVariant& object, std::string_view name, std::uint16_t invokeKind, int args,
                       kwxVariant* result, bool onWorker, bool freeArgs) {
  // A string_view need not end in a zero byte, which the %s of the reports requires.
  const std::string nameText(name);
  if (object.Type() != VT_DISPATCH) {
    ReportError("unknown dispatch handle: %s", object.ToCString().c_str());
    return 0;
  }
  // This shared pointer keeps the object alive until the call returns, even if its handle is
  // released meanwhile.
  const std::shared_ptr<automation::AutomationObject> target = automation::objectOf(object.ObjectHandle());
  if (!target) {
    ReportError("illegal dispatch handle: %s", object.ToCString().c_str());
    return 0;
  }
  kwxVarArray* array = args != 0 ? ArrayFromHandle(args) : nullptr;
  if (args != 0 && !array) return 0;
  const int scriptCount = array ? static_cast<int>(array->items.size()) : 0;

  const std::optional<std::int32_t> found = target->DispatchIdOf(name);
  if (!found) {
    ReportError("%s*%d (%d), %s", nameText.c_str(), scriptCount, 0, oleExceptionText(automation::kUnknownName).c_str());
    if (args != 0 && freeArgs) ArFree(args);
    return 0;
  }
  std::int32_t dispatchId = *found;
  std::uint16_t returnType = VT_EMPTY;
  int passCount = scriptCount;
  const kwxDispatchFunc* described = nullptr;
  // Without a description the script's count, the dispatch id found by name and an empty return
  // type stand as set above.
  if (kwxDispatchTI* info = TypeInfoOf(*target)) described = info->FindFunc(dispatchId, invokeKind);
  int required = scriptCount;
  if (described) {
    const int declared = static_cast<int>(described->parameters.size());
    const int optional = described->optionalCount;
    // With 4 declared parameters, 1 of them optional, 3 or 4 arguments pass while 2 or 5 are
    // refused.
    if (scriptCount < declared - optional || scriptCount > declared) {
      ReportError("%s, wrong number of arguments, should be %d(%d)", nameText.c_str(), declared, optional);
      return 0;
    }
    // Every declared parameter is passed, so in that example a script giving 3 arguments still
    // sends 4, the last marked as missing.
    passCount = declared;
    required = declared - optional;
    dispatchId = described->dispatchId;
    invokeKind = described->invokeKind;
    returnType = described->returnType;
  }

  // The arguments in the script's order; converted values and the missing
  // value live in storage, by-reference ones point at the array's elements.
  std::vector<kwxVariant> storage(static_cast<std::size_t>(passCount));
  // Arguments and write-backs hold plain pointers into storage and into the script array's items;
  // neither may be resized or freed before the write-backs are done.
  std::vector<automation::Argument> arguments(static_cast<std::size_t>(passCount));
  std::vector<std::pair<kwxVariant*, kwxVariant*>> writeBacks;  // element, converted storage
  for (int i = 0; i < passCount; ++i) {
    automation::Argument& argument = arguments[static_cast<std::size_t>(i)];
    kwxVariant& slot = storage[static_cast<std::size_t>(i)];
    if (i >= scriptCount) {
      slot.InitError(automation::kParameterNotFound);
      argument = {&slot, true};
      continue;
    }
    kwxVariant& element = array->items[static_cast<std::size_t>(i)];
    if (!described) {
      argument = {&element, true};
    } else if (i >= required) {
      // An empty element stands for an optional argument left out, so a script can skip one in the
      // middle. Any other element goes by reference without a check against its declared type.
      if (element.Type() == VT_EMPTY) slot.InitError(automation::kParameterNotFound);
      argument = {element.Type() == VT_EMPTY ? &slot : &element, true};
    } else {
      const std::uint16_t type = described->parameters[static_cast<std::size_t>(i)].type;
      const bool byReference = (type & automation::kByReference) != 0;
      const std::uint16_t base = static_cast<std::uint16_t>(type & ~automation::kByReference);
      if (byReference && (base == VT_BSTR || base == VT_DISPATCH || base == automation::kVariantType)) {
        // The conversion serves only as a type check, its copy in slot being unused. The server
        // gets the element itself and writes straight into it, so no write-back is recorded.
        if (base != automation::kVariantType && !convertArgument(element, base, slot)) {
          ReportError("%s, type mismatch, argument %d", nameText.c_str(), i + 1);
          return 0;
        }
        argument = {&element, true};
      } else if (convertArgument(element, base, slot)) {
        // The server sees the converted copy. For a by-reference parameter the copy is carried
        // back later, so that an integer element stays an integer of its own type whatever the
        // server wrote.
        argument = {&slot, byReference};
        if (byReference) writeBacks.emplace_back(&element, &slot);
      } else {
        ReportError("%s, type mismatch, argument %d", nameText.c_str(), i + 1);
        return 0;
      }
    }
  }

  kwxVariant answer;
  automation::ExceptionRecord exception;
  // A property write wants no result, and the null slot says so.
  kwxVariant* answerSlot = result ? &answer : nullptr;
  const std::uint32_t code =
      CallMember(*target, dispatchId, invokeKind, arguments, answerSlot, exception, onWorker, returnType);
  // Runs before the result code is looked at, so by-reference values reach the array after a
  // failed call too.
  for (auto& [element, written] : writeBacks) writeBack(*element, *written);
  if (automation::failed(code)) {
    std::string message = nameText;
    if (!exception.source.empty()) message += ", " + script::ansiFromWide(exception.source);
    // The server's own description is preferred; without one the record's code is shown, and the
    // returned code only when the record has 0.
    if (!exception.description.empty()) message += ", " + script::ansiFromWide(exception.description);
    else message += ", " + oleExceptionText(exception.code != 0 ? exception.code : code);
    // The text is finished and may contain percent signs from the server, so it does not go
    // through ReportError, which would read it as a format.
    ReportBuiltinErrorText(kComAutoBase, Builtins(), std::move(message));
    return 0;
  }
  // An empty answer counts as success and leaves the caller's result as it was.
  if (result && answer.Type() != VT_EMPTY) {
    kwxVariant converted;
    if (!convertResult(answer, converted)) {
      ReportError("%s, unexpected return value", nameText.c_str());
      return 0;
    }
    *result = std::move(converted);
  }
  // Comes last because the arguments point into this array.
  if (args != 0 && freeArgs) ArFree(args);
  return 1;
}
