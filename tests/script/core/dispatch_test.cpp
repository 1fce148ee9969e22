// A three-class chain (kwxProc ← Middle ← Top) registers its names and
// dispatches ids from the most derived class down, with the codes and error
// modes every layer shares.

#include <gtest/gtest.h>

#include <stdexcept>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace {

using script_test::callBuiltin;
using script_test::intValue;
using script_test::Recording;
using script_test::textValue;

class Middle : public kwxProc {
 public:
  static constexpr int kBase = 0x100100;
  static std::span<const BuiltinRow<Middle>> Builtins();

  void RegisterBuiltins() override {
    kwxProc::RegisterBuiltins();
    RegisterRows(kBase, Builtins());
  }
  int CallBuiltin(int id) override {
    const BuiltinRow<Middle>* row = RowOf(id, kBase, Builtins());
    if (!row) return kwxProc::CallBuiltin(id);
    return RunRow(id, kBase, *row, true);
  }

 private:
  static const BuiltinRow<Middle> kRows[];

  // A group runner: every row of this class, told its position.
  int Run(int position) {
    switch (position) {
      case 1:
        PushValue(PopValue());
        return 0;
      case 2: {
        const int value = PopInt();
        ReportBuiltinErrorText(kBase, Builtins(), "bad value " + std::to_string(value));
        PushInt(-1);
        return 0;
      }
      case 3:
        throw std::runtime_error("not a script failure");
      case 4:
        throw std::bad_alloc();
      case 5:
        PushStr("middle module");
        return 0;
      default:
        return -1;
    }
  }
};

constexpr BuiltinRow<Middle> Middle::kRows[] = {
    {"midEcho*1", &Middle::Run},     {"midFail*1", &Middle::Run},       {"midThrow*0", &Middle::Run},
    {"midNoMemory*0", &Middle::Run}, {"GetModuleName*0", &Middle::Run},
};
std::span<const BuiltinRow<Middle>> Middle::Builtins() { return kRows; }

class Top : public Middle {
 public:
  static constexpr int kBase = 0x100300;
  static std::span<const BuiltinRow<Top>> Builtins();

  void RegisterBuiltins() override {
    Middle::RegisterBuiltins();
    RegisterRows(kBase, Builtins());
  }
  int CallBuiltin(int id) override {
    const BuiltinRow<Top>* row = RowOf(id, kBase, Builtins());
    if (!row) return Middle::CallBuiltin(id);
    return RunRow(id, kBase, *row, true);
  }

 private:
  static const BuiltinRow<Top> kRows[];

  int Add() {
    const int b = PopInt();
    const int a = PopInt();
    PushInt(a + b);
    return 0;
  }
  int StartPath() {
    PushStr("top start path");
    return 0;
  }
};

constexpr BuiltinRow<Top> Top::kRows[] = {{"topAdd*2", &Top::Add}, {"GetStartPath*0", &Top::StartPath}};
std::span<const BuiltinRow<Top>> Top::Builtins() { return kRows; }

using TestTop = Recording<Top>;

TEST(Dispatch, NamesResolveToTheMostDerivedClass) {
  TestTop proc;
  EXPECT_EQ(proc.LookupBuiltin("StrReplace*3"), 0x100010);
  EXPECT_EQ(proc.LookupBuiltin("StrLen*1"), 0x100001);
  EXPECT_EQ(proc.LookupBuiltin("midEcho*1"), 0x100101);
  EXPECT_EQ(proc.LookupBuiltin("GetModuleName*0"), 0x100105);  // Middle replaces the base entry
  EXPECT_EQ(proc.LookupBuiltin("GetStartPath*0"), 0x100302);   // Top replaces the base entry
  EXPECT_EQ(proc.LookupBuiltin("topAdd*2"), 0x100301);
  EXPECT_EQ(proc.LookupBuiltin("topAdd*3"), -1);
  EXPECT_EQ(kwxProc::Builtins().size(), 132u);

  Recording<> base;
  EXPECT_EQ(base.LookupBuiltin("GetStartPath*0"),
            kwxProc::BuiltinId(kwxBaseBuiltin::GetStartPath_0));

  kwxProc fresh;  // nothing is registered before the first assembly
  EXPECT_EQ(fresh.LookupBuiltin("StrLen*1"), -1);
}

TEST(Dispatch, IdsRunInTheClassThatOwnsThem) {
  TestTop proc;
  auto r = callBuiltin(proc, "topAdd*2", {intValue(2), intValue(40)});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.value.ToInt(), 42);
  r = callBuiltin(proc, "midEcho*1", {textValue(u"echo")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.value.ToWideString(), u"echo");
  r = callBuiltin(proc, "GetModuleName*0");
  EXPECT_EQ(r.value.ToCString(), "middle module");
  r = callBuiltin(proc, "GetStartPath*0");
  EXPECT_EQ(r.value.ToCString(), "top start path");
  r = callBuiltin(proc, "ArCreate*1", {intValue(0)});  // down to kwxProc
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.value.ToInt(), 1);
  EXPECT_EQ(proc.RunningBuiltin(), 0);
}

TEST(Dispatch, UnknownIdsAnswerMinusOne) {
  TestTop proc;
  for (int id : {0x100000, 0x100085, 0x100200, 0x100303, -1}) {
    EXPECT_EQ(proc.CallBuiltin(id), -1) << std::hex << id;
    EXPECT_EQ(proc.RunningBuiltin(), 0);
  }
}

TEST(Dispatch, ExitEndsTheRunWithItsArgumentAsResult) {
  TestTop proc;
  const auto r = callBuiltin(proc, "exit*1", {intValue(5)});
  EXPECT_EQ(r.code, -2);
  EXPECT_EQ(r.value.ToInt(), 5);
}

TEST(Dispatch, ExceptionsEndTheBuiltinWithItsName) {
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    const char* message;
  };
  const Case cases[] = {
      {"topAdd*2", {textValue(u"x"), intValue(1)}, "topAdd*2: wrong argument type - number expected"},
      {"midEcho*1", {}, "midEcho*1: exception"},  // popped below the bottom
      {"midThrow*0", {}, "midThrow*0: exception"},
      {"midNoMemory*0", {}, "midNoMemory*0: memory exception"},
      {"ArSize*1", {textValue(u"1")}, "ArSize*1: wrong argument type - number expected"},
      {"fopen*2", {intValue(1), textValue(u"r")}, "fopen*2: wrong argument type - string expected"},
  };
  for (int mode = 0; mode <= 3; ++mode) {
    for (const Case& c : cases) {
      TestTop proc;
      proc.SetErrorMode(mode);
      for (const kwxVariant& arg : c.args) proc.PushValue(arg);
      EXPECT_EQ(proc.CallBuiltin(proc.LookupBuiltin(c.name)), 1) << c.name << " mode " << mode;
      EXPECT_EQ(proc.Message(), c.message);
      EXPECT_EQ(proc.RunningBuiltin(), 0);
      EXPECT_EQ(proc.resets, 1);  // through the most derived class
      EXPECT_TRUE(proc.written.empty());
    }
  }
}

TEST(Dispatch, IllegalHandleFollowsTheErrorMode) {
  for (int mode = 0; mode <= 4; ++mode) {
    TestTop proc;
    proc.SetPosition("main.d", 12, "process");
    callBuiltin(proc, "ArCreate*1", {intValue(0)});
    callBuiltin(proc, "ArCreate*1", {intValue(0)});
    proc.SetErrorMode(mode);
    const auto r = callBuiltin(proc, "ArSize*1", {intValue(7)});
    if (mode >= 3) {
      EXPECT_EQ(r.code, 1);
      EXPECT_EQ(proc.Message(), "ArSize*1: illegal array handle: 7");
    } else {
      EXPECT_EQ(r.code, 0);
      EXPECT_EQ(r.value.ToInt(), -1);
      EXPECT_EQ(proc.Message(), "illegal array handle: 7");
    }
    EXPECT_TRUE(proc.written.empty());
  }
}

TEST(Dispatch, OnErrorSetsTheModeAndAnswersThePrevious) {
  TestTop proc;
  EXPECT_EQ(proc.ErrorMode(), 3);
  EXPECT_EQ(callBuiltin(proc, "OnError*1", {intValue(0)}).value.ToInt(), 3);
  EXPECT_EQ(callBuiltin(proc, "OnError*1", {intValue(0x102)}).value.ToInt(), 0);
  EXPECT_EQ(proc.ErrorMode(), 2);  // the low 8 bits
}

// An extension class's report in each error mode, while its own built-in runs.
TEST(Dispatch, ReportBuiltinErrorByMode) {
  struct Case {
    int mode;
    int code;
    std::vector<std::string> written;
    std::vector<int> dumps;
    const char* message;
  };
  const std::string line = "main.d[12] process(): midFail*1: bad value 5";
  const Case cases[] = {
      {0, 0, {}, {}, "bad value 5"},
      {1, 0, {line}, {}, "bad value 5"},
      {2, 0, {line}, {7}, "bad value 5"},
      {3, 1, {}, {}, "midFail*1: bad value 5"},
  };
  for (const Case& c : cases) {
    TestTop proc;
    proc.SetPosition("main.d", 12, "process");
    proc.SetErrorMode(c.mode);
    const auto r = callBuiltin(proc, "midFail*1", {intValue(5)});
    EXPECT_EQ(r.code, c.code) << "mode " << c.mode;
    if (c.code == 0) {
      EXPECT_EQ(r.value.ToInt(), -1);
    }
    EXPECT_EQ(proc.written, c.written) << "mode " << c.mode;
    EXPECT_EQ(proc.dumps, c.dumps) << "mode " << c.mode;
    EXPECT_EQ(proc.Message(), c.message);
  }
}

TEST(Dispatch, ReportBuiltinErrorByRunningId) {
  struct Case {
    int running;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {0, {"lost 1"}},                                        // no built-in runs: the bare message
      {0x100102, {"?\?\?[] ?\?\?(): midFail*1: lost 1"}},           // one of the class's own
      {0x100005, {}},                                         // a base class's built-in
      {0x100100, {}},                                         // the base itself
      {0x100301, {"?\?\?[] ?\?\?(): lost 1"}},                      // a later class's: no name to give
  };
  for (const Case& c : cases) {
    TestTop proc;
    proc.SetErrorMode(1);
    proc.SetRunningBuiltin(c.running);
    proc.ReportBuiltinErrorText(Middle::kBase, Middle::Builtins(), "lost 1");
    EXPECT_EQ(proc.written, c.written) << std::hex << c.running;
    EXPECT_EQ(proc.Message(), "lost 1");
  }
}

TEST(Dispatch, PositionTextNamesSourceLineAndFunction) {
  TestTop proc;
  EXPECT_EQ(proc.FormatPosition(), "?\?\?[] ?\?\?(): ");
  proc.SetPosition("lib.d", 0, "init");
  EXPECT_EQ(proc.FormatPosition(), "lib.d[0] init(): ");
  proc.SetPosition("lib.d", -1, "init");
  EXPECT_EQ(proc.FormatPosition(), "lib.d[] init(): ");
}

TEST(Dispatch, VirtualMachineMessagesCarryThePosition) {
  TestTop proc;
  proc.SetPosition("a.d", 3, "f");
  proc.ReportBadValue(VT_EMPTY);
  EXPECT_EQ(proc.Message(), "a.d[3] f(): uninitialized variable");
  proc.ReportBadValue(VT_DISPATCH);
  EXPECT_EQ(proc.Message(), "a.d[3] f(): wrong variant on stack: 9");
  proc.ReportMissingLabel("&00000012");
  EXPECT_EQ(proc.Message(), "a.d[3] f(): label '&00000012' is not found");
}

}  // namespace

namespace {

// A host's call of a built-in by name: outputs come back in place, failures
// give nothing, and the value stack and variables stay as they were.
TEST(Dispatch, HostCallsABuiltinByName) {
  TestTop proc;
  proc.SetVariable("kept", intValue(7));
  proc.PushValue(intValue(99));  // an operand of the caller's
  const auto variables = proc.Variables().size();

  std::vector<kwxProc::BuiltinArgument> add = {{intValue(2)}, {intValue(40)}};
  EXPECT_EQ(proc.CallBuiltinWith("topAdd*2", add)->ToInt(), 42);

  std::vector<kwxProc::BuiltinArgument> split = {{script_test::realValue(2.75)}, {kwxVariant(), true}};
  EXPECT_DOUBLE_EQ(proc.CallBuiltinWith("modf*2", split)->ToDouble(), 0.75);
  EXPECT_DOUBLE_EQ(split[1].value.ToDouble(), 2.0);

  struct Failing {
    const char* name;
    std::vector<kwxVariant> args;
  };
  const Failing failing[] = {
      {"noSuch*0", {}},
      {"topAdd*2", {textValue(u"x"), intValue(1)}},  // a wrong argument type throws
      {"modf*2", {intValue(1), intValue(2)}},          // a plain value where a variable belongs
  };
  for (const Failing& f : failing) {
    std::vector<kwxProc::BuiltinArgument> arguments;
    for (const kwxVariant& value : f.args) arguments.push_back({value});
    EXPECT_FALSE(proc.CallBuiltinWith(f.name, arguments).has_value()) << f.name;
    EXPECT_FALSE(proc.Message().empty());
  }
  ASSERT_EQ(proc.ValueStack().Count(), 1);
  EXPECT_EQ(proc.ValueStack().Top().value.ToInt(), 99);
  EXPECT_EQ(proc.Variables().size(), variables);
  EXPECT_EQ(proc.VariableValue("kept")->ToInt(), 7);
}

}  // namespace
