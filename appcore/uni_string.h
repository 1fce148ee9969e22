#pragma once
// CUniString: the workbench's wide text, with the coordinate texts every pane
// shows. So far the latitude and longitude texts; the text formatting of the
// workspace joins it here.

#include <string>

class CUniString {
 public:
  CUniString() = default;
  explicit CUniString(std::u16string text) : m_text(std::move(text)) {}

  const std::u16string& Text() const { return m_text; }
  // The text in the process's ANSI code page.
  std::string ToCString() const;

  // The angle (radians) as a latitude text. format -1: the library's option
  // 24 (coordinate format); decimals -1: option 25.
  void FormatLatitude(double angleRad, int format, int decimals);
  // The same for a longitude, first brought into (-π, π] when asked.
  void FormatLongitude(double angleRad, int format, int decimals, bool normalise);

 private:
  void FormatAngle(double angleRad, int format, int decimals, int kind);

  std::u16string m_text;
};
