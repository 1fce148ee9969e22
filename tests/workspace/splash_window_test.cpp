// The start-up splash: shown only with a time and while enabled, its picture
// from the program folder or the program's own, gone at the timer's tick.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "appcore/shell/settings_store.h"
#include "platform/win/files.h"
#include "tests/common/test_paths.h"
#include "tests/common/widget_app.h"
#include "workspace/widgets/splash_window.h"

namespace {

namespace fs = std::filesystem;

// Shows the start-up picture under controlled settings and checks when it appears, how long it
// holds up the caller and when it disappears. Each test gets its own temporary folder, which
// serves both as program folder and as home of the settings file, so the splash time and the
// picture file can be varied freely. ShowSplashScreen creates the window if conditions allow and
// Current gives it back, or null when there is none. The window goes away by a timer, so a test
// has to run an event loop to see that happen.
class SplashWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    kwtest::ensureWidgetApplication("test_workspace_widgets");
  }
  void SetUp() override {
    // The process number keeps test programs running at the same time out of each other's folder.
    m_folder = fs::temp_directory_path() / ("splash_test_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    // The store that was in use comes back as an owning pointer and is held until TearDown.
    m_previous = appcore::SetAppSettings(appcore::SettingsStore::openIniFile((m_folder / "settings.ini").string()));
    platform::win::setProgramFolderForTesting(m_folder);
    // The flag is static and one of the tests switches it off, so it is set afresh for each test.
    CSplashWnd::EnableSplashScreen(true);
  }
  void TearDown() override {
    platform::win::setProgramFolderForTesting(kwtest::binaryDir() / "bin");
    // Replacing the settings releases the store over the temporary file before its folder is
    // deleted.
    appcore::SetAppSettings(std::move(m_previous));
    fs::remove_all(m_folder);
  }
  // Runs the event loop for the given time so that timers can fire; a plain sleep would not
  // deliver their ticks.
  static void pump(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
  }
  fs::path m_folder;
  std::unique_ptr<appcore::SettingsStore> m_previous;
};

TEST_F(SplashWindow, NothingShowsWithoutATimeOrWhileDisabled) {
  QWidget owner;
  CSplashWnd::ShowSplashScreen(&owner);
  EXPECT_EQ(CSplashWnd::Current(), nullptr) << "no SplashTime";
  // With a time now set, the disabled flag is the one thing left to keep the window away.
  appcore::AppSettings().writeInt("Settings", "SplashTime", 20);
  CSplashWnd::EnableSplashScreen(false);
  CSplashWnd::ShowSplashScreen(&owner);
  EXPECT_EQ(CSplashWnd::Current(), nullptr) << "disabled, as the workbench's start does";
}

TEST_F(SplashWindow, ThePictureShowsCentredForItsTimeAndGoesAtTheFirstTick) {
  QImage picture(40, 30, QImage::Format_RGB32);
  picture.fill(QColor(200, 20, 20));
  // Written as BMP although the name ends in .bcr, so the format has to be named.
  ASSERT_TRUE(picture.save(QString::fromStdString((m_folder / "AppChng.bcr").string()), "BMP"));
  appcore::AppSettings().writeInt("Settings", "SplashTime", 30);
  QWidget owner;
  QElapsedTimer clock;
  clock.start();
  CSplashWnd::ShowSplashScreen(&owner);
  EXPECT_GE(clock.elapsed(), 30) << "the start-up waits for the splash time";
  CSplashWnd* splash = CSplashWnd::Current();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->size(), QSize(40, 30));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // The tolerance takes up the rounding of centres for even widths and heights.
  EXPECT_LE((splash->geometry().center() - screen.center()).manhattanLength(), 2);
  const QImage grab = splash->grab().toImage();
  EXPECT_EQ(grab.pixelColor(20, 15), QColor(200, 20, 20));
  CSplashWnd::ShowSplashScreen(&owner);
  EXPECT_EQ(CSplashWnd::Current(), splash) << "one splash at a time";
  // Longer than the 750 ms tick. The 30 ms splash time has passed by then, so the first tick is
  // enough to close the window.
  pump(900);
  EXPECT_EQ(CSplashWnd::Current(), nullptr) << "gone at the 750 ms tick";
}

TEST_F(SplashWindow, ADamagedPictureFallsBackToTheProgramsOwn) {
  // The file exists but cannot be read as a picture, so the size of the built-in one, 520 by 316,
  // has to come back.
  std::ofstream(m_folder / "AppChng.bcr") << "not a picture";
  EXPECT_EQ(CSplashWnd::SplashPicture().size(), QSize(520, 316));
}

}  // namespace
