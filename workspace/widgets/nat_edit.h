#pragma once
// National-text edit boxes: an edit box that holds a national text (any
// script, "|" between lines) and gives it back in the shortest national
// form. A multi-line box shows the lines; a single-line box holds the line
// breaks as they are. Edit boxes of the toolkit always hold Unicode.

#include <QWidget>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

class QFont;

// Edit styles the boxes honour.
inline constexpr std::uint32_t kNatEditMultiline = 0x0004;
inline constexpr std::uint32_t kNatEditReadOnly = 0x0800;

// A box in the parent at (left, top) of (right - left) × (bottom - top)
// holding the text, with the font, its text selected, shown and focused;
// its object name is the control id. Null when it cannot be made.
QWidget* NatEdit_Create(QWidget* parent, int left, int top, int right, int bottom, const QFont* font,
                        const char* text, std::uint32_t style, std::uint32_t extendedStyle, int id);
QWidget* NatEdit_Create(QWidget* parent, int left, int top, int right, int bottom, const QFont* font,
                        const char* text, std::uint32_t style, std::uint32_t extendedStyle);
// Puts the national text into the box ("|" and lone line ends become line
// breaks). 0, or 1 for a missing text or box or a failed conversion.
int NatEdit_SetText(const char* text, QWidget* edit);
int NatEdit_SetText(QWidget* edit, const char* text);
// The box's text as the shortest national text with "|" for line breaks,
// into output of outputSize bytes. 0; 1 (output empty) when the box is
// missing, a conversion fails or the text does not fit.
int NatEdit_GetText(QWidget* edit, char* output, std::size_t outputSize, int allowCode10);
int NatEdit_GetText(QWidget* edit, char* output, std::size_t outputSize);
// The box's text as 27, 2 and UTF-16 with its terminator on the process heap
// (the caller frees it with Tool_HeapFree); null for an empty box. Line
// breaks stay as they are.
char* NatEdit_GetTextAlloc(QWidget* edit);
// Destroys the box; 0.
int NatEdit_Destroy(QWidget* edit);

// NationalText bytes (the terminator may be left off) as Unicode, and
// Unicode as the shortest NationalText (without terminator); "|" and line
// breaks are left as they are.
QString NationalToQString(const std::string& bytes);
std::string QStringToNational(const QString& text);
