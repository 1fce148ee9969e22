// Tools > "Tool Options..." in the main window: the sheet of the tool
// library's options opens over the window, and what the user applies there
// is what the library's options hold afterwards.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <array>

#include "app/frame_ids.h"
#include "support/tool/options.h"
#include "tests/app/window_session_fixture.h"
#include "workspace/ctx_options.h"
#include "workspace/widgets/ctx_options_dlg.h"

namespace {

class ToolOptionsWindow : public app_test::WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    m_saved = {Tool_GetOption(1), Tool_GetOption(17), Tool_GetOption(9)};
  }
  void TearDown() override {
    Tool_SetOption(1, m_saved[0]);
    Tool_SetOption(17, m_saved[1]);
    Tool_SetOption(9, m_saved[2]);
    CtxProgramOptions() = CtxOptionsRecord{};
    WindowSessionTest::TearDown();
  }

 private:
  std::array<int, 3> m_saved{};
};

TEST_F(ToolOptionsWindow, TheSheetOpensFromTheToolsMenuAndSetsTheLibrarysOptions) {
  StartSession([](const platform::ui::MessageBoxRequest&) { return platform::ui::kIdOk; });
  QAction* item = menuItem(app::ids::kCmdOptions);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text().toStdString(), "Tool Options...");
  Tool_SetOption(1, 2);
  Tool_SetOption(17, 0);
  bool shown = false;
  QTimer::singleShot(0, [&] {
    auto* sheet = dynamic_cast<CtxOptionsDlg*>(QApplication::activeModalWidget());
    ASSERT_NE(sheet, nullptr);
    shown = true;
    EXPECT_EQ(sheet->windowTitle(), "Options");
    sheet->Tabs()->setCurrentIndex(4);
    sheet->findChild<QCheckBox*>("1185")->click();  // "Fix problems automatically"
    sheet->findChild<QPushButton*>("1")->click();
  });
  item->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(Tool_GetOption(17), 1);
  EXPECT_EQ(Tool_GetOption(1), 0);  // the General page shows the record's verbosity "No"
  EXPECT_EQ(CtxProgramOptions().fixProblems, 1);
  EXPECT_TRUE(asked.empty());
}

}  // namespace
