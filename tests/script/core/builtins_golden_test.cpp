// Golden scripts of the base built-ins: every NAME.d in
// tests/data/script/builtins is compiled and its main*0 run in an empty
// working folder; what it writes must be NAME.out and its result the
// "// result:" line (tests/data/script/builtins/README.md).

#include "tests/common/test_paths.h"
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "script/core/interpreter.h"
#include "test_files.h"
#include "test_proc.h"

namespace builtins_golden_test {

namespace fs = std::filesystem;

// Runs every golden script as a test of its own and compares three things: the lines it writes,
// the result of main*0 and the working folder, which must end up empty. The script and its
// expected output are read first, then ScriptSurroundings switches the folder and time zone until
// the test ends. The script is compiled after that switch, so this path must be absolute.
const fs::path kFolder = kwtest::testDataDir() / "script" / "builtins";

// A final line feed adds no empty line: "a\nb\n" gives two lines, and an empty text none.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string expectedResult(const std::string& source) {
  // The prefix is 11 characters long. The first such line counts, and without one the returned
  // text makes the comparison fail.
  for (const std::string& line : linesOf(source))
    if (line.starts_with("// result: ")) return line.substr(11);
  return "<no result line>";
}

// A fresh working folder and a fixed time zone for one script.
class ScriptSurroundings {
 public:
  explicit ScriptSurroundings(const std::string& name)
      : m_folder(fs::temp_directory_path() / ("kw_golden_" + name + "_" + std::to_string(::getpid()))),
        m_previous(fs::current_path()) {
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    fs::current_path(m_folder);
    // The value is copied because setenv may invalidate the pointer. The zone set next is one hour
    // ahead of UTC, with summer time from the last Sunday in March to the last in October.
    if (const char* zone = std::getenv("TZ")) m_zone = zone;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  ~ScriptSurroundings() {
    // The old folder is entered again before the temporary one is removed, so the process is not
    // left in a deleted folder.
    fs::current_path(m_previous);
    fs::remove_all(m_folder);
    // A zone that was unset before is unset again, which is not the same as an empty one.
    if (m_zone) ::setenv("TZ", m_zone->c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  const fs::path& folder() const { return m_folder; }

 private:
  fs::path m_folder, m_previous;
  std::optional<std::string> m_zone;
};

class BuiltinGolden : public testing::TestWithParam<std::string> {};

TEST_P(BuiltinGolden, WritesAndReturnsWhatItsFilesSay) {
  const fs::path source = kFolder / (GetParam() + ".d");
  const std::optional<std::string> text = script_test::readAll(source);
  const std::optional<std::string> expected = script_test::readAll(kFolder / (GetParam() + ".out"));
  ASSERT_TRUE(text && expected) << GetParam();

  // Declared before the interpreter and so destroyed after it: the folder exists for as long as
  // the interpreter does.
  ScriptSurroundings surroundings(GetParam());
  script_test::TestProc proc;
  ASSERT_EQ(proc.CompileFile(source.string()), 0) << proc.Message();
  kwxVariant result;
  ASSERT_EQ(proc.RunFunction("main*0", 0, &result), 0) << proc.Message();
  EXPECT_EQ(proc.written, linesOf(*expected));
  EXPECT_EQ(script_test::describe(result), expectedResult(*text));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(surroundings.folder())) left.push_back(entry.path().filename());
  // The message is built only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(left.empty()) << "the script removes what it made: " << left.front();
}

// The folder's listing supplies the cases, so a new script needs no change here. Its stem becomes
// the test name and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Groups, BuiltinGolden,
                         testing::ValuesIn(script_test::stemsWithExtension(kFolder, ".d")),
                         [](const testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace builtins_golden_test
