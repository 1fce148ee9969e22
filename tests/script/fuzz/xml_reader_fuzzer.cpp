// Arbitrary bytes for the scripts' XML reader, as they are and behind an XML
// declaration in 8-bit and in UTF-16 form; every document that opens is
// walked through all its elements, reading names, attributes and texts.

#include <cstdint>
#include <string>
#include <string_view>

#include "script/xml/kwx_xml.h"

namespace {

void walk(script::xml::kwxXML& document, int budget) {
  document.ResetPos();
  while (budget-- > 0) {
    const int at = document.MainPosition();
    document.GetTagName(at);
    document.GetAttrib(at, u"id");
    document.GetAttrib(at, u"");
    document.GetData(at);
    if (document.IntoElem()) continue;
    while (!document.FindElem({}))
      if (!document.OutOfElem()) return;
  }
}

void tryBytes(std::string_view bytes) {
  if (auto document = script::xml::kwxXML::FromBytes(bytes)) {
    walk(*document, 10000);
    document->Navigate(u"/a/b/../c/");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tryBytes(bytes);
  tryBytes("<?xml?>" + std::string(bytes));
  std::string wide("\xFF\xFE<\0?\0x\0m\0l\0?\0>\0", 16);
  wide.append(bytes);
  tryBytes(wide);
  return 0;
}
