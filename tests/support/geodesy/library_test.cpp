#include <gtest/gtest.h>

#include "support/geodesy/added_datums.h"
#include "support/geodesy/geod_library.h"

TEST(GeodLibrary, VersionIsOne) { EXPECT_EQ(Geod_LibraryVersion(), 1); }

TEST(GeodLibrary, CountedInitEmptiesListsAndLastReleaseFreesThem) {
  // Before start-up the list has no record width, so nothing can be added.
  EXPECT_EQ(Geod_AddDatum(0, 0, "A", "a", "W84"), 1);
  ASSERT_EQ(Geod_InitLibrary(), 1);
  ASSERT_EQ(Geod_AddDatum(0, 0, "A", "a", "W84"), 0);
  // A nested init only counts: the list stays.
  ASSERT_EQ(Geod_InitLibrary(), 1);
  EXPECT_EQ(Geod_GetDatumListCount(), 1);
  Geod_ReleaseLibrary();
  EXPECT_EQ(Geod_GetDatumListCount(), 1);
  Geod_ReleaseLibrary();
  EXPECT_EQ(Geod_GetDatumListCount(), 0);
  EXPECT_EQ(Geod_AddDatum(0, 0, "A", "a", "W84"), 1);
  // The next init starts afresh.
  ASSERT_EQ(Geod_InitLibrary(), 1);
  EXPECT_EQ(Geod_GetDatumListCount(), 0);
  Geod_ReleaseLibrary();
}
