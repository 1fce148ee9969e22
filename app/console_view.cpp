#include "app/console_view.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

namespace app {

ConsoleView::ConsoleView(QWidget* parent, std::size_t limit) : QPlainTextEdit(parent), m_text(limit) {
  setObjectName("ConsoleView");
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void ConsoleView::AppendText(const std::string& text) {
  if (text.empty()) return;
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(shown);
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  // Long work keeps the thread: the new line is painted now.
  viewport()->repaint();
}

int ConsoleView::Print(const std::string& text) {
  AppendText(m_text.Append(text));
  return 0;
}

void ConsoleView::AppendMessage(std::int32_t code, const std::string& text) {
  // A first byte 1 asks for the text alone.
  const std::string body = !text.empty() && text.front() == '\x01' ? text.substr(1) : text;
  AppendText(m_text.Append(MessagePrefix(code) + body));
}

void ConsoleView::ClearConsole() {
  clear();
  m_text.Clear();
}

}  // namespace app
