// Colour texts from memory: any text parses or fails with the preset red.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "output/core/colour_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  char name[32];
  GraphColour colour;
  colour.name = name;
  colour.nameSize = sizeof name;
  if (!output::PCDrawerBase::ParseColour(text.c_str(), nullptr, &colour) && colour.rgb != 0xFF) std::abort();
  if (colour.rgb & ~0xFFFFFF) std::abort();
  return 0;
}
