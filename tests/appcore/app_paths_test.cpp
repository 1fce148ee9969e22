/*
 * Checks how file paths are built in the program folder and how file-name endings are compared and
 * removed. The folder override is set first and cleared with an empty value once the folder checks
 * are done, so it does not outlive them.
 */
#include "appcore/app_paths.h"

#include <gtest/gtest.h>

#include "platform/win/files.h"

namespace appcore {
namespace {

TEST(AppPaths, ProgramFolderNamesAndEndings) {
  platform::win::setProgramFolderForTesting("/opt/halvern/bin");
  EXPECT_EQ(GetProgramFolder(), "/opt/halvern/bin/");
  EXPECT_EQ(MakeAppFilePath("Agencies.shm"), "/opt/halvern/bin/Agencies.shm");
  platform::win::setProgramFolderForTesting({});

  struct Case {
    const char* name;
    bool ownFolder;
  };
  // A bare name and a plain relative subfolder count as having no folder of their own; a leading
  // dot, slash, backslash or drive letter does.
  const Case cases[] = {{"x.d", false},      {"./x.d", true},   {"../x.d", true}, {"/abs/x.d", true},
                        {"\\win\\x.d", true}, {"C:\\x.d", true}, {"sub/x.d", false}};
  for (const Case& c : cases) EXPECT_EQ(NamesOwnFolder(c.name), c.ownFolder) << c.name;

  EXPECT_TRUE(EndsWithNoCase("MAP.TIF", ".tif"));
  EXPECT_FALSE(EndsWithNoCase("map.tifx", ".tif"));
  EXPECT_EQ(WithoutEnding("town.MP", ".mp"), "town");
  EXPECT_EQ(WithoutEnding("town.dcf", ".mp"), "town.dcf");
}

}  // namespace
}  // namespace appcore
