#pragma once
// The application object drawing tests need: a QGuiApplication on the
// offscreen platform (made once per test program) with the fonts of
// tests/data/fonts added, so measures and pictures never depend on the
// system's fonts.

#include <gtest/gtest.h>

namespace kwtest::gdi {

void ensureGuiApplication();

// A test whose suite starts the application first.
class GuiTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() { ensureGuiApplication(); }
};

}  // namespace kwtest::gdi
