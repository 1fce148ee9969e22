#pragma once
// The console pane ("Output"): every line the workbench prints, shown at once
// even while long work runs on the user-interface thread. Read-only; it
// takes no more text once full, until it is cleared.

#include <QPlainTextEdit>

#include "app/console_text.h"

namespace app {

class ConsoleView : public QPlainTextEdit {
 public:
  // The text limit: the edit's largest text less a reserve.
  static constexpr std::size_t kTextLimit = 0x7FFFFFFE - 7168;

  explicit ConsoleView(QWidget* parent = nullptr, std::size_t limit = kTextLimit);
  // Appends a plain line and paints it at once.
  int Print(const std::string& text);
  // Appends a message with the prefix of its code.
  void AppendMessage(std::int32_t code, const std::string& text);
  void ClearConsole();

 private:
  void AppendText(const std::string& text);
  ConsoleText m_text;
};

}  // namespace app
