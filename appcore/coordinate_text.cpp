#include "appcore/coordinate_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

#include "support/geodesy/angles.h"

namespace {

constexpr std::size_t kCoordinateTextMax = 127;
// Added to every parsed angle, so that a value typed exactly on a minute
// or second boundary does not print back one unit lower.
constexpr double kCoordinateNudge = 4.84813681109536e-16;

// The first hemisphere letter: 'N', 'S', 'E', 'W' or 0.
char hemisphereOf(std::string_view text) {
  for (char c : text) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == 'N' || upper == 'S' || upper == 'E' || upper == 'W') return upper;
  }
  return 0;
}

// The text with everything but the numbers blanked; false on a second
// point or a misplaced sign.
bool blankedNumbers(std::string_view text, char letter, std::string& out, int& sign) {
  bool pointSeen = false, digitSeen = false, signSeen = false;
  for (char c : text) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digitSeen = true;
      out.push_back(c);
    } else if (c == '.') {
      if (pointSeen) return false;
      pointSeen = true;
      out.push_back(c);
    } else if (c == '+' || c == '-') {
      if (signSeen || digitSeen || pointSeen || letter) return false;
      signSeen = true;
      sign = c == '-' ? -1 : 1;
      out.push_back(' ');
    } else if (pointSeen && upper != letter) {
      break;  // after the point anything else ends the number
    } else {
      out.push_back(' ');
    }
  }
  return digitSeen;
}

}  // namespace

bool ParseCoordinateText(std::string_view text, double* angle) {
  if (!angle) return false;
  text = text.substr(0, std::min(text.size(), kCoordinateTextMax));
  const char letter = hemisphereOf(text);
  double limit = letter == 'N' || letter == 'S' ? 90.0 : 180.0;
  if (Geod_IsWrapDisabled()) limit = 360.0;
  int sign = letter == 'S' || letter == 'W' ? -1 : 1;
  std::string numbers;
  if (!blankedNumbers(text, letter, numbers, sign)) return false;

  double parts[3] = {0, 0, 0};
  int count = 0;
  const char* cursor = numbers.c_str();
  while (count < 3) {
    char* end = nullptr;
    const double value = std::strtod(cursor, &end);
    if (end == cursor) break;
    parts[count++] = value;
    cursor = end;
  }
  while (*cursor == ' ') ++cursor;
  if (count == 0 || *cursor != '\0') return false;
  if (parts[0] < 0 || parts[0] > limit) return false;
  for (int k = 1; k < 3; ++k)
    if (parts[k] < 0 || parts[k] >= 60) return false;
  const double seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
  if (seconds > limit * 3600) return false;
  *angle = (seconds * M_PI / 180 / 3600 + kCoordinateNudge) * sign;
  return true;
}
