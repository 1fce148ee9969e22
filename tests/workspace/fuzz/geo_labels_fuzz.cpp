// Labels typed into the coordinate table: any text goes to the angle,
// latitude and longitude parsers, which must read it or refuse it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "workspace/geo_sheet_labels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  double value = 0;
  GeoSheet_ParseAngle(text.c_str(), &value);
  GeoSheet_ParseLatitude(text.c_str(), &value);
  GeoSheet_ParseLongitude(text.c_str(), &value);
  return 0;
}
