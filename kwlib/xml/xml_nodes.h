#pragma once
// The 20-byte nodes of cXmlDoc as values, the pools they point into, and
// the comparisons the index and the lookups share. Every offset and node
// number read from a document is checked: what does not fit reads as
// absent, never outside a pool.

#include <cstdint>
#include <vector>

#include "kwlib/xml/xml_doc.h"

namespace kwlib::xml::detail {

inline constexpr std::uint32_t kValueLast = 0x80000000u;
inline constexpr std::uint32_t kNoValue = 0x3FFFFFFFu;
inline constexpr std::uint32_t kNodeUnset = 0xFFFFFFFFu;
inline constexpr std::uint16_t kNoNode = 0xFFFF;
inline constexpr std::uint32_t kMaxNodes = 0xFFFF;  // node numbers are 16-bit, 0xFFFF meaning none

struct Node {
  std::uint32_t value = kNodeUnset;
  std::uint16_t source = 0;
  std::uint16_t elem = kNoName;
  std::uint16_t attr = kNoName;
  std::uint16_t parent = kNoNode;
  std::uint16_t child = kNoNode;
  std::uint16_t next = kNoNode;
  std::uint32_t mark = kNodeUnset;

  bool isLast() const { return (value & kValueLast) != 0; }
  bool hasValue() const { return value != kNodeUnset && (value & kValueOffsetMask) != kNoValue; }
  bool isBinary() const { return hasValue() && (value & kValueBinary); }
  std::uint32_t offset() const { return value & kValueOffsetMask; }
};

bool readNode(const cXmlDoc* document, std::uint32_t index, Node* out);
bool writeNode(cXmlDoc* document, std::uint32_t index, const Node& node);
std::uint32_t nodeCount(const cXmlDoc* document);

// The text at a unit offset of a UTF-16 pool, or null when the offset is
// outside it or the pool does not end with a terminator.
const char16_t* poolText(const cArray& pool, std::uint32_t offset);
// Names of a node: 0 source, 1 element, 2 attribute ("" when absent).
const char16_t* nodeName(const cXmlDoc* document, const Node& node, int level);
// The text value of a node (null for none, binary or out of the pool).
const char16_t* nodeText(const cXmlDoc* document, const Node& node);
// The typed value stored at a binary offset: kind byte 1 and an i32, or 3
// and an f64; false outside the pool or for another kind.
bool binaryValue(const cXmlDoc* document, std::uint32_t offset, cXmlValue* value);

// How names and texts are compared ignoring case: the builder of the index
// and each program's lookups pass their own fold.
using NameCompare = int (*)(const char16_t* first, const char16_t* second);
int compareOwnFold(const char16_t* first, const char16_t* second);

// Orders a node's value against a typed value as the index orders them:
// texts before binary values, texts by the fold, binary values by kind then
// number. Without a converted document binary values are not seen.
int compareNodeValue(const cXmlDoc* document, const Node& node, const cXmlValue& key, NameCompare compare);

// The first node in index order whose names (source, element and, when
// given, attribute) and, with an attribute, value equal the key; -1 when the
// index is not built or does not cover every node, or nothing matches.
std::int32_t findFirst(const cXmlDoc* document, const char16_t* source, const char16_t* element,
                       const char16_t* attribute, const cXmlValue* value, NameCompare compare);

// The whole file at a wide path; false when it cannot be opened or read.
bool readFileBytes(const char16_t* path, std::vector<std::uint8_t>* bytes);

}  // namespace kwlib::xml::detail
