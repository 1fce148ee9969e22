#include "kwlib/workbench/xml_lookup.h"

#include "kwlib/workbench/text.h"
#include "kwlib/xml/xml_nodes.h"

namespace kwlib::workbench {
namespace {

int compareWorkbenchNames(const char16_t* first, const char16_t* second) {
  return wstr_Compare(first, second, false, nullptr);
}

// The bytes the key takes in its stored form: a counted name (u16 count, the
// units, a terminator) per name, the value part, a closing u16; 0 when a name
// or text is too long.
std::uint32_t lookupKeyBytes(const char16_t* const (&names)[3], std::uint32_t nameCount, const cXmlValue* value) {
  std::uint32_t bytes = 2;
  auto counted = [&](const char16_t* text) {
    const std::uint32_t length = wstr_Len(text);
    if (length > kXmlMaxNameLength) return false;
    bytes += 2 + 2 * (length + 1);
    return true;
  };
  for (std::uint32_t i = 0; i < nameCount; ++i)
    if (!counted(names[i])) return 0;
  if (value) {
    bytes += 2;
    if (value->kind == 1) bytes += 4;
    else if (value->kind == 3) bytes += 8;
    else if (value->kind == 4 && !counted(value->text ? value->text : u"")) return 0;
  }
  return bytes;
}

}  // namespace

std::int32_t cXmlDoc_Find(const cXmlDoc* document, const char16_t* first, const char16_t* second,
                          const char16_t* third, const cXmlValue* value) {
  if (!first || !second) return -1;
  const char16_t* const names[3] = {first, second, third};
  const std::uint32_t bytes = lookupKeyBytes(names, third ? 3 : 2, third ? value : nullptr);
  if (bytes == 0 || bytes > kXmlMaxKeyBytes) return -1;
  return xml::detail::findFirst(document, first, second, third, value, &compareWorkbenchNames);
}

}  // namespace kwlib::workbench
