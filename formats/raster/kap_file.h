#pragma once
// BSB/KAP raster charts: the text header (size, resolution, colours, depth),
// the run-length rows found through the big-endian row index at the end of
// the file, and the picture of the whole chart. The file is read into
// memory once; every offset is checked against its size. Header and row
// problems are printed on standard error (the texts are fixed); the caller
// only sees a failure.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/raster/raster_picture.h"

// Reading state of one KAP file.
struct KapHeader {
  std::vector<std::uint8_t> file;  // the whole file while open
  std::size_t position = 0;
  bool open = false;
  std::size_t textLength = 0;      // bytes before the first 0x1A
  int depth = 0;                   // bits per pixel from "IFM/"
  int colourCount = 0;             // "RGB/" lines accepted
  float version = -1.0f;
  std::int32_t width = -1;
  std::int32_t height = -1;
  double xResolution = 0.0;        // "DU=", dots per inch
  double yResolution = 0.0;
  std::array<std::uint8_t, 256> red{}, green{}, blue{};  // file index n at n − 1
};

// 1 with the header read and the file positioned after the three bytes
// that follow the header text; 0 (printed on standard error) otherwise.
int Pic_KapOpenHeader(const char* path, KapHeader* header);
// The same over the bytes of a whole file (taken over by the header).
int Pic_KapOpenHeaderBytes(std::vector<std::uint8_t> file, KapHeader* header);
int Pic_KapSeekRow(KapHeader* header, std::int32_t row);
// Decodes one row into buffer (at least width + 9 bytes) as 0-based colour
// indices; 1, or 0 for a row that ends early or short.
int Pic_KapReadRow(KapHeader* header, std::uint8_t* buffer);
void Pic_KapClose(KapHeader* header);
RasterPicture* Pic_LoadKapFile(const char* path);
RasterPicture* Pic_DecodeKap(std::vector<std::uint8_t> file);

// Text helpers of the header readers.
// Copies the line at cursor (carriage returns dropped) into buffer and moves
// cursor past its line feed: 1; 0 when the text ends first or the line has
// more than limit − 1 characters.
int Pic_ReadTextLine(char* buffer, std::size_t limit, const char** cursor);
// The line is longer than the prefix and begins with it (any letter case).
bool Pic_HasPrefix(const char* prefix, const char* line);
// 0 without key in the line; else 1 and, with a buffer, the text after the
// key up to the next comma, at most size − 1 characters.
int Pic_GetKeyText(const char* line, const char* key, char* buffer, std::size_t size);
// As Pic_GetKeyText; out is set only when the text starts with a number.
int Pic_GetKeyNumber(const char* line, const char* key, double* out);
