#pragma once
// Starts the geodesy library for a test and releases it afterwards, so the
// added-datum list starts empty every time.

#include <gtest/gtest.h>

#include "support/geodesy/geod_library.h"

class GeodLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Geod_InitLibrary(), 1); }
  void TearDown() override { Geod_ReleaseLibrary(); }
};
