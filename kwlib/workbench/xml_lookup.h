#pragma once
// The workbench's lookup on a resource catalogue document (cXmlDoc): finding
// a node by up to three names and an optional typed value through the
// document's sorted index, names compared with the system's case mapping.
// Reading a node's value is the shared cXmlDoc_GetNodeValue. Every offset
// and node number taken from the document is checked, so a damaged document
// gives "not found", never a read outside its pools.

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

}  // namespace kwlib::workbench
