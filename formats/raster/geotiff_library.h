#pragma once
// libgeotiff with the libtiff and PROJ under it, opened at the first TIFF
// this program reads or writes instead of when it starts: PROJ alone brings
// some thirty libraries (network, cryptography, SQLite) that every start of
// a program would otherwise map and relocate for files it may never open.
// The calls keep the libraries' own names and types.

#include <geo_normalize.h>
#include <geotiffio.h>
#include <proj.h>
#include <tiffio.h>
#include <xtiffio.h>

struct GeoTiffLibrary {
  decltype(&::TIFFClientOpen) TIFFClientOpen;
  decltype(&::TIFFClose) TIFFClose;
  decltype(&::TIFFDefaultStripSize) TIFFDefaultStripSize;
  decltype(&::TIFFGetField) TIFFGetField;
  decltype(&::TIFFGetFieldDefaulted) TIFFGetFieldDefaulted;
  decltype(&::TIFFIsTiled) TIFFIsTiled;
  decltype(&::TIFFMergeFieldInfo) TIFFMergeFieldInfo;
  decltype(&::TIFFReadRGBAImageOriented) TIFFReadRGBAImageOriented;
  decltype(&::TIFFReadScanline) TIFFReadScanline;
  decltype(&::TIFFScanlineSize) TIFFScanlineSize;
  decltype(&::TIFFSetErrorHandler) TIFFSetErrorHandler;
  decltype(&::TIFFSetField) TIFFSetField;
  decltype(&::TIFFSetTagExtender) TIFFSetTagExtender;
  decltype(&::TIFFSetWarningHandler) TIFFSetWarningHandler;
  decltype(&::TIFFWriteDirectory) TIFFWriteDirectory;
  decltype(&::TIFFWriteScanline) TIFFWriteScanline;
  decltype(&::XTIFFInitialize) XTIFFInitialize;
  decltype(&::GTIFFree) GTIFFree;
  decltype(&::GTIFGetDefn) GTIFGetDefn;
  decltype(&::GTIFImageToPCS) GTIFImageToPCS;
  decltype(&::GTIFKeyGetASCII) GTIFKeyGetASCII;
  decltype(&::GTIFKeyGetSHORT) GTIFKeyGetSHORT;
  decltype(&::GTIFKeySet) GTIFKeySet;
  decltype(&::GTIFNewEx) GTIFNewEx;
  decltype(&::GTIFProj4FromLatLong) GTIFProj4FromLatLong;
  decltype(&::GTIFProj4ToLatLong) GTIFProj4ToLatLong;
  decltype(&::GTIFWriteKeys) GTIFWriteKeys;
  decltype(&::proj_log_level) proj_log_level;
};

// The library's calls, the library opened at the first call (once per
// process, never closed); null when it or one of its calls is missing.
const GeoTiffLibrary* Pic_FindGeoTiffLibrary();
// The same for code that only runs with a TIFF already open, which proves
// the library is there.
const GeoTiffLibrary& Pic_GeoTiffLibrary();
