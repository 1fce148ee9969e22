// Character-to-glyph tables from memory: any bytes parse or are refused, and
// every lookup of a parsed table stays within it.

#include <cstddef>
#include <cstdint>

#include "output/core/cmap_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto cmap = output::Cmap4::Parse(data, size);
  if (!cmap) return 0;
  for (char16_t c : {u'\0', u'A', u'\u0627', u'\uFE8D', u'\uFFFF'}) (void)cmap->GlyphOf(c);
  return 0;
}
