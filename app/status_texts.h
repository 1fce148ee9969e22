#pragma once
// The texts of the status bar's indicators: memory use and the cursor's
// position over a map view. Window-free, so each rule is tested alone.

#include <cstdint>
#include <optional>
#include <string>

namespace app {

// "%dM of %dM (%d%%)": used and total megabytes (cut, not rounded) and the
// used part in percent (cut); nothing known gives an empty text.
std::string MemoryText(std::uint64_t totalBytes, std::uint64_t availableBytes);
// The machine's physical memory: MemTotal and MemAvailable of /proc/meminfo.
std::string MachineMemoryText();

// What the document answers for a point of the map view under the cursor.
class CursorPositionSource {
 public:
  virtual ~CursorPositionSource() = default;
  virtual bool HasActiveChart() const = 0;
  // The point in the active chart's integer coordinates, under its transform.
  virtual std::optional<std::pair<std::int32_t, std::int32_t>> ChartPoint() = 0;
  // Latitude and longitude in radians.
  virtual std::optional<std::pair<double, double>> GeoPoint() = 0;
};

// The coordinate display flag that asks for chart coordinates.
inline constexpr int kShowChartCoordinates = 0x200;

// With flag 0x200 and an active chart " %d : %d " in chart coordinates (empty
// when the conversion fails); otherwise the latitude, " :", and the longitude
// brought into [-pi, pi], written with the display flags and decimals (UTF-8).
std::string CursorPositionText(CursorPositionSource& source, int displayFlags, int decimals);

// A longitude brought into [-pi, pi] by whole turns.
double WrapLongitude(double longitude);

}  // namespace app
