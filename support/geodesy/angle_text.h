#pragma once
// Coordinate text: an angle printed in the form the workbench shows everywhere
// (chosen by flag bits, stored as the "CooFormat" option) and such texts read
// back into radians. The text is single-byte legacy text: the degree sign is
// the code-page-1252 byte 0xB0; convert at the display boundary.

#include <cstddef>

// Flag bits of the angle text.
enum GeodAngleTextFlags : int {
  GEOD_TEXT_LEADING_ZEROS = 0x1,    // degrees with leading zeros, not a blank
  GEOD_TEXT_LATITUDE = 0x2,         // letter N or S
  GEOD_TEXT_LONGITUDE = 0x4,        // letter E or W; wins over GEOD_TEXT_LATITUDE
  GEOD_TEXT_DEG_MIN = 0x8,          // degrees and decimal minutes
  GEOD_TEXT_DEG_MIN_SEC = 0x10,     // degrees, minutes and decimal seconds
  GEOD_TEXT_NO_SIGNS = 0x20,        // blanks instead of degree, minute, second signs
  GEOD_TEXT_COMPACT = 0x40,         // "ddmm.mmm,L"
  GEOD_TEXT_WHOLE_MINUTES = 0x80,   // degrees and whole minutes
  GEOD_TEXT_DECIMAL_DEGREES = 0x100,  // decimal degrees with sign and letter
  GEOD_TEXT_LETTER_FIRST = 0x400,   // the letter replaces the first character
  GEOD_TEXT_SIGNED_DEGREES = 0x800,  // signed decimal degrees, no letter
};

inline constexpr char kGeodDegreeSign = '\xB0';  // code page 1252

// Every text Geod_AngleToText writes fits a buffer of this size.
inline constexpr std::size_t kGeodAngleTextSize = 64;
// Decimals beyond this add nothing a double holds; larger requests are cut.
inline constexpr int kGeodMaxDecimals = 15;

// Writes the text of the angle into buffer (at least kGeodAngleTextSize bytes)
// and returns it; the no-value mark -1e20 gives blanks. Null when no form bit is
// set, or when the angle is not finite or too large to print as degrees.
char* Geod_AngleToText(double angleRad, int flags, int decimals, char* buffer);

// Reads "37°37.5'E", "5545.209,N", "-12.5" and the like. 0 when read; 1 when the
// text is refused or a latitude had to be clamped to the pole. form (may be
// null) gets 2 or 4 plus 0x100, 8 or 0x10 for one, two or three numbers;
// decimals (may be null) the count of digits after the last decimal point.
int Geod_ParseAngleEx(const char* text, double* angleRad, int* form, int* decimals);
int Geod_ParseAngle(const char* text, double* angleRad);
