/*
 * Checks a counted start and stop: startup runs on the first init and shutdown on the last
 * release, with the calls between them just moving the count. The callbacks are lambdas that count
 * their runs, and {} passes an empty one.
 */
#include "support/tool/library_state.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryState, OnlyOutermostCallsDoRealWork) {
  LibraryState state;
  int startups = 0, shutdowns = 0;
  // The comma expression counts the run and then reports success.
  auto startup = [&] { return ++startups, true; };
  auto shutdown = [&] { ++shutdowns; };
  EXPECT_EQ(libraryInit(state, {}, startup), 1);
  EXPECT_EQ(libraryInit(state, {}, startup), 1);
  libraryRelease(state, shutdown);
  EXPECT_EQ(state.initResult, 1);
  EXPECT_EQ(shutdowns, 0);
  libraryRelease(state, shutdown);
  EXPECT_EQ(startups, 1);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(state.initResult, 0);
  EXPECT_EQ(libraryInit(state, {}, startup), 1);
  EXPECT_EQ(startups, 2);
}

// A failed init is counted too, so it takes two releases before startup is tried again, even
// though it would succeed earlier.
TEST(LibraryState, FailedStartupStaysFailedUntilFullyReleased) {
  LibraryState state;
  bool succeed = false;
  auto startup = [&] { return succeed; };
  EXPECT_EQ(libraryInit(state, {}, startup), 0);
  succeed = true;
  EXPECT_EQ(libraryInit(state, {}, startup), 0);
  libraryRelease(state, {});
  libraryRelease(state, {});
  EXPECT_EQ(state.useCount, 0);
  EXPECT_EQ(libraryInit(state, {}, startup), 1);
}

TEST(LibraryState, VersionChecksRunOnEveryCallAfterCounting) {
  LibraryState state;
  int checks = 0;
  bool versionsMatch = true;
  auto versionsOk = [&] { return ++checks, versionsMatch; };
  EXPECT_EQ(libraryInit(state, versionsOk, {}), 1);
  EXPECT_EQ(libraryInit(state, versionsOk, {}), 1);
  versionsMatch = false;
  // The failed check gives 0 but the use is still counted, so the caller owes a release.
  EXPECT_EQ(libraryInit(state, versionsOk, {}), 0);
  EXPECT_EQ(checks, 3);
  EXPECT_EQ(state.useCount, 3);
}

}  // namespace
