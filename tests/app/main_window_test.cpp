#include "app/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace app {
namespace {

TEST(MainWindow, OpensAndClosesOffscreen) {
  int argc = 1;
  char name[] = "test_app_gui";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  MainWindow window;
  window.show();
  QApplication::processEvents();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.objectName(), "MainFrame");
  EXPECT_EQ(window.windowTitle(), "Halvern");
  EXPECT_TRUE(window.close());
  QApplication::processEvents();
  EXPECT_FALSE(window.isVisible());
}

}  // namespace
}  // namespace app
