#include "support/geodesy/angle_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "support/geodesy/angles.h"
#include "support/geodesy/geod_types.h"

namespace {

constexpr double kRadToDeg = 180.0 / std::numbers::pi;
// Degrees beyond this cannot be split into an int and its minutes.
constexpr double kMaxPrintableDegrees = 1e9;
// The largest latitude a text may give; 90° itself is clamped to it.
constexpr double kMaxParsedLatitude = 1.5707963267774432;
constexpr std::size_t kMaxParsedChars = 49;

int formOf(int flags) {
  for (int bit : {GEOD_TEXT_COMPACT, GEOD_TEXT_WHOLE_MINUTES, GEOD_TEXT_DEG_MIN,
                  GEOD_TEXT_DEG_MIN_SEC, GEOD_TEXT_DECIMAL_DEGREES, GEOD_TEXT_SIGNED_DEGREES}) {
    if (flags & bit) return bit;
  }
  return 0;
}

char letterOf(double angleRad, int flags) {
  if (flags & GEOD_TEXT_LONGITUDE) return angleRad >= 0.0 ? 'E' : 'W';
  if (flags & GEOD_TEXT_LATITUDE) return angleRad >= 0.0 ? 'N' : 'S';
  return '\0';
}

char* writeBlanks(int form, int decimals, bool longitude, char* buffer) {
  int count = decimals + (form == GEOD_TEXT_DEG_MIN ? 8 : 11) + (longitude ? 1 : 0);
  std::memset(buffer, ' ', static_cast<std::size_t>(count));
  buffer[count] = '\0';
  return buffer;
}

// Puts the hemisphere letter first (over the blank or digit printed there) or
// appends it. A missing letter (neither latitude nor longitude) ends the text,
// as printing a NUL character does.
void placeLetter(std::string& text, char letter, int flags) {
  if (flags & GEOD_TEXT_LETTER_FIRST) {
    if (letter == '\0') {
      text.clear();
    } else if (!text.empty()) {
      text[0] = letter;
    }
  } else if (letter != '\0') {
    text += letter;
  }
}

std::string format(const char* pattern, auto... args) {
  char out[128];
  const int n = std::snprintf(out, sizeof out, pattern, args...);
  return std::string(out, static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof out) - 1)));
}

std::string degreesPattern(int flags) { return (flags & GEOD_TEXT_LEADING_ZEROS) ? "%02d" : "% 2d"; }

std::string signOr(int flags, char sign) {
  return std::string(1, (flags & GEOD_TEXT_NO_SIGNS) ? ' ' : sign);
}

}  // namespace

char* Geod_AngleToText(double x, int flags, int p, char* buffer) {
  if (!buffer) return nullptr;
  p = std::clamp(p, 0, kGeodMaxDecimals);
  const int form = formOf(flags);
  const bool longitude = (flags & GEOD_TEXT_LONGITUDE) != 0;
  if (x == kGeodNoValue) return writeBlanks(form, p, longitude, buffer);
  if (form == 0) return nullptr;

  const double degrees = std::fabs(x) * kRadToDeg;
  if (!std::isfinite(degrees) || degrees >= kMaxPrintableDegrees) return nullptr;
  const char letter = letterOf(x, flags);
  int d = static_cast<int>(std::floor(degrees));
  double m = (degrees - d) * 60.0;
  // Minutes that would print as 60 carry into the degrees.
  const double halfUnit = 0.5 * std::pow(10.0, -p);
  if (m > 60.0 - (form == GEOD_TEXT_DEG_MIN ? halfUnit : 1e-6)) {
    d += 1;
    m = 0.0;
  }
  const int w = p > 0 ? p + 3 : 2;

  std::string text;
  switch (form) {
    case GEOD_TEXT_COMPACT:
      text = format(longitude ? "%03d%0*.*f,%c" : "%02d%0*.*f,%c", d, w, p, m, letter);
      if (letter == '\0') text.pop_back();
      break;
    case GEOD_TEXT_WHOLE_MINUTES: {
      int s = static_cast<int>(std::floor(m + 0.49999));
      if (s >= 60) {
        d += 1;
        s -= 60;
      }
      text = format(longitude ? "% 3d %02d'" : "% 2d %02d'", d, s);
      if (letter != '\0') text += letter;
      break;
    }
    case GEOD_TEXT_DEG_MIN: {
      const std::string pattern =
          degreesPattern(flags) + signOr(flags, kGeodDegreeSign) + "%0*.*f" + signOr(flags, '\'');
      text = format(pattern.c_str(), d, w, p, m);
      placeLetter(text, letter, flags);
      break;
    }
    case GEOD_TEXT_DEG_MIN_SEC: {
      int mi = static_cast<int>(std::floor(m));
      double s = (m - mi) * 60.0;
      if (s >= 60.0 - halfUnit) {
        s = 0.0;
        if (++mi >= 60) {
          mi = 0;
          d += 1;
        }
      }
      const std::string pattern = degreesPattern(flags) + signOr(flags, kGeodDegreeSign) + "%02d" +
                                  signOr(flags, '\'') + "%0*.*f" + signOr(flags, '"');
      text = format(pattern.c_str(), d, mi, w, p, s);
      placeLetter(text, letter, flags);
      break;
    }
    case GEOD_TEXT_DECIMAL_DEGREES: {
      const char sign = (flags & GEOD_TEXT_NO_SIGNS) ? ' ' : kGeodDegreeSign;
      const std::string lead = (flags & GEOD_TEXT_LEADING_ZEROS) ? "%0" : "%";
      if (flags & GEOD_TEXT_LETTER_FIRST) {
        const int width = p > 0 ? p + (longitude ? 3 : 2) : (longitude ? 3 : 2);
        text = format((lead + " *.*f%c").c_str(), width, p, degrees, sign);
        placeLetter(text, letter, flags);
      } else {
        const int width = p > 0 ? p + (longitude ? 4 : 3) : (longitude ? 3 : 2);
        text = format((lead + "*.*f%c").c_str(), width, p, degrees, sign);
        if (letter != '\0') text += letter;
      }
      break;
    }
    case GEOD_TEXT_SIGNED_DEGREES: {
      const int width = p > 0 ? p + (longitude ? 3 : 2) : (longitude ? 3 : 2);
      text = format("%*.*f", width, p, x < 0.0 ? -degrees : degrees);
      break;
    }
  }
  const std::size_t n = std::min(text.size(), kGeodAngleTextSize - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return buffer;
}

namespace {

bool isHemisphereLetter(char c) {
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u == 'E' || u == 'N' || u == 'S' || u == 'W';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool parseNumber(const std::string& token, double* value) {
  const char* end = token.data() + token.size();
  auto [ptr, ec] = std::from_chars(token.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

char upperLetter(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// What stands before the numbers: a minus sign directly before the first
// digit means south or west (without this a signed text, as the
// signed-degrees form prints, would lose its sign). The workbench prints the
// letter first (the "CooFormat" option always has that bit), so a leading
// letter is the hemisphere and not the whole text.
struct AngleLead {
  bool negative = false;
  char letter = '\0';
};

AngleLead takeAngleLead(std::string& s) {
  AngleLead lead;
  if (!s.empty() && s[0] == '-') {
    lead.negative = true;
    s.erase(0, 1);
  } else if (!s.empty() && isHemisphereLetter(s[0])) {
    lead.letter = upperLetter(s[0]);
    s.erase(0, 1);
  }
  return lead;
}

// Digits, dots and spaces up to and including the first hemisphere letter;
// "," reads as ".", any other character separates numbers. A space directly
// before the last dot is dropped ("12 .5"), trailing spaces too.
std::string normalisedAngleText(const std::string& s) {
  std::string t;
  for (char c : s) {
    if (c == ' ' || c == '.' || isDigit(c)) {
      t += c;
    } else if (c == ',') {
      t += '.';
    } else if (isHemisphereLetter(c)) {
      t += c;
      break;
    } else {
      t += ' ';
    }
  }
  const std::size_t lastDot = t.rfind('.');
  if (lastDot != std::string::npos && lastDot > 0 && t[lastDot - 1] == ' ') t.erase(lastDot - 1, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

// Takes a trailing hemisphere letter off the text. Two letters, or a sign and
// a letter, contradict or repeat each other: refused rather than guessed.
bool takeHemisphere(std::string& t, const AngleLead& lead, char* hemisphere) {
  *hemisphere = '\0';
  if (isHemisphereLetter(t.back())) {
    *hemisphere = upperLetter(t.back());
    t.pop_back();
  }
  if (lead.letter != '\0') {
    if (*hemisphere != '\0') return false;
    *hemisphere = lead.letter;
  }
  return !(lead.negative && *hemisphere != '\0');
}

std::vector<std::string> angleTokens(const std::string& t) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < t.size();) {
    while (i < t.size() && t[i] == ' ') ++i;
    std::size_t j = i;
    while (j < t.size() && t[j] != ' ') ++j;
    if (j > i) tokens.push_back(t.substr(i, j - i));
    i = j;
  }
  return tokens;
}

// Degrees, minutes and seconds (one to three numbers) as degrees, each part
// and the whole within range.
bool angleDegrees(const std::vector<std::string>& tokens, double limit, double* degrees) {
  if (tokens.empty() || tokens.size() > 3) return false;
  double parts[3] = {0.0, 0.0, 0.0};
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (!parseNumber(tokens[i], &parts[i])) return false;
  }
  const double deg = parts[0], min = parts[1], sec = parts[2];
  if (!(deg >= 0.0 && deg <= limit) || !(min >= 0.0 && min < 60.0) || !(sec >= 0.0 && sec < 60.0)) return false;
  *degrees = deg + min / 60.0 + sec / 3600.0;
  return *degrees <= limit;
}

// The signed angle in radians: longitudes wrapped, latitudes held to the
// largest parsed latitude (1 when one had to be held).
int storeParsedAngle(double degrees, bool negative, char hemisphere, double* angleRad) {
  double angle = degrees * std::numbers::pi / 180.0;
  if (negative || hemisphere == 'S' || hemisphere == 'W') angle = -angle;
  if (hemisphere != 'N' && hemisphere != 'S') {
    Geod_WrapLongitude(&angle);
    *angleRad = angle;
    return 0;
  }
  int result = 0;
  if (angle > kMaxParsedLatitude) {
    angle = kMaxParsedLatitude;
    result = 1;
  } else if (angle < -kMaxParsedLatitude) {
    angle = -kMaxParsedLatitude;
    result = 1;
  }
  *angleRad = angle;
  return result;
}

}  // namespace

int Geod_ParseAngleEx(const char* text, double* angleRad, int* form, int* decimals) {
  if (!text || !*text || !angleRad) return 1;
  if (form) *form = 0;
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  std::string s(text, std::min(std::strlen(text), kMaxParsedChars));
  const AngleLead lead = takeAngleLead(s);
  std::string t = normalisedAngleText(s);
  if (t.empty()) return 1;
  char hemisphere = '\0';
  if (!takeHemisphere(t, lead, &hemisphere)) return 1;
  const bool isLongitude = hemisphere == 'E' || hemisphere == 'W';
  while (!t.empty() && !isDigit(t.back())) t.pop_back();
  const std::vector<std::string> tokens = angleTokens(t);
  double degrees = 0.0;
  if (!angleDegrees(tokens, isLongitude ? 360.0 : 90.0, &degrees)) return 1;

  if (form) {
    *form = (isLongitude ? GEOD_TEXT_LONGITUDE : GEOD_TEXT_LATITUDE) |
            (tokens.size() == 1 ? GEOD_TEXT_DECIMAL_DEGREES
             : tokens.size() == 2 ? GEOD_TEXT_DEG_MIN
                                  : GEOD_TEXT_DEG_MIN_SEC);
  }
  if (decimals) {
    const std::size_t dot = t.rfind('.');
    *decimals = dot == std::string::npos ? 0 : static_cast<int>(t.size() - dot - 1);
  }
  return storeParsedAngle(degrees, lead.negative, hemisphere, angleRad);
}

int Geod_ParseAngle(const char* text, double* angleRad) {
  return Geod_ParseAngleEx(text, angleRad, nullptr, nullptr);
}
