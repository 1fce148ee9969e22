// Mask polygon texts from memory: any text parses or fails cleanly, and what
// parses reads back the same from its stored form.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "output/core/mask_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<output::MaskPolygon> polygons;
  if (!output::ParseMaskText(text.c_str(), &polygons)) {
    if (!polygons.empty()) std::abort();
    return 0;
  }
  std::vector<output::MaskPolygon> again;
  if (!output::ParseMaskText(output::FormatMaskText(polygons).c_str(), &again) || again != polygons) std::abort();
  return 0;
}
