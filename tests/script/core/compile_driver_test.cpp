// The compile driver: compiling files (the "nothing to do" check, the
// listing beside the source, reports and errors), loading instruction text,
// running a function with its report, and compiling into a listing with a
// second interpreter.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "script/core/ansi_text.h"
#include "script/core/interpreter.h"
#include "test_files.h"
#include "test_proc.h"

namespace {

namespace fs = std::filesystem;
using script_test::TestProc;

// Drives the interpreter from source files to running functions and checks return codes, messages
// and the listings written to disk. Each test works in a folder of its own: write() puts sources
// there, CompileFile translates and loads them, and run() calls a function to show which program
// is loaded. Since a file with the same path and time is not compiled again, tests of changes move
// the file time explicitly. Reports contain elapsed times, so they are compared by pattern. The
// text below is the exact listing expected for the two-argument add example.
const std::string kExampleListing =
    ":add*2\n# 00001 add*2 main.d\npop b\npop a\n# 00001 add*2 main.d\npush a\npush b\nadd\ngoto __add*2\n"
    "push 0\n:__add*2\n:&00000001\nreturn\n";

// True when text reads as the pattern, in which "%2" and "%3" stand for a
// time in seconds with two or three decimals ("0.00", "12.345").
bool matchesWithTimes(std::string_view text, std::string_view pattern) {
  // t walks through the text and p through the pattern; they advance together except at a time,
  // where two pattern characters cover a varying number of digits.
  std::size_t t = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern[p] == '%' && p + 1 < pattern.size()) {
      // The character behind the percent sign is read as a digit, so a pattern must not use the
      // sign in front of anything else.
      const std::size_t decimals = static_cast<std::size_t>(pattern[++p] - '0');
      const std::size_t start = t;
      while (t < text.size() && std::isdigit(static_cast<unsigned char>(text[t]))) ++t;
      // At least one digit must stand before the point, and the test itself steps over the point:
      // for "12.34" against "%2", t is then at the 3.
      if (t == start || t >= text.size() || text[t++] != '.') return false;
      for (std::size_t k = 0; k < decimals; ++k, ++t)
        if (t >= text.size() || !std::isdigit(static_cast<unsigned char>(text[t]))) return false;
      continue;
    }
    if (t >= text.size() || text[t++] != pattern[p]) return false;
  }
  // Text left over behind the pattern is a mismatch, so the whole report is compared and not just
  // its beginning.
  return t == text.size();
}

class CompileDriver : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes running at the same time out of each other's
    // folders.
    m_folder = fs::path(testing::TempDir()) / ("compile_driver_" + std::to_string(::getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an aborted run may have left under the same name, since a stale listing could
    // satisfy a check.
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
  }
  void TearDown() override { fs::remove_all(m_folder); }

  std::string write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // path is returned. Binary mode keeps the line ends as given.
    std::ofstream(m_folder / name, std::ios::binary) << text;
    return path(name);
  }
  std::string path(const std::string& name) const { return (m_folder / name).string(); }
  // A missing file reads as an empty text, so comparisons with expected contents fail instead of
  // stopping the test.
  std::string read(const std::string& name) const { return script_test::readAll(m_folder / name).value_or(""); }
  // Moves the file's time, so that a change never hides in the clock's grain.
  void touch(const std::string& name, int seconds) {
    fs::last_write_time(m_folder / name, fs::last_write_time(m_folder / name) + std::chrono::seconds(seconds));
  }
  // The 0 passed to RunFunction is the verbosity, not an argument count; arguments must already be
  // on the stack. A failed run gives -999, a value no function here returns.
  static int run(TestProc& proc, const std::string& function) {
    kwxVariant result;
    if (proc.RunFunction(function, 0, &result) != 0) return -999;
    return result.ToInt();
  }

  fs::path m_folder;
};

TEST_F(CompileDriver, TheAddExampleCompilesWritesItsListingAndReports) {
  const std::string main = write("main.d", "global add(a, b) { return a + b; }\n");
  TestProc proc;
  proc.SetWriteOption(true);
  ASSERT_EQ(proc.CompileFile(main), 0) << proc.Message();
  EXPECT_TRUE(matchesWithTimes(proc.Message(), "compile main.d  --  %2:%2  --  OK"))
      << proc.Message();
  EXPECT_EQ(read("main.da"), kExampleListing);
  EXPECT_EQ(proc.GetSourceName(), main);

  proc.PushInt(2);
  proc.PushInt(3);
  kwxVariant result;
  ASSERT_EQ(proc.RunFunction("add*2", 2, &result), 0);
  EXPECT_EQ(result.ToInt(), 5);
  // One entry, from the run: the compile report went to Message() and not to the output.
  ASSERT_EQ(proc.written.size(), 1u);
  EXPECT_TRUE(matchesWithTimes(proc.written[0], "add() completed: 5   elapsed time %3"))
      << proc.written[0];

  // The written listing loads as it is.
  TestProc loaded;
  // The second argument is the name to record as the source; the text itself comes from the first.
  ASSERT_EQ(loaded.LoadCode(read("main.da"), "main.da"), 0) << loaded.Message();
  EXPECT_EQ(loaded.GetSourceName(), "main.da");
  loaded.PushInt(4);
  loaded.PushInt(5);
  EXPECT_EQ(run(loaded, "add*2"), 9);
}

TEST_F(CompileDriver, ListingNamesFollowTheSourceName) {
  TestProc proc;
  proc.SetWriteOption(true);
  for (const char* name : {"one.D", "two.txt", "three"}) {
    ASSERT_EQ(proc.CompileFile(write(name, "global f() { }")), 0) << name << ": " << proc.Message();
  }
  // A source ending in .d, in either case, gets just an "a" appended, which keeps the capital D;
  // other names get ".da" added to the full name.
  EXPECT_TRUE(fs::exists(m_folder / "one.Da"));
  EXPECT_TRUE(fs::exists(m_folder / "two.txt.da"));
  EXPECT_TRUE(fs::exists(m_folder / "three.da"));
  // An existing listing in another letter case is overwritten, not doubled.
  write("FOUR.DA", "old");
  ASSERT_EQ(proc.CompileFile(write("four.d", "global four() { }")), 0);
  // The new code has replaced "old" under the existing spelling of the name.
  EXPECT_TRUE(read("FOUR.DA").starts_with(":four*0\n"));
  EXPECT_FALSE(fs::exists(m_folder / "four.da"));
  // Without the write option nothing is written.
  TestProc quiet;
  ASSERT_EQ(quiet.CompileFile(write("five.d", "global f() { }")), 0);
  EXPECT_FALSE(fs::exists(m_folder / "five.da"));
}

TEST_F(CompileDriver, AListingThatCannotBeWrittenDoesNotStopCompiling) {
  fs::create_directories(m_folder / "main.da");  // a folder where the listing would go
  TestProc proc;
  proc.SetWriteOption(true);
  // The failure to write is reported on the error stream, so it is captured around the compile,
  // whose own return code stays 0.
  testing::internal::CaptureStderr();
  EXPECT_EQ(proc.CompileFile(write("main.d", "global f() { return 7; }")), 0) << proc.Message();
  const std::string shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("Cannot write file " + m_folder.string() + "/main.da"), std::string::npos) << shown;
  EXPECT_EQ(run(proc, "f*0"), 7);
}

TEST_F(CompileDriver, AnUnchangedFileIsNotCompiledAgain) {
  const std::string main = write("main.d", "global counter 1 global f() { counter += 1; return counter; }");
  TestProc proc;
  ASSERT_EQ(proc.CompileFile(main), 0) << proc.Message();
  // The counter starts at 1 and f adds one before returning, so 2 marks a freshly loaded program
  // and 3 one that kept its variables.
  EXPECT_EQ(run(proc, "f*0"), 2);
  const std::string report = proc.Message();

  // Same path, same time: the program and its variables stay.
  EXPECT_EQ(proc.CompileFile(main), 0);
  // The skipped compile still shows the earlier report, so a caller sees the same success message.
  EXPECT_EQ(proc.Message(), report);
  EXPECT_EQ(run(proc, "f*0"), 3);

  // A changed file compiles again, and its variables start afresh.
  touch("main.d", 2);
  EXPECT_EQ(proc.CompileFile(main), 0);
  EXPECT_EQ(run(proc, "f*0"), 2);

  // Another path to the same file is another module.
  EXPECT_EQ(run(proc, "f*0"), 3);
  // The two paths are compared as written, not by the file they lead to, so "/./" is enough to
  // compile again and reset the counter.
  EXPECT_EQ(proc.CompileFile(m_folder.string() + "/./main.d"), 0);
  EXPECT_EQ(run(proc, "f*0"), 2);
}

TEST_F(CompileDriver, AGivenTextIsAlwaysTranslated) {
  const std::string main = write("main.d", "global f() { return 1; }");
  TestProc proc;
  ASSERT_EQ(proc.CompileFile(main), 0);
  EXPECT_EQ(run(proc, "f*0"), 1);
  // Same path and an unchanged file, but a new text: it is what gets loaded.
  ASSERT_EQ(proc.CompileFile(main, std::string_view("global f() { return 2; }")), 0) << proc.Message();
  EXPECT_EQ(run(proc, "f*0"), 2);
  // The program came from the text, not the file: the file compiles again.
  ASSERT_EQ(proc.CompileFile(main), 0);
  EXPECT_EQ(run(proc, "f*0"), 1);
  // A text needs no file at all.
  ASSERT_EQ(proc.CompileFile(path("nowhere/gen.d"), std::string_view("global g() { return 4; }")), 0);
  EXPECT_EQ(run(proc, "g*0"), 4);
}

TEST_F(CompileDriver, NothingToLoad) {
  TestProc proc;
  ASSERT_EQ(proc.CompileFile(write("good.d", "global f() { return 8; }")), 0);
  const std::string missing = path("missing.d");
  EXPECT_EQ(proc.CompileFile(missing), 1);
  EXPECT_EQ(proc.Message(), "cannot read file " + missing);
  fs::create_directories(m_folder / "folder.d");
  // The folder exists, so this fails on reading and not on finding, with the same result and
  // message as a missing file.
  EXPECT_EQ(proc.CompileFile(path("folder.d")), 1);
  EXPECT_EQ(proc.Message(), "cannot read file " + path("folder.d"));

  const std::string empty = write("empty.d", "// only a comment\nconst N 5\n");
  EXPECT_EQ(proc.CompileFile(empty), 1);
  // This message gives the full path, while the report of a successful compile gives the file name
  // alone.
  EXPECT_EQ(proc.Message(), "compile " + empty + "  --  nothing to do!");
  EXPECT_EQ(run(proc, "f*0"), 8) << "the loaded program stays";
}

TEST_F(CompileDriver, PathsMayUseEitherSeparatorAndAnyLetterCase) {
  fs::create_directories(m_folder / "Scripts");
  std::ofstream(m_folder / "Scripts" / "Main.d", std::ios::binary) << "include \"part\"\nglobal f() { return part(); }";
  std::ofstream(m_folder / "Scripts" / "Part.D", std::ios::binary) << "global part() { return 6; }";
  TestProc proc;
  // Matches the disk in neither separator nor letter case, so both have to be resolved during the
  // lookup; the include of "part" must likewise find Part.D.
  const std::string windowsPath = m_folder.string() + "\\scripts\\MAIN.D";
  ASSERT_EQ(proc.CompileFile(windowsPath), 0) << proc.Message();
  EXPECT_EQ(run(proc, "f*0"), 6);
  // The report shows the name as the caller spelled it, not as it stands on disk.
  EXPECT_TRUE(matchesWithTimes(proc.Message(), "compile MAIN.D  --  %2:%2  --  OK"))
      << proc.Message();
  EXPECT_EQ(proc.CompileFile(windowsPath), 0) << "found again, unchanged";
}

TEST_F(CompileDriver, ErrorsKeepTheLoadedProgram) {
  const std::string good = write("good.d", "global f() { return 8; }");
  TestProc proc;
  ASSERT_EQ(proc.CompileFile(good), 0);

  // A translation error: the translator's result and message.
  const std::string badSource = "global g() {\n  x = ;\n}";
  const std::string bad = write("bad.d", badSource);
  // The result is the position of the faulty statement counted from 1: the first line takes 13
  // characters with its line end and two blanks follow, so x has index 15 and the result is 16.
  // The message gives the line instead.
  const int errorResult = static_cast<int>(badSource.find("x = ;")) + 1;
  EXPECT_EQ(proc.CompileFile(bad), errorResult);
  EXPECT_EQ(proc.Message(), "bad.d[2]: decreasing stack suspected");
  EXPECT_EQ(run(proc, "f*0"), 8) << "the old program stays";
  EXPECT_EQ(proc.CompileFile(bad), errorResult) << "a failed file is translated again";

  // An assembly error (the code of f split by g): the line in the listing.
  EXPECT_EQ(proc.CompileFile(write("split.d", "global f() { }\nglobal g() { }\nglobal f() { }\n")), 14);
  EXPECT_EQ(proc.Message(), ".code.[14]: duplicate definition of f*0");
}

TEST_F(CompileDriver, RunReportsByVerbosity) {
  TestProc proc;
  ASSERT_EQ(proc.CompileFile(path("run.d"), std::string_view("global i() { return -5; } global r() { return 2.5; }"
                                                             " global s() { return \"t\\u00e4\"; }"
                                                             " global e() { return EmptyValue(); }"
                                                             " global bad() { return 1 / 0; }")),
            0)
      << proc.Message();
  // At verbosity 1 a success stays silent while failures are written; 0 silences both and 2
  // reports successes too.
  EXPECT_EQ(proc.RunFunction("i*0", 1), 0);
  EXPECT_TRUE(proc.written.empty()) << "verbosity 1 reports no success";

  for (const char* name : {"i*0", "r*0", "s*0", "e*0"}) EXPECT_EQ(proc.RunFunction(name, 2), 0) << name;
  ASSERT_EQ(proc.written.size(), 4u);
  // The form depends on the type of the result: reals get six decimals, texts stand in quotes as
  // UTF-8, and an empty value has a wording of its own.
  const char* patterns[] = {
      "i() completed: -5   elapsed time %3",
      "r() completed: 2.500000   elapsed time %3",
      "s() completed: 't\xC3\xA4'   elapsed time %3",
      "e() completed : unknown type of result (0)   elapsed time %3",
  };
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(matchesWithTimes(proc.written[k], patterns[k])) << proc.written[k];

  proc.written.clear();
  // The return value -1 for an unknown function does not depend on the verbosity, which only
  // decides about the output.
  EXPECT_EQ(proc.RunFunction("missing*0", 0), -1);
  EXPECT_TRUE(proc.written.empty()) << "verbosity 0 writes nothing";
  EXPECT_EQ(proc.RunFunction("missing*0", 1), -1);
  EXPECT_EQ(proc.written, std::vector<std::string>{"function 'missing*0' is not found"});
  proc.written.clear();
  // An error while running gives a positive code, which keeps it apart from the -1 of a function
  // that is not found.
  EXPECT_GT(proc.RunFunction("bad*0", 1), 0);
  ASSERT_EQ(proc.written.size(), 1u);
  EXPECT_NE(proc.written[0].find("devide by zero: 1 / 0"), std::string::npos) << proc.written[0];
}

TEST_F(CompileDriver, CompileToListingLeavesThisProgramAlone) {
  fs::create_directories(m_folder / "lib");
  std::ofstream(m_folder / "lib" / "tools.dh", std::ios::binary) << "global tool() { return 3; }";
  const std::string other = write("other.d", "include <tools.dh>\nglobal g() { return tool(); }");
  TestProc proc;
  // Set on this interpreter alone, yet the listing compile below finds <tools.dh>, so the folder
  // has to be handed on to the second interpreter.
  proc.SetScriptFolder((m_folder / "lib").string());
  ASSERT_EQ(proc.CompileFile(path("mine.d"), std::string_view("global f() { return 1; }")), 0);

  std::string message;
  EXPECT_EQ(proc.CompileToListing(other, message), 0) << message;
  EXPECT_TRUE(matchesWithTimes(message, "compile other.d  --  %2:%2  --  OK"))
      << message;
  // The write option was not set here: CompileToListing writes the file regardless. The included
  // function comes first in it.
  EXPECT_TRUE(read("other.da").starts_with(":tool*0\n")) << read("other.da");
  EXPECT_EQ(run(proc, "f*0"), 1);
  // The function g went into the listing alone and is unknown to this interpreter, whose own f
  // still runs.
  EXPECT_EQ(proc.FindFunction("g*0"), -1);

  EXPECT_EQ(proc.CompileToListing(path("none.d"), message), 1);
  EXPECT_EQ(message, "cannot read file " + path("none.d"));
}

TEST_F(CompileDriver, OldSingleByteSourcesAreConverted) {
  // The code page is a setting shared by the whole process, so the old value is kept to be put
  // back.
  const std::uint32_t saved = script::legacySourceCodePage();
  script::setLegacySourceCodePage(1252);
  // The lone byte E9 is not valid UTF-8, which marks the file as an old one; the main source has
  // such a byte too, so both files must be converted.
  write("old.dh", "global inner() { return \"\xE9\"; }");
  const std::string main = write("old.d", "include \"old.dh\"\nglobal outer() { return \"\xE4\" + inner(); }");
  TestProc proc;
  const int compiled = proc.CompileFile(main);
  // Restored before the first ASSERT, which would leave the test on failure and let page 1252
  // reach later tests.
  script::setLegacySourceCodePage(saved);
  ASSERT_EQ(compiled, 0) << proc.Message();
  kwxVariant result;
  ASSERT_EQ(proc.RunFunction("outer*0", 0, &result), 0);
  // Under code page 1252 the bytes E4 and E9 become U+00E4 and U+00E9, the first from the main
  // file and the second from the include.
  EXPECT_EQ(result.ToWideString(), u"\u00e4\u00e9");
}

}  // namespace
