// Loads arbitrary bytes as a Polish map file and its companion file of
// external turn restrictions: the input is split at its first byte 0x00 (the
// .mp before, the .noturn after; without one there is no companion). The
// scheme maps a few types with every metric; the 'city_plan' dictionary is
// taken from the build's program folder.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "convert/conversion_job.h"
#include "formats/registry/load_library.h"
#include "import/polish/polish_load.h"
#include "platform/win/files.h"
#include "support/dictionary/dict_compiler.h"
#include "support/tool/tool_library.h"

namespace {

const char* const kFuzzScheme = R"(
poi_2F01 { P18060 { string OBJNAM { "{{Label}} {{HouseNumber}}" "{{Label}}" }; } ADDRPT { } }
poi_6100 { P18000 { } }
polyline_0006 { ROADS { string NAME "{{Label}}"; int2 level 2; } P18052 { int4 metric 1; } }
polyline_0050 { FOREST { int4 metric 8; } GRASS { int4 metric 16; } }
polygon_0013 { BUILDG { } park { string objcls "GRASS"; int4 metric 4; } }
road_speeds { road_type_0006 { int2 speed 40; speed_class_1 { road_class_2 50; } } }
)";

void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static DictTree* scheme = [] {
    if (Tool_InitLibrary() != 1 || Load_Init() != 1) return static_cast<DictTree*>(nullptr);
    platform::win::setProgramFolderForTesting(platform::win::programFolder().parent_path() / "bin");
    return Dict_CompileText(kFuzzScheme, nullptr);
  }();
  if (!scheme) return 0;
  static const std::string stem = "/tmp/halvern_mp_fuzz_" + std::to_string(getpid());
  const auto* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  const std::size_t mpSize = split ? static_cast<std::size_t>(split - data) : size;
  writeFile(stem + ".mp", data, mpSize);
  if (split) writeFile(stem + ".noturn", split + 1, size - mpSize - 1);
  // Flags from the input's length: the switches come and go across runs.
  const std::uint32_t flags = 0x7FF1u & static_cast<std::uint32_t>(size * 2654435761u);
  _chart_* charts[kPolishChartSlots] = {};
  ConversionJob silent;
  const int count = LoadPolishMap(silent, (stem + ".mp").c_str(), charts, &scheme->root, 10000, flags);
  for (int i = 0; i < count; ++i)
    if (charts[i]) Load_CloseChart(charts[i]);
  std::remove((stem + ".mp").c_str());
  std::remove((stem + ".noturn").c_str());
  return 0;
}
