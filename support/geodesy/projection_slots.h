#pragma once
// Offsets of the parameter slots of the projection record, per code. Each slot
// is named by its offset in the whole record, as the stored layout gives it.

namespace geod_slot {

// Gauss-Krüger (Sg) and UTM (MU).
inline constexpr int kTmCentralMeridian = 48;  // f64 radians
inline constexpr int kTmFalseNorthing = 64;    // f64 metres (0 or 10000000)
inline constexpr int kTmFalseEasting = 72;     // f64 metres; MU: divided by 0.9996
inline constexpr int kTmZoneWidth = 80;        // u32 degrees
inline constexpr int kTmSeries = 88;           // 18 × f64, up to 231

// Mercator on the ellipsoid (Rm) and without wrapping (2m).
inline constexpr int kMercatorOrdinate85 = 48;      // f64 map mm (Rm)
inline constexpr int kMercatorMainLatitude = 56;    // f64 radians
inline constexpr int kMercatorUnitsPerRadian = 64;  // f64 map mm per radian of longitude
inline constexpr int kMercatorAxis = 72;            // f64 semi-major axis, metres
inline constexpr int kMercatorEccentricity = 80;    // f64
inline constexpr int kMercatorWrapMode = 88;        // u32: 0, 1001 or 1002 (Rm)
inline constexpr int kMercatorWrapLongitude = 96;   // f64 radians (Rm)
inline constexpr int kMercatorPivotX = 104;         // f64 plane units (Rm)
inline constexpr int kMercatorPivotY = 112;

// Mercator raster (Mc).
inline constexpr int kRasterSouthWestX = 48;      // f64 spherical Mercator metres
inline constexpr int kRasterSouthWestY = 56;
inline constexpr int kRasterMetresPerPixelX = 64;
inline constexpr int kRasterMetresPerPixelY = 72;
inline constexpr int kRasterRadius = 80;          // f64 sphere radius, metres
inline constexpr int kRasterPixelFactorX = 88;    // f64 (1)
inline constexpr int kRasterPixelFactorY = 96;    // f64 (−1)
inline constexpr int kRasterHeight = 104;         // f64 pixels
inline constexpr int kRasterMode = 112;           // u32: 1 at creation, 1002 wrap off

// Slots the comparison reads for Bl, Cp, Ts and Sc.
inline constexpr int kDefiningFirst = 48;
inline constexpr int kDefiningSecond = 56;

// Polar stereographic (Ts) and azimuthal (Sl) rotation pivots.
inline constexpr int kStereoPivotX = 120;
inline constexpr int kStereoPivotY = 128;
inline constexpr int kAzimuthalPivotX = 80;
inline constexpr int kAzimuthalPivotY = 88;

// Geographic grids (Sd, Ca): the longitude about which the plane is cut.
inline constexpr int kGridWrapLongitude = 56;

// Lambert conformal conic (Bl).
inline constexpr int kLambertFirstParallel = 48;  // f64 radians; its sign gives the hemisphere
inline constexpr int kLambertCentralMeridian = 56;
inline constexpr int kLambertRadiusN = 64;        // f64 N at the first parallel, metres
inline constexpr int kLambertRho0 = 72;           // f64 cone radius at the origin, metres
inline constexpr int kLambertN = 80;              // f64 cone constant
inline constexpr int kLambertF = 88;              // f64 ρ = F·exp(−n·ψ)
inline constexpr int kLambertE2 = 96;             // f64 e²

// Meridian-arc coefficients M0 to M3 (Cp and Sc), 8 bytes apart.
inline constexpr int kArcCoefficients = 64;

// Polyconic (Cp).
inline constexpr int kPolyconicOriginLatitude = 48;  // f64 radians; its sign gives the hemisphere
inline constexpr int kPolyconicCentralMeridian = 56;
inline constexpr int kPolyconicAxis = 96;            // f64 a, metres
inline constexpr int kPolyconicEccentricity = 104;   // f64 e

// Cassini-Soldner (Sc).
inline constexpr int kCassiniCentralMeridian = 56;
inline constexpr int kCassiniAxis = 96;
inline constexpr int kCassiniEccentricity = 104;
inline constexpr int kCassiniSecondE2 = 112;        // f64 e'²
inline constexpr int kCassiniOriginArc = 120;       // f64 meridian distance of the origin, metres
inline constexpr int kCassiniFootpointDivisor = 128;
inline constexpr int kCassiniFootpoint = 136;       // f1 to f4, 8 bytes apart

// Polar stereographic (Ts).
inline constexpr int kStereoTrueScaleLatitude = 64;  // f64 radians, negated for the south
inline constexpr int kStereoK0 = 72;                 // f64 k0 (ellipsoidal formula) or C (series)
inline constexpr int kStereoE2 = 80;
inline constexpr int kStereoCentralMeridian = 88;    // f64 radians, negated for the south
inline constexpr int kStereoEccentricity = 96;
inline constexpr int kStereoAxis = 104;
inline constexpr int kStereoFormula = 112;           // u32: 1 ellipsoidal formula, 0 series
inline constexpr int kStereoHemisphere = 116;        // u32: 1 north, 0 south

// Lambert azimuthal equal-area (Sl).
inline constexpr int kAzimuthalSinLatitude = 48;
inline constexpr int kAzimuthalCosLatitude = 56;
inline constexpr int kAzimuthalCentralLongitude = 64;
inline constexpr int kAzimuthalRadius = 72;          // f64 sphere radius, metres

// Rm records made for a datum-shifted window: non-zero asks the transform
// builder for the local-shift path.
inline constexpr int kMercatorLocalShift = 120;      // u32

}  // namespace geod_slot
