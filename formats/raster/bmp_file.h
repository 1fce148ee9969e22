#pragma once
// BMP files (also under the program's own extension "._bp").
//
// File layout (little-endian):
//    0 u16 "BM"               2 u32 file size        6 u16, 8 u16 zero
//   10 u32 offset of the pixel data
//   14 the information header (platform/dib), its size field first
//   14 + header size: the colour table, 2^bits entries of blue, green, red, 0
//      for 8 bits or less
//   pixel data: rows of Pic_RowBytes(width, bits, 4) bytes, bottom-up for a
//   positive height and top-down for a negative one; with compression 1 byte
//   runs instead: (n, v) n bytes of v, (0, 0) end of line, (0, 1) end of
//   picture, (0, 2, dx, dy) a move right and up, (0, n ≥ 3) n literal bytes
//   padded to an even count.

#include <cstdint>
#include <span>
#include <vector>

#include "formats/raster/raster_picture.h"

inline constexpr std::uint16_t PIC_BMP_SIGNATURE = 0x4D42;  // "BM"
inline constexpr std::uint32_t PIC_BMP_COMPRESSION_RUNS = 1;

// The picture of a whole BMP file in memory, or null after message 1
// (truncated data) or 2 (not a BMP file, planes other than 1, a depth or a
// compression other than plain rows and byte runs).
RasterPicture* Pic_DecodeBmp(std::span<const std::uint8_t> file);
// Reads the file (message 1 and null when it cannot be read) and decodes it.
RasterPicture* Pic_LoadBmpFile(const char* path);

// The file bytes of a picture, bottom-up; with encodeRuns an 8-bit picture
// whose byte runs come out smaller than its rows is written with them.
std::vector<std::uint8_t> Pic_EncodeBmp(const RasterPicture* picture, int encodeRuns);
// 1 written, 0 failed (nothing written).
int Pic_SaveBmpFile(const char* path, const RasterPicture* picture, int encodeRuns);
