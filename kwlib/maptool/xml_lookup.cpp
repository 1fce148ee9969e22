#include "kwlib/maptool/xml_lookup.h"

#include "kwlib/xml/xml_nodes.h"

namespace kwlib::maptool {

std::int32_t cXmlDoc_Find(cXmlValue* outValue, const cXmlDoc* document, const char16_t* source,
                          const char16_t* element, const char16_t* attribute, const cXmlValue* value) {
  if (outValue) *outValue = cXmlValue{};
  const std::int32_t node = xml::detail::findFirst(document, source, element, attribute, value, &xml::detail::compareOwnFold);
  if (node >= 0 && outValue) cXmlDoc_GetNodeValue(document, node, outValue);
  return node;
}

}  // namespace kwlib::maptool
