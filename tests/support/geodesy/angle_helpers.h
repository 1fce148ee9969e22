#pragma once
// Helpers the angle and projection tests share: a guard for the process-wide
// wrap flag and the ground distance between two geographic points.

#include "fixture.h"
#include "support/geodesy/angles.h"
#include "support/geodesy/geod_types.h"

namespace geodesy_test {

// Sets the wrap-disabled flag for one test and puts the previous value back,
// so no test leaves the process-wide flag changed for the next.
class WrapFlagGuard {
 public:
  explicit WrapFlagGuard(int value) : m_previous(Geod_SetWrapDisabled(value)) {}
  ~WrapFlagGuard() { Geod_SetWrapDisabled(m_previous); }
  WrapFlagGuard(const WrapFlagGuard&) = delete;
  WrapFlagGuard& operator=(const WrapFlagGuard&) = delete;

 private:
  int m_previous;
};

// Metres between two nearby points given in radians, longitudes compared the
// short way round.
inline double apart(const GeodGeoPoint& a, const GeodGeoPoint& b) {
  return metresApart(a.lat, 0.0, b.lat, Geod_AngleDifference(b.lon, a.lon));
}

}  // namespace geodesy_test
