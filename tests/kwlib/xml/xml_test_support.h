#pragma once
// Reading back what the XML parser and the cache put into a document.

#include <cstdint>
#include <string>

#include "kwlib/xml/xml_doc.h"
#include "kwlib/xml/xml_nodes.h"

namespace kwtest {

// A document parsed from one text; `ok` and `line` tell how the parse ended.
struct ParsedXml {
  cXmlDoc doc;
  bool ok = false;
  std::int32_t line = 0;
  explicit ParsedXml(const std::u16string& text, const char16_t* source = u"src") {
    cXmlDoc_Init(&doc);
    ok = cXmlDoc_Parse(&doc, text.c_str(), source, &line);
  }
  ~ParsedXml() { cXmlDoc_Clear(&doc); }
  ParsedXml(const ParsedXml&) = delete;
  ParsedXml& operator=(const ParsedXml&) = delete;

  std::uint32_t count() const { return kwlib::xml::detail::nodeCount(&doc); }
  kwlib::xml::detail::Node node(std::uint32_t i) const {
    kwlib::xml::detail::Node n;
    kwlib::xml::detail::readNode(&doc, i, &n);
    return n;
  }
  std::u16string elem(std::uint32_t i) const { return kwlib::xml::detail::nodeName(&doc, node(i), 1); }
  std::u16string attr(std::uint32_t i) const { return kwlib::xml::detail::nodeName(&doc, node(i), 2); }
  // The node's text value, or "(none)".
  std::u16string text(std::uint32_t i) const {
    const char16_t* t = kwlib::xml::detail::nodeText(&doc, node(i));
    return t ? t : u"(none)";
  }
};

// UTF-16LE bytes with the byte-order mark.
inline std::string utf16File(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

}  // namespace kwtest
