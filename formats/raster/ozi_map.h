#pragma once
// OziExplorer calibration files (".map", version 2.2): the image they name
// (looked up beside the ".map" file) as the picture, and a geographic
// record whose extent is the box of the calibration points.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/raster/raster_picture.h"
#include "support/geodesy/geod_types.h"
#include "support/geodesy/projection.h"

inline constexpr double PIC_OZI_ABSENT = -1e20;
inline constexpr std::size_t PIC_OZI_NAME_CHARS = 260;

// Pixel position from "MMPXY", position in radians from "MMPLL"; absent
// values are PIC_OZI_ABSENT.
struct OziPoint {
  double x = PIC_OZI_ABSENT;
  double y = PIC_OZI_ABSENT;
  double lat = PIC_OZI_ABSENT;
  double lon = PIC_OZI_ABSENT;
};
struct OziPoints {
  std::vector<OziPoint> points;       // in first-appearance order of their numbers
  std::vector<std::int32_t> numbers;
};

// 1 read (a file with another first line is read without name or points),
// 0 (message 1) when it cannot be read. imageName (PIC_OZI_NAME_CHARS
// bytes) and points may be null.
int Pic_ReadOziMap(char* imageName, OziPoints* points, const char* path);
// The same over a file's bytes (always 1).
int Pic_ParseOziMap(char* imageName, OziPoints* points, const std::vector<std::uint8_t>& file);
// The image the ".map" file names, from the ".map" file's own folder.
RasterPicture* Pic_LoadReferencedRaster(const char* path, int showMessages);
// 0 filled; 1 the map was not read (or has no point with a position); 2
// the image did not load.
int Pic_GeoreferenceOzi(const char* path, GeodProjection* record);

// The folder of mapPath (up to its last '\' or '/') with the file name of
// imageName (after its last '\' or '/').
std::string Pic_ReferencedRasterPath(const char* mapPath, const char* imageName);
// Pieces of text between separators, empty ones and the last included,
// appended to list; their count.
std::size_t Pic_SplitText(const std::string& text, char separator, std::vector<std::string>* list);
// Removes one trailing carriage return or line feed.
void Pic_StripLineEnd(std::string* line);
