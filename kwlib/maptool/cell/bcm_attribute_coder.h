#pragma once
// The pool-mode attribute coder of a cell conversion: a plain cell
// feature's attribute entries (7 bytes each: u16 code, source type byte,
// u32 value) become one record of the coded cell's attribute stream: the
// u16 class code, a count byte, then per kept attribute its u16 code, the
// stored type byte and the value ("kwlib/cell/bcm_records.h" reads it).
//
// Source type → stored type: 1 and 0xFC → 13 (one byte); 4 → 14 (one
// byte); 5 and 6 (signed) and 0xFB and 0xFA (unsigned) by the value's range
// (bcm_build_steps.h); 7, 9 → 10 (four bytes); 21 → 2 (four bytes); 3 → 3,
// the double of the source's number table; 2, 102 → 6, the byte text of the
// source's byte pool widened to 16-bit units after a u16 length; 8 → 4, the
// 24-bit reference into the cell's text pool. Any other type, a reference
// outside its table or more than 255 attributes fail the object.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kwlib/maptool/cell/bcm_build_steps.h"

namespace kwlib::maptool::bcm {

struct AttributeSource {
  std::span<const double> numbers;
  std::span<const char16_t> texts;        // the wide pool (type 8 references)
  std::span<const std::uint8_t> strings;  // the byte pool (types 2 and 102)
};

struct AttributeCoderOptions {
  // Keeps only the codes 132, 133, 1651, 1697, 17508, 17510, 17533, 17534,
  // 17535 and 17537.
  bool filter = false;
  // A text holding "/" ends at it: its position in the text pool becomes
  // 0xFF (when the texts are kept as one byte per character).
  bool slash = false;
};

// Appends the record to the stream and returns its offset (none when the
// object fails or the offset needs more than 24 bits). The cell's scale
// range takes the object's 132 and 133 values. textPool is the cell's
// one-byte text pool, or empty when texts stay 16-bit.
std::optional<std::uint32_t> codeAttributesPool(const AttributeSource& source, std::uint16_t classCode,
                                                std::span<const std::uint8_t> entries, std::uint32_t count,
                                                const AttributeCoderOptions& options, ScaleRange& scales,
                                                std::vector<std::uint8_t>& stream, std::span<std::uint8_t> textPool);

// The inline-mode coder of the alternative builders: as the pool mode, but
// its filter also keeps code 102; texts (source type 8) are coded inline as
// type 15: the text cut before its first "(" (and a blank just before it),
// each character as its index in the cell's alphabet plus 1, then a 0 byte —
// written when writeText is set or the filter is off; a character missing
// from the alphabet, or one whose index plus 1 does not fit a byte, fails
// the object. No road-class change and no slash cut; instead, with the
// filter on, road set 1 and a region map, an object whose road class has
// the low byte 10 and that has code 133 takes the map's largest scale as
// its 133 value. With a name table, the type byte and the coded text also
// go to the name bytes and the object's (byte count, offset).
struct InlineCoderOptions {
  bool filter = false;
  bool writeText = false;
  std::uint32_t overviewRoadSet = 1;
  bool regionMap = false;
  std::uint32_t mapLargestScale = 0;
};
struct InlineName {
  std::uint32_t bytes = 0;
  std::uint32_t offset = 0;
};
std::optional<std::uint32_t> codeAttributesInline(const AttributeSource& source, std::uint16_t classCode,
                                                  std::span<const std::uint8_t> entries, std::uint32_t count,
                                                  const InlineCoderOptions& options, std::span<const char16_t> alphabet,
                                                  ScaleRange& scales, std::vector<std::uint8_t>& stream,
                                                  std::vector<std::uint8_t>* nameBytes, InlineName* name);

}  // namespace kwlib::maptool::bcm
