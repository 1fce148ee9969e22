#include "appcore/uni_string.h"

#include <cmath>

#include "platform/win/codepage.h"
#include "support/geodesy/angle_text.h"
#include "support/tool/options.h"

namespace {

constexpr int kOptionCoordinateFormat = 24;
constexpr int kOptionCoordinateDecimals = 25;
// The formats that take a number of decimals; any other format is shown in
// decimal degrees with five of them.
constexpr int kFormatsWithDecimals =
    GEOD_TEXT_DEG_MIN | GEOD_TEXT_DEG_MIN_SEC | GEOD_TEXT_DECIMAL_DEGREES | GEOD_TEXT_SIGNED_DEGREES;
constexpr int kDefaultDecimals = 5;
// The angle texts are written in code page 1252 (the degree sign).
constexpr std::uint32_t kAngleTextCodePage = 1252;

}  // namespace

std::string CUniString::ToCString() const {
  return platform::win::fromUtf16(m_text, platform::win::ansiCodePage());
}

void CUniString::FormatAngle(double angleRad, int format, int decimals, int kind) {
  if (format == -1) format = Tool_GetOption(kOptionCoordinateFormat);
  if (decimals == -1) decimals = Tool_GetOption(kOptionCoordinateDecimals);
  int flags = format | kind;
  if (!(format & kFormatsWithDecimals)) {
    flags |= GEOD_TEXT_DECIMAL_DEGREES;
    decimals = kDefaultDecimals;
  }
  char buffer[kGeodAngleTextSize] = {};
  const char* text = Geod_AngleToText(angleRad, flags, decimals, buffer);
  m_text = text ? platform::win::toUtf16(text, kAngleTextCodePage) : std::u16string();
}

void CUniString::FormatLatitude(double angleRad, int format, int decimals) {
  FormatAngle(angleRad, format, decimals, GEOD_TEXT_LATITUDE);
}

void CUniString::FormatLongitude(double angleRad, int format, int decimals, bool normalise) {
  if (normalise) {
    angleRad = std::remainder(angleRad, 2 * M_PI);
    if (angleRad <= -M_PI) angleRad += 2 * M_PI;
  }
  FormatAngle(angleRad, format, decimals, GEOD_TEXT_LONGITUDE);
}
