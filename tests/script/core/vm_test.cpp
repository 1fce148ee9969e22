// The virtual machine: the value rules of every operation for every pair of
// operand types, the truth tests of the jumps, calls (dynamic, built-in,
// nested runs, references into built-ins), returns, stepping and the state
// dump. Programs that need values a script cannot write (object references,
// narrow integers, NaN) get them from the host as global variables.

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace {

using script_test::describe;
using script_test::intValue;
using script_test::realValue;
using script_test::Recording;
using script_test::TestProc;
using script_test::textValue;

kwxVariant objectValue(std::uint32_t handle) {
  kwxVariant v;
  v.InitObject(handle);
  return v;
}

kwxVariant narrowValue(std::int32_t value, std::uint16_t type) {
  kwxVariant v;
  v.InitInt(value, type);
  return v;
}

constexpr const char* kPosition = "t.d[1] f*0(): ";

// Runs f*0 of the text three ways (a first run that resolves names, a second
// that takes the fused fast paths, and one record per Step) with the globals
// l and r set, and answers "int 5" style results or the message after the
// position text. All three must agree.
std::string run(const std::string& body, const kwxVariant& l, const kwxVariant& r) {
  std::string outcomes[3];
  for (int mode = 0; mode < 3; ++mode) {
    TestProc proc;
    EXPECT_EQ(proc.Assemble(":f*0\n# 1 f*0 t.d\n" + body), 0) << proc.Message();
    proc.SetVariable("l", l);
    proc.SetVariable("r", r);
    kwxVariant result;
    int code = 0;
    for (int round = 0; round < (mode == 1 ? 2 : 1); ++round)
      code = mode == 2 ? proc.CallStepping(result, "f*0") : proc.CallFunctionByName(result, "f*0");
    if (code == -2) {
      outcomes[mode] = describe(result);
    } else {
      const std::string& message = proc.Message();
      outcomes[mode] = message.starts_with(kPosition) ? message.substr(std::string(kPosition).size()) : message;
    }
  }
  EXPECT_EQ(outcomes[0], outcomes[1]) << body << " (fused)";
  EXPECT_EQ(outcomes[0], outcomes[2]) << body << " (stepped)";
  return outcomes[0];
}

std::string binary(const kwxVariant& l, const char* op, const kwxVariant& r) {
  return run(std::string("push l\npush r\n") + op + "\nreturn\n", l, r);
}

TEST(Machine, ValueRulesOfTheOperations) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    kwxVariant l;
    const char* op;
    kwxVariant r;
    const char* expected;
  };
  const Case cases[] = {
      // Integers: 32-bit wrap-around, division always real, remainder with
      // the sign of the left operand.
      {intValue(7), "div", intValue(2), "real 3.5"},
      {intValue(6), "div", intValue(3), "real 2"},
      {intValue(7), "mod", intValue(2), "int 1"},
      {intValue(-7), "mod", intValue(2), "int -1"},
      {intValue(7), "mod", intValue(-2), "int 1"},
      {intValue(std::numeric_limits<std::int32_t>::min()), "mod", intValue(-1), "int 0"},
      {intValue(2147483647), "add", intValue(1), "int -2147483648"},
      {intValue(std::numeric_limits<std::int32_t>::min()), "sub", intValue(1), "int 2147483647"},
      {intValue(65536), "mul", intValue(65536), "int 0"},
      {intValue(3), "gt", intValue(2), "int 1"},
      {intValue(3), "le", intValue(2), "int 0"},
      {intValue(-1), "lt", intValue(0), "int 1"},
      {intValue(4), "ge", intValue(4), "int 1"},
      {intValue(4), "neq", intValue(4), "int 0"},
      // Integer with real computes in reals.
      {intValue(1), "add", realValue(0.5), "real 1.5"},
      {realValue(0.5), "sub", intValue(1), "real -0.5"},
      {realValue(7.5), "mod", intValue(2), "real 1.5"},
      {realValue(-7.5), "mod", intValue(2), "real -1.5"},
      {intValue(3), "lt", realValue(3.5), "int 1"},
      {realValue(2.0), "eq", intValue(2), "int 1"},
      {realValue(nan), "eq", realValue(nan), "int 0"},
      {realValue(nan), "neq", realValue(nan), "int 1"},
      {realValue(nan), "lt", intValue(1), "int 0"},
      // Texts.
      {textValue(u"ab"), "add", textValue(u"cd"), "text abcd"},
      {textValue(u"a"), "add", intValue(1), "text a1"},
      {textValue(u"a"), "add", intValue(-2147483647 - 1), "text a-2147483648"},
      {textValue(u"a"), "add", realValue(2.5), "text a2.5"},
      {textValue(u"a"), "add", realValue(1234567.0), "text a1.23457e+006"},
      {textValue(u"ab"), "lt", textValue(u"abc"), "int 1"},
      {textValue(u"b"), "gt", textValue(u"abc"), "int 1"},
      {textValue(u""), "lt", textValue(u"a"), "int 1"},
      {textValue(u"ab"), "eq", textValue(u"ab"), "int 1"},
      {textValue(u"ab"), "neq", textValue(u"aB"), "int 1"},
      {textValue(u"\uFFFF"), "gt", textValue(u"a"), "int 1"},  // units compare unsigned
      // Cast errors print integers unsigned, reals with six decimals.
      {intValue(1), "add", textValue(u"a"), "type cast error: 1 + 'a'"},
      {intValue(-1), "sub", textValue(u"a"), "type cast error: 4294967295 - 'a'"},
      {realValue(1.5), "mul", textValue(u"a"), "type cast error: 1.500000 * 'a'"},
      {textValue(u"a"), "sub", textValue(u"b"), "type cast error: 'a' - 'b'"},
      {textValue(u"a"), "lt", intValue(1), "type cast error: 'a' < 1"},
      {textValue(u"a"), "div", intValue(0), "type cast error: 'a' / 0"},
      {textValue(u"a"), "mod", realValue(2), "type cast error: 'a' % 2.000000"},
      {textValue(u"a"), "eq", realValue(2), "type cast error: 'a' == 2.000000"},
      // Division by zero.
      {intValue(1), "div", intValue(0), "devide by zero: 1 / 0"},
      {realValue(1.0), "div", intValue(0), "devide by zero: 1.000000 / 0"},
      {intValue(1), "div", realValue(-0.0), "devide by zero: 1 / 0"},
      {intValue(-1), "mod", intValue(0), "devide by zero: 4294967295 / 0"},
      {realValue(2.5), "mod", realValue(0.0), "devide by zero: 2.500000 / 0"},
      // Object references: only "int eq object" tests for null.
      {intValue(0), "eq", objectValue(0), "int 1"},
      {intValue(5), "eq", objectValue(0), "int 1"},
      {intValue(0), "eq", objectValue(7), "int 0"},
      {objectValue(0), "eq", intValue(0), "wrong variant on stack: 9"},
      {intValue(0), "neq", objectValue(0), "wrong variant on stack: 9"},
      {textValue(u"a"), "eq", objectValue(0), "wrong variant on stack: 9"},
      {objectValue(1), "add", objectValue(1), "wrong variant on stack: 9"},
      // Empty operands and the narrow types of automation.
      {kwxVariant(), "add", intValue(1), "uninitialized variable"},
      {intValue(1), "add", kwxVariant(), "uninitialized variable"},
      {objectValue(1), "lt", kwxVariant(), "uninitialized variable"},
      {narrowValue(5, VT_I2), "add", intValue(1), "wrong variant on stack: 2"},
      {intValue(1), "mul", narrowValue(5, VT_UI1), "wrong variant on stack: 17"},
      // Bit operations take integers only; and/or take any truth.
      {intValue(6), "bitand", intValue(3), "int 2"},
      {intValue(6), "bitor", intValue(3), "int 7"},
      {intValue(6), "bitxor", intValue(3), "int 5"},
      {intValue(-1), "bitand", intValue(0x0F), "int 15"},
      {textValue(u"a"), "bitand", intValue(1), "wrong variant on stack: 8"},
      {intValue(1), "bitor", realValue(1), "wrong variant on stack: 5"},
      {kwxVariant(), "bitxor", intValue(1), "uninitialized variable"},
      {textValue(u"0"), "and", realValue(2.5), "int 1"},
      {objectValue(3), "and", intValue(1), "int 0"},
      {kwxVariant(), "or", intValue(0), "int 0"},
      {textValue(u""), "or", realValue(nan), "int 1"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(binary(c.l, c.op, c.r), c.expected) << describe(c.l) << " " << c.op << " " << describe(c.r);
}

TEST(Machine, TruthTestsOfTheJumps) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    kwxVariant value;
    const char* jumpTest;  // "1" true, "0" false, else the failure of goif and goifn
    const char* peekTest;  // the same for gosif and gosifn
  };
  const Case cases[] = {
      {intValue(0), "0", "0"},
      {intValue(5), "1", "1"},
      {realValue(0.0), "0", "0"},
      {realValue(-0.0), "0", "0"},
      {realValue(nan), "1", "1"},
      {textValue(u""), "0", "0"},
      {textValue(u"0"), "1", "1"},
      {objectValue(0), "0", "wrong variant on stack: 9"},
      {objectValue(4), "1", "wrong variant on stack: 9"},
      {kwxVariant(), "uninitialized variable", "uninitialized variable"},
      {narrowValue(1, VT_I2), "wrong variant on stack: 2", "wrong variant on stack: 2"},
  };
  for (const Case& c : cases) {
    const auto test = [&](const char* jump) {
      return run(std::string("push l\n") + jump + " &1\npush 0\nreturn\n:&1\npush 1\nreturn\n", c.value, intValue(0));
    };
    const auto expect = [](const char* truth, bool whenTrue) -> std::string {
      if (std::string(truth) == "1") return whenTrue ? "int 1" : "int 0";
      if (std::string(truth) == "0") return whenTrue ? "int 0" : "int 1";
      return truth;
    };
    EXPECT_EQ(test("goif"), expect(c.jumpTest, true)) << describe(c.value);
    EXPECT_EQ(test("goifn"), expect(c.jumpTest, false)) << describe(c.value);
    EXPECT_EQ(test("gosif"), expect(c.peekTest, true)) << describe(c.value);
    EXPECT_EQ(test("gosifn"), expect(c.peekTest, false)) << describe(c.value);
  }
}

TEST(Machine, FusedRunsGiveTheSameResultsAsSingleRecords) {
  // Assignments, conditions and updates in the shapes the translator writes,
  // over operands that take and that miss the fast paths.
  const std::string body =
      "push l\npush r\nadd\npop a\n"             // a = l + r
      "push a\npush r\nlt\ngoifn &2\n"           // if (a < r)
      "push 1\npop b\ngoto &3\n"
      ":&2\npush 2\npop b\n:&3\n"
      "push a\npush 3\nmod\npop c\n"             // c = a % 3
      "push c\npush b\nmul\npush l\nadd\n"       // c * b + l
      "push a\npush r\nsub\nadd\n"               // + (a - r)
      "return\n";
  struct Case {
    kwxVariant l, r;
    const char* expected;
  };
  const Case cases[] = {
      {intValue(5), intValue(9), "int 14"},       // a 14, b 2, c 2: 4 + 5 + 5
      {intValue(-7), intValue(2), "int -16"},     // a -5, b 1, c -2: -2 - 7 - 7
      {realValue(1.5), intValue(2), "real 4"},    // a 3.5, b 2, c 0.5: 1 + 1.5 + 1.5
      {intValue(2147483647), intValue(1), "int -4"},  // wraps: a -2^31, c -2, a - r 2^31 - 1
      {textValue(u"x"), intValue(1), "type cast error: 'x1' < 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(body, c.l, c.r), c.expected) << describe(c.l) << ", " << describe(c.r);
}

TEST(Machine, ARunOfTwoOperationsMissesItsFastPathLikeSingleRecords) {
  // l % (r - l): the second operation takes the first one's result as its
  // divisor, so a zero or negative divisor and operands of other types must
  // leave the run to the single records.
  const std::string body = "push l\npush r\npush l\nsub\nmod\nreturn\n";
  struct Case {
    kwxVariant l, r;
    const char* expected;
  };
  const Case cases[] = {
      {intValue(7), intValue(10), "int 1"},
      {intValue(-7), intValue(-3), "int -3"},
      {intValue(7), intValue(4), "int 1"},  // 7 % -3
      {intValue(7), intValue(7), "devide by zero: 7 / 0"},
      {intValue(7), realValue(9.5), "real 2"},
      {textValue(u"7"), intValue(10), "type cast error: 10 - '7'"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(body, c.l, c.r), c.expected) << describe(c.l) << ", " << describe(c.r);
}

TEST(Machine, AResultPassedToTheNextRunGivesWhatSingleRecordsGive) {
  // a = (l * 2 + 1) % r; return a - (l - r) + 3: each run leaves an integer
  // for the next one, which takes it without reading the stack unless its
  // own operand misses the fast path; it must then read the stack as ever.
  const std::string body =
      "push l\npush 2\nmul\npush 1\nadd\npush r\nmod\npop a\n"
      "push a\npush l\npush r\nsub\nsub\npush 3\nadd\nreturn\n";
  struct Case {
    kwxVariant l, r;
    const char* expected;
  };
  const Case cases[] = {
      {intValue(5), intValue(4), "int 5"},
      {intValue(1073741824), intValue(7), "int -1073741815"},  // 2l wraps to -2^31
      {intValue(5), intValue(-4), "int -3"},                   // 11 % -4 takes the slow path
      {intValue(5), intValue(0), "devide by zero: 11 / 0"},
      {intValue(5), realValue(2.5), "real 1.5"},
      {intValue(5), textValue(u"x"), "type cast error: 11 % 'x'"},
      {textValue(u"x"), intValue(4), "type cast error: 'x' * 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(body, c.l, c.r), c.expected) << describe(c.l) << ", " << describe(c.r);

  // for (i = 0; i < 3; i += 1) s = s + (i * l + 1) % r: the first round
  // runs record by record and leaves other values in the stack's slots than
  // the later rounds, which take the fast paths, hand the results on, and
  // must still leave the right one for a divisor that misses.
  const std::string loop =
      "push 0\npop s\npush 0\npop i\n"
      ":&1\n# 2 f*0 t.d\npush i\npush 3\nlt\ngoifn &2\n"
      "push i\npush l\nmul\npush 1\nadd\npush r\nmod\npop a\n"
      "push s\npush a\nadd\npop s\n"
      "push i\npush 1\nadd\npop i\ngoto &1\n"
      ":&2\n# 3 f*0 t.d\npush s\nreturn\n";
  const Case rounds[] = {
      {intValue(2), intValue(4), "int 5"},     // 1 + 3 + 1
      {intValue(2), intValue(-4), "int 5"},    // the same remainders by the slow path
      {intValue(2), realValue(2.5), "real 1.5"},  // 1 + 0.5 + 0
      {intValue(2), textValue(u"x"), "t.d[2] f*0(): type cast error: 1 % 'x'"},
  };
  for (const Case& c : rounds) EXPECT_EQ(run(loop, c.l, c.r), c.expected) << describe(c.l) << ", " << describe(c.r);
}

TEST(Machine, RunsWithAnIntegerLiteralGiveWhatSingleRecordsGive) {
  // a = l + 7; b = (a * 2 - 5) % 3; return b + (a - 4): every run's right
  // operand is an integer literal, which the run reads without looking at
  // its type; the left operands still decide the fast path.
  const std::string body =
      "push l\npush 7\nadd\npop a\n"
      "push a\npush 2\nmul\npush 5\nsub\npush 3\nmod\npop b\n"
      "push b\npush a\npush 4\nsub\nadd\nreturn\n";
  struct Case {
    kwxVariant l;
    const char* expected;
  };
  const Case cases[] = {
      {intValue(5), "int 9"},
      {intValue(2147483645), "int -2147483648"},  // a and 2a wrap
      {realValue(1.5), "real 4.5"},
      {textValue(u"x"), "type cast error: 'x7' * 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(body, c.l, intValue(0)), c.expected) << describe(c.l);
}

TEST(Machine, AppendingToATextInPlaceGivesWhatSingleRecordsGive) {
  // a = l; a = a + r; a = a + a: the second appends to a's own value, the
  // third appends a's own units; operands that do not append fall back to
  // the single records and fail as they do.
  const std::string body =
      "push l\npop a\npush a\npush r\nadd\npop a\npush a\npush a\nadd\npop a\npush a\nreturn\n";
  struct Case {
    kwxVariant l, r;
    const char* expected;
  };
  const Case cases[] = {
      {textValue(u"ab"), textValue(u"c"), "text abcabc"},
      {textValue(u""), textValue(u""), "text "},
      {textValue(u"x"), intValue(-12), "text x-12x-12"},
      {textValue(u"x"), realValue(1.5), "text x1.5x1.5"},
      {textValue(u"x"), kwxVariant(), "uninitialized variable"},
      {intValue(3), textValue(u"c"), "type cast error: 3 + 'c'"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(body, c.l, c.r), c.expected) << describe(c.l) << ", " << describe(c.r);
}

TEST(Machine, TextsBuiltOnTheStackGiveWhatSingleRecordsGive) {
  // a = l + r + r; return a + l + r: a text copied from a variable and
  // appended to, a text on the stack appended to and popped, and one
  // appended to and left on the stack; operands that do not append fall
  // back to the single records and fail as they do.
  const std::string body =
      "push l\npush r\nadd\npush r\nadd\npop a\npush a\npush l\nadd\npush r\nadd\nreturn\n";
  struct Case {
    kwxVariant l, r;
    const char* expected;
  };
  const Case cases[] = {
      {textValue(u"ab"), textValue(u"c"), "text abccabc"},
      {textValue(u""), textValue(u""), "text "},
      {textValue(u"x"), intValue(-12), "text x-12-12x-12"},
      {textValue(u"x"), realValue(1.5), "text x1.51.5x1.5"},
      {textValue(u"x"), kwxVariant(), "uninitialized variable"},
      {textValue(u"x"), narrowValue(5, VT_I2), "wrong variant on stack: 2"},
      {intValue(3), textValue(u"c"), "type cast error: 3 + 'c'"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(body, c.l, c.r), c.expected) << describe(c.l) << ", " << describe(c.r);
}

TEST(Machine, LoopStepsAndThreePushTermsGiveWhatSingleRecordsGive) {
  // s = 0; for (i = 0; i < 3; i += 1) { s = s + l * i; a = a + l; }; return
  // s, then a: the term of three pushes and the loop's step (its last
  // assignment and the jump back) run as one each once their names are
  // looked up; operands that miss the fast paths fall back to the single
  // records, in the first round or in a later one.
  const std::string loop =
      "push 0\npop s\npush r\npop a\npush 0\npop i\n"
      ":&1\n# 2 f*0 t.d\npush i\npush 3\nlt\ngoifn &2\n"
      "push s\npush l\npush i\nmul\nadd\npop s\n"
      "push i\npush 1\nadd\npop i\n"
      "push a\npush l\nadd\npop a\ngoto &1\n"
      ":&2\n# 3 f*0 t.d\n";
  struct Case {
    kwxVariant l, r;
    const char* sum;
    const char* appended;
  };
  const Case cases[] = {
      {intValue(5), intValue(1), "int 15", "int 16"},
      {intValue(1073741824), intValue(0), "int -1073741824", "int -1073741824"},  // wraps
      {realValue(0.5), intValue(0), "real 1.5", "real 1.5"},
      {textValue(u"b"), textValue(u"a"), "t.d[2] f*0(): type cast error: 'b' * 0",
       "t.d[2] f*0(): type cast error: 'b' * 0"},
      {intValue(2), textValue(u"a"), "int 6", "text a222"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run(loop + "push s\nreturn\n", c.l, c.r), c.sum) << describe(c.l) << ", " << describe(c.r);
    EXPECT_EQ(run(loop + "push a\nreturn\n", c.l, c.r), c.appended) << describe(c.l) << ", " << describe(c.r);
  }
}

TEST(Machine, AJumpToAMissingLabelFailsOnlyWhenTaken) {
  // A fused run looks its jump's label up before it runs as one; a label
  // that is missing must fail the jump when it is taken, and only then.
  const std::string conditional = "push l\npush r\nlt\ngoifn &9\npush 1\nreturn\n";
  const std::string step = "push l\npush 1\nadd\npop a\ngoto &9\n";
  struct Case {
    std::string body;
    int l;
    const char* expected;
  };
  const Case cases[] = {
      {conditional, 1, "int 1"},
      {conditional, 3, "label '&9' is not found"},
      {step, 1, "label '&9' is not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.body, intValue(c.l), intValue(2)), c.expected) << c.body;
}

TEST(Machine, AFailureAfterLabelsAndMarkersNamesTheLastMarkersLine) {
  // The machine passes the labels and markers after a statement (or after
  // the label a jump lands on) in one step, a short run of them at once; the
  // failure that follows must still name the line of the last marker
  // passed, wherever it stands among them and however many there are.
  const std::string fails = "push l\npush r\nsub\nreturn\n";
  const auto labels = [](int count, const char* prefix) {
    std::string text;
    for (int k = 0; k < count; ++k) text += std::string(":") + prefix + std::to_string(k) + "\n";
    return text;
  };
  struct Case {
    std::string body;
    const char* line;
  };
  const Case cases[] = {
      {"# 3 f*0 t.d\npush 1\npop x\n:a\n", "3"},
      {"push 1\npop x\n# 2 f*0 t.d\n", "2"},
      {"push 1\npop x\n# 2 f*0 t.d\n:a\n", "2"},
      {"push 1\npop x\n:a\n# 5 f*0 t.d\n:b\n", "5"},
      {"# 4 f*0 t.d\npush 1\npop x\n:a\n:b\n:c\n", "4"},
      {"push 1\npop x\n# 2 f*0 t.d\n:a\n# 3 f*0 t.d\n", "3"},
      {"push 1\npop x\n# 6 f*0 t.d\n:a\n:b\n", "6"},
      {"goto &1\n# 5 f*0 t.d\n:&1\n# 2 f*0 t.d\n# 4 f*0 t.d\n", "4"},
      {"push 1\npop x\n# 2 f*0 t.d\n" + labels(200, "a") + "# 7 f*0 t.d\n" + labels(100, "b"), "7"},
      {"push 1\npop x\n" + labels(130, "a") + "# 8 f*0 t.d\n", "8"},
      {"push 1\npop x\n" + labels(100, "a") + "# 9 f*0 t.d\n" + labels(100, "b") + "# a f*0 t.d\n", "10"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(run(c.body + fails, textValue(u"x"), intValue(1)),
              std::string("t.d[") + c.line + "] f*0(): type cast error: 'x' - 1")
        << c.body.substr(0, 60);
}

// A layer with built-ins that reach back into the machine.
class Host : public Recording<> {
 public:
  static constexpr int kBase = 0x100100;
  static std::span<const BuiltinRow<Host>> Builtins();

  void RegisterBuiltins() override {
    kwxProc::RegisterBuiltins();
    RegisterRows(kBase, Builtins());
  }
  int CallBuiltin(int id) override {
    const BuiltinRow<Host>* row = RowOf(id, kBase, Builtins());
    if (!row) return kwxProc::CallBuiltin(id);
    return RunRow(id, kBase, *row, true);
  }

 private:
  static const BuiltinRow<Host> kRows[];

  int SetRef() {
    PopVarRef().Assign(intValue(42));
    PushInt(0);
    return 0;
  }
  // A nested run on the same stacks.
  int CallBack() {
    const std::string name = PopText();
    kwxVariant result;
    const int code = CallFunctionByName(result, name);
    if (code != -2) throw kwxException("nested run failed");
    PushValue(result);
    return 0;
  }
  // Loads other code under the running program.
  int Reload() {
    Assemble(":other*0\n");
    PushInt(0);
    return 0;
  }
  // Loads longer code whose last record leads past its end.
  int ReloadOpen() {
    Assemble(":other*0\n# 1 other*0 t.d\npush 1\npush 2\npush 3\npop x\n");
    PushInt(0);
    return 0;
  }
  // Loads code that ends in a return just where the calling record was.
  int ReloadShort() {
    Assemble(":other*0\n# 1 other*0 t.d\nreturn\n");
    PushInt(0);
    return 0;
  }
};

constexpr BuiltinRow<Host> Host::kRows[] = {{"setRef*1", &Host::SetRef},
                                            {"callBack*1", &Host::CallBack},
                                            {"reload*0", &Host::Reload},
                                            {"reloadOpen*0", &Host::ReloadOpen},
                                            {"reloadShort*0", &Host::ReloadShort}};
std::span<const BuiltinRow<Host>> Host::Builtins() { return kRows; }

kwxVariant runHost(Host& proc, const std::string& text, const char* function = "main*0", int* code = nullptr) {
  EXPECT_EQ(proc.Assemble(text), 0) << proc.Message();
  kwxVariant result;
  const int answer = proc.CallFunctionByName(result, function);
  if (code) *code = answer;
  else EXPECT_EQ(answer, -2) << proc.Message();
  return result;
}

TEST(Machine, BuiltinsAssignThroughReferenceArguments) {
  Host proc;
  const kwxVariant result = runHost(proc,
                                    ":main*0\n# 1 main*0 t.d\n"
                                    "push 1\npop x\npush x\ncall setRef*1\nvoid\npush x\nreturn\n");
  EXPECT_EQ(describe(result), "int 42");
  int code;
  runHost(proc, ":main*0\n# 1 main*0 t.d\npush 1\ncall setRef*1\nreturn\n", "main*0", &code);
  EXPECT_GT(code, 0);
  EXPECT_EQ(proc.Message(), "t.d[1] main*0(): setRef*1: wrong argument reference");
}

TEST(Machine, ABuiltinMayRunAnotherFunctionOfTheSameProgram) {
  Host proc;
  const kwxVariant result = runHost(proc,
                                    ":inner*0\n# 1 inner*0 t.d\npush 5\nreturn\n"
                                    ":exiting*0\n# 2 exiting*0 t.d\npush 7\ncall exit*1\nreturn\n"
                                    ":main*0\n# 3 main*0 t.d\n"
                                    "push 100\npush \"inner*0\"\ncall callBack*1\nadd\n"
                                    "push \"exiting*0\"\ncall callBack*1\nadd\nreturn\n");
  EXPECT_EQ(describe(result), "int 112");
  EXPECT_TRUE(proc.CallStack().empty());
  EXPECT_TRUE(proc.ValueStack().IsEmpty());
  EXPECT_EQ(proc.CurrentLine(), -1);  // the host's position is restored at the end
}

TEST(Machine, CodeLoadedByABuiltinEndsTheRunCleanly) {
  Host proc;
  int code;
  runHost(proc, ":main*0\n# 1 main*0 t.d\ncall reload*0\npush 1\nreturn\n", "main*0", &code);
  // The records after the call are gone: the run fails instead of running
  // freed records.
  EXPECT_NE(code, -2);
  EXPECT_NE(code, 0);
}

TEST(Machine, CodeLoadedByABuiltinIsRunUpToItsEnd) {
  // The caller's code ends in a return, so no record of it leads past the
  // end; the new code does not: the run goes on there and fails at its end.
  Host proc;
  int code;
  runHost(proc, ":main*0\n# 1 main*0 t.d\ncall reloadOpen*0\npush 1\nreturn\n", "main*0", &code);
  EXPECT_EQ(code, static_cast<int>(std::string_view(":other*0\n# 1 other*0 t.d\npush 1\npush 2\npush 3\npop x\n").size()));
  EXPECT_TRUE(proc.Message().ends_with("(): program counter outside the code: 6")) << proc.Message();
  // The new code is closed, but the record after the call is past its end.
  runHost(proc, ":main*0\n# 1 main*0 t.d\ncall reloadShort*0\npush 1\nreturn\n", "main*0", &code);
  EXPECT_NE(code, -2);
  EXPECT_TRUE(proc.Message().ends_with("(): program counter outside the code: 3")) << proc.Message();
}

TEST(Machine, RunningPastTheEndOfTheCodeFails) {
  // Code that does not end in a return or a goto: the last statement, a
  // label after it, a jump to that label.
  const char* bodies[] = {
      "push 1\npop x\n",
      "push 1\npush 2\nadd\npop x\n",
      "push 1\npop x\n:end\n",
      "push 1\npush 2\nlt\ngoif &9\nreturn\n:&9\n",
  };
  const std::string size = std::to_string(std::string_view(":f*0\n# 1 f*0 t.d\n").size());
  for (const char* body : bodies) {
    const std::string records = std::to_string(std::count(body, body + std::strlen(body), '\n') + 2);
    EXPECT_EQ(run(body, intValue(0), intValue(0)), "program counter outside the code: " + records) << body;
  }
}

TEST(Machine, AReturnReachedByAJumpFailsAtTheReturn) {
  // The jump of a return statement returns at once once it has been seen
  // to land on the return; an empty stack must still fail on the return
  // record, as the return itself reports it.
  const std::string text = ":g*1\n# 1 g*1 t.d\npop x\npush x\ngoifn &1\npush 7\n:&1\ngoto __g\n:__g\nreturn\n";
  const int returnRecord = 9;
  for (const bool stepping : {false, true}) {
    SCOPED_TRACE(stepping ? "stepping" : "running");
    TestProc proc;
    ASSERT_EQ(proc.Assemble(text), 0);
    ASSERT_EQ(proc.Code()[returnRecord].opcode, kOpReturn);
    kwxVariant result;
    const auto call = [&](int x) {
      proc.PushInt(x);
      return stepping ? proc.CallStepping(result, "g*1") : proc.CallFunctionByName(result, "g*1");
    };
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(call(1), -2) << proc.Message();
      EXPECT_EQ(describe(result), "int 7");
      EXPECT_EQ(call(0), proc.Code()[returnRecord].textOffset) << round;
      EXPECT_EQ(proc.Message(), "t.d[1] g*1(): cannot return: stack is destroyed") << round;
      EXPECT_EQ(proc.Pc(), returnRecord) << round;
    }
  }
}

TEST(Machine, DynamicCalls) {
  struct Case {
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"push 0\npush \"ArCreate\"\ncall call*2\nreturn\n", "int 1"},
      {"push 0\npush \"ArCreate*1\"\ncall FindCall*1\ncall call*2\nreturn\n", "int 1"},
      {"push \"twice\"\ncall call*1\nreturn\n", "function 'call*1' is not found"},  // twice*0 is no function
      {"push 3\ncall call*1\nreturn\n", "function 'call*1' is not found"},  // record 3 is no entry
      {"push 2.5\ncall call*1\nreturn\n", "function 'call*1' is not found"},
      {"call call*1\nreturn\n", "function 'call*1' is not found"},
      {"call call*0\nreturn\n", "function 'call*0' is not found"},  // no dynamic call: a name
      {"push \"abc\"\npush \"StrLen\"\ncall call*2\nreturn\n", "int 3"},
      {"push 1\npush \"StrLen\"\ncall call*2\nreturn\n",
       "StrLen*1: wrong argument type - string expected"},
  };
  for (const Case& c : cases) {
    TestProc proc;
    ASSERT_EQ(proc.Assemble(std::string(":f*0\n# 1 f*0 t.d\n") + c.body + ":twice*1\npop a\npush a\npush a\nadd\nreturn\n"), 0);
    kwxVariant result;
    const int code = proc.CallFunctionByName(result, "f*0");
    const std::string outcome =
        code == -2 ? describe(result) : proc.Message().substr(std::string(kPosition).size());
    EXPECT_EQ(outcome, c.expected) << c.body;
  }
}

TEST(Machine, AFailedRunKeepsItsStacksAndTheNextRunWorks) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":bad*1\n# 2 bad*1 t.d\npop a\npush a\npush \"x\"\nsub\nreturn\n"
                          ":main*0\n# 1 main*0 t.d\npush 7\ncall bad*1\nreturn\n"
                          ":good*0\n# 3 good*0 t.d\npush 3\nreturn\n"),
            0);
  kwxVariant result;
  EXPECT_GT(proc.CallFunctionByName(result, "main*0"), 0);
  EXPECT_EQ(proc.Message(), "t.d[2] bad*1(): type cast error: 7 - 'x'");
  EXPECT_EQ(proc.dumps, std::vector<int>{7});
  EXPECT_EQ(proc.CallStack().size(), 2u);
  EXPECT_EQ(proc.ValueStack().Count(), 2);
  EXPECT_EQ(proc.CallFunctionByName(result, "good*0"), -2);
  EXPECT_EQ(describe(result), "int 3");
}

TEST(Machine, ReturnsWithoutValueOrFrame) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":f*0\n# 1 f*0 t.d\nreturn\npush 1\nreturn\n"), 0);
  proc.SetPc(2);
  EXPECT_EQ(proc.Step(), proc.Code()[2].textOffset);
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): cannot return: stack is destroyed");
  proc.SetPc(3);
  EXPECT_EQ(proc.Step(), 0);
  EXPECT_EQ(proc.Step(), proc.Code()[4].textOffset);
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): cannot return: call stack is destroyed");
}

TEST(Machine, EnteringWhatIsNoFunction) {
  TestProc proc;
  kwxVariant result;
  EXPECT_EQ(proc.CallFunction(result, 0), -1);
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): no code is loaded");
  ASSERT_EQ(proc.Assemble(":f*0\npush 1\nreturn\n"), 0);
  EXPECT_GT(proc.CallFunction(result, 1), 0);
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): no function entry at 1");
  EXPECT_TRUE(proc.CallStack().empty());
}

TEST(Machine, StepsRunOneRecordEach) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":f*1\n# 00010 f*1 t.d\npop a\n# 00011 f*1 t.d\npush a\npush 1\nadd\nreturn\n"), 0);
  proc.PushInt(4);
  proc.SetPc(-2);  // as a host's call does: the frame returns to native code
  EXPECT_EQ(proc.EnterFunction(proc.FindFunction("f*1")), 0);
  // Entering applied the markers and bound the parameter that open the
  // function: the first step runs the first body record.
  EXPECT_EQ(proc.Pc(), 4);
  EXPECT_EQ(proc.CurrentLine(), 17);
  const int expectedPcs[] = {5, 6, 7};
  for (const int pc : expectedPcs) {
    EXPECT_EQ(proc.Step(), 0);
    EXPECT_EQ(proc.Pc(), pc);
  }
  EXPECT_EQ(proc.ValueStack().Count(), 1);
  EXPECT_EQ(proc.Step(), -2);
  EXPECT_EQ(proc.Pc(), -2);
  EXPECT_EQ(proc.CurrentLine(), -1);
  // A step after the run ended has nothing to run.
  EXPECT_EQ(proc.Step(), static_cast<int>(std::string_view(":f*1\n# 00010 f*1 t.d\npop a\n# 00011 f*1 t.d\npush a\npush 1\nadd\nreturn\n").size()));
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): program counter outside the code: -2");
}

TEST(Machine, VariablesResolveFunctionThenSourceThenGlobal) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(". x 1\n. t.d|y 2\n"
                          ":f*0\n# 1 f*0 t.d\n"
                          "push 10\npop x\n"   // the global
                          "push 20\npop y\n"   // the source's
                          "push 30\npop z\n"   // a new local
                          "push 0\nreturn\n"),
            0);
  kwxVariant result;
  ASSERT_EQ(proc.CallFunctionByName(result, "f*0"), -2) << proc.Message();
  EXPECT_EQ(proc.VariableValue("x")->ToInt(), 10);
  EXPECT_EQ(proc.VariableValue("t.d|y")->ToInt(), 20);
  EXPECT_EQ(proc.VariableValue("f*0|z")->ToInt(), 30);
  EXPECT_EQ(proc.FindVariable("f*0|x"), -1);
}

TEST(Machine, CodeOutsideEveryFunctionHasNoLocals) {
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":f*0\npush q\nreturn\n"), 0);
  kwxVariant result;
  EXPECT_GT(proc.CallFunctionByName(result, "f*0"), 0);
  EXPECT_EQ(proc.Message(), "?\?\?[] ?\?\?(): variable 'q' is not found");
}

TEST(Machine, EmptyStartOption) {
  TestProc proc;
  proc.SetEmptyStart(false);
  ASSERT_EQ(proc.Assemble(":f*0\n# 1 f*0 t.d\npush never\npush 1\nadd\nreturn\n"), 0);
  kwxVariant result;
  ASSERT_EQ(proc.CallFunctionByName(result, "f*0"), -2) << proc.Message();
  EXPECT_EQ(describe(result), "int 1");
}

TEST(Machine, EachCallBindsItsParameterAnew) {
  // The same parameter as an alias, then with a value of its own, then as an
  // alias again: g 3 -> 4, inc(10) gives 11 and leaves g alone, g -> 5.
  Recording<> proc;
  ASSERT_EQ(proc.Assemble(". g 3\n"
                          ":inc*1\n# 1 inc*1 t.d\npop v\npush v\npush 1\nadd\npop v\npush v\nreturn\n"
                          ":main*0\n# 2 main*0 t.d\npush g\ncall inc*1\nvoid\npush 10\ncall inc*1\npop r\n"
                          "push g\ncall inc*1\nvoid\npush g\npush r\nadd\nreturn\n"),
            0);
  kwxVariant result;
  ASSERT_EQ(proc.CallFunctionByName(result, "main*0"), -2) << proc.Message();
  EXPECT_EQ(describe(result), "int 16");
  EXPECT_EQ(describe(*proc.VariableValue("g")), "int 5");
}

TEST(Machine, ACallMadeAgainEntersAndFailsAsTheFirstTime) {
  // h*0 passes on what the host pushed: one argument is too few for f*2,
  // which binds b and then fails on a; the same call again (now resolved)
  // must fail alike, and with two arguments bind a for the first time.
  const std::string text =
      ":f*2\n# 1 f*2 t.d\npop b\npop a\n# 2 f*2 t.d\npush a\npush b\nsub\nreturn\n"
      ":h*0\n# 3 h*0 t.d\ncall f*2\nreturn\n";
  for (const bool stepping : {false, true}) {
    SCOPED_TRACE(stepping ? "stepping" : "running");
    Recording<> proc;
    ASSERT_EQ(proc.Assemble(text), 0);
    const int popA = 3;
    kwxVariant result;
    const auto call = [&] { return stepping ? proc.CallStepping(result, "h*0") : proc.CallFunctionByName(result, "h*0"); };
    for (int round = 0; round < 2; ++round) {
      proc.PushInt(1);
      EXPECT_EQ(call(), proc.Code()[popA].textOffset) << round;
      EXPECT_EQ(proc.Message(), "t.d[1] f*2(): cannot pop: stack is destroyed") << round;
      EXPECT_EQ(proc.Pc(), popA) << round;
      EXPECT_EQ(describe(*proc.VariableValue("f*2|b")), "int 1") << round;
    }
    // Entered with every parameter bound before, then short of an
    // argument again.
    for (int round = 0; round < 3; ++round) {
      proc.PushInt(9);
      proc.PushInt(4 + round);
      ASSERT_EQ(call(), -2) << proc.Message();
      EXPECT_EQ(describe(result), "int " + std::to_string(5 - round));
    }
    proc.PushInt(1);
    EXPECT_EQ(call(), proc.Code()[popA].textOffset);
    EXPECT_EQ(proc.Message(), "t.d[1] f*2(): cannot pop: stack is destroyed");
    EXPECT_EQ(proc.Pc(), popA);
  }
}

TEST(Machine, VariablesAddedDuringACallKeepParametersAndRunsOnTheirValues) {
  // set*2 assigns its parameter v, an alias of the caller's variable, in a
  // run of records that reads a literal. Its third call first has many new
  // variables made (the values of all variables move), then assigns v again
  // as one run; sixty runs with literals of their own grow the table they
  // read literals through.
  std::string makeVariables = ":make*0\n# 3 make*0 t.d\n";
  std::string literals = ":sum*0\n# 4 sum*0 t.d\npush 0\npop s\n";
  for (int k = 1; k <= 60; ++k) {
    makeVariables += "push " + std::to_string(k) + "\npop n" + std::to_string(k) + "\n";
    literals += "push s\npush " + std::to_string(k) + "\nadd\npop s\n";
  }
  makeVariables += "push 0\nreturn\n";
  literals += "push s\nreturn\n";
  const std::string text = ". g 1\n. h 1\n"
                           ":set*2\n# 1 set*2 t.d\npop grow\npop v\npush grow\ngoifn &1\ncall make*0\nvoid\n:&1\n"
                           "push v\npush 40\nadd\npop v\npush 0\nreturn\n"
                           ":main*0\n# 2 main*0 t.d\n"
                           "push h\npush 0\ncall set*2\nvoid\npush h\npush 0\ncall set*2\nvoid\n"
                           "push g\npush 1\ncall set*2\nvoid\npush g\npush h\nadd\nreturn\n" +
                           makeVariables + literals;
  TestProc proc;
  ASSERT_EQ(proc.Assemble(text), 0) << proc.Message();
  kwxVariant result;
  ASSERT_EQ(proc.CallFunctionByName(result, "main*0"), -2) << proc.Message();
  EXPECT_EQ(describe(result), "int 122");  // g 41, h 81
  EXPECT_EQ(describe(*proc.VariableValue("make*0|n60")), "int 60");
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(proc.CallFunctionByName(result, "sum*0"), -2) << proc.Message();
    EXPECT_EQ(describe(result), "int 1830") << round;
  }
}

TEST(Machine, ParametersAliasTheCallersVariables) {
  Recording<> proc;
  proc.realDumps = true;
  ASSERT_EQ(proc.Assemble(". g 3\n"
                          ":inc*1\n# 1 inc*1 t.d\npop v\npush v\npush 1\nadd\npop v\npush 0\nreturn\n"
                          ":main*0\n# 2 main*0 t.d\npush g\ncall inc*1\nvoid\npush g\nreturn\n"),
            0);
  kwxVariant result;
  ASSERT_EQ(proc.CallFunctionByName(result, "main*0"), -2) << proc.Message();
  EXPECT_EQ(describe(result), "int 4");
  EXPECT_EQ(describe(*proc.VariableValue("inc*1|v")), "int 4");  // through the alias

  proc.written.clear();
  proc.DumpState(8 | 2 | 1);
  const auto padded = [](std::string name) { return name + std::string(32 - name.size(), ' '); };
  EXPECT_EQ(proc.written, (std::vector<std::string>{
                              ">>>>>>>>>>>>>>>>>>>>>>>>>>>>",
                              ">> callstack:",
                              ">> variables:",
                              ">>    " + padded("g") + " [4]",
                              ">>    " + padded("inc*1|v") + " [4] <- g",
                          }));
  // A deleted variable keeps its number but leaves the lists.
  ASSERT_TRUE(proc.DeleteVariable("g"));
  proc.written.clear();
  proc.DumpState(8);
  ASSERT_EQ(proc.written.size(), 3u);
  EXPECT_TRUE(proc.written[2].starts_with(">>    inc*1|v")) << proc.written[2];
}

// Compiles the source as the file t.d and runs main*0 in three rounds: the
// first resolves names, the later ones take the fast paths (calls whose
// arguments go straight into the parameters among them, since each call
// site runs several times a round); stepping runs one record per Step. Each
// round's result ("int 5" style) or its failure's message and code.
std::vector<std::string> callRounds(const std::string& source, bool stepping) {
  TestProc proc;
  EXPECT_EQ(proc.CompileFile("t.d", std::string_view(source)), 0) << proc.Message();
  std::vector<std::string> outcomes;
  for (int round = 0; round < 3; ++round) {
    kwxVariant result;
    const int code = stepping ? proc.CallStepping(result, "main*0") : proc.CallFunctionByName(result, "main*0");
    outcomes.push_back(code == -2 ? describe(result) : proc.Message() + " (" + std::to_string(code) + ")");
  }
  return outcomes;
}

TEST(Machine, CallsGiveWhatSingleRecordsGive) {
  struct Case {
    const char* name;
    const char* source;
    const char* expected;  // every round's outcome, without the failure's code
  };
  const Case cases[] = {
      // A parameter aliases a variable argument and has its own value for a
      // literal one: g goes 10 -> 13, inc(5) leaves it, then 14.
      {"aliases and own values",
       "global inc(v) { v += 1; return v; }\n"
       "global main() {\n"
       "  g = 10; t = 0;\n"
       "  for (i = 0; i < 3; i += 1) t += inc(g);\n"
       "  for (i = 0; i < 3; i += 1) t += inc(5);\n"
       "  t += inc(g);\n"
       "  return t * 100 + g;\n"
       "}\n",
       "int 6814"},
      // Each level passes its parameters on swapped: every argument is read
      // before a parameter is bound, so odd depths give 21, even ones 12.
      {"recursion passing parameters on",
       "global swap(a, b, n) {\n"
       "  if (n == 0) return a * 10 + b;\n"
       "  k = n - 1;\n"
       "  return swap(b, a, k);\n"
       "}\n"
       "global main() {\n"
       "  s = 0;\n"
       "  for (i = 0; i < 4; i += 1) { x = 1; y = 2; s = s * 100 + swap(x, y, i); }\n"
       "  return s;\n"
       "}\n",
       "int 12211221"},
      // Five and six arguments, rotated by each level: 12345 + 23451 + 34512.
      {"many arguments",
       "global mix(a, b, c, d, e) { return a * 10000 + b * 1000 + c * 100 + d * 10 + e; }\n"
       "global rot(a, b, c, d, e, n) {\n"
       "  if (n == 0) return mix(a, b, c, d, e);\n"
       "  k = n - 1;\n"
       "  return rot(b, c, d, e, a, k);\n"
       "}\n"
       "global main() {\n"
       "  s = 0;\n"
       "  for (i = 0; i < 3; i += 1) { x = 1; s = s + rot(x, 2, 3, 4, 5, i); }\n"
       "  return s;\n"
       "}\n",
       "int 70308"},
      // 5000 levels keep a term each on the value stack and grow both
      // stacks many times; n aliases k below the first level, then has its
      // own value again for the literal.
      {"deep recursion",
       "global depth(n) {\n"
       "  if (n == 0) return 0;\n"
       "  k = n - 1;\n"
       "  return 1 + depth(k);\n"
       "}\n"
       "global main() { return depth(5000) + depth(3); }\n",
       "int 5003"},
      {"recursion without end",
       "global down(n) {\n"
       "  return down(n);\n"
       "}\n"
       "global main() { return down(1); }\n",
       "t.d[2] down*1(): too deep recursion: more than 200000 nested calls"},
      {"calls inside expressions and as arguments",
       "global add(a, b) { return a + b; }\n"
       "global main() {\n"
       "  a = 3; b = 4; t = \"\";\n"
       "  for (i = 0; i < 3; i += 1) t = t + add(add(a, i), add(2.5, b)) * add(a, b) + add(\"x\", i) + \";\";\n"
       "  return t;\n"
       "}\n",
       "text 66.5x0;73.5x1;80.5x2;"},
      // Integer results go on from a return to the next operation, through
      // a chain of returns, and back to the host.
      {"integer results of calls",
       "global add(a, b) { return a + b; }\n"
       "global twice(a) { return add(a, a); }\n"
       "global main() {\n"
       "  s = 0;\n"
       "  for (i = 0; i < 4; i += 1) s = twice(i) % 5 + add(s, 1) * 2;\n"
       "  return twice(s);\n"
       "}\n",
       "int 94"},
      // The failure names the callee's line on its fourth call, and the
      // caller's line once the call has returned.
      {"failure in the callee",
       "global add(a, b) { return a - b; }\n"
       "global main() {\n"
       "  s = 0; x = \"x\";\n"
       "  for (i = 0; i < 5; i += 1) if (i < 3) s = add(i, s); else s = add(s, x);\n"
       "  return s;\n"
       "}\n",
       "t.d[1] add*2(): type cast error: 1 - 'x'"},
      {"too few arguments",
       "global add(a, b) { return a + b; }\n"
       "global main() {\n"
       "  s = 0;\n"
       "  for (i = 0; i < 5; i += 1)\n"
       "    if (i < 3) s = add(s, i); else s = add(s);\n"
       "  return s;\n"
       "}\n",
       "t.d[5] main*0(): function 'add*1' is not found"},
      {"failure after the return",
       "global add(a, b) { return a + b; }\n"
       "global main() {\n"
       "  s = 0; x = \"x\";\n"
       "  for (i = 0; i < 5; i += 1)\n"
       "    s = add(s, i) - x;\n"
       "  return s;\n"
       "}\n",
       "t.d[5] main*0(): type cast error: 0 - 'x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> running = callRounds(c.source, false);
    EXPECT_EQ(running, callRounds(c.source, true));
    for (const std::string& outcome : running) EXPECT_EQ(outcome.substr(0, outcome.find(" (")), c.expected);
  }
}

TEST(Machine, NumbersReadAndPrintInTheCLocaleWhateverTheEnvironment) {
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale installed";
  TestProc proc;
  ASSERT_EQ(proc.Assemble(":f*0\n# 1 f*0 t.d\npush \"a\"\npush 2.5\nadd\nreturn\n"), 0);
  kwxVariant result;
  EXPECT_EQ(proc.CallFunctionByName(result, "f*0"), -2);
  EXPECT_EQ(result.ToCString(), "a2.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
