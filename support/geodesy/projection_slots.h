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

}  // namespace geod_slot
