/*
 * Chooses the code for a picture file by its extension. A built-in table, which other code can
 * extend or override, gives an extension its reader and georeferencer; Pic_LoadPicture looks up
 * the row and passes the path to its reader. One mutex guards the table during a search or a
 * change, and the reader runs after it is released.
 */
#include "formats/raster/picture_kinds.h"

#include <cctype>
#include <mutex>
#include <deque>

#include "formats/raster/bmp_file.h"
#include "formats/raster/cm4_file.h"
#include "formats/raster/geotiff_file.h"
#include "formats/raster/geotiff_georeference.h"
#include "formats/raster/kap_file.h"
#include "formats/raster/kap_georeference.h"
#include "formats/raster/ozi_map.h"
#include "formats/raster/pcx_file.h"
#include "formats/raster/picture_files.h"
#include "formats/raster/picture_messages.h"

namespace {

// These wrappers drop showMessages: Pic_LoadPicture has already stored it as the setting that
// Pic_ShowError consults.
RasterPicture* readBmp(const char* path, int) { return Pic_LoadBmpFile(path); }
RasterPicture* readPcx(const char* path, int) { return Pic_LoadPcxFile(path); }
RasterPicture* readGeoTiff(const char* path, int) { return Pic_LoadGeoTiffFile(path); }
RasterPicture* readKap(const char* path, int) { return Pic_LoadKapFile(path); }
RasterPicture* readCm4(const char* path, int) { return Pic_LoadCm4File(path); }
int georeferenceCm4(const char* path, GeodProjection* record) { return Pic_GeoreferenceSts(path, record) ? 0 : 1; }

// A deque keeps its elements in place when push_back adds one, so pointers from Pic_FindFileKind
// stay valid; a vector could move its rows. As a local static the table is built on first use, so
// registering from another file's static initialiser works too.
std::deque<PicFileKind>& fileKinds() {
  static std::deque<PicFileKind> kinds = {
      {".bmp", readBmp, nullptr},
      {"._bp", readBmp, nullptr},
      {".pcx", readPcx, nullptr},
      {"._px", readPcx, nullptr},
      {".tif", readGeoTiff, Pic_GeoreferenceGeoTiffFile},
      {".tiff", readGeoTiff, Pic_GeoreferenceGeoTiffFile},
      {".kap", readKap, Pic_GeoreferenceKap},
      {".cm4", readCm4, georeferenceCm4},
      {".map", Pic_LoadReferencedRaster, Pic_GeoreferenceOzi}};
  return kinds;
}

std::mutex& kindsMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void Pic_RegisterFileKind(const char* extension, PicReader reader, PicGeoreferencer georeferencer) {
  if (!extension) return;
  std::string key = extension;
  // Lookups compare with the lower-case result of Pic_LowerExtension, so ".JPG" has to be stored
  // as ".jpg" to be found.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::lock_guard lock(kindsMutex());
  for (PicFileKind& kind : fileKinds()) {
    if (kind.extension == key) {
      kind.reader = reader;
      kind.georeferencer = georeferencer;
      return;
    }
  }
  fileKinds().push_back({key, reader, georeferencer});
}

const PicFileKind* Pic_FindFileKind(const char* path) {
  const std::string extension = Pic_LowerExtension(path);
  const std::lock_guard lock(kindsMutex());
  for (const PicFileKind& kind : fileKinds()) {
    if (kind.extension == extension) return &kind;
  }
  return nullptr;
}

RasterPicture* Pic_LoadPicture(const char* path, int showMessages) {
  // Set first, so that the refusal below already follows the caller's choice; the setting stays in
  // force after the call.
  Pic_SetShowMessages(showMessages);
  const PicFileKind* kind = Pic_FindFileKind(path);
  if (!kind || !kind->reader) {
    Pic_ShowError(PIC_MSG_UNSUPPORTED);
    return nullptr;
  }
  return kind->reader(path, showMessages);
}
