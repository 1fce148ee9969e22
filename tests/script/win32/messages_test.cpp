// Messages of the drawing layer: "puts()" boxes, and starting programs
// without a main window.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/ui/message_box.h"
#include "script/win32/kwx_win32.h"
#include "tests/script/core/test_proc.h"

namespace win32_messages_test {

using namespace script_test;  // this namespace is the file's own

// kwxWin32 with its own WriteMessage (Recording would replace it).
class Win32Proc : public kwxWin32 {
 public:
  Win32Proc() { ResetProgram(); }
};

TEST(Win32Messages, PutsShowsABoxThatUnattendedRunsPrint) {
  Win32Proc proc;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(outcomeOf(proc, "puts*1", {txt(u"hello")}), "int 0");
  EXPECT_EQ(outcomeOf(proc, "MessageBox*2", {txt(u"sure?"), num(platform::ui::kYesNo | platform::ui::kDefaultButton2)}),
            "int 7");  // the default button: No
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "puts(): hello\nError: sure?\n");

  std::vector<platform::ui::MessageBoxRequest> shown;
  const auto previous = platform::ui::setMessageBoxPresenter([&](const platform::ui::MessageBoxRequest& request) {
    shown.push_back(request);
    return platform::ui::kIdYes;
  });
  EXPECT_EQ(outcomeOf(proc, "MessageBox*2", {txt(u"sure?"), num(platform::ui::kYesNo)}), "int 6");
  proc.WriteMessage("from the engine");
  platform::ui::setMessageBoxPresenter(previous);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].caption, "puts()");
  EXPECT_EQ(shown[1].text, "from the engine");
  EXPECT_EQ(shown[1].style, platform::ui::kOk);
}

TEST(Win32Messages, ProgramsStartWithoutAShell) {
  Win32Proc proc;
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(u"sh -c \"exit 3\""), num(1)}), "int 3");
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(u"sh -c \"sleep 2\""), num(0)}), "int 0");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << "without waiting";
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(u"no-such-program-here"), num(1)}), "int -1");
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(u"/nonexistent/folder/tool"), num(0)}), "int -1");
  const std::u16string longLine = u"sh -c true " + std::u16string(1100, u'x');
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(longLine), num(1)}), "int -1");
  EXPECT_EQ(outcomeOf(proc, "Exec*2", {txt(u"echo $HOME; exit 9"), num(1)}), "int 0");  // no shell reads it
}

}  // namespace win32_messages_test
