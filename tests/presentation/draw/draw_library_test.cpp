// Counted start-up and exit of the drawing library.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/gdi/fonts.h"
#include "platform/ui/message_box.h"
#include "platform/win/files.h"
#include "presentation/draw/draw_codes.h"
#include "presentation/draw/draw_fonts.h"
#include "presentation/draw/draw_library.h"
#include "presentation/draw/presentation_library.h"
#include "presentation/fontmeasure/gdi_font_measurer.h"
#include "support/tool/object_store.h"
#include "tests/common/test_paths.h"
#include "tests/platform/gdi/support/gui_test_app.h"

namespace {

namespace fs = std::filesystem;
namespace gdi = platform::gdi;

class DrawLibraryTest : public kwtest::gdi::GuiTest {
 protected:
  void SetUp() override {
    // Stops a registry that an earlier test may have left running, so that the start below begins
    // afresh.
    Tool_RegStop();
    ASSERT_EQ(Tool_RegStart(), 0);
    m_folder = fs::temp_directory_path() / ("draw_library_" + std::to_string(::getpid()));
    fs::remove_all(m_folder);
    fs::create_directories(m_folder);
    fs::copy_file(kwtest::testDataDir() / "graphdict" / "GraphDictMarks.ttf", m_folder / "Symbol_3.ttf");
    platform::win::setProgramFolderForTesting(m_folder);
    // Records the message texts and answers OK, so that no real box waits for a user. The lambda
    // captures this fixture, so TearDown has to put the previous presenter back before the fixture
    // goes away.
    m_previousPresenter = platform::ui::setMessageBoxPresenter([this](const platform::ui::MessageBoxRequest& request) {
      m_messages.push_back(request.text);
      return platform::ui::kIdOk;
    });
  }
  void TearDown() override {
    platform::ui::setMessageBoxPresenter(m_previousPresenter);
    platform::win::setProgramFolderForTesting({});
    fs::remove_all(m_folder);
    Tool_RegStop();
  }

  static bool containerExists() {
    ToolRegFolder* folder = Tool_RegOpenFolder(nullptr, DRAW_PRESENTATION_CONTAINER, 0);
    // The folder is unlocked at once, so the check leaves no lock of its own behind for the
    // library's exit.
    if (folder) Tool_RegUnlockFolder(folder, 0);
    return folder != nullptr;
  }

  fs::path m_folder;
  std::vector<std::string> m_messages;
  platform::ui::MessageBoxPresenter m_previousPresenter;
};

TEST_F(DrawLibraryTest, StartedOnceAndStoppedByTheLastExit) {
  EXPECT_EQ(Draw_GetVersion(), 1001);
  ASSERT_EQ(Draw_Init(), 1);
  EXPECT_TRUE(gdi::isFaceInstalled("GraphDictMarks"));
  EXPECT_TRUE(containerExists());
  EXPECT_NE(Draw_GetGlobalTables(), nullptr);
  EXPECT_EQ(graphdict::fontMeasurer(), &graphdict::gdiFontMeasurer());
  EXPECT_EQ(Draw_Init(), 1);
  // The second Draw_Init only raised the count. The fonts are still installed from the first, so a
  // direct installation is refused.
  EXPECT_EQ(Draw_InstallFonts(), DRAW_ERR_FONTS_INSTALLED);

  // Two starts need two exits: this one lowers the count from 2 to 1 and changes nothing else. The
  // next brings it to 0 and takes away the fonts, the container, the tables and the font measurer.
  Draw_Exit();
  EXPECT_TRUE(gdi::isFaceInstalled("GraphDictMarks"));
  EXPECT_TRUE(containerExists());
  Draw_Exit();
  EXPECT_FALSE(gdi::isFaceInstalled("GraphDictMarks"));
  EXPECT_FALSE(containerExists());
  EXPECT_EQ(Draw_GetGlobalTables(), nullptr);
  EXPECT_EQ(graphdict::fontMeasurer(), nullptr);
  EXPECT_TRUE(m_messages.empty());
}

TEST_F(DrawLibraryTest, AnotherChartOpeningLibraryIsRefused) {
  // Makes the loading library report version 4, which Draw_Init refuses with 0 and a message. The
  // replacement outlasts the call, so the previous function is kept and put back below.
  const draw::VersionFunction previous = draw::setLoadVersionFunction([] { return 4; });
  EXPECT_EQ(Draw_Init(), 0);
  EXPECT_EQ(m_messages, std::vector<std::string>{"Incorrect Load.lib"});
  EXPECT_FALSE(containerExists());
  // Without this exit the count would stay at 1, and the start and exit that follow would no
  // longer be the first and the last.
  Draw_Exit();  // the failed call counted
  draw::setLoadVersionFunction(previous);
  ASSERT_EQ(Draw_Init(), 1);
  Draw_Exit();
}

}  // namespace
