#include "support/geodesy/ellipsoid.h"

#include <cstring>

namespace {

// Names are shown to the user as they stand, spelling included.
// Index 16 carries the published 1/f of 300.8017 of the Everest 1830 (RSO 1969)
// ellipsoid; 300.817 was a dropped digit and shifts positions by about a metre.
constexpr GeodEllipsoidEntry kEllipsoids[kGeodEllipsoidCount] = {
    {"Krassowsky 1940", 6378245.0, 298.3},
    {"WGS 1972", 6378135.0, 298.26},
    {"WGS 1984", 6378137.0, 298.25722356311},
    {"International 1924", 6378388.0, 297.0},
    {"Bessel 1841", 6377397.155, 299.1528128},
    {"Clarke 1866", 6378206.4, 294.9786982},
    {"Australian National", 6378160.0, 298.25},
    {"Clarke 1880", 6378249.145, 293.465},
    {"Everest India 1830", 6377276.345, 300.8017},
    {"Modified Airy", 6377340.189, 299.3249646},
    {"Everest Malaysia 1948", 6377304.063, 300.8017},
    {"Airy 1830", 6377563.396, 299.3249646},
    {"Bessel Namibia", 6377483.865, 299.1528128},
    {"Everest Bruney", 6377298.556, 300.8017},
    {"Everest India 1956", 6377301.243, 300.8017},
    {"Everest Pakistan", 6377309.613, 300.8017},
    {"Everest W.Malaysia 1969", 6377295.664, 300.8017},
    {"Geodretic Reference System 1980", 6378137.0, 298.257222101},
    {"Helmert 1906", 6378200.0, 298.3},
    {"Hough 1960", 6378270.0, 297.0},
    {"Indonesian 1974", 6378160.0, 298.247},
    {"Modified Fisher 1960", 6378155.0, 298.3},
    {"Sourth American 1969", 6378160.0, 298.25},
    {"Fisher 1968", 6378150.0, 298.3},
    {"Soviet Geodetic System 1985", 6378136.0, 298.257},
};

// 1/f below this (a flattening above 1/310) is not an earth ellipsoid.
constexpr double kMinInverseFlattening = 0.0032258064516129032;

}  // namespace

const GeodEllipsoidEntry* Geod_GetEllipsoidTable() { return kEllipsoids; }

int Geod_InitEllipsoid(const char* name, double a, double inverseFlattening, GeodEllipsoid* out) {
  if (!out) return 1;
  *out = GeodEllipsoid{};
  if (name) std::strncpy(out->name, name, kGeodEllipsoidNameSize - 1);
  out->a = a;
  out->inverseFlattening = inverseFlattening;
  if (!(inverseFlattening >= kMinInverseFlattening)) return 1;
  out->f = 1.0 / inverseFlattening;
  out->b = a - a * out->f;
  out->e2 = out->f * (2.0 - out->f);
  out->secondE2 = out->e2 / (1.0 - out->e2);
  return 0;
}

int Geod_GetEllipsoid(int index, GeodEllipsoid* out) {
  if (!out || index < 0 || index >= kGeodEllipsoidCount) return 1;
  const GeodEllipsoidEntry& e = kEllipsoids[index];
  return Geod_InitEllipsoid(e.name, e.a, e.inverseFlattening, out);
}
