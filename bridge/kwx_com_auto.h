#pragma once
// kwxComAuto: late-bound automation for scripts. A script creates an object
// by programmatic identifier ("coCreate*1"), keeps it in a variable (an
// object value holding one reference) and calls its methods and reads and
// writes its properties by name ("coCall", "coGet", "coSet"), the arguments in
// a script array. Where the object describes a member, arguments are
// converted to the declared types, optional ones may be left out and
// by-reference ones write back into the array; an undescribed member gets
// every element by reference. A call may run on a worker thread while the
// script thread keeps the main window painted ("coCall*4").

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/ctx_proc.h"
#include "script/automation/automation.h"

// One declared parameter: its variant type and flags.
struct kwxDispatchParam {
  std::uint16_t type = 0;
  std::uint16_t flags = 0;
};

// One member looked up so far; a fresh record has dispatch id -1 and return
// type 1.
struct kwxDispatchFunc {
  std::int32_t dispatchId = -1;
  std::uint16_t invokeKind = 0;
  std::uint16_t returnType = 1;
  std::vector<kwxDispatchParam> parameters;
  std::int16_t optionalCount = 0;
};

// One described interface type and the members met so far, in the order they
// were first needed.
class kwxDispatchTI {
 public:
  explicit kwxDispatchTI(std::shared_ptr<const script::automation::TypeInformation> info) : m_info(std::move(info)) {}
  const script::automation::TypeInformation* Info() const { return m_info.get(); }
  bool HasTypeInfo() const { return m_info != nullptr; }
  // The member of an id and invoke kind: cached, else read from the
  // description (restricted members skipped); null when there is none.
  const kwxDispatchFunc* FindFunc(std::int32_t dispatchId, std::uint16_t invokeKind);

 private:
  std::shared_ptr<const script::automation::TypeInformation> m_info;
  std::vector<kwxDispatchFunc> m_functions;
};

class kwxComAuto : public CtxProc {
 public:
  static constexpr std::int32_t kComAutoBase = 0x102400;

  // The rows of kwxComAuto's table, in id order.
  static std::span<const BuiltinRow<kwxComAuto>> Builtins();

  ~kwxComAuto() override;

  int ResolveUnknownName(std::string_view name) override;
  int CallBuiltin(int id) override;
  void RegisterBuiltins() override;

  // Calls a member of the object a value holds; args is a script array handle
  // (0: no arguments), result null when none is wanted. 1 on success; 0 after
  // the failure's report. The array is freed after a success when freeArgs is
  // set (and after a failed name lookup).
  int Invoke(const kwxVariant& object, std::string_view name, std::uint16_t invokeKind, int args,
             kwxVariant* result, bool onWorker, bool freeArgs);
  // The cached description of the object's type, null for an undescribed one.
  kwxDispatchTI* TypeInfoOf(const script::automation::AutomationObject& object);
  // Forgets every cached description ("coReleaseAll*0").
  void ReleaseTypeInfo();

 protected:
  // A failure of this layer, reported by the error mode with this table.
  void ReportError(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  static const BuiltinRow<kwxComAuto> kBuiltinRows[];
  // The runners of the rows, one per built-in; the calls, reads and writes of
  // members share one body each, told which optional arguments the row has.
  int RunCreate();
  int RunRelease();
  int RunReleaseAll();
  int RunCall3();
  int RunCall4();
  int RunCall5();
  int CallMethod(bool withWorkerFlag, bool withFreeFlag);
  int RunGet2();
  int RunGet3();
  int GetProperty(bool withArgs);
  int RunSet3();
  int RunSet4();
  int SetProperty(bool withArgs);
  int RunGetMainWnd();
  // Runs the call on a worker thread while the script thread keeps the main
  // window painted (disabled meanwhile), taking a result only for a described
  // member (returnType not empty); directly when there is no main window.
  std::uint32_t CallMember(script::automation::AutomationObject& object, std::int32_t dispatchId,
                           std::uint16_t invokeKind, std::span<script::automation::Argument> arguments,
                           kwxVariant* result, script::automation::ExceptionRecord& exception, bool onWorker,
                           std::uint16_t returnType);

  std::vector<std::unique_ptr<kwxDispatchTI>> m_typeInfo;
};
