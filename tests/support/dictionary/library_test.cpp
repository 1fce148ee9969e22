// The dictionary library's counted start-up: it only counts.

#include "support/dictionary/dict_library.h"
#include "support/tool/tool_library.h"
#include "support/tool/version_check.h"
#include "tests/support/dictionary/dict_fixture.h"

namespace dictionary_test {
namespace {

TEST(DictLibrary, CountsInitsAndReleases) {
  EXPECT_EQ(Dict_LibraryVersion(), 1);
  EXPECT_EQ(Dict_InitLibrary(), 1);
  EXPECT_EQ(Dict_InitLibrary(), 1);
  Dict_ReleaseLibrary();
  Dict_ReleaseLibrary();
  EXPECT_EQ(Dict_InitLibrary(), 1);  // started afresh after the last release
  Dict_ReleaseLibrary();
  // A library built on this one checks its version like this.
  EXPECT_TRUE(libraryVersionsMatch({{"Dict", Dict_LibraryVersion, 1}}));
}

}  // namespace
}  // namespace dictionary_test
