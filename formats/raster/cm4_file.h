#pragma once
// Tiled 16-colour raster charts: the 4-bit pixels of a ".cm4" file in tiles
// of 512 × 512, the colours of its ".pl4" file and the description of its
// ".sts" file (size, resolution, scale, two corner points), all three with
// one base name. Side files are read whole and checked against the fields
// and tiles they must hold (message 1 when they do not).

#include <cstdint>
#include <span>

#include "formats/raster/raster_picture.h"
#include "support/geodesy/projection.h"

inline constexpr std::int64_t PIC_CM4_TILE = 512;
inline constexpr std::size_t PIC_STS_BYTES = 490;
inline constexpr std::size_t PIC_PL4_BYTES = 64;

// 512, or size − 512 × index for the last tile along an axis.
std::int64_t Pic_TileExtent(std::int64_t index, std::int64_t size);
// Byte offset of tile (row, column) in the pixel data.
std::int64_t Pic_Cm4TileAddress(std::int64_t width, std::int64_t height, std::int64_t tileRow, std::int64_t tileColumn);

RasterPicture* Pic_LoadCm4File(const char* path);
// The picture of the three files' bytes; message 1 and null when one is
// too short.
RasterPicture* Pic_DecodeCm4(std::span<const std::uint8_t> sts, std::span<const std::uint8_t> pl4,
                             std::span<const std::uint8_t> cm4);
// Non-zero when the record was filled (a Mercator record through the two
// corners of the ".sts" file); 0 otherwise.
int Pic_GeoreferenceSts(const char* path, GeodProjection* record);
