// Any UTF-16 text through the XML parser, then typing, indexing and the
// lookups and walks over whatever nodes it left.

#include <cstddef>
#include <cstdint>
#include <string>

#include "kwlib/maptool/kwlib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  cXmlDoc doc;
  cXmlDoc_Init(&doc);
  cXmlDoc_Parse(&doc, text.c_str(), u"src", nullptr);
  const char16_t* const names[] = {u"id", u"v"};
  cXmlDoc_ConvertValues(&doc, kXmlConvertDecimal, 2, names);
  cXmlDoc_BuildIndex(&doc);
  const cXmlValue five{1, 5, 0, nullptr};
  cXmlDoc_FindElement(u"src", u"a", &doc, u"id", &five);
  std::uint32_t sum = 0;
  for (std::int32_t node = 0; node < static_cast<std::int32_t>(doc.nodes.count); ++node) {
    cXmlValue value;
    if (cXmlDoc_GetNodeValue(&doc, node, &value) && value.text) sum += value.text[0];
    bool self = true;
    sum += static_cast<std::uint32_t>(cXmlDoc_FindNextByName(&self, node, &doc, u"a"));
  }
  cXmlDoc_Clear(&doc);
  return static_cast<int>(sum & 0);
}
