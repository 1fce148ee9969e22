#pragma once
// Small helpers of the geodesy library: box ordering and paths beside the
// program.

#include <cstddef>

#include "support/geodesy/geod_types.h"

// out = (larger latitude, smaller longitude, smaller latitude, larger longitude):
// the north-west corner first.
void Geod_OrderBox(const GeodGeoBox& in, GeodGeoBox* out);

// The program's folder with a trailing separator, written into buffer of size
// bytes. Null when it does not fit (the buffer is then left empty).
char* Geod_ProgramFolderInto(char* buffer, std::size_t size);
// The program folder followed by the file name; null when it does not fit.
char* Geod_ProgramFilePath(char* buffer, std::size_t size, const char* fileName);
