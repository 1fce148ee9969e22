#include "tests/platform/gdi/support/gui_test_app.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdlib>
#include <filesystem>

#include "tests/common/test_paths.h"

namespace kwtest::gdi {

namespace {

void addTestFonts() {
  const auto folder = kwtest::testDataDir() / "fonts";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ttf") continue;
    if (QFontDatabase::addApplicationFont(QString::fromStdString(entry.path().string())) < 0) {
      ADD_FAILURE() << "cannot add test font " << entry.path();
    }
  }
}

}  // namespace

void ensureGuiApplication() {
  if (QGuiApplication::instance()) return;
  // Run directly (not through ctest), the tests still need no display.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "gdi-test";
  static char* argv[] = {name, nullptr};
  // Lives until the process ends: Qt objects made by tests may outlive any scope.
  new QGuiApplication(argc, argv);
  addTestFonts();
}

}  // namespace kwtest::gdi

// Sanitizer builds: fontconfig keeps a pattern of the process's font
// configuration until exit, which Qt's font database never frees.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
