#pragma once
// cXmlDoc: the compact XML document of the resource catalogues, filled by the
// map tool's parser and index builder, and the sorted string dictionary
// cStrDict whose pools hold its element and attribute names. Both programs
// share the record; the lookups differ (the workbench's are declared by
// "kwlib/workbench/xml_lookup.h").
//
// Node, 20 bytes (item size of nodes):
//   0  4  value: bits 0-29 offset in texts (UTF-16 units) or, with bit 30,
//         in binValues (bytes); bit 31 ends the element's run of nodes
//   4  2  source name (offset in sources)
//   6  2  element name (offset in the element-name pool)
//   8  2  attribute name (offset in the attribute-name pool; 0xFFFF none)
//  10  2  parent, 12 child, 14 next (node numbers; 0xFFFF none)
//  16  4  mark
// Binary values: a kind byte (1: i32 follows, 3: f64 follows) and the value.

#include <cstdint>

#include "kwlib/array/c_array.h"

struct cStrDict {
  cArray index;   // 8-byte entries {i32 text offset, i32 value}, sorted by text
  cArray wide;    // UTF-16 texts with terminators
  cArray narrow;  // narrow texts with terminators
  std::uint32_t caseSensitive = 0;
};

struct cXmlDoc {
  std::int32_t lastTop = -1;
  std::int32_t reserved = -1;
  std::uint32_t changes = 0;
  std::uint32_t indexed = 0;    // the index covers the nodes and may be searched
  std::uint32_t converted = 0;  // values may be stored in binary form
  std::uint32_t fromCache = 0;
  cArray nodes;
  cStrDict elemNames;
  cStrDict attrNames;
  cArray texts;
  cArray sources;
  cArray index;  // u16 node numbers
  cArray binValues;
  cArray block;
};

namespace kwlib::xml {

inline constexpr std::uint32_t kNodeSize = 20;
inline constexpr std::uint32_t kValueBinary = 0x40000000u;
inline constexpr std::uint32_t kValueOffsetMask = 0x3FFFFFFFu;
inline constexpr std::uint16_t kNoName = 0xFFFF;

}  // namespace kwlib::xml

void cStrDict_Init(cStrDict* dictionary);
void cStrDict_Free(cStrDict* dictionary);
// Empty document with its arrays' item sizes and grow steps.
void cXmlDoc_Init(cXmlDoc* document);
// Frees everything; back to the state cXmlDoc_Init leaves.
void cXmlDoc_Clear(cXmlDoc* document);

// A typed value as lookups see it: kind 0 none, 1 a 32-bit integer, 3 a
// 64-bit float, 4 a text (inside the document's text pool, or the caller's).
struct cXmlValue {
  std::uint32_t kind = 0;
  std::int32_t integer = 0;
  double number = 0;
  const char16_t* text = nullptr;
};
