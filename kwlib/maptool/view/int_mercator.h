#pragma once
// The map tool's integer Mercator projection between 32-bit integer angles
// (2^31 units = pi) and plane coordinates on the WGS 84 ellipsoid, and the
// frame that a map view sets up with it. The integer ordinate and its
// inverse are the stream library's (kwlib/geometry/fx_trig: one table, one
// interpolation).

#include <cstdint>

namespace kwlib::maptool {

struct IntPoint32 {
  std::int32_t x = 0, y = 0;
};
struct PlanePoint {
  double x = 0, y = 0;
};

struct IntMercatorFrame {
  double scaleX = 0, scaleY = 0;
  double inverseWidthPerScale = 0, widthPerScale = 0, heightPerScale = 0, inverseHeightPerScale = 0;
  double scale = 1;  // denominator; <= 0 becomes 1
  std::int32_t centreLongitude = 0, centreLatitude = 0;
  IntPoint32 corners[4];  // 0 and 1 span the device rectangle, 2 and 3 the 16-bit range
  std::int32_t clip[4] = {-32767, -32767, 32767, 32767};
  std::int32_t planeExtent[4] = {};
  std::int32_t width = 5000, height = 5000;  // device units per metre of the sheet
  std::int32_t words[2] = {1000, 1000};
  double metresPerRadianLongitude = 0, metresPerRadianLatitude = 0;
  double inverseFactorX = 0, inverseFactorY = 0, factorX = 0, factorY = 0;  // plane units per angle unit
  double centreOrdinate = 0;  // radians
  std::int32_t centreOrdinateUnits = 0;
  bool centreLatitudeScale = false;
};

// Angle units per radian, 2^31 / pi.
inline constexpr double kAngleUnitsPerRadian = 683565275.5764316;

std::int32_t IntMercator_LatToY(std::int32_t latitude);
double IntMercator_LatToYReal(std::int32_t latitude);
std::int32_t IntMercator_YToLat(std::int32_t ordinate);
std::int32_t IntMercator_YRealToLat(double ordinate);
void IntMercator_Init(IntMercatorFrame* frame, std::int32_t centreLongitude, std::int32_t centreLatitude,
                      std::int32_t width, std::int32_t height, double scale);
bool IntMercator_GeoToPlane(const IntMercatorFrame* frame, const IntPoint32* geo, PlanePoint* plane, std::uint32_t n,
                            bool wrap);
int IntMercator_GeoToPlaneInt(const IntMercatorFrame* frame, const IntPoint32* geo, IntPoint32* plane,
                              std::uint32_t n, bool wrap);
int MapView_PlaneToGeo(const IntMercatorFrame* frame, const IntPoint32* plane, IntPoint32* geo, std::uint32_t n);

}  // namespace kwlib::maptool
