#pragma once
// PCX files (also under the program's own extension "._px"), single plane.
//
// Header (128 bytes, little-endian):
//    3 i8  bits per pixel       4 i16 Xmin   6 i16 Ymin   8 i16 Xmax   10 i16 Ymax
//   12 u16 horizontal dpi      14 u16 vertical dpi
//   16 48 bytes: 16 red-green-blue triples
//   65 u8  planes              66 u16 bytes per line
// Rows from offset 128, top-down: a byte of 192 or more counts its low six
// bits of the next byte; any other byte is one pixel byte. 256-colour files
// end with a marker byte and 256 red-green-blue triples.

#include <cstdint>
#include <span>

#include "formats/raster/raster_picture.h"

// The picture of a whole PCX file in memory, or null after message 1
// (truncated data), 2 (an empty extent, a depth other than 1, 4 or 8) or 4 (more
// than one plane).
RasterPicture* Pic_DecodePcx(std::span<const std::uint8_t> file);
RasterPicture* Pic_LoadPcxFile(const char* path);

// Decodes one row of the data from `at` into row (stride bytes kept): stops
// once bytesPerLine bytes are made; false when the data ends first.
bool Pic_PcxDecodeRow(std::span<const std::uint8_t> data, std::size_t& at, std::uint8_t* row, std::size_t stride,
                      std::size_t bytesPerLine);
