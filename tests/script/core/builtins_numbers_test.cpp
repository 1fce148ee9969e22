// Number built-ins: rounding, the library functions, the narrowing
// conversions, MulDiv and the pseudo-random numbers; and the control
// built-ins that read values' types and the program.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/win/files.h"
#include "script/core/interpreter.h"
#include "test_proc.h"

namespace builtins_numbers_test {

// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;


// Checks the number built-ins through one table of calls and expected texts, then the points a
// table cannot show: exact stored types, the random sequence and the built-ins that act on the
// interpreter itself. Outcomes name the type, so "i2 2" and "int 2" differ, and a failing call
// gives "fails: " with its message. The last test compiles a script from within a running one and
// then checks that the running program is still loaded.
TEST(NumberBuiltins, Table) {
  TestProc proc;
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string expected;
  };
  // Two ways of converting are told apart. "int" and "real" are lenient: they read the number at
  // the start of a text, so " 42abc" gives 42, and "int" truncates. "int1", "int2" and "real4"
  // round and fail on what does not fit: -127.6 becomes -128, while 128 and the text "12x" raise
  // an exception. "MulDiv" reports a zero divisor or a result beyond 32 bits as -1. "TypeOf" gives
  // 0 for empty, 1 for a text, 2 for an integer and 3 for a real.
  const std::vector<Case> cases = {
      {"floor*1", {realValue(-2.5)}, "int -3"},
      {"ceil*1", {realValue(-2.5)}, "int -2"},
      {"floor*1", {realValue(3e9)}, "int -2147483648"},  // outside 32 bits
      {"int*1", {realValue(-2.5)}, "int -2"},
      {"int*1", {textValue(u" 42abc")}, "int 42"},
      {"int*1", {kwxVariant()}, "int 0"},
      {"real*1", {textValue(u"2.5e3x")}, "real 2500"},
      {"real*1", {num(7)}, "real 7"},
      {"sqrt*1", {num(16)}, "real 4"},
      {"fabs*1", {realValue(-1.5)}, "real 1.5"},
      {"atan2*2", {num(1), num(0)}, "real 1.5708"},
      {"atan2*2", {num(0), num(-1)}, "real 3.14159"},
      {"fmod*2", {realValue(-7), realValue(3)}, "real -1"},
      {"pow*2", {num(2), num(10)}, "real 1024"},
      {"deg2rad*1", {num(180)}, "real 3.14159"},
      {"rad2deg*1", {realValue(3.141592653589793)}, "real 180"},
      {"log*1", {num(-1)}, "real -nan"},
      {"MulDiv*3", {num(10), num(3), num(4)}, "int 8"},     // 7.5 rounds away from zero
      {"MulDiv*3", {num(-10), num(3), num(4)}, "int -8"},
      {"MulDiv*3", {num(10), num(3), num(-4)}, "int -8"},
      {"MulDiv*3", {num(7), num(1), num(3)}, "int 2"},
      {"MulDiv*3", {num(1), num(1), num(0)}, "int -1"},
      {"MulDiv*3", {num(2000000000), num(2000000000), num(1)}, "int -1"},
      {"MulDiv*3", {num(2000000000), num(2000000000), num(2000000000)}, "int 2000000000"},  // a 64-bit intermediate
      {"int2*1", {realValue(2.5)}, "i2 2"},                   // ties to even
      {"int2*1", {realValue(3.5)}, "i2 4"},
      {"int2*1", {num(-32768)}, "i2 -32768"},
      {"int2*1", {textValue(u" 12 ")}, "i2 12"},
      {"int1*1", {realValue(-127.6)}, "i1 -128"},
      {"real4*1", {num(3)}, "r4 3"},
      {"real4*1", {kwxVariant()}, "r4 0"},
      {"int2*1", {num(32768)}, "fails: int2*1: exception"},
      {"int1*1", {realValue(128)}, "fails: int1*1: exception"},
      {"int1*1", {textValue(u"12x")}, "fails: int1*1: exception"},
      {"real4*1", {realValue(1e39)}, "fails: real4*1: exception"},
      {"TypeOf*1", {num(1)}, "int 2"},
      {"TypeOf*1", {realValue(1)}, "int 3"},
      {"TypeOf*1", {textValue(u"1")}, "int 1"},
      {"TypeOf*1", {kwxVariant()}, "int 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(proc, c.name, c.args), c.expected) << c.name;
}

TEST(NumberBuiltins, NarrowValuesKeepTheirTypes) {
  TestProc proc;
  auto v = callBuiltin(proc, "real4*1", {realValue(0.1)}).value;
  EXPECT_EQ(v.Type(), VT_R4);
  // The value must have passed through 32 bits: 0.1f widened is not equal to 0.1.
  EXPECT_EQ(v.ToDouble(), static_cast<double>(0.1f));
  // TypeOf does not tell the widths apart, 3 standing for either real and 2 for either integer.
  // SizeOf does.
  EXPECT_EQ(outcomeOf(proc, "TypeOf*1", {v}), "int 3");
  EXPECT_EQ(outcomeOf(proc, "SizeOf*1", {v}), "int 4");
  v = callBuiltin(proc, "int2*1", {num(-2)}).value;
  EXPECT_EQ(outcomeOf(proc, "SizeOf*1", {v}), "int 2");
  EXPECT_EQ(outcomeOf(proc, "TypeOf*1", {v}), "int 2");
}

TEST(NumberBuiltins, RandomNumbersFollowOneUnseededSequence) {
  // If each interpreter had its own generator, the second would begin with the first one's opening
  // number, which is already in the set. The last check relies on that.
  TestProc first, second;
  std::set<double> seen;
  for (int k = 0; k < 1000; ++k) {
    const double a = callBuiltin(first, "random*0").value.ToDouble();
    ASSERT_GE(a, 0.0);
    ASSERT_LE(a, 1.0);
    // The values are k / 32767 with k from 0 to 32767, so both 0 and 1 can occur and multiplying
    // back must give a whole number.
    const double scaled = a * 32767;
    ASSERT_EQ(scaled, std::round(scaled)) << "a multiple of 1/32767";
    seen.insert(a);
  }
  // Of 1000 draws from 32768 values about 15 repeat by chance, so 900 leaves ample room while a
  // stuck or short sequence still fails.
  EXPECT_GT(seen.size(), 900u);
  // The generator belongs to the process, not to an interpreter.
  EXPECT_EQ(seen.count(callBuiltin(second, "random*0").value.ToDouble()), 0u);
}

TEST(ControlBuiltins, ErrorModeExitAndProgram) {
  TestProc proc;
  // OnError returns the mode it replaces: 3 on a new interpreter, then the 0 set here.
  EXPECT_EQ(outcomeOf(proc, "OnError*1", {num(0)}), "int 3");
  // Of 0x102 only the 2 is kept, as ErrorMode() shows next.
  EXPECT_EQ(outcomeOf(proc, "OnError*1", {num(0x102)}), "int 0");
  EXPECT_EQ(proc.ErrorMode(), 2);
  const auto exit = callBuiltin(proc, "exit*1", {num(5)});
  // exit does not return 0 like a normal call: the code -2 ends the script, and its argument
  // travels as the value.
  EXPECT_EQ(exit.code, -2);
  EXPECT_EQ(exit.value.ToInt(), 5);
  EXPECT_EQ(outcomeOf(proc, "EmptyValue*0"), "empty");
  EXPECT_EQ(outcomeOf(proc, "puts*1", {textValue(u"hello")}), "int 0");
  EXPECT_EQ(proc.written.back(), "hello");
  EXPECT_EQ(outcomeOf(proc, "__ShowTestResult*0"), "int 0");
  // rfind with position 0 tests for a prefix. The amounts depend on the machine, so only the fixed
  // words around them are compared.
  EXPECT_EQ(proc.written.back().rfind("Available Phys = ", 0), 0u) << proc.written.back();
  EXPECT_NE(proc.written.back().find(" MB   Virt = "), std::string::npos);
  // The folder comes with a closing backslash, so a script can append a file name directly.
  EXPECT_EQ(outcomeOf(proc, "GetStartPath*0"), "text " + platform::win::programFolder().string() + "\\");
  proc.SetModuleName("job.d");
  EXPECT_EQ(outcomeOf(proc, "GetModuleName*0"), "text job.d");
  EXPECT_EQ(outcomeOf(proc, "FindNativeCall*1", {textValue(u"StrReplace*3")}), "int 1048592");
  // An unknown name gives -1 and is not an error.
  EXPECT_EQ(outcomeOf(proc, "FindCall*1", {textValue(u"nothing*0")}), "int -1");
}

}  // namespace builtins_numbers_test

namespace builtins_numbers_test {

// CompileScript(name, message) through a script, so the caller's program is
// loaded while the other interpreter compiles.
TEST(ControlBuiltins, CompileScriptUsesASecondInterpreter) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("kw_compile_script_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "lib");
  std::ofstream(root / "lib" / "shared.dh") << "global shared() { return 1; }\n";
  // The included file lies in "lib", not beside the script, so this compiles only if the second
  // interpreter also searches the caller's script folder.
  std::ofstream(root / "good.d") << "include <shared.dh>\nglobal main() { return shared(); }\n";

  TestProc proc;
  proc.SetScriptFolder((root / "lib").string());
  // The assembled program has two functions. run*1 pops its argument into name and passes name and
  // message on to CompileScript; answer*0 is there only to be called afterwards, as proof that the
  // program is still loaded.
  ASSERT_EQ(proc.Assemble(":run*1\n# 1 run*1 t.d\npop name\npush name\npush message\ncall CompileScript*2\n"
                          "return\n:answer*0\npush 42\nreturn\n"),
            0);
  const auto compile = [&](const std::string& name) {
    proc.PushValue(textValue(std::u16string(name.begin(), name.end())));
    kwxVariant result;
    EXPECT_EQ(proc.RunFunction("run*1", 0, &result), 0) << proc.Message();
    // The message is read as "run*1|message", function and variable joined by a bar, because it
    // belongs to run*1.
    return std::to_string(result.ToInt()) + " " + proc.VariableValue("run*1|message")->ToCString();
  };
  // The first 17 characters are "0 compile good.d ", result included. What follows in the message
  // is not compared.
  EXPECT_EQ(compile((root / "good.d").string()).substr(0, 17), "0 compile good.d ");
  // Compiling also leaves its output beside the source, with the extension ".da".
  EXPECT_TRUE(fs::exists(root / "good.da"));
  kwxVariant answer;
  EXPECT_EQ(proc.RunFunction("answer*0", 0, &answer), 0) << "the caller's program stays";
  EXPECT_EQ(answer.ToInt(), 42);

  // Three names of 200 characters make a path of over 600, enough to overfill the message, while
  // each one stays below the usual limit of 255 for a single name.
  const std::string missing = (root / std::string(200, 'x') / std::string(200, 'y') / std::string(200, 'z')).string();
  const std::string outcome = compile(missing + ".d");
  EXPECT_EQ(outcome.substr(0, 19), "1 cannot read file ");
  // The 2 counts the result digit and the blank that compile puts before the message.
  EXPECT_EQ(outcome.size(), 2 + 511u);  // the message is cut to 511 bytes
  fs::remove_all(root);
}

}  // namespace builtins_numbers_test
