#include "platform/ui/message_box.h"

#include <cstdio>
#include <mutex>

namespace platform::ui {
namespace {

std::mutex g_lock;
MessageBoxPresenter g_presenter;
std::string g_defaultCaption = kDefaultCaption;

}  // namespace

int defaultAnswer(std::uint32_t style) {
  static constexpr int kAnswers[][3] = {
      {kIdOk, kIdOk, kIdOk},              // kOk
      {kIdOk, kIdCancel, kIdCancel},      // kOkCancel
      {kIdAbort, kIdRetry, kIdIgnore},    // kAbortRetryIgnore
      {kIdYes, kIdNo, kIdCancel},         // kYesNoCancel
      {kIdYes, kIdNo, kIdNo},             // kYesNo
      {kIdRetry, kIdCancel, kIdCancel},   // kRetryCancel
  };
  const std::uint32_t buttons = style & kButtonMask;
  if (buttons >= std::size(kAnswers)) return kIdOk;
  const std::uint32_t which = (style & kDefaultButtonMask) >> 8;
  return kAnswers[buttons][which < 3 ? which : 0];
}

int messageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
  MessageBoxPresenter presenter;
  MessageBoxRequest request{text, caption, style};
  {
    std::lock_guard guard(g_lock);
    presenter = g_presenter;
    if (request.caption.empty()) request.caption = g_defaultCaption;
  }
  if (presenter) return presenter(request);
  std::fprintf(stderr, "%s: %s\n", request.caption.c_str(), request.text.c_str());
  std::fflush(stderr);
  return defaultAnswer(style);
}

MessageBoxPresenter setMessageBoxPresenter(MessageBoxPresenter presenter) {
  std::lock_guard guard(g_lock);
  std::swap(g_presenter, presenter);
  return presenter;
}

bool isInteractive() {
  std::lock_guard guard(g_lock);
  return static_cast<bool>(g_presenter);
}

void setDefaultCaption(const std::string& caption) {
  std::lock_guard guard(g_lock);
  g_defaultCaption = caption.empty() ? kDefaultCaption : caption;
}

}  // namespace platform::ui
