// Golden translations: every NAME.d in tests/data/script/compiler translates
// to exactly NAME.da beside it, assembles, and its functions give the results
// its "// run:" comment lines name (tests/data/script/compiler/README.md).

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

const fs::path kFolder = kwtest::testDataDir() / "script" / "compiler";

struct FunctionRun {
  std::string function;
  std::vector<int> arguments;
  std::string expected;
};

// "// run: name*2(1, -5) -> int 7"
std::vector<FunctionRun> runsOf(const std::string& source) {
  std::vector<FunctionRun> runs;
  std::istringstream lines(source);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("// run: ")) continue;
    const std::size_t open = line.find('('), close = line.find(')', open), arrow = line.find(" -> ", close);
    if (open == std::string::npos || close == std::string::npos || arrow == std::string::npos) {
      ADD_FAILURE() << "bad run line: " << line;
      continue;
    }
    FunctionRun run{line.substr(8, open - 8), {}, line.substr(arrow + 4)};
    std::istringstream arguments(line.substr(open + 1, close - open - 1));
    std::string argument;
    while (std::getline(arguments, argument, ','))
      if (argument.find_first_not_of(' ') != std::string::npos) run.arguments.push_back(std::stoi(argument));
    runs.push_back(run);
  }
  return runs;
}

class CompilerGolden : public testing::TestWithParam<std::string> {};

TEST_P(CompilerGolden, TranslatesToItsListingAndRuns) {
  const std::optional<std::string> read = readAll(kFolder / (GetParam() + ".d"));
  ASSERT_TRUE(read) << GetParam();
  const std::string& source = *read;
  const fs::path listingPath = kFolder / (GetParam() + ".da");
  ASSERT_TRUE(fs::exists(listingPath)) << "every source has its expected listing";
  const std::optional<std::string> expected = readAll(listingPath);
  ASSERT_TRUE(expected) << listingPath;

  script_test::TestProc proc;
  proc.SetScriptFolder((kFolder / "lib").string() + "/");
  LightText listing;
  ASSERT_EQ(proc.Translator().CompileSource(listing, source, GetParam() + ".d", kFolder.string() + "/", true), 0)
      << proc.Translator().Message();
  EXPECT_EQ(std::string(listing.View()), *expected);

  ASSERT_EQ(proc.Assemble(listing.View()), 0) << proc.Message();
  for (const FunctionRun& run : runsOf(source)) {
    for (const int argument : run.arguments) proc.PushInt(argument);
    kwxVariant result;
    ASSERT_EQ(proc.RunFunction(run.function, 0, &result), 0) << run.function << ": " << proc.Message();
    EXPECT_EQ(describe(result), run.expected) << run.function;
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, CompilerGolden, testing::ValuesIn(stemsWithExtension(kFolder, ".d")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
