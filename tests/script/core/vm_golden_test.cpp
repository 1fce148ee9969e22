// Golden programs: every file in tests/data/script/vm is hand-written
// instruction text whose comment lines state what assembling and running it
// gives (tests/data/script/vm/README.md lists the keys). One test per file.
// Each program runs twice: as a host runs it (runs of records fused) and one
// record per Step (nothing fused); both runs must end in the same state.

#include "tests/common/test_paths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_files.h"
#include "test_proc.h"

namespace {

namespace fs = std::filesystem;
using script_test::describe;
using script_test::readAll;
using script_test::stemsWithExtension;

const fs::path kFolder = kwtest::testDataDir() / "script" / "vm";

// Records what the interpreter writes; the state dump is the real one.
class GoldenProc : public script_test::Recording<> {
 public:
  GoldenProc() { realDumps = true; }
};

// Everything a run leaves behind that a script or host can see.
struct Outcome {
  int code = 0;
  std::string result, message;
  std::vector<std::string> written, variables;
  int valueStack = 0;
  std::size_t callStack = 0;
  bool operator==(const Outcome&) const = default;
};

Outcome outcomeOf(GoldenProc& proc, int code, const kwxVariant& result) {
  Outcome o{code, describe(result), proc.Message(), proc.written, {}, proc.ValueStack().Count(),
            proc.CallStack().size()};
  for (const kwxVariable& variable : proc.Variables())
    o.variables.push_back(variable.name + " -> " + std::to_string(variable.valueIndex) + " " +
                          describe(*proc.VariableValue(variable.name)));
  return o;
}

struct Expectation {
  int assemble = 0;
  std::string run = "main*0";
  bool fails = false;
  std::string failsAt;  // text at the offset a failed run answers
  bool hasResult = false;
  std::string result;  // "int 5", "real 3.5", "text abc", "empty"
  bool hasMessage = false;
  std::string message;
  bool hasWrites = false;
  std::vector<std::string> writes;
  std::vector<std::pair<std::string, std::string>> variables;  // name, "int 5" ...
};

// "// key: value" lines; other comment lines are prose.
Expectation readExpectation(const std::string& text) {
  Expectation e;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("// ")) continue;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::string key = line.substr(3, colon - 3);
    std::string value = colon + 1 < line.size() ? line.substr(colon + 1) : std::string();
    if (value.starts_with(' ')) value.erase(0, 1);
    if (key == "assemble") {
      e.assemble = std::stoi(value);
    } else if (key == "run") {
      e.run = value;
    } else if (key == "fails at") {
      e.fails = true;
      e.failsAt = value;
    } else if (key == "result") {
      e.hasResult = true;
      e.result = value;
    } else if (key == "message") {
      e.hasMessage = true;
      e.message = value;
    } else if (key == "writes") {
      e.hasWrites = true;
      e.writes.push_back(value);
    } else if (key == "var") {
      const std::size_t blank = value.find(' ');
      e.variables.emplace_back(value.substr(0, blank), value.substr(blank + 1));
    }
  }
  return e;
}

class GoldenProgram : public testing::TestWithParam<std::string> {};

TEST_P(GoldenProgram, GivesItsExpectedResults) {
  const std::optional<std::string> file = readAll(kFolder / (GetParam() + ".da"));
  ASSERT_TRUE(file) << GetParam();
  const std::string& text = *file;
  const Expectation e = readExpectation(text);

  GoldenProc proc;
  ASSERT_EQ(proc.Assemble(text), e.assemble) << proc.Message();
  if (e.assemble != 0) {
    EXPECT_TRUE(e.hasMessage) << "an assembly error states its message";
    EXPECT_EQ(proc.Message(), e.message);
    return;
  }

  kwxVariant result;
  const int code = proc.CallFunctionByName(result, e.run);
  if (e.fails) {
    ASSERT_NE(code, -2) << "the run completed with " << describe(result);
    ASSERT_GT(code, 0) << proc.Message();
    EXPECT_EQ(text.substr(static_cast<std::size_t>(code), e.failsAt.size()), e.failsAt) << "failing offset " << code;
  } else {
    ASSERT_EQ(code, -2) << proc.Message();
  }
  if (e.hasResult) {
    EXPECT_EQ(describe(result), e.result);
  }
  if (e.hasMessage) {
    EXPECT_EQ(proc.Message(), e.message);
  }
  if (e.hasWrites) {
    EXPECT_EQ(proc.written, e.writes);
  }
  for (const auto& [name, value] : e.variables) {
    const kwxVariant* actual = proc.VariableValue(name);
    ASSERT_NE(actual, nullptr) << name;
    EXPECT_EQ(describe(*actual), value) << name;
  }

  GoldenProc stepping;
  ASSERT_EQ(stepping.Assemble(text), 0);
  kwxVariant steppedResult;
  const int steppedCode = stepping.CallStepping(steppedResult, e.run);
  EXPECT_TRUE(outcomeOf(stepping, steppedCode, steppedResult) == outcomeOf(proc, code, result))
      << "stepping gives " << steppedCode << " " << describe(steppedResult) << " / " << stepping.Message();
}

INSTANTIATE_TEST_SUITE_P(Programs, GoldenProgram, testing::ValuesIn(stemsWithExtension(kFolder, ".da")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
