// The scale-level settings text from memory: whatever it holds, the reader
// ends with at most 254 ascending positive scales and f not below g, or
// reports a scale that does not ascend.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "export/scale_levels/scale_levels.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScaleLevelSettings settings;
  std::int32_t wrong = 0, previous = 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (ParseScaleLevelSettings(text, settings, &wrong, &previous) != 0) {
    if (wrong > previous) std::abort();
    return 0;
  }
  if (settings.scales.size() > static_cast<std::size_t>(kMostLevelScales)) std::abort();
  if (settings.longFactor < settings.criticalFactor) std::abort();
  for (std::size_t k = 0; k < settings.scales.size(); ++k)
    if (settings.scales[k] <= (k == 0 ? 0 : settings.scales[k - 1])) std::abort();
  return 0;
}
