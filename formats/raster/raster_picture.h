#pragma once
// RasterPicture: a device-independent bitmap held for a raster chart or a
// scanned picture. The header block is the 40-byte information header and
// the colour table (2^bits entries of blue, green, red, 0 for 8 bits or
// less); the pixel rows are kept top-down (row 0 is the top of the image)
// although the header's positive height says bottom-up, and every reader
// and writer converts at its file's boundary.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "chart/model/chart_handle.h"

inline constexpr std::int32_t PIC_SOURCE_BMP = 1;   // created, BMP, GeoTIFF or toolkit pictures
inline constexpr std::int32_t PIC_SOURCE_PCX = 2;
inline constexpr std::int32_t PIC_SOURCE_CM4 = 3;   // the tiled 4-bit format
inline constexpr std::size_t PIC_INFO_HEADER_BYTES = 40;

struct RasterPicture {
  std::int32_t sourceKind = PIC_SOURCE_BMP;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> header;  // information header and colour table
  std::uint32_t gdiBitmap = 0;       // bitmap handle value, owned when set; no reader sets it
  std::uint8_t* pixels = nullptr;    // height rows of stride bytes, from std::malloc
  std::int32_t stride = 0;
  _chart_* owner = nullptr;          // the chart the picture is attached to, not owned
};

// Pixel blocks beyond this many bytes are refused.
inline constexpr std::int64_t PIC_MAX_PIXEL_BYTES = 2147483647;

// Width and height made positive; stride = Pic_RowBytes(width, bits, 4). A
// given pixel block from std::malloc of at least height × stride bytes is
// adopted, otherwise a new block is made and the given one stays the
// caller's. The colour table (2^bits entries) is copied for 8 bits or less.
// Null with message 3 when the pixels exceed PIC_MAX_PIXEL_BYTES or memory
// runs out.
RasterPicture* Pic_CreatePicture(std::int32_t width, std::int32_t height, int bits, const std::uint8_t* colourTable,
                                 std::uint8_t* pixelBlock, std::int64_t blockSize);
// Frees the bitmap handle (through the releaser set below), the pixels, the
// header and the object. 0.
int Pic_FreePicture(RasterPicture* picture);
// Who deletes a picture's bitmap handle (the drawing library sets it).
using PicBitmapReleaser = void (*)(std::uint32_t bitmap);
void Pic_SetBitmapReleaser(PicBitmapReleaser releaser);

// 2^bits, bits limited to 24.
std::int64_t Pic_ColourCount(int bits);
// The bytes of a row of width pixels, rounded up to a multiple of alignment.
std::int64_t Pic_RowBytes(std::int64_t width, int bits, int alignment);

// Header fields.
int Pic_BitCount(const RasterPicture* picture);
// The colour table (blue, green, red, 0 per entry) or null above 8 bits.
const std::uint8_t* Pic_ColourTable(const RasterPicture* picture);
std::uint8_t* Pic_ColourTable(RasterPicture* picture);
std::uint32_t Pic_HeaderField(const RasterPicture* picture, std::size_t offset);
void Pic_SetHeaderField(RasterPicture* picture, std::size_t offset, std::uint32_t value);

// Header offsets of the fields the readers set.
inline constexpr std::size_t PIC_HEADER_COMPRESSION = 16;
inline constexpr std::size_t PIC_HEADER_IMAGE_SIZE = 20;
inline constexpr std::size_t PIC_HEADER_X_PELS = 24;
inline constexpr std::size_t PIC_HEADER_Y_PELS = 28;
inline constexpr std::size_t PIC_HEADER_COLOURS_USED = 32;
inline constexpr std::size_t PIC_HEADER_COLOURS_IMPORTANT = 36;

// The pixel at column x of row y by depth: 1-bit gives 1 for a stored 0 and
// 0 for a stored 1; 4-bit the nibble; 8-bit the byte; 16-bit the word;
// 24-bit the three bytes as blue | green << 8 | red << 16; 32-bit the double
// word; other depths 0. Positions must lie inside the picture.
std::uint32_t Pic_GetPixel(const RasterPicture* picture, std::int32_t x, std::int32_t y);
// The inverse (a 1-bit value of 0 stores 1, any other value stores 0).
void Pic_SetPixel(RasterPicture* picture, std::int32_t x, std::int32_t y, std::uint32_t value);

// Turns red-green-blue triples into colour-table entries.
void Pic_RgbTriplesToQuads(const std::uint8_t* triples, std::size_t count, std::uint8_t* quads);
