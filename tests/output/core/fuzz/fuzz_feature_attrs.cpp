// Attribute lists from memory (chart files are outside input): the header
// takes the input's size, and every reader and text conversion walks the
// values without reading past them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "output/core/attr_values.h"
#include "output/core/feature_attrs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // u32 total size, u16 count (the first two input bytes), then the values.
  std::vector<std::uint8_t> bytes(6 + size - 2);
  const auto total = static_cast<std::uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(total >> (8 * i));
  bytes[4] = data[0];
  bytes[5] = data[1];
  std::copy(data + 2, data + size, bytes.begin() + 6);
  const auto* list = reinterpret_cast<const ChAttrList*>(bytes.data());

  output::SymbolAttrs symbol;
  output::ReadSymbolAttrs(list, &symbol);
  output::LineAttrs line;
  output::ReadLineAttrs(list, &line);
  output::RegionAttrs region;
  output::ReadRegionAttrs(list, &region);
  output::StringAttrs text;
  output::ReadStringAttrs(list, &text);
  output::AttrWideText(text.text);
  output::AttrWideText(text.displayText);
  output::AttrByteList(text.styles);
  output::ParagraphAttrs paragraph;
  output::ReadParagraphAttrs(list, &paragraph);
  output::SoundingAttrs sounding;
  output::ReadSoundingAttrs(list, &sounding);
  output::AttrByteList(sounding.styles);
  output::ArcAttrs arc;
  output::ReadArcAttrs(list, &arc);
  char buffer[16];
  for (std::int16_t code : {output::kAttrLabelText, output::kAttrTextInDisplayOrder, output::kAttrMaskPolygons})
    output::AttrTextToAnsi(output::FindAttr(list, code), buffer, sizeof buffer);
  return 0;
}
