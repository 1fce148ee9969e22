#include "appcore/app_version.h"

#include <gtest/gtest.h>

#include "support/tool/tool_library.h"

namespace {

TEST(AppVersion, TextsAndNumbers) {
  EXPECT_EQ(GetAppVersionString("ProductVersion"), "1, 2, 0, 487");
  EXPECT_FALSE(GetAppVersionString("FileDescription").empty());
  EXPECT_EQ(GetAppVersionString("NoSuchKey"), "");
  struct Case {
    const char* text;
    std::int32_t number;
  };
  const Case cases[] = {
      {"1, 2, 0, 5", 10200005}, {"1.2.0.5", 10200005},   {"2.3.15.7", 20315007},
      {"1.2.3.4.5", 10304005},  // further dots are ignored: the start and the last three count
      {"7", 70000000},          {"1.2", 10000002},        {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(AppVersionNumber(c.text), c.number) << c.text;
}

TEST(AppVersion, TheMemoryProbeStopsAtItsLimitAndFreesEverything) {
  ASSERT_EQ(Tool_InitLibrary(), 1);
  // Four heaps share 64 MB: 16 MB each, in blocks of 8 MB.
  EXPECT_EQ(ProbeAllocatableMemory(4, 8, 64ull << 20), 64);
  EXPECT_EQ(ProbeAllocatableMemory(4, 32, 64ull << 20), 0);  // a block larger than a heap's share
  EXPECT_EQ(ProbeAllocatableMemory(0, 8), 0);
  Tool_ReleaseLibrary();
}

}  // namespace
