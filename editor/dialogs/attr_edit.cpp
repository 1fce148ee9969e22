/*
 * Converts between the byte strings of attribute rows and the Unicode text a Qt edit holds, plain
 * text through the ANSI code page and national text through the NationalText helpers.
 */
#include "editor/dialogs/attr_edit.h"

#include "platform/win/codepage.h"

QString AnsiToQString(const std::string& text) {
  return QString::fromStdU16String(platform::win::toUtf16(text, platform::win::ansiCodePage()));
}

TVAttrEdit::TVAttrEdit(bool national, QWidget* parent) : TabViewEdit(parent), m_national(national) {
  setMaxLength(65535);
}

std::string TVAttrEdit::Text() const {
  return platform::win::fromUtf16(text().toStdU16String(), platform::win::ansiCodePage());
}

std::string TVAttrEdit::NationalBytes() const { return QStringToNational(text()); }

void TVAttrEdit::SetText(const std::string& shown) {
  setText(QString::fromStdU16String(platform::win::toUtf16(shown, platform::win::ansiCodePage())));
  // Loading a value is no edit, so the modified flag starts cleared.
  setModified(false);
}

void TVAttrEdit::SetNationalBytes(const std::string& bytes) {
  setText(NationalToQString(bytes));
  setModified(false);
}
