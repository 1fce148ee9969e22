/*
 * Checks both ways a message box gets its answer: from the style's default button when no
 * presenter is installed, and from the presenter otherwise.
 */
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

TEST(MessageBox, WithoutWindowPrintsAndTakesTheDefaultButton) {
  EXPECT_FALSE(isInteractive());
  struct Case {
    std::uint32_t style;
    int answer;
  };
  const Case cases[] = {
      {kOk, kIdOk},
      {kOkCancel | kDefaultButton2, kIdCancel},
      {kYesNo | kIconQuestion, kIdYes},
      {kYesNoCancel | kDefaultButton3, kIdCancel},
      {kYesNo | kDefaultButton2, kIdNo},
      {kAbortRetryIgnore | kDefaultButton2, kIdRetry},
  };
  // The default button counts by position: the third of Yes, No, Cancel gives kIdCancel, and
  // without a flag the first one wins.
  for (const Case& c : cases) EXPECT_EQ(defaultAnswer(c.style), c.answer) << c.style;

  testing::internal::CaptureStderr();
  EXPECT_EQ(messageBox("Cannot initialize Geod.lib", "", kOk), kIdOk);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Cannot initialize Geod.lib\n");
}

TEST(MessageBox, InstalledPresenterAnswers) {
  MessageBoxRequest seen;
  setDefaultCaption("Halvern");
  // The lambda refers to a local variable, so the earlier presenter must be put back before the
  // test ends.
  auto previous = setMessageBoxPresenter([&](const MessageBoxRequest& request) {
    seen = request;
    return kIdNo;
  });
  EXPECT_TRUE(isInteractive());
  EXPECT_EQ(messageBox("Save changes?", "", kYesNo), kIdNo);
  EXPECT_EQ(seen.text, "Save changes?");
  // The request was made with an empty caption, so the default one is filled in.
  EXPECT_EQ(seen.caption, "Halvern");
  EXPECT_EQ(seen.style, kYesNo);
  setMessageBoxPresenter(previous);
  EXPECT_EQ(isInteractive(), static_cast<bool>(previous));
  setDefaultCaption("");
}

}  // namespace
}  // namespace platform::ui
