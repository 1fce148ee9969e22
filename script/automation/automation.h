#pragma once
// Late-bound automation in the process: a class registers under a
// programmatic identifier ("Test.Calc") or a class id ("{…}") with a factory;
// scripts create objects by either name and call their members by name. An
// object may describe its members (dispatch id, invoke kind, parameter types
// and flags, optional count, return type); an undescribed one takes every
// argument by reference. Objects live in a registry under 32-bit handles that
// script values hold with reference counting (kwxVariant's object tag).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "script/core/values.h"

namespace script::automation {

// Result codes, numbered as automation numbers them.
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kMemberNotFound = 0x80020003u;
inline constexpr std::uint32_t kParameterNotFound = 0x80020004u;  // also the missing-argument value
inline constexpr std::uint32_t kTypeMismatch = 0x80020005u;
inline constexpr std::uint32_t kUnknownName = 0x80020006u;
inline constexpr std::uint32_t kException = 0x80020009u;  // the exception record says more
inline constexpr std::uint32_t kBadParameterCount = 0x8002000Eu;

inline bool failed(std::uint32_t code) { return (code & 0x80000000u) != 0; }

// Invoke kinds.
inline constexpr std::uint16_t kInvokeMethod = 1;
inline constexpr std::uint16_t kInvokePropertyGet = 2;
inline constexpr std::uint16_t kInvokePropertyPut = 4;
inline constexpr std::uint16_t kInvokePropertyPutRef = 8;
// The dispatch id of the value argument of a property put.
inline constexpr std::int32_t kPropertyPutId = -3;

// Type flags of declared types.
inline constexpr std::uint16_t kByReference = 0x4000;
inline constexpr std::uint16_t kUnsupportedType = 0xFFFF;
inline constexpr std::uint16_t kVariantType = 12;   // VT_VARIANT: any value
inline constexpr std::uint16_t kCurrencyType = 6;   // VT_CY

struct ParameterInfo {
  std::uint16_t type = kVariantType;  // a value type, with kByReference for by-reference parameters
  std::uint16_t flags = 0;            // 1 in, 2 out, 16 optional …
};

struct MemberInfo {
  std::string name;
  std::int32_t dispatchId = -1;
  std::uint16_t invokeKind = kInvokeMethod;
  std::vector<ParameterInfo> parameters;
  std::int16_t optionalCount = 0;
  std::uint16_t returnType = VT_EMPTY;  // kUnsupportedType for a type scripts cannot hold
  bool restricted = false;              // hidden from late-bound callers
};

// The described members of an interface type. Every object of a class hands
// out the same description, so its address identifies the type.
class TypeInformation {
 public:
  virtual ~TypeInformation() = default;
  virtual std::size_t FunctionCount() const = 0;
  virtual const MemberInfo& Function(std::size_t index) const = 0;
};

class TypeTable : public TypeInformation {
 public:
  explicit TypeTable(std::vector<MemberInfo> members) : m_members(std::move(members)) {}
  std::size_t FunctionCount() const override { return m_members.size(); }
  const MemberInfo& Function(std::size_t index) const override { return m_members[index]; }

 private:
  std::vector<MemberInfo> m_members;
};

// What a failing call tells about itself (empty texts when it gave none).
struct ExceptionRecord {
  std::uint32_t code = 0;
  std::u16string source, description;
};

// One argument of a call, in the order the script wrote them: a value the
// callee reads, or a by-reference argument whose storage it may write.
struct Argument {
  kwxVariant* value = nullptr;
  bool byReference = false;
};

class AutomationObject {
 public:
  virtual ~AutomationObject() = default;
  // The dispatch id of a member name (without regard to case).
  virtual std::optional<std::int32_t> DispatchIdOf(std::string_view name) = 0;
  // The description of the object's type; null for an undescribed object.
  virtual std::shared_ptr<const TypeInformation> TypeInfo() = 0;
  // Calls a member. A failure answers a code with the top bit set and may fill
  // the exception record; result is null when the caller wants none.
  virtual std::uint32_t Invoke(std::int32_t dispatchId, std::uint16_t invokeKind, std::span<Argument> arguments,
                               kwxVariant* result, ExceptionRecord& exception) = 0;
};

using Factory = std::function<std::shared_ptr<AutomationObject>()>;

// Registers a class under its programmatic identifier and (when not empty) its
// class id; names compare without regard to case. A second registration of a
// name replaces the first.
void registerClass(std::string_view programmaticId, std::string_view classId, Factory factory);
void unregisterClass(std::string_view programmaticId);

// A new object of the class of a name, its handle holding one reference; 0
// when no class has the name or the factory gives none.
std::uint32_t createObject(std::string_view name);
// The object of a handle, kept alive while the caller holds the pointer; null
// for 0 or a released handle.
std::shared_ptr<AutomationObject> objectOf(std::uint32_t handle);
// Objects held by script values.
std::size_t liveObjects();

}  // namespace script::automation
