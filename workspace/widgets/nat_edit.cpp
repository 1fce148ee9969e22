// National-text edit boxes over the toolkit's edits.

#include "workspace/widgets/nat_edit.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <cstring>
#include <string>

#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

namespace {

void freeBlock(void* block) {
  if (block) Tool_HeapFree(Tool_ProcessHeap(), block);
}

QString boxText(QWidget* edit) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) return line->text();
  if (auto* text = qobject_cast<QPlainTextEdit*>(edit)) return text->toPlainText();
  return {};
}

void setBoxText(QWidget* edit, const QString& text) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    line->setText(text);
    line->setModified(false);
  } else if (auto* box = qobject_cast<QPlainTextEdit*>(edit)) {
    box->setPlainText(text);
  }
}

}  // namespace

QString NationalToQString(const std::string& bytes) {
  const std::string terminated = bytes + std::string(2, '\0');
  char16_t* wide = Tool_NationalToWide(terminated.c_str(), nullptr, 0);
  if (!wide) return {};
  const QString text = QString::fromUtf16(wide);
  freeBlock(wide);
  return text;
}

std::string QStringToNational(const QString& text) {
  const std::u16string units = text.toStdU16String();
  char* national = Tool_WideToNational(units.c_str(), nullptr, 0);
  if (!national) return {};
  const std::string bytes(national, Tool_NationalTextLength(national));
  freeBlock(national);
  return bytes;
}

QWidget* NatEdit_Create(QWidget* parent, int left, int top, int right, int bottom, const QFont* font,
                        const char* text, std::uint32_t style, std::uint32_t extendedStyle, int id) {
  QWidget* edit = NatEdit_Create(parent, left, top, right, bottom, font, text, style, extendedStyle);
  if (edit) edit->setObjectName(QString::number(id));
  return edit;
}

QWidget* NatEdit_Create(QWidget* parent, int left, int top, int right, int bottom, const QFont* font,
                        const char* text, std::uint32_t style, std::uint32_t) {
  QWidget* edit = nullptr;
  if (style & kNatEditMultiline) {
    auto* box = new QPlainTextEdit(parent);
    box->setReadOnly(style & kNatEditReadOnly);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit = box;
  } else {
    auto* line = new QLineEdit(parent);
    line->setReadOnly(style & kNatEditReadOnly);
    edit = line;
  }
  edit->setGeometry(left, top, right - left, bottom - top);
  NatEdit_SetText(text, edit);
  if (font) edit->setFont(*font);
  if (auto* line = qobject_cast<QLineEdit*>(edit)) line->selectAll();
  if (auto* box = qobject_cast<QPlainTextEdit*>(edit)) box->selectAll();
  edit->show();
  edit->setFocus();
  return edit;
}

int NatEdit_SetText(const char* text, QWidget* edit) {
  if (!text || !edit) return 1;
  char* lines = Tool_BarsToLineBreaks(text, nullptr);
  if (!lines) return 1;
  char16_t* wide = Tool_NationalToWide(lines, nullptr, 0);
  freeBlock(lines);
  if (!wide) return 1;
  // The toolkit's edits end lines with a line feed alone.
  QString shown = QString::fromUtf16(wide);
  freeBlock(wide);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  setBoxText(edit, shown);
  return 0;
}

int NatEdit_SetText(QWidget* edit, const char* text) { return NatEdit_SetText(text, edit); }

int NatEdit_GetText(QWidget* edit, char* output, std::size_t outputSize, int allowCode10) {
  if (!output || outputSize == 0) return 1;
  output[0] = '\0';
  if (!edit) return 1;
  const std::u16string units = boxText(edit).toStdU16String();
  if (units.empty()) return 0;
  char* national = Tool_WideToNational(units.c_str(), nullptr, allowCode10);
  if (!national) return 1;
  char* bars = Tool_LineBreaksToBars(national, nullptr);
  freeBlock(national);
  if (!bars) return 1;
  const std::size_t size = Tool_NationalTextSize(bars);
  const bool fits = size <= outputSize;
  if (fits) std::memcpy(output, bars, size);
  freeBlock(bars);
  return fits ? 0 : 1;
}

int NatEdit_GetText(QWidget* edit, char* output, std::size_t outputSize) {
  return NatEdit_GetText(edit, output, outputSize, 0);
}

char* NatEdit_GetTextAlloc(QWidget* edit) {
  if (!edit) return nullptr;
  const std::u16string units = boxText(edit).toStdU16String();
  if (units.empty()) return nullptr;
  const std::size_t bytes = 2 + 2 * (units.size() + 1);
  auto* block = static_cast<char*>(Tool_HeapAllocFlags(Tool_ProcessHeap(), bytes, TOOL_HEAP_ZERO_MEMORY));
  if (!block) return nullptr;
  block[0] = static_cast<char>(TOOL_NATIONAL_ESCAPE);
  block[1] = static_cast<char>(TOOL_NATIONAL_UTF16);
  for (std::size_t i = 0; i < units.size(); ++i) {
    block[2 + 2 * i] = static_cast<char>(units[i] & 0xFF);
    block[3 + 2 * i] = static_cast<char>(units[i] >> 8);
  }
  return block;
}

int NatEdit_Destroy(QWidget* edit) {
  delete edit;
  return 0;
}
