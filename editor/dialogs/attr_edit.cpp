#include "editor/dialogs/attr_edit.h"

#include "platform/win/codepage.h"
#include "support/tool/national_text.h"
#include "support/tool/tool_heap.h"

QString NationalToQString(const std::string& bytes) {
  // The bytes may lack their terminator (and a wide text needs two).
  const std::string terminated = bytes + std::string(2, '\0');
  char16_t* wide = Tool_NationalToWide(terminated.c_str(), nullptr, 0);
  if (!wide) return {};
  const QString text = QString::fromUtf16(wide);
  Tool_HeapFree(Tool_ProcessHeap(), wide);
  return text;
}

std::string QStringToNational(const QString& text) {
  const std::u16string units = text.toStdU16String();
  char* national = Tool_WideToNational(units.c_str(), nullptr, 0);
  if (!national) return {};
  const std::string bytes(national, Tool_NationalTextLength(national));
  Tool_HeapFree(Tool_ProcessHeap(), national);
  return bytes;
}

TVAttrEdit::TVAttrEdit(bool national, QWidget* parent) : QLineEdit(parent), m_national(national) {
  setMaxLength(65535);
}

std::string TVAttrEdit::Text() const {
  return platform::win::fromUtf16(text().toStdU16String(), platform::win::ansiCodePage());
}

std::string TVAttrEdit::NationalBytes() const { return QStringToNational(text()); }

void TVAttrEdit::SetText(const std::string& shown) {
  setText(QString::fromStdU16String(platform::win::toUtf16(shown, platform::win::ansiCodePage())));
  setModified(false);
}

void TVAttrEdit::SetNationalBytes(const std::string& bytes) {
  setText(NationalToQString(bytes));
  setModified(false);
}
