#include "app/console_view.h"

#include <QApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "app/console_links.h"
#include "app/torvane_doc.h"
#include "platform/ui/message_box.h"
#include "appcore/uni_string.h"
#include "chart/model/chart_handle.h"
#include "chart/model/feature_table.h"

namespace app {
namespace {

// The element a block of the console stands for.
class MessageData : public QTextBlockUserData {
 public:
  explicit MessageData(const ConsoleMessage& message) : message(message) {}
  ConsoleMessage message;
};

bool SameNameNoCase(const std::string& a, const char* b) {
  return b && QString::fromStdString(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

ConsoleView::ConsoleView(QWidget* parent, std::size_t limit) : QPlainTextEdit(parent), m_text(limit) {
  setObjectName("ConsoleView");
  setReadOnly(true);
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

void ConsoleView::AppendText(const std::string& text, const ConsoleMessage& message) {
  if (text.empty()) return;
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");
  shown.replace('\r', '\n');
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  const int firstBlock = cursor.blockNumber();
  cursor.insertText(shown);
  // Every line of the text stands for the message's element.
  for (QTextBlock block = document()->findBlockByNumber(firstBlock); block.isValid() && block != cursor.block();
       block = block.next())
    block.setUserData(new MessageData(message));
  verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  // Long work keeps the thread: the new line is painted now.
  viewport()->repaint();
}

int ConsoleView::Print(const std::string& text) {
  AppendText(m_text.Append(text), ConsoleMessage());
  return 0;
}

void ConsoleView::AppendMessage(std::int32_t code, const std::string& text, int kind, std::uint32_t reference,
                                std::int32_t subIndex) {
  const ConsoleMessage message{kind, reference, subIndex};
  // A first byte 1 asks for the text alone; the element is still kept.
  const bool bare = !text.empty() && text.front() == '\x01';
  const std::string body = bare ? text.substr(1) : text;
  const std::string description = bare ? std::string() : ElementDescription(message);
  AppendText(m_text.Append(description + MessagePrefix(code) + body), message);
}

std::string ConsoleView::ElementDescription(const ConsoleMessage& message) const {
  _chart_* chart = m_document ? m_document->GetActiveChart() : nullptr;
  const auto index = static_cast<std::int32_t>(message.reference);
  CUniString name;
  switch (message.kind) {
    case -1:
      return {};
    case 0:
    case 64:
      // Live features get their label once object labels are built.
      if (!chart || !chart->featureTable || ch_IsRowFree(chart->featureTable, index)) return "Deleted object";
      return {};
    case 1:
      if (!chart) return {};
      return FormatNodeName(name, index, &chart->topology, 0).ToCString();
    case 2:
    case 4:
    case 8:
      if (!chart) return {};
      return FormatElementName(name, static_cast<std::uint32_t>(message.kind), index, &chart->topology, 0).ToCString();
    case 258:
      if (!chart) return {};
      return FormatEdgeName(name, index, &chart->topology, 0).ToCString() +
             (message.subIndex == 0 ? " start node" : message.subIndex > 0 ? " vertex[" + std::to_string(message.subIndex) + "]" : "");
    case 128:
      return {};
    default:
      return "[" + std::to_string(message.kind) + "???]";
  }
}

bool ConsoleView::SaveToFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const std::string text = toPlainText().toStdString();
  if (out) out.write(text.c_str(), static_cast<std::streamsize>(text.size() + 1));  // with its zero byte
  if (out) out.close();
  if (!out) {
    platform::ui::messageBox("Error writing file: " + std::string(std::strerror(errno)), {}, platform::ui::kIconWarning);
    return false;
  }
  return true;
}

void ConsoleView::ClearConsole() {
  clear();
  m_text.Clear();
}

std::optional<ConsoleMessage> ConsoleView::MessageAt(int line) const {
  const QTextBlock block = document()->findBlockByNumber(line);
  const auto* data = block.isValid() ? static_cast<const MessageData*>(block.userData()) : nullptr;
  if (!data) return std::nullopt;
  return data->message;
}

void ConsoleView::mouseDoubleClickEvent(QMouseEvent* event) {
  OnLineDoubleClicked(cursorForPosition(event->position().toPoint()).blockNumber());
  event->accept();
}

void ConsoleView::SelectLine(int line) {
  QTextCursor cursor(document()->findBlockByNumber(line));
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(cursor);
}

void ConsoleView::OnLineDoubleClicked(int line) {
  if (!m_document) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  m_document->ClearSelection(0);
  SelectLine(line);
  if (!HandleUpdateLine(line)) HandlePlainLine(line);
  m_document->UpdateViews(1);
  QApplication::restoreOverrideCursor();
}

// A line inside an update log names its element in the updated chart.
bool ConsoleView::HandleUpdateLine(int line) {
  if (static_cast<std::size_t>(document()->characterCount()) >= kUpdateContextTextLimit) return false;
  std::vector<std::string> lines;
  for (QTextBlock block = document()->firstBlock(); block.isValid() && block.blockNumber() <= line;
       block = block.next())
    lines.push_back(block.text().toStdString());
  if (lines.size() <= static_cast<std::size_t>(line)) return false;
  const std::optional<std::string> source = UpdateSourceAbove(lines, static_cast<std::size_t>(line));
  if (!source) return false;
  _chart_* chart = nullptr;
  for (_chart_* each = m_document->GetNextChart(nullptr); each && !chart; each = m_document->GetNextChart(each))
    if (SameNameNoCase(*source, each->name)) chart = each;
  if (!chart) return false;
  const std::optional<ElementLink> link = ParseElementLink(lines[static_cast<std::size_t>(line)], chart);
  if (!link) return true;
  if (m_document->ShowElement(link->kind, link->index, 0, chart)) m_document->UpdateViews(1);
  m_document->ClearSelection(0);
  m_document->AddSelection(link->kind, link->index, 0, &chart->topology, chart);
  return true;
}

// Other lines: the element the line was printed with, in the active chart.
void ConsoleView::HandlePlainLine(int line) {
  const std::optional<ConsoleMessage> message = MessageAt(line);
  _chart_* chart = m_document->GetActiveChart();
  if (!message || message->kind < 0 || !chart) return;
  const auto index = static_cast<int>(message->reference);
  int kind = message->kind;
  if (kind == 0) kind = kElementFeature;
  if (kind == 258) kind = kElementEdge;
  if (kind != kElementNode && kind != kElementEdge && kind != 4 && kind != 8 && kind != kElementFeature) return;
  if (!m_document->ElementExists(kind, index, 0, chart)) return;
  m_document->ShowElement(kind, index, 0, chart);
  m_document->AddSelection(kind, index, 0, &chart->topology, chart);
}

}  // namespace app
