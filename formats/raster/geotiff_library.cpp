/*
 * Opens the shared library once with dlopen and fills one process-wide table of function pointers
 * that callers use in place of linked symbols. A failed open is remembered too, so later calls
 * answer null without trying again.
 */
#include "formats/raster/geotiff_library.h"

#include <dlfcn.h>

#include <cstdlib>

#include "platform/win/library_calls.h"

namespace {

bool open(GeoTiffLibrary& calls) {
  void* library = dlopen(KW_GEOTIFF_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
#define KW_FIND(name) platform::win::findLibraryCall(library, #name, calls.name)
  // The chain stops at the first name not found, so one missing call rejects the whole table.
  return KW_FIND(TIFFClientOpen) && KW_FIND(TIFFClose) && KW_FIND(TIFFDefaultStripSize) && KW_FIND(TIFFGetField) &&
         KW_FIND(TIFFGetFieldDefaulted) && KW_FIND(TIFFIsTiled) && KW_FIND(TIFFMergeFieldInfo) &&
         KW_FIND(TIFFReadRGBAImageOriented) && KW_FIND(TIFFReadScanline) && KW_FIND(TIFFScanlineSize) &&
         KW_FIND(TIFFSetErrorHandler) && KW_FIND(TIFFSetField) && KW_FIND(TIFFSetTagExtender) &&
         KW_FIND(TIFFSetWarningHandler) && KW_FIND(TIFFWriteDirectory) && KW_FIND(TIFFWriteScanline) &&
         KW_FIND(XTIFFInitialize) && KW_FIND(GTIFFree) && KW_FIND(GTIFGetDefn) && KW_FIND(GTIFImageToPCS) &&
         KW_FIND(GTIFKeyGetASCII) && KW_FIND(GTIFKeyGetSHORT) && KW_FIND(GTIFKeySet) && KW_FIND(GTIFNewEx) &&
         KW_FIND(GTIFProj4FromLatLong) && KW_FIND(GTIFProj4ToLatLong) && KW_FIND(GTIFWriteKeys) && KW_FIND(proj_log_level);
#undef KW_FIND
}

}  // namespace

const GeoTiffLibrary* Pic_FindGeoTiffLibrary() {
  static GeoTiffLibrary calls{};
  // C++ makes this initialisation thread-safe: concurrent first callers wait here until the table
  // is filled.
  static const bool opened = open(calls);
  return opened ? &calls : nullptr;
}

const GeoTiffLibrary& Pic_GeoTiffLibrary() {
  const GeoTiffLibrary* calls = Pic_FindGeoTiffLibrary();
  if (!calls) std::abort();
  return *calls;
}
