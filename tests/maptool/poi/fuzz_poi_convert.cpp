// Any bytes as the source of the object search conversion.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "maptool/poi/poi_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string output = "/tmp/fuzz_poi_convert_" + std::to_string(::getpid()) + ".poi";
  PoiSearchBuilder builder;
  ConvertPoiSearchBytes(data, static_cast<std::uint32_t>(size), &builder, output.c_str(), nullptr, 0, 0);
  return 0;
}
