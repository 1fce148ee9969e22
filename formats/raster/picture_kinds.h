#pragma once
// Picture files by extension: the one table that both Pic_LoadPicture (the
// reader) and the raster-chart loader (the georeferencer) take their row
// from. BMP and PCX rows are built in; the libraries of the other formats
// add theirs when they start (JPEG and GIF through the toolkit, GeoTIFF,
// BSB/KAP, the tiled format, OziExplorer calibration files).

#include <string>

#include "formats/raster/raster_picture.h"
#include "support/geodesy/projection.h"

// Reads a picture; showMessages as Pic_LoadPicture got it.
using PicReader = RasterPicture* (*)(const char* path, int showMessages);
// Fills the projection record of the raster at path; 0 on success.
using PicGeoreferencer = int (*)(const char* path, GeodProjection* record);

struct PicFileKind {
  std::string extension;           // lower case, with its dot
  PicReader reader = nullptr;
  PicGeoreferencer georeferencer = nullptr;  // null: the picture's own "._bg" or "._gx" file
};

// Adds or replaces the row of an extension (compared without regard to case).
// Rows stay where they are, so a found row stays valid.
void Pic_RegisterFileKind(const char* extension, PicReader reader, PicGeoreferencer georeferencer);
// The row of the path's extension, or null.
const PicFileKind* Pic_FindFileKind(const char* path);

// Stores showMessages as the show-messages setting and reads the picture
// with the reader of its extension; message 2 and null for an extension no
// reader takes.
RasterPicture* Pic_LoadPicture(const char* path, int showMessages);
