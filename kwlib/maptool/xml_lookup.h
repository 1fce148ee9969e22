#pragma once
// The map tool's lookup on an indexed XML document: the first node whose
// source, element and (when given) attribute names, compared with the
// program's own case tables, and typed value equal the key.

#include <cstdint>

#include "kwlib/xml/xml_doc.h"

namespace kwlib::maptool {

// The node, or -1 when the index is not built over every node or nothing
// matches; the out value (optional) receives the node's value.
std::int32_t cXmlDoc_Find(cXmlValue* outValue, const cXmlDoc* document, const char16_t* source,
                          const char16_t* element, const char16_t* attribute, const cXmlValue* value);

}  // namespace kwlib::maptool
