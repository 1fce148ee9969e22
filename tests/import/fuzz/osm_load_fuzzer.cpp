// Loads arbitrary bytes as an OpenStreetMap file with every object family
// on: structure, numbers, ids, nesting and references may be anything.
// The 'city_plan' dictionary is taken from the build's program folder.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "chart/model/chart_dictionaries.h"
#include "convert/conversion_job.h"
#include "formats/registry/load_library.h"
#include "import/osm/osm_load.h"
#include "platform/win/files.h"
#include "support/tool/tool_library.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = [] {
    if (Tool_InitLibrary() != 1 || Load_Init() != 1) return false;
    platform::win::setProgramFolderForTesting(platform::win::programFolder().parent_path() / "bin");
    return true;
  }();
  if (!started) return 0;
  static const std::string path = "/tmp/halvern_osm_fuzz_" + std::to_string(getpid()) + ".osm";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  _chart_* chart = nullptr;
  ConversionJob silent;
  LoadOSM(silent, path.c_str(), &chart, 10000, nullptr, nullptr, 0x7E1C, 0);
  if (chart) Load_CloseChart(chart);
  std::remove(path.c_str());
  return 0;
}
