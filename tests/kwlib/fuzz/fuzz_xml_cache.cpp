// Binary XML caches of any content through the cache loader, then every
// read over the document it accepted.

#include <cstddef>
#include <cstdint>

#include "kwlib/maptool/kwlib.h"

using kwlib::maptool::cArray_AddN;
using kwlib::maptool::KwStreamMemory;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  cArray bytes;
  cArray_Init(&bytes, 1, 4096);
  if (size) cArray_AddN(&bytes, static_cast<std::uint32_t>(size), data, nullptr);
  KwStreamMemory stream(&bytes);
  cXmlDoc doc;
  cXmlDoc_Init(&doc);
  std::uint32_t sum = 0;
  if (cXmlDoc_LoadCacheFromStream(&doc, &stream)) {
    const cXmlValue five{1, 5, 0, nullptr};
    sum += static_cast<std::uint32_t>(cXmlDoc_FindElement(u"src", u"a", &doc, u"id", &five));
    for (std::int32_t node = 0; node < static_cast<std::int32_t>(doc.nodes.count); ++node) {
      cXmlValue value;
      if (cXmlDoc_GetNodeValue(&doc, node, &value) && value.text) sum += value.text[0];
      if (const char16_t* text = cXmlDoc_GetNodeText(&doc, node)) sum += text[0];
      bool self = true;
      sum += static_cast<std::uint32_t>(cXmlDoc_FindNextByName(&self, node, &doc, u"a"));
      cXmlDoc_GetAttribute(&value, node, &doc, u"id", 1);
    }
    cXmlDoc_Compact(&doc);
    cXmlDoc_BuildIndex(&doc);
  }
  cXmlDoc_Clear(&doc);
  cArray_Free(&bytes);
  return static_cast<int>(sum & 0);
}
