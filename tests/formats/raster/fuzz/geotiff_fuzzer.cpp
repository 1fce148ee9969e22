// Arbitrary bytes as a GeoTIFF held in memory: as a picture and as a
// georeference. libtiff reads only through our bounded stream.

#include <cstdint>
#include <span>

#include "formats/raster/geotiff_file.h"
#include "formats/raster/geotiff_georeference.h"
#include "support/geodesy/geod_library.h"
#include "support/tool/tool_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = Tool_InitLibrary() == 1 && Geod_InitLibrary() == 1;
  if (!started) return 0;
  const std::span<const std::uint8_t> block(data, size);
  Pic_FreePicture(Pic_DecodeGeoTiff(block));
  GeodProjection record;
  Pic_GeoreferenceGeoTiffMemory(block, &record);
  return 0;
}
