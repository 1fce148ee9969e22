#pragma once
// The EPSG codes of GeoTIFF files against the geodesy library's ellipsoid
// indices, datum codes and projections (compiled in: the pairs that map).

#include <geo_normalize.h>

#include <cstdint>

#include "support/geodesy/projection.h"

inline constexpr int PIC_EPSG_WGS84_DATUM = 6326;
// GeoTIFF coordinate transformations (key 3075).
inline constexpr int PIC_CT_TRANSVERSE_MERCATOR = 1;
inline constexpr int PIC_CT_TRANSVERSE_MERCATOR_ALASKA = 2;
inline constexpr int PIC_CT_MERCATOR = 7;
inline constexpr int PIC_CT_TRANSVERSE_MERCATOR_SOUTH = 27;

// Ellipsoid index of the definition's EPSG ellipsoid, or -1.
int Pic_EpsgEllipsoidIndex(const GTIFDefn& definition);
int Pic_EpsgEllipsoidIndexOf(int epsgEllipsoid);
// EPSG ellipsoid code of an ellipsoid index, or -1.
int Pic_EllipsoidEpsgCode(int index);

// The datum code of the definition's EPSG datum into code (6 bytes): 0
// found; 1 the ellipsoid is not mapped; 2 rows of that datum, none on that
// ellipsoid; 4 no usable row (rows without a datum code are not kept, so 3
// never comes). EPSG datum 6258 is "W84" at once.
int Pic_DatumFromEpsg(const GTIFDefn& definition, char code[6]);
// EPSG datum code of a datum code, or -1 (unknown datum, or its ellipsoid
// has no EPSG code); "W84" is 6326.
int Pic_DatumEpsgCode(const char* code);

// EPSG projection code of a UTM ('MU') or Gauss-Krüger ('Sg') record whose
// central meridian is its zone's: 16000 + zone (UTM north), 16100 + zone
// (UTM south), 16200 + zone (Gauss-Krüger zones 0 to 5); -1 otherwise.
int Pic_ProjectionEpsgCode(const GeodProjection& record);
// Zone, projection code and north flag of the definition's projection: 1
// when its code is one of the table's or it names a UTM zone, else 0.
int Pic_ProjectionFromEpsg(const GTIFDefn& definition, int* zone, std::uint32_t* projection, int* north);
// 'Sg', 'MU' or 'Rm' for a projected definition this system can build, else 0.
std::uint32_t Pic_GeoTiffProjectionKind(const GTIFDefn& definition);
