#include "app/status_texts.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>

#include "platform/win/codepage.h"
#include "support/geodesy/angle_text.h"

namespace app {

std::string MemoryText(std::uint64_t totalBytes, std::uint64_t availableBytes) {
  if (totalBytes == 0) return {};
  const std::uint64_t used = totalBytes > availableBytes ? totalBytes - availableBytes : 0;
  char text[64];
  std::snprintf(text, sizeof text, "%lluM of %lluM (%llu%%)", static_cast<unsigned long long>(used >> 20),
                static_cast<unsigned long long>(totalBytes >> 20),
                static_cast<unsigned long long>(used * 100 / totalBytes));
  return text;
}

std::string MachineMemoryText() {
  std::ifstream meminfo("/proc/meminfo");
  std::uint64_t totalKb = 0;
  std::uint64_t availableKb = 0;
  std::string line;
  // Both stand among the first lines: the other fifty are not parsed.
  while ((totalKb == 0 || availableKb == 0) && std::getline(meminfo, line)) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t value = 0;
    fields >> name >> value;
    if (name == "MemTotal:") totalKb = value;
    if (name == "MemAvailable:") availableKb = value;
  }
  return MemoryText(totalKb * 1024, availableKb * 1024);
}

double WrapLongitude(double longitude) {
  constexpr double pi = std::numbers::pi;
  if (!std::isfinite(longitude)) return longitude;
  while (longitude > pi) longitude -= 2 * pi;
  while (longitude < -pi) longitude += 2 * pi;
  return longitude;
}

std::string CursorPositionText(CursorPositionSource& source, int displayFlags, int decimals) {
  if ((displayFlags & kShowChartCoordinates) && source.HasActiveChart()) {
    const auto point = source.ChartPoint();
    if (!point) return {};
    char text[64];
    std::snprintf(text, sizeof text, " %d : %d ", point->first, point->second);
    return text;
  }
  const auto geo = source.GeoPoint();
  if (!geo) return {};
  int flags = displayFlags;
  if (flags & kShowChartCoordinates) flags = (flags & ~kShowChartCoordinates) | GEOD_TEXT_DEG_MIN_SEC;
  char latitude[kGeodAngleTextSize];
  char longitude[kGeodAngleTextSize];
  const char* latitudeText = Geod_AngleToText(geo->first, flags + GEOD_TEXT_LATITUDE, decimals, latitude);
  const char* longitudeText =
      Geod_AngleToText(WrapLongitude(geo->second), flags + GEOD_TEXT_LONGITUDE, decimals, longitude);
  const std::string text = std::string(latitudeText ? latitudeText : "") + " :" + (longitudeText ? longitudeText : "");
  return platform::win::toUtf8(text, 1252);
}

}  // namespace app
