// Reformats arbitrary bytes as an OpenStreetMap file: nesting, names,
// attributes and values may be anything.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "convert/conversion_job.h"
#include "import/osm/osm_reformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string source = "/tmp/halvern_reformat_fuzz_" + std::to_string(getpid()) + ".osm";
  static const std::string target = source + ".out";
  std::FILE* file = std::fopen(source.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  ConversionJob silent;
  ReformatOSM(silent, source.c_str(), target.c_str());
  std::remove(source.c_str());
  std::remove(target.c_str());
  return 0;
}
