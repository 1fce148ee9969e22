// Member names from archives and catalogues never lead outside the folder
// they are joined onto.

#include <gtest/gtest.h>

#include <string>

#include "kwlib/files/member_name.h"

namespace {

TEST(MemberName, RefusesNamesThatLeaveTheFolder) {
  const struct {
    const char* name;
    bool safe;
  } cases[] = {
      {"Router.ndx", true},   {"cells/a.qnm", true},  {"a..b", true},          {"..x", true},
      {"./a", true},          {"..", false},          {"../a", false},         {"a/../../b", false},
      {"a\\..\\b", false},    {"a/..", false},        {"/etc/passwd", false},  {"\\share\\x", false},
      {"C:\\x.qnm", false},   {"c:x", false},         {"", false},             {nullptr, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MemberName_IsSafe(c.name), c.safe) << (c.name ? c.name : "(null)");
  }
  EXPECT_TRUE(MemberName_IsSafeW(u"a.poi"));
  EXPECT_FALSE(MemberName_IsSafeW(u"..\\a.poi"));
}

TEST(MemberName, JoinsOnlySafeNames) {
  cStdFile file;
  cStdFile_InitPath(&file, "/maps/europe.qnm", false);
  EXPECT_EQ(cStdFile_SetMemberName(&file, "../secret"), nullptr);
  EXPECT_EQ(std::string(cStdFile_GetPath(&file)), "/maps/europe.qnm");
  ASSERT_NE(cStdFile_SetMemberName(&file, "europe.tnm"), nullptr);
  EXPECT_EQ(std::string(cStdFile_GetPath(&file)), "/maps/europe.tnm");
  cStdFile_Free(&file);
}

}  // namespace
