// The coordinate table's label routines.

#include "workspace/geo_sheet_labels.h"

#include <cstdio>
#include <cstdlib>

#include "appcore/uni_string.h"
#include "platform/win/c_locale.h"
#include "platform/win/codepage.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr std::uint32_t kWesternPage = 1252;
constexpr char kDegreeSign1252 = static_cast<char>(0xB0);

bool isPlaceholder(char16_t c) { return c == u'_' || c == u' '; }

CUniString ansiText(const char* text) {
  CUniString wide;
  wide.AssignCodePage(text ? text : "", platform::win::ansiCodePage(), 0);
  return wide;
}

int parseRepaired(std::u16string text, char16_t hemisphere, double* value) {
  const CUniString repaired{std::u16string_view(text)};
  return repaired.ParseCoordinate(value, hemisphere);
}

}  // namespace

std::string GeoSheet_FormatAngle(double angleRad, int decimals) {
  char buffer[512];
  {
    // The C locale makes the decimal separator a point whatever the user's locale is.
    platform::win::CLocaleScope scope;
    // The space flag and width 8 line up both signs: pi / 2 with 3 decimals gives "  90.000".
    std::snprintf(buffer, sizeof buffer - 1, "% 8.*lf", decimals, angleRad * 180 / 3.14159265358979323846);
  }
  // The sign is a page 1252 byte and the digits are ASCII, so the text is decoded as 1252 before
  // its final encoding.
  std::string text = std::string(buffer) + kDegreeSign1252;
  CUniString wide;
  wide.AssignCodePage(text.c_str(), kWesternPage, 0);
  return wide.ToCString();
}

int GeoSheet_ParseAngle(const char* text, double* angleRad) {
  const double degrees = text ? platform::win::cStrtod(text, nullptr) : 0;
  *angleRad = degrees * kRadiansPerDegree;
  return 1;
}

int GeoSheet_ParseLongitude(const char* text, double* value) {
  // In UTF-16 the degree sign takes one unit, which keeps the placeholder positions countable.
  std::u16string label(ansiText(text).Text());
  if (label.size() >= 8) {
    if (isPlaceholder(label[1])) {
      if (isPlaceholder(label[0])) label[1] = u' ';
      else label[2] = u' ';
    }
    // A placeholder here becomes a zero: "012°_5'_7" turns into "012°05'07".
    for (const std::size_t i : {4u, 7u})
      if (isPlaceholder(label[i])) label[i] = u'0';
  }
  return parseRepaired(label, u'E', value);
}

int GeoSheet_ParseLatitude(const char* text, double* value) {
  std::u16string label(ansiText(text).Text());
  // Index 6 is touched below, so shorter labels go to the parser unrepaired. "_5°_3'_2" becomes
  // "05°03'02".
  if (label.size() >= 7) {
    for (const std::size_t i : {0u, 3u, 6u})
      if (isPlaceholder(label[i])) label[i] = u'0';
  }
  return parseRepaired(label, u'N', value);
}
