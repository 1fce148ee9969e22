// "LookUp2D*2" as a script calls it: the generated rule script lands in the
// variable; a table fault leaves the variable alone, answers 0 and is
// reported by the error mode with its table line, "%" and all.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "bridge/application_proc.h"
#include "script/lookup/lookup_2d.h"
#include "tests/script/core/test_proc.h"

namespace lookup_builtin_test {

using script_test::Recording;

// Presetting text makes an untouched variable visible in the answer: a failed call returns
// "0|unchanged", a successful one "1|" plus the generated script. The call must stay on the third
// line, because the strict case expects "caller.d[3]".
constexpr std::string_view kCaller =
    "global generate(table) {\n"
    "  text = \"unchanged\";\n"
    "  done = LookUp2D(table, text);\n"
    "  return str(done) + \"|\" + text;\n"
    "}\n";

struct ScriptAnswer {
  int code;
  std::string result;
};

// Compiles the caller afresh on each call, so one proc can serve several tables. The compile check
// is EXPECT because gtest's ASSERT macros need a function returning void.
ScriptAnswer generateThroughScript(Recording<ApplicationProc>& proc, const std::string& table) {
  EXPECT_EQ(proc.CompileFile("caller.d", kCaller), 0) << proc.Message();
  proc.PushStr(table);
  kwxVariant result;
  const int code = proc.RunFunction("generate*1", 0, &result);
  return {code, result.ToCString()};
}

TEST(LookUpBuiltin, TheGeneratedScriptGoesIntoTheVariable) {
  const std::string table = "* buoys\r\n\"BOYLAT\",\"\",\"SY(BOYLAT01)\",\"8\",\"O\",\"STANDARD\",\"27010\"\r\n";
  script::lookup::LookUp2D root;
  std::string expected;
  root.Generate(table, expected);
  // Guards the comparison below: without it, two equally empty results would still match.
  ASSERT_NE(expected.find("SY(\"boylat01\");"), std::string::npos);
  Recording<ApplicationProc> proc;
  const ScriptAnswer answer = generateThroughScript(proc, table);
  ASSERT_EQ(answer.code, 0) << proc.Message();
  EXPECT_EQ(answer.result, "1|" + expected);
  // A table of comments alone succeeds with an empty script, which still replaces "unchanged".
  EXPECT_EQ(generateThroughScript(proc, "* nothing but comments\n").result, "1|");
}

TEST(LookUpBuiltin, ATableFaultIsReportedLiterallyAndAnswersZero) {
  const std::string table = "*\n\"BO%sY\",\"%d\",\"SY(X)\",\"8\",\"1\"";
  const std::string message = "[2] wrong feature:\r\n\"BO%sY\",\"%d\",\"SY(X)\",\"8\",\"1\"";

  Recording<ApplicationProc> quiet;
  quiet.SetErrorMode(1);
  const ScriptAnswer reported = generateThroughScript(quiet, table);
  // In mode 1 the fault is reported but the script runs on to its return, hence code 0.
  ASSERT_EQ(reported.code, 0) << quiet.Message();
  EXPECT_EQ(reported.result, "0|unchanged");
  EXPECT_EQ(quiet.Message(), message);
  ASSERT_FALSE(quiet.written.empty());
  EXPECT_NE(quiet.written.back().find("LookUp2D*2: " + message), std::string::npos) << quiet.written.back();

  Recording<ApplicationProc> strict;  // error mode 3: the run ends
  EXPECT_NE(generateThroughScript(strict, table).code, 0);
  EXPECT_EQ(strict.Message(), "caller.d[3] generate*1(): LookUp2D*2: " + message);
}

}  // namespace lookup_builtin_test
