#include <cstdint>

#include "export/package_runtime/run_chart.h"

// The route index stores turn codes from these angles, so the arithmetic is
// fixed: every step in single precision, and this file is compiled without
// floating-point contraction (a fused multiply-add would round differently).

namespace {

constexpr float kPiF = 3.1415927f;
constexpr float kHalfPiF = 1.5707964f;
constexpr float kFifteenDegrees = 0.2617994f;
constexpr float kThirtyDegrees = 0.5235988f;
constexpr float kSqrt3 = 1.7320508f;

float directionOf(std::int64_t dy, std::int64_t dx) {
  float d = RuntimeAtan2(static_cast<float>(dy), static_cast<float>(dx));
  if (d > kPiF) d -= 2 * kPiF;
  return d;
}

}  // namespace

float RuntimeAtan2(float y, float x) {
  if (x == 0) return y < 0 ? -kHalfPiF : kHalfPiF;
  const float ay = y < 0 ? -y : y, ax = x < 0 ? -x : x;
  const float t = ay / ax;
  float u = t > 1 ? 1.0f / t : t;
  int steps = 0;
  while (u > kFifteenDegrees) {
    u = (u * kSqrt3 - 1.0f) / (u + kSqrt3);
    ++steps;
  }
  const float u2 = u * u;
  float r = u * (0.5591371f / (u2 + 1.4087812f) + 0.6031058f - 0.05160454f * u2);
  r += kThirtyDegrees * static_cast<float>(steps);
  if (t > 1) r = kHalfPiF - r;
  if (y >= 0) return x >= 0 ? r : kPiF - r;
  return x >= 0 ? -r : r - kPiF;
}

float TurnDirection(const ChartPoint& from, const ChartPoint& to) {
  return directionOf(std::int64_t{to.y} - from.y, std::int64_t{to.x} - from.x);
}

double TurnAngle(const ChartPoint& a, const ChartPoint& b, const ChartPoint& c) {
  return TurnBetween(TurnDirection(a, b), TurnDirection(b, c));
}

double TurnBetween(float in, float out) {
  float turn = out - in;
  if (turn > kPiF) turn -= 2 * kPiF;
  else if (turn < -kPiF) turn += 2 * kPiF;
  return turn;
}
