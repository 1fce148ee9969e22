#pragma once
// Pictures as GeoTIFF files. Written: one page in strips, a palette with its
// colour map up to 8 bits, RGB at 24 bits, the record's resolution in dots
// per inch and, with a record, the GeoTIFF step. Read: the first page;
// palette and grey pictures of 1, 4 and 8 bits keep their depth, every other
// kind becomes 24 bits. A projected file whose pixels are not square in its
// projection is resampled (nearest neighbour on stored values) to the
// display size at which they are.

#include <cstdint>
#include <span>

#include "formats/raster/raster_picture.h"
#include "support/geodesy/projection.h"

// Saves the picture, whose rows come BOTTOM-UP here (the pixels of a bitmap
// section as the document hands them over), not top-down as pictures
// otherwise hold them. 1 written; 0 failed (a depth other than 1, 4, 8 or
// 24, or the file cannot be written: nothing is left behind). The record
// may be null: no GeoTIFF keys then.
int Pic_SaveGeoTiff(const char* path, const RasterPicture* picture, const GeodProjection* record);

// Message 1 and null when the file cannot be read; null without a message
// when it is no TIFF this reader takes.
RasterPicture* Pic_LoadGeoTiffFile(const char* path);
RasterPicture* Pic_DecodeGeoTiff(std::span<const std::uint8_t> block);

// A copy of the picture at the display size (nearest neighbour on stored
// values, rows mapped end to end; a dimension not above 0 keeps the
// picture's). Null when memory runs out.
RasterPicture* Pic_ResamplePicture(const RasterPicture* picture, std::int32_t width, std::int32_t height);
