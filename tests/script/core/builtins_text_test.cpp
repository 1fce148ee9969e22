// The text built-ins: positions, clamping, searching, case, trimming and
// tokenising, and the type rule every built-in shares.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_proc.h"

namespace builtins_text_test {

// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;

// Runs text built-ins by name on a TestProc and compares the outcome, written out as text, with
// the expected one. Table tests hand their rows to run(), which pushes the arguments, calls the
// built-in and puts the value stack back to its old depth, so that many rows can share one
// interpreter. Tests of long results read the returned value directly instead. StrToken writes
// into a variable, so its fixture pushes variables rather than plain values and reads the token
// back afterwards. The last test repeats wrong-type calls under four error modes.
struct Case {
  // The part behind the star is the argument count, and args must hold that many values:
  // "StrMid*3" goes with three.
  const char* name;
  std::vector<kwxVariant> args;
  std::string expected;
};

std::string run(TestProc& proc, const Case& c) {
  for (const kwxVariant& arg : c.args) proc.PushValue(arg);
  // Taken after the pushes, so the arguments are subtracted to get the depth the stack had on
  // entry.
  const int before = proc.ValueStack().Count() - static_cast<int>(c.args.size());
  const int code = proc.CallBuiltin(proc.LookupBuiltin(c.name));
  // The result is read from the top without popping it; on failure there is no result to read and
  // the interpreter's message takes its place.
  std::string outcome = code == 0 ? describe(proc.ValueStack().Top().value) : "fails: " + proc.Message();
  // Cutting back to the entry depth drops the result, or whatever a failed call left behind, so
  // the next row starts from the same stack.
  proc.ValueStack().Truncate(before);
  return outcome;
}


TEST(TextBuiltins, PositionsCountsAndSearches) {
  TestProc proc;
  // Positions count from 1 and 0 means not found, which is why StrFind of an empty text gives 1
  // and StrRFind gives the length plus one. A start below 1 is raised to 1 before the count
  // applies: StrMid from -5 for 2 gives "ab". StrCmp yields a sign, while StrICmp yields the
  // difference of the lower-case units: "ab" against "A" leaves b against the end, 98 - 0 = 98.
  const std::vector<Case> cases = {
      {"StrLen*1", {txt(u"")}, "int 0"},
      {"StrLen*1", {txt(u"Grüße")}, "int 5"},
      {"StrMid*3", {txt(u"abcdef"), num(2), num(3)}, "text bcd"},
      {"StrMid*3", {txt(u"abcdef"), num(2), num(0)}, "text bcdef"},
      {"StrMid*3", {txt(u"abcdef"), num(2), num(-4)}, "text bcdef"},
      {"StrMid*3", {txt(u"abcdef"), num(9), num(3)}, "text "},
      {"StrMid*3", {txt(u"abcdef"), num(-5), num(2)}, "text ab"},
      {"StrMid*3", {txt(u"abcdef"), realValue(2.9), num(1)}, "text b"},  // a real is truncated
      {"StrMid*2", {txt(u"abcdef"), num(4)}, "text def"},
      {"StrMid*2", {txt(u"abcdef"), num(7)}, "text "},
      {"StrLeft*2", {txt(u"abc"), num(-1)}, "text "},
      {"StrLeft*2", {txt(u"abc"), num(2)}, "text ab"},
      {"StrLeft*2", {txt(u"abc"), num(99)}, "text abc"},
      {"StrRight*2", {txt(u"abc"), num(-1)}, "text "},
      {"StrRight*2", {txt(u"abc"), num(2)}, "text bc"},
      {"StrRight*2", {txt(u"abc"), num(3)}, "text abc"},
      {"StrFind*2", {txt(u"abc"), txt(u"")}, "int 1"},
      {"StrFind*2", {txt(u"abcbc"), txt(u"bc")}, "int 2"},
      {"StrFind*2", {txt(u"abc"), txt(u"x")}, "int 0"},
      {"StrRFind*2", {txt(u"abcb"), txt(u"bx")}, "int 4"},
      {"StrRFind*2", {txt(u"abcb"), txt(u"")}, "int 5"},
      {"StrRFind*2", {txt(u"abcb"), txt(u"x")}, "int 0"},
      {"StrChar*2", {txt(u"aé"), num(2)}, "int 233"},
      {"StrChar*2", {txt(u"ab"), num(0)}, "int 0"},
      {"StrChar*2", {txt(u"ab"), num(3)}, "int 0"},
      {"StrCmp*2", {txt(u"ab"), txt(u"abc")}, "int -1"},
      {"StrCmp*2", {txt(u"b"), txt(u"a")}, "int 1"},
      {"StrCmp*2", {txt(u"\u00FF"), txt(u"\u0100")}, "int -1"},  // unsigned units
      {"StrCmp*2", {txt(u"x"), txt(u"x")}, "int 0"},
      {"StrICmp*2", {txt(u"ÄBC"), txt(u"äbc")}, "int 0"},
      {"StrICmp*2", {txt(u"a"), txt(u"B")}, "int -1"},
      {"StrICmp*2", {txt(u"ab"), txt(u"A")}, "int 98"},
      {"StrIsUnicode*1", {txt(u"Grüße")}, "int 0"},
      {"StrIsUnicode*1", {txt(u"Ж")}, "int 1"},
  };
  // The failure text prints args[0], so a row without arguments must not be added to this table.
  for (const Case& c : cases) EXPECT_EQ(run(proc, c), c.expected) << c.name << " " << c.args[0].ToCString();
}

TEST(TextBuiltins, BuildingTexts) {
  TestProc proc;
  // Positions outside the text are treated differently: StrInsert at 10 moves to the end, but
  // StrSet at 4 in a text of three changes nothing. StrReplace searches from the left and goes on
  // behind each match, so "aaa" with "aa" replaced by "b" gives "ba". The second argument of the
  // trim and span functions is a set of characters, whose order does not matter.
  const std::vector<Case> cases = {
      {"StrUpr*1", {txt(u"straße ёж")}, "text STRAßE ЁЖ"},  // one unit for one unit
      {"StrLwr*1", {txt(u"ÀÉ XY")}, "text àé xy"},
      {"StrReverse*1", {txt(u"abc")}, "text cba"},
      {"StrInsert*3", {txt(u"abc"), num(2), txt(u"XY")}, "text aXYbc"},
      {"StrInsert*3", {txt(u"abc"), num(0), txt(u"X")}, "text Xabc"},
      {"StrInsert*3", {txt(u"abc"), num(10), txt(u"X")}, "text abcX"},
      {"StrSpanEx*2", {txt(u"key=value"), txt(u"=:")}, "text key"},
      {"StrSpanEx*2", {txt(u"key"), txt(u"")}, "text key"},
      {"StrSpanIn*2", {txt(u"1234abc"), txt(u"0123456789")}, "text 1234"},
      {"StrReplace*3", {txt(u"aaa"), txt(u"aa"), txt(u"b")}, "text ba"},
      {"StrReplace*3", {txt(u"aaa"), txt(u""), txt(u"b")}, "text aaa"},
      {"StrReplace*3", {txt(u"abab"), txt(u"b"), txt(u"bb")}, "text abbabb"},  // the new text is not searched
      {"StrReplace*3", {txt(u"abc"), txt(u"x"), txt(u"y")}, "text abc"},
      {"StrSet*3", {txt(u"abc"), num(2), num(0x416)}, "text aЖc"},
      {"StrSet*3", {txt(u"abc"), num(-3), num('X')}, "text Xbc"},
      {"StrSet*3", {txt(u"abc"), num(4), num('X')}, "text abc"},
      {"StrLTrim*2", {txt(u"xxyabc"), txt(u"yx")}, "text abc"},
      {"StrRTrim*2", {txt(u"abcxyx"), txt(u"yx")}, "text abc"},
      {"StrLTrim*1", {txt(u" \t\r\nabc ")}, "text abc "},
      {"StrRTrim*1", {txt(u" abc \t\r\n")}, "text  abc"},
      {"StrRTrim*1", {txt(u" \t")}, "text "},
  };
  for (const Case& c : cases) EXPECT_EQ(run(proc, c), c.expected) << c.name << " " << c.args[0].ToCString();
}

TEST(TextBuiltins, LongResultsAreCutOrLeftUnchanged) {
  TestProc proc;
  const std::u16string longest(kwxProc::kMaxResultChars, u'a');
  // Four units over the limit, with a different letter at the end, so that the contents show which
  // part was kept.
  const kwxVariant huge = txt(longest + u"bbbb");
  auto r = callBuiltin(proc, "StrReverse*1", {huge});
  EXPECT_EQ(r.value.TextLength(), kwxProc::kMaxResultChars);
  // Reversing first and cutting afterwards would put a b here.
  EXPECT_EQ(r.value.Text()[0], u'a');  // the first 65534 characters, reversed
  r = callBuiltin(proc, "StrLeft*2", {huge, num(70000)});
  EXPECT_EQ(r.value.TextLength(), kwxProc::kMaxResultChars);
  r = callBuiltin(proc, "StrRight*2", {huge, num(70000)});  // a part of the argument: not cut
  EXPECT_EQ(r.value.TextLength(), longest.size() + 4);
  // The text is one unit below the limit, so just the x of "xyz" has room and the a's behind it
  // all survive.
  r = callBuiltin(proc, "StrInsert*3", {txt(longest.substr(1)), num(1), txt(u"xyz")});
  EXPECT_EQ(r.value.ToWideString(), u"x" + longest.substr(1));
  // A replacement that would grow beyond the limit leaves the text as it was.
  r = callBuiltin(proc, "StrReplace*3", {txt(longest), txt(u"a"), txt(u"aa")});
  // Doubling each a would need twice the limit; the unchanged length shows that nothing was
  // replaced, not even up to the limit.
  EXPECT_EQ(r.value.TextLength(), longest.size());
  r = callBuiltin(proc, "StrReplace*3", {txt(longest.substr(2)), txt(u"a"), txt(u"a")});
  EXPECT_EQ(r.value.TextLength(), longest.size() - 2);
  // After a long result a short one is exactly itself.
  EXPECT_EQ(outcomeOf(proc, "StrReverse*1", {txt(u"abc")}), "text cba");
}

TEST(TextBuiltins, TextsEndAtTheirFirstZeroUnit) {
  TestProc proc;
  // The explicit length 5 is needed to get the zero unit into the string, as construction from the
  // bare literal would stop in front of it.
  EXPECT_EQ(outcomeOf(proc, "StrLen*1", {txt(std::u16string(u"ab\0cd", 5))}), "int 2");
  EXPECT_EQ(outcomeOf(proc, "StrSet*3", {txt(u"abc"), num(2), num(0)}), "text a");
}

// StrToken*4 over a variable: the host's variables are addressed by pushing
// them as the code does (a value with the variable's reference).
class Tokens : public ::testing::Test {
 protected:
  void SetUp() override {
    m_proc.SetVariable("src", txt(u"a,b"));
    m_proc.SetVariable("tok", txt(u""));
  }
  // StrToken(src, delimiter, start, tok): the result and the token.
  std::string token(std::u16string_view delimiter, int start, const char* source = "src") {
    // pushVariable passes the variable's reference along with its value; the token can only come
    // back through such a reference, so "tok" is pushed the same way.
    pushVariable(m_proc, source);
    m_proc.PushValue(txt(delimiter));
    m_proc.PushInt(start);
    pushVariable(m_proc, "tok");
    const int code = m_proc.CallBuiltin(m_proc.LookupBuiltin("StrToken*4"));
    // Returns before the pop, because a failed call has no result to take off.
    if (code != 0) return "fails: " + m_proc.Message();
    const int result = m_proc.ValueStack().Pop().value.ToInt();
    return std::to_string(result) + " " + m_proc.VariableValue("tok")->ToCString();
  }
  TestProc m_proc;
};

TEST_F(Tokens, WalkADelimitedText) {
  // The token ends at 1 and the comma stands at 2, so the walk goes on at 3, the value to pass as
  // the next start.
  EXPECT_EQ(token(u",", 1), "3 a");
  EXPECT_EQ(token(u",", 3), "5 b");  // L + 2 behind the last token
  // A start behind the end gives 0 and also empties the token variable, so no old token is left in
  // it.
  EXPECT_EQ(token(u",", 5), "0 ");
  EXPECT_EQ(token(u"", 1), "4 a,b");  // no delimiter: the rest, then L + 1
  EXPECT_EQ(token(u"", 4), "0 ");
  EXPECT_EQ(token(u",", 0), "3 a");   // a start below 1 counts as 1
  EXPECT_EQ(token(u",", -7), "3 a");
  m_proc.SetVariable("src", txt(u",x"));
  EXPECT_EQ(token(u",", 1), "0 ");  // an empty token ends the walk
  // A tail equal to the start of the delimiter counts as one.
  m_proc.SetVariable("src", txt(u"xa"));
  EXPECT_EQ(token(u"ab", 1), "3 x");
  m_proc.SetVariable("tok", txt(u"k=v"));
  // The result 3 is a position in the old text "k=v", although the variable holds just "k" after
  // the call.
  EXPECT_EQ(token(u"=", 1, "tok"), "3 k");  // source and token may be one variable
}

TEST_F(Tokens, NeedsVariablesAndATextSource) {
  // A number is not turned into text here: the source must already hold a text.
  m_proc.SetVariable("src", intValue(5));
  EXPECT_EQ(token(u",", 1), "fails: StrToken*4: wrong argument type - string expected");
  m_proc.PushValue(txt(u"a,b"));
  m_proc.PushValue(txt(u","));
  m_proc.PushInt(1);
  // The token variable is a proper reference, which leaves the plain source text as the argument
  // that is refused.
  pushVariable(m_proc, "tok");
  EXPECT_EQ(m_proc.CallBuiltin(m_proc.LookupBuiltin("StrToken*4")), 1);
  EXPECT_EQ(m_proc.Message(), "StrToken*4: wrong argument reference");
}

TEST(TextBuiltins, WrongArgumentTypesEndTheRunInEveryMode) {
  const Case cases[] = {
      {"StrLen*1", {num(3)}, "StrLen*1: wrong argument type - string expected"},
      {"StrLeft*2", {txt(u"abc"), txt(u"2")}, "StrLeft*2: wrong argument type - number expected"},
      {"StrMid*3", {txt(u"abc"), num(1), kwxVariant()}, "StrMid*3: wrong argument type - number expected"},
      {"StrReplace*3", {txt(u"a"), realValue(1), txt(u"b")}, "StrReplace*3: wrong argument type - string expected"},
      {"sqrt*1", {txt(u"4")}, "sqrt*1: wrong argument type - number expected"},
      {"ArSize*1", {txt(u"1")}, "ArSize*1: wrong argument type - number expected"},
      {"fopen*2", {txt(u"x"), num(1)}, "fopen*2: wrong argument type - string expected"},
      {"printf*2", {num(1), num(1)}, "printf*2: wrong argument type - string expected"},
  };
  // Each mode gets a new interpreter, so no message or output of an earlier mode can satisfy the
  // checks.
  for (const int mode : {0, 1, 2, 3}) {
    TestProc proc;
    proc.SetErrorMode(mode);
    for (const Case& c : cases) EXPECT_EQ(run(proc, c), "fails: " + c.expected) << "mode " << mode;
    // The error reaches the caller through the return code and the message; no output is written,
    // not even by the printf row.
    EXPECT_TRUE(proc.written.empty());
  }
}

}  // namespace builtins_text_test
