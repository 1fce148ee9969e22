#pragma once
// Message boxes for libraries that must ask or tell the user. Without a window
// (console tools, script and batch runs, tests) the text goes to standard error
// and the default answer is taken, so unattended runs never block.

#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {

// Button sets and flags, numbered as the callers pass them.
inline constexpr std::uint32_t kOk = 0x0;
inline constexpr std::uint32_t kOkCancel = 0x1;
inline constexpr std::uint32_t kAbortRetryIgnore = 0x2;
inline constexpr std::uint32_t kYesNoCancel = 0x3;
inline constexpr std::uint32_t kYesNo = 0x4;
inline constexpr std::uint32_t kRetryCancel = 0x5;
inline constexpr std::uint32_t kButtonMask = 0xF;

inline constexpr std::uint32_t kIconError = 0x10;
inline constexpr std::uint32_t kIconQuestion = 0x20;
inline constexpr std::uint32_t kIconWarning = 0x30;
inline constexpr std::uint32_t kIconInformation = 0x40;
inline constexpr std::uint32_t kIconMask = 0xF0;

inline constexpr std::uint32_t kDefaultButton1 = 0x000;
inline constexpr std::uint32_t kDefaultButton2 = 0x100;
inline constexpr std::uint32_t kDefaultButton3 = 0x200;
inline constexpr std::uint32_t kDefaultButtonMask = 0xF00;

// Answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The default caption when none is given.
inline constexpr const char* kDefaultCaption = "Error";

struct MessageBoxRequest {
  std::string text;     // UTF-8
  std::string caption;  // UTF-8; empty means the program's default caption
  std::uint32_t style = kOk;
};

// Shows the message (or prints it) and returns the answer.
int messageBox(const std::string& text, const std::string& caption = {}, std::uint32_t style = kOk);

// The answer a box gives when nobody can be asked: its default button.
int defaultAnswer(std::uint32_t style);

// A presenter shows a box and returns the answer; the workbench installs one
// while its window is up. Returns the previous presenter. An empty function
// restores printing to standard error.
using MessageBoxPresenter = std::function<int(const MessageBoxRequest&)>;
MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter);

// True while a presenter is installed: someone can be asked. Dialogs of
// unattended runs take their cancel answer without showing.
bool isInteractive();

// The caption used when a request gives none (the program's name).
void setDefaultCaption(const std::string& caption);

}  // namespace platform::ui
