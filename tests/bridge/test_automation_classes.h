/*
 * Two small automation objects give a caller both kinds of target: Calc publishes a type
 * description, while Loose returns none and so has to be called without one. A member name is
 * first turned into a dispatch number, and Invoke then works from the arguments, writes a result
 * if one is wanted and returns a status. The global counters and the thread record outlive the
 * objects, so a test can look at them after a call. registerTestClasses has to run before either
 * class can be created by its registered name.
 */
#pragma once
// Automation classes for the tests, registered as "Test.Calc" (described) and
// "Test.Loose" (undescribed). They count their live objects, the reads of
// their type description and the threads their members ran on.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "script/automation/automation.h"

namespace automation_test {

namespace au = script::automation;

// Shared by both classes, so the number covers Calc and Loose objects together.
inline std::atomic<int> g_liveObjects{0};
inline std::atomic<int> g_descriptionReads{0};
// Written by Calc::Invoke alone and not atomic: read it only after the call has finished and its
// thread is synchronised with the reader.
inline std::thread::id g_lastCallThread;
// Run by "Slow" on whatever thread calls it.
inline std::function<void()> g_slowWork;

// The values run from 1 to 9 in the order of the name array in Calc::DispatchIdOf, which returns
// the index plus 1. A new member has to take the same place in both.
enum CalcMember : std::int32_t { kAdd = 1, kOptional, kTwice, kValue, kItem, kReadOnly, kMoney, kFail, kSlow };

// Counts each fetch of a member record, which lets a test tell whether a caller reads the
// description again or keeps what it read.
class CountedTable : public au::TypeTable {
 public:
  using au::TypeTable::TypeTable;
  const au::MemberInfo& Function(std::size_t index) const override {
    ++g_descriptionReads;
    return au::TypeTable::Function(index);
  }
};

inline std::shared_ptr<const au::TypeInformation> calcDescription() {
  // Built on the first call and shared by every Calc. Value and ReadOnly have two rows with one
  // number, so a row is identified by number and call kind together.
  static const auto table = std::make_shared<const CountedTable>(std::vector<au::MemberInfo>{
      {"Add", kAdd, au::kInvokeMethod, {{VT_R8, 1}, {VT_R8, 1}}, 0, VT_R8},
      {"Optional", kOptional, au::kInvokeMethod, {{VT_I4, 1}, {au::kVariantType, 17}, {au::kVariantType, 17}}, 2,
       VT_BSTR},
      {"Twice", kTwice, au::kInvokeMethod, {{VT_I2 | au::kByReference, 3}}, 0, VT_EMPTY},
      {"Value", kValue, au::kInvokePropertyGet, {}, 0, VT_I4},
      {"Value", kValue, au::kInvokePropertyPut, {{VT_I4, 1}}, 0, VT_EMPTY},
      {"Item", kItem, au::kInvokePropertyGet, {{VT_I4, 1}}, 0, VT_BSTR},
      {"ReadOnly", kReadOnly, au::kInvokePropertyGet, {}, 0, VT_I4},
      {"ReadOnly", kReadOnly, au::kInvokePropertyPut, {{VT_I4, 1}}, 0, VT_EMPTY},
      {"Money", kMoney, au::kInvokeMethod, {}, 0, au::kCurrencyType},
      {"Fail", kFail, au::kInvokeMethod, {}, 0, VT_I4},
      {"Slow", kSlow, au::kInvokeMethod, {}, 0, VT_I4},
  });
  return table;
}

class Calc : public au::AutomationObject {
 public:
  Calc() { ++g_liveObjects; }
  ~Calc() override { --g_liveObjects; }

  std::optional<std::int32_t> DispatchIdOf(std::string_view name) override {
    static const char* const names[] = {"add", "optional", "twice", "value", "item", "readonly", "money", "fail",
                                        "slow"};
    // Folds ASCII capitals only, so "ADD" and "add" both give 1. An unknown name gives no number.
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    for (std::int32_t i = 0; i < 9; ++i)
      if (lower == names[i]) return i + 1;
    return std::nullopt;
  }
  std::shared_ptr<const au::TypeInformation> TypeInfo() override { return calcDescription(); }

  // Indexes args directly, so the caller has to pass as many arguments as the description lists
  // for the member.
  std::uint32_t Invoke(std::int32_t id, std::uint16_t kind, std::span<au::Argument> args, kwxVariant* result,
                       au::ExceptionRecord& exception) override {
    g_lastCallThread = std::this_thread::get_id();
    // The result pointer may be null when the caller wants no value; the value is then dropped.
    const auto set = [&](const kwxVariant& value) {
      if (result) *result = value;
    };
    kwxVariant v;
    switch (id) {
      case kAdd:
        v.InitDouble(args[0].value->GetDouble() + args[1].value->GetDouble());
        set(v);
        return au::kOk;
      case kOptional: {
        std::u16string text;
        for (const au::Argument& a : args) {
          if (!text.empty()) text += u",";
          // An argument left out arrives as an error variant holding kParameterNotFound. With 5
          // and two left out, the text is "5,missing,missing".
          const bool missing = a.value->Type() == VT_ERROR &&
                               static_cast<std::uint32_t>(a.value->IntValue()) == au::kParameterNotFound;
          text += missing ? u"missing" : a.value->ToWideString();
        }
        v.InitWideText(text);
        set(v);
        return au::kOk;
      }
      case kTwice:
        // The answer goes back through the argument itself, not the result. It stays a 16-bit
        // value, so 20000 doubled comes back as -25536.
        args[0].value->InitInt(static_cast<std::int16_t>(args[0].value->ToInt() * 2), VT_I2);
        return au::kOk;
      case kValue:
        if (kind == au::kInvokePropertyPut) {
          m_value = args[0].value->ToInt();
          return au::kOk;
        }
        v.InitInt(m_value);
        set(v);
        return au::kOk;
      case kItem:
        v.InitWideText(u"item " + args[0].value->ToWideString());
        set(v);
        return au::kOk;
      case kReadOnly:
        // Reading gives 7, while writing fails with source and description filled in, the detailed
        // form of an error.
        if (kind == au::kInvokePropertyPut) {
          exception.source = u"Test.Calc";
          exception.description = u"the property is read-only";
          return au::kException;
        }
        v.InitInt(7);
        set(v);
        return au::kOk;
      case kMoney:
        v.InitInt(5, au::kCurrencyType);
        set(v);
        return au::kOk;
      case kSlow:
        // An empty std::function throws when called, so the hook is optional.
        if (g_slowWork) g_slowWork();
        v.InitInt(1);
        set(v);
        return au::kOk;
      // Also reached by kFail: only a code is set, so a caller meets an error without source or
      // text.
      default:
        exception.code = 0x80004005u;
        return au::kException;
    }
  }

 private:
  std::int32_t m_value = 0;
};

// Without a description: every argument arrives by reference; "Bump" adds 1
// to each integer.
class Loose : public au::AutomationObject {
 public:
  Loose() { ++g_liveObjects; }
  ~Loose() override { --g_liveObjects; }
  std::optional<std::int32_t> DispatchIdOf(std::string_view name) override {
    // Unlike Calc, the name must match in case.
    return name == "Bump" ? std::optional<std::int32_t>(1) : std::nullopt;
  }
  std::shared_ptr<const au::TypeInformation> TypeInfo() override { return nullptr; }
  std::uint32_t Invoke(std::int32_t, std::uint16_t, std::span<au::Argument> args, kwxVariant* result,
                       au::ExceptionRecord&) override {
    int byReference = 0;
    // Integers are changed in place and keep their type; the result counts the arguments flagged
    // as references. Two references holding 3 and 4 become 4 and 5, and the result is 2.
    for (au::Argument& a : args) {
      byReference += a.byReference ? 1 : 0;
      if (a.value->IsInteger()) a.value->InitInt(a.value->ToInt() + 1, a.value->Type());
    }
    if (result) result->InitInt(byReference);
    return au::kOk;
  }
};

inline void registerTestClasses() {
  au::registerClass("Test.Calc", "{6B9A1C42-0000-4000-8000-00000000CA1C}",
                    [] { return std::make_shared<Calc>(); });
  au::registerClass("Test.Loose", "", [] { return std::make_shared<Loose>(); });
}

}  // namespace automation_test
