#pragma once
// The workbench's two read operations on a resource catalogue document
// (cXmlDoc, filled by the map tool's parser): finding a node by up to three
// names and an optional typed value through the document's sorted index, and
// reading a node's value. Every offset and node number taken from the
// document is checked, so a damaged document gives "not found", never a read
// outside its pools.

#include <cstdint>

#include "kwlib/xml/xml_doc.h"

namespace kwlib::workbench {

// Names longer than this (in UTF-16 units) make a lookup fail.
inline constexpr std::uint32_t kXmlMaxNameLength = 254;
// The search key's room in bytes, as the document's readers have it.
inline constexpr std::uint32_t kXmlMaxKeyBytes = 2048;

// The first node in index order whose names (compared ignoring case) and
// value equal the key; a key that stops after its first or second name
// matches every node below it. -1 when the index is not built or does not
// cover every node, when the first or second name is missing, when a name or
// text is too long, or when nothing matches.
std::int32_t cXmlDoc_Find(const cXmlDoc* document, const char16_t* first, const char16_t* second,
                          const char16_t* third, const cXmlValue* value);
// The node's value: binary (kind 1 or 3) when the document stores typed
// values and the node's is binary, else its text (kind 4). False (kind 0)
// for a missing node, an offset outside its pool or an unknown binary kind.
bool cXmlDoc_GetNodeValue(const cXmlDoc* document, std::int32_t node, cXmlValue* value);

}  // namespace kwlib::workbench
