// Values to texts and back: "printf*2", "StrScan*3", "str" and the
// code-page conversions.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "platform/win/codepage.h"
#include "script/core/interpreter.h"
#include "test_proc.h"

namespace builtins_convert_test {

// The helpers of test_proc.h (this namespace is the file's own).
using namespace script_test;


// Checks the built-ins that turn a value into text, read one back out of text or convert a text
// between code pages. Expected results are texts that name the kind first, such as "int 12" or
// "text 2.5", so a right value of the wrong type fails too. The printing and code-page tables go
// through outcomeOf, while the scanning tests use scan, which pushes the arguments itself because
// StrScan stores into a variable. The rows of a table share one TestProc, so its error mode
// carries over from row to row.
TEST(Printf, FormatsOneValue) {
  TestProc proc;
  struct Case {
    std::u16string format;
    kwxVariant value;
    std::string expected;
  };
  // The value is converted to what the letter asks for, whatever its own type: 3 prints as a real
  // under "%5.2f", and "2.5abc" gives 2.5 under "%.1f". "%hd" keeps the low 16 bits, so 70000 -
  // 65536 = 4464, and "%u" shows -1 as 2^32 - 1.
  const std::vector<Case> cases = {
      {u"%5.2f", intValue(3), " 3.00"},
      {u"100%", txt(u"x"), "100%"},
      {u"100%%", intValue(1), "100%%"},                // no converting letter: unchanged
      {u"no percent", intValue(1), "no percent"},
      {u"%d items", realValue(-2.7), "-2 items"},     // the integer form truncates
      {u"[%-4d]", intValue(7), "[7   ]"},
      {u"%05d", intValue(-42), "-0042"},
      {u"%x/%X", intValue(255), "ff/%X"},             // a second conversion stays text
      {u"%ld", intValue(-1), "-1"},                   // 'l' means 32 bits
      {u"%lld", intValue(-1), "-1"},
      {u"%hd", intValue(70000), "4464"},
      {u"%u", intValue(-1), "4294967295"},
      {u"%c%c", intValue(0x416), "Ж%c"},
      {u"%e", realValue(1e10), "1.000000e+010"},      // three exponent digits, as reals always print
      {u"%12.3E", realValue(-0.5), " -5.000E-001"},
      {u"%010.1e", realValue(2.0), "002.0e+000"},
      {u"%g", realValue(1234567.0), "1.23457e+006"},
      {u"%.1f", txt(u"2.5abc"), "2.5"},                 // texts are read as numbers
      {u"%08.3f", realValue(-1.5), "-001.500"},
      {u"%s!", realValue(2.5), "2.5!"},
      {u"<%6s>", txt(u"ab"), "<    ab>"},
      {u"<%-6.1s>", txt(u"ab"), "<a     >"},
      {u"%%%d%%", intValue(5), "%5%"},                // "%%" gives "%" when a conversion is formatted
      {u"%%d", intValue(5), "%d"},
      {u"%n%d", intValue(5), "%n5"},                  // never handed to the C formatter
      {u"%*d|%d", intValue(5), "%*d|5"},
      {u"%.*f %f", realValue(1), "%.*f 1.000000"},
      {u"%2$d %d", intValue(5), "%2$d 5"},
      {u"%p %s", txt(u"z"), "%p z"},
      {u"%I64d", intValue(-3), "-3"},
  };
  // The prefix "text " is added here, so a row also fails when the result is not a text. Copying
  // the format char by char for the failure message works because the formats are plain ASCII.
  for (const Case& c : cases) {
    EXPECT_EQ(outcomeOf(proc, "printf*2", {txt(c.format), c.value}), "text " + c.expected)
        << std::string(c.format.begin(), c.format.end());
  }
}

TEST(Printf, IsBoundedAndLocaleIndependent) {
  TestProc proc;
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied at once, since a later setlocale call may overwrite the buffer it points
  // to.
  const std::string saved = previous ? previous : "C";
  // German writes the decimal point as a comma, so a formatter that followed the C locale would
  // give "2,5" below. Where the locale is not installed, setlocale returns null and changes
  // nothing, and the check still runs.
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(outcomeOf(proc, "printf*2", {txt(u"%.1f"), realValue(2.5)}), "text 2.5");
  // Restored before the other checks, because the locale belongs to the whole process and would
  // leak into later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!german) GTEST_LOG_(INFO) << "no German locale: the point was checked in the C locale only";

  // A huge width, and below it a huge precision, must end at exactly kMaxResultChars: the result
  // is cut there, and the call does not fail.
  auto r = callBuiltin(proc, "printf*2", {txt(u"%99999999d"), intValue(1)});
  EXPECT_EQ(r.value.TextLength(), kwxProc::kMaxResultChars);
  r = callBuiltin(proc, "printf*2", {txt(u"%.99999f"), realValue(1e300)});
  EXPECT_EQ(r.value.TextLength(), kwxProc::kMaxResultChars);
  r = callBuiltin(proc, "printf*2", {txt(u"%s"), txt(std::u16string(40000, u'q'))});
  EXPECT_EQ(r.value.TextLength(), 32767u);  // the text form takes at most 32767 characters
}

// StrScan(text, format, v): the result and what v then holds.
std::string scan(TestProc& proc, std::u16string_view text, std::u16string_view format) {
  // A known value goes in first, so a scan that stores nothing shows up as "0 text unchanged".
  proc.SetVariable("v", txt(u"unchanged"));
  proc.PushValue(txt(text));
  proc.PushValue(txt(format));
  // The variable itself is pushed in place of its value, which lets the built-in write to it. The
  // order of the three pushes is the parameter order.
  pushVariable(proc, "v");
  const int code = proc.CallBuiltin(proc.LookupBuiltin("StrScan*3"));
  if (code != 0) return "fails: " + proc.Message();
  // The result is the number of values stored, 1 or 0. It is popped here, so the next call of scan
  // does not find it on the stack.
  const int result = proc.ValueStack().Pop().value.ToInt();
  return std::to_string(result) + " " + describe(*proc.VariableValue("v"));
}

TEST(StrScan, StoresOneValueByItsLetter) {
  TestProc proc;
  proc.SetErrorMode(0);
  struct Case {
    std::u16string text, format;
    std::string expected;
  };
  // "%hd" wraps to 16 bits: -40000 + 65536 = 25536. "%c" stores the character's code as an
  // integer, so Ж (0x416) gives 1046. "%s" skips leading blanks and stops at the next one, and a
  // width such as "%3s" stops it earlier.
  const std::vector<Case> cases = {
      {u"12abc", u"%s", "1 text 12abc"},
      {u"12abc", u"%d", "1 int 12"},
      {u"x=0x1F;", u"x=%x;", "1 int 31"},
      {u"2.5", u"%f", "1 real 2.5"},
      {u"0.1", u"%lf", "1 real 0.1"},
      {u"-40000", u"%hd", "1 int 25536"},
      {u"Жx", u"%c", "1 int 1046"},
      {u"  word rest", u"%s", "1 text word"},
      {u"abcdef", u"%3s", "1 text abc"},
      {u"abc", u"%d", "0 text unchanged"},
      {u"", u"%d", "0 text unchanged"},
      {u"7", u"%*d", "0 text unchanged"},      // read, not assigned
      {u"7", u"%-3d", "0 text unchanged"},     // no scan conversion: nothing assigned
      {u"7", u"%.2f", "0 text unchanged"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(scan(proc, c.text, c.format), c.expected) << std::string(c.format.begin(), c.format.end());
}

TEST(StrScan, RealsAreReadIn32BitsUnlessLong) {
  TestProc proc;
  // Both widths print as "0.1", so the text alone cannot tell them apart. The doubles can: 0.1f
  // widened is about 0.1000000015.
  EXPECT_EQ(scan(proc, u"0.1", u"%f"), "1 real 0.1");
  EXPECT_EQ(proc.VariableValue("v")->ToDouble(), static_cast<double>(0.1f));
  EXPECT_EQ(scan(proc, u"0.1", u"%lf"), "1 real 0.1");
  EXPECT_EQ(proc.VariableValue("v")->ToDouble(), 0.1);
}

TEST(StrScan, RefusesFormatsItCannotStore) {
  // One conversion that stores one value is what StrScan accepts. These formats have none, two or
  // an unfinished one, or use a size or letter it does not take.
  const std::u16string bad[] = {u"no percent", u"%d %d", u"%%", u"%5", u"%lld", u"%[a-z]", u"%n", u"%p", u"%hs"};
  TestProc quiet;
  // In mode 0 a refused format gives the result 0 and leaves the reason in Message(). In the mode
  // a new interpreter starts with, the same format makes the call fail, as the last check shows,
  // and the message then starts with the built-in's name.
  quiet.SetErrorMode(0);
  for (const std::u16string& format : bad) {
    const std::string name(format.begin(), format.end());
    EXPECT_EQ(scan(quiet, u"1", format), "0 text unchanged") << name;
    EXPECT_EQ(quiet.Message(), "cannot parse format string '" + name + "'");
  }
  TestProc strict;
  EXPECT_EQ(scan(strict, u"1", u"abc"), "fails: StrScan*3: cannot parse format string 'abc'");
}

TEST(StrScan, LongTextsAreCutNeverOverrun) {
  TestProc proc;
  const std::u16string huge(200000, u'z');
  // Only the start is compared, which keeps a 65534-character text out of a failure message. The
  // length is checked on the variable.
  EXPECT_EQ(scan(proc, huge, u"%s").substr(0, 7), "1 text ");
  EXPECT_EQ(proc.VariableValue("v")->TextLength(), 65534u);
  // A width above the limit does not raise it.
  EXPECT_EQ(scan(proc, huge, u"%999999s").substr(0, 7), "1 text ");
  EXPECT_EQ(proc.VariableValue("v")->TextLength(), 65534u);
  // However large the width, "%c" stores the first character alone: 'z' is 122.
  EXPECT_EQ(scan(proc, huge, u"%99999c"), "1 int 122");
}

TEST(Conversions, StrAndCodePages) {
  TestProc proc;
  // The expected texts below are spelled for code page 1252, so on another ANSI page the rows
  // would say nothing.
  ASSERT_EQ(platform::win::ansiCodePage(), 1252u);
  const kwxVariant moscow1251AsAnsi = txt(u"\u00CC\u00EE\u00F1\u00EA\u00E2\u00E0");  // the bytes CC EE F1 EA E2 E0
  struct Case {
    const char* name;
    std::vector<kwxVariant> args;
    std::string expected;
  };
  // Char2Wide turns the text into bytes by the ANSI page and reads those bytes in the page given:
  // Ã¼ is C3 BC in 1252, which is ü in UTF-8 (65001). Wide2Char goes the other way, so Москва
  // becomes the bytes CC EE F1 EA E2 E0 of 1251, shown as Ìîñêâà. "str*2" converts texts only and
  // prints 12 as it stands.
  const std::vector<Case> cases = {
      {"str*1", {intValue(-5)}, "text -5"},
      {"str*1", {realValue(1234567.0)}, "text 1.23457e+006"},
      {"str*1", {kwxVariant()}, "text "},
      {"str*2", {moscow1251AsAnsi, intValue(1251)}, "text Москва"},
      {"str*2", {intValue(12), intValue(1251)}, "text 12"},
      {"StrChar2Wide*2", {moscow1251AsAnsi, intValue(1251)}, "text Москва"},
      {"StrCharset*2", {moscow1251AsAnsi, intValue(1251)}, "text Москва"},
      {"StrChar2Wide*2", {txt(u"Z\u00C3\u00BCrich"), intValue(65001)}, "text Zürich"},
      {"StrChar2Wide*2", {txt(u"abc"), intValue(4242)}, "text "},  // a page that cannot be read
      {"StrWide2Char*2", {txt(u"Москва"), intValue(1251)}, "text Ìîñêâà"},
      {"StrWide2Char*2", {txt(u"ab"), intValue(4242)}, "text "},
      // A byte 1252 leaves undefined survives the way through the text.
      {"StrWide2Char*2", {txt(u"Ѓ"), intValue(1251)}, "text \u0081"},
      {"StrChar2Wide*2", {txt(u"\u0081"), intValue(1251)}, "text Ѓ"},
      {"StrChar2Wide*2", {txt(u"\u00CC"), intValue(0)}, "text Ì"},  // 0: the ANSI page
  };
  for (const Case& c : cases) EXPECT_EQ(outcomeOf(proc, c.name, c.args), c.expected) << c.name;
}

}  // namespace builtins_convert_test
