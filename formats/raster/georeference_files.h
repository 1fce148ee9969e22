#pragma once
// The georeference files of the workbench's own pictures: "._bg" beside a
// "._bp" or "._px" image holds the 464-byte projection record; "._gx"
// files come from elsewhere and hold a Gauss-Krüger or Mercator set-up.
// A record that carries a local datum shift gets a datum of its own
// ("_PC00" to "_PC99") for as long as its picture lives.
//
// "._gx" fields read (little-endian), all on the datum "PUK":
//     0 u16 kind: 0x4167 Gauss-Krüger by zone, 0x456D Mercator,
//           0x4F67 Gauss-Krüger by central meridian
//    10 f64 x (Gauss-Krüger) or latitude (Mercator, radians)
//    18 f64 y with the zone × 1,000,000 (Gauss-Krüger) or longitude
//   209 i16 zone width (0x4167), i32 false easting (0x4F67) or f64 main
//           latitude (0x456D)
//   211 i16 zone (0x4167)      213 i32 false easting (0x4167)
//   217 f64 dots per millimetre  225 f64 scale denominator
//   246 f64 central meridian, radians (0x4F67); the last field ends at 254

#include <cstdint>
#include <span>

#include "support/geodesy/projection.h"

inline constexpr const char* PIC_LOCAL_DATUM_NAME = "Picture Local Datum   ";
inline constexpr std::size_t PIC_GX_MINIMUM_BYTES = 254;

// 0 read; 1 the file cannot be read, is too short or of another kind, or no
// local datum code is free; -1 neither "<base>._bg" nor "<base>._gx" exists.
int Pic_ReadPictureGeoreference(const char* basePath, GeodProjection* record);
// The set-up of a "._gx" file's bytes; false when it is shorter than 254
// bytes or of another kind.
bool Pic_DecodeGx(std::span<const std::uint8_t> file, GeodProjection* record);
// Index (from 0) of the added datum of that code, searching from the last; -1.
int Pic_FindAddedDatum(const char* code);
// Removes the added datum of that code when there is one.
void Pic_RemoveLocalDatum(const char* code);
