// Message formatting, data file paths and replace-all.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "convert/conv_text.h"
#include "platform/win/files.h"
#include "tests/common/test_paths.h"

namespace {

// Pins down the text helpers of the converters: formatting with its length limit, replace-all on
// narrow and wide strings, slices and appending, and the lookup of data files in the program
// folder. Replacing and appending change the string they are given, so the checks also read that
// string after the call. The path test redirects the program folder through a shared setting and
// has to put it back.
TEST(ConvTextTest, FormatKeepsExactly4095Characters) {
  std::string out;
  const std::string exact(4095, 'x');
  EXPECT_EQ(FormatStdString(out, "%s", exact.c_str()), exact);
  const std::string longer(5000, 'y');
  EXPECT_EQ(FormatStdString(out, "%s", longer.c_str()).size(), 4095u);
  EXPECT_EQ(ConvFormat("*** [%d] %s %.2f", 7, "line", 1.5), "*** [7] line 1.50");
}

TEST(ConvTextTest, ReplaceAll) {
  struct Case {
    const char* name;
    std::string text;
    const char* what;
    const char* with;
    std::int32_t count;
    std::string result;
  };
  // A match may begin in text just inserted: abb becomes ab and then a, which counts 2. It may not
  // reach back before the place of the last replacement: erasing ab from aabb leaves ab with a
  // count of 1. A replacement that contains the pattern is stepped over, otherwise aXa would grow
  // without end.
  const Case cases[] = {
      {"match formed by the replacement", "abb", "ab", "a", 2, "a"},
      {"erasing", "aabb", "ab", nullptr, 1, "ab"},
      {"erasing with empty text", "aabb", "ab", "", 1, "ab"},
      {"replacement holding the pattern ends", "aXa", "a", "aa", 2, "aaXaa"},
      {"null pattern", "abc", nullptr, "x", 0, "abc"},
      {"no match", "abc", "z", "x", 0, "abc"},
      {"several", "{{L}}-{{L}}", "{{L}}", "Main", 2, "Main-Main"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(StdStrReplaceAll(text, c.what, c.with), c.count) << c.name;
    EXPECT_EQ(text, c.result) << c.name;
  }
  std::u16string wide = u"{{Label}} {{label}}";
  // The label inside the new text is not replaced again, and the match is case sensitive, so the
  // lower-case label stays.
  EXPECT_EQ(WStrReplaceAll(wide, u"{{Label}}", u"{{Label}}x"), 1);
  EXPECT_EQ(wide, u"{{Label}}x {{label}}");
}

TEST(ConvTextTest, SlicesAndAppend) {
  std::string s = "abc";
  EXPECT_EQ(StdStrAppend(s, nullptr), "abc");
  EXPECT_EQ(StdStrAppend(s, "de"), "abcde");
  EXPECT_EQ(StdStrLeft(s, 2), "ab");
  EXPECT_EQ(StdStrLeft(s, 20), "abcde");
  EXPECT_EQ(StdStrRight(s, 2), "de");
  EXPECT_EQ(StdStrRight(s, 20), "abcde");
}

TEST(ConvTextTest, AppFilePathFindsDataFilesElseNamesTheProgramFolder) {
  const auto folder = kwtest::scratchPath("conv_app_file_path");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "present.dic") << "x";
  platform::win::setProgramFolderForTesting(folder);
  EXPECT_EQ(ConvAppFilePath("present.dic"), (folder / "present.dic").string());
  const std::string longName(300, 'n');
  // No such file exists, yet the path is still returned, and all 300 characters of the name are
  // kept.
  EXPECT_EQ(ConvAppFilePath(longName.c_str()), (folder / longName).string());
  // Done before the folder is removed, so that a later lookup cannot point into a deleted folder.
  platform::win::setProgramFolderForTesting({});
  std::filesystem::remove_all(folder);
}

}  // namespace
