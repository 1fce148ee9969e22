#include "support/geodesy/angles.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

int g_wrapDisabled = 0;

}  // namespace

int Geod_Reduce2Pi(double* angleRad) {
  if (!angleRad) return 0;
  double a = *angleRad;
  if (!std::isfinite(a)) {
    *angleRad = 0.0;
    return 0;
  }
  // fmod rather than a loop of whole turns: a loop would run for ever on a
  // huge value and loses precision on every subtraction.
  a = std::fmod(a, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  // A tiny negative remainder plus 2π can round up to exactly 2π.
  if (a >= kTwoPi) a = 0.0;
  *angleRad = a;
  return 0;
}

double Geod_NormalizeAngle2Pi(double angleRad) {
  Geod_Reduce2Pi(&angleRad);
  return angleRad;
}

void Geod_NormalizeAnglePi(double* angleRad) {
  if (!angleRad) return;
  double a = Geod_NormalizeAngle2Pi(*angleRad);
  if (a > std::numbers::pi) a -= kTwoPi;
  *angleRad = a;
}

double Geod_AngleDifference(double aRad, double bRad) {
  double d = aRad - bRad;
  Geod_NormalizeAnglePi(&d);
  return d;
}

void Geod_ReduceLatitude(double* latRad) {
  if (!latRad) return;
  double r = std::fmod(*latRad, std::numbers::pi);
  if (r > std::numbers::pi / 2.0) {
    r -= std::numbers::pi;
  } else if (r < -std::numbers::pi / 2.0) {
    r += std::numbers::pi;
  }
  *latRad = r;
}

double Geod_NormalizeLatitude(double latRad) {
  Geod_ReduceLatitude(&latRad);
  return latRad;
}

int Geod_IsWrapDisabled() { return g_wrapDisabled; }

int Geod_SetWrapDisabled(int disabled) {
  const int previous = g_wrapDisabled;
  g_wrapDisabled = disabled;
  return previous;
}

void Geod_WrapLongitude(double* lonRad) {
  if (!lonRad || g_wrapDisabled) return;
  Geod_NormalizeAnglePi(lonRad);
}

double Geod_WrappedLongitude(double lonRad) {
  Geod_WrapLongitude(&lonRad);
  return lonRad;
}
